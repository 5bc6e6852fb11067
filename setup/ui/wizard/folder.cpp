// The install folder page (types 3 and 14): the folder field and the Browse
// button with the shell's folder dialog, the disk space figures that follow
// the folder as it is typed, the component tree where the language has one,
// and the checks of the install plan when Next is pressed, so that a problem
// is reported while the user can still change the folder.
#include "actions/runlist.h"
#include "base/fileutil.h"
#include "base/memory.h"
#include "base/pathtext.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "engine/plan.h"
#include "engine/version.h"
#include "install/driver.h"
#include "package/loader.h"
#include "package/messages.h"
#include "ui/wizard/choosing.h"
#include "ui/wizard/components.h"
#include "ui/wizard/frame.h"
#include "ui/wizard/pages.h"
#include "ui/wizard/richtext.h"

namespace {

constexpr int kItemFolder = 1004;
constexpr int kItemBrowse = 1005;

bool SinglePage() { return setupPackage.fixedPage != kNoFixedPage; }

HWND NextButton() { return frameState.buttonBar ? GetDlgItem(frameState.buttonBar, ItemNext) : nullptr; }

// The folder field's text, at most a path buffer.
void ReadFolderField(HWND page, wchar_t* out) {
  out[0] = 0;
  sysApi.GetDlgItemTextW(page, kItemFolder, out, kPathChars);
}

bool SameIgnoringCase(const wchar_t* a, const wchar_t* b) {
  size_t n = Length(b);
  return Length(a) == n && EndsWithIgnoringCase(AsText(a), qf::format::Utf16Text{
                                                               reinterpret_cast<const uint8_t*>(b), n});
}

void SetStandardTexts(HWND page, unsigned group) {
  for (unsigned k = 0; k < 3; ++k) SetItemRichText(page, ItemPageText0 + 1 + int(k), GetMessageText(group, 3 + k));
}

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM lParam, LPARAM data) {
  const wchar_t* path = reinterpret_cast<const wchar_t*>(data);
  if (message == BFFM_INITIALIZED) {
    bool selectable = path && path[0] && DirectoryExists(path);
    if (selectable) {
      if (wideApi) {
        sysApi.SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, LPARAM(path));
      } else {
        // A narrow dialog takes the path in the ANSI code page.
        char narrow[2 * kPathChars];
        ToNarrowInto(narrow, path, sizeof narrow);
        sysApi.SendMessageW(dialog, BFFM_SETSELECTIONA, TRUE, LPARAM(narrow));
      }
    }
    sysApi.SendMessageW(dialog, BFFM_ENABLEOK, 0, selectable);
  } else if (message == BFFM_SELCHANGED) {
    // Only folders of the file system can be chosen.
    wchar_t chosen[kPathChars];
    chosen[0] = 0;
    if (lParam && !sysApi.SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), chosen)) chosen[0] = 0;
    sysApi.SendMessageW(dialog, BFFM_ENABLEOK, 0, chosen[0] != 0);
  }
  return 0;
}

// The shell's folder dialog; 1 when the user chose a folder, which path (a
// path buffer) then holds.
int BrowseForFolder(HWND owner, wchar_t* path) {
  IMalloc* allocator = nullptr;
  if (SHGetMalloc(&allocator) != S_OK || !allocator) return 0;
  BROWSEINFOW browse = {};
  browse.hwndOwner = owner;
  browse.pszDisplayName = path;
  browse.lpszTitle = GetMessageText(7, 1);
  browse.ulFlags = BIF_NEWDIALOGSTYLE;
  browse.lpfn = BrowseCallback;
  // The dialog writes the chosen item's display name into path; the folder
  // itself is read from the item below.
  wchar_t start[kPathChars];
  CopyText(start, path, kPathChars);
  browse.lParam = LPARAM(start);
  PIDLIST_ABSOLUTE item = sysApi.SHBrowseForFolderW(&browse);
  int chosen = 0;
  if (item) {
    // An item without a path in the file system leaves the folder as it was.
    if (sysApi.SHGetPathFromIDListW(item, path) && path[0])
      chosen = 1;
    else
      CopyText(path, start, kPathChars);
    allocator->Free(item);
  }
  allocator->Release();
  return chosen;
}

void InitFolderPage(HWND page) {
  InitPageCommon(page, ButtonsAll);
  wchar_t* installDir = workBuffers.InstallDir;
  const int type = wizardState.currentPageType;
  // A path that the field cannot hold whole would be cut unseen on Next.
  sysApi.SendDlgItemMessageW(page, kItemFolder, EM_LIMITTEXT, kPathChars - 1, 0);
  size_t length = Length(installDir);
  if (length > 3 && installDir[length - 1] == L'\\') installDir[length - 1] = 0;
  sysApi.SetDlgItemTextW(page, kItemFolder, installDir);
  if (installDir[0]) AddBackslash(installDir);
  // Every visit makes the next installation check again.
  requiredFileState.requiredFileChecked = false;
  driverState.planDone = false;
  sysApi.SetDlgItemTextW(page, kItemBrowse, L"...");
  if (type == PageFolder) {
    SetItemRichText(page, ItemSpaceLabel, GetMessageText(3, 6));
    SetItemRichText(page, ItemSpaceFreeLabel, GetMessageText(3, 7));
  }
  if (CurrentComponentTree().count) {
    SetUpComponentTree(page);
    // Message 14/5 is the format of a selected component's figures, not a
    // text of its own: until a component is selected the place stays empty.
    if (type == PageFolderAndComponents) SetItemRichText(page, ItemFigures, L"");
  }
  UpdateSpaceDisplay(page);

  qf::format::LanguageBlock block = CurrentLanguageBlock();
  const bool editable = block.body && (block.LanguageFlags() & qf::format::LanguageFlags::FolderEditable);
  HWND focus = NextButton();
  if (editable) {
    if (!installDir[0]) focus = GetDlgItem(page, kItemFolder);
  } else {
    sysApi.SendDlgItemMessageW(page, kItemFolder, EM_SETREADONLY, TRUE, 0);
    EnableWindow(GetDlgItem(page, kItemBrowse), FALSE);
  }
  if (focus) SetFocus(focus);
}

// Next: the folder, the required file, the disk space and the files in use,
// in that order; the page stays on any problem.
INT_PTR CheckBeforeNext(HWND page, WPARAM wParam, LPARAM lParam) {
  ReadFolderField(page, workBuffers.InstallDir);
  int state = PrepareInstallFolder();
  if (state != InstallFolderReady) {
    if (state != InstallFolderStopped) ShowInstallFolderRefusal(state);
    return VetoCommand(page);
  }
  if (!requiredFileState.requiredFileChecked && !RequiredFileExists()) {
    ShowMessage(GetMessageText(7, 35), MB_ICONINFORMATION);
    return VetoCommand(page);
  }
  requiredFileState.requiredFileChecked = true;
  SetItemRichText(page, ItemPageText0 + 1, GetMessageText(7, 4));
  SetItemRichText(page, ItemPageText0 + 2, L"");
  SetItemRichText(page, ItemPageText0 + 3, L"");
  unsigned bits = ComputeSpaceRequirement();
  SetStandardTexts(page, 3);
  if ((bits & SpaceNotEnough) && ShowMessage(GetMessageText(7, 11), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return VetoCommand(page);
  if (bits & SpaceMustNotBeInUse) {
    AskWithPath(10, workBuffers.currentFileName, MB_ICONQUESTION);
    return VetoCommand(page);
  }
  driverState.planDone = true;
  return PageDialogProc(page, WM_COMMAND, wParam, lParam);
}

void Browse(HWND page) {
  wchar_t* installDir = workBuffers.InstallDir;
  wchar_t* buffer = workBuffers.folderChoice;
  ReadFolderField(page, installDir);
  if (!buffer) return;
  CopyText(buffer, installDir, kPathChars);
  if (!BrowseForFolder(page, buffer)) return;
  CopyText(installDir, buffer, kPathChars);
  qf::format::LanguageBlock block = CurrentLanguageBlock();
  qf::format::Utf16Text product;
  if (block.body && (block.LanguageFlags2() & qf::format::LanguageFlags2::BrowseAppendsProductName))
    product = block.ProductName();
  FolderAfterBrowse(AsText(installDir), kPathChars, product);
  // The field's change notification brings the figures up to date.
  sysApi.SetDlgItemTextW(page, kItemFolder, installDir);
}

}  // namespace

INT_PTR CALLBACK FolderPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      PageDialogProc(page, message, wParam, lParam);
      InitFolderPage(page);
      return FALSE;  // the focus is set
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == kItemFolder) {
        wchar_t text[kPathChars];
        ReadFolderField(page, text);
        if (!SameIgnoringCase(text, workBuffers.InstallDir)) {
          CopyText(workBuffers.InstallDir, text, kPathChars);
          UpdateSpaceDisplay(page);
        }
        return TRUE;
      }
      if (id == kItemBrowse) {
        if (HIWORD(wParam) == BN_CLICKED) Browse(page);
        return TRUE;
      }
      if (id == ItemNext && !SinglePage()) return CheckBeforeNext(page, wParam, lParam);
      break;
    }
    case WM_NOTIFY:
      if (reinterpret_cast<const NMHDR*>(lParam)->idFrom == UINT_PTR(ItemComponentTree))
        return OnTreeNotify(page, reinterpret_cast<const NMHDR*>(lParam));
      break;
    default:
      break;
  }
  return PageDialogProc(page, message, wParam, lParam);
}

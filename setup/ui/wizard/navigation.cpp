// The page loop: the walk through the page sequence with its rules around the
// finish page, the showing of one page with the message pump and the install
// steps, the behaviour every page shares, the buttons and GoToPage.
#include "actions/runlist.h"
#include "base/memory.h"
#include "base/pathtext.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "format/header.h"
#include "install/driver.h"
#include "install/finish.h"
#include "package/loader.h"
#include "package/messages.h"
#include "ui/wizard/controls.h"
#include "ui/wizard/frame.h"
#include "ui/wizard/markup.h"
#include "ui/wizard/pages.h"
#include "ui/wizard/richtext.h"

#include "resources/resource_ids.h"

using qf::format::kNoColor;
using qf::format::PageLayoutView;

WizardState wizardState{-1, 0, 0, nullptr};

namespace {

// While the install runs, the queue is looked at no more often than this:
// every look is a round trip to the window server.
constexpr DWORD kInstallPumpIntervalMs = 50;

// A caption of message 7/0, " - " and the page title.
constexpr size_t kCaptionChars = 1024;

// The brushes of the page being shown (there is one page at a time).
struct PageBrushes {
  HBRUSH page;  // PageColor, or the button face
  HBRUSH edit;  // EditColor, or the window colour
};
PageBrushes pageBrushes;

uint32_t CurrentPageFlags() {
  qf::format::LanguageBlock block = CurrentLanguageBlock();
  return block.body ? block.PageFlags() : 0;
}

bool HasFixedPage() { return setupPackage.fixedPage != kNoFixedPage; }

HWND CurrentPageWindow() { return wizardState.currentPage; }

// The hook form of GoToPage.
void GoToPageHook(int type) { GoToPage(type); }

void DeletePageBrushes() {
  if (pageBrushes.page) DeleteObject(pageBrushes.page);
  if (pageBrushes.edit) DeleteObject(pageBrushes.edit);
  pageBrushes = PageBrushes{};
}

// Offers msg to the dialogs of the wizard in their order; true when one took it.
bool TakenByDialog(MSG* msg) {
  const HWND dialogs[] = {runControl.pageHostWindow, wizardState.currentPage, frameState.buttonBar,
                          frameState.banner, frameState.leftPanel};
  for (HWND dialog : dialogs)
    if (dialog && sysApi.IsDialogMessageW(dialog, msg)) return true;
  return false;
}

// Sets the caption of window to lead (may be null), " - " and the page
// title. A caption cannot show markup, which titles often bring (the default
// texts enlarge them through it): the title's plain text goes in.
void SetCaptionWithTitle(HWND window, const wchar_t* lead, const wchar_t* title) {
  const size_t whole = Length(title);
  const size_t length = whole < kPageTitleChars ? whole : kPageTitleChars;
  const MarkupCapacities room = MarkupCapacitiesFor(length);
  const size_t rangeBytes = room.ranges * sizeof(FormatRange), linkBytes = room.links * sizeof(MarkupLinkTarget);
  auto* block = static_cast<uint8_t*>(AllocateBytes(rangeBytes + linkBytes + room.plainChars * sizeof(char16_t)));
  const wchar_t* plain = title;
  if (block) {
    MarkupResult parsed;
    parsed.ranges = reinterpret_cast<FormatRange*>(block);
    parsed.links = reinterpret_cast<MarkupLinkTarget*>(block + rangeBytes);
    parsed.plain = reinterpret_cast<char16_t*>(block + rangeBytes + linkBytes);
    ParseMarkup(AsText(title), length, &parsed);
    plain = AsWide(parsed.plain);
  }
  wchar_t caption[kCaptionChars];
  size_t at = 0;
  caption[0] = 0;
  // A title too long for the buffer is cut; the caption shows its start.
  if (!lead || (AppendText(caption, kCaptionChars, &at, lead) && AppendText(caption, kCaptionChars, &at, L" - ")))
    AppendText(caption, kCaptionChars, &at, plain);
  sysApi.SetWindowTextW(window, caption);
  FreeBytes(block);
}

}  // namespace

void ResetWizardState() {
  DeletePageBrushes();
  wizardState = WizardState{-1, 0, 0, nullptr};
}

void InstallWizardHooks() {
  runWaitHooks.pumpMessages = PumpMessages;
  runWaitHooks.currentPageWindow = CurrentPageWindow;
  runWaitHooks.goToPage = GoToPageHook;
}

uint8_t PageSequenceAt(int index) {
  qf::format::LanguageBlock block = CurrentLanguageBlock();
  if (!block.body || index < 0 || size_t(index) >= qf::format::kPageSequenceSize) return kPageSequenceEnd;
  return block.PageSequence()[index];
}

void RunWizard() {
  const bool fixed = HasFixedPage();
  for (;;) {
    const int type = fixed ? int(setupPackage.fixedPage) : int(PageSequenceAt(wizardState.pageIndex));
    // The loader has checked the sequence; a type outside the table ends the
    // wizard rather than index past it.
    if (type < 0 || type >= int(qf::format::kPageTypeCount)) break;
    wizardState.currentPageType = type;
    const int result = ShowPage(PageProcedureTable[type]);
    // A single-page package shows exactly one page, whatever ends it.
    if (fixed) break;
    if (result == PageResultNext) {
      wizardState.pageIndex += 1;
      const uint8_t next = PageSequenceAt(wizardState.pageIndex);
      if (next == kPageSequenceEnd) break;
      const uint32_t flags = CurrentPageFlags();
      if (next == PageFinish && type != PageProgress && (flags & qf::format::PageFlags::InstallBeforeFinish) &&
          runControl.resultCode == 0) {
        // The files are installed here, without a progress page. The
        // finishing step jumps to the finish page as it does from the
        // progress page, which would put the wizard back one page from
        // here: the finish page is where it is going already.
        const int finishAt = wizardState.pageIndex;
        RunSilentInstall();
        wizardState.pageIndex = finishAt;
      }
      if (next == PageFinish && (flags & qf::format::PageFlags::NoFinishAfterSuccess) &&
          runControl.resultCode == 0)
        break;
    } else if (result == PageResultBack) {
      if (wizardState.pageIndex > 0) wizardState.pageIndex -= 1;
    } else {
      break;  // closed, cancelled, or the page could not be made
    }
  }
  wizardState.currentPageType = -1;
}

int ShowPage(DLGPROC procedure) {
  ShowFrameForPage();
  PageResult = PageResultNone;
  HWND page = sysApi.CreateDialogParamW(runControl.hInstance, MAKEINTRESOURCEW(QF_IDD_CHILD),
                                        runControl.pageHostWindow, procedure, 0);
  if (!page) return PageResultClose;
  // The driver of the tests and anything else outside knows the page by it.
  sysApi.SetWindowLongW(page, GWL_ID, LONG(FrameWindowPage + wizardState.currentPageType));

  bool redrawn = false;
  DWORD lastLook = GetTickCount() - kInstallPumpIntervalMs;
  while (PageResult == PageResultNone) {
    if (!driverState.packageOpen) {
      PumpMessages(true);
    } else if (GetTickCount() - lastLook >= kInstallPumpIntervalMs) {
      PumpMessages(false);
      lastLook = GetTickCount();
    }
    if (PageResult != PageResultNone) break;
    if (driverState.packageOpen) {
      if (!redrawn) {
        RedrawWindow(page, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        redrawn = true;
      }
      if (!InstallStep()) FinishInstallation();
    }
  }
  DestroyWindow(page);
  return PageResult;
}

void PumpMessages(bool blocking) {
  MSG msg;
  if (!blocking && !sysApi.PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) return;
  do {
    // GetMessage answers -1 on a failure, which cannot be waited out either.
    if (sysApi.GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      PageResult = PageResultClose;
      return;
    }
    if (!TakenByDialog(&msg)) {
      TranslateMessage(&msg);
      sysApi.DispatchMessageW(&msg);
    }
  } while (sysApi.PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

INT_PTR CALLBACK PageDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageLayoutView layout;
  const bool hasLayout = PageLayoutOf(wizardState.currentPageType, &layout);
  switch (message) {
    case WM_INITDIALOG: {
      DeletePageBrushes();
      wizardState.currentPage = page;
      if (!hasLayout) return TRUE;
      pageBrushes.page = CreateLayoutBrush(layout.head.PageColor, COLOR_BTNFACE);
      pageBrushes.edit = CreateLayoutBrush(layout.head.EditColor, COLOR_WINDOW);
      CreateControls(page, layout.pageControls, layout.head.PageColor, layout.head.EditColor);
      const FrameSize size = WizardFrameSize();
      const int left = ScalePixels(layout.head.LeftPanelWidth);
      const int top = ScalePixels(layout.head.BannerHeight);
      SetWindowPos(page, nullptr, left, top, size.width - left, size.height - size.buttonBarHeight - top,
                   SWP_NOZORDER);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORMSGBOX:
      if (!hasLayout) return FALSE;
      return AnswerControlColour(HDC(wParam), layout.head.PageColor, layout.head.PageTextColor, pageBrushes.page);
    case WM_CTLCOLOREDIT:
      if (!hasLayout) return FALSE;
      return AnswerControlColour(HDC(wParam), layout.head.EditColor, layout.head.PageTextColor, pageBrushes.edit);
    case WM_CLOSE:
      // A multi-line text box that has the focus takes Escape itself and
      // asks its dialog to close: that is the Cancel of the button bar too.
      PostCancelToButtonBar();
      return TRUE;
    case WM_NCDESTROY:
      DeletePageBrushes();
      if (wizardState.currentPage == page) wizardState.currentPage = nullptr;
      return FALSE;
    default:
      return HandleLinkNotify(page, message, wParam, lParam);
  }
}

INT_PTR CALLBACK CommonPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    INT_PTR answer = PageDialogProc(page, message, wParam, lParam);
    InitPageCommon(page, ButtonsAll);
    return answer;
  }
  return PageDialogProc(page, message, wParam, lParam);
}

void InitPageCommon(HWND page, uint32_t buttons) {
  const int type = wizardState.currentPageType;
  wizardState.currentPage = page;
  ClearLinks();

  const wchar_t* setupTitle = GetMessageText(qf::format::MessageGroup::General, 0);
  sysApi.SetWindowTextW(runControl.mainWindow, setupTitle);
  const wchar_t* pageTitle = GetMessageText(unsigned(type), 0);
  if (pageTitle[0]) {
    const bool inCaption = CurrentPageFlags() & qf::format::PageFlags::TitleInCaption;
    const qf::format::SetupHeader header = PackageHeader();
    if (header.body && (header.Flags() & qf::format::HeaderFlags::FullScreenBackdrop)) {
      if (inCaption)
        SetCaptionWithTitle(runControl.pageHostWindow, nullptr, pageTitle);
      else
        sysApi.SetWindowTextW(runControl.pageHostWindow, setupTitle);
    } else if (inCaption) {
      SetCaptionWithTitle(runControl.mainWindow, setupTitle, pageTitle);
    }
  }

  for (int k = 0; k < 4; ++k)
    if (GetDlgItem(page, ItemPageText0 + k))
      SetItemRichText(page, ItemPageText0 + k, GetMessageText(unsigned(type), unsigned(2 + k)));

  SetButtonCaption(ButtonBack, 0);
  SetButtonCaption(ButtonNext, 1);
  SetButtonCaption(ButtonCancel, 2);

  uint32_t bits = buttons;
  if (HasFixedPage()) bits |= CancelWithoutQuestion;
  if (wizardState.pageIndex == 0) bits &= ~uint32_t(ButtonBack);
  SetButtons(bits);
}

void SetButtons(uint32_t bits) {
  wizardState.buttonState = bits;
  HWND bar = frameState.buttonBar;
  if (!bar) return;
  const struct {
    int item;
    uint32_t bit;
  } buttons[] = {{ItemBack, ButtonBack}, {ItemNext, ButtonNext}, {ItemCancel, ButtonCancel}};
  for (const auto& b : buttons)
    if (HWND button = GetDlgItem(bar, b.item)) EnableWindow(button, (bits & b.bit) != 0);
}

void SetButtonCaption(uint32_t button, int index) {
  int item;
  switch (button) {
    case ButtonBack: item = ItemBack; break;
    case ButtonNext: item = ItemNext; break;
    case ButtonCancel: item = ItemCancel; break;
    default: return;
  }
  if (HWND control = frameState.buttonBar ? GetDlgItem(frameState.buttonBar, item) : nullptr)
    sysApi.SetWindowTextW(control, GetMessageText(qf::format::MessageGroup::Buttons, unsigned(index)));
}

void GoToPage(int type) {
  for (int i = 0;; ++i) {
    const uint8_t at = PageSequenceAt(i);
    if (at == kPageSequenceEnd) return;
    if (at == type) {
      wizardState.pageIndex = i - 1;
      PageResult = PageResultNext;
      return;
    }
  }
}

INT_PTR VetoCommand(HWND page) {
  sysApi.SetWindowLongW(page, DWLP_MSGRESULT, 1);
  return TRUE;
}

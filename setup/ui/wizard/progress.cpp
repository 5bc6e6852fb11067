// The progress page: it starts the installation when it opens and shows it
// running (the bar, the percentage, the current file, the texts of the
// download phase). The install steps themselves run in the page loop. Cancel
// asks message 7/13 and stops the installation; the files installed so far
// stay. Once a file that bars cancelling has been installed, Cancel does
// nothing. In a single-page package the page only shows its texts.
#include "ui/wizard/progress.h"

#include "actions/runlist.h"
#include "base/pathtext.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "engine/downloadlist.h"
#include "engine/extract.h"
#include "install/driver.h"
#include "package/loader.h"
#include "package/messages.h"
#include "ui/wizard/frame.h"
#include "ui/wizard/pageparts.h"
#include "ui/wizard/pages.h"
#include "ui/wizard/pagetext.h"
#include "ui/wizard/richtext.h"

namespace {

constexpr int kText = 1001;        // what is going on
constexpr int kFileName = 1008;    // the file being worked on
constexpr int kBar = 1009;         // msctls_progress32, 0..100
constexpr int kPercentage = 1010;  // "42%"

// The display state: the page while it exists, and its bar.
struct ProgressState {
  HWND page;
  HWND bar;
};
ProgressState progressState;

bool SinglePage() {
  return setupPackage.fixedPage != kNoFixedPage;
}

}  // namespace

void ResetProgressStateForTests() {
  progressState = ProgressState{};
}

void InitProgress(HWND page) {
  progressState.page = page;
  progressState.bar = GetDlgItem(page, kBar);
  if (progressState.bar) sysApi.SendMessageW(progressState.bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  runWaitHooks.setProgress = ShowProgress;
  runWaitHooks.setProgressFile = ShowProgressFile;
  runWaitHooks.setProgressTexts = ShowProgressTexts;
  runWaitHooks.setProgressStatus = ShowProgressStatus;
}

void ShowProgress(unsigned percent) {
  if (!progressState.page) return;
  if (percent > 100) percent = 100;
  wchar_t text[8];
  FormatPercent(AsText(text), percent);
  SetItemRichText(progressState.page, kPercentage, text);
  if (progressState.bar) sysApi.SendMessageW(progressState.bar, PBM_SETPOS, percent, 0);
}

void ShowProgressFile(const wchar_t* path) {
  if (!progressState.page) return;
  wchar_t shown[kPathChars];
  FormatWithText(AsText(shown), kPathChars, u"%s", AsText(path ? path : L""));
  ShortenPath(AsText(shown), kProgressFileChars);
  SetItemRichText(progressState.page, kFileName, shown);
}

void ShowProgressStatus(const wchar_t* text) {
  if (!progressState.page) return;
  SetItemRichText(progressState.page, kFileName, L"");
  SetItemRichText(progressState.page, kText, text);
  if (HWND control = GetDlgItem(progressState.page, kText)) UpdateWindow(control);
  if (HWND control = GetDlgItem(progressState.page, kFileName)) UpdateWindow(control);
}

void ShowProgressTexts(unsigned subtitle, unsigned text) {
  if (!progressState.page) return;
  if (subtitle && frameState.banner) {
    SetItemRichText(frameState.banner, ItemBannerSubtitle, GetMessageText(PageProgress, subtitle));
    if (HWND control = GetDlgItem(frameState.banner, ItemBannerSubtitle)) UpdateWindow(control);
  }
  if (text) {
    SetItemRichText(progressState.page, kText, GetMessageText(PageProgress, text));
    if (HWND control = GetDlgItem(progressState.page, kText)) UpdateWindow(control);
  }
}

INT_PTR CALLBACK ProgressPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      PageDialogProc(page, message, wParam, lParam);
      InitPageCommon(page, ButtonCancel);
      InitProgress(page);
      SetButtonCaption(ButtonCancel, 5);
      FocusBarButton(ItemCancel);
      if (SinglePage()) return FALSE;
      if (!StartInstall()) {
        // The finish page reports why. A refusal without a code of its own
        // (the extension library's) is still no success.
        if (runControl.resultCode == 0) runControl.resultCode = -1;
        PageResult = PageResultNext;
        return FALSE;
      }
      // External data files are fetched first.
      if (downloadList.active) ShowProgressTexts(4, 5);
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) != ItemCancel || SinglePage()) break;
      // Once cancelling is barred, Cancel does nothing at all.
      if (!extractState.cancelBarred && ConfirmAndNotify(13, 15)) {
        PageResult = PageResultClose;
        AbortInstallation();
        runControl.setupAborted = true;
        // A stopped installation never reports success to its caller.
        if (runControl.resultCode == 0) runControl.resultCode = 15;
      }
      return VetoCommand(page);
    case WM_NCDESTROY:
      progressState = ProgressState{};
      runWaitHooks.setProgress = nullptr;
      runWaitHooks.setProgressFile = nullptr;
      runWaitHooks.setProgressTexts = nullptr;
      runWaitHooks.setProgressStatus = nullptr;
      break;
  }
  return PageDialogProc(page, message, wParam, lParam);
}

// The cancel state, the wizard's hooks and the progress display.
#include "base/uihooks.h"

#include "base/installlog.h"
#include "base/sysapi.h"

int PageResult;
RunWaitHooks runWaitHooks;

void ResetUiHooks() {
  runWaitHooks = RunWaitHooks{};
  PageResult = PageResultNone;
}

void PumpWizardMessages() {
  // The wizard's look at its messages is also the log's look at the clock.
  FlushInstallLogIfDue();
  if (runWaitHooks.pumpMessages) {
    runWaitHooks.pumpMessages(false);
    return;
  }
  MSG msg;
  while (sysApi.PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    sysApi.DispatchMessageW(&msg);
  }
}

void SetProgress(unsigned percent) {
  if (runWaitHooks.setProgress) runWaitHooks.setProgress(percent > 100 ? 100 : percent);
}

void SetProgressFile(const wchar_t* path) {
  if (runWaitHooks.setProgressFile) runWaitHooks.setProgressFile(path);
}

void SetProgressStatus(const wchar_t* text) {
  if (runWaitHooks.setProgressStatus) runWaitHooks.setProgressStatus(text);
}

void SetProgressTexts(unsigned subtitle, unsigned text) {
  if (runWaitHooks.setProgressTexts) runWaitHooks.setProgressTexts(subtitle, text);
}

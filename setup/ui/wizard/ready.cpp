// The ready page: the summary before installing (message 4/3 with the install
// folder), Next captioned 8/3, and the question about read-only files to be
// replaced, which can keep the wizard on the page.
#include "base/pathtext.h"
#include "base/runcontrol.h"
#include "engine/plan.h"
#include "package/messages.h"
#include "ui/wizard/pageparts.h"
#include "ui/wizard/pages.h"
#include "ui/wizard/pagetext.h"
#include "ui/wizard/richtext.h"

namespace {
constexpr int kSummaryText = 1001;
}

INT_PTR CALLBACK ReadyPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      PageDialogProc(page, message, wParam, lParam);
      InitPageCommon(page, ButtonsAll);
      // The folder is shown without its trailing backslash; InstallDir keeps it.
      wchar_t folder[kPathChars];
      folder[0] = 0;
      if (workBuffers.InstallDir) FormatWithText(AsText(folder), kPathChars, u"%s", AsText(workBuffers.InstallDir));
      RemoveBackslash(AsText(folder));
      wchar_t text[kPageTextChars];
      FormatWithText(AsText(text), kPageTextChars, AsText(GetMessageText(PageReady, 3)), AsText(folder));
      SetItemRichText(page, kSummaryText, text);
      SetButtonCaption(ButtonNext, 3);
      FocusBarButton(ItemNext);
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == ItemNext && planState.readOnlyNotice && HasMessage(7, 7) &&
          ShowMessage(GetMessageText(7, 7), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return VetoCommand(page);
      break;
  }
  return PageDialogProc(page, message, wParam, lParam);
}

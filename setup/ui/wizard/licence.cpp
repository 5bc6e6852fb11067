// The licence page: its text, and the choice between accept (1002) and
// decline (1003). Decline is chosen and Next disabled every time the page
// opens; only accept enables Next.
#include "ui/wizard/pageparts.h"
#include "ui/wizard/pages.h"

namespace {
constexpr int kAccept = 1002;
constexpr int kDecline = 1003;
}  // namespace

INT_PTR CALLBACK LicencePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      PageDialogProc(page, message, wParam, lParam);
      InitPageCommon(page, ButtonBack | ButtonCancel);
      CheckRadioButton(page, kAccept, kDecline, kDecline);
      FocusBarButton(ItemCancel);
      return FALSE;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      if (id != kAccept && id != kDecline) break;
      // Focus changes of buttons with BS_NOTIFY say nothing about the choice.
      if (HIWORD(wParam) == BN_CLICKED) {
        uint32_t bits = wizardState.buttonState;
        SetButtons(id == kAccept ? bits | ButtonNext : bits & ~uint32_t(ButtonNext));
      }
      return FALSE;
    }
  }
  return PageDialogProc(page, message, wParam, lParam);
}

// The text pages: welcome, information and notice. They show their standard
// texts with all three buttons; the information page may give Next a caption
// of its own (message 1/3).
#include "base/sysapi.h"
#include "package/messages.h"
#include "ui/wizard/frame.h"
#include "ui/wizard/pageparts.h"
#include "ui/wizard/pages.h"

namespace {

INT_PTR TextPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, bool information) {
  if (message != WM_INITDIALOG) return PageDialogProc(page, message, wParam, lParam);
  PageDialogProc(page, message, wParam, lParam);
  InitPageCommon(page, ButtonsAll);
  if (information && HasMessage(PageInformation, 3))
    if (HWND next = BarItem(ItemNext)) sysApi.SetWindowTextW(next, GetMessageText(PageInformation, 3));
  FocusBarButton(ItemNext);
  // The focus is set: the dialog manager must not move it.
  return FALSE;
}

}  // namespace

INT_PTR CALLBACK WelcomePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return TextPage(page, message, wParam, lParam, false);
}

INT_PTR CALLBACK InformationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return TextPage(page, message, wParam, lParam, true);
}

INT_PTR CALLBACK NoticePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return TextPage(page, message, wParam, lParam, false);
}

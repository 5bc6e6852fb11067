// The user information page: the user's name, which is needed to go on, and
// the company, which is not. What is entered is stored on Next and on Back,
// for #UserName# and #UserCompany# and for the next visit of the page; an
// empty field leaves what was stored before.
#include "base/memory.h"
#include "base/pathtext.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/varscan.h"
#include "ui/wizard/choosing.h"
#include "ui/wizard/frame.h"
#include "ui/wizard/pages.h"

namespace {

constexpr int kItemName = 1028;
constexpr int kItemCompany = 1029;

struct Field {
  int id;
  UserInfoField value;
};
constexpr Field kFields[] = {{kItemName, UserInfoName}, {kItemCompany, UserInfoCompany}};

void EnableNext(bool enable) {
  uint32_t bits = wizardState.buttonState;
  SetButtons(enable ? bits | ButtonNext : bits & ~uint32_t(ButtonNext));
}

void StoreFields(HWND page) {
  uint8_t* block = workBuffers.userInfo;
  if (!block) return;
  for (const Field& f : kFields) {
    size_t n = size_t(sysApi.SendDlgItemMessageW(page, f.id, WM_GETTEXTLENGTH, 0, 0));
    if (n == 0) continue;
    wchar_t text[kUserInfoValueChars + 1];
    text[0] = 0;
    sysApi.GetDlgItemTextW(page, f.id, text, int(kUserInfoValueChars + 1));
    StoreUserInfoValue(block, f.value, AsText(text), StoredUserValueLength(Length(text)));
  }
}

void InitUserInfoPage(HWND page) {
  InitPageCommon(page, ButtonsAll);
  EnableNext(false);
  for (const Field& f : kFields) {
    // What the field shows is what is stored.
    sysApi.SendDlgItemMessageW(page, f.id, EM_LIMITTEXT, kUserInfoValueChars, 0);
    char16_t value[kUserInfoValueChars + 1];
    if (ReadUserInfoValue(workBuffers.userInfo, f.value, value) == 0) continue;
    sysApi.SetDlgItemTextW(page, f.id, AsWide(value));
    if (f.id == kItemName) EnableNext(true);
  }
  if (frameState.buttonBar)
    if (HWND cancel = GetDlgItem(frameState.buttonBar, ItemCancel)) SetFocus(cancel);
}

}  // namespace

INT_PTR CALLBACK UserInfoPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      PageDialogProc(page, message, wParam, lParam);
      InitUserInfoPage(page);
      return FALSE;  // the focus is set
    case WM_COMMAND:
      if (LOWORD(wParam) == kItemName && HIWORD(wParam) == EN_CHANGE) {
        EnableNext(sysApi.SendDlgItemMessageW(page, kItemName, WM_GETTEXTLENGTH, 0, 0) > 0);
        return TRUE;
      }
      if (LOWORD(wParam) == ItemNext || LOWORD(wParam) == ItemBack) StoreFields(page);
      break;
    default:
      break;
  }
  return PageDialogProc(page, message, wParam, lParam);
}

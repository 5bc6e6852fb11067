// The text pages: welcome, information and notice.
#include "wizard/pages.h"

// Hands each message of the welcome, information and notice pages unchanged to CommonPageProc, so
// the three have no behaviour of their own here.
INT_PTR CALLBACK WelcomePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return CommonPageProc(page, message, wParam, lParam);
}

INT_PTR CALLBACK InformationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return CommonPageProc(page, message, wParam, lParam);
}

INT_PTR CALLBACK NoticePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return CommonPageProc(page, message, wParam, lParam);
}


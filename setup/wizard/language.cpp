// The language choice page: one radio button per language.
#include "wizard/pages.h"

INT_PTR CALLBACK LanguagePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return CommonPageProc(page, message, wParam, lParam);
}


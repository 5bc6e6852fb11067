// The progress page: it starts the install and shows its progress.
#include "wizard/pages.h"

INT_PTR CALLBACK ProgressPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return CommonPageProc(page, message, wParam, lParam);
}


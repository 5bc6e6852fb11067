// The finish page: the report of the outcome and the final options.
#include "wizard/pages.h"

INT_PTR CALLBACK FinishPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return CommonPageProc(page, message, wParam, lParam);
}


// The install folder page (types 3 and 14), with the component tree where the layout has one.
#include "wizard/pages.h"

INT_PTR CALLBACK FolderPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return CommonPageProc(page, message, wParam, lParam);
}


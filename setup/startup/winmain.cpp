// Entry point of qfsetup.exe.
#include <windows.h>

#include "sysapi/sysapi.h"
#include "sysapi/syslib.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Libraries come from the system folder only, before anything loads one.
  RestrictDllSearchPath();
  SelectSysApi();
  ReleaseSysApi();
  return 0;
}

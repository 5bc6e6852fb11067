// A library that carries nothing but its version resource (versioned.rc);
// the version tests copy it to destinations as the existing file.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}

// Start-up and shut-down of the process: the instance token and the
// single-instance test, the operating-system class, OLE, visual styles, common
// controls, the RichEdit library and the work buffers; their release; and the
// restart of the machine.
#pragma once
#include <windows.h>

#include <cstdint>

// SetThemeAppProperties of the visual-styles library.
using SetThemeAppPropertiesCall = void(WINAPI*)(DWORD flags);

// What InitInstance loaded and ShutdownInstance releases.
struct StartupLibraries {
  HMODULE uxTheme;                                  // "uxtheme.dll", or null
  SetThemeAppPropertiesCall setThemeAppProperties;  // its entry, or null
  HMODULE richEdit;                                 // "RICHED20.DLL" or "RICHED32.DLL", or null
  bool oleInitialized;                              // OleInitialize succeeded
};
extern StartupLibraries startupLibraries;

// Fills packagePath with this executable's path and computes instanceToken
// from it. When a window of the main window class answers the instance query
// with that token, the same executable is running already: its window is
// brought to the front (restored when minimised), packagePath is freed and
// the answer is false. Otherwise sets up the rest (currentLanguage -1,
// hInstance, osClass and the platform flags, OLE, visual styles, common
// controls, RichEdit, the work buffers) and answers true. Failures of the
// libraries and buffers are not reported here: the run goes on without them
// (WorkBuffersReady tells about the buffers).
bool InitInstance(HINSTANCE hInstance);

// True when every work buffer exists.
bool WorkBuffersReady();

// Finds a running instance of the executable whose token is token: the main
// window of a setup that answers the instance query with it and the second
// question with check, or null.
HWND FindRunningInstance(uint32_t token, uint32_t check);

// Sets osClass, isNT, isNT4 and isVistaOrLater from the version query.
void DetermineOsClass();

// Tear-down, after the package has been released: the work buffers, the
// RichEdit library, the visual-styles library, OLE.
void ShutdownInstance();

// Restarts the machine: on the NT family with the shutdown privilege enabled
// (nothing happens when the process token cannot be opened), on the 9x family
// directly.
void RestartMachine();

// qfdesktop.exe: holds the desktop of the test session for as long as the
// session runs (scripts/test.sh starts it after the Wine session).
//
// Wine ends its desktop process (explorer.exe /desktop) a moment after the
// last program with a window on the desktop has gone, and starts it again
// for the next program that makes a window. That process inherits the
// standard error of the program that started it, which in a test run is
// ctest's output pipe: ctest then waits for it, and the test that happened
// to start it is counted as running until every later window test of the
// run has ended, long enough to pass its time limit. With this program's
// window on the desktop from the start, the desktop process is started once,
// by this program, whose streams lead nowhere.
//
//   qfdesktop.exe READY-FILE   creates READY-FILE once its window exists
#include <windows.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  // A hidden top-level window: nothing to see, nothing that takes the focus.
  HWND window = CreateWindowExW(0, L"STATIC", L"qfdesktop", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                                nullptr);
  if (!window) return 1;
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments && count > 1) {
    HANDLE ready = CreateFileW(arguments[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
  }
  // Until the session ends (wineserver -k).
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

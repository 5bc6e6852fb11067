// Helpers of the Windows tests that run qfsetup.exe as a process: paths that
// CMake hands over (Unix paths, which Wine reaches through drive Z:), reading
// files, and starting a program with arguments and waiting for its exit code
// while this thread keeps answering messages (a second process may send some
// to a window of this one).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/start_program.h"
#include "support/test_files.h"

namespace qftest {

// A Unix path from CMake as a Windows path under Wine.
inline std::wstring WinePath(const char* unixPath) {
  std::wstring p;
  if (unixPath[0] == '/') p = L"Z:";
  for (const char* c = unixPath; *c; ++c) p += (*c == '/') ? L'\\' : wchar_t(static_cast<unsigned char>(*c));
  return p;
}

struct RunResult {
  bool started = false;
  bool finished = false;  // ended within the time limit (else it was ended by force)
  DWORD exitCode = 0;
  int code() const { return int(exitCode); }
};

// Starts program with arguments and waits up to timeoutMs for its end,
// dispatching this thread's messages meanwhile. A program that does not end
// in time (a message box nobody answers, a window left open) is terminated.
inline RunResult RunProgram(const std::wstring& program, const std::wstring& arguments,
                            DWORD timeoutMs = 20000) {
  RunResult r;
  PROCESS_INFORMATION pi;
  if (!qftest::StartProgram(program, arguments, &pi)) return r;
  r.started = true;
  DWORD start = GetTickCount();
  for (;;) {
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) break;
    DWORD w = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
    if (w == WAIT_OBJECT_0) {
      r.finished = true;
      break;
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (!r.finished) TerminateProcess(pi.hProcess, 0xDEAD);
  WaitForSingleObject(pi.hProcess, 5000);
  GetExitCodeProcess(pi.hProcess, &r.exitCode);
  CloseHandle(pi.hProcess);
  return r;
}

}  // namespace qftest

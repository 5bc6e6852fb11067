// Starting a program the way a user's shell does: its own path quoted as the
// first word of the command line, then the arguments. Shared by the tests
// and the wizard driver that start setups, uninstallers and helpers.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace qftest {

// Starts exe with arguments; false when it cannot be started. The thread
// handle is closed; the caller owns process->hProcess.
inline bool StartProgram(const std::wstring& exe, const std::wstring& arguments, PROCESS_INFORMATION* process) {
  std::wstring line = L"\"" + exe + L"\"";
  if (!arguments.empty()) line += L" " + arguments;
  std::vector<wchar_t> buffer(line.begin(), line.end());
  buffer.push_back(0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  *process = PROCESS_INFORMATION{};
  if (!CreateProcessW(exe.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, process))
    return false;
  CloseHandle(process->hThread);
  process->hThread = nullptr;
  return true;
}

}  // namespace qftest

// Stands in for a system tool in the registration tests: appends its own
// command line, one line per start, to the file named by the environment
// variable QF_TOOL_LOG, so a test sees which program was started and with
// which arguments.
#include <windows.h>

int main() {
  wchar_t log[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"QF_TOOL_LOG", log, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const wchar_t* line = GetCommandLineW();
  DWORD written = 0;
  WriteFile(file, line, DWORD(lstrlenW(line) * sizeof(wchar_t)), &written, nullptr);
  WriteFile(file, L"\n", sizeof(wchar_t), &written, nullptr);
  CloseHandle(file);
  return 0;
}

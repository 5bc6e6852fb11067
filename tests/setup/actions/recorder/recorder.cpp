// A stand-in for the programs, documents handlers and uninstallers that the
// run-list tests have the setup start. It records how it was started and
// ends with a chosen exit code; everything it needs comes from the
// environment, which the setup passes on unchanged:
//   QF_RECORDER_LOG    file that gets one line per start, UTF-16LE:
//                      <current folder> TAB <command line> LF
//   QF_RECORDER_SLEEP  milliseconds to wait before the line is written
//   QF_RECORDER_EXIT   exit code (decimal, may be negative), default 0
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t value[1024];
  DWORD n = GetEnvironmentVariableW(name, value, 1024);
  return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

// Several recorders may end at once; the log is opened without sharing, so a
// writer that finds it busy tries again.
void AppendLine(const std::wstring& log, const std::wstring& line) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    HANDLE f =
        CreateFileW(log.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD done = 0;
      WriteFile(f, line.data(), DWORD(line.size() * sizeof(wchar_t)), &done, nullptr);
      CloseHandle(f);
      return;
    }
    Sleep(10);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::wstring sleep = Environment(L"QF_RECORDER_SLEEP");
  if (!sleep.empty()) Sleep(DWORD(wcstoul(sleep.c_str(), nullptr, 10)));

  std::wstring log = Environment(L"QF_RECORDER_LOG");
  if (!log.empty()) {
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    AppendLine(log, std::wstring(folder) + L"\t" + GetCommandLineW() + L"\n");
  }

  std::wstring code = Environment(L"QF_RECORDER_EXIT");
  return code.empty() ? 0 : int(wcstol(code.c_str(), nullptr, 10));
}

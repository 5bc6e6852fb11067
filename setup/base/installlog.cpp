// The install log (installlog.h).
#include "base/installlog.h"

#include <cstdarg>

// The uninstaller builds this file too, without the runtime's system-call table.
#ifdef QF_PLAIN_SYSTEM_CALLS
#define QF_CREATE_FILE CreateFileW
#define QF_GET_TEMP_PATH GetTempPathW
#else
#include "base/sysapi.h"
#define QF_CREATE_FILE sysApi.CreateFileW
#define QF_GET_TEMP_PATH sysApi.GetTempPathW
#endif

// Keeps one log file for the process, written as UTF-8 through a buffer in installLog. LogLine
// appends to the buffer, and FlushInstallLog writes it out when a line does not fit, when a line
// finds the last write a second old, or at closing. A failed write closes the log for good, after
// which LogLine does nothing. CloseInstallLog has to come last, or the buffered lines are lost.
InstallLogState installLog;

namespace {

constexpr DWORD kFlushInterval = 1000;  // ms
constexpr int kLineChars = 1024;

void Append(const char* bytes, size_t n) {
  InstallLogState& l = installLog;
  // The flush may close the file on failure, so the file is tested after it.
  if (l.used + n > sizeof l.buffer) FlushInstallLog();
  if (!l.file || n > sizeof l.buffer) return;
  for (size_t i = 0; i < n; ++i) l.buffer[l.used + i] = bytes[i];
  l.used += n;
}

}  // namespace

// Drops lines still in the buffer; CloseInstallLog is the one that writes them.
void ResetInstallLog() {
  if (installLog.file) CloseHandle(installLog.file);
  installLog.file = nullptr;
  installLog.failed = false;
  installLog.used = 0;
  installLog.lastWrite = 0;
}

bool OpenInstallLog(const wchar_t* path) {
  ResetInstallLog();
  // CREATE_NEW refuses an existing file, so no earlier log is overwritten and OpenInstallLogInTemp
  // can try another name.
  HANDLE file = QF_CREATE_FILE(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  installLog.file = file;
  installLog.lastWrite = GetTickCount();
  size_t n = 0;
  for (; path[n] && n < 259; ++n) installLog.path[n] = path[n];
  installLog.path[n] = 0;
  return true;
}

bool OpenInstallLogInTemp(const wchar_t* name, const wchar_t* kind, wchar_t* path) {
  constexpr int kChars = 260;
  path[0] = 0;
  wchar_t temp[kChars];
  DWORD n = QF_GET_TEMP_PATH(kChars, temp);
  if (n == 0 || n >= DWORD(kChars)) return false;
  // wsprintfW is given no buffer size, so the length is bounded beforehand; path needs room for
  // 260 characters.
  size_t fixed = n + 40;  // the kind, the date and time, a number, ".log"
  for (const wchar_t* p = name; *p; ++p) ++fixed;
  for (const wchar_t* p = kind; *p; ++p) ++fixed;
  if (fixed >= size_t(kChars)) return false;
  SYSTEMTIME now;
  GetLocalTime(&now);
  for (unsigned attempt = 1; attempt < 100; ++attempt) {
    wchar_t number[8] = L"";
    if (attempt > 1) wsprintfW(number, L" (%u)", attempt);
    wsprintfW(path, L"%s%s %s %04u-%02u-%02u %02u-%02u-%02u%s.log", temp, name, kind, now.wYear, now.wMonth,
              now.wDay, now.wHour, now.wMinute, now.wSecond, number);
    if (OpenInstallLog(path)) return true;
    // Only a taken name is worth another number, " (2)" up to " (99)"; other failures end the
    // search.
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool InstallLogOpen() { return installLog.file != nullptr; }

void LogLine(const wchar_t* format, ...) {
  InstallLogState& l = installLog;
  if (!l.file) return;
  // The time takes 13 characters and the line break 2, so at most 13 + 1,024 + 2 = 1,039 of the
  // 1,040 places are used.
  wchar_t line[kLineChars + 16];
  SYSTEMTIME now;
  GetLocalTime(&now);
  int n = wsprintfW(line, L"%02u:%02u:%02u.%03u ", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  va_list arguments;
  va_start(arguments, format);
  // wvsprintfW writes at most 1,024 characters.
  int body = wvsprintfW(line + n, format, arguments);
  va_end(arguments);
  if (body > 0) n += body;
  line[n++] = L'\r';
  line[n++] = L'\n';
  // A UTF-16 unit needs at most three bytes in UTF-8.
  char bytes[3 * (kLineChars + 16)];
  int size = WideCharToMultiByte(CP_UTF8, 0, line, n, bytes, int(sizeof bytes), nullptr, nullptr);
  if (size > 0) Append(bytes, size_t(size));
  FlushInstallLogIfDue();
}

void FlushInstallLog() {
  InstallLogState& l = installLog;
  if (!l.file) return;
  l.lastWrite = GetTickCount();
  if (l.used == 0) return;
  DWORD written = 0;
  if (!WriteFile(l.file, l.buffer, DWORD(l.used), &written, nullptr) || written != l.used) {
    // Given up: the installation goes on without it.
    CloseHandle(l.file);
    l.file = nullptr;
    l.failed = true;
  }
  l.used = 0;
}

void FlushInstallLogIfDue() {
  // The unsigned difference stays right when the tick count wraps to 0.
  if (installLog.file && GetTickCount() - installLog.lastWrite >= kFlushInterval) FlushInstallLog();
}

void CloseInstallLog() {
  FlushInstallLog();
  if (installLog.file) CloseHandle(installLog.file);
  installLog.file = nullptr;
}

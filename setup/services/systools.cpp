// Finding and starting the system's own tools by their full path.
#include "services/systools.h"

#include "base/fileutil.h"
#include "base/memory.h"
#include "base/sysapi.h"
#include "services/process.h"

namespace {

bool IsBareName(const wchar_t* name) {
  if (!name || !name[0]) return false;
  for (size_t i = 0; name[i]; ++i)
    if (name[i] == L'\\' || name[i] == L'/' || name[i] == L':') return false;
  // "." and ".." name folders, not tools.
  return !(name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)));
}

bool HasExtension(const wchar_t* name) {
  for (size_t i = 0; name[i]; ++i)
    if (name[i] == L'.') return true;
  return false;
}

// folder (as GetSystemDirectoryW or GetWindowsDirectoryW gave it, n
// characters) followed by the tool's file name, into buffer; true when a file
// (not a folder) is there.
bool ToolInFolder(wchar_t* buffer, UINT n, const wchar_t* name) {
  if (n == 0 || n >= kPathCapacity) return false;
  size_t length = n;
  if (buffer[length - 1] != L'\\' && !AppendText(buffer, kPathCapacity, &length, L"\\")) return false;
  if (!AppendText(buffer, kPathCapacity, &length, name)) return false;
  if (!HasExtension(name) && !AppendText(buffer, kPathCapacity, &length, L".exe")) return false;
  DWORD attributes = sysApi.GetFileAttributesW(buffer);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool FindSystemTool(wchar_t* buffer, const wchar_t* name) {
  buffer[0] = 0;
  if (!IsBareName(name)) return false;
  if (ToolInFolder(buffer, sysApi.GetSystemDirectoryW(buffer, kPathCapacity), name)) return true;
  if (ToolInFolder(buffer, sysApi.GetWindowsDirectoryW(buffer, kPathCapacity), name)) return true;
  buffer[0] = 0;
  return false;
}

bool FormatToolCommand(wchar_t* command, size_t capacity, const wchar_t* tool, const wchar_t* switches,
                       const wchar_t* path) {
  if (capacity == 0) return false;
  command[0] = 0;
  wchar_t toolPath[kPathCapacity];
  if (!FindSystemTool(toolPath, tool)) return false;
  size_t length = 0;
  bool fits = AppendText(command, capacity, &length, L"\"") && AppendText(command, capacity, &length, toolPath) &&
              AppendText(command, capacity, &length, L"\"");
  if (fits && switches && switches[0])
    fits = AppendText(command, capacity, &length, L" ") && AppendText(command, capacity, &length, switches);
  if (fits && path)
    fits = AppendText(command, capacity, &length, L" \"") && AppendText(command, capacity, &length, path) &&
           AppendText(command, capacity, &length, L"\"");
  if (!fits) command[0] = 0;
  return fits;
}

bool StartCommandLine(wchar_t* command, bool wait) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!sysApi.CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                             nullptr, &startup, &process))
    return false;
  // Waiting on the handle rather than polling the exit code: a program whose
  // exit code happens to be STILL_ACTIVE must not keep the setup waiting for
  // ever.
  if (wait) WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool RunSystemTool(const wchar_t* tool, const wchar_t* switches, const wchar_t* path, bool wait) {
  wchar_t toolPath[kPathCapacity];
  if (!FindSystemTool(toolPath, tool)) return false;
  wchar_t arguments[kToolCommandChars];
  size_t length = 0;
  arguments[0] = 0;
  bool fits = true;
  if (switches && switches[0]) fits = AppendText(arguments, kToolCommandChars, &length, switches);
  if (fits && path)
    fits = AppendText(arguments, kToolCommandChars, &length, length ? L" \"" : L"\"") &&
           AppendText(arguments, kToolCommandChars, &length, path) &&
           AppendText(arguments, kToolCommandChars, &length, L"\"");
  // A cut command line could name another file.
  return fits && RunProgram(toolPath, arguments, wait);
}

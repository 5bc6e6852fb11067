// Starting outside programs and opening documents: the two ways the setup
// starts something (a process, optionally waited for while the wizard stays
// responsive, and the shell's open verb).
#include "services/process.h"

#include "base/fileutil.h"
#include "base/installlog.h"
#include "base/memory.h"
#include "base/sysapi.h"
#include "base/uihooks.h"

namespace {

// One slice of a responsive wait: the wizard's messages are pumped at least
// this often while a program runs.
constexpr DWORD kWaitSliceMs = 200;

bool IsWebAddress(const wchar_t* path) {
  return StartsWithNoCase(path, L"http://") || StartsWithNoCase(path, L"https://");
}

// Waits until the process has ended while the wizard stays responsive: the
// current page is disabled, the wait cursor shows, and messages are pumped
// whenever they arrive and at least every kWaitSliceMs. The end is taken from
// the process handle, not from the exit code: a program that ends with the
// code STILL_ACTIVE (259) must not keep the setup waiting for ever.
void WaitResponsively(HANDLE process) {
  HWND page = runWaitHooks.currentPageWindow ? runWaitHooks.currentPageWindow() : nullptr;
  // A page that was disabled already stays disabled afterwards.
  bool reenable = page && !EnableWindow(page, FALSE);
  HCURSOR previous = SetCursor(sysApi.LoadCursorW(nullptr, IDC_WAIT));
  while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    PumpWizardMessages();
    MsgWaitForMultipleObjects(1, &process, FALSE, kWaitSliceMs, QS_ALLINPUT);
  }
  SetCursor(previous);
  if (reenable) EnableWindow(page, TRUE);
}

}  // namespace

// The folder of path (up to its last backslash) into folder (260
// characters); empty when path has none. A drive root keeps its backslash:
// "C:" alone would mean that drive's current folder.
void FolderOf(const wchar_t* path, wchar_t* folder) {
  size_t cut = 0;
  bool found = false;
  for (size_t i = 0; path[i]; ++i)
    if (path[i] == L'\\') {
      cut = i;
      found = true;
    }
  if (!found || cut + 2 > kPathCapacity) {
    folder[0] = 0;
    return;
  }
  if (cut == 2 && path[1] == L':') ++cut;
  for (size_t i = 0; i < cut; ++i) folder[i] = path[i];
  folder[cut] = 0;
}

bool StartProgram(const wchar_t* program, const wchar_t* arguments, bool wait, bool fromProgramFolder,
                  DWORD* exitCode) {
  if (exitCode) *exitCode = STILL_ACTIVE;
  if (!program || !program[0]) return false;
  wchar_t command[kRunCommandChars];
  size_t length = 0;
  if (!AppendText(command, kRunCommandChars, &length, L"\"") ||
      !AppendText(command, kRunCommandChars, &length, program) ||
      !AppendText(command, kRunCommandChars, &length, L"\""))
    return false;
  if (arguments && arguments[0] &&
      (!AppendText(command, kRunCommandChars, &length, L" ") ||
       !AppendText(command, kRunCommandChars, &length, arguments)))
    return false;

  wchar_t saved[kPathCapacity];
  DWORD savedLength = GetCurrentFolder(saved);
  bool haveSaved = savedLength > 0 && savedLength < kPathCapacity;
  if (fromProgramFolder) {
    wchar_t folder[kPathCapacity];
    FolderOf(program, folder);
    if (folder[0]) sysApi.SetCurrentDirectoryW(folder);
  }

  // A program may not come back: the log is on disk up to here.
  LogLine(L"Program run: %s", command);
  FlushInstallLog();
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  bool created = sysApi.CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                                       nullptr, nullptr, &startup, &process) != 0;
  // The program has its own current folder now. Going back before the wait
  // also lets an uninstaller remove its folder, which the setup would hold.
  if (haveSaved) sysApi.SetCurrentDirectoryW(saved);
  if (!created) {
    LogLine(L"Program not started: system error %u", unsigned(GetLastError()));
    return false;
  }
  if (wait) {
    WaitResponsively(process.hProcess);
    DWORD code = STILL_ACTIVE;
    if (!GetExitCodeProcess(process.hProcess, &code)) code = STILL_ACTIVE;
    if (exitCode) *exitCode = code;
    LogLine(L"Program ended with exit code %d", int(code));
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool RunProgram(const wchar_t* program, const wchar_t* arguments, bool wait) {
  return StartProgram(program, arguments, wait, true);
}

bool OpenDocument(const wchar_t* path) {
  if (!path || !path[0]) return false;
  wchar_t folder[kPathCapacity];
  folder[0] = 0;
  // A web address has no folder.
  if (!IsWebAddress(path)) FolderOf(path, folder);
  HINSTANCE result =
      sysApi.ShellExecuteW(nullptr, L"open", path, nullptr, folder[0] ? folder : nullptr, SW_SHOW);
  return reinterpret_cast<INT_PTR>(result) > 32;
}


// Test base of the uninstaller tests: packages built with libqfpack around
// the real qfsetup.exe and the real qfuninst.exe, installed silently, then
// the installed uninstall.exe run as a process of its own. Unless started
// with /X the uninstaller hands its work to a temporary copy and ends; the
// test finds the copy as the child process of the uninstaller and waits for
// it, so that it sees the copy's exit code.
#pragma once
#include <windows.h>
// After windows.h:
#include <shlobj.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "format/uninstdata_write.h"
#include "format/uninstlog_write.h"

#ifndef QF_UNINST_EXE
#error "QF_UNINST_EXE names the qfuninst.exe under test"
#endif

namespace uninst {

using namespace e2e;

// Exit codes of the uninstaller.
enum : int { kRemoved = 0, kDeclined = 1, kDamaged = 2, kLeftForRestart = 3, kInUse = 4 };

inline const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

inline std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

inline bool KeyExists(HKEY root, const std::wstring& key) {
  HKEY k;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

inline bool ValueExists(HKEY root, const std::wstring& key, const std::wstring& name) {
  HKEY k;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  bool found = RegQueryValueExW(k, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(k);
  return found;
}

inline void SetValue(HKEY root, const std::wstring& key, const std::wstring& name) {
  HKEY k;
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
      ERROR_SUCCESS)
    return;
  DWORD one = 1;
  RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), sizeof one);
  RegCloseKey(k);
}

// One run of an uninstaller and of the temporary copy it started, if any.
struct UninstallRun {
  bool finished = false;  // the uninstaller (and its copy) ended in time
  int exitCode = -1;      // of the uninstaller started
  bool copied = false;    // it started a copy
  int copyExitCode = -1;
  std::wstring copyPath;  // the copy's program file
};

inline std::wstring ImageOf(HANDLE process) {
  wchar_t path[MAX_PATH] = {};
  DWORD n = MAX_PATH;
  if (!QueryFullProcessImageNameW(process, 0, path, &n)) return L"";
  return path;
}

// The folder of a path (up to its last backslash).
inline std::wstring FolderOf(const std::wstring& path) {
  size_t cut = path.rfind(L'\\');
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

inline std::wstring LongPath(const std::wstring& path) {
  wchar_t out[MAX_PATH] = {};
  DWORD n = GetLongPathNameW(path.c_str(), out, MAX_PATH);
  return n && n < MAX_PATH ? std::wstring(out, n) : path;
}

// Whether path is a program in a folder of the kind the uninstaller makes for
// its temporary copy: "qfun<n>.tmp" directly in the temporary folder. The
// tests remove such folders whole, so nothing else may pass: process ids are
// reused, and a process that only seems to be the copy could lie anywhere.
inline bool IsCopyOfUninstaller(const std::wstring& path) {
  wchar_t temp[MAX_PATH] = {};
  if (!GetTempPathW(MAX_PATH, temp)) return false;
  std::wstring tempFolder = LongPath(temp);
  if (!tempFolder.empty() && tempFolder.back() == L'\\') tempFolder.pop_back();
  std::wstring folder = FolderOf(path);
  std::wstring parent = FolderOf(folder);
  std::wstring name = folder.substr(parent.size() + (parent.empty() ? 0 : 1));
  return !parent.empty() && _wcsicmp(LongPath(parent).c_str(), tempFolder.c_str()) == 0 && name.size() > 8 &&
         _wcsnicmp(name.c_str(), L"qfun", 4) == 0 && _wcsicmp(name.c_str() + name.size() - 4, L".tmp") == 0;
}

inline uint64_t CreationTimeOf(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The uninstaller's temporary copy: a process whose parent is parentProcess,
// started after it, whose program lies in a copy folder; opened for waiting.
// Null when there is none (yet).
inline HANDLE FindCopyProcess(HANDLE parentProcess, DWORD parentId, DWORD* childId = nullptr) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
  const uint64_t parentCreated = CreationTimeOf(parentProcess);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  HANDLE found = nullptr;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID != parentId || entry.th32ProcessID == parentId) continue;
    HANDLE candidate =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
    if (!candidate) continue;
    // A parent id may name a process that ended before this one was made.
    if (parentCreated && CreationTimeOf(candidate) >= parentCreated && IsCopyOfUninstaller(ImageOf(candidate))) {
      found = candidate;
      if (childId) *childId = entry.th32ProcessID;
    } else {
      CloseHandle(candidate);
    }
  }
  CloseHandle(snapshot);
  return found;
}

// Removes a copy's folder with what the copy left for the restart; refuses
// any other folder.
inline void RemoveCopyFolder(const std::wstring& copyPath) {
  if (!IsCopyOfUninstaller(copyPath)) return;
  qftest::TakePendingRenames(FolderOf(copyPath));
  qftest::RemoveTree(FolderOf(copyPath));
}

// Waits for process, ending it by force after timeoutMs; answers its exit code.
inline int WaitForExit(HANDLE process, DWORD timeoutMs, bool* finished) {
  *finished = WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
  if (!*finished) TerminateProcess(process, 0xDEAD);
  WaitForSingleObject(process, 5000);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return int(code);
}

// Starts exe with arguments; with expectCopy it watches for the child the
// uninstaller starts while it runs (the copy waits for it to end, so it is
// still there) and then waits for that child as well.
inline UninstallRun RunUninstaller(const std::wstring& exe, const std::wstring& arguments, bool expectCopy,
                                   DWORD timeoutMs = 60000) {
  UninstallRun run;
  PROCESS_INFORMATION pi;
  if (!qftest::StartProgram(exe, arguments, &pi)) return run;
  HANDLE copy = nullptr;
  DWORD start = GetTickCount();
  bool ended = false;
  while (!ended && GetTickCount() - start < timeoutMs) {
    ended = WaitForSingleObject(pi.hProcess, 5) == WAIT_OBJECT_0;
    if (expectCopy && !copy) copy = FindCopyProcess(pi.hProcess, pi.dwProcessId);
  }
  bool finished = false;
  run.exitCode = WaitForExit(pi.hProcess, 0, &finished);
  CloseHandle(pi.hProcess);
  run.finished = finished;
  if (copy) {
    run.copied = true;
    run.copyPath = ImageOf(copy);
    run.copyExitCode = WaitForExit(copy, timeoutMs, &finished);
    run.finished = run.finished && finished;
    CloseHandle(copy);
  }
  return run;
}

class UninstallTest : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    product_ = "Fern Uninst " + Narrow(tag_);
    project_.product.name = product_;
    project_.product.uninstallEntry = true;
    uninstallerImage_ = ReadAll(qftest::WinePath(QF_UNINST_EXE));
    ASSERT_FALSE(uninstallerImage_.empty());
    project_.uninstaller.program.bytes = uninstallerImage_;
  }
  void TearDown() override {
    // The copies' own files and folders wait for a restart of the prefix.
    for (const std::wstring& copy : copies_) RemoveCopyFolder(copy);
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      RegDeleteTreeW(root, EntryKey().c_str());
      RegDeleteKeyW(root, EntryKey().c_str());
    }
    E2ETest::TearDown();
  }

  std::wstring EntryKey() const { return kUninstallKey + Wide(product_); }
  bool EntryExists() const {
    return KeyExists(HKEY_LOCAL_MACHINE, EntryKey()) || KeyExists(HKEY_CURRENT_USER, EntryKey());
  }
  std::wstring Uninstaller() const { return App(L"uninstall.exe"); }

  // Builds the project, runs the setup silently and checks that it installed.
  void Install() {
    Build();
    SetupRun run = Run();
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_TRUE(Exists(Uninstaller()));
  }

  // Runs the installed uninstaller (or another file) and remembers its copy.
  UninstallRun Uninstall(const std::wstring& arguments, bool expectCopy = true, std::wstring exe = L"") {
    UninstallRun run = RunUninstaller(exe.empty() ? Uninstaller() : exe, arguments, expectCopy);
    if (run.copied && !run.copyPath.empty()) copies_.push_back(run.copyPath);
    return run;
  }

  std::string product_;
  ByteVector uninstallerImage_;
  std::vector<std::wstring> copies_;  // the copies' programs
};

}  // namespace uninst

// The temporary copy of qfuninst.exe.
#include "selfcopy.h"

#include "text.h"

namespace {

constexpr unsigned kFolderNumbers = 998;
constexpr DWORD kOriginalWaitMs = 10000;
constexpr int kDeleteTries = 30;  // 100 ms apart

// A folder of this run in the temporary folder, made new ("qfun<n>.tmp"):
// an existing name is never used, so nothing can have been planted in it.
bool CreatePrivateFolder(wchar_t* folder) {
  wchar_t temp[kPathChars];
  DWORD n = GetTempPathW(kPathChars, temp);
  if (n == 0 || n >= kPathChars) return false;
  unsigned start = unsigned(GetCurrentProcessId());
  for (unsigned i = 0; i < kFolderNumbers; ++i) {
    if (!JoinPath(folder, kPathChars, temp, L"qfun") ||
        !AppendNumber(folder, kPathChars, 1 + (start + i) % kFolderNumbers) ||
        !Append(folder, kPathChars, L".tmp"))
      return false;
    if (CreateDirectoryW(folder, nullptr)) return true;
    DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS && error != ERROR_ACCESS_DENIED)
      return false;
  }
  return false;
}

}  // namespace

bool StartTemporaryCopy(const wchar_t* self, const UninstallOptions& options) {
  wchar_t folder[kPathChars], copy[kPathChars];
  if (!CreatePrivateFolder(folder)) return false;
  // Into the new folder, never over anything.
  if (!JoinPath(copy, kPathChars, folder, NameOf(self)) || !CopyFileW(self, copy, TRUE)) {
    RemoveDirectoryW(folder);
    return false;
  }
  size_t capacity = 4 * kPathChars;
  auto* line = static_cast<wchar_t*>(Allocate(capacity * sizeof(wchar_t)));
  bool started = false;
  if (line && Copy(line, capacity, L"\"") && Append(line, capacity, copy) &&
      Append(line, capacity, L"\" /COPYOF=") && AppendNumber(line, capacity, GetCurrentProcessId()) &&
      Append(line, capacity, L" \"") && Append(line, capacity, self) && Append(line, capacity, L"\"") &&
      (!options.silent || Append(line, capacity, L" /S")) &&
      (!options.log || (options.logPath[0] ? Append(line, capacity, L" \"/LOG=") &&
                                                 Append(line, capacity, options.logPath) &&
                                                 Append(line, capacity, L"\"")
                                           : Append(line, capacity, L" /LOG")))) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The copy works from its own folder, so that it holds none of the product's.
    started =
        CreateProcessW(copy, line, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, folder, &si, &pi);
    if (started) {
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
  }
  Release(line);
  if (!started) {
    DeleteFileW(copy);
    RemoveDirectoryW(folder);
  }
  return started;
}

void WaitForOriginal(DWORD processId, const wchar_t* originalPath) {
  HANDLE original = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (!original) return;  // ended already
  // Process ids are reused: only the process that runs the original file is
  // waited for.
  wchar_t image[kPathChars];
  DWORD n = kPathChars;
  if (QueryFullProcessImageNameW(original, 0, image, &n) && SameText(image, originalPath))
    WaitForSingleObject(original, kOriginalWaitMs);
  CloseHandle(original);
}

void FinishAsCopy(RemovalRun& run, const wchar_t* original, const wchar_t* self) {
  bool gone = false;
  for (int i = 0; i < kDeleteTries && !gone; ++i) {
    if (i) Sleep(100);
    SetFileAttributesW(original, FILE_ATTRIBUTE_NORMAL);
    gone = DeleteFileW(original) || GetFileAttributesW(original) == INVALID_FILE_ATTRIBUTES;
  }
  if (!gone) ScheduleAtRestart(run, original);
  if (RemoveEmptyFolder(run, run.base)) RemoveEmptyParents(run, run.base);

  // Its own file and folder; the leftovers are not the product's, so they
  // do not count as items left for the restart.
  bool left = run.leftForRestart;
  LeaveCopyForRestart(self);
  run.leftForRestart = left;
}

void LeaveCopyForRestart(const wchar_t* self) {
  wchar_t folder[kPathChars], temp[kPathChars];
  if (!Copy(folder, kPathChars, self) || !CutToParent(folder)) return;
  // Only a copy in a folder of the uninstaller's own naming in the temporary
  // folder: the switch alone must not make an installed uninstaller, or its
  // folder, go at the restart.
  const wchar_t* name = folder + Length(folder);
  while (name > folder && name[-1] != L'\\') --name;
  size_t n = Length(name);
  if (n < 9 || !SameText(name + n - 4, L".tmp") || Upper(name[0]) != L'Q' || Upper(name[1]) != L'F' ||
      Upper(name[2]) != L'U' || Upper(name[3]) != L'N')
    return;
  DWORD t = GetTempPathW(kPathChars, temp);
  wchar_t parent[kPathChars];
  if (t == 0 || t >= kPathChars || !Copy(parent, kPathChars, folder) || !CutToParent(parent)) return;
  CutTrailingBackslash(temp);
  CutTrailingBackslash(parent);
  if (!SameText(parent, temp)) return;
  if (MoveFileExW(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
    MoveFileExW(folder, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

void LeaveSelfForRestart(RemovalRun& run, const wchar_t* self) {
  ScheduleAtRestart(run, self);
  if (RemoveEmptyFolder(run, run.base)) RemoveEmptyParents(run, run.base);
}

// Run-control state: the process-wide records and the work buffers.
#include "base/runcontrol.h"

#include "base/memory.h"

// Plain records without constructors: zero at load time, set up by
// ResetRunControl at the start of WinMain.
RunControl runControl;
StartupOptions startupOptions;
WorkBuffers workBuffers;

void ResetRunControl() {
  runControl = RunControl{};
  runControl.currentLanguage = -1;
  ResetStartupOptions(&startupOptions);
}

template <typename T>
static bool AllocateOnce(T*& buffer, size_t count) {
  if (!buffer) buffer = static_cast<T*>(AllocateZeroedBytes(count * sizeof(T)));
  return buffer != nullptr;
}

template <typename T>
static void Release(T*& buffer) {
  FreeBytes(buffer);
  buffer = nullptr;
}

// WorkPath has pages of its own, which the system gives out zeroed when they
// are first written: most runs use only its first lines, and the rest of its
// 104,000 bytes then takes no memory.
static bool AllocatePagesOnce(wchar_t*& buffer, size_t count) {
  if (!buffer)
    buffer = static_cast<wchar_t*>(
        VirtualAlloc(nullptr, count * sizeof(wchar_t), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  return buffer != nullptr;
}

static void ReleasePages(wchar_t*& buffer) {
  if (buffer) VirtualFree(buffer, 0, MEM_RELEASE);
  buffer = nullptr;
}

bool AllocatePackagePath() {
  bool ok = AllocateOnce(workBuffers.packagePath, kPathChars);
  startupOptions.packagePath = reinterpret_cast<char16_t*>(workBuffers.packagePath);
  return ok;
}

void FreePackagePath() {
  Release(workBuffers.packagePath);
  startupOptions.packagePath = nullptr;
}

bool AllocateWorkBuffers() {
  // Every buffer is tried, so that one failure leaves the others usable.
  bool ok = AllocatePackagePath();
  ok &= AllocateOnce(workBuffers.PackageFilePath, kPathChars);
  ok &= AllocateOnce(workBuffers.InstallDir, kPathChars);
  ok &= AllocatePagesOnce(workBuffers.WorkPath, kWorkPathChars);
  ok &= AllocateOnce(workBuffers.tempFileName, kPathChars);
  ok &= AllocateOnce(workBuffers.currentFileName, kPathChars);
  ok &= AllocateOnce(workBuffers.relaunchPath, kPathChars);
  ok &= AllocateOnce(workBuffers.folderChoice, kPathChars);
  ok &= AllocateOnce(workBuffers.userInfo, kUserInfoBytes);
  return ok;
}

void FreeWorkBuffers() {
  FreePackagePath();
  Release(workBuffers.PackageFilePath);
  Release(workBuffers.InstallDir);
  ReleasePages(workBuffers.WorkPath);
  Release(workBuffers.tempFileName);
  Release(workBuffers.currentFileName);
  Release(workBuffers.relaunchPath);
  Release(workBuffers.folderChoice);
  Release(workBuffers.userInfo);
}

void SetErrorFile(const wchar_t* path) {
  if (wchar_t* error = workBuffers.currentFileName) CopyText(error, path ? path : L"", kPathChars);
}

void SetSystemError(const wchar_t* path) {
  runControl.systemError = GetLastError();
  runControl.resultCode = 1000;
  SetErrorFile(path);
}

// Loading system libraries from the system folder only.
#include "base/syslib.h"

#include "base/pathtext.h"
#include "base/sysapi.h"
#include "base/wrappers.h"

bool RestrictDllSearchPath() {
  // Older systems lack the call; there the full-path loads below still hold.
  using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (!kernel) return false;
  auto setDirectories =
      ProcAs<SetDefaultDllDirectoriesCall>(GetProcAddress(kernel, "SetDefaultDllDirectories"));
  return setDirectories && setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
  wchar_t path[kPathCapacity];
  // A bare file name only: anything with a folder part would leave the system folder.
  size_t nameLength = TextLength(AsText(name));
  bool bare = nameLength > 0;
  for (size_t i = 0; i < nameLength; ++i)
    if (name[i] == L'\\' || name[i] == L'/' || name[i] == L':') bare = false;
  if (!bare) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  UINT n = sysApi.GetSystemDirectoryW(path, kPathCapacity);
  if (n == 0) return nullptr;
  if (n >= kPathCapacity) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  AddBackslash(AsText(path));
  size_t length = TextLength(AsText(path));
  if (length + nameLength + 1 > kPathCapacity) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  for (size_t i = 0; i <= nameLength; ++i) path[length + i] = name[i];
  return sysApi.LoadLibraryW(path);
}

// A helper for the tests of files in use: holds a file open, the way a
// running program holds its files, until it is told to let go.
//
//   qfhold.exe PATH SHARE NAME
//
// SHARE: "none" (no sharing at all), "read" (others may read) or "delete"
// (others may read and rename it, as with a running program's image). The
// helper opens PATH for reading, then sets the event NAME-ready and waits
// (at most two minutes) for the event NAME-release. Exit code 0 after a
// release, 1 when the file does not open, 2 when no release came.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 3;
  DWORD share = 0;
  if (wcscmp(argv[2], L"read") == 0) share = FILE_SHARE_READ;
  if (wcscmp(argv[2], L"delete") == 0) share = FILE_SHARE_READ | FILE_SHARE_DELETE;
  HANDLE file = CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;

  wchar_t name[MAX_PATH];
  swprintf(name, MAX_PATH, L"%ls-ready", argv[3]);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, name);
  swprintf(name, MAX_PATH, L"%ls-release", argv[3]);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, name);
  if (!ready || !release) return 3;
  SetEvent(ready);
  DWORD waited = WaitForSingleObject(release, 120000);
  CloseHandle(file);
  return waited == WAIT_OBJECT_0 ? 0 : 2;
}

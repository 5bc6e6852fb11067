// Reboot-time replacement and deletion of files.
#include "services/restart.h"

#include "base/fileutil.h"
#include "base/memory.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/undo.h"

bool GetWininitPath(wchar_t* buffer) {
  buffer[0] = 0;
  static const wchar_t kName[] = L"\\WININIT.INI";
  constexpr size_t kNameChars = sizeof(kName) / sizeof(kName[0]);  // with the terminator
  UINT n = sysApi.GetWindowsDirectoryW(buffer, kPathCapacity);
  if (n == 0 || n >= kPathCapacity) {
    buffer[0] = 0;
    return false;
  }
  size_t length = TextLength(AsText(buffer));
  // A root such as C:\ ends in a backslash; the name brings its own.
  if (length > 0 && buffer[length - 1] == L'\\') --length;
  if (length + kNameChars > kPathCapacity) {
    buffer[0] = 0;
    return false;
  }
  for (size_t i = 0; i < kNameChars; ++i) buffer[length + i] = kName[i];
  return true;
}

// The short form of path into buffer (260 characters); the path as given when
// it has none (a file that does not exist yet) or the short form does not fit.
static void ShortPathOf(const wchar_t* path, wchar_t* buffer) {
  DWORD n = sysApi.GetShortPathNameW(path, buffer, kPathCapacity);
  if (n > 0 && n < kPathCapacity) return;
  size_t i = 0;
  for (; path[i] && i + 1 < kPathCapacity; ++i) buffer[i] = path[i];
  buffer[i] = 0;
}

// The deletion entry was written under the key "xyz", because a profile write
// would replace an earlier entry of the same key and several deletions must
// coexist. Here the first "xyz=" followed by the file's short path becomes
// "NUL=" in the file's own bytes. Every failure leaves the entry as it is:
// the system ignores the key "xyz" and the file merely stays.
static void PatchDeletionKey(const wchar_t* wininit, const wchar_t* shortPath) {
  HANDLE file = OpenFile(wininit, GENERIC_READ | GENERIC_WRITE);
  if (file == INVALID_HANDLE_VALUE) return;
  int64_t length = GetFileLength(file);
  char narrowPath[kPathCapacity * 2];
  ToNarrowInto(narrowPath, shortPath, sizeof(narrowPath));
  size_t pathBytes = 0;
  while (narrowPath[pathBytes]) ++pathBytes;
  // A WININIT.INI is small; anything of megabytes is not one we should rewrite.
  if (length > 4 && length < 16 * 1024 * 1024 && pathBytes > 0) {
    DWORD size = DWORD(length);
    auto* bytes = static_cast<char*>(AllocateBytes(size));
    if (bytes && SeekFileFromStart(file, 0) == 0 && ReadFileExact(file, bytes, size) == FileOk) {
      const size_t need = 4 + pathBytes;  // "xyz=" and the path
      for (size_t at = 0; at + need <= size; ++at) {
        if (bytes[at] != 'x' || bytes[at + 1] != 'y' || bytes[at + 2] != 'z' || bytes[at + 3] != '=')
          continue;
        bool same = true;
        for (size_t i = 0; i < pathBytes && same; ++i) same = bytes[at + 4 + i] == narrowPath[i];
        if (!same) continue;
        bytes[at] = 'N';
        bytes[at + 1] = 'U';
        bytes[at + 2] = 'L';
        if (SeekFileFromStart(file, 0) == 0) WriteFileExact(file, bytes, size);
        break;
      }
    }
    FreeBytes(bytes);
  }
  CloseFile(file);
}

bool ScheduleAtRestart(const wchar_t* newName, const wchar_t* existingName) {
  if (newName) SetReadOnlyAttribute(newName, FileModeWrite | FileModeRead);
  // An undo withdraws the request (the system's list as it was before) and
  // deletes the file that waits for it.
  if (newName) NoteUndo(UndoFileCreated, existingName);
  if (runControl.isNT) {
    NoteRegistryValue(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                      L"PendingFileRenameOperations");
    // The delayed move exists only on the NT family, where the wide call is
    // the system's own; the table of narrow variants never needs it.
    if (newName)
      return MoveFileExW(existingName, newName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
    return MoveFileExW(existingName, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
  }

  wchar_t wininit[kPathCapacity];
  if (!GetWininitPath(wininit)) return true;
  wchar_t shortExisting[kPathCapacity];
  ShortPathOf(existingName, shortExisting);
  if (newName) {
    wchar_t shortNew[kPathCapacity];
    ShortPathOf(newName, shortNew);
    sysApi.WritePrivateProfileStringW(L"Rename", shortNew, shortExisting, wininit);
    sysApi.WritePrivateProfileStringW(nullptr, nullptr, nullptr, wininit);
    return true;
  }
  sysApi.WritePrivateProfileStringW(L"Rename", L"xyz", shortExisting, wininit);
  sysApi.WritePrivateProfileStringW(nullptr, nullptr, nullptr, wininit);
  PatchDeletionKey(wininit, shortExisting);
  return true;
}

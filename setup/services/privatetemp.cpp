// Private folders in the temporary folder.
#include "services/privatetemp.h"

#include "base/fileutil.h"
#include "base/sysapi.h"

// Names tried per call. The numbering starts at a place taken from the
// process id, so that concurrent runs and leftovers of earlier ones rarely
// make a run walk through many taken names.
constexpr unsigned kFolderNumbers = 998;

bool CreatePrivateTempFolder(wchar_t* buffer, const wchar_t* pattern) {
  buffer[0] = 0;
  wchar_t temp[kPathCapacity];
  DWORD n = sysApi.GetTempPathW(kPathCapacity, temp);
  if (n == 0 || n >= kPathCapacity) return false;
  AddBackslash(temp);
  size_t tempLength = TextLength(AsText(temp));
  unsigned start = unsigned(GetCurrentProcessId());
  for (unsigned i = 0; i < kFolderNumbers; ++i) {
    unsigned number = 1 + (start + i) % kFolderNumbers;
    for (size_t k = 0; k <= tempLength; ++k) buffer[k] = temp[k];
    // Room for the trailing backslash is kept.
    if (!FormatNumberedName(AsText(buffer) + tempLength, kPathCapacity - 1 - tempLength, AsText(pattern),
                            number))
      break;
    // CreateDirectory fails for any existing name (folder, file or link).
    if (sysApi.CreateDirectoryW(buffer, nullptr)) {
      AddBackslash(buffer);
      return true;
    }
    DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS && error != ERROR_ACCESS_DENIED) break;
  }
  buffer[0] = 0;
  return false;
}

HANDLE CreateFileInPrivateFolder(wchar_t* buffer, const wchar_t* folder, const wchar_t* name) {
  buffer[0] = 0;
  size_t folderLength = TextLength(AsText(folder));
  size_t nameLength = TextLength(AsText(name));
  if (folderLength == 0 || folderLength + nameLength + 1 > kPathCapacity) return INVALID_HANDLE_VALUE;
  for (size_t i = 0; i < folderLength; ++i) buffer[i] = folder[i];
  for (size_t i = 0; i <= nameLength; ++i) buffer[folderLength + i] = name[i];
  HANDLE file =
      sysApi.CreateFileW(buffer, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) buffer[0] = 0;
  return file;
}

bool RemovePrivateTempFolder(wchar_t* folder, wchar_t* file) {
  if (file && file[0]) {
    sysApi.SetFileAttributesW(file, FILE_ATTRIBUTE_NORMAL);
    sysApi.DeleteFileW(file);
    file[0] = 0;
  }
  if (!folder || !folder[0]) return true;
  bool gone = sysApi.RemoveDirectoryW(folder) != 0;
  folder[0] = 0;
  return gone;
}

// File and path helpers over the system-call table.
#include "base/fileutil.h"

#include "base/installlog.h"
#include "base/memory.h"
#include "base/sysapi.h"
#include "base/undo.h"

HANDLE OpenFile(const wchar_t* path, DWORD access) {
  DWORD share = (access & GENERIC_WRITE) ? 0 : FILE_SHARE_READ;
  return sysApi.CreateFileW(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE CreateFileForWrite(const wchar_t* path) {
  return sysApi.CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int ReadFileExact(HANDLE file, void* buffer, DWORD count) {
  DWORD done = 0;
  if (!ReadFile(file, buffer, count, &done, nullptr) || done != count) return FileReadFailed;
  return FileOk;
}

int WriteFileExact(HANDLE file, const void* buffer, DWORD count) {
  DWORD done = 0;
  if (!WriteFile(file, buffer, count, &done, nullptr)) return FileWriteFailed;
  return done == count ? FileOk : FileDiskFull;
}

// SetFilePointer with the high part, which every system family has. A low part
// of all ones is also a valid position, so the error number decides.
static int64_t MoveFilePointer(HANDLE file, int64_t distance, DWORD method) {
  LONG high = LONG(distance >> 32);
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(file, LONG(uint32_t(distance)), &high, method);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  return int64_t((uint64_t(uint32_t(high)) << 32) | low);
}

int64_t TellFile(HANDLE file) {
  return MoveFilePointer(file, 0, FILE_CURRENT);
}
int64_t SeekFileFromStart(HANDLE file, int64_t distance) {
  return MoveFilePointer(file, distance, FILE_BEGIN);
}
int64_t SeekFileFromEnd(HANDLE file, int64_t distance) {
  return MoveFilePointer(file, distance, FILE_END);
}

int64_t GetFileLength(HANDLE file) {
  int64_t position = TellFile(file);
  if (position < 0) return -1;
  int64_t length = SeekFileFromEnd(file, 0);
  if (SeekFileFromStart(file, position) < 0) return -1;
  return length;
}

bool CloseFile(HANDLE file) {
  if (!file || file == INVALID_HANDLE_VALUE) return false;
  return CloseHandle(file) != 0;
}

bool FileExists(const wchar_t* path) {
  WIN32_FIND_DATAW found;
  HANDLE find = sysApi.FindFirstFileW(path, &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

bool DirectoryExists(const wchar_t* path) {
  DWORD attributes = sysApi.GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

DWORD GetCurrentFolder(wchar_t* buffer) {
  return sysApi.GetCurrentDirectoryW(kPathCapacity, buffer);
}

bool CreateFolder(const wchar_t* path) {
  return sysApi.CreateDirectoryW(path, nullptr) != 0;
}

bool RemoveFolder(const wchar_t* path) {
  return sysApi.RemoveDirectoryW(path) != 0;
}

int MapLastError() {
  return ClassifySystemError(GetLastError());
}

int GetFileState(const wchar_t* path, int mode) {
  if (!path || !path[0] || (mode & ~(FileModeWrite | FileModeRead))) return FileStateBadArgs;
  DWORD attributes = sysApi.GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return MapLastError();
  if ((mode & FileModeWrite) && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return FileStateReadOnly;
  return FileStateOk;
}

int SetReadOnlyAttribute(const wchar_t* path, int mode) {
  DWORD attributes = sysApi.GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return MapLastError();
  if (mode & FileModeWrite)
    attributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
  else
    attributes |= FILE_ATTRIBUTE_READONLY;
  // NORMAL is the name of "no attributes" and valid only alone.
  attributes &= ~DWORD(FILE_ATTRIBUTE_NORMAL);
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  if (!sysApi.SetFileAttributesW(path, attributes)) return MapLastError();
  return 0;
}

int RenameFile(const wchar_t* from, const wchar_t* to) {
  return sysApi.MoveFileW(from, to) ? 0 : MapLastError();
}

int DeleteFileChecked(const wchar_t* path) {
  return sysApi.DeleteFileW(path) ? 0 : MapLastError();
}

// Whether the file can be opened for reading and writing with no sharing.
static bool OpensExclusively(const wchar_t* path) {
  HANDLE file = OpenFile(path, GENERIC_READ | GENERIC_WRITE);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseFile(file);
  return true;
}

int IsFileLocked(const wchar_t* path) {
  if (!path || !path[0]) return 0;
  return IsFileLockedWithAttributes(path, sysApi.GetFileAttributesW(path));
}

int IsFileLockedWithAttributes(const wchar_t* path, DWORD attributes) {
  // GetFileState's answer. A path whose attributes cannot be read for an
  // access reason (ErrorClassAccess, the same number as FileStateReadOnly)
  // goes the read-only way and counts as in use.
  int state = attributes == INVALID_FILE_ATTRIBUTES ? MapLastError()
              : (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY)
                  ? FileStateReadOnly
                  : FileStateOk;
  switch (state) {
    case FileStateOk:
      return OpensExclusively(path) ? 0 : 1;
    case FileStateReadOnly: {
      SetReadOnlyAttribute(path, FileModeWrite | FileModeRead);
      if (GetFileState(path, FileModeWrite) == FileStateReadOnly) return 1;
      bool free = OpensExclusively(path);
      // The file gets its attribute back whatever the test found.
      DWORD error = GetLastError();
      SetReadOnlyAttribute(path, FileModeRead);
      SetLastError(error);
      return free ? 0 : 1;
    }
    default:
      return 0;
  }
}

// One level: created first, as that is cheapest where it is missing, and
// looked at only when it could not be made (it exists, or cannot be made).
static bool EnsureFolder(const char16_t* folder, void* madeLast) {
  const wchar_t* path = AsWide(folder);
  bool made = CreateFolder(path);
  *static_cast<bool*>(madeLast) = made;
  if (made) {
    NoteUndo(UndoFolderCreated, path);
    LogLine(L"Folder created: %s", path);
  }
  return made || DirectoryExists(path);
}

int CreateDirectories(const wchar_t* path, bool* madeLast) {
  bool made = false;
  if (!madeLast) madeLast = &made;
  *madeLast = false;
  // Most calls find the whole folder there: one look at the last level
  // (not for a UNC path, whose answer is 1 whatever exists).
  size_t cut = 0;
  const bool unc = path && path[0] == L'\\' && path[1] == L'\\';
  for (size_t i = 0; path && path[i]; ++i)
    if (path[i] == L'\\') cut = i;
  if (!unc && cut > 0 && cut < size_t(kPathCapacity) && path[cut - 1] != L':' && path[cut - 1] != L'\\') {
    wchar_t folder[kPathCapacity];
    for (size_t i = 0; i < cut; ++i) folder[i] = path[i];
    folder[cut] = 0;
    if (DirectoryExists(folder)) return 0;
  }
  size_t length = TextLength(AsText(path));
  auto* copy = static_cast<char16_t*>(AllocateBytes((length + 1) * sizeof(char16_t)));
  if (!copy) return -1;
  for (size_t i = 0; i <= length; ++i) copy[i] = char16_t(path ? path[i] : 0);
  int result = WalkFolderLevels(copy, &EnsureFolder, madeLast);
  FreeBytes(copy);
  return result;
}


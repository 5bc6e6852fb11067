// File and path helpers shared by the whole runtime: opening, reading, writing
// and positioning files with 64-bit positions and simple result codes, folder
// creation for a whole path, and a few tests on files. Every system call goes
// through the system-call table, so the helpers work with the wide and the
// narrow variants alike. Paths hold at most 260 characters unless noted.
//
// The helpers report and never show messages; the system error of a failed
// call stays available through GetLastError.
#pragma once
#include <windows.h>

#include <cstdint>

#include "base/pathtext.h"

// Results of ReadFileExact and WriteFileExact.
enum FileResult : int {
  FileOk = 0,
  FileReadFailed = 1,   // the read failed or gave fewer bytes
  FileWriteFailed = 2,  // the write failed
  FileDiskFull = 3,     // fewer bytes were written than asked
};

// Modes of GetFileState and SetReadOnlyAttribute.
enum FileMode : int {
  FileModeWrite = 0x2,  // GetFileState: report read-only files; SetReadOnlyAttribute: make writable
  FileModeRead = 0x4,
};

// Answers of GetFileState besides the error classes (ErrorClassAccess,
// ErrorClassNotFound, ErrorClassOther).
enum FileState : int {
  FileStateOk = 0,        // exists (and is writable when asked)
  FileStateReadOnly = 1,  // a read-only file, when mode has FileModeWrite
  FileStateBadArgs = 3,   // no path, or a mode with other bits
};

// Opens an existing file for access (GENERIC_READ and/or GENERIC_WRITE); others
// may read along only when access has no write right. The invalid handle on
// failure. (The old one-argument-record OpenFile of the system is not used.)
HANDLE OpenFile(const wchar_t* path, DWORD access);

// Creates or truncates a file for writing, shared with nobody.
HANDLE CreateFileForWrite(const wchar_t* path);

// FileOk when exactly count bytes were read, else FileReadFailed.
int ReadFileExact(HANDLE file, void* buffer, DWORD count);

// FileOk when all bytes were written, FileDiskFull when fewer were,
// FileWriteFailed when the call failed.
int WriteFileExact(HANDLE file, const void* buffer, DWORD count);

// Positions; each answers the new position, or -1 when the system refused.
int64_t TellFile(HANDLE file);
int64_t SeekFileFromStart(HANDLE file, int64_t distance);
int64_t SeekFileFromEnd(HANDLE file, int64_t distance);

// The length of the file; the position is kept. -1 on failure.
int64_t GetFileLength(HANDLE file);

// Closes a file; nothing happens for the invalid handle or null.
bool CloseFile(HANDLE file);

// True when anything answers to the path: a file, a folder or a wildcard match.
bool FileExists(const wchar_t* path);

// True when the path is a folder. Its attributes say so: entering the folder
// to test it would cost three server calls per level on Wine and move the
// process's current folder, which relative names depend on.
bool DirectoryExists(const wchar_t* path);

// The current folder into a buffer of 260 characters; answers its length, 0 on failure.
DWORD GetCurrentFolder(wchar_t* buffer);

bool CreateFolder(const wchar_t* path);
bool RemoveFolder(const wchar_t* path);

// FileStateBadArgs when no path is given or mode has bits other than
// FileModeWrite and FileModeRead; the error class when the path has no
// attributes; FileStateReadOnly when mode has FileModeWrite and the path is a
// read-only file (not a folder); else FileStateOk.
int GetFileState(const wchar_t* path, int mode);

// Mode with FileModeWrite (6): clears the read-only attribute; without it (4):
// sets it. Other attributes are kept. 0, or the error class.
int SetReadOnlyAttribute(const wchar_t* path, int mode);

// 0, or the error class of the failure.
int RenameFile(const wchar_t* from, const wchar_t* to);
int DeleteFileChecked(const wchar_t* path);

// 1 when a file exists at the path and cannot be opened for reading and writing
// without sharing (a folder counts, as it cannot be replaced by a file). A
// read-only file loses the attribute for the test and gets it back afterwards;
// 1 also when the attribute cannot be cleared. 0 when the file is free or missing.
int IsFileLocked(const wchar_t* path);

// IsFileLocked for a caller that has just read the path's attributes
// (INVALID_FILE_ATTRIBUTES with the failure's error still in GetLastError).
int IsFileLockedWithAttributes(const wchar_t* path, DWORD attributes);

// Creates every missing folder of the path up to its last backslash (the rest
// is taken as a file name). 0 when every level exists afterwards, 1 otherwise
// (always for a UNC path, whose server is not a folder), -1 when memory runs
// out. With madeLast, *madeLast tells whether the last level was created by
// this call, so that the caller knows it to be empty without a lookup.
int CreateDirectories(const wchar_t* path, bool* madeLast = nullptr);

// The class (ErrorClassAccess, ErrorClassNotFound, ErrorClassOther) of the
// system error of the last failed call.
int MapLastError();

// The text helpers on wchar_t paths.
inline size_t AddBackslash(wchar_t* path, size_t capacity = kPathCapacity) {
  return AddBackslash(AsText(path), capacity);
}
inline size_t RemoveBackslash(wchar_t* path) {
  return RemoveBackslash(AsText(path));
}
inline bool ReplaceExtension(wchar_t* path, const wchar_t* extension, size_t capacity = kPathCapacity) {
  return ReplaceExtension(AsText(path), AsText(extension), capacity);
}

// Path text helpers that make no system calls: trailing backslashes,
// extensions, the folder levels of a path, numbered file names, and the
// classes of system error numbers.
//
// They work on zero-terminated UTF-16 text held as char16_t, so that they build
// and run in the host tree too (where wchar_t is 4 bytes). Windows code passes
// its wchar_t texts through AsText / AsWide: on Windows both types are the same
// 16-bit units, only the names differ. The helpers are compiled in their own
// translation unit and never inlined into their Windows callers, so the two
// names of one buffer never meet in one function.
#pragma once
#include <cstddef>
#include <cstdint>

// Path buffers hold this many characters, the terminator included.
constexpr size_t kPathCapacity = 260;

// Number of UTF-16 units before the terminator.
size_t TextLength(const char16_t* text);

// Appends a backslash unless the text is empty or already ends in one, or the
// backslash and the terminator would not fit into capacity characters (the
// text is then left as it is). Answers the length before.
size_t AddBackslash(char16_t* path, size_t capacity = kPathCapacity);

// Removes one trailing backslash when the text is longer than three characters,
// so a drive root such as C:\ keeps it. Answers the length before.
size_t RemoveBackslash(char16_t* path);

// When the path has a dot after its last backslash, the text from that dot on
// is replaced by extension (which carries its own dot); otherwise extension is
// appended. A dot in a folder name therefore never counts. Answers false, and
// leaves the path unchanged, when the result would not fit into capacity
// characters.
bool ReplaceExtension(char16_t* path, const char16_t* extension, size_t capacity = kPathCapacity);

// Length of the root that folder creation skips: 2 for a UNC path (\\server...),
// 3 for a drive path (C:\...), else 0.
size_t PathRootLength(const char16_t* path);

// A path that names the same place whatever the current folder is: a drive,
// a colon and a separator (C:\..., C:/...), or two separators (\\server\...).
// "C:x" (the current folder of drive C:), "\x" (the current drive's root)
// and plain relative names are not.
bool IsFullyQualifiedPath(const char16_t* path);

// Takes a path that is not fully qualified as relative to folder: path
// becomes folder, one backslash, and path without its leading separators (a
// drive-relative "C:x" becomes folder\C:x, which the file system refuses, so
// it names no place at all). A fully qualified path is left as it is. Answers false, and leaves
// path unchanged, when folder is empty or not fully qualified itself, or the
// result would not fit into capacity characters.
bool AnchorBelowFolder(char16_t* path, const char16_t* folder, size_t capacity = kPathCapacity);

// What makes a text unfit to be an install folder, in the order checked.
enum FolderRule : int {
  FolderFit = 0,
  FolderNotFull = 1,           // not fully qualified: relative, drive-relative ("C:x") or rooted ("\x")
  FolderReservedCharacter = 2,  // < > : " | ? * or a control character past the drive; a level ending in "." or " "
  FolderReservedName = 3,       // a level named CON, PRN, AUX, NUL, COM1-COM9 or LPT1-LPT9 (any extension)
  FolderTooLong = 4,            // no room below it for room more characters (a backslash and a name)
  // Checked by the install plan with the system's help:
  FolderNoDrive = 5,      // the drive does not exist
  FolderNotWritable = 6,  // the folder, or the nearest one above it that exists, cannot be written to
};

// Checks the text of an install folder (a trailing backslash allowed). room
// is the length of the longest relative name that will go below it: the
// folder, a backslash and that name must fit into a path of kPathCapacity
// characters with the terminator. "." and ".." levels are for the caller to
// resolve first.
int CheckFolderText(const char16_t* path, size_t room);

// Called for each folder level of a path; answers whether the folder exists
// afterwards (the caller creates it when it is missing).
using FolderLevelCheck = bool (*)(const char16_t* folder, void* context);

// Walks the folder levels of path as folder creation needs them: the text is
// cut after its last backslash (a path without one is taken whole), the root is
// skipped, and check is called for every prefix up to, not including, each
// further backslash; empty levels (doubled backslashes) are passed over. A text
// without a backslash after the root is checked whole, without its trailing
// backslash. The walk goes on after a failed level. path is used as the work
// buffer and is left cut. Answers 0 when every check succeeded, else 1.
int WalkFolderLevels(char16_t* path, FolderLevelCheck check, void* context);

// Writes pattern into out with its first "%d" replaced by number in decimal;
// "%%" stands for one percent sign. Answers false (out empty) when the result
// does not fit into capacity characters.
bool FormatNumberedName(char16_t* out, size_t capacity, const char16_t* pattern, unsigned number);

// Classes of system errors, as the file helpers report them.
enum ErrorClass : int {
  ErrorClassAccess = 1,    // access denied, sharing and lock failures, read-only media
  ErrorClassNotFound = 2,  // the file, folder, server or share is missing, or the name is bad
  ErrorClassOther = 4,     // everything else
};

// The class of one system error number.
int ClassifySystemError(uint32_t error);

#if defined(_WIN32)
static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t is a UTF-16 unit on Windows");
inline char16_t* AsText(wchar_t* text) {
  return reinterpret_cast<char16_t*>(text);
}
inline const char16_t* AsText(const wchar_t* text) {
  return reinterpret_cast<const char16_t*>(text);
}
inline wchar_t* AsWide(char16_t* text) {
  return reinterpret_cast<wchar_t*>(text);
}
inline const wchar_t* AsWide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}
#endif

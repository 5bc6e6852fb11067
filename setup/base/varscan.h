// The pure half of variable expansion: the single-pass scanner that replaces
// #name# tokens through a lookup callback, the table of variable names, the
// date values, the profile-path cuts of the special-folder fallbacks, and the
// layout of the user-information block that holds #UserName# and
// #UserCompany#.
//
// Nothing here touches the system; the Windows half (variables.h) supplies
// the values. Texts are zero-terminated UTF-16 held as char16_t (see
// pathtext.h for how Windows code passes its wchar_t texts).
#pragma once
#include <cstddef>
#include <cstdint>

// Characters of the work area into which one text is expanded, the
// terminator included. An expansion that would be longer is cut there.
constexpr size_t kVariableWorkChars = 65500;

// Room for one variable's value, the terminator included. Every value (a
// folder, the install folder, a user-information text, a number) fits a path
// buffer.
constexpr size_t kVariableValueChars = 260;

// The pseudo folder ids of the special-folder table. Shell folder numbers
// (CSIDL values) are small; these have the top bit set.
enum SpecialFolderId : uint32_t {
  FolderWindows = 0x80000001,       // the Windows folder
  FolderSystem = 0x80000002,        // the system folder
  FolderTemp = 0x80000003,          // the temporary folder
  FolderProgramFiles = 0x80000006,  // "ProgramFilesDir" of the machine
  FolderCommonFiles = 0x80000007,   // "CommonFilesDir" of the machine
  FolderAllUsers = 0x80000008,      // the shared profile folder
};

// One special-folder variable: its token ("#Desktop#") and its folder id.
struct SpecialFolderEntry {
  const char16_t* name;  // null in the closing entry
  uint32_t folderId;
};

// The special-folder variables in the order tokens are tested against them,
// closed by an empty entry.
extern const SpecialFolderEntry SpecialFolderTable[15];

// What a token names.
enum VariableKind : int {
  VariableUnknown = 0,
  VariableSpecialFolder,  // VariableMatch::folderId tells which
  VariableInstallDir,
  VariableSourceDir,
  VariableUserName,
  VariableUserCompany,
  VariableDate,  // year * 10000 + month * 100 + day
  VariableYear,
  VariableMonth,
  VariableDay,
};

struct VariableMatch {
  VariableKind kind;
  uint32_t folderId;  // for VariableSpecialFolder, else 0
};

// True when the token of length characters equals name (which carries its
// number signs), with the letters A to Z compared without regard to case and
// every other character exactly.
bool MatchesVariableName(const char16_t* token, size_t length, const char16_t* name);

// The variable that a complete token (number sign, name, number sign) of
// length characters names: the special folders first, in table order, then
// the other names. VariableUnknown for anything else.
VariableMatch FindVariable(const char16_t* token, size_t length);

// Supplies the value of one token. token points at its first number sign in
// the source and has length characters (both number signs included). The
// value goes into value, which holds kVariableValueChars characters; *valueLength
// receives its length. Answering false keeps the token as it stands (an
// unknown name, or a folder that cannot be had).
using VariableResolver = bool (*)(const char16_t* token, size_t length, char16_t* value, size_t* valueLength,
                                  void* context);

// Expands the variables of source into work (capacity characters, the
// terminator included) in a single pass: from each number sign to the next
// one is a token, handed to resolve; its value, or the unchanged token, is
// written and the scan goes on after the second number sign. A number sign
// without a partner is kept. Values are not scanned again. The expansion is
// cut at capacity - 1 characters: nothing is written beyond work, which is
// always terminated (when capacity is not 0). Answers the number of
// characters written before the terminator. A null source counts as empty.
size_t ExpandVariableText(char16_t* work, size_t capacity, const char16_t* source, VariableResolver resolve,
                          void* context);

// Where the values of the known names come from. The Windows side fills it
// from the system and the run-control buffers; tests fill it with fixed texts.
struct VariableSources {
  // The special folder id as the system gives it (trailing backslash and
  // all) into buffer (kVariableValueChars characters); false when it cannot
  // be had.
  bool (*specialFolder)(uint32_t id, char16_t* buffer, void* context);
  // The local date, asked once for each date token.
  void (*localDate)(unsigned* year, unsigned* month, unsigned* day, void* context);
  void* context;
  const char16_t* installDir;   // the current install folder; null counts as empty
  const char16_t* packagePath;  // the file the package is read from; null counts as empty
  const uint8_t* userInfo;      // the user-information block, or null
};

// A VariableResolver over a VariableSources record (the context). Values:
// special folders and the install folder lose one trailing backslash when
// they are longer than three characters (a drive root keeps it); the source
// folder is the package path cut before its last backslash; the user name and
// company are exactly the stored units; the dates are decimal numbers. A
// folder that cannot be had, and an unknown name, keep the token.
bool ResolveVariableFromSources(const char16_t* token, size_t length, char16_t* value, size_t* valueLength,
                                void* sources);

// The value of a date variable (VariableDate, VariableYear, VariableMonth,
// VariableDay) for the given local date; 0 for other kinds.
uint32_t DateVariableValue(VariableKind kind, unsigned year, unsigned month, unsigned day);

// Writes number in decimal, without leading zeros, into out (at least 11
// characters) and answers the number of digits.
size_t FormatDecimal(uint32_t number, char16_t* out);

// The folder of a file path: the path cut before its last backslash; a path
// without a backslash is taken whole. The result goes into out (capacity
// characters, cut to fit); answers its length.
size_t FolderOfPath(const char16_t* path, char16_t* out, size_t capacity);

// Cuts path before its last backslash (the backslash goes too). False, and the
// path unchanged, when it has none.
bool CutAtLastBackslash(char16_t* path);

// Cuts path at its last backslash to the folder that contains it; the
// backslash stays when a drive colon comes before it (C:\Docs gives C:\). A
// path without a backslash becomes c:\ (path holds at least 4 characters).
void CutToContainingFolder(char16_t* path);

// Replaces the part of path from its last backslash on by tail (which starts
// with its own backslash). False, and the path unchanged, when the path has
// no backslash or the result would not fit into capacity characters.
bool ReplaceLastComponent(char16_t* path, const char16_t* tail, size_t capacity);

// Appends text; false, and the path unchanged, when it would not fit.
bool AppendText(char16_t* path, const char16_t* text, size_t capacity);

// Adds a backslash unless the path is empty or ends in one, then appends
// text; false, and the path unchanged, when the result would not fit.
bool AppendToFolder(char16_t* path, const char16_t* text, size_t capacity);

// The user-information block (4096 bytes, zeroed when it is allocated) holds
// the user name and the company as the page stored them: for each, a count of
// UTF-16 units (at most kUserInfoValueChars) and that many units, terminated.
// A count of 0 means never stored, which expands to the empty text.
constexpr size_t kUserInfoBlockBytes = 4096;
constexpr size_t kUserInfoValueChars = 255;

enum UserInfoField : int {
  UserInfoName = 0,
  UserInfoCompany = 1,
};

// Copies the stored value into out (kUserInfoValueChars + 1 characters),
// terminated, and answers its count: exactly the units stored, 0 when the
// value was never stored or there is no block.
size_t ReadUserInfoValue(const uint8_t* block, UserInfoField field, char16_t* out);

// Stores the first count units of text (at most kUserInfoValueChars), terminated.
void StoreUserInfoValue(uint8_t* block, UserInfoField field, const char16_t* text, size_t count);

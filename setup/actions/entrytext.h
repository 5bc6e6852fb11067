// The pure half of the registry, INI and text-file entries: reading ":hex:"
// binary data and DWORD numbers, the test whether an existing registry value
// counts as present, the line-break test of an append, the comparison of a
// file name with the relative names of the file table, and the search for a
// byte pattern through a file read in a sliding window.
//
// Nothing here touches the system; entries.cpp supplies the files and the
// registry. Texts are zero-terminated UTF-16 held as char16_t (see
// engine/pathtext.h for how Windows code passes its wchar_t texts).
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/bytes.h"

// ---- Registry data ----------------------------------------------------------------

// The text starts with ":hex:", compared without regard to case.
bool HasHexPrefix(const char16_t* text);
constexpr size_t kHexPrefixChars = 5;

// Reads the bytes written after the ":hex:" prefix (hex is the text after
// it) into out, which holds at least as many bytes as hex has characters.
// Each byte takes a first character (a hexadecimal digit of either case;
// anything else counts as 0) and, unless the next character is the end or a
// comma, a second one (a non-digit there is passed over and the byte keeps
// the first digit's value); spaces and commas after a byte are skipped.
// Answers the number of bytes, 0 for an empty text.
size_t ParseHexData(const char16_t* hex, uint8_t* out);

// Characters of a DWORD entry's narrow text that count.
constexpr size_t kDwordTextChars = 19;

// The number a DWORD entry writes: the narrow text's first 19 bytes read as a
// signed decimal integer after leading blanks, up to the first non-digit (0
// when there are no digits). The value is kept in 32 bits the way the
// registry stores it, so "-1" and "4294967295" both give 0xFFFFFFFF.
uint32_t ParseDwordText(const char* text);

// Whether an existing value stops a write-only-if-absent entry. For a DWORD
// entry the value counts when its number (its first four bytes, shorter data
// padded with zeros) is not 0. For any other entry it counts when its data
// starts with something that is not zero: for a text type (REG_SZ 1,
// REG_EXPAND_SZ 2, REG_MULTI_SZ 7) its first UTF-16 character, so that a
// text starting with a character such as U+4E00, whose low byte is 0, is not
// taken for an empty one; for other types its first byte.
bool RegistryValuePresent(uint32_t type, const uint8_t* data, size_t size, bool dwordEntry);

// ---- Text files -----------------------------------------------------------------------

// Whether an append must first add a line break, given the last bytes of the
// file (tail, tailSize of them) and the file's size. An ANSI file of at least
// 2 bytes needs one unless its last two bytes are CR LF or LF CR; a UTF-16
// file (utf16) the same with its last two characters, and only from 4 bytes
// on. A shorter file gets none.
bool NeedsLineBreak(const uint8_t* tail, size_t tailSize, uint64_t fileSize, bool utf16);

// Bytes of the tail that NeedsLineBreak looks at, and of the line break
// appended.
inline size_t LineBreakBytes(bool utf16) {
  return utf16 ? 4 : 2;
}

// The window of the pattern search and the part of it that moves on.
constexpr size_t kPatternWindowBytes = 32768;
constexpr size_t kPatternStepBytes = kPatternWindowBytes / 2;

// Reads up to count bytes of the file at its current position into buffer;
// answers the bytes read (fewer at the end of the file or on a read error).
using PatternReader = size_t (*)(void* context, uint8_t* buffer, size_t count);

// Finds the first occurrence of the pattern (1 to kPatternStepBytes bytes) in
// the fileSize bytes that reader gives from its start. The file is read into
// window (kPatternWindowBytes bytes, or the whole file when smaller): while
// more of the file is unread, the first kPatternStepBytes start positions of
// the window are tested, then its second half moves to the front and up to
// kPatternStepBytes more bytes are read behind it; at the end every start
// position at which the whole pattern still fits is tested. A short read ends
// the file there. On a match *offset is its byte offset in the file.
bool FindPatternInStream(PatternReader reader, void* context, uint64_t fileSize, const uint8_t* pattern,
                         size_t patternLength, uint8_t* window, uint64_t* offset);

// ---- Names --------------------------------------------------------------------------------

// One UTF-16 unit in upper case, for the letters whose cases pair simply
// (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic).
char16_t FoldCase(char16_t c);

// The two texts are equal without regard to case: letters of ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic are compared in one case.
bool EqualNamesIgnoringCase(qf::format::Utf16Text a, qf::format::Utf16Text b);

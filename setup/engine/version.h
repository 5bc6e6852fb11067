// Version resources of files already on disk, as the overwrite rules compare
// them with a record's version block (and the check that decides whether a
// record replaces such a file), the running checksum of a file, and the
// questions built from messages that name a file ("%s").
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "format/filetable.h"

// What the version resource of a file says. A part that the resource lacks
// is marked absent.
struct ExistingFileVersion {
  bool hasFileVersion;   // the fixed file information was there
  uint64_t fileVersion;  // dwFileVersionMS in the high half, dwFileVersionLS in the low
  bool hasLanguage;      // the translation list was there with at least one entry
  uint16_t languageId;   // the first language of the translation list
};

// Reads the version resource of the file at path (through the system-call
// table). False when the file has none or it cannot be read; *out is then
// all absent.
bool ReadExistingFileVersion(const wchar_t* path, ExistingFileVersion* out);

// Writes pattern into out (capacity characters, cut and terminated) with
// every "%s" replaced by path and "%%" by one percent sign; any other percent
// sign stays as it stands, so a package text can never make the formatting
// read arguments that are not there. Answers the length of the whole result
// without the terminator, whether or not it fitted; out may be null with
// capacity 0 to measure.
size_t FormatWithPath(wchar_t* out, size_t capacity, const wchar_t* pattern, const wchar_t* path);

// Asks message 7/index with the path filled in and the given box style.
// Answers the box's result; IDYES when the message is empty (an empty
// question counts as answered yes).
int AskWithPath(unsigned index, const wchar_t* path, UINT style);

// The same with pattern itself, a text with "%s" for path.
int AskWithText(const wchar_t* pattern, const wchar_t* path, UINT style);

// For the existing file at the main path in workBuffers.WorkPath: true when
// the record may replace it, false to keep it. A newer existing version is
// kept unless the user agrees (message 7/29; silent or an empty message keeps
// it); another language is replaced only when the user agrees (message 7/30;
// not asked in silent mode). An unreadable version resource means replace.
// With asked, *asked becomes true when a question was put to the user.
bool CheckExistingVersion(const qf::format::FileRecord& record, bool* asked = nullptr);

// The running checksum of the file's bytes from its current position to its
// end (rotate left by one bit, add the byte, 32-bit). A read failure ends the
// sum where it happened.
uint32_t FileChecksum(HANDLE file);

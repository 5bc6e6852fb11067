// Writer half of the uninstaller file: the uninstaller's data stream (its own
// chunks and the end header that the first log section replaces), the
// UninstallData body, and the UninstallLog section groups, with decoders that
// read an installed uninstaller file back (qfpack inspect, tests).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/bytes_write.h"
#include "format/uninstlog.h"

namespace qf::format {

// A chunk carried without interpretation: an item of the uninstaller's own
// data stream or of a language's UninstallData body.
struct LogChunkModel {
  uint16_t id = 0;     // any id but the reserved LogSectionId values
  uint16_t flags = 0;  // ChunkHeader flags as stored
  Bytes body;          // body bytes as stored

  bool operator==(const LogChunkModel&) const = default;
};

// One installed file or folder.
struct LogFileEntryModel {
  std::u16string folder;  // "." or ".\sub\path" below the uninstaller folder, else the absolute parent folder
  std::u16string name;    // last component of the installed path
  uint8_t flags = 0;      // LogFileFlags bits

  bool operator==(const LogFileEntryModel&) const = default;
};

// One created shortcut.
struct LogShortcutEntryModel {
  uint8_t depth = 0;            // backslashes in the subfolder part of the shortcut's folder specification
  std::u16string folder;        // folder that holds the shortcut, no trailing backslash
  std::u16string actualFolder;  // folder the shell reported when it differs, else empty
  std::u16string name;          // file name of the shortcut with ".lnk" or ".pif"

  bool operator==(const LogShortcutEntryModel&) const = default;
};

// What one installation appended.
struct LogGroupModel {
  std::vector<LogFileEntryModel> files;
  bool hasShortcutSection = false;  // the shortcut section is written only when some record has shortcuts
  std::vector<LogShortcutEntryModel> shortcuts;
  std::vector<LogChunkModel> uninstallData;  // the selected language's UninstallData chunks

  bool operator==(const LogGroupModel&) const = default;
};

// Everything behind the uninstaller's program image.
struct UninstallLogModel {
  std::vector<LogChunkModel> uninstallerData;  // the uninstaller record's data stream, without its end header
  std::vector<LogGroupModel> groups;           // one per installation, oldest first
  bool completed = false;                      // the file ends with the completed trailer (needs a group)

  bool operator==(const UninstallLogModel&) const = default;
};

// A LogString: u16 length, then the UTF-16LE code units; FormatError naming
// `what` when the text is longer than 65535 characters.
void PutLogString(Bytes& b, const std::u16string& s, const char* what);

// The uninstaller record's data stream as the builder stores it: the chunks,
// then the end header (LogEndId, flags 0, length 0).
Bytes EncodeUninstallerData(const std::vector<LogChunkModel>& chunks);
// Reads such a stream back (for instance one a project supplies ready-made):
// FormatError unless it is chunks closed by the end header and nothing else.
std::vector<LogChunkModel> DecodeUninstallerData(std::span<const uint8_t> stream);
// A language's UninstallData body: the chunks back to back, no end header.
Bytes EncodeUninstallData(const std::vector<LogChunkModel>& chunks);
std::vector<LogChunkModel> DecodeUninstallData(std::span<const uint8_t> body);

// The bytes behind the program image exactly as the engine leaves them: the
// data stream with the first group's file section over its end header, each
// later group over the previous trailer, and the trailer when completed. With
// no groups: the data stream as installed, before any log.
Bytes EncodeUninstallLog(const UninstallLogModel& log);
// `tail` is everything behind the program image (see UninstallerImageEnd);
// fault offsets in messages count from the tail's start.
UninstallLogModel DecodeUninstallLog(std::span<const uint8_t> tail);
// A whole uninstaller file: finds the end of the program image, then decodes
// the rest; fault offsets in messages count from the file's start.
UninstallLogModel DecodeUninstallerFile(std::span<const uint8_t> file);

}  // namespace qf::format

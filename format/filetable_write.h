// Model, writer and decoder of the FileTable body (chunk 0x143A) and its
// FileRecords. Builder and tests only.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "format/bytes_write.h"
#include "format/filetable.h"

namespace qf::format {

// Written when fileFlags has CompareVersion or CompareLanguage.
struct VersionBlockModel {
  uint32_t fileVersionHigh = 0;     // major * 65536 + minor
  uint32_t fileVersionLow = 0;      // build * 65536 + private
  uint32_t productVersionHigh = 0;  // not used by the runtime
  uint32_t productVersionLow = 0;   // not used by the runtime
  uint32_t languageId = 0;          // language id of the file

  bool operator==(const VersionBlockModel&) const = default;
};

// Written when fileFlags has HasFileTimes; FILETIME values (100 ns since 1601, UTC).
struct FileTimesModel {
  uint64_t creation = 0;
  uint64_t lastAccess = 0;
  uint64_t lastWrite = 0;

  bool operator==(const FileTimesModel&) const = default;
};

struct ShortcutModel {
  uint16_t flags = 0;        // ShortcutFlags bits
  uint16_t iconIndex = 0;    // icon index in iconFile
  std::u16string folders;    // folder specifications separated by ";"
  std::u16string name;       // file name of the shortcut, normally ending in ".lnk"
  std::u16string arguments;  // with variables
  std::u16string iconFile;   // relative to the install folder; empty = none

  bool operator==(const ShortcutModel&) const = default;
};

struct FileRecordModel {
  uint16_t kindBits = 0;                  // RecordKind bits
  uint64_t dataOffset = 0;                // position of the stored data in the logical file data stream
  uint64_t storedSize = 0;                // stored bytes: method byte and compressed stream
  uint32_t reserved = 0;                  // 0 in a package
  uint64_t size = 0;                      // bytes of the installed file
  uint32_t checksum = 0;                  // running checksum of the installed content
  uint32_t fileFlags = 0;                 // FileFlags bits
  uint32_t modeFlags = 0;                 // ModeFlags bits
  uint32_t destinationKind = 0;           // DestinationKind value
  uint16_t componentIndex = 0;            // component in the language's ComponentTree; 0 = always
  uint8_t baseTable = 0;                  // delta record: language whose table holds the base
  uint32_t baseRecord = 0;                // delta record: base position; other records: their own position
  VersionBlockModel version;              // written only when fileFlags asks for it
  FileTimesModel times;                   // written only when fileFlags asks for it
  std::vector<ShortcutModel> shortcuts;   // at most 255
  std::vector<uint32_t> extensionValues;  // the first goes to the destination hook
  std::u16string relativeName;            // string 0: file name, optionally below backslash-separated folders
  std::u16string arguments;               // string 1: arguments when run
  std::u16string destinationFolder;       // string 2: folder with variables for DestinationKind::Custom

  bool operator==(const FileRecordModel&) const = default;
};

struct FileTableModel {
  std::vector<FileRecordModel> records;

  bool operator==(const FileTableModel&) const = default;
};

// Both throw FormatError for a record that the runtime would refuse (an unsafe
// relative name, more than 255 shortcuts, a record longer than 65535 bytes).
Bytes EncodeFileRecord(const FileRecordModel& m);
Bytes EncodeFileTable(const FileTableModel& m);
FileTableModel DecodeFileTable(std::span<const uint8_t> body);

}  // namespace qf::format

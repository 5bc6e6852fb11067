// Writer half of the entry lists (IniEntries 0x1440, RegistryEntries 0x1441,
// TextFileEdits 0x1442): plain models with standard types, encoders that give
// the body as it is stored in the package (already scrambled), and decoders
// that take a stored body back to its model or say why it is malformed.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/bytes_write.h"
#include "format/entries.h"

namespace qf::format {

// One INI value to write at the end of the installation.
struct IniEntryModel {
  uint16_t flags = 0;  // IniEntryFlags bits
  uint16_t codePage =
      0;                // 0: wide call; otherwise the code page of section, key and value for the narrow call
  std::u16string file;  // relative name of a file of the package, or a path with variables
  std::u16string section;  // section name
  std::u16string key;      // key name
  std::u16string value;    // value, with variables

  bool operator==(const IniEntryModel&) const = default;
};

// One registry value to write, or a value or key to delete.
struct RegistryEntryModel {
  uint32_t rootIndex = 0;    // index into the registry root table (RegistryRootIndex)
  uint16_t flags = 0;        // RegistryEntryFlags bits
  std::u16string key;        // key path below the root
  std::u16string valueName;  // empty: the default value (for a deletion: the whole key)
  std::u16string data;       // value data with variables; decimal for a DWORD; ":hex:" prefix for binary

  bool operator==(const RegistryEntryModel&) const = default;
};

// One write into a text file: at a fixed position, after a pattern, or appended.
struct TextFileEditModel {
  uint64_t position = kTextEditNoPosition;  // byte offset to write at; kTextEditNoPosition = none
  uint16_t flags = 0;                       // TextFileEditFlags bits
  std::u16string file;  // relative name of a file of the package, or a path with variables
  std::u16string text;  // text to write, with variables
  Bytes pattern;        // search pattern bytes (empty = none), at most kTextEditMaxPattern

  bool operator==(const TextFileEditModel&) const = default;
};

// Stored (scrambled) bodies of the three lists. Encoders throw FormatError for
// what the runtime would refuse: more than 65535 entries, a text containing a
// zero character, a pattern longer than kTextEditMaxPattern.
Bytes EncodeIniEntries(const std::vector<IniEntryModel>& entries);
Bytes EncodeRegistryEntries(const std::vector<RegistryEntryModel>& entries);
Bytes EncodeTextFileEdits(const std::vector<TextFileEditModel>& entries);

// Decoders take the stored (scrambled) body; FormatError names the reason.
std::vector<IniEntryModel> DecodeIniEntries(std::span<const uint8_t> storedBody);
std::vector<RegistryEntryModel> DecodeRegistryEntries(std::span<const uint8_t> storedBody);
std::vector<TextFileEditModel> DecodeTextFileEdits(std::span<const uint8_t> storedBody);

}  // namespace qf::format

// Model, writer and decoder of the LanguageBlock body (chunk 0x143E), and the
// composition of a `#Lang=` language name. Builder and tests only.
#pragma once
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/bytes_write.h"
#include "format/language.h"

namespace qf::format {

// Message i of a group is element i; an empty text is a valid message.
using MessageGroupModel = std::vector<std::u16string>;

struct LanguageBlockModel {
  uint8_t languageFlags = 0;                          // LanguageFlags bits
  uint8_t languageFlags2 = 0;                         // LanguageFlags2 bits
  uint32_t pageFlags = 0;                             // PageFlags bits
  std::optional<std::u16string> productName;          // uninstall entry name, folder page
  std::optional<std::u16string> languageName;         // shown on the language page; may start with #Lang=
  std::optional<std::u16string> defaultFolder;        // with variables, or "#parent#"
  uint32_t folderRegistryRoot = 0;                    // registry root index of the remembered folder
  std::optional<std::u16string> folderRegistryKey;    // key of the remembered folder
  std::optional<std::u16string> folderRegistryValue;  // value name (index 4: "machine\user")
  std::optional<std::u16string> folderIniFile;        // INI file with variables
  std::optional<std::u16string> folderIniSection;
  std::optional<std::u16string> folderIniKey;
  std::vector<uint8_t> pageSequence;  // page types in order, without the 0xFF end; at most 19
  std::array<std::optional<MessageGroupModel>, kMessageGroupCount> messageGroups;  // nullopt = group absent

  bool operator==(const LanguageBlockModel&) const = default;
};

// Throws FormatError when the model cannot be written (a sequence longer than
// 19 pages or holding 0xFF, a group of more than 65535 messages).
Bytes EncodeLanguageBlock(const LanguageBlockModel& m);
LanguageBlockModel DecodeLanguageBlock(std::span<const uint8_t> body);

// "#Lang=0x409,0x809#English" from its parts; without ids the name as it is.
std::u16string ComposeLanguageName(const std::vector<uint16_t>& languageIds,
                                   const std::u16string& displayName);

// A language name taken apart as the runtime reads it.
struct LanguageNameModel {
  bool hasPrefix = false;             // the name starts with #Lang=
  std::vector<uint32_t> languageIds;  // identifiers of the list
  std::u16string displayName;         // the text the language page shows

  bool operator==(const LanguageNameModel&) const = default;
};
LanguageNameModel ParseLanguageName(const std::u16string& name);

}  // namespace qf::format

// The LanguageBlock record, the body of chunk 0x143E: a language's texts in
// 15 message groups, its name with the optional `#Lang=` list of language
// identifiers, the page sequence, the default install folder and where a
// remembered folder is read from. Plain C++ for the runtime.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/bytes.h"
#include "format/header.h"

namespace qf::format {

inline constexpr unsigned kMessageGroupCount = 15;          // groups 0..14
inline constexpr size_t kPageSequenceSize = 20;             // bytes reserved for the page sequence
inline constexpr uint8_t kPageSequenceEnd = 0xFF;           // ends the page sequence
inline constexpr size_t kMaxPages = kPageSequenceSize - 1;  // 19 pages at most

// Field offsets from the first byte of the block. A text field is a u32
// position relative to the block start, 0 meaning absent.
namespace LanguageBlockOffset {
enum : size_t {
  LanguageFlags = 0,         // u8 LanguageFlags
  LanguageFlags2 = 1,        // u8 LanguageFlags2
  PageFlags = 4,             // u32 PageFlags
  ProductName = 12,          // text: name of the uninstall entry and its key; the folder page
  IntegrityCheck1 = 16,      // u32 check value of the integrity mechanism; ignored
  LanguageName = 24,         // text: the name on the language page, optionally after a #Lang= list
  DefaultFolder = 32,        // text: default install folder with variables, or "#parent#"
  IntegrityCheck2 = 36,      // u32 check value of the integrity mechanism; ignored
  FolderRegistryRoot = 40,   // u32 registry root index of the remembered install folder
  FolderRegistryKey = 44,    // text: registry key of the remembered folder
  FolderRegistryValue = 48,  // text: value name; for root index 4 "machine name\user name"
  FolderIniFile = 68,        // text: INI file (with variables) of the remembered folder
  FolderIniSection = 72,     // text: its section
  FolderIniKey = 76,         // text: its key
  PageSequence = 80,         // 20 bytes: page types in order, ended by 0xFF
  MessageGroups = 100,       // 15 x u32: offset of message group 0..14, 0 = absent
  FixedPartEnd = 160,        // texts and message groups follow
};
}
inline constexpr size_t kLanguageBlockFixedSize = LanguageBlockOffset::FixedPartEnd;

// `LanguageFlags` (offset 0).
namespace LanguageFlags {
enum : uint8_t {
  FullSizeSpaceEstimate = 0x1,    // disk space counts every file at full size, ignoring files present
  FolderEditable = 0x2,           // the user may edit and browse the install folder
  StoreFolderInRegistry = 0x4,    // write the install folder to FolderRegistryKey/Value afterwards
  StoreFolderInIni = 0x8,         // write it to FolderIniFile/Section/Key afterwards
  AppendToUninstaller = 0x10,     // append this installation's log to an existing uninstaller
  RegisterUninstallEntry = 0x20,  // register the uninstall entry
  FinishRunButton = 0x40,         // the finish page shows its run button with message 6/6
  FinishCheckBox = 0x80,          // the finish page shows its check box with message 6/7
};
}

// `LanguageFlags2` (offset 1).
namespace LanguageFlags2 {
enum : uint8_t {
  BrowseAppendsProductName = 0x20,  // the folder page appends ProductName to a browsed folder
  UninstallEntryForMachine = 0x40,  // on NT the uninstall entry goes to the local machine
};
}

// `PageFlags` (offset 4).
namespace PageFlags {
enum : uint32_t {
  InstallBeforeFinish = 0x20,   // the installation runs before the finish page is shown
  NoFinishAfterSuccess = 0x40,  // no finish page after a successful installation
  TitleInCaption = 0x20000000,  // the page title is also shown in the window caption
};
}

// The message groups that are not page groups.
namespace MessageGroup {
enum : unsigned {
  General = 7,  // general texts, one per result code
  Buttons = 8,  // button captions
  Unused = 9,
};
}

// A view over a validated message group: u16 count, then count zero-terminated
// UTF-16 texts back to back.
struct MessageGroupView {
  const uint8_t* body = nullptr;  // the block
  size_t size = 0;                // bytes in the block
  uint32_t offset = 0;            // offset of the group in the block; 0 = absent

  bool Present() const { return offset != 0; }
  uint16_t Count() const { return offset ? LoadU16(body + offset) : 0; }
  // Message i, or the empty text (bytes == nullptr) when the group is absent
  // or has fewer messages.
  Utf16Text Message(uint16_t index) const;
};

// A view over a validated LanguageBlock body, read in place.
struct LanguageBlock {
  const uint8_t* body = nullptr;  // first byte of the block
  size_t size = 0;                // bytes in the block

  uint8_t LanguageFlags() const { return body[LanguageBlockOffset::LanguageFlags]; }
  uint8_t LanguageFlags2() const { return body[LanguageBlockOffset::LanguageFlags2]; }
  uint32_t PageFlags() const { return LoadU32(body + LanguageBlockOffset::PageFlags); }
  Utf16Text ProductName() const { return Text(LanguageBlockOffset::ProductName); }
  Utf16Text LanguageName() const { return Text(LanguageBlockOffset::LanguageName); }
  Utf16Text DefaultFolder() const { return Text(LanguageBlockOffset::DefaultFolder); }
  uint32_t FolderRegistryRoot() const { return LoadU32(body + LanguageBlockOffset::FolderRegistryRoot); }
  Utf16Text FolderRegistryKey() const { return Text(LanguageBlockOffset::FolderRegistryKey); }
  Utf16Text FolderRegistryValue() const { return Text(LanguageBlockOffset::FolderRegistryValue); }
  Utf16Text FolderIniFile() const { return Text(LanguageBlockOffset::FolderIniFile); }
  Utf16Text FolderIniSection() const { return Text(LanguageBlockOffset::FolderIniSection); }
  Utf16Text FolderIniKey() const { return Text(LanguageBlockOffset::FolderIniKey); }
  // The 20 bytes of the page sequence.
  const uint8_t* PageSequence() const { return body + LanguageBlockOffset::PageSequence; }
  // Pages before the 0xFF end.
  size_t PageCount() const;
  uint32_t MessageGroupOffset(unsigned group) const {
    return LoadU32(body + LanguageBlockOffset::MessageGroups + 4 * size_t(group));
  }
  // Group 0..14; any other group is absent.
  MessageGroupView Group(unsigned group) const;

  Utf16Text Text(size_t field) const {
    Utf16Text t;
    TextAtOffset(body, size, LoadU32(body + field), &t);
    return t;
  }
};

// Checks the whole block: the fixed part is present; every text field names a
// zero-terminated text inside the block; every message group lies inside the
// block with all its texts; the page sequence does not start with 0xFF, ends
// with 0xFF within its 20 bytes, and names page types 0..14 only.
Validation ValidateLanguageBlock(const uint8_t* body, size_t size);

// Every page type of the sequence has a layout in the header.
Validation ValidatePageLayoutsFor(const LanguageBlock& block, const SetupHeader& header);

// Message index of group from a block that may be damaged elsewhere (the
// damaged-package notice of a block that failed its check): false when the
// fixed part is cut or the group, or any of its texts, lies outside the
// block. An absent group, or one with fewer messages, gives the empty text.
bool ReadMessageOfDamagedBlock(const uint8_t* body, size_t size, unsigned group, uint16_t index,
                               Utf16Text* out);

// --- The `#Lang=` name syntax ------------------------------------------------

// "#Lang=" (any case), then identifiers written "0x" and hex digits (either
// case), separated by runs of commas and semicolons; a hash sign ends the list
// and the displayed name follows it. A list item not written with a zero and a
// lower-case x ends the list.
inline constexpr size_t kLangPrefixUnits = 6;

// The name starts with "#Lang=", compared without regard to case.
bool HasLangPrefix(Utf16Text name);

// Reads the identifier list of a name with the prefix: stores up to capacity
// identifiers in ids (in list order) and answers how many the list holds
// (also those beyond capacity). A name without the prefix has none. Values
// with more than eight hex digits keep their first eight, so they never
// wrap into a small identifier.
size_t ParseLangIds(Utf16Text name, uint32_t* ids, size_t capacity);

// The list of the name names the user language `want`.
bool LangNameMatches(Utf16Text name, uint16_t want);

// Where the displayed name starts: for a name with the prefix, the code unit
// after the first hash sign that follows the first character (0 when there is
// none); 0 for any other name.
size_t LangDisplayNameStart(Utf16Text name);

}  // namespace qf::format

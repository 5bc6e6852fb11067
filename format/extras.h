// SetupExtras (chunk 0x1449), the chunk in which qfpack switches on what
// Quillfern Setup adds to the package format, and carries the texts of it.
// A package without the chunk behaves as the format alone says; a reader
// skips the id when it does not know it.
//
// Body: u16 version (kExtrasVersion), u16 reserved (0), then records back to
// back, each starting at a multiple of 4 from the body's start:
//   u16 kind (ExtrasRecordKind), u16 record version, u32 length,
//   then length bytes, then zeros up to the next multiple of 4.
// A reader skips records of kinds it does not know, and reads of a known kind
// only the fields its version knows: later versions append fields.
//
// ExtrasTexts record (version 1), one per language that has texts:
//   u16 language index (0 to 15, the order of the LanguageBlocks),
//   u16 count, then count entries back to back:
//     u16 text id (ExtraText), u16 units, then units UTF-16 code units and a
//     0 unit.
// Every text starts at an even offset of the body, so that it can be read in
// place as zero-terminated UTF-16.
//
// ExtrasSettings record (version 1), at most one: u32 flags (ExtrasSetting
// bits; bits a reader does not know are ignored). A later version appends
// fields after the flags.
//
// ExtrasIds record (version 1), the project's ids by which the command line
// names languages and components: u16 list (ExtrasIdList), u16 count, then
// count entries laid out as the texts' are, the entry's id being the index
// the project's id stands for (the LanguageBlock's slot, or the component's
// index in the ComponentTree).
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/bytes.h"

namespace qf::format {

inline constexpr uint16_t kExtrasVersion = 1;
inline constexpr size_t kExtrasHeaderSize = 4;  // version, reserved
inline constexpr size_t kExtrasRecordHeaderSize = 8;

enum ExtrasRecordKind : uint16_t {
  ExtrasTexts = 1,     // the texts of one language
  ExtrasSettings = 2,  // switches of the runtime's additions
  ExtrasIds = 3,       // the ids of the languages or of the components
  ExtrasProduct = 4,   // what the uninstall entry tells of the product
};

// The entries of the ExtrasProduct record (version 1): u16 0, u16 count,
// then count entries laid out as the texts' are, by these ids.
enum ExtrasProductField : uint16_t {
  ProductVersion = 1,      // DisplayVersion
  ProductPublisher = 2,    // Publisher
  ProductUrl = 3,          // URLInfoAbout
  ProductSupportUrl = 4,   // HelpLink
  ProductDescription = 5,  // Comments
};

enum ExtrasIdList : uint16_t {
  ExtrasLanguageIds = 0,
  ExtrasComponentIds = 1,
};

inline constexpr size_t kExtrasSettingsSize = 4;  // flags (version 1)

// The bits of the ExtrasSettings flags.
namespace ExtrasSetting {
// A cancelled or failed installation is undone: what it created goes, what
// it replaced comes back.
inline constexpr uint32_t Undo = 0x1;
}  // namespace ExtrasSetting

// The texts an ExtrasTexts record may hold. A text the package lacks leaves
// the behaviour that the format alone gives.
enum ExtraText : uint16_t {
  ExtraFailureTitle = 1,    // banner title of the finish page after a failure ("Setup Failed")
  ExtraCancelledTitle = 2,  // banner title of the finish page after a cancel ("Setup Cancelled")
  // Why an install folder is refused, one text a rule; without them 7/5 stands for all.
  ExtraFolderNotFull = 3,            // relative, drive-relative or rooted without a drive
  ExtraFolderReservedCharacter = 4,  // a reserved character, or a level ending in a dot or blank
  ExtraFolderReservedName = 5,       // a device name such as CON or COM1
  ExtraFolderTooLong = 6,            // no room below it for the product's files
  ExtraFolderNoDrive = 7,            // "%s" = the folder
  ExtraFolderNotWritable = 8,        // "%s" = the folder that cannot be written to
  ExtraFolderDriveRoot = 9,          // Yes/No question before installing into a drive's root; "%s" = the root
  ExtraUndoing = 10,                 // the progress page while a cancelled or failed installation is undone
  // The command line's option words.
  ExtraBadCommandLine = 20,  // an unknown option or a wrong value; "%s" = the option as given
  ExtraCommandHelp = 21,     // the options, shown for /? and /HELP
  ExtraLogNotWritten = 22,   // the install log cannot be made; "%s" = its file
  ExtraOpenLog = 23,         // the finish page's link to the install log after a failure
};

// One record of the body.
struct ExtrasRecord {
  uint16_t kind = 0;
  uint16_t version = 0;
  const uint8_t* body = nullptr;  // the record's length bytes
  size_t size = 0;
};

// Walks the records of a body that ValidateSetupExtras accepted.
struct ExtrasWalk {
  const uint8_t* body;
  size_t size;
  size_t pos = kExtrasHeaderSize;
  bool Next(ExtrasRecord* out);
};

// Checks the header, that every record lies inside the body, and every
// ExtrasTexts record: its language below kMaxLanguages (container.h), its
// entries inside the record, each text terminated where its units say; an
// ExtrasSettings record at least as long as its version's fields; and the
// entries of every ExtrasIds record as the texts' are.
Validation ValidateSetupExtras(const uint8_t* body, size_t size);

// The text `id` of language `language` in a body that ValidateSetupExtras
// accepted; false when the body has none. The text stays in the body; it is
// zero-terminated and starts at an even offset.
// The flags of the ExtrasSettings record of a body that ValidateSetupExtras
// accepted; false (flags 0) when the body has no such record.
bool FindExtrasSettings(const uint8_t* body, size_t size, uint32_t* flags);

bool FindExtraText(const uint8_t* body, size_t size, unsigned language, uint16_t id, Utf16Text* out);

// Entry id of the ExtrasProduct record (ExtrasProductField), in place; false
// when the body has none.
bool FindExtrasProductText(const uint8_t* body, size_t size, uint16_t id, Utf16Text* out);

// The index that the id of list stands for, compared without regard to the
// case of the letters A to Z; false when the body has no such id.
bool FindExtrasId(const uint8_t* body, size_t size, uint16_t list, const char16_t* id, size_t length,
                  uint16_t* index);

}  // namespace qf::format

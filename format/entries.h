// The three per-language entry lists that the finishing step applies:
// IniEntries (0x1440), RegistryEntries (0x1441) and TextFileEdits (0x1442).
// Each body is stored scrambled; after unscrambling it is a u16 entry count
// followed by the entries back to back. This header holds the record layouts,
// flag bits, the scrambler and bounds-checked readers; the runtime links it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/bytes.h"

namespace qf::format {

// ---- Scrambler -------------------------------------------------------------
// Byte i of a stored list body (i from 0) is XORed with the low 8 bits of
// i + k, k being the addend of the list kind. This keeps the lists from being
// read as plain text in the file; it is NOT protection of any kind: anyone
// with this header undoes it. The addends are fixed for good: changing them
// breaks every package built before.
enum class EntryListKind : uint8_t { Ini, Registry, TextFile };

constexpr uint8_t kIniEntriesAddend = 0x3B;       // addend of IniEntries bodies
constexpr uint8_t kRegistryEntriesAddend = 0x6E;  // addend of RegistryEntries bodies
constexpr uint8_t kTextFileEditsAddend = 0xA5;    // addend of TextFileEdits bodies

constexpr uint8_t EntryListAddend(EntryListKind kind) {
  return kind == EntryListKind::Ini        ? kIniEntriesAddend
         : kind == EntryListKind::Registry ? kRegistryEntriesAddend
                                           : kTextFileEditsAddend;
}

// Scrambles or unscrambles in place (the operation is its own inverse).
void ScrambleEntryList(uint8_t* body, size_t size, EntryListKind kind);

// ---- Record layouts ----------------------------------------------------------

// IniEntry: u16 flags, u16 reserved, u16 codePage, u16 reserved, then the
// zero-terminated UTF-16LE texts file, section, key, value.
enum IniEntryFlags : uint16_t {
  IniOnlyIfAbsent = 0x0001,  // write only when the key has no value yet
};
constexpr size_t kIniEntryFixedSize = 8;  // bytes before the first text

struct IniEntryView {
  uint16_t flags = 0;     // IniEntryFlags
  uint16_t codePage = 0;  // 0: wide call; otherwise the code page for the narrow call
  Utf16Text file;         // relative name of a file of the package, or a path with variables
  Utf16Text section;      // section name
  Utf16Text key;          // key name
  Utf16Text value;        // value, with variables
};

// Registry root by index, shared by every record that names a root by index.
enum RegistryRootIndex : uint32_t {
  RootClassesRoot = 0,        // HKEY_CLASSES_ROOT
  RootCurrentUser = 1,        // HKEY_CURRENT_USER
  RootLocalMachine = 2,       // HKEY_LOCAL_MACHINE
  RootUsers = 3,              // HKEY_USERS
  RootMachineIfWritable = 4,  // HKEY_LOCAL_MACHINE when writable, else HKEY_CURRENT_USER
  // any other value: HKEY_CURRENT_USER
};

// RegistryEntry: u32 rootIndex, u16 flags, then the texts key, valueName, data.
enum RegistryEntryFlags : uint16_t {
  RegistryOnlyIfAbsent = 0x0001,  // write only when no value is present
  RegistryDword = 0x0002,         // the data is a decimal number written as REG_DWORD
  RegistryDelete = 0x0004,        // delete the value (or, with an empty value name, the key)
};
constexpr size_t kRegistryEntryFixedSize = 6;

struct RegistryEntryView {
  uint32_t rootIndex = 0;  // RegistryRootIndex
  uint16_t flags = 0;      // RegistryEntryFlags
  Utf16Text key;           // key path below the root
  Utf16Text valueName;     // empty: the default value; for a deletion: the whole key
  Utf16Text data;          // value data with variables
};

// TextFileEdit: u64 position, u32 patternLength, u32 reserved, u16 flags,
// the texts file and text, then patternLength pattern bytes.
enum TextFileEditFlags : uint16_t {
  TextEditAppend = 0x0008,     // append at the end, creating the file when missing
  TextEditLineBreak = 0x0010,  // with append: first make sure the file ends with a line break
  TextEditUtf16 = 0x0020,      // write the text as UTF-16LE, otherwise in the ANSI code page
};
constexpr uint64_t kTextEditNoPosition = ~uint64_t(0);  // position: no fixed position
constexpr uint32_t kTextEditMaxPattern = 16384;         // longest pattern the search can find
constexpr size_t kTextFileEditFixedSize = 18;

struct TextFileEditView {
  uint64_t position = kTextEditNoPosition;  // byte offset to write at, or kTextEditNoPosition
  uint16_t flags = 0;                       // TextFileEditFlags
  Utf16Text file;                           // relative name of a file of the package, or a path
  Utf16Text text;                           // text to write, with variables
  const uint8_t* pattern = nullptr;         // pattern bytes inside the body
  uint32_t patternLength = 0;               // bytes of the pattern, 0 = none
};

// ---- Reading ------------------------------------------------------------------

// Faults that ValidateEntryList reports (compare Validation::fault with these).
namespace EntryFault {
inline constexpr char Truncated[] = "entry list ends inside its count or an entry's fixed fields";
inline constexpr char TextPastEnd[] = "entry list text runs past the end of the body";
inline constexpr char PatternPastEnd[] = "text-file edit pattern runs past the end of the body";
inline constexpr char PatternTooLong[] = "text-file edit pattern is longer than 16384 bytes";
inline constexpr char TrailingBytes[] = "entry list has bytes after its last entry";
}  // namespace EntryFault

// An entry list body after unscrambling. Validate first; then Next() reads the
// entries in order and answers false after the last one or on damage.
struct EntryListReader {
  ByteView view;       // over the whole unscrambled body
  uint16_t count = 0;  // entries announced at the start
  uint16_t index = 0;  // entries read so far

  explicit EntryListReader(ByteView body) : view(body) { count = view.U16(); }
  bool Next(IniEntryView& out);
  bool Next(RegistryEntryView& out);
  bool Next(TextFileEditView& out);
};

// Checks a whole unscrambled body: every entry and text lies inside it and
// nothing follows the last entry. An empty body counts as no entries. The
// fault's offset is the start of the entry at fault.
Validation ValidateEntryList(const uint8_t* body, size_t size, EntryListKind kind);

}  // namespace qf::format

// The FileTable body (chunk 0x143A, one per language) and its FileRecords:
// where each file's data lies, its size and checksum, where it goes, and the
// settings the install actions read. Plain C++ for the runtime.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/bytes.h"

namespace qf::format {

// FileTable: u32 record count, then the records back to back, unaligned; a
// record is reached from the previous one by adding its recordLength.
inline constexpr size_t kFileTableCountSize = 4;

// FileRecord fixed part: offsets from the record start, little-endian.
namespace FileRecordOffset {
enum : size_t {
  RecordLength = 0,       // u16 bytes of the whole record, variable part included
  KindBits = 2,           // u16 RecordKind bits
  ExtensionDataSize = 4,  // u16 bytes of extension values in the variable part (multiple of 4)
  DataOffset = 6,         // u64 position of the stored data in the logical file data stream
  StoredSize = 14,        // u64 stored bytes: method byte and compressed stream
  Reserved = 22,          // u32 0 in the package; the runtime may keep its state here
  Size = 26,              // u64 bytes of the installed file
  Checksum = 34,          // u32 running checksum of the installed content
  FileFlags = 38,         // u32 FileFlags
  ModeFlags = 42,         // u32 ModeFlags
  DestinationKind = 46,   // u32 DestinationKind
  ComponentIndex = 50,    // u16 component in the language's ComponentTree; 0 = always installed
  BaseTable = 52,         // u8 delta record: language index of the table holding the base record
  ShortcutCount = 53,     // u8 shortcuts attached to the record
  BaseRecord = 54,        // u32 delta record: base position in that table; others: own position
  FixedPartEnd = 58,      // the variable part follows
};
}
inline constexpr size_t kFileRecordFixedSize = FileRecordOffset::FixedPartEnd;

// Variable part, in this order: version block (when FileFlags has
// CompareVersion or CompareLanguage), file times (HasFileTimes), shortcut
// blocks, extension values, then the string list.
inline constexpr size_t kVersionBlockSize =
    20;  // u32 file version high, low; product version high, low; language id
inline constexpr size_t kFileTimesSize = 24;     // u64 creation, last access, last write (FILETIME)
inline constexpr size_t kShortcutBlockSize = 4;  // u16 ShortcutFlags, u16 icon index
// Strings: 0 relative name, 1 run arguments, 2 destination folder (kind
// Custom), then per shortcut n: 3+4n folders, 4+4n name, 5+4n arguments,
// 6+4n icon file.
inline constexpr unsigned kRecordFixedStrings = 3;
inline constexpr unsigned kStringsPerShortcut = 4;
namespace RecordString {
enum : unsigned {
  RelativeName = 0,       // file name, optionally below backslash-separated subfolders
  Arguments = 1,          // arguments when the file is run
  DestinationFolder = 2,  // folder with variables for DestinationKind::Custom
};
}
namespace ShortcutString {
enum : unsigned {
  Folders = 0,    // folder specifications separated by ";"
  Name = 1,       // file name of the shortcut
  Arguments = 2,  // arguments with variables
  IconFile = 3,   // icon file relative to the install folder; empty = none
};
}

// `kindBits`.
namespace RecordKind {
enum : uint16_t {
  Delta = 0x1,        // content rebuilt from a base record with the delta data
  Uninstaller = 0x2,  // the uninstaller record
};
}

// `fileFlags`.
namespace FileFlags {
enum : uint32_t {
  CompareVersion = 0x2,           // keep a newer existing file unless the user agrees
  CompareLanguage = 0x4,          // keep an existing file of another language unless the user agrees
  HasFileTimes = 0x8,             // file times present; applied to the installed file
  NoCancelAfter = 0x10,           // no cancelling once this file has been processed
  FromSourceFolder = 0x20,        // not in the package: copied from the package file's folder
  OnlyIfAbsent = 0x40,            // install only when nothing exists at the destination
  KeepAtUninstall = 0x80,         // not written to the uninstall log
  SourceFile = 0x100,             // not installed; its path is the package folder plus the relative name
  FolderRecord = 0x200,           // the destination is a folder to create, no data
  SharedFile = 0x400,             // raise its shared-file use count outside the install folder
  ScreenSaver = 0x800,            // installed as screen saver at the end
  RegisterAfterInstall = 0x1000,  // component registration once the file steps are over
  OsWin95 = 0x2000,               // operating-system mask: 9x family 4.0, or unknown
  OsWin98 = 0x4000,               //   9x family 4.1 to 4.89
  OsWinMe = 0x8000,               //   9x family 4.90 and later
  OsNt4 = 0x10000,                //   NT family before 5.0
  OsWin2000 = 0x20000,            //   NT family 5.0
  OsWinXp = 0x40000,              //   NT family 5.1 to 5.x
  OsVista = 0x80000,              //   NT family 6.0
  OsWin7 = 0x100000,              //   NT family 6.1 and later
  OsMask = 0x1FE000,              // all operating-system bits; a record applies when it has osClass's bit
  ExternalData = 0x200000,        // the stored data lies in an external "%d.bin" data file
  RunPhaseMask = 0x7000000,       // run phase: 0 = not run; RunPhase1..RunPhase4
  RunPhase1 = 0x1000000,          //   end of the installation
  RunPhase2 = 0x2000000,          //   when the finish page opens
  RunPhase3 = 0x3000000,          //   after the wizard
  RunPhase4 = 0x4000000,          //   launch after setup / finish page button
  RunOpenDocument = 0x8000000,    // open the file with its associated program instead of running it
  RunWait = 0x10000000,           // wait for the program to end
  RunDeleteAfter = 0x20000000,    // with RunWait: delete the file after it has run
  RunWaitAndDelete = 0x30000000,  // both bits: wait, then delete
  RunAskFirst = 0x40000000,       // ask the user first
  RunAfterRestart = 0x80000000,   // phases 1, 2: when a restart is pending, run after it instead
};
}
inline constexpr unsigned kRunPhaseShift = 24;  // phase number = (fileFlags & RunPhaseMask) >> 24

// `modeFlags`.
namespace ModeFlags {
enum : uint32_t {
  ReadOnly = 0x1000,                  // make the installed file read-only
  RegistrationKindMask = 0x6000,      // registration kind, with RegisterAfterInstall
  RegisterComServer = 0x0,            //   self-registration of a COM server
  RegisterRegistryScript = 0x2000,    //   registry script (also when both bits are set)
  RegisterTypeLibrary = 0x4000,       //   type library
  DeleteAtEnd = 0x8000,               // delete the installed file at the end of the setup
  OverwriteModeMask = 0x30000,        // overwriteMode for a file in use:
  OverwriteAtRestart = 0x0,           //   0: replaced at the next restart
  OverwriteMoveAside = 0x10000,       //   1: first moved aside to a backup name
  OverwriteMustNotBeInUse = 0x20000,  //   2: must not be in use; the install does not start while it is
  PrerequisiteMask = 0x700000,        // prerequisite kind 1..7 this file installs, 0 = none
};
}
inline constexpr unsigned kOverwriteModeShift = 16;
inline constexpr unsigned kPrerequisiteShift = 20;
// Prerequisite kinds: the .NET Framework version the file installs.
namespace PrerequisiteKind {
enum : uint32_t {
  None = 0,
  DotNet10 = 1,
  DotNet11 = 2,
  DotNet20 = 3,
  DotNet30 = 4,
};
}

// `destinationKind`: the folder a file goes to, and whether the subfolders
// of its relative name are kept below it.
namespace DestinationKind {
enum : uint32_t {
  InstallDir = 0,      // the install folder, relative name with its subfolders
  WindowsDir = 1,      // the Windows folder, file name only
  SharedDir = 2,       // the shared-file folder VerFindFileW chooses (normally system), file name only
  FontsDir = 3,        // the fonts folder, file name only
  InstallDirFlat = 4,  // the install folder, file name only
  Desktop = 5,         // the user's desktop, file name only
  CommonDesktop = 6,   // the all-users desktop, file name only
  TempDir = 7,         // the temporary folder, file name only
  Custom = 8,          // string 2 with variables expanded, file name only
  Documents = 9,       // documents, relative name with its subfolders
  AppData = 10,        // application data, relative name with its subfolders
  // any other value: the install folder, file name only
};
}
// The kind keeps the subfolders of the relative name below its folder.
inline bool KeepsSubfolders(uint32_t destinationKind) {
  return destinationKind == DestinationKind::InstallDir || destinationKind == DestinationKind::Documents ||
         destinationKind == DestinationKind::AppData;
}

// Shortcut flags, the first u16 of a shortcut block.
namespace ShortcutFlags {
enum : uint16_t {
  WindowStateMask = 0x3,  // window state: 1 minimised, 2 maximised, otherwise normal
  Minimized = 0x1,
  Maximized = 0x2,
  ScopeMask = 0x30,  // value AllUsers: for all users; any other: for the current user
  AllUsers = 0x20,
};
}

// A view over one record of a validated table, read in place.
struct FileRecord {
  const uint8_t* p = nullptr;  // first byte of the record

  uint16_t RecordLength() const { return LoadU16(p + FileRecordOffset::RecordLength); }
  uint16_t KindBits() const { return LoadU16(p + FileRecordOffset::KindBits); }
  uint16_t ExtensionDataSize() const { return LoadU16(p + FileRecordOffset::ExtensionDataSize); }
  uint64_t DataOffset() const { return LoadU64(p + FileRecordOffset::DataOffset); }
  uint64_t StoredSize() const { return LoadU64(p + FileRecordOffset::StoredSize); }
  uint64_t Size() const { return LoadU64(p + FileRecordOffset::Size); }
  uint32_t Checksum() const { return LoadU32(p + FileRecordOffset::Checksum); }
  uint32_t FileFlags() const { return LoadU32(p + FileRecordOffset::FileFlags); }
  uint32_t ModeFlags() const { return LoadU32(p + FileRecordOffset::ModeFlags); }
  uint32_t DestinationKind() const { return LoadU32(p + FileRecordOffset::DestinationKind); }
  uint16_t ComponentIndex() const { return LoadU16(p + FileRecordOffset::ComponentIndex); }
  uint8_t BaseTable() const { return p[FileRecordOffset::BaseTable]; }
  uint8_t ShortcutCount() const { return p[FileRecordOffset::ShortcutCount]; }
  uint32_t BaseRecord() const { return LoadU32(p + FileRecordOffset::BaseRecord); }
  uint32_t OverwriteMode() const {
    return (ModeFlags() & ModeFlags::OverwriteModeMask) >> kOverwriteModeShift;
  }
  uint32_t RunPhase() const { return (FileFlags() & FileFlags::RunPhaseMask) >> kRunPhaseShift; }
  uint32_t PrerequisiteKind() const {
    return (ModeFlags() & ModeFlags::PrerequisiteMask) >> kPrerequisiteShift;
  }

  bool HasVersionBlock() const {
    return (FileFlags() & (FileFlags::CompareVersion | FileFlags::CompareLanguage)) != 0;
  }
  bool HasFileTimes() const { return (FileFlags() & FileFlags::HasFileTimes) != 0; }
  // Offsets within the record of the parts of the variable part.
  size_t VersionBlockAt() const { return kFileRecordFixedSize; }
  size_t FileTimesAt() const { return VersionBlockAt() + (HasVersionBlock() ? kVersionBlockSize : 0); }
  size_t ShortcutBlocksAt() const { return FileTimesAt() + (HasFileTimes() ? kFileTimesSize : 0); }
  size_t ExtensionValuesAt() const { return ShortcutBlocksAt() + kShortcutBlockSize * ShortcutCount(); }
  size_t StringsAt() const { return ExtensionValuesAt() + ExtensionDataSize(); }

  // Version block fields (only when HasVersionBlock()).
  uint32_t FileVersionHigh() const { return LoadU32(p + VersionBlockAt()); }
  uint32_t FileVersionLow() const { return LoadU32(p + VersionBlockAt() + 4); }
  uint32_t ProductVersionHigh() const { return LoadU32(p + VersionBlockAt() + 8); }
  uint32_t ProductVersionLow() const { return LoadU32(p + VersionBlockAt() + 12); }
  uint32_t FileLanguageId() const { return LoadU32(p + VersionBlockAt() + 16); }
  // File times (only when HasFileTimes()): 0 creation, 1 last access, 2 last write.
  uint64_t FileTime(unsigned which) const { return LoadU64(p + FileTimesAt() + 8 * size_t(which)); }
  uint16_t ShortcutFlags(unsigned n) const {
    return LoadU16(p + ShortcutBlocksAt() + kShortcutBlockSize * n);
  }
  uint16_t ShortcutIconIndex(unsigned n) const {
    return LoadU16(p + ShortcutBlocksAt() + kShortcutBlockSize * n + 2);
  }
  unsigned ExtensionValueCount() const { return ExtensionDataSize() / 4; }
  // Extension value i; the first is handed to the destination hook (0 when there is none).
  uint32_t ExtensionValue(unsigned i) const {
    return i < ExtensionValueCount() ? LoadU32(p + ExtensionValuesAt() + 4 * size_t(i)) : 0;
  }
  // String k of the list (RecordString, or 3 + 4n + ShortcutString for shortcut n).
  Utf16Text String(unsigned k) const;
  Utf16Text RelativeName() const { return String(RecordString::RelativeName); }
  Utf16Text ShortcutString(unsigned n, unsigned which) const {
    return String(kRecordFixedStrings + kStringsPerShortcut * n + which);
  }
  unsigned StringCount() const { return kRecordFixedStrings + kStringsPerShortcut * ShortcutCount(); }
};

// The plan changes fileFlags and modeFlags of the loaded table in memory.
inline void StoreFileFlags(uint8_t* record, uint32_t v) {
  StoreU32(record + FileRecordOffset::FileFlags, v);
}
inline void StoreModeFlags(uint8_t* record, uint32_t v) {
  StoreU32(record + FileRecordOffset::ModeFlags, v);
}

// A view over a validated FileTable body.
struct FileTable {
  const uint8_t* body = nullptr;
  size_t size = 0;

  uint32_t Count() const { return size >= kFileTableCountSize ? LoadU32(body) : 0; }
  // The first record (p == nullptr when the table is empty).
  FileRecord First() const { return FileRecord{Count() ? body + kFileTableCountSize : nullptr}; }
  static FileRecord Next(FileRecord r) { return FileRecord{r.p + r.RecordLength()}; }
  // Record i, walking from the first (i below Count()).
  FileRecord At(uint32_t i) const;
  // The table holds an uninstaller record.
  bool HasUninstallerRecord() const;
};

// The longest single component Windows keeps, and the path length that no
// file may reach: a name that does not fit below the shortest install folder
// (C:\ plus the name, with its terminator, in 260 characters) fits nowhere.
constexpr size_t kMaxNameComponentChars = 255;
constexpr size_t kMaxRelativeNameChars = 260 - 1 - 3;

// Why Windows would not keep a relative name as written, or nullptr when it
// is safe. Refused: an empty name; a rooted one (starts with a backslash); a
// colon (drive or stream); a forward slash; a control character or one of
// < > " | ? *; an empty component; a component made only of dots and spaces
// ("." and "..", and names such as ".. " that the file system trims to
// them); a component that ends in a dot or a space (the file system drops
// them, so "a.txt." would be "a.txt"); a device name (CON, PRN, AUX, NUL,
// COM1 to COM9, LPT1 to LPT9, with or without an extension, in any
// component); a component longer than kMaxNameComponentChars; a name longer
// than kMaxRelativeNameChars. The reason is a short English text that the
// builder puts into its message.
const char* RelativeNameFault(Utf16Text name);

// RelativeNameFault(name) == nullptr.
bool IsSafeRelativeName(Utf16Text name);

// Checks one record of `available` bytes at p: recordLength covers the fixed
// part and the whole variable part and does not run past `available`;
// extensionDataSize is a multiple of 4; every string of the list ends inside
// the record; the relative name is safe.
Validation ValidateFileRecord(const uint8_t* p, size_t available);

// Checks the whole table: the count is present and every record is sound
// (faults are reported at their offset in the body).
Validation ValidateFileTable(const uint8_t* body, size_t size);

}  // namespace qf::format

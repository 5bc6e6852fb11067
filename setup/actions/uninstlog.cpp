// The uninstall log behind the uninstaller file: the entry writers and the
// section group written at the end of a successful installation.
#include "actions/uninstlog.h"

#include <objbase.h>

#include "actions/shortcuts.h"
#include "actions/uninstentry.h"
#include "base/fileutil.h"
#include "base/memory.h"
#include "base/runcontrol.h"
#include "engine/extract.h"
#include "engine/plan.h"
#include "format/container.h"
#include "format/uninstlog.h"
#include "package/loader.h"
#include "package/messages.h"

using qf::format::FileRecord;
namespace FileFlags = qf::format::FileFlags;
namespace ModeFlags = qf::format::ModeFlags;
namespace DestinationKind = qf::format::DestinationKind;

static ShortcutSectionWriter shortcutSectionWriter;

void SetShortcutSectionWriterForTests(ShortcutSectionWriter writer) {
  shortcutSectionWriter = writer;
}

// ---- Entries ---------------------------------------------------------------

// Upper case of the letters that path names commonly hold: ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic. The file system folds more, but both
// paths compared here come from the same install folder, so a rarer letter
// differing only in case costs no more than an absolute folder in the log.
static wchar_t FoldCase(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? wchar_t(c - 0x20) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return wchar_t(c - 0x20);
  if (c == 0xFF) return 0x178;
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return wchar_t(c & ~1u);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : wchar_t(c - 1);
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return wchar_t(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return wchar_t(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return wchar_t(c - 0x50);
  return c;
}

// An entry under construction: LogStrings and bytes, written with one call.
struct EntryBuffer {
  uint8_t bytes[2 * (2 + 2 * kPathChars) + 8];
  size_t used;

  void Unit(uint16_t u) {
    bytes[used++] = uint8_t(u);
    bytes[used++] = uint8_t(u >> 8);
  }
  // A LogString of the prefix and then count units of text.
  void String(const wchar_t* prefix, const wchar_t* text, size_t count) {
    size_t p = Length(prefix);
    Unit(uint16_t(p + count));
    for (size_t i = 0; i < p; ++i) Unit(uint16_t(prefix[i]));
    for (size_t i = 0; i < count; ++i) Unit(uint16_t(text[i]));
  }
};

static void WriteLogBytes(HANDLE file, const void* bytes, size_t count) {
  if (WriteFileExact(file, bytes, DWORD(count)) != FileOk) uninstallLog.writeFailed = true;
}

void WriteLogString(HANDLE file, const wchar_t* text) {
  size_t n = Length(text);
  if (n > 0xFFFF) n = 0xFFFF;
  uint8_t count[2] = {uint8_t(n), uint8_t(n >> 8)};
  WriteLogBytes(file, count, sizeof(count));
  // The log is little-endian UTF-16, as wchar_t is on this system.
  if (n) WriteLogBytes(file, text, n * sizeof(wchar_t));
}

void WriteLogFileEntry(HANDLE file, const wchar_t* installedPath, uint8_t flags) {
  size_t n = Length(installedPath);
  if (n >= kPathChars) n = kPathChars - 1;
  // A trailing backslash would leave an empty last component.
  while (n > 1 && installedPath[n - 1] == L'\\') --n;
  size_t name = 0;  // start of the last component
  for (size_t i = 0; i < n; ++i)
    if (installedPath[i] == L'\\') name = i + 1;

  const wchar_t* folder = uninstallLog.UninstallerFolder;
  size_t f = Length(folder);
  bool relative = f > 0 && f <= name;
  for (size_t i = 0; relative && i < f; ++i) relative = FoldCase(installedPath[i]) == FoldCase(folder[i]);

  EntryBuffer entry;
  entry.used = 0;
  if (relative && name == f)
    entry.String(L".", nullptr, 0);
  else if (relative)
    entry.String(L".\\", installedPath + f, name - 1 - f);
  else
    entry.String(nullptr, installedPath, name ? name - 1 : 0);
  entry.String(nullptr, installedPath + name, n - name);
  entry.bytes[entry.used++] = flags;
  WriteLogBytes(file, entry.bytes, entry.used);
}

uint8_t LogFileFlagsOf(const FileRecord& record) {
  uint32_t fileFlags = record.FileFlags();
  if (fileFlags & FileFlags::FolderRecord) return 0;
  uint8_t flags = 0;
  if (record.DestinationKind() != DestinationKind::InstallDir && (fileFlags & FileFlags::SharedFile))
    flags |= qf::format::LogFileShared;
  if (record.DestinationKind() == DestinationKind::FontsDir) flags |= qf::format::LogFileFont;
  if ((fileFlags & FileFlags::RegisterAfterInstall) &&
      (record.ModeFlags() & ModeFlags::RegistrationKindMask) == ModeFlags::RegisterComServer)
    flags |= qf::format::LogFileComServer;
  if (record.OverwriteMode() == 2) flags |= qf::format::LogFileOverwriteMode2;
  return flags;
}

bool IsLoggedRecord(const FileRecord& record) {
  uint32_t fileFlags = record.FileFlags();
  // Whatever the uninstall should keep never enters the log, folders included.
  if (fileFlags & FileFlags::KeepAtUninstall) return false;
  if (fileFlags & FileFlags::FolderRecord) {
    // A folder that this installation did not create (its component not
    // chosen, another system, a record that only names a source) must not
    // be removed by the uninstall.
    if ((fileFlags & FileFlags::SourceFile) || !(fileFlags & runControl.osClass) ||
        !IsComponentSelected(record.ComponentIndex()))
      return false;
  } else {
    switch (RecordInstallState(record)) {
      case StateUpdated:
      case StateInstalled:
      case StateAtRestart:
      case StateUnchanged:
        break;
      default:
        return false;
    }
  }
  ResolveTargetPath(record, nullptr);
  // No file was put at a path longer than a path buffer; the entry would name another.
  size_t n = Length(workBuffers.WorkPath);
  return n > 0 && n < size_t(kPathChars);
}

// ---- The section group -------------------------------------------------------

static void PutHeader(uint8_t* out, uint16_t id, uint16_t flags, uint64_t length) {
  out[0] = uint8_t(id);
  out[1] = uint8_t(id >> 8);
  out[2] = uint8_t(flags);
  out[3] = uint8_t(flags >> 8);
  for (int i = 0; i < 8; ++i) out[4 + i] = uint8_t(length >> (8 * i));
}

// Opens the uninstaller file for the log and checks that it ends in an end
// header or a completed trailer, whose 12 bytes the file section replaces;
// they are kept in `last` to put back should a later write fail. The invalid
// handle when the file cannot take a log.
static HANDLE OpenLogFile(int64_t* end, uint8_t* last) {
  HANDLE file = OpenFile(uninstallLog.UninstallerPath, GENERIC_READ | GENERIC_WRITE);
  if (file == INVALID_HANDLE_VALUE) return file;
  *end = SeekFileFromEnd(file, 0);
  bool sound = *end >= int64_t(qf::format::kChunkHeaderSize) &&
               SeekFileFromEnd(file, -int64_t(qf::format::kChunkHeaderSize)) >= 0 &&
               ReadFileExact(file, last, qf::format::kChunkHeaderSize) == FileOk &&
               qf::format::LoadU16(last) == qf::format::LogEndId && qf::format::LoadU64(last + 4) == 0;
  if (!sound) {
    // Without its end header the file is not an uninstaller this engine
    // wrote; the log would be written over bytes it does not own.
    CloseFile(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

// The file section: entries from `end` on, then its header over the 12 bytes
// before them. The position is left behind the entries.
static void WriteFileSection(HANDLE file, int64_t end) {
  uint8_t count[4] = {};
  WriteLogBytes(file, count, sizeof(count));
  uint32_t entries = 0;
  qf::format::FileTable table = CurrentFileTable();
  FileRecord record = table.First();
  for (uint32_t i = 0; i < table.Count(); ++i, record = qf::format::FileTable::Next(record)) {
    if (!IsLoggedRecord(record)) continue;
    WriteLogFileEntry(file, workBuffers.WorkPath, LogFileFlagsOf(record));
    ++entries;
  }
  int64_t length = TellFile(file) - end;
  uint8_t header[qf::format::kChunkHeaderSize + 4];
  PutHeader(header, qf::format::LogFileSectionId, 0, uint64_t(length));
  for (int i = 0; i < 4; ++i) header[qf::format::kChunkHeaderSize + i] = uint8_t(entries >> (8 * i));
  if (length < 4 || SeekFileFromStart(file, end - int64_t(qf::format::kChunkHeaderSize)) < 0) {
    uninstallLog.writeFailed = true;
    return;
  }
  WriteLogBytes(file, header, sizeof(header));
  if (SeekFileFromStart(file, end + length) < 0) uninstallLog.writeFailed = true;
}

// Puts the file back as it was before the log: its old length and its last
// 12 bytes.
static void RestoreLogFile(HANDLE file, int64_t end, const uint8_t* last) {
  if (SeekFileFromStart(file, end) >= 0) SetEndOfFile(file);
  if (SeekFileFromStart(file, end - int64_t(qf::format::kChunkHeaderSize)) >= 0)
    WriteFileExact(file, last, qf::format::kChunkHeaderSize);
}

// Groups larger than this are not read back (a few hundred thousand files).
constexpr int64_t kLargestCheckedGroup = 64 << 20;

// Reads the group just written back from its file section header to the end
// of the file and checks it as the uninstaller will: a short write of the
// shortcut maker, a full disk in the middle of an entry, anything that left
// the sections inconsistent shows here. A group that cannot be held in
// memory is taken as written.
static bool IsSoundGroup(HANDLE file, int64_t end) {
  int64_t from = end - int64_t(qf::format::kChunkHeaderSize);
  int64_t length = SeekFileFromEnd(file, 0);
  if (length < from) return false;
  if (length - from > kLargestCheckedGroup) return true;
  size_t size = size_t(length - from);
  uint8_t* bytes = static_cast<uint8_t*>(AllocateZeroedBytes(size));
  if (!bytes) return true;
  qf::format::UninstallLogView view;
  bool sound = SeekFileFromStart(file, from) >= 0 && ReadFileExact(file, bytes, DWORD(size)) == FileOk &&
               qf::format::ParseUninstallLog(bytes, size, view).ok() && view.firstGroup == 0 &&
               view.groupCount == 1 && view.completed;
  ReleasePackageMemory(bytes);
  return sound;
}

void WriteUninstallLog() {
  if (!uninstallLog.UninstallerPath[0]) return;
  uninstallLog.writeFailed = false;
  int64_t end = 0;
  uint8_t last[qf::format::kChunkHeaderSize];
  HANDLE file = OpenLogFile(&end, last);
  bool logging = file != INVALID_HANDLE_VALUE;

  if (logging) WriteFileSection(file, end);
  // After a failed write the file goes back as it was, and the shortcuts
  // are made without a log file.
  if (logging && uninstallLog.writeFailed) {
    RestoreLogFile(file, end, last);
    CloseFile(file);
    logging = false;
  }
  HANDLE shortcutLog = logging ? file : nullptr;
  if (shortcutSectionWriter)
    shortcutSectionWriter(shortcutLog);
  else
    CreateShortcuts(shortcutLog);

  RegisterUninstallEntry();

  if (!logging) return;
  int language = runControl.currentLanguage;
  if (language >= 0 && unsigned(language) < kLanguageSlots) {
    const PackageBody& data = setupPackage.languages[language].uninstallData;
    if (data.data && data.size) WriteLogBytes(file, data.data, data.size);
  }
  uint8_t trailer[qf::format::kChunkHeaderSize];
  PutHeader(trailer, qf::format::LogEndId, qf::format::ChunkFlags::LogComplete, 0);
  WriteLogBytes(file, trailer, sizeof(trailer));
  // A log the uninstaller would refuse is worse than none: in append mode it
  // would also cost the previous installations' logs.
  if (uninstallLog.writeFailed || !IsSoundGroup(file, end)) RestoreLogFile(file, end, last);
  CloseFile(file);
}

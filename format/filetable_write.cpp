// The FileTable body and its FileRecords for the builder, `qfpack inspect`
// and the tests.
#include "format/filetable_write.h"

namespace qf::format {

namespace {

// Joins the caller's name for the structure, the validator's message and the byte position into
// one line for a FormatError.
std::string Fault(const char* body, const Validation& v) {
  return std::string(body) + ": " + v.fault + " (byte " + std::to_string(v.at) + ")";
}

std::string NameOf(const FileRecordModel& m) {
  std::string s;
  for (char16_t c : m.relativeName) s += c < 0x80 ? char(c) : '?';
  return "\"" + s + "\"";
}

}  // namespace

// Builds one record front to back: 58 fixed bytes, the optional blocks that fileFlags selects, the
// shortcut numbers, the extension values, then all strings. The order of the Put calls is the
// format, so a field moved here shifts everything behind it.
Bytes EncodeFileRecord(const FileRecordModel& m) {
  // The count is stored in a single byte, so 256 shortcuts would be written as 0.
  if (m.shortcuts.size() > 255) throw FormatError("FileRecord " + NameOf(m) + ": more than 255 shortcuts");
  // The record stores the byte length of the values in 16 bits, not their number: 16383 values
  // give 65532 and fit, 16384 give 65536 and are refused.
  if (m.extensionValues.size() * 4 > 0xFFFF)
    throw FormatError("FileRecord " + NameOf(m) + ": too many extension values");
  Bytes b;
  PutU16(b, 0);  // recordLength, patched below
  PutU16(b, m.kindBits);
  PutU16(b, uint16_t(m.extensionValues.size() * 4));
  PutU64(b, m.dataOffset);
  PutU64(b, m.storedSize);
  PutU32(b, m.reserved);
  PutU64(b, m.size);
  PutU32(b, m.checksum);
  PutU32(b, m.fileFlags);
  PutU32(b, m.modeFlags);
  PutU32(b, m.destinationKind);
  PutU16(b, m.componentIndex);
  PutU8(b, m.baseTable);
  PutU8(b, uint8_t(m.shortcuts.size()));
  PutU32(b, m.baseRecord);
  // Either flag alone brings in the whole 20-byte block. Version values set in the model without a
  // flag are dropped, and so are file times without theirs.
  if (m.fileFlags & (FileFlags::CompareVersion | FileFlags::CompareLanguage)) {
    PutU32(b, m.version.fileVersionHigh);
    PutU32(b, m.version.fileVersionLow);
    PutU32(b, m.version.productVersionHigh);
    PutU32(b, m.version.productVersionLow);
    PutU32(b, m.version.languageId);
  }
  if (m.fileFlags & FileFlags::HasFileTimes) {
    PutU64(b, m.times.creation);
    PutU64(b, m.times.lastAccess);
    PutU64(b, m.times.lastWrite);
  }
  // Shortcuts are written in two passes: the 4 bytes of numbers for each one here, their strings
  // only after the record's own three. Shortcut n therefore owns strings 3 + 4n to 6 + 4n, for
  // example 7 to 10 for shortcut 1.
  for (const ShortcutModel& s : m.shortcuts) {
    PutU16(b, s.flags);
    PutU16(b, s.iconIndex);
  }
  for (uint32_t v : m.extensionValues) PutU32(b, v);
  PutText(b, m.relativeName);
  PutText(b, m.arguments);
  PutText(b, m.destinationFolder);
  for (const ShortcutModel& s : m.shortcuts) {
    PutText(b, s.folders);
    PutText(b, s.name);
    PutText(b, s.arguments);
    PutText(b, s.iconFile);
  }
  // Must come before the patch below, which keeps only the low 16 bits of the size.
  if (b.size() > 0xFFFF)
    throw FormatError("FileRecord " + NameOf(m) + ": " + std::to_string(b.size()) +
                      " bytes, longer than the 65535 a record can hold");
  // The length counts the whole record including these two bytes, low byte first: 300 bytes are
  // stored as 0x2C, 0x01.
  b[0] = uint8_t(b.size());
  b[1] = uint8_t(b.size() >> 8);
  // The finished bytes go through the validator, so a record it refuses ends in an exception here
  // and never reaches a table.
  Validation v = ValidateFileRecord(b.data(), b.size());
  if (!v.ok()) throw FormatError("FileRecord " + NameOf(m) + ": " + v.fault);
  return b;
}

// The record count comes first, then the records back to back without padding. One refused record
// makes the whole call throw.
Bytes EncodeFileTable(const FileTableModel& m) {
  Bytes b;
  PutU32(b, uint32_t(m.records.size()));
  for (const FileRecordModel& r : m.records) PutBytes(b, EncodeFileRecord(r));
  return b;
}

// Validates the whole body before any view reads from it, then copies each record into a model
// that owns its strings and no longer depends on the body.
FileTableModel DecodeFileTable(std::span<const uint8_t> body) {
  Validation v = ValidateFileTable(body.data(), body.size());
  if (!v.ok()) throw FormatError(Fault("FileTable", v));
  FileTable table{body.data(), body.size()};
  FileTableModel m;
  FileRecord r = table.First();
  for (uint32_t i = 0; i < table.Count(); ++i, r = FileTable::Next(r)) {
    FileRecordModel f;
    f.kindBits = r.KindBits();
    f.dataOffset = r.DataOffset();
    f.storedSize = r.StoredSize();
    f.reserved = LoadU32(r.p + FileRecordOffset::Reserved);
    f.size = r.Size();
    f.checksum = r.Checksum();
    f.fileFlags = r.FileFlags();
    f.modeFlags = r.ModeFlags();
    f.destinationKind = r.DestinationKind();
    f.componentIndex = r.ComponentIndex();
    f.baseTable = r.BaseTable();
    f.baseRecord = r.BaseRecord();
    // Without the block the version fields keep their zero defaults, as the times do below.
    if (r.HasVersionBlock()) {
      f.version.fileVersionHigh = r.FileVersionHigh();
      f.version.fileVersionLow = r.FileVersionLow();
      f.version.productVersionHigh = r.ProductVersionHigh();
      f.version.productVersionLow = r.ProductVersionLow();
      f.version.languageId = r.FileLanguageId();
    }
    if (r.HasFileTimes()) {
      f.times.creation = r.FileTime(0);
      f.times.lastAccess = r.FileTime(1);
      f.times.lastWrite = r.FileTime(2);
    }
    for (unsigned k = 0; k < r.ExtensionValueCount(); ++k) f.extensionValues.push_back(r.ExtensionValue(k));
    f.relativeName = TextToString(r.String(RecordString::RelativeName));
    f.arguments = TextToString(r.String(RecordString::Arguments));
    f.destinationFolder = TextToString(r.String(RecordString::DestinationFolder));
    for (unsigned n = 0; n < r.ShortcutCount(); ++n) {
      ShortcutModel s;
      s.flags = r.ShortcutFlags(n);
      s.iconIndex = r.ShortcutIconIndex(n);
      s.folders = TextToString(r.ShortcutString(n, ShortcutString::Folders));
      s.name = TextToString(r.ShortcutString(n, ShortcutString::Name));
      s.arguments = TextToString(r.ShortcutString(n, ShortcutString::Arguments));
      s.iconFile = TextToString(r.ShortcutString(n, ShortcutString::IconFile));
      f.shortcuts.push_back(std::move(s));
    }
    m.records.push_back(std::move(f));
  }
  return m;
}

}  // namespace qf::format

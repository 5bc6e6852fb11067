// Checks of the FileTable body and its records, record strings, and the
// relative-name rule.
#include "format/filetable.h"

namespace qf::format {

Utf16Text FileRecord::String(unsigned k) const {
  ByteView v(p, RecordLength());
  v.pos = StringsAt();
  for (unsigned i = 0; i < k; ++i) ReadUtf16Text(v);
  Utf16Text t = ReadUtf16Text(v);
  return v.failed ? Utf16Text{} : t;
}

FileRecord FileTable::At(uint32_t i) const {
  FileRecord r = First();
  while (i--) r = Next(r);
  return r;
}

bool FileTable::HasUninstallerRecord() const {
  uint32_t n = Count();
  FileRecord r = First();
  for (uint32_t i = 0; i < n; ++i, r = Next(r))
    if (r.KindBits() & RecordKind::Uninstaller) return true;
  return false;
}

bool IsSafeRelativeName(Utf16Text name) {
  if (!name.bytes || name.length == 0) return false;
  size_t componentStart = 0;
  bool onlyDots = true;  // the component so far holds only dots and spaces
  for (size_t i = 0; i <= name.length; ++i) {
    char16_t c = i < name.length ? name.At(i) : u'\\';
    if (c == u':' || c == u'/') return false;
    if (c == u'\\') {
      // Empty components (a rooted name, doubled or trailing backslashes) and
      // components that the file system resolves as "." or ".." are refused.
      if (i == componentStart || onlyDots) return false;
      componentStart = i + 1;
      onlyDots = true;
      continue;
    }
    if (c != u'.' && c != u' ') onlyDots = false;
  }
  return true;
}

Validation ValidateFileRecord(const uint8_t* p, size_t available) {
  if (available < 2) return Fault("FileRecord is cut short before its recordLength", 0);
  FileRecord r{p};
  size_t length = r.RecordLength();
  if (length < kFileRecordFixedSize)
    return Fault("FileRecord recordLength is shorter than the fixed part", 0);
  if (length > available) return Fault("FileRecord recordLength runs past the end of the table", 0);
  if (r.ExtensionDataSize() % 4 != 0)
    return Fault("FileRecord extensionDataSize is not a multiple of 4", FileRecordOffset::ExtensionDataSize);
  if (r.StringsAt() > length)
    return Fault("FileRecord optional blocks run past its recordLength", FileRecordOffset::RecordLength);
  ByteView v(p, length);
  v.pos = r.StringsAt();
  unsigned strings = r.StringCount();
  for (unsigned k = 0; k < strings; ++k) {
    size_t at = v.pos;
    ReadUtf16Text(v);
    if (v.failed) return Fault("FileRecord string list runs past its recordLength", at);
  }
  if (!IsSafeRelativeName(r.RelativeName()))
    return Fault(
        "FileRecord relative name is unsafe (rooted, colon, forward slash, empty, . or .. component)",
        r.StringsAt());
  return Sound();
}

Validation ValidateFileTable(const uint8_t* body, size_t size) {
  if (size < kFileTableCountSize) return Fault("FileTable body has no record count", 0);
  uint32_t count = LoadU32(body);
  size_t pos = kFileTableCountSize;
  for (uint32_t i = 0; i < count; ++i) {
    if (pos >= size) return Fault("FileTable holds fewer records than its count", pos);
    Validation r = ValidateFileRecord(body + pos, size - pos);
    if (!r.ok()) return Fault(r.fault, pos + r.at);
    pos += LoadU16(body + pos);
  }
  return Sound();
}

}  // namespace qf::format

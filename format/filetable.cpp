// Checks of the FileTable body and its records, record strings, and the
// relative-name rule.
#include "format/filetable.h"

namespace qf::format {

// Strings have no offset table, so the k strings before the wanted one are read and dropped. The
// view ends at recordLength, which keeps a read from reaching the next record, and a failed read
// gives an empty text.
Utf16Text FileRecord::String(unsigned k) const {
  ByteView v(p, RecordLength());
  v.pos = StringsAt();
  for (unsigned i = 0; i < k; ++i) ReadUtf16Text(v);
  Utf16Text t = ReadUtf16Text(v);
  return v.failed ? Utf16Text{} : t;
}

FileRecord FileTable::At(uint32_t i) const {
  // Records vary in length, so the cost grows with i. On an empty table First has a null p, which
  // is why i must be below Count().
  FileRecord r = First();
  while (i--) r = Next(r);
  return r;
}

bool FileTable::HasUninstallerRecord() const {
  uint32_t n = Count();
  FileRecord r = First();
  // An empty table never enters the loop, so the null record from First is not read.
  for (uint32_t i = 0; i < n; ++i, r = Next(r))
    if (r.KindBits() & RecordKind::Uninstaller) return true;
  return false;
}

namespace {

char16_t Upper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}

// The component name[start, end) is a device name: its part before the
// first dot, without trailing spaces, is CON, PRN, AUX, NUL, COM1 to COM9 or
// LPT1 to LPT9 (in any case). Windows opens the device for such a name in
// any folder and with any extension.
bool IsDeviceName(Utf16Text name, size_t start, size_t end) {
  // For "com1 .txt" the stem first ends at the dot, then drops the space, leaving "com1", which
  // matches. "COM10" has five characters and "COM0" fails the digit range, so both are ordinary
  // names.
  size_t stem = start;
  while (stem < end && name.At(stem) != u'.') ++stem;
  while (stem > start && name.At(stem - 1) == u' ') --stem;
  size_t n = stem - start;
  if (n != 3 && n != 4) return false;
  char16_t c[4] = {};
  for (size_t i = 0; i < n; ++i) c[i] = Upper(name.At(start + i));
  auto is = [&](const char16_t* word) { return c[0] == word[0] && c[1] == word[1] && c[2] == word[2]; };
  if (n == 3) return is(u"CON") || is(u"PRN") || is(u"AUX") || is(u"NUL");
  return (is(u"COM") || is(u"LPT")) && c[3] >= u'1' && c[3] <= u'9';
}

const char* ComponentFault(Utf16Text name, size_t start, size_t end) {
  // Comes first because the test of the last character below needs at least one.
  if (end == start) return "the name has an empty component";
  bool onlyDots = true;
  for (size_t i = start; i < end; ++i)
    if (name.At(i) != u'.' && name.At(i) != u' ') onlyDots = false;
  // Handled before the trailing-dot rule, which would also catch these names but with a less
  // fitting reason.
  if (onlyDots) {
    size_t n = end - start;
    if (n == 1 && name.At(start) == u'.') return "the name has a '.' component";
    if (n == 2 && name.At(start) == u'.' && name.At(start + 1) == u'.') return "the name has a '..' component";
    return "the name has a component of only dots and spaces";
  }
  char16_t last = name.At(end - 1);
  if (last == u'.' || last == u' ')
    return "a component ends in a dot or a space, which Windows drops (\"a.txt.\" is \"a.txt\")";
  if (end - start > kMaxNameComponentChars) return "a component is longer than 255 characters";
  if (IsDeviceName(name, start, end))
    return "a component is a device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)";
  return nullptr;
}

}  // namespace

const char* RelativeNameFault(Utf16Text name) {
  if (!name.bytes || name.length == 0) return "the name is empty";
  // Without this test a leading backslash would be reported as an empty component.
  if (name.At(0) == u'\\') return "the name is rooted (starts with a backslash)";
  for (size_t i = 0; i < name.length; ++i) {
    char16_t c = name.At(i);
    if (c == u':') return "the name contains a colon (a drive or a stream)";
    if (c == u'/') return "the name contains a forward slash; separate folders with a backslash";
    if (c < 32) return "the name contains a control character";
    if (c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*')
      return "the name contains one of the characters < > \" | ? *, which Windows does not allow";
  }
  size_t start = 0;
  // Runs one step past the last character so that the final component is checked too; the length
  // test comes first, so that position is not read. For "a\b" the components are [0, 1) and [2,
  // 3), and "a\" ends with an empty one, which is refused.
  for (size_t i = 0; i <= name.length; ++i) {
    if (i < name.length && name.At(i) != u'\\') continue;
    if (const char* fault = ComponentFault(name, start, i)) return fault;
    start = i + 1;
  }
  // The limit works out at 256, so 256 characters pass and 257 do not. A single component is
  // already stopped at 255, so this only concerns names with subfolders.
  if (name.length > kMaxRelativeNameChars)
    return "the name is too long: below C:\\ it would reach 260 characters, the longest path Windows keeps";
  return nullptr;
}

bool IsSafeRelativeName(Utf16Text name) {
  return RelativeNameFault(name) == nullptr;
}

// The order matters: each test makes the reads of the next ones possible. Two bytes are needed for
// recordLength, and that must cover the fixed part and fit the table before other fields are read.
// Fault offsets count from the record's start.
Validation ValidateFileRecord(const uint8_t* p, size_t available) {
  if (available < 2) return Fault("FileRecord is cut short before its recordLength", 0);
  FileRecord r{p};
  size_t length = r.RecordLength();
  if (length < kFileRecordFixedSize)
    return Fault("FileRecord recordLength is shorter than the fixed part", 0);
  if (length > available) return Fault("FileRecord recordLength runs past the end of the table", 0);
  if (r.ExtensionDataSize() % 4 != 0)
    return Fault("FileRecord extensionDataSize is not a multiple of 4", FileRecordOffset::ExtensionDataSize);
  // StringsAt adds up the optional blocks. With no version block or times, one shortcut and 8
  // bytes of extension values it is 58 + 4 + 8 = 70.
  if (r.StringsAt() > length)
    return Fault("FileRecord optional blocks run past its recordLength", FileRecordOffset::RecordLength);
  ByteView v(p, length);
  v.pos = r.StringsAt();
  unsigned strings = r.StringCount();
  // Reads every string the shortcut count calls for, 3 + 4 = 7 with one shortcut, so that String
  // can later find each of them inside the record.
  for (unsigned k = 0; k < strings; ++k) {
    size_t at = v.pos;
    ReadUtf16Text(v);
    if (v.failed) return Fault("FileRecord string list runs past its recordLength", at);
  }
  // The reason names the rule; the offset shows the record.
  if (const char* fault = RelativeNameFault(r.RelativeName())) return Fault(fault, r.StringsAt());
  return Sound();
}

Validation ValidateFileTable(const uint8_t* body, size_t size) {
  if (size < kFileTableCountSize) return Fault("FileTable body has no record count", 0);
  uint32_t count = LoadU32(body);
  size_t pos = kFileTableCountSize;
  for (uint32_t i = 0; i < count; ++i) {
    // A count larger than the table holds ends here instead of reading on.
    if (pos >= size) return Fault("FileTable holds fewer records than its count", pos);
    Validation r = ValidateFileRecord(body + pos, size - pos);
    // Turns the record's offset into one in the body: a fault at 4 in a record starting at 62 is
    // reported at 66.
    if (!r.ok()) return Fault(r.fault, pos + r.at);
    // The record has just passed, so its length is at least 58 and within the body; pos always
    // moves forward and never beyond size.
    pos += LoadU16(body + pos);
  }
  return Sound();
}

}  // namespace qf::format

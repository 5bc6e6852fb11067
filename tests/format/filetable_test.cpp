// The FileTable body: round trip of records with every optional part, the
// in-place readers, malformed records and unsafe relative names.
#include "format/filetable.h"

#include <gtest/gtest.h>

#include "format/filetable_write.h"

namespace qf::format {
namespace {

// Builds one sample file table, encodes it and checks the bytes through validation, decoding and
// the in-place readers. FileTable and FileRecord are views into the byte buffer, so the buffer has
// to outlive them, and a change to its bytes shows through them. The malformed cases each damage a
// good body and expect both the validator and the decoder to refuse it. Relative names pass three
// gates in turn: the name check itself, the encoder and the check at load.
FileRecordModel PlainFile(const std::u16string& name, uint32_t position) {
  FileRecordModel r;
  r.dataOffset = 1000 + position;
  r.storedSize = 77;
  r.size = 123;
  r.checksum = 0xDEADBEEF;
  r.fileFlags = FileFlags::OsMask;
  r.baseRecord = position;
  r.relativeName = name;
  return r;
}

// Positions passed to PlainFile match the record indexes, so a record that is not a delta names
// itself as its base. The tests rely on this order: index 1 has every optional part, index 2 is
// the delta and index 3 is the last record.
FileTableModel Sample() {
  FileTableModel t;
  FileRecordModel uninst = PlainFile(u"uninst.exe", 0);
  uninst.kindBits = RecordKind::Uninstaller;
  t.records.push_back(uninst);

  FileRecordModel full = PlainFile(u"bin\\tool.exe", 1);
  full.fileFlags |= FileFlags::CompareVersion | FileFlags::HasFileTimes | FileFlags::ExternalData |
                    FileFlags::RunPhase2 | FileFlags::RunWaitAndDelete;
  // The prerequisite kind is a number shifted into modeFlags, not a single bit: the 3 stored here
  // is read back as PrerequisiteKind::DotNet20, next to overwrite mode 2.
  full.modeFlags = ModeFlags::ReadOnly | ModeFlags::OverwriteMustNotBeInUse | (3u << kPrerequisiteShift);
  full.destinationKind = DestinationKind::Custom;
  full.componentIndex = 2;
  full.version = {0x00010002, 0x00030004, 5, 6, 0x409};
  full.times = {0x01D0000000000001ull, 0x01D0000000000002ull, 0x01D0000000000003ull};
  full.extensionValues = {42, 7};
  full.arguments = u"/quiet";
  full.destinationFolder = u"#CommonFiles#\\Sample";
  // Each shortcut carries four strings: folders, name, arguments and icon file. With the record's
  // own name, arguments and destination folder that makes 3 + 2 * 4 = 11, the StringCount expected
  // below. Empty strings count too.
  full.shortcuts = {{ShortcutFlags::Maximized | ShortcutFlags::AllUsers, 1, u"#Start Menu#\\Sample;#Desktop#",
                     u"Tool.lnk", u"-x", u"bin\\tool.ico"},
                    {0, 0, u"#Startup#", u"Tool at start.lnk", u"", u""}};
  t.records.push_back(full);

  FileRecordModel delta = PlainFile(u"bin\\tool.dat", 2);
  delta.kindBits = RecordKind::Delta;
  delta.fileFlags |= FileFlags::CompareLanguage;  // the version block is written for either flag
  delta.version.languageId = 0x407;
  // The base is record 1 while the delta itself sits at index 2, so a reader that ignored the
  // stored base and used the record's own index would fail the round trip.
  delta.baseTable = 1;
  delta.baseRecord = 1;
  t.records.push_back(delta);

  FileRecordModel folder = PlainFile(u"logs", 3);
  folder.fileFlags |= FileFlags::FolderRecord;
  t.records.push_back(folder);
  return t;
}

TEST(FileTable, RoundTripThroughTheReaders) {
  FileTableModel m = Sample();
  Bytes b = EncodeFileTable(m);
  ASSERT_TRUE(ValidateFileTable(b.data(), b.size()).ok());
  // This comparison has to come before the flags are changed in place below, because afterwards
  // the body no longer matches the model.
  EXPECT_EQ(DecodeFileTable(b), m);

  FileTable t{b.data(), b.size()};
  EXPECT_EQ(t.Count(), 4u);
  EXPECT_TRUE(t.HasUninstallerRecord());
  FileRecord r = t.At(1);
  EXPECT_EQ(r.RunPhase(), 2u);
  EXPECT_EQ(r.OverwriteMode(), 2u);
  EXPECT_EQ(r.PrerequisiteKind(), uint32_t(PrerequisiteKind::DotNet20));
  EXPECT_EQ(r.FileVersionHigh(), 0x00010002u);
  EXPECT_EQ(r.FileTime(2), 0x01D0000000000003ull);
  EXPECT_EQ(r.ExtensionValue(0), 42u);
  EXPECT_EQ(r.ExtensionValue(2), 0u);  // past the values
  EXPECT_EQ(r.StringCount(), 11u);
  EXPECT_EQ(TextToString(r.ShortcutString(1, ShortcutString::Name)), u"Tool at start.lnk");
  EXPECT_EQ(TextToString(r.ShortcutString(0, ShortcutString::IconFile)), u"bin\\tool.ico");
  EXPECT_EQ(r.ShortcutFlags(0) & ShortcutFlags::ScopeMask, ShortcutFlags::AllUsers);
  EXPECT_EQ(t.At(2).FileLanguageId(), 0x407u);
  EXPECT_EQ(t.At(0).ExtensionValue(0), 0u);  // no values: the hook gets 0

  // The plan changes flags in place.
  uint8_t* p = b.data() + (t.At(1).p - b.data());
  // Only the run phase bits are cleared. The record keeps its length, so nothing after it moves
  // and the table still validates. The view t reads the same buffer and sees phase 0 at once.
  StoreFileFlags(p, r.FileFlags() & ~uint32_t(FileFlags::RunPhaseMask));
  EXPECT_EQ(t.At(1).RunPhase(), 0u);
  EXPECT_TRUE(ValidateFileTable(b.data(), b.size()).ok());

  Bytes empty = EncodeFileTable({});
  // With no records First gives a record whose pointer is null, so a caller has to test p before
  // reading any field.
  EXPECT_EQ(FileTable({empty.data(), empty.size()}).First().p, nullptr);
}

TEST(FileTable, MalformedRecordsAreRefused) {
  const Bytes good = EncodeFileTable(Sample());
  FileTable gt{good.data(), good.size()};
  // Offsets are taken from the good body through the readers, so the cases keep hitting the right
  // records when the sample changes length.
  const size_t second = size_t(gt.At(1).p - good.data());
  const size_t last = size_t(gt.At(3).p - good.data());
  struct Case {
    const char* what;
    size_t at;  // where to patch
    int width;  // 1, 2 or 4 bytes; 0 = truncate the body to `value`
    uint32_t value;
    // SIZE_MAX means that the body must be refused but the reported position is not compared. A
    // count of 5 over four records is reported at good.size(), where the fifth record would have
    // to start.
    size_t faultAt;  // expected Validation::at
  } cases[] = {
      {"count above the records", 0, 4, 5, good.size()},
      {"recordLength below the fixed part", second, 2, kFileRecordFixedSize - 1, second},
      {"recordLength past the table", last, 2, uint32_t(good.size() - last + 1), last},
      {"extensionDataSize not a multiple of 4", second + FileRecordOffset::ExtensionDataSize, 2, 6,
       second + FileRecordOffset::ExtensionDataSize},
      {"more shortcuts than strings", second + FileRecordOffset::ShortcutCount, 1, 3, SIZE_MAX},
      {"optional blocks past the record", second + FileRecordOffset::ExtensionDataSize, 2, 4000, second},
      {"string cut by the end", 0, 0, uint32_t(good.size() - 1), SIZE_MAX},
      {"body without count", 0, 0, 3, 0},
  };
  // Each case starts from a fresh copy, so damage does not add up. The size 4000 is a multiple of
  // 4 on purpose: it passes the alignment rule that 6 breaks and fails on the extent of the blocks
  // instead.
  for (const Case& c : cases) {
    Bytes b = good;
    if (c.width == 1) b[c.at] = uint8_t(c.value);
    if (c.width == 2) StoreU16(b.data() + c.at, uint16_t(c.value));
    if (c.width == 4) PatchU32(b, c.at, c.value);
    if (c.width == 0) b.resize(c.value);
    // The last record's length is shortened to match the cut body. Without this the length check
    // would refuse the body first and the string check would not be reached. Comparing with a
    // std::string compares the characters, not the pointers.
    if (c.what == std::string("string cut by the end")) StoreU16(b.data() + last, uint16_t(b.size() - last));
    Validation v = ValidateFileTable(b.data(), b.size());
    EXPECT_FALSE(v.ok()) << c.what;
    if (!v.ok() && c.faultAt != SIZE_MAX) {
      EXPECT_EQ(v.at, c.faultAt) << c.what << ": " << v.fault;
    }
    EXPECT_THROW(DecodeFileTable(b), FormatError) << c.what;
  }
}

// The pairs mark the edges of the rules: a component of 255 units passes and 256 fails; COM1, com9
// and LPT5 fail while COM10 and LPT0 pass. A device name is recognised before the first dot even
// with a space after it, as in "nul .txt".
TEST(FileTable, UnsafeRelativeNames) {
  struct Case {
    std::u16string name;
    bool safe;
  } cases[] = {
      {u"tool.exe", true},
      {u"a\\b\\tool.dll", true},
      {u".config", true},
      {u"a..b", true},
      {u"CONFIG.SYS", true},
      {u"console.txt", true},
      {u"COM10.txt", true},
      {u"LPT0", true},
      {u"com1x.dll", true},
      {u"x.con", true},
      {std::u16string(255, u'n'), true},
      {u"d\\" + std::u16string(254, u'n'), true},
      {std::u16string(kMaxRelativeNameChars - 2, u'n') + u"\\x", true},
      {u"", false},
      // Windows drops a trailing dot or space: "file." would be "file".
      {u"file.", false},
      {u"file ", false},
      {u"dir.\\file", false},
      {u"dir \\file", false},
      // Device names, with or without an extension, in any component.
      {u"CON", false},
      {u"con.txt", false},
      {u"bin\\Nul.dll", false},
      {u"Aux\\readme.txt", false},
      {u"PRN.tar.gz", false},
      {u"COM1", false},
      {u"com9.log", false},
      {u"LPT5.x", false},
      {u"nul .txt", false},
      // Characters Windows does not allow, control characters.
      {u"a<b", false},
      {u"a>b", false},
      {u"say\"hi\".txt", false},
      {u"a|b", false},
      {u"what?.txt", false},
      {u"*.txt", false},
      {u"tab\there", false},
      {u"line\nbreak", false},
      {u"\x1F.txt", false},
      // Longer than a component may be, or than any install folder leaves room for.
      {std::u16string(256, u'n'), false},
      {u"d\\" + std::u16string(256, u'n'), false},
      {std::u16string(kMaxRelativeNameChars - 1, u'n') + u"\\x", false},
      {u"\\tool.exe", false},
      {u"C:\\tool.exe", false},
      {u"C:tool.exe", false},
      {u"tool.exe:ads", false},
      {u"a/b.dll", false},
      {u"a\\\\b.dll", false},
      {u"a\\", false},
      {u".", false},
      {u"..", false},
      {u"a\\..\\..\\b", false},
      {u"a\\.\\b", false},
      {u".. ", false},
      {u"...", false},
      {u" ", false},
      {u"\\\\server\\x", false},
  };
  for (const Case& c : cases) {
    Bytes b;
    PutText(b, c.name);
    // The length in Utf16Text counts UTF-16 units, not bytes.
    EXPECT_EQ(IsSafeRelativeName(Utf16Text{b.data(), c.name.size()}), c.safe)
        << std::string(c.name.begin(), c.name.end());
    FileTableModel t{{PlainFile(c.name, 0)}};
    if (c.safe) {
      EXPECT_NO_THROW(EncodeFileTable(t));
    } else {
      EXPECT_THROW(EncodeFileTable(t), FormatError);
      // A table carrying such a name (written past the encoder over a safe
      // name one longer) is refused at load. Names too long to have a safe
      // one of their length are refused by the same rule above.
      if (c.name.size() + 1 > kMaxRelativeNameChars) continue;
      // One unit longer than the bad name, so even the empty name gets a valid placeholder, "x",
      // and there is room to write a terminator inside the old text.
      std::u16string placeholder(c.name.size() + 1, u'x');
      // Backslashes keep every component within 255 units: for a 256-unit name the placeholder has
      // 257 units, split at 200 into 200 and 56. The bound i + 1 keeps a backslash off the last
      // unit, where it would make the placeholder itself unsafe.
      for (size_t i = 200; i + 1 < placeholder.size(); i += 200) placeholder[i] = u'\\';
      FileTableModel ok{{PlainFile(placeholder, 0)}};
      Bytes body = EncodeFileTable(ok);
      FileTable view{body.data(), body.size()};
      // StringsAt counts from the start of the record, so the record's own offset is added. The
      // relative name is the first string there.
      size_t at = size_t(view.First().p - body.data()) + view.First().StringsAt();
      for (size_t i = 0; i < c.name.size(); ++i) StoreU16(body.data() + at + 2 * i, uint16_t(c.name[i]));
      StoreU16(body.data() + at + 2 * c.name.size(), 0);
      EXPECT_FALSE(ValidateFileTable(body.data(), body.size()).ok())
          << std::string(c.name.begin(), c.name.end());
    }
  }
}

// Record lengths are 16 bits wide: 40000 units take 80000 bytes, more than 65535. The shortcut
// count is one byte, so 256 is the first number that does not fit.
TEST(FileTable, EncoderRefusesRecordsThatDoNotFit) {
  FileRecordModel big = PlainFile(u"a.txt", 0);
  big.arguments = std::u16string(40000, u'x');
  EXPECT_THROW(EncodeFileRecord(big), FormatError);
  FileRecordModel many = PlainFile(u"a.txt", 0);
  many.shortcuts.resize(256);
  EXPECT_THROW(EncodeFileRecord(many), FormatError);
}

}  // namespace
}  // namespace qf::format

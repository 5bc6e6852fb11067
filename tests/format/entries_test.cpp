// The entry lists (INI, registry, text-file edits): the scrambler with its
// fixed addends, round trips through the writers and readers, and the reader
// refusing bodies whose entries run past their end.
#include "format/entries.h"

#include <gtest/gtest.h>

#include "format/entries_write.h"

using namespace qf::format;

namespace {

Bytes Plain(Bytes stored, EntryListKind kind) {
  ScrambleEntryList(stored.data(), stored.size(), kind);
  return stored;
}

TEST(EntryScrambler, AddendsAreFixedAndTheOperationIsItsOwnInverse) {
  // An empty list is the u16 count 0: byte i becomes (i + k) & 0xFF. These
  // values are part of the package format; changing them breaks old packages.
  EXPECT_EQ(EncodeIniEntries({}), (Bytes{0x3B, 0x3C}));
  EXPECT_EQ(EncodeRegistryEntries({}), (Bytes{0x6E, 0x6F}));
  EXPECT_EQ(EncodeTextFileEdits({}), (Bytes{0xA5, 0xA6}));

  // The index is taken modulo 256 (only its low 8 bits after adding k).
  Bytes zeros(600, 0);
  ScrambleEntryList(zeros.data(), zeros.size(), EntryListKind::TextFile);
  EXPECT_EQ(zeros[0x5B], 0x00);  // 0x5B + 0xA5 = 0x100
  EXPECT_EQ(zeros[599], uint8_t(599 + 0xA5));
  EXPECT_EQ(zeros[255 + 0x5B + 1], 0x00);  // and again 256 bytes later
  ScrambleEntryList(zeros.data(), zeros.size(), EntryListKind::TextFile);
  EXPECT_EQ(zeros, Bytes(600, 0));
}

TEST(EntryLists, RoundTripEveryKind) {
  std::vector<IniEntryModel> ini = {
      {IniOnlyIfAbsent, 0, u"app.ini", u"Settings", u"Path", u"#InstallDir#\\bin"},
      {0, 1252, u"C:\\Windows\\win.ini", u"Sect\u00e4on", u"", u"\u20ac value"},
  };
  std::vector<RegistryEntryModel> reg = {
      {RootLocalMachine, RegistryDword, u"Software\\Vendor\\Product", u"Version", u"-1"},
      {RootMachineIfWritable, RegistryDelete, u"Software\\Vendor\\Old", u"", u""},
      {77, RegistryOnlyIfAbsent, u"Software\\X", u"Bin", u":hex:01,02,ff"},
  };
  // The odd-length first pattern puts the second entry and its texts at odd
  // addresses; the readers must not read them through aligned pointers.
  std::vector<TextFileEditModel> edits = {
      {kTextEditNoPosition, 0, u"readme.txt", u"after", Bytes{'[', 'x', ']'}},
      {12, TextEditUtf16, u"#InstallDir#\\a.cfg", u"at twelve", {}},
      {kTextEditNoPosition, TextEditAppend | TextEditLineBreak, u"log.txt", u"appended", {}},
  };
  EXPECT_EQ(DecodeIniEntries(EncodeIniEntries(ini)), ini);
  EXPECT_EQ(DecodeRegistryEntries(EncodeRegistryEntries(reg)), reg);
  EXPECT_EQ(DecodeTextFileEdits(EncodeTextFileEdits(edits)), edits);

  // The stored body really is scrambled: the plain texts do not appear in it.
  Bytes stored = EncodeIniEntries(ini);
  Bytes plain = Plain(stored, EntryListKind::Ini);
  EXPECT_NE(stored, plain);
  EXPECT_TRUE(ValidateEntryList(plain.data(), plain.size(), EntryListKind::Ini).ok());
  EXPECT_EQ(plain[0], 2);  // count
  EXPECT_EQ(plain[1], 0);
}

TEST(EntryLists, ReaderGivesTheFieldsInPlace) {
  Bytes plain = Plain(EncodeTextFileEdits({{40, TextEditUtf16, u"f", u"t\u00fc", Bytes{1, 2, 3}}}),
                      EntryListKind::TextFile);
  EntryListReader r(ByteView(plain.data(), plain.size()));
  TextFileEditView e;
  ASSERT_EQ(r.count, 1);
  ASSERT_TRUE(r.Next(e));
  EXPECT_EQ(e.position, 40u);
  EXPECT_EQ(e.flags, TextEditUtf16);
  EXPECT_EQ(e.file.length, 1u);
  ASSERT_EQ(e.text.length, 2u);
  EXPECT_EQ(e.text.At(1), u'\u00fc');
  ASSERT_EQ(e.patternLength, 3u);
  EXPECT_EQ(e.pattern[2], 3);
  EXPECT_FALSE(r.Next(e));
}

// Plain (unscrambled) bodies built field by field.
Bytes IniBody(uint16_t count, std::initializer_list<std::u16string> texts) {
  Bytes b;
  PutU16(b, count);
  PutU16(b, 0);
  PutU16(b, 0);
  PutU16(b, 0);
  PutU16(b, 0);
  for (const auto& t : texts) PutText(b, t);
  return b;
}
Bytes EditBody(uint32_t patternLength, size_t patternBytesPresent) {
  Bytes b;
  PutU16(b, 1);
  PutU64(b, kTextEditNoPosition);
  PutU32(b, patternLength);
  PutU32(b, 0);
  PutU16(b, 0);
  PutText(b, u"f");
  PutText(b, u"t");
  b.insert(b.end(), patternBytesPresent, 'p');
  return b;
}

TEST(EntryLists, MalformedBodiesAreRefused) {
  Bytes unterminated = IniBody(1, {u"file", u"sect", u"key"});
  PutU16(unterminated, 'v');  // the value has no terminator
  Bytes trailing = IniBody(1, {u"a", u"b", u"c", u"d"});
  trailing.push_back(0);
  Bytes shortFixed;
  PutU16(shortFixed, 1);
  PutU32(shortFixed, 2);  // 6 of the 8 fixed bytes of an IniEntry
  Bytes regCut;
  PutU16(regCut, 2);
  PutU32(regCut, 1);
  PutU16(regCut, 0);
  PutText(regCut, u"k");
  PutText(regCut, u"");
  PutText(regCut, u"d");  // the second announced entry is missing

  struct Case {
    const char* name;
    Bytes body;
    EntryListKind kind;
    const char* fault;
    size_t at;
  } cases[] = {
      {"count cut", Bytes{1}, EntryListKind::Ini, EntryFault::Truncated, 0},
      {"fixed fields cut", shortFixed, EntryListKind::Ini, EntryFault::Truncated, 2},
      {"text without terminator", unterminated, EntryListKind::Ini, EntryFault::TextPastEnd, 2},
      {"bytes after the last entry", trailing, EntryListKind::Ini, EntryFault::TrailingBytes,
       trailing.size() - 1},
      {"fewer entries than the count", regCut, EntryListKind::Registry, EntryFault::Truncated, regCut.size()},
      {"pattern past the end", EditBody(5, 4), EntryListKind::TextFile, EntryFault::PatternPastEnd, 2},
      {"pattern longer than the search takes", EditBody(16385, 16385), EntryListKind::TextFile,
       EntryFault::PatternTooLong, 2},
  };
  for (const Case& c : cases) {
    Validation v = ValidateEntryList(c.body.data(), c.body.size(), c.kind);
    EXPECT_EQ(v.fault, c.fault) << c.name << ": " << (v.fault ? v.fault : "sound");
    EXPECT_EQ(v.at, c.at) << c.name;
  }
  EXPECT_TRUE(ValidateEntryList(nullptr, 0, EntryListKind::Registry).ok());
  EXPECT_TRUE(
      ValidateEntryList(EditBody(16384, 16384).data(), EditBody(16384, 16384).size(), EntryListKind::TextFile)
          .ok());

  // The decoder takes the stored form and names the list and the reason.
  Bytes stored = unterminated;
  ScrambleEntryList(stored.data(), stored.size(), EntryListKind::Ini);
  try {
    DecodeIniEntries(stored);
    FAIL() << "accepted";
  } catch (const FormatError& e) {
    EXPECT_NE(std::string(e.what()).find("INI entries"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(EntryFault::TextPastEnd), std::string::npos) << e.what();
  }
}

TEST(EntryLists, WriterRefusesWhatTheRuntimeCannotRead) {
  EXPECT_THROW(EncodeIniEntries({{0, 0, std::u16string(u"a\0b", 3), u"s", u"k", u"v"}}), FormatError);
  EXPECT_THROW(EncodeTextFileEdits({{0, 0, u"f", u"t", Bytes(16385, 'x')}}), FormatError);
  EXPECT_THROW(EncodeRegistryEntries(std::vector<RegistryEntryModel>(65536)), FormatError);
}

}  // namespace

// The LanguageBlock body: round trip, message lookup bounds, malformed
// blocks, pages without layouts, and the `#Lang=` name syntax.
#include "format/language.h"

#include <gtest/gtest.h>

#include "format/header_write.h"
#include "format/language_write.h"

namespace qf::format {
namespace {

// Encodes a sample language block and checks it through the decoder and the LanguageBlock view,
// then damages copies of it to see that the validator and decoder refuse them. A block alone
// cannot show whether its pages can be laid out, so a separate check compares its page sequence
// with the layouts in a setup header. The last tests cover the language name, whose optional
// prefix lists language ids: parsing it, matching one id against it and composing it.
LanguageBlockModel Sample() {
  LanguageBlockModel m;
  m.languageFlags =
      LanguageFlags::FolderEditable | LanguageFlags::RegisterUninstallEntry | LanguageFlags::FinishCheckBox;
  m.languageFlags2 = LanguageFlags2::UninstallEntryForMachine;
  m.pageFlags = PageFlags::InstallBeforeFinish | PageFlags::TitleInCaption;
  m.productName = u"Sample Product";
  m.languageName = u"#Lang=0x409,0x809#English";
  m.defaultFolder = u"#ProgramFiles#\\Sample";
  m.folderRegistryRoot = 4;
  m.folderRegistryKey = u"Software\\Sample";
  m.folderRegistryValue = u"InstallDir\\UserDir";
  m.folderIniKey = u"";  // present but empty
  m.pageSequence = {0, 2, 3, 4, 5, 6};
  // Messages are found by position, so the empty one in the middle has to be stored to keep "Text"
  // at index 2.
  m.messageGroups[0] = MessageGroupModel{u"Welcome", u"", u"Text"};
  // 37 equal messages, at indexes 0 to 36. The lookups below use 36 as the last valid index and 40
  // as one past the count.
  m.messageGroups[7] = MessageGroupModel(37, u"general");
  m.messageGroups[8] = MessageGroupModel{u"< Back", u"Next >", u"Cancel"};
  m.messageGroups[14] = MessageGroupModel{};  // present with no messages
  return m;
}

TEST(LanguageBlock, RoundTripThroughTheReaders) {
  LanguageBlockModel m = Sample();
  Bytes b = EncodeLanguageBlock(m);
  ASSERT_TRUE(ValidateLanguageBlock(b.data(), b.size()).ok());
  EXPECT_EQ(DecodeLanguageBlock(b), m);

  LanguageBlock l{b.data(), b.size()};
  EXPECT_EQ(l.PageCount(), 6u);
  EXPECT_EQ(l.FolderIniFile().bytes, nullptr);
  ASSERT_NE(l.FolderIniKey().bytes, nullptr);
  EXPECT_TRUE(l.FolderIniKey().Empty());

  // Message lookup: past the count, an absent group and a group number past
  // 14 all give the empty text.
  EXPECT_EQ(TextToString(l.Group(8).Message(1)), u"Next >");
  // This message is stored and empty, unlike the lookups below that find nothing and return a null
  // pointer.
  EXPECT_TRUE(l.Group(0).Message(1).Empty());
  EXPECT_EQ(l.Group(7).Count(), 37);
  EXPECT_EQ(TextToString(l.Group(7).Message(36)), u"general");
  EXPECT_EQ(l.Group(7).Message(40).bytes, nullptr);
  EXPECT_FALSE(l.Group(9).Present());
  EXPECT_EQ(l.Group(9).Message(0).bytes, nullptr);
  EXPECT_FALSE(l.Group(15).Present());
  EXPECT_EQ(l.Group(14).Message(0).bytes, nullptr);

  // A page type may repeat, and kMaxPages entries still leave the sequence readable. One more is
  // refused by the encoder test below.
  m.pageSequence.assign(kMaxPages, 3);  // the longest sequence
  EXPECT_EQ(DecodeLanguageBlock(EncodeLanguageBlock(m)), m);
}

TEST(LanguageBlock, MalformedBlocksAreRefused) {
  const Bytes good = EncodeLanguageBlock(Sample());
  const uint32_t size = uint32_t(good.size());
  const LanguageBlock gl{good.data(), good.size()};
  // The offset counts from the start of the block. The group begins with its 16-bit message count,
  // which is the field one case raises from 37 to 60000.
  const uint32_t group7 = gl.MessageGroupOffset(7);
  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas without captures, so the size and the group
    // offset are passed in as arguments.
    void (*patch)(Bytes&, uint32_t size, uint32_t group7);
    // SIZE_MAX leaves the position unchecked. For a bad page type it is the exact entry,
    // PageSequence + 2, while a sequence with no entries or no end is reported at the start of the
    // field.
    size_t faultAt;
  } cases[] = {
      {"shorter than the fixed part",
       [](Bytes& b, uint32_t, uint32_t) { b.resize(kLanguageBlockFixedSize - 1); }, 0},
      {"text offset outside",
       [](Bytes& b, uint32_t s, uint32_t) { PatchU32(b, LanguageBlockOffset::ProductName, s); },
       LanguageBlockOffset::ProductName},
      {"text without terminator",
       [](Bytes& b, uint32_t s, uint32_t) { PatchU32(b, LanguageBlockOffset::FolderIniSection, s - 1); },
       LanguageBlockOffset::FolderIniSection},
      {"group offset outside",
       [](Bytes& b, uint32_t s, uint32_t) { PatchU32(b, LanguageBlockOffset::MessageGroups + 4 * 3, s - 1); },
       LanguageBlockOffset::MessageGroups + 12},
      {"group count past the end", [](Bytes& b, uint32_t, uint32_t g7) { StoreU16(b.data() + g7, 60000); },
       SIZE_MAX},
      {"empty sequence",
       [](Bytes& b, uint32_t, uint32_t) { b[LanguageBlockOffset::PageSequence] = kPageSequenceEnd; },
       LanguageBlockOffset::PageSequence},
      {"page type 15", [](Bytes& b, uint32_t, uint32_t) { b[LanguageBlockOffset::PageSequence + 2] = 15; },
       LanguageBlockOffset::PageSequence + 2},
      {"sequence without end",
       [](Bytes& b, uint32_t, uint32_t) {
         // Every byte of the field gets the valid page type 1, so the missing end mark is the only
         // fault. Reading on past the field would take the bytes after it for pages.
         for (size_t i = 0; i < kPageSequenceSize; ++i) b[LanguageBlockOffset::PageSequence + i] = 1;
       },
       LanguageBlockOffset::PageSequence},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.patch(b, size, group7);
    Validation v = ValidateLanguageBlock(b.data(), b.size());
    EXPECT_FALSE(v.ok()) << c.what;
    if (!v.ok() && c.faultAt != SIZE_MAX) {
      EXPECT_EQ(v.at, c.faultAt) << c.what << ": " << v.fault;
    }
    EXPECT_THROW(DecodeLanguageBlock(b), FormatError) << c.what;
  }
}

TEST(LanguageBlock, EncoderRefusesSequencesTheLoaderRefuses) {
  // The sample encodes without error in the tests above, so each throw here comes from the
  // sequence alone.
  LanguageBlockModel m = Sample();
  m.pageSequence.assign(kMaxPages + 1, 0);
  EXPECT_THROW(EncodeLanguageBlock(m), FormatError);
  m.pageSequence = {0, 0xFF, 3};
  EXPECT_THROW(EncodeLanguageBlock(m), FormatError);
  m.pageSequence = {0, 15};
  EXPECT_THROW(EncodeLanguageBlock(m), FormatError);
  m.pageSequence = {};
  EXPECT_THROW(EncodeLanguageBlock(m), FormatError);
}

TEST(LanguageBlock, EveryPageOfTheSequenceNeedsALayout) {
  SetupHeaderModel hm;
  // Only page types 0 and 6 get a layout. A default layout is enough, because the check asks
  // whether one is present, not what it holds.
  hm.pageLayouts[0] = PageLayoutModel{};
  hm.pageLayouts[6] = PageLayoutModel{};
  Bytes hb = EncodeSetupHeader(hm);
  // The view points into hb, which has to stay alive and unchanged while h is used.
  SetupHeader h{hb.data(), hb.size()};

  LanguageBlockModel m = Sample();
  m.pageSequence = {0, 6, 0};
  Bytes b = EncodeLanguageBlock(m);
  EXPECT_TRUE(ValidatePageLayoutsFor(LanguageBlock{b.data(), b.size()}, h).ok());
  m.pageSequence = {0, 3, 6};
  b = EncodeLanguageBlock(m);
  Validation v = ValidatePageLayoutsFor(LanguageBlock{b.data(), b.size()}, h);
  EXPECT_FALSE(v.ok());
  // In {0, 3, 6} page type 3 has no layout. The fault names its place in the sequence, index 1,
  // not the page type.
  EXPECT_EQ(v.at, LanguageBlockOffset::PageSequence + 1);
}

// The prefix is matched without regard to case, and runs of commas and semicolons count as one
// separator. Reading the ids and cutting the prefix are separate steps: a list that stops early
// still loses its prefix, while a name without the closing hash yields its ids and is shown whole.
// 0x100000409 becomes 0xFFFFFFFF, since keeping its low 32 bits would turn it into 0x409.
TEST(LangName, PrefixListAndDisplayedName) {
  struct Case {
    std::u16string name;
    std::vector<uint32_t> ids;
    std::u16string display;
  } cases[] = {
      {u"#LANG=0x0409;;0x0809#English", {0x409, 0x809}, u"English"},
      {u"#lang=0x409,;,0x40A,0x40c#Espa\u00f1ol", {0x409, 0x40A, 0x40C}, u"Espa\u00f1ol"},
      {u"#Lang=0X409#Deutsch", {}, u"Deutsch"},  // capital X ends the list, the prefix is still cut
      {u"#Lang=0x409 0x407#Deutsch", {0x409}, u"Deutsch"},           // a space ends the list
      {u"#Lang=0x409,0x809", {0x409, 0x809}, u"#Lang=0x409,0x809"},  // no hash: the name stays
      {u"#Lang=#Plain", {}, u"Plain"},
      {u"#Lang=0x100000409#Big", {0xFFFFFFFF}, u"Big"},  // too many digits never match a small id
      {u"English #1", {}, u"English #1"},                // without the prefix nothing is cut
      {u"#Lan", {}, u"#Lan"},
  };
  for (const Case& c : cases) {
    LanguageNameModel p = ParseLanguageName(c.name);
    EXPECT_EQ(p.languageIds, c.ids) << std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(p.displayName, c.display) << std::string(c.name.begin(), c.name.end());
  }
}

TEST(LangName, MatchingAUserLanguage) {
  // The buffer lives only inside the lambda. That is enough because the result is a bool and not a
  // view of the text.
  auto matches = [](const std::u16string& name, uint16_t want) {
    Bytes b;
    PutText(b, name);
    return LangNameMatches(Utf16Text{b.data(), name.size()}, want);
  };
  EXPECT_TRUE(matches(u"#LANG=0x0409;;0x0809#English", 0x409));
  EXPECT_TRUE(matches(u"#LANG=0x0409;;0x0809#English", 0x809));
  EXPECT_FALSE(matches(u"#LANG=0x0409;;0x0809#English", 0x407));
  EXPECT_FALSE(matches(u"#Lang=0X409#English", 0x409));
  // The whole id is compared: 0x10409 cut to 16 bits would be 0x409 and match wrongly.
  EXPECT_FALSE(matches(u"#Lang=0x10409#English", 0x409));
  EXPECT_FALSE(matches(u"0x409#English", 0x409));  // no prefix, no list
}

TEST(LangName, ComposedNamesParseBack) {
  std::u16string name = ComposeLanguageName({0x407, 0xC07}, u"Deutsch");
  // Ids are written in lower-case hex without leading zeros, separated by commas. The small x
  // matters, because the parser stops at a capital one.
  EXPECT_EQ(name, u"#Lang=0x407,0xc07#Deutsch");
  LanguageNameModel p = ParseLanguageName(name);
  EXPECT_EQ(p.languageIds, (std::vector<uint32_t>{0x407, 0xC07}));
  EXPECT_EQ(p.displayName, u"Deutsch");
  // Without ids no prefix is written, so the name stays as given.
  EXPECT_EQ(ComposeLanguageName({}, u"Deutsch"), u"Deutsch");
}

}  // namespace
}  // namespace qf::format

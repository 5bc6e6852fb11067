// SetupExtras (0x1449): round trip, texts found in place, records of later
// kinds skipped, malformed bodies refused.
#include "format/extras.h"

#include <gtest/gtest.h>

#include <functional>

#include "format/extras_write.h"

namespace qf::format {
namespace {

SetupExtrasModel TwoLanguages() {
  SetupExtrasModel m;
  m.languages.push_back({0, {{ExtraFailureTitle, u"Setup Failed"}, {ExtraCancelledTitle, u"Setup Cancelled"}}});
  m.languages.push_back({2, {{ExtraFailureTitle, u"Abc"}}});  // odd length: the next record is padded
  m.others.push_back({0x7777, 3, {1, 2, 3, 4, 5}});
  return m;
}

std::u16string Found(const Bytes& b, unsigned language, uint16_t id) {
  Utf16Text t;
  if (!FindExtraText(b.data(), b.size(), language, id, &t)) return u"(none)";
  // Texts lie at even offsets and are terminated in place.
  EXPECT_EQ((t.bytes - b.data()) % 2, 0);
  EXPECT_EQ(LoadU16(t.bytes + 2 * t.length), 0);
  return TextToString(t);
}

TEST(SetupExtras, RoundTripAndTextsFoundInPlace) {
  SetupExtrasModel m = TwoLanguages();
  m.settings = ExtrasSetting::Undo;
  Bytes b = EncodeSetupExtras(m);
  EXPECT_EQ(b.size() % 4, 0u) << "every record is padded to a multiple of 4";
  ASSERT_TRUE(ValidateSetupExtras(b.data(), b.size()).ok());
  EXPECT_EQ(DecodeSetupExtras(b), m);

  EXPECT_EQ(Found(b, 0, ExtraFailureTitle), u"Setup Failed");
  EXPECT_EQ(Found(b, 0, ExtraCancelledTitle), u"Setup Cancelled");
  EXPECT_EQ(Found(b, 2, ExtraFailureTitle), u"Abc");
  EXPECT_EQ(Found(b, 1, ExtraFailureTitle), u"(none)");
  EXPECT_EQ(Found(b, 2, ExtraCancelledTitle), u"(none)");
  Utf16Text t;
  EXPECT_FALSE(FindExtraText(nullptr, 0, 0, ExtraFailureTitle, &t));

  uint32_t flags = 0;
  EXPECT_TRUE(FindExtrasSettings(b.data(), b.size(), &flags));
  EXPECT_EQ(flags, ExtrasSetting::Undo);
  Bytes none = EncodeSetupExtras(SetupExtrasModel{1, {{0, {{ExtraFailureTitle, u"x"}}}}, {}});
  EXPECT_FALSE(FindExtrasSettings(none.data(), none.size(), &flags));
  EXPECT_EQ(flags, 0u);
}

TEST(SetupExtras, LaterRecordsAndLaterVersionsAreRead) {
  // A later writer's record of a new kind comes first; a texts record of a
  // later version carries a field after its entries.
  SetupExtrasModel m;
  m.version = 7;
  m.others.push_back({0x0100, 1, Bytes(13, 0xAB)});
  Bytes b = EncodeSetupExtras(m);
  Bytes texts = EncodeSetupExtras(SetupExtrasModel{1, {{0, {{ExtraFailureTitle, u"Failed"}}}}, {}});
  Bytes record(texts.begin() + kExtrasHeaderSize, texts.end());
  StoreU16(record.data() + 2, 2);                     // record version 2
  StoreU32(record.data() + 4, LoadU32(record.data() + 4) + 4);  // and 4 more bytes
  record.insert(record.end(), {9, 9, 9, 9});
  b.insert(b.end(), record.begin(), record.end());
  ASSERT_TRUE(ValidateSetupExtras(b.data(), b.size()).ok());
  EXPECT_EQ(Found(b, 0, ExtraFailureTitle), u"Failed");
  SetupExtrasModel back = DecodeSetupExtras(b);
  EXPECT_EQ(back.version, 7);
  ASSERT_EQ(back.others.size(), 1u);
  EXPECT_EQ(back.others[0].bytes, Bytes(13, 0xAB));
}

TEST(SetupExtras, MalformedBodiesAreRefused) {
  const Bytes good = EncodeSetupExtras(TwoLanguages());
  // The first record is a texts record at offset 4: kind, version, length,
  // language, count, then its first entry's id and units at 16.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"no header", [](Bytes& b) { b.resize(2); }},
      {"version 0", [](Bytes& b) { StoreU16(b.data(), 0); }},
      {"record header cut", [](Bytes& b) { b.resize(kExtrasHeaderSize + 5); }},
      {"record past the body", [](Bytes& b) { StoreU32(b.data() + 8, 0x10000); }},
      {"language beyond the last slot", [](Bytes& b) { StoreU16(b.data() + 12, 16); }},
      {"more entries than the record holds", [](Bytes& b) { StoreU16(b.data() + 14, 9); }},
      {"text longer than its record", [](Bytes& b) { StoreU16(b.data() + 18, 0x4000); }},
      {"text not terminated where its length says", [](Bytes& b) { StoreU16(b.data() + 18, 3); }},
      {"text with a zero unit", [](Bytes& b) { StoreU16(b.data() + 22, 0); }},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.damage(b);
    EXPECT_FALSE(ValidateSetupExtras(b.data(), b.size()).ok()) << c.what;
    EXPECT_THROW(DecodeSetupExtras(b), FormatError) << c.what;
  }
  // A settings record shorter than its version's flags.
  SetupExtrasModel settingsOnly;
  settingsOnly.settings = 0u;
  Bytes cut = EncodeSetupExtras(settingsOnly);
  StoreU32(cut.data() + 8, 2);
  EXPECT_FALSE(ValidateSetupExtras(cut.data(), cut.size()).ok());
  EXPECT_THROW(EncodeSetupExtras(SetupExtrasModel{1, {{16, {}}}, {}}), FormatError);
  EXPECT_THROW(EncodeSetupExtras(SetupExtrasModel{1, {{0, {{ExtraFailureTitle, std::u16string(1, u'\0')}}}}, {}}),
               FormatError);
}

}  // namespace
}  // namespace qf::format

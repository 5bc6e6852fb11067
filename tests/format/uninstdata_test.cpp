// The chunks qfuninst.exe reads: what the writers make reads back, and every
// malformed or unsafe body is refused with its reason.
#include <gtest/gtest.h>

#include "format/uninstdata_write.h"

namespace F = qf::format;

namespace {

// Builds a chunk body from raw head bytes and one or two log strings. The flag, not an empty b,
// decides whether the second string is written, because an empty mask that is present and a
// missing one are different cases with different faults.
F::Bytes Body(std::initializer_list<uint8_t> head, const std::u16string& a, const std::u16string& b = u"",
              bool second = false) {
  F::Bytes out(head);
  F::PutLogString(out, a, "test");
  if (second) F::PutLogString(out, b, "test");
  return out;
}

}  // namespace

TEST(UninstallerData, ItemsReadBackAsWritten) {
  F::RemoveRegistryModel key{F::UninstallRootMachine, u"Software\\Maker\\Product"};
  // The value name is empty but marked as present. It must not read back as a request to remove
  // the whole key; in the registry an empty name stands for the key's default value.
  F::RemoveRegistryModel value{F::UninstallRootCurrentUser, u"Software\\Maker", true, u""};
  F::RemoveFilesModel files{u".\\logs", u"*.log"};
  EXPECT_EQ(*F::DecodeRemovalItem(F::EncodeRemoveRegistry(key)).registry, key);
  EXPECT_EQ(*F::DecodeRemovalItem(F::EncodeRemoveRegistry(value)).registry, value);
  EXPECT_EQ(*F::DecodeRemovalItem(F::EncodeRemoveFiles(files)).files, files);
  // An unknown id is no error: the decoder returns an item with neither part set, and callers have
  // to test both before using one.
  F::RemovalItemModel unknown = F::DecodeRemovalItem({0x1399, 0, {1, 2}});
  EXPECT_FALSE(unknown.registry || unknown.files) << "a later kind is skipped";

  // The empty text in the middle must keep its place, since texts are looked up by index and the
  // third would otherwise move to 1.
  std::vector<std::u16string> texts{u"Title", u"", u"%s is in use"};
  EXPECT_EQ(F::DecodeUninstallerTexts(F::EncodeUninstallerTexts(texts)), texts);
  F::LogChunkModel c = F::EncodeUninstallerTexts(texts);
  F::LogStringView missing;
  ASSERT_TRUE(F::ReadUninstallerText(c.body.data(), c.body.size(), 9, missing).ok());
  EXPECT_EQ(missing.length, 0) << "a text the chunk lacks reads as empty";
}

TEST(UninstallerData, MalformedAndUnsafeBodiesAreRefused) {
  // Fault is a plain pointer and EXPECT_EQ compares addresses, not text, so a reader has to return
  // the very constant named here. The key cases ask for at least two non-empty levels:
  // "\Software\\" has only one, however many backslashes surround it.
  struct Case {
    const char* what;
    uint16_t id;
    F::Bytes body;
    const char* fault;
  } cases[] = {
      {"key cut short", F::RemoveRegistryKeyId, {0x01, 0x00, 0x00, 0x80, 5, 0, 'a', 0},
       F::UninstallDataFault::BadRegistry},
      {"unknown root", F::RemoveRegistryKeyId, Body({0x05, 0x00, 0x00, 0x80}, u"Software\\A"),
       F::UninstallDataFault::BadRegistry},
      {"bytes after the key", F::RemoveRegistryKeyId,
       [&] { F::Bytes b = Body({0x01, 0x00, 0x00, 0x80}, u"Software\\A"); b.push_back(0); return b; }(),
       F::UninstallDataFault::BadRegistry},
      {"one level", F::RemoveRegistryKeyId, Body({0x01, 0x00, 0x00, 0x80}, u"Software"),
       F::UninstallDataFault::UnsafeKey},
      {"empty levels do not count", F::RemoveRegistryValueId,
       Body({0x01, 0x00, 0x00, 0x80}, u"\\Software\\\\", u"v", true), F::UninstallDataFault::UnsafeKey},
      {"value without its name", F::RemoveRegistryValueId, Body({0x01, 0x00, 0x00, 0x80}, u"Software\\A"),
       F::UninstallDataFault::BadRegistry},
      {"mask with a backslash", F::RemoveFilesId, Body({}, u".", u"a\\*.txt", true),
       F::UninstallDataFault::UnsafeMask},
      {"mask with a colon", F::RemoveFilesId, Body({}, u".", u"a.txt:s", true), F::UninstallDataFault::UnsafeMask},
      {"mask ..", F::RemoveFilesId, Body({}, u".", u"..", true), F::UninstallDataFault::UnsafeMask},
      {"folder with a .. level", F::RemoveFilesId, Body({}, u".\\a\\..\\..", u"*", true),
       F::UninstallDataFault::UnsafeMask},
      {"empty mask", F::RemoveFilesId, Body({}, u".", u"", true), F::UninstallDataFault::UnsafeMask},
      {"files cut short", F::RemoveFilesId, Body({}, u"."), F::UninstallDataFault::BadFiles},
  };
  for (const Case& c : cases) {
    F::Validation v;
    // The two registry kinds share one reader, which takes the id to know whether a value name
    // must follow the key. File removals have their own reader and output type.
    if (c.id == F::RemoveFilesId) {
      F::RemoveFilesView out;
      v = F::ReadRemoveFiles(c.body.data(), c.body.size(), out);
    } else {
      F::RemoveRegistryView out;
      v = F::ReadRemoveRegistry(c.id, c.body.data(), c.body.size(), out);
    }
    EXPECT_EQ(v.fault, c.fault) << c.what;
    EXPECT_THROW(F::DecodeRemovalItem({c.id, 0, c.body}), F::FormatError) << c.what;
  }
  F::Bytes texts{2, 0, 0, 0, 1, 0, 'a', 0};  // announces two texts, holds one
  F::LogStringView s;
  // Index 0 asks for the text that is present, and the call is still refused: the announced count
  // has to match the whole body, not just the part up to the requested text.
  EXPECT_EQ(F::ReadUninstallerText(texts.data(), texts.size(), 0, s).fault, F::UninstallDataFault::BadTexts);
}

// The uninstaller file behind its program image: the data stream's end
// header, the log section groups and their entries, append mode's overwritten
// trailer, the validating reader, and finding the end of the image.
#include "format/uninstlog.h"

#include <gtest/gtest.h>

#include "format/uninstlog_write.h"

using namespace qf::format;

namespace {

void PutHeader(Bytes& b, uint16_t id, uint16_t flags, uint64_t length) {
  PutU16(b, id);
  PutU16(b, flags);
  PutU64(b, length);
}

UninstallLogModel Sample() {
  UninstallLogModel m;
  m.uninstallerData = {{0x0101, 0, Bytes{1, 2, 3}}, {0x0102, ChunkFlags::Compressed, Bytes{9, 9, 9, 9, 9}}};
  LogGroupModel g1;
  g1.files = {{u".", u"app.exe", LogFileComServer},
              {u".\\A\\B", u"deep.dll", LogFileShared | LogFileOverwriteMode2},
              {u"C:\\Windows\\Fonts", u"f\u00e9.ttf", LogFileFont},
              {u".", u"docs", 0}};
  g1.hasShortcutSection = true;
  g1.shortcuts = {{1, u"C:\\Start Menu\\Vendor\\Product", u"", u"Product.lnk"},
                  {0, u"C:\\Desktop", u"C:\\Users\\Public\\Desktop", u"Product.lnk"}};
  g1.uninstallData = {{0x0201, 0, Bytes{'k', 'e', 'y'}}, {0x0202, 0, Bytes{}}};
  LogGroupModel g2;  // a second installation in append mode: no shortcuts, no uninstall data
  g2.files = {{u".", u"plugin.dll", 0}};
  m.groups = {g1, g2};
  m.completed = true;
  return m;
}

TEST(UninstallLog, RoundTripAndTheBytesOfASmallGroup) {
  UninstallLogModel m = Sample();
  Bytes tail = EncodeUninstallLog(m);
  EXPECT_EQ(DecodeUninstallLog(tail), m);
  ASSERT_GE(tail.size(), 12u);
  EXPECT_TRUE(IsCompletedLogTrailer(tail.data() + tail.size() - 12));

  // A group with one file "ab" in "." and no shortcuts, written over the end header.
  UninstallLogModel one;
  one.groups.push_back({{{u".", u"ab", LogFileFont}}, false, {}, {}});
  one.completed = true;
  Bytes expect;
  PutHeader(expect, LogFileSectionId, 0, 4 + 4 + 6 + 1);
  PutBytes(expect, Bytes{1, 0, 0, 0, 1, 0, '.', 0, 2, 0, 'a', 0, 'b', 0, LogFileFont});
  PutHeader(expect, LogEndId, ChunkFlags::LogComplete, 0);
  EXPECT_EQ(EncodeUninstallLog(one), expect);
}

TEST(UninstallLog, GroupsReplaceTheTwelveBytesBeforeThem) {
  UninstallLogModel m = Sample();
  Bytes data = EncodeUninstallerData(m.uninstallerData);  // as the builder stores it
  ASSERT_GE(data.size(), 12u);
  EXPECT_EQ(LoadU16(data.data() + data.size() - 12), LogEndId);
  EXPECT_EQ(LoadU16(data.data() + data.size() - 10), 0);  // not a completed trailer
  EXPECT_FALSE(IsCompletedLogTrailer(data.data() + data.size() - 12));

  // Installed, before any log: the data stream as it stands.
  UninstallLogModel none;
  none.uninstallerData = m.uninstallerData;
  EXPECT_EQ(EncodeUninstallLog(none), data);
  UninstallLogView view;
  ASSERT_TRUE(ParseUninstallLog(data.data(), data.size(), view).ok());
  EXPECT_EQ(view.groupCount, 0u);
  EXPECT_FALSE(view.completed);

  // The first file section starts where the end header was.
  UninstallLogModel first = m;
  first.groups.resize(1);
  Bytes one = EncodeUninstallLog(first);
  EXPECT_TRUE(std::equal(data.begin(), data.end() - 12, one.begin()));
  EXPECT_EQ(LoadU16(one.data() + data.size() - 12), LogFileSectionId);

  // Append mode: the second group's file section overwrites the first group's
  // trailer, so the file ends with a single trailer.
  Bytes two = EncodeUninstallLog(m);
  EXPECT_TRUE(std::equal(one.begin(), one.end() - 12, two.begin()));
  EXPECT_EQ(LoadU16(two.data() + one.size() - 12), LogFileSectionId);
  ASSERT_TRUE(ParseUninstallLog(two.data(), two.size(), view).ok());
  EXPECT_EQ(view.groupCount, 2u);
  EXPECT_TRUE(view.completed);
  size_t cursor = view.firstGroup;
  LogGroupView g;
  ASSERT_TRUE(NextLogGroup(view, cursor, g));
  EXPECT_TRUE(g.hasShortcuts);
  EXPECT_EQ(g.uninstallData.size, 12u + 3 + 12);
  ASSERT_TRUE(NextLogGroup(view, cursor, g));
  EXPECT_EQ(g.offset, one.size() - 12);
  EXPECT_FALSE(g.hasShortcuts);
  EXPECT_EQ(g.uninstallData.size, 0u);
  EXPECT_FALSE(NextLogGroup(view, cursor, g));

  // A log whose writing stopped before the trailer is read, and known to be incomplete.
  UninstallLogModel cut = m;
  cut.completed = false;
  Bytes open = EncodeUninstallLog(cut);
  EXPECT_EQ(open.size(), two.size() - 12);
  EXPECT_EQ(DecodeUninstallLog(open), cut);
}

TEST(UninstallLog, MalformedLogsAreRefused) {
  const Bytes data = EncodeUninstallerData({{0x0101, 0, Bytes{1, 2, 3}}});
  auto group = [&](const Bytes& files) {
    Bytes b(data.begin(), data.end() - 12);
    PutHeader(b, LogFileSectionId, 0, files.size());
    PutBytes(b, files);
    return b;
  };
  const Bytes oneFile = {1, 0, 0, 0, 1, 0, '.', 0, 1, 0, 'a', 0, 0};
  Bytes good = group(oneFile);
  PutHeader(good, LogEndId, ChunkFlags::LogComplete, 0);

  Bytes cutSection = good;
  cutSection.resize(cutSection.size() - 12 - 1);
  Bytes afterTrailer = good;
  afterTrailer.push_back(0);
  Bytes trailerBody = group(oneFile);
  PutHeader(trailerBody, LogEndId, ChunkFlags::LogComplete, 1);
  trailerBody.push_back(0);
  Bytes endFlagged(data.begin(), data.end() - 12);
  PutHeader(endFlagged, LogEndId, ChunkFlags::LogComplete, 0);
  Bytes lonelyShortcuts(data.begin(), data.end() - 12);
  PutHeader(lonelyShortcuts, LogShortcutSectionId, 0, 4);
  PutU32(lonelyShortcuts, 0);
  Bytes lateShortcuts = group(oneFile);
  PutHeader(lateShortcuts, 0x0201, 0, 0);
  PutHeader(lateShortcuts, LogShortcutSectionId, 0, 4);
  PutU32(lateShortcuts, 0);
  Bytes compressed = good;
  compressed[data.size() - 12 + 2] = ChunkFlags::Compressed;
  Bytes countTooHigh = oneFile;
  countTooHigh[0] = 2;
  Bytes extraBytes = oneFile;
  extraBytes.push_back(0);
  Bytes cutString = {1, 0, 0, 0, 5, 0, 'a', 0, 'b', 0};  // a LogString of 5 units with 2 present
  Bytes badShortcut = group(oneFile);
  PutHeader(badShortcut, LogShortcutSectionId, 0, 4 + 1 + 2);
  PutBytes(badShortcut, Bytes{1, 0, 0, 0, 0, 3, 0});  // depth, then a folder string cut short

  const size_t firstGroup = data.size() - 12;
  const size_t firstEntry = firstGroup + 12 + 4;
  struct Case {
    const char* name;
    Bytes tail;
    const char* fault;
    size_t at;
  } cases[] = {
      {"nothing behind the image", Bytes{}, LogFault::NoEndHeader, 0},
      {"data stream without its end header", Bytes(data.begin(), data.end() - 12), LogFault::NoEndHeader,
       data.size() - 12},
      {"section past the end", cutSection, LogFault::SectionPastEnd, firstGroup},
      {"bytes after the trailer", afterTrailer, LogFault::DataAfterEnd, good.size()},
      {"trailer with a body", trailerBody, LogFault::BadEndHeader, good.size() - 12},
      {"end header that claims a completed log", endFlagged, LogFault::BadEndHeader, firstGroup},
      {"shortcut section without a file section", lonelyShortcuts, LogFault::MisplacedShortcuts, firstGroup},
      {"shortcut section after uninstall data", lateShortcuts, LogFault::MisplacedShortcuts,
       lateShortcuts.size() - 16},
      {"compressed file section", compressed, LogFault::CompressedSection, firstGroup},
      {"count higher than the entries", group(countTooHigh), LogFault::EntryPastEnd,
       firstEntry + oneFile.size() - 4},
      {"bytes after the last entry", group(extraBytes), LogFault::CountMismatch,
       firstEntry + oneFile.size() - 4},
      {"log string cut short", group(cutString), LogFault::EntryPastEnd, firstEntry},
      {"shortcut entry cut short", badShortcut, LogFault::EntryPastEnd, badShortcut.size() - 3},
  };
  for (const Case& c : cases) {
    UninstallLogView view;
    Validation v = ParseUninstallLog(c.tail.data(), c.tail.size(), view);
    EXPECT_EQ(v.fault, c.fault) << c.name << ": " << (v.fault ? v.fault : "sound");
    EXPECT_EQ(v.at, c.at) << c.name;
  }
  UninstallLogView view;
  EXPECT_TRUE(ParseUninstallLog(good.data(), good.size(), view).ok());
  EXPECT_THROW(DecodeUninstallLog(cutSection), FormatError);
}

TEST(UninstallData, ChunksWithoutReservedIds) {
  std::vector<LogChunkModel> chunks = {{0x0301, 0, Bytes{'H', 'K', 'C', 'U'}}, {0x0302, 0, Bytes(100, 7)}};
  Bytes body = EncodeUninstallData(chunks);
  EXPECT_EQ(DecodeUninstallData(body), chunks);
  EXPECT_TRUE(ValidateUninstallData(nullptr, 0).ok());

  Bytes reserved;
  PutHeader(reserved, 0x0301, 0, 0);
  PutHeader(reserved, LogEndId, 0, 0);
  EXPECT_EQ(ValidateUninstallData(reserved.data(), reserved.size()).fault, LogFault::ReservedId);
  EXPECT_EQ(ValidateUninstallData(reserved.data(), reserved.size()).at, 12u);
  body.pop_back();
  EXPECT_EQ(ValidateUninstallData(body.data(), body.size()).fault, LogFault::SectionPastEnd);
  // The uninstaller record's stream: the same chunks closed by the end header.
  EXPECT_EQ(DecodeUninstallerData(EncodeUninstallerData(chunks)), chunks);
  EXPECT_THROW(DecodeUninstallerData(EncodeUninstallData(chunks)), FormatError);   // no end header
  EXPECT_THROW(DecodeUninstallerData(EncodeUninstallLog(Sample())), FormatError);  // already holds a log
  EXPECT_THROW(EncodeUninstallData({{LogFileSectionId, 0, {}}}), FormatError);
  EXPECT_THROW(EncodeUninstallerData({{LogShortcutSectionId, 0, {}}}), FormatError);
}

// A minimal 32-bit program image: headers up to 0x200, one section of 0x200 bytes.
Bytes Image(uint32_t certAt = 0, uint32_t certSize = 0, uint32_t symbols = 0, uint32_t symbolCount = 0) {
  Bytes f(0x400, 0);
  f[0] = 'M';
  f[1] = 'Z';
  PatchU32(f, 0x3C, 0x40);
  PatchU32(f, 0x40, 0x00004550);
  f[0x44] = 0x4C;  // machine i386
  f[0x45] = 0x01;
  f[0x46] = 1;  // one section
  PatchU32(f, 0x4C, symbols);
  PatchU32(f, 0x50, symbolCount);
  f[0x54] = 224;  // optional header size
  const size_t opt = 0x58;
  f[opt] = 0x0B;
  f[opt + 1] = 0x01;
  PatchU32(f, opt + 60, 0x200);  // SizeOfHeaders
  PatchU32(f, opt + 92, 16);     // data directories
  PatchU32(f, opt + 96 + 4 * 8, certAt);
  PatchU32(f, opt + 96 + 4 * 8 + 4, certSize);
  const size_t sec = opt + 224;
  PatchU32(f, sec + 16, 0x200);  // SizeOfRawData
  PatchU32(f, sec + 20, 0x200);  // PointerToRawData
  return f;
}

TEST(UninstallerFile, TheLogIsReadBehindTheProgramImage) {
  size_t end = 0;
  Bytes plain = Image();
  ASSERT_TRUE(UninstallerImageEnd(plain.data(), plain.size(), end));
  EXPECT_EQ(end, 0x400u);

  Bytes signed_ = Image(0x400, 0x10);
  signed_.resize(0x410, 0xCC);
  ASSERT_TRUE(UninstallerImageEnd(signed_.data(), signed_.size(), end));
  EXPECT_EQ(end, 0x410u);

  Bytes withSymbols = Image(0, 0, 0x400, 2);  // 2 symbols of 18 bytes, then an 8-byte string table
  withSymbols.resize(0x400 + 36);
  PutU32(withSymbols, 8);
  PutU32(withSymbols, 0);
  ASSERT_TRUE(UninstallerImageEnd(withSymbols.data(), withSymbols.size(), end));
  EXPECT_EQ(end, 0x400u + 36 + 8);

  UninstallLogModel m = Sample();
  Bytes file = signed_;
  PutBytes(file, EncodeUninstallLog(m));
  EXPECT_EQ(DecodeUninstallerFile(file), m);

  Bytes notImage = file;
  notImage[0] = 'X';
  EXPECT_THROW(DecodeUninstallerFile(notImage), FormatError);
  Bytes cutImage = Image();
  cutImage.resize(0x300);  // the section runs past the end of the file
  EXPECT_FALSE(UninstallerImageEnd(cutImage.data(), cutImage.size(), end));
}

}  // namespace

// The version and language check of existing files against real version
// resources (two small libraries built with different versions and
// languages), the questions it asks, the preparation pass keeping a newer
// file, and the file checksum.
#include "engine/version.h"

#include <gtest/gtest.h>

#include <string>

#include "plan_fixture.h"

namespace {

using namespace plantest;

// Wine normally maps Z: to the Unix root, so "/a/b" becomes "Z:\a\b". The cast through unsigned
// char keeps bytes above 0x7F from being sign-extended. Each byte becomes one wide character, with
// no UTF-8 decoding.
std::wstring WinePath(const char* unixPath) {
  std::wstring p = L"Z:";
  for (const char* c = unixPath; *c; ++c) p += (*c == '/') ? L'\\' : wchar_t(static_cast<unsigned char>(*c));
  return p;
}

// The libraries: "old" is 1.2.3.4 in English (0x409), "new" 2.0.0.0 in German (0x407).
enum Existing { OldLibrary, NewLibrary, PlainText, Missing };

constexpr uint32_t V = FileFlags::CompareVersion;
constexpr uint32_t L = FileFlags::CompareLanguage;

struct VersionCase {
  const char* what;
  Existing existing;
  uint32_t flags;
  uint32_t high, low;  // the record's file version
  uint32_t language;   // the record's language
  bool silent;
  int emptyMessage;  // 29 or 30: that message is empty; 0: both have text
  int answer;        // the user's answer to a question
  bool expected;     // may replace
  int asked;         // message asked (29 or 30), 0 = none
};

// In rows that expect no question, the answer is the opposite of the expected result, so a box
// wrongly shown and obeyed would also flip the result. When a question is due but can't be put
// (silent or empty text), a newer file is kept, while a file in another language is replaced.
const VersionCase kCases[] = {
    {"newer existing, user declines", NewLibrary, V, 0x10005, 0, 0x407, false, 0, IDNO, false, 29},
    {"newer existing, user agrees", NewLibrary, V, 0x10005, 0, 0x407, false, 0, IDYES, true, 29},
    {"newer existing, silent", NewLibrary, V, 0x10005, 0, 0x407, true, 0, IDYES, false, 0},
    {"newer existing, empty question", NewLibrary, V, 0x10005, 0, 0x407, false, 29, IDYES, false, 0},
    {"older existing", OldLibrary, V, 0x20000, 0, 0x409, false, 0, IDNO, true, 0},
    {"equal version", OldLibrary, V, 0x10002, 0x30004, 0x409, false, 0, IDNO, true, 0},
    {"newer only in the low half", OldLibrary, V, 0x10002, 0x30003, 0x409, false, 0, IDNO, false, 29},
    {"other language, user declines", NewLibrary, L, 0x30000, 0, 0x409, false, 0, IDNO, false, 30},
    {"other language, user agrees", NewLibrary, L, 0x30000, 0, 0x409, false, 0, IDYES, true, 30},
    {"other language, silent", NewLibrary, L, 0x30000, 0, 0x409, true, 0, IDNO, true, 0},
    {"other language, empty question", NewLibrary, L, 0x30000, 0, 0x409, false, 30, IDNO, true, 0},
    {"same language", NewLibrary, L, 0x30000, 0, 0x407, false, 0, IDNO, true, 0},
    {"older version, other language", OldLibrary, V | L, 0x20000, 0, 0x407, false, 0, IDNO, false, 30},
    {"language not compared without its flag", OldLibrary, V, 0x20000, 0, 0x407, false, 0, IDNO, true, 0},
    {"no version resource", PlainText, V | L, 0x10000, 0, 0x409, false, 0, IDNO, true, 0},
    {"no existing file", Missing, V | L, 0x10000, 0, 0x409, false, 0, IDNO, true, 0},
};

class VersionCheck : public PlanTest {
 protected:
  // The ASSERT macros return only from this helper, so a failed copy marks the test as failed but
  // the caller still runs on.
  void Place(Existing existing, const std::wstring& path) {
    MakeFoldersFor(path);
    switch (existing) {
      case OldLibrary:
        ASSERT_TRUE(::CopyFileW(WinePath(QF_VER_OLD).c_str(), path.c_str(), FALSE));
        break;
      case NewLibrary:
        ASSERT_TRUE(::CopyFileW(WinePath(QF_VER_NEW).c_str(), path.c_str(), FALSE));
        break;
      case PlainText:
        ASSERT_TRUE(PutFile(path, 100));
        break;
      case Missing:
        break;
    }
  }
};

// Through the wide table and through the narrow one, whose version
// services take ANSI texts.
TEST_F(VersionCheck, RealResourcesAreRead) {
  std::wstring oldPath = folder_ / L"old.dll", newPath = folder_ / L"new.dll", text = folder_ / L"a.txt";
  Place(OldLibrary, oldPath);
  Place(NewLibrary, newPath);
  Place(PlainText, text);
  for (bool narrow : {false, true}) {
    SCOPED_TRACE(narrow ? "narrow" : "wide");
    // Nothing in the loop switches back to the wide table, so the wide pass has to come first.
    if (narrow) SelectNarrowSysApiForTests();
    ExistingFileVersion v;
    ASSERT_TRUE(ReadExistingFileVersion(oldPath.c_str(), &v));
    EXPECT_TRUE(v.hasFileVersion);
    EXPECT_EQ(0x0001000200030004ull, v.fileVersion);
    EXPECT_TRUE(v.hasLanguage);
    EXPECT_EQ(0x409, v.languageId);
    ASSERT_TRUE(ReadExistingFileVersion(newPath.c_str(), &v));
    EXPECT_EQ(0x0002000000000000ull, v.fileVersion);
    EXPECT_EQ(0x407, v.languageId);
    // v still holds the values read from new.dll, so the next check also shows that a failed read
    // clears both flags.
    EXPECT_FALSE(ReadExistingFileVersion(text.c_str(), &v));
    EXPECT_FALSE(v.hasFileVersion || v.hasLanguage);
  }
}

TEST_F(VersionCheck, Cases) {
  for (const VersionCase& c : kCases) {
    SCOPED_TRACE(c.what);
    ResetSetupPackageForTests();
    qf::format::LanguageBlockModel language = Language();
    // Only %s and %% may be replaced in a message; the %d has to reach the user unchanged.
    SetMessage(language, 29, u"Keep the newer %s? 100%% sure, %d");
    SetMessage(language, 30, u"Other language: %s");
    if (c.emptyMessage) SetMessage(language, size_t(c.emptyMessage), u"");
    FileRecordModel r = File(u"lib.dll");
    r.fileFlags |= c.flags;
    r.version.fileVersionHigh = c.high;
    r.version.fileVersionLow = c.low;
    r.version.languageId = c.language;
    Load({r}, language);
    runControl.silentMode = c.silent;

    // The index comes from the distance of c to the start of the table, so c must stay a
    // reference. A path of its own for each case keeps the "no existing file" row from finding a
    // library placed by an earlier one.
    std::wstring path = folder_ / (L"lib-" + std::to_wstring(&c - kCases) + L".dll");
    Place(c.existing, path);
    // CheckExistingVersion gets only the record, named lib.dll; the path of the file to compare
    // reaches it through this shared buffer.
    lstrcpyW(workBuffers.WorkPath, path.c_str());
    boxes.clear();
    boxAnswer = c.answer;

    EXPECT_EQ(c.expected, CheckExistingVersion(Record(0)));
    if (c.asked) {
      ASSERT_EQ(1u, boxes.size());
      // The second button is No, so pressing Enter keeps the existing file.
      EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), boxes[0].style);
      std::wstring expected =
          c.asked == 29 ? L"Keep the newer " + path + L"? 100% sure, %d" : L"Other language: " + path;
      EXPECT_EQ(expected, boxes[0].text);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
}

// A newer existing file in a silent install: the preparation pass marks the
// record install-only-when-absent and does not fetch its data.
TEST_F(VersionCheck, PreparationKeepsNewerFile) {
  FileRecordModel newer = File(u"keep.dll");
  newer.fileFlags |= V | FileFlags::ExternalData;
  newer.version.fileVersionHigh = 0x10000;
  FileRecordModel older = newer;
  older.relativeName = u"replace.dll";
  older.version.fileVersionHigh = 0x30000;
  Load({newer, older});
  runControl.silentMode = true;
  Place(NewLibrary, folder_ / L"app\\keep.dll");
  Place(OldLibrary, folder_ / L"app\\replace.dll");

  PrepareRecords();
  EXPECT_TRUE(Record(0).FileFlags() & FileFlags::OnlyIfAbsent);
  EXPECT_FALSE(Record(1).FileFlags() & FileFlags::OnlyIfAbsent);
  ASSERT_EQ(1u, downloads.size());
  EXPECT_EQ(Record(1).p, downloads[0]);
  EXPECT_TRUE(boxes.empty());
}

TEST(FormatWithPath, ReplacesOnlyPathAndPercent) {
  wchar_t out[64];
  // In "%%%d" the first two signs become one and "%d" stays, giving "%%d"; the lone % at the end
  // stays too. The length of 18 leaves out the terminator.
  EXPECT_EQ(size_t(18), FormatWithPath(out, 64, L"%s: %%%d %x %s%", L"C:\\a"));
  EXPECT_STREQ(L"C:\\a: %%d %x C:\\a%", out);
  // Cut to the capacity, the length of the whole result still answered.
  EXPECT_EQ(size_t(11), FormatWithPath(out, 5, L"ab%scd", L"1234567"));
  // The capacity of 5 includes the terminator, so four characters of "ab1234567cd" remain.
  EXPECT_STREQ(L"ab12", out);
  // With no buffer and capacity 0 the call just measures.
  EXPECT_EQ(size_t(4), FormatWithPath(nullptr, 0, L"%s", L"abcd"));
}

// Rotates the sum left by one bit, then adds the byte, wrapping at 32 bits. The order of bytes
// counts: 1, 2 gives 4, but 2, 1 gives 5.
uint32_t ReferenceChecksum(const std::string& bytes) {
  uint32_t c = 0;
  for (unsigned char b : bytes) c = ((c << 1) | (c >> 31)) + b;
  return c;
}

TEST_F(VersionCheck, FileChecksumFromCurrentPositionToEnd) {
  std::string bytes;
  // 40000 bytes are two full blocks of 16384 and a rest of 7232, so a partial last block is
  // covered too.
  for (size_t i = 0; i < 40000; ++i) bytes += char((i * 7919) >> 3);  // crosses two 16 KiB blocks
  std::wstring path = folder_ / L"sum.bin";
  ASSERT_TRUE(qftest::WriteTestFile(path, bytes));
  HANDLE f = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  EXPECT_EQ(ReferenceChecksum(bytes), FileChecksum(f));
  // The first call left the file position at the end, so this one sums nothing. The position must
  // be set again before the next call.
  EXPECT_EQ(0u, FileChecksum(f)) << "at the end nothing is left";
  ::SetFilePointer(f, 100, nullptr, FILE_BEGIN);
  // The sum starts from zero at the current position; the 100 skipped bytes have no part in it.
  EXPECT_EQ(ReferenceChecksum(bytes.substr(100)), FileChecksum(f));
  CloseHandle(f);
}

}  // namespace

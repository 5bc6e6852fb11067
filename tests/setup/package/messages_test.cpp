// Messages and languages under Wine: message lookup at the edges of a group,
// the two message-box helpers, the language switch with its folder per
// language, the default install folder from the registry and an INI file,
// the case normalisation of a path, and the language chosen by the user's
// language (also in a German environment, where Wine takes it from LANG).
#include "package/messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "format/entries.h"
#include "setup/package/wine_package_fixture.h"

using namespace qf::format;
using namespace pkgtest;

namespace {

// Builds small setup packages or single language blocks, hands them to the message and folder
// functions and compares what these leave behind. The Messages tests load a whole package, then
// look at texts, recorded boxes and the folder buffer. Results pass through the shared runControl
// and workBuffers, so an earlier step of a test decides what a later one sees. The default-folder
// tests need no package: they encode one block, run ComputeDefaultInstallDir on it and read
// workBuffers.InstallDir. The last test loads a package and checks the choice the loader made
// itself.
class Messages : public PackageTest {
 protected:
  // Two languages; in the first, 7/20 is empty and group 9 is absent. With
  // a prescribed language the loader makes no choice, so the names keep
  // their #Lang= lists.
  void LoadTwoLanguages(bool prescribed = false) {
    LanguageBlockModel english = LanguageModel(u"#Lang=0x409#English", u"C:\\Fern\\English");
    (*english.messageGroups[7])[20] = u"";
    LanguageBlockModel german = LanguageModel(u"#Lang=0x407,0xc07#Deutsch", u"C:\\Fern\\Deutsch");
    SetupFile f;
    f.Marker()
        .Chunk(ChunkId::SetupHeader, Header())
        .Chunk(ChunkId::LanguageBlock, EncodeLanguageBlock(english))
        .Chunk(ChunkId::LanguageBlock, EncodeLanguageBlock(german));
    if (prescribed) f.Chunk(ChunkId::SinglePageSettings, EncodeSinglePageSettings({kNoFixedPage, 1}));
    f.Data({});
    ASSERT_TRUE(Load(f));
    // The loader may already have picked a language by the user's own, so index 0 is selected to
    // start the tests alike on an English and a German system.
    ASSERT_TRUE(SelectLanguage(0));
  }
};

TEST_F(Messages, LookupAtTheEdgesOfAGroup) {
  EXPECT_STREQ(L"", GetMessageText(7, 0)) << "no language yet";
  LoadTwoLanguages();
  // LanguageModel gives message i the letter 'A' + i % 26: 36 % 26 is 10, which makes K, and 21
  // further down makes V.
  EXPECT_STREQ(L"7/K", GetMessageText(7, 36)) << "the last message of 37";
  EXPECT_STREQ(L"", GetMessageText(7, 37));
  EXPECT_STREQ(L"", GetMessageText(7, 40));
  EXPECT_STREQ(L"", GetMessageText(7, 20)) << "an empty message";
  EXPECT_STREQ(L"7/V", GetMessageText(7, 21)) << "the text after an empty one";
  EXPECT_STREQ(L"Next >", GetMessageText(8, 1));
  EXPECT_STREQ(L"", GetMessageText(9, 0)) << "absent group";
  EXPECT_STREQ(L"", GetMessageText(15, 0));
  // The largest unsigned value would wrap to 0 in a bounds check that adds 1 before comparing.
  EXPECT_STREQ(L"", GetMessageText(0xFFFFFFFFu, 0));
  // 0x10001 & 0xFFFF is 1, so both calls must find the text 7/B.
  EXPECT_STREQ(GetMessageText(7, 1), GetMessageText(7, 0x10001)) << "the index is taken as 16 bits";
  SelectLanguage(1);
  // The #Lang= list is still here because LanguageModel wrote it into the message; the choice of a
  // language cuts it from the language name, not from the texts.
  EXPECT_STREQ(L"Fern Setup (#Lang=0x407,0xc07#Deutsch)", GetMessageText(7, 0));
}

TEST_F(Messages, ShowMessageAndConfirmAndNotify) {
  LoadTwoLanguages();
  // The recorder only keeps the owner, so any handle values do.
  HWND mainWindow = reinterpret_cast<HWND>(0x1230), pageHost = reinterpret_cast<HWND>(0x4560);
  EXPECT_EQ(IDOK, ShowMessage(L"text", MB_OKCANCEL));
  runControl.mainWindow = mainWindow;
  // IDNO is not a button of an MB_OKCANCEL box, so getting it back shows that ShowMessage passes
  // the box's answer on unchanged.
  boxAnswer = IDNO;
  EXPECT_EQ(IDNO, ShowMessage(L"text", MB_OKCANCEL));
  runControl.pageHostWindow = pageHost;
  ShowMessage(L"text", MB_OK);
  ASSERT_EQ(3u, boxes.size());
  EXPECT_EQ(nullptr, boxes[0].owner) << "no window: no owner";
  EXPECT_EQ(mainWindow, boxes[1].owner) << "the main window when there is no page host";
  EXPECT_EQ(pageHost, boxes[2].owner) << "the page host first";
  EXPECT_EQ(L"text", boxes[1].text);
  EXPECT_EQ(L"Fern Setup (#Lang=0x409#English)", boxes[1].caption);
  EXPECT_EQ(UINT(MB_OKCANCEL), boxes[1].style);

  boxes.clear();
  // boxAnswer is still IDNO from above. 13 is the question and 15 the notice, both looked up in
  // group 7.
  EXPECT_FALSE(ConfirmAndNotify(13, 15)) << "answered no: no notice";
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(L"Cancel the installation?", boxes[0].text);
  EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), boxes[0].style);

  boxes.clear();
  boxAnswer = IDYES;
  EXPECT_TRUE(ConfirmAndNotify(13, 15));
  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ(L"Setup was cancelled.", boxes[1].text);
  EXPECT_EQ(UINT(MB_ICONINFORMATION), boxes[1].style);

  boxes.clear();
  boxAnswer = IDNO;
  // Message 7/20 is empty, so no box appears and the IDNO set above plays no part. The 0 for the
  // notice shows nothing either, although message 7/0 has a text.
  EXPECT_TRUE(ConfirmAndNotify(20, 0)) << "an empty question counts as yes";
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Messages, EachLanguageKeepsItsFolder) {
  LoadTwoLanguages();
  EXPECT_STREQ(L"C:\\Fern\\English", workBuffers.InstallDir);
  // Writing into the buffer stands for a folder typed by the user; SelectLanguage must save it for
  // language 0 before it puts in the German one.
  lstrcpyW(workBuffers.InstallDir, L"D:\\Typed");
  ASSERT_TRUE(SelectLanguage(1));
  EXPECT_STREQ(L"C:\\Fern\\Deutsch", workBuffers.InstallDir);
  EXPECT_EQ(u"Deutsch", TextToString(CurrentLanguageBlock().LanguageName()));
  ASSERT_TRUE(SelectLanguage(0));
  EXPECT_STREQ(L"D:\\Typed", workBuffers.InstallDir) << "the folder typed for the first language came back";
  EXPECT_FALSE(SelectLanguage(2)) << "a language the package does not have";
  EXPECT_EQ(0, runControl.currentLanguage);
}

// Matches identifiers against the lists 0x409 and 0x407,0xc07: 0xC07 is the second entry of the
// German list, while 0x40C is in neither and falls back to index 0.
TEST_F(Messages, ChoiceByLanguageIdentifier) {
  const std::pair<uint16_t, unsigned> cases[] = {{0xC07, 1}, {0x407, 1}, {0x409, 0}, {0x40C, 0}};
  for (auto [langId, expected] : cases) {
    // The choice cuts the #Lang= lists off the names, so a second choice on the same package would
    // find none. Each pass therefore loads a new one, with the loader's own choice switched off.
    LoadTwoLanguages(true);
    EXPECT_EQ(expected, ChooseLanguageForLangId(langId)) << std::hex << langId;
    EXPECT_EQ(u"Deutsch", TextToString(LanguageBlockOf(1).LanguageName()))
        << "the lists are cut off the names";
    FreeSetupPackage();
  }
}

// ---- The default install folder -------------------------------------------------

// The on-disk spelling of a folder made in the test, with the drive as written.
std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = wchar_t(towlower(c));
  return s;
}

// Makes Remembered\Level\fern.exe in the test folder, so that a remembered value can name a
// folder, a file in it or something missing. level_ is the outer folder, Remembered.
class DefaultFolder : public PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    level_ = folder_ / L"Remembered";
    CreateDirectoryW(level_.c_str(), nullptr);
    CreateDirectoryW((level_ + L"\\Level").c_str(), nullptr);
    WriteBytes(level_ + L"\\Level\\fern.exe", Bytes{1});
  }

  std::wstring Compute(const LanguageBlockModel& m) {
    // The LanguageBlock is built on a pointer to these bytes, so they stay in a local for the
    // length of the call.
    Bytes body = EncodeLanguageBlock(m);
    lstrcpyW(workBuffers.InstallDir, L"unchanged");
    ComputeDefaultInstallDir(LanguageBlock{body.data(), body.size()});
    return workBuffers.InstallDir;
  }
  LanguageBlockModel FromRegistry(uint32_t root, const std::u16string& value) {
    LanguageBlockModel m = LanguageModel();
    m.defaultFolder = u"C:\\Program Files\\Fern";
    m.folderRegistryRoot = root;
    m.folderRegistryKey = std::u16string(key_.subKey().begin(), key_.subKey().end());
    m.folderRegistryValue = value;
    return m;
  }
  void Remember(const wchar_t* name, const std::wstring& text) {
    // REG_SZ data is counted in bytes with the ending null: a text of 10 characters is stored as
    // 22 bytes.
    RegSetValueExW(key_.key(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD((text.size() + 1) * sizeof(wchar_t)));
  }
  static std::u16string U16(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

  qftest::FreshRegistryKey key_{L"folder"};
  std::wstring level_;
};

TEST_F(DefaultFolder, RememberedInTheRegistry) {
  struct Case {
    const char* name;
    std::wstring remembered;
    bool parent;
    std::wstring expected;
  };
  const std::wstring base = level_ + L"\\Level";
  // If base were C:\T\Remembered\Level, the first case would store c:\t\remembered\level and
  // expect c:\T\Remembered\Level: the folder names regain their capitals, the drive letter does
  // not.
  const Case cases[] = {
      {"an existing folder, in its spelling on disk (the drive as written)", Lower(base), false,
       Lower(base.substr(0, 2)) + base.substr(2)},
      {"a file inside an existing folder", base + L"\\fern.exe", false, base},
      {"a quoted value with text after the quote", L"\"" + base + L"\" /S", false, base},
      {"#parent# takes the folder above", base, true, level_},
      {"a missing folder is ignored", level_ + L"\\Missing", false, L"C:\\Program Files\\Fern"},
      {"a missing file in a missing folder is ignored", level_ + L"\\Missing\\x.exe", false,
       L"C:\\Program Files\\Fern"},
  };
  for (const Case& c : cases) {
    Remember(L"Folder", c.remembered);
    LanguageBlockModel m = FromRegistry(RootCurrentUser, u"Folder");
    if (c.parent) m.defaultFolder = u"#PARENT#";
    EXPECT_EQ(c.expected, Compute(m)) << c.name;
  }
}

TEST_F(DefaultFolder, MachineOrUserRootTriesTheUserWithTheSecondName) {
  Remember(L"UserValue", level_);
  // The key does not exist under the local machine, so the second name is
  // read under the current user.
  EXPECT_EQ(level_, Compute(FromRegistry(RootMachineIfWritable, u"MachineValue\\UserValue")));
  LanguageBlockModel unsplit = FromRegistry(RootMachineIfWritable, u"UserValue");
  EXPECT_EQ(level_, Compute(unsplit)) << "a name without backslash is used for both";
  LanguageBlockModel m = FromRegistry(RootMachineIfWritable, u"MachineValue\\UserValue");
  // The bytes are kept here instead of inside Compute, where they would be gone on return, so that
  // the value name can be read again after the call.
  Bytes body = EncodeLanguageBlock(m);
  ComputeDefaultInstallDir(LanguageBlock{body.data(), body.size()});
  EXPECT_EQ(u"MachineValue\\UserValue",
            TextToString(LanguageBlock{body.data(), body.size()}.FolderRegistryValue()))
      << "the value name is restored";
}

TEST_F(DefaultFolder, RememberedInAnIniFile) {
  std::wstring ini = folder_ / L"fern.ini";
  WritePrivateProfileStringW(L"Setup", L"Folder", level_.c_str(), ini.c_str());
  LanguageBlockModel m = LanguageModel();
  m.folderIniFile = U16(ini);
  m.folderIniSection = u"Setup";
  m.folderIniKey = u"Folder";
  EXPECT_EQ(level_, Compute(m));

  m.folderIniKey = u"Missing";
  EXPECT_EQ(L"C:\\Program Files\\Fern", Compute(m)) << "a missing key leaves the default";

  // The registry is asked first.
  Remember(L"Folder", level_ + L"\\Level");
  // The INI file still names level_ while the registry names the folder Level inside it, so the
  // result tells which source won.
  LanguageBlockModel both = FromRegistry(RootCurrentUser, u"Folder");
  both.folderIniFile = U16(ini);
  both.folderIniSection = u"Setup";
  both.folderIniKey = u"Folder";
  EXPECT_EQ(level_ + L"\\Level", Compute(both));
}

TEST_F(DefaultFolder, NormalizePathCase) {
  std::wstring base = level_ + L"\\Level";
  struct Case {
    std::wstring in;
    std::wstring out;
  };
  std::wstring drive = base.substr(0, 2);
  // The last two inputs must come back fully lowered: a missing level keeps the levels before it
  // from being corrected too, and lev* would match Level if the star reached a directory search.
  const Case cases[] = {
      {Lower(base), Lower(drive) + base.substr(2)},
      {Lower(base) + L"\\", Lower(drive) + base.substr(2) + L"\\"},
      {Lower(base) + L"\\missing", Lower(base) + L"\\missing"},  // unchanged when a level is missing
      {Lower(level_) + L"\\lev*", Lower(level_) + L"\\lev*"},    // no wildcard lookups
  };
  for (const Case& c : cases) {
    wchar_t path[MAX_PATH];
    lstrcpyW(path, c.in.c_str());
    NormalizePathCase(path);
    EXPECT_EQ(c.out, std::wstring(path)) << std::string(c.in.begin(), c.in.end());
  }
}

// ---- The user's language ------------------------------------------------------

class UserLanguage : public PackageTest {};

TEST_F(UserLanguage, GermanEnvironment) {
  // Run by the Package_messages_german test with LANG=de_DE.UTF-8.
  const char* expected = std::getenv("QF_EXPECT_LANGID");
  if (!expected) GTEST_SKIP() << "runs in the German environment only";
  ASSERT_EQ(std::strtoul(expected, nullptr, 0), GetUserDefaultLangID()) << "Wine took the language from LANG";

  SetupFile f;
  f.Marker()
      .Chunk(ChunkId::SetupHeader, Header())
      .Chunk(ChunkId::LanguageBlock, Language(u"#Lang=0x409#English"))
      .Chunk(ChunkId::LanguageBlock, Language(u"#Lang=0x407#Deutsch"))
      .Data({});
  ASSERT_TRUE(Load(f));
  // No SelectLanguage call comes before this, so the index is the loader's own. German is the
  // second block, so a fallback to 0 cannot pass for a match.
  EXPECT_EQ(1, runControl.currentLanguage);
  EXPECT_STREQ(L"Fern Setup (#Lang=0x407#Deutsch)", GetMessageText(7, 0));
}

}  // namespace

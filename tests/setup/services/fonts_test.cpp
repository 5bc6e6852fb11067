// Fonts under Wine: full names read from TrueType files that the tests put
// together table by table, and real fonts added to the system and removed
// again, with their values under the Fonts key.
#include "services/fonts.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "setup/services/truetype_fixture.h"
#include "setup/base/wine_fixtures.h"
#include "base/runcontrol.h"
#include "support/runtime_state.h"

namespace {

using namespace qftest::truetype;

// ---- The system's view ----------------------------------------------------------

const wchar_t kFontsKeyNT[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
// Expected to hold the value when runControl.isNT is false. TearDown clears both keys, because a
// test may write under either one.
const wchar_t kFontsKey9x[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";

// The values of a Fonts key whose data is fileName.
std::map<std::wstring, std::wstring> ValuesFor(const wchar_t* keyName, const std::wstring& fileName) {
  // Maps value name to data, so a test can compare both in one check. A key that cannot be opened
  // gives the same empty map as a key without a match.
  std::map<std::wstring, std::wstring> found;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return found;
  for (DWORD i = 0;; ++i) {
    wchar_t name[1024];
    wchar_t data[1024] = {};
    // RegEnumValueW overwrites both sizes with what it found, so they are set again on each turn.
    // The data size leaves out the last character: 2046 of 2048 bytes, so the zeroed array stays
    // terminated even if the stored string is not.
    DWORD nameChars = 1024, dataBytes = sizeof(data) - sizeof(wchar_t), type = 0;
    LONG r =
        RegEnumValueW(key, i, name, &nameChars, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataBytes);
    // Other errors do not end the loop: a value too long for the buffers gives ERROR_MORE_DATA and
    // is passed over.
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r == ERROR_SUCCESS && type == REG_SZ && fileName == data) found[name] = data;
  }
  RegCloseKey(key);
  return found;
}

void DeleteValuesFor(const wchar_t* keyName, const std::wstring& fileName) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  // ValuesFor has finished its enumeration and returned a copy before the first deletion. Deleting
  // while enumerating would shift the indexes and skip values.
  for (const auto& [name, data] : ValuesFor(keyName, fileName)) RegDeleteValueW(key, name.c_str());
  RegCloseKey(key);
}

// Called for a font that matches the request, so being called at all is the answer. Returning 0
// ends the enumeration after the first match.
int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool FamilyExists(const std::wstring& family) {
  HDC dc = GetDC(nullptr);
  LOGFONTW wanted = {};
  wanted.lfCharSet = DEFAULT_CHARSET;
  // LF_FACESIZE is 32, so a family name beyond 31 characters would be cut here and no longer
  // match. Keep the tag and family together below that.
  lstrcpynW(wanted.lfFaceName, family.c_str(), LF_FACESIZE);
  bool found = false;
  EnumFontFamiliesExW(dc, &wanted, NoteFamily, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

std::wstring Wide(const std::string& ascii) {
  // Widens character by character, which is right for ASCII alone. Where char is signed, the byte
  // E9 would become FFE9; names with such bytes go through FromAnsi.
  return std::wstring(ascii.begin(), ascii.end());
}

// What the ANSI code page makes of bytes.
std::wstring FromAnsi(const std::string& bytes) {
  wchar_t out[2048];
  // With an explicit length no terminator is written, so n counts exactly the converted
  // characters.
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), out, 2048);
  return std::wstring(out, size_t(n));
}

std::wstring FullNameOf(const std::wstring& path) {
  // Filled with # so that an expected empty name has to be written by ReadFontFullName and cannot
  // have been there before.
  std::vector<wchar_t> buffer(kFontNameChars + 8, L'#');
  ReadFontFullName(path.c_str(), buffer.data());
  return buffer.data();
}

// ---- Reading the full name ------------------------------------------------------

TEST(FontFullName, FromTheTablesAsTheyStand) {
  qftest::FreshFolder folder(L"fontname");
  std::vector<Table> dummies39;
  // 100 to 138 makes 39 tables, d100 to d138. Three digits keep each tag at the four characters of
  // a TrueType table tag.
  for (int i = 100; i < 139; ++i) {
    std::string tag = std::to_string(i);
    dummies39.push_back({tag.insert(0, 1, 'd'), "x"});
  }
  std::vector<Table> dummies40 = dummies39;
  // With one more dummy the name table moves from entry 40 to entry 41, where the reader is
  // expected to have stopped looking.
  dummies40.push_back({"d139", "x"});
  // Takes the tables by value, so the dummy lists stay as they are.
  auto withName = [](std::vector<Table> tables, const std::vector<NameRecord>& names) {
    tables.push_back({"name", NameTable(names)});
    return tables;
  };
  // Has to be longer than the cut. The suffix " (TrueType)" takes 11 characters and the terminator
  // one, hence the expected length of kFontNameChars - 12.
  const std::string longName(600, 'L');
  // The cuts follow the TrueType layout: a 12-byte header, then 16 bytes for a directory entry. 12
  // + 16 * 3 leaves three entries. With a single table the directory ends at byte 28, so a cut at
  // 40 leaves at most 12 bytes of the name table, less than its 6-byte header and one 12-byte
  // record.
  struct Case {
    const char* what;
    std::string file;
    std::wstring expected;
  } cases[] = {
      {"the last Macintosh full name wins; other platforms and names do not count",
       FontFile(LoadableTables({{1, 4, "First"},
                                {3, 4, "Unicode Full"},
                                {1, 1, "Family"},
                                {1, 4, "Second"},
                                {1, 4, "Last One"},
                                {3, 4, "Unicode Again"}})),
       L"Last One"},
      {"no Macintosh full name", FontFile(LoadableTables({{3, 4, "Unicode Full"}, {1, 1, "Family"}})), L""},
      {"bytes taken in the ANSI code page", FontFile({{"name", NameTable({{1, 4, "Caf\xE9 \xC6on"}})}}),
       FromAnsi("Caf\xE9 \xC6on")},
      {"name table as the 40th entry", FontFile(withName(dummies39, {{1, 4, "Fortieth"}})), L"Fortieth"},
      {"name table as the 41st entry", FontFile(withName(dummies40, {{1, 4, "Too Far"}})), L""},
      {"cut so that the suffix fits", FontFile({{"name", NameTable({{1, 4, longName}})}}),
       std::wstring(kFontNameChars - 12, L'L')},
      {"a string that cannot be read keeps the name before it",
       FontFile({{"name", NameTable({{1, 4, "Readable"}, {1, 4, "Gone", true}})}}), L"Readable"},
      {"empty name", FontFile({{"name", NameTable({{1, 4, ""}})}}), L""},
      {"directory cut short", FontFile(LoadableTables({{1, 4, "Cut"}})).substr(0, 12 + 16 * 3), L""},
      {"name table cut short",
       FontFile({{"name", NameTable({{1, 4, "Cut"}, {1, 4, "Short"}})}}).substr(0, 40), L""},
      {"not a font at all", "hello", L""},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::wstring path = folder / (L"font" + std::to_wstring(n++) + L".ttf");
    ASSERT_TRUE(qftest::WriteTestFile(path, c.file));
    EXPECT_EQ(FullNameOf(path), c.expected) << c.what;
  }
  EXPECT_EQ(FullNameOf(folder / L"missing.ttf"), L"");
}

// ---- Adding and removing fonts --------------------------------------------------

class FontInstall : public testing::Test {
 protected:
  void SetUp() override {
    ResetRuntimeForTests();
    runControl.isNT = true;
    tag_ = qftest::UniqueTag(L"QFTest");
  }
  void TearDown() override {
    // Runs even for fonts the test has removed already; a second removal merely fails. folder_ is
    // destroyed after TearDown, so the fonts are let go before their files are deleted.
    for (const std::wstring& path : added_) RemoveFontResourceW(path.c_str());
    for (const std::wstring& file : files_) {
      DeleteValuesFor(kFontsKeyNT, file);
      DeleteValuesFor(kFontsKey9x, file);
    }
    ResetRuntimeForTests();
  }

  // A loadable font of family "<tag> <family>" with the given Macintosh full
  // name (none when empty).
  std::wstring MakeFont(const std::string& family, const std::string& fullName) {
    std::string familyName = std::string(tag_.begin(), tag_.end()) + " " + family;
    std::wstring file = Wide(family) + L"-" + tag_ + L".ttf";
    std::wstring path = folder_ / file;
    // EXPECT and not ASSERT, because the fatal form cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(qftest::WriteTestFile(path, LoadableFont(familyName, fullName)));
    // Noted before the caller adds the font, so TearDown cleans up wherever the test stops.
    added_.push_back(path);
    files_.push_back(file);
    return path;
  }
  // Must build the same text as familyName in MakeFont, or FamilyExists looks for the wrong
  // family.
  std::wstring Family(const std::string& family) const { return tag_ + L" " + Wide(family); }

  qftest::FreshFolder folder_{L"fonts"};
  std::wstring tag_;
  std::vector<std::wstring> added_, files_;
};

TEST_F(FontInstall, AddedWithItsValueAndRemovedAgain) {
  std::string fullName = "Quillfern Test Full " + std::to_string(GetCurrentProcessId());
  std::wstring path = MakeFont("Sans", fullName);
  // The value's data is expected to be the bare file name, and ValuesFor compares the whole data,
  // so the folder is cut off.
  std::wstring file = path.substr(path.rfind(L'\\') + 1);
  // Without this the check after AddFont would prove nothing.
  ASSERT_FALSE(FamilyExists(Family("Sans")));

  AddFont(path.c_str());
  EXPECT_TRUE(FamilyExists(Family("Sans")));
  std::map<std::wstring, std::wstring> expected = {{Wide(fullName) + L" (TrueType)", file}};
  EXPECT_EQ(ValuesFor(kFontsKeyNT, file), expected);

  RemoveFont(path.c_str());
  EXPECT_FALSE(FamilyExists(Family("Sans")));
  EXPECT_TRUE(ValuesFor(kFontsKeyNT, file).empty());
}

TEST_F(FontInstall, WithoutAFullNameTheFontIsAddedButNotListed) {
  std::wstring path = MakeFont("Nameless", "");
  std::wstring file = path.substr(path.rfind(L'\\') + 1);
  AddFont(path.c_str());
  EXPECT_TRUE(FamilyExists(Family("Nameless")));
  EXPECT_TRUE(ValuesFor(kFontsKeyNT, file).empty());
  // Both keys are searched by file name, since without a full name there is no value name to look
  // for.
  EXPECT_TRUE(ValuesFor(kFontsKey9x, file).empty());
  RemoveFont(path.c_str());
  EXPECT_FALSE(FamilyExists(Family("Nameless")));
}

TEST_F(FontInstall, TheKeyFollowsTheSystemFamily) {
  for (bool nt : {true, false}) {
    // Changes the flag and not the system underneath, so the choice of key has to come from
    // runControl.
    runControl.isNT = nt;
    std::string fullName = std::string("Quillfern Family Test ") + (nt ? "NT" : "9x");
    std::wstring path = MakeFont(nt ? "NT" : "Nine", fullName);
    std::wstring file = path.substr(path.rfind(L'\\') + 1);
    AddFont(path.c_str());
    std::map<std::wstring, std::wstring> expected = {{Wide(fullName) + L" (TrueType)", file}};
    EXPECT_EQ(ValuesFor(nt ? kFontsKeyNT : kFontsKey9x, file), expected) << nt;
    // The file name differs between the two turns, so what the first turn wrote cannot be counted
    // in the second.
    EXPECT_TRUE(ValuesFor(nt ? kFontsKey9x : kFontsKeyNT, file).empty()) << nt;
    RemoveFont(path.c_str());
    EXPECT_TRUE(ValuesFor(nt ? kFontsKeyNT : kFontsKey9x, file).empty()) << nt;
  }
}

}  // namespace

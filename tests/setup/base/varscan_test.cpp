// The variable scanner and the value rules, with fixed sources, in both trees
// (the host tree runs them under the sanitizers).
#include "base/varscan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::string Show(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else {
      char hex[16];
      snprintf(hex, sizeof hex, "\\u%04X", unsigned(c));
      out += hex;
    }
  }
  return out;
}

// Fixed sources: raw folders as a shell would answer them (with or without a
// trailing backslash), a date, and the run-control texts.
struct FakeSources {
  std::map<uint32_t, std::u16string> folders = {
      {FolderWindows, u"C:\\windows"},        {FolderSystem, u"C:\\windows\\system32\\"},
      {FolderTemp, u"C:\\users\\jo\\Temp\\"}, {FolderAllUsers, u"D:\\"},
      {16, u"C:\\users\\jo\\Desktop\\"},      {26, u"C:\\users\\jo\\AppData\\Roaming"},
      // FolderProgramFiles missing: the token stays.
  };
  unsigned year = 2024, month = 3, day = 5;
  int dateReads = 0;
  std::u16string installDir = u"C:\\Program Files\\App\\";
  std::u16string packagePath = u"E:\\media\\setup.exe";
  std::vector<uint8_t> userInfo = std::vector<uint8_t>(kUserInfoBlockBytes, 0);
  bool haveBuffers = true;

  VariableSources sources() {
    VariableSources s = {};
    s.specialFolder = [](uint32_t id, char16_t* buffer, void* context) {
      auto& self = *static_cast<FakeSources*>(context);
      auto it = self.folders.find(id);
      if (it == self.folders.end()) return false;
      std::char_traits<char16_t>::copy(buffer, it->second.c_str(), it->second.size() + 1);
      return true;
    };
    s.localDate = [](unsigned* y, unsigned* m, unsigned* d, void* context) {
      auto& self = *static_cast<FakeSources*>(context);
      ++self.dateReads;
      *y = self.year;
      *m = self.month;
      *d = self.day;
    };
    s.context = this;
    if (haveBuffers) {
      s.installDir = installDir.c_str();
      s.packagePath = packagePath.c_str();
      s.userInfo = userInfo.data();
    }
    return s;
  }

  std::u16string Expand(const std::u16string& text, size_t capacity = kVariableWorkChars) {
    VariableSources s = sources();
    std::vector<char16_t> work(capacity + 1, u'~');
    size_t n = ExpandVariableText(work.data(), capacity, text.c_str(), &ResolveVariableFromSources, &s);
    std::u16string out(work.data());
    EXPECT_EQ(out.size(), n) << "the answered length is what was written";
    return out;
  }
};

TEST(VariableScan, Expansions) {
  FakeSources fake;
  StoreUserInfoValue(fake.userInfo.data(), UserInfoName, u"Jo #Desktop#", 12);
  struct Case {
    std::u16string in;
    std::u16string out;
  };
  const Case cases[] = {
      {u"", u""},
      {u"plain text", u"plain text"},
      // Names fold A to Z only; the install folder loses its backslash.
      {u"#InstallDir#\\bin", u"C:\\Program Files\\App\\bin"},
      {u"#installdir#\\bin", u"C:\\Program Files\\App\\bin"},
      {u"#INSTALLDIR#", u"C:\\Program Files\\App"},
      {u"#\u0131nstallDir#", u"#\u0131nstallDir#"},  // dotless i is no I
      {u"#Des\u212Atop#", u"#Des\u212Atop#"},        // the Kelvin sign is no K
      // Folders: one trailing backslash goes, a root keeps it.
      {u"#TempDir#", u"C:\\users\\jo\\Temp"},
      {u"#Windows#", u"C:\\windows"},
      {u"#System#\\x", u"C:\\windows\\system32\\x"},
      {u"#AllUsersDir#", u"D:\\"},
      {u"#AllUsersDir#\\x", u"D:\\\\x"},
      // A folder that cannot be had keeps its token; so does an unknown name.
      {u"#Program Files#\\App", u"#Program Files#\\App"},
      {u"#ProgramFiles#", u"#ProgramFiles#"},
      {u"#Desktop #", u"#Desktop #"},
      {u"#Nothing#x#Desktop#", u"#Nothing#xC:\\users\\jo\\Desktop"},
      // Number signs: lone ones stay, pairs are tokens, values are not scanned again.
      {u"#", u"#"},
      {u"##", u"##"},
      {u"###", u"###"},
      {u"a#b", u"a#b"},
      {u"#Desktop", u"#Desktop"},
      {u"50# off #InstallDir#", u"50# off #InstallDir#"},
      {u"#Windows#Desktop#", u"C:\\windowsDesktop#"},
      {u"#Windows##TempDir#", u"C:\\windowsC:\\users\\jo\\Temp"},
      {u"x#Windows#y#TempDir#z", u"xC:\\windowsyC:\\users\\jo\\Tempz"},
      {u"#UserName#", u"Jo #Desktop#"},
      {u"[#UserCompany#]", u"[]"},  // never entered
      {u"#SourceDir#\\data.bin", u"E:\\media\\data.bin"},
      // Dates: no leading zeros.
      {u"#Date#/#Year#/#Month#/#Day#", u"20240305/2024/3/5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.in));
    EXPECT_EQ(Show(c.out), Show(fake.Expand(c.in)));
  }
}

TEST(VariableScan, ValuesFollowTheirSources) {
  FakeSources fake;
  // A drive root keeps its backslash, so a following one doubles.
  fake.installDir = u"D:\\";
  EXPECT_EQ("D:\\\\x", Show(fake.Expand(u"#InstallDir#\\x")));
  fake.installDir = u"abc\\";  // longer than three characters
  EXPECT_EQ("abc", Show(fake.Expand(u"#InstallDir#")));
  fake.installDir = u"";
  EXPECT_EQ("[]", Show(fake.Expand(u"[#InstallDir#]")));

  // The source folder never ends in a backslash, except for a path without one.
  fake.packagePath = u"C:\\setup.exe";
  EXPECT_EQ("C:", Show(fake.Expand(u"#SourceDir#")));
  fake.packagePath = u"setup.exe";
  EXPECT_EQ("setup.exe", Show(fake.Expand(u"#SourceDir#")));
  fake.packagePath = u"\\\\server\\share\\dir\\";
  EXPECT_EQ("\\\\server\\share\\dir", Show(fake.Expand(u"#SourceDir#")));

  // 10 December, and the local time is read once per date token.
  fake.month = 12;
  fake.day = 10;
  fake.dateReads = 0;
  EXPECT_EQ("20241210 12 10", Show(fake.Expand(u"#Date# #Month# #Day#")));
  EXPECT_EQ(3, fake.dateReads);
  EXPECT_EQ(0u, DateVariableValue(VariableInstallDir, 2024, 1, 1));

  // Before start-up has its buffers, the run-control values are empty.
  fake.haveBuffers = false;
  EXPECT_EQ("[||]", Show(fake.Expand(u"[#InstallDir#|#SourceDir#|#UserName#]")));

  // A folder the system answers with 259 characters and a backslash.
  fake.folders[16] = std::u16string(258, u'x') + u"\\";
  EXPECT_EQ(Show(std::u16string(258, u'x')), Show(fake.Expand(u"#Desktop#")));
}

TEST(VariableScan, CutAtCapacityNeverWritesBeyond) {
  FakeSources fake;
  const std::u16string text = u"a#Windows#b#TempDir##Nope#c#InstallDir#d#";
  const std::u16string full = fake.Expand(text);
  ASSERT_EQ("aC:\\windowsbC:\\users\\jo\\Temp#Nope#cC:\\Program Files\\Appd#", Show(full));
  VariableSources s = fake.sources();
  constexpr size_t kGuard = 16;
  for (size_t capacity = 0; capacity <= full.size() + 2; ++capacity) {
    SCOPED_TRACE(capacity);
    std::vector<char16_t> area(capacity + kGuard, u'~');
    size_t n = ExpandVariableText(area.data(), capacity, text.c_str(), &ResolveVariableFromSources, &s);
    if (capacity == 0) {
      EXPECT_EQ(0u, n);
    } else {
      size_t expected = std::min(full.size(), capacity - 1);
      EXPECT_EQ(expected, n);
      EXPECT_EQ(Show(full.substr(0, expected)), Show(std::u16string(area.data(), n)));
      EXPECT_EQ(0, area[n]);
    }
    for (size_t i = capacity; i < area.size(); ++i) ASSERT_EQ(u'~', area[i]) << "written at " << i;
  }

  // The real work area: a text whose expansion is longer is cut to fit it.
  std::u16string huge;
  while (huge.size() < kVariableWorkChars) huge += u"#Windows#";
  std::vector<char16_t> area(kVariableWorkChars + kGuard, u'~');
  size_t n =
      ExpandVariableText(area.data(), kVariableWorkChars, huge.c_str(), &ResolveVariableFromSources, &s);
  EXPECT_EQ(kVariableWorkChars - 1, n);
  EXPECT_EQ(0, area[n]);
  for (size_t i = kVariableWorkChars; i < area.size(); ++i) ASSERT_EQ(u'~', area[i]);
  // Values are cut too, not only plain text.
  EXPECT_EQ(u'C', area[0]);
  EXPECT_EQ(Show(u"C:\\windows"), Show(std::u16string(area.data() + 10 * 1000, 10)));

  // A null source is the empty text; a resolver that knows nothing keeps every token.
  EXPECT_EQ(0u, ExpandVariableText(area.data(), 8, nullptr, &ResolveVariableFromSources, &s));
  EXPECT_EQ(0, area[0]);
  EXPECT_EQ(5u, ExpandVariableText(area.data(), 8, u"#Day#", nullptr, nullptr));
}

TEST(VariableScan, ProfilePathCuts) {
  auto run = [](std::u16string path, auto op) {
    std::vector<char16_t> buffer(40, u'~');
    std::char_traits<char16_t>::copy(buffer.data(), path.c_str(), path.size() + 1);
    bool ok = op(buffer.data());
    return std::make_pair(ok, Show(std::u16string(buffer.data())));
  };
  using R = std::pair<bool, std::string>;
  auto containing = [](char16_t* p) {
    CutToContainingFolder(p);
    return true;
  };
  EXPECT_EQ(R(true, "C:\\"), run(u"C:\\Documents", containing));
  EXPECT_EQ(R(true, "C:\\Users\\Public"), run(u"C:\\Users\\Public\\Documents", containing));
  EXPECT_EQ(R(true, "c:\\"), run(u"Documents", containing));

  EXPECT_EQ(R(true, "C:\\u"), run(u"C:\\u\\AppData", CutAtLastBackslash));
  EXPECT_EQ(R(false, "AppData"), run(u"AppData", CutAtLastBackslash));

  auto local = [](char16_t* p) { return ReplaceLastComponent(p, u"\\Local\\Data", 40); };
  EXPECT_EQ(R(true, "C:\\u\\Local\\Data"), run(u"C:\\u\\AppData", local));
  EXPECT_EQ(R(false, "AppData"), run(u"AppData", local));
  auto tooLong = [](char16_t* p) { return ReplaceLastComponent(p, u"\\Local\\Data", 15); };
  EXPECT_EQ(R(false, "C:\\u\\AppData"), run(u"C:\\u\\AppData", tooLong));

  auto under = [](char16_t* p) { return AppendToFolder(p, u"All Users", 40); };
  EXPECT_EQ(R(true, "C:\\windows\\All Users"), run(u"C:\\windows", under));
  EXPECT_EQ(R(true, "C:\\All Users"), run(u"C:\\", under));
  auto underTight = [](char16_t* p) { return AppendToFolder(p, u"All Users", 20); };
  EXPECT_EQ(R(false, "C:\\windows"), run(u"C:\\windows", underTight));
  auto underExact = [](char16_t* p) { return AppendToFolder(p, u"All Users", 21); };
  EXPECT_EQ(R(true, "C:\\windows\\All Users"), run(u"C:\\windows", underExact));

  char16_t out[8];
  EXPECT_EQ(7u, FolderOfPath(u"C:\\abcdefgh\\x", out, 8));  // cut to fit
  EXPECT_EQ("C:\\abcd", Show(out));
}

TEST(VariableScan, UserInfoBlock) {
  std::vector<uint8_t> block(kUserInfoBlockBytes, 0);
  char16_t out[kUserInfoValueChars + 1];
  EXPECT_EQ(0u, ReadUserInfoValue(block.data(), UserInfoName, out));
  EXPECT_EQ(0, out[0]);

  // A long name keeps its first 255 characters; the company is separate.
  std::u16string longName(300, u'n');
  longName[254] = u'Z';
  StoreUserInfoValue(block.data(), UserInfoName, longName.c_str(), longName.size());
  StoreUserInfoValue(block.data(), UserInfoCompany, u"Firm", 4);
  ASSERT_EQ(255u, ReadUserInfoValue(block.data(), UserInfoName, out));
  EXPECT_EQ(Show(longName.substr(0, 255)), Show(out));
  EXPECT_EQ(4u, ReadUserInfoValue(block.data(), UserInfoCompany, out));
  EXPECT_EQ("Firm", Show(out));

  // Storing again replaces the whole value, however short.
  StoreUserInfoValue(block.data(), UserInfoName, u"Al", 2);
  EXPECT_EQ(2u, ReadUserInfoValue(block.data(), UserInfoName, out));
  EXPECT_EQ("Al", Show(out));

  // Exactly the stored count is taken (the text need not end there).
  StoreUserInfoValue(block.data(), UserInfoCompany, u"Firmament", 4);
  EXPECT_EQ(4u, ReadUserInfoValue(block.data(), UserInfoCompany, out));
  EXPECT_EQ("Firm", Show(out));

  EXPECT_EQ(0u, ReadUserInfoValue(nullptr, UserInfoName, out));
}

}  // namespace

// Variables under Wine: the special folders against the shell's own answers
// (through the wide and the narrow table), the fallbacks of each folder with a
// shell that fails, the registry folders, the run-control values, dates
// against the local time, and the ExpandVariables interface.
#include "base/variables.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <set>
#include <string>
#include <vector>

#include "setup/base/wine_fixtures.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "support/runtime_state.h"

namespace {

std::string Show(const std::wstring& text) {
  return std::string(text.begin(), text.end());
}

std::wstring WithoutBackslash(std::wstring path) {
  if (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

std::wstring Parent(const std::wstring& path) {
  size_t cut = path.rfind(L'\\');
  return cut == std::wstring::npos ? path : path.substr(0, cut);
}

// The shell's answer through its other interface.
std::wstring ShellFolderPath(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return L"";
  return path;
}

std::wstring WindowsFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetWindowsDirectoryW(path, MAX_PATH);
  return path;
}

std::wstring Expand(const std::wstring& text) {
  size_t length = ExpandVariables(nullptr, text.c_str(), kVariableWorkChars);
  std::vector<wchar_t> out(length + 1, L'~');
  EXPECT_EQ(length, ExpandVariables(out.data(), text.c_str(), length + 1));
  return out.data();
}

// Faults put into the table. Only the shell paths listed in allowedPaths
// come through; the rest fail as on a system without those folders.
decltype(&::SHGetPathFromIDListW) realGetPath;
std::set<std::wstring> allowedPaths;
BOOL WINAPI SelectiveGetPath(PCIDLIST_ABSOLUTE list, LPWSTR path) {
  if (realGetPath(list, path) && allowedPaths.count(path)) return TRUE;
  path[0] = 0;
  return FALSE;
}

decltype(&::RegQueryValueExW) realQueryValue;
LONG WINAPI QueryWithoutCommonFiles(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                    LPDWORD bytes) {
  if (name && std::wstring(name) == L"CommonFilesDir") return ERROR_FILE_NOT_FOUND;
  return realQueryValue(key, name, reserved, type, data, bytes);
}

LONG WINAPI OpenDenied(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY) {
  return ERROR_ACCESS_DENIED;
}

class VariablesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ResetRuntimeForTests();
    runControl.isNT = true;
    if (GetParam())
      SelectSysApi();  // the shell library's wide folder functions
    else
      SelectNarrowSysApiForTests();
    qftest::UseWorkBuffers();
  }
  void TearDown() override { ResetRuntimeForTests(); }
  qftest::SysApiGuard guard_;
};

INSTANTIATE_TEST_SUITE_P(Tables, VariablesTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Wide" : "Narrow"; });

TEST_P(VariablesTest, SpecialFoldersAreWhatTheSystemAnswers) {
  wchar_t path[MAX_PATH];
  ::GetSystemDirectoryW(path, MAX_PATH);
  std::wstring system = path;
  ::GetTempPathW(MAX_PATH, path);
  std::wstring temp = path;
  ASSERT_EQ(L'\\', temp.back());

  struct Case {
    const wchar_t* token;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"#Windows#", WindowsFolder()},
      {L"#System#", system},
      {L"#CommonFiles#", ShellFolderPath(CSIDL_PROGRAM_FILES_COMMON)},
      {L"#Program Files#", ShellFolderPath(CSIDL_PROGRAM_FILES)},
      {L"#MyDocuments#", ShellFolderPath(CSIDL_PERSONAL)},
      {L"#Desktop#", ShellFolderPath(CSIDL_DESKTOPDIRECTORY)},
      {L"#AppData#", ShellFolderPath(CSIDL_APPDATA)},
      {L"#LocalAppData#", ShellFolderPath(CSIDL_LOCAL_APPDATA)},
      {L"#UserDir#", ShellFolderPath(CSIDL_PROFILE)},
      {L"#TempDir#", temp},  // never with its trailing backslash
      {L"#AllUsersAppData#", ShellFolderPath(CSIDL_COMMON_APPDATA)},
      {L"#AllUsersDocuments#", ShellFolderPath(CSIDL_COMMON_DOCUMENTS)},
      {L"#AllUsersDesktop#", ShellFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY)},
      {L"#AllUsersDir#", Parent(ShellFolderPath(CSIDL_COMMON_DOCUMENTS))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.token));
    ASSERT_FALSE(c.expected.empty());
    EXPECT_EQ(Show(WithoutBackslash(c.expected)), Show(Expand(c.token)));
    EXPECT_EQ(Show(WithoutBackslash(c.expected) + L"\\x"), Show(Expand(std::wstring(c.token) + L"\\x")));
  }

  // Shell folders outside the table answer too, for the other callers.
  ASSERT_TRUE(GetShellFolder(path, CSIDL_FONTS));
  EXPECT_EQ(Show(ShellFolderPath(CSIDL_FONTS)), Show(path));
  ASSERT_TRUE(GetSpecialFolder(path, CSIDL_FONTS));
  EXPECT_EQ(Show(ShellFolderPath(CSIDL_FONTS)), Show(path));
  // A number the shell has no folder for: nothing, and an empty buffer.
  path[0] = L'x';
  EXPECT_FALSE(GetSpecialFolder(path, 0x7F));
  EXPECT_EQ(0, path[0]);
  path[0] = L'x';
  EXPECT_FALSE(GetShellFolder(path, 0x7F));
  EXPECT_EQ(0, path[0]);
  EXPECT_EQ(L"#NoSuchFolder#", Expand(L"#NoSuchFolder#"));
}

TEST_P(VariablesTest, FallbacksWhenTheShellHasNoFolders) {
  realGetPath = sysApi.SHGetPathFromIDListW;
  sysApi.SHGetPathFromIDListW = &SelectiveGetPath;
  const std::wstring w = WindowsFolder();
  const std::wstring appData = ShellFolderPath(CSIDL_APPDATA);
  const std::wstring user = Parent(appData);   // the folder above application data
  const std::wstring profiles = Parent(user);  // and the one above that
  ASSERT_NE(std::wstring::npos, profiles.find(L'\\'));

  struct Case {
    bool nt;
    bool withAppData;  // the shell still answers for the application-data folder
    const wchar_t* token;
    std::wstring expected;
  };
  const Case cases[] = {
      // 9x family: below the Windows folder, whatever the shell answers.
      {false, false, L"#AppData#", w + L"\\Application Data"},
      {false, false, L"#LocalAppData#", w + L"\\Application Data"},
      {false, true, L"#LocalAppData#", w + L"\\Application Data"},
      {false, true, L"#UserDir#", w},
      {false, false, L"#AllUsersAppData#", w + L"\\All Users\\Application Data"},
      {false, false, L"#AllUsersDocuments#", w + L"\\All Users\\Documents"},
      {false, true, L"#AllUsersDesktop#", w + L"\\All Users\\Desktop"},
      {false, true, L"#AllUsersDir#", w + L"\\All Users"},
      // NT family without any shell folder: the old profiles folder.
      {true, false, L"#AppData#", w + L"\\Profiles\\Administrator\\Application Data"},
      {true, false, L"#LocalAppData#", w + L"\\Profiles\\Administrator\\Local Settings\\Application Data"},
      {true, false, L"#UserDir#", L"c:\\"},
      {true, false, L"#AllUsersAppData#", w + L"\\Profiles\\All Users\\Application Data"},
      {true, false, L"#AllUsersDocuments#", w + L"\\Profiles\\All Users\\Documents"},
      {true, false, L"#AllUsersDesktop#", w + L"\\Profiles\\All Users\\Desktop"},
      {true, false, L"#AllUsersDir#", w + L"\\Profiles\\All Users"},
      // NT family with only the application-data folder: derived from it.
      {true, true, L"#AppData#", appData},
      {true, true, L"#LocalAppData#", user + L"\\Local Settings\\Application Data"},
      {true, true, L"#UserDir#", user},
      {true, true, L"#AllUsersAppData#", profiles + L"\\All Users\\Application Data"},
      {true, true, L"#AllUsersDocuments#", profiles + L"\\All Users\\Documents"},
      {true, true, L"#AllUsersDesktop#", profiles + L"\\All Users\\Desktop"},
      {true, true, L"#AllUsersDir#", profiles + L"\\All Users"},
      // Folders without a fallback keep their tokens.
      {true, false, L"#MyDocuments#\\x", L"#MyDocuments#\\x"},
      {false, true, L"#Desktop#", L"#Desktop#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.token) + (c.nt ? " NT" : " 9x") + (c.withAppData ? " with AppData" : ""));
    runControl.isNT = c.nt;
    allowedPaths.clear();
    if (c.withAppData) allowedPaths.insert(appData);
    EXPECT_EQ(Show(c.expected), Show(Expand(c.token)));
  }

  // The shared documents answer alone: #AllUsersDir# is their parent folder.
  allowedPaths = {ShellFolderPath(CSIDL_COMMON_DOCUMENTS)};
  EXPECT_EQ(Show(Parent(*allowedPaths.begin())), Show(Expand(L"#AllUsersDir#")));
}

TEST_P(VariablesTest, MachineFoldersFromTheRegistry) {
  const std::wstring programFiles = ShellFolderPath(CSIDL_PROGRAM_FILES);
  realQueryValue = sysApi.RegQueryValueExW;
  sysApi.RegQueryValueExW = &QueryWithoutCommonFiles;
  EXPECT_EQ(Show(programFiles + L"\\Common Files"), Show(Expand(L"#CommonFiles#")));
  EXPECT_EQ(Show(programFiles), Show(Expand(L"#Program Files#")));

  // A key that cannot be opened resolves neither; the tokens stay.
  sysApi.RegOpenKeyExW = &OpenDenied;
  EXPECT_EQ("#Program Files#\\App;#CommonFiles#", Show(Expand(L"#Program Files#\\App;#CommonFiles#")));
}

TEST_P(VariablesTest, RunControlValues) {
  wcscpy(workBuffers.InstallDir, L"C:\\Program Files\\App\\");
  EXPECT_EQ("C:\\Program Files\\App\\bin", Show(Expand(L"#installdir#\\bin")));
  // Read at the moment of use: a changed folder shows at once.
  wcscpy(workBuffers.InstallDir, L"D:\\");
  EXPECT_EQ("D:\\\\x", Show(Expand(L"#InstallDir#\\x")));

  wcscpy(workBuffers.packagePath, L"E:\\media\\setup.exe");
  EXPECT_EQ("E:\\media\\data.bin", Show(Expand(L"#SourceDir#\\data.bin")));

  EXPECT_EQ("[|]", Show(Expand(L"[#UserName#|#UserCompany#]")));
  StoreUserInfoValue(workBuffers.userInfo, UserInfoName, u"#Desktop#", 9);
  StoreUserInfoValue(workBuffers.userInfo, UserInfoCompany, u"Firm", 4);
  EXPECT_EQ("[#Desktop#|Firm]", Show(Expand(L"[#UserName#|#UserCompany#]")));

  // Before the buffers exist the values are empty.
  FreeWorkBuffers();
  EXPECT_EQ("[||]", Show(Expand(L"[#InstallDir#|#SourceDir#|#UserName#]")));
}

TEST_P(VariablesTest, DatesAreTheLocalDate) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    SYSTEMTIME before, after;
    ::GetLocalTime(&before);
    std::wstring got = Expand(L"#Date# #Year# #Month# #Day#");
    ::GetLocalTime(&after);
    if (before.wDay != after.wDay) continue;  // midnight passed in between
    std::wstring expected = std::to_wstring(before.wYear * 10000 + before.wMonth * 100 + before.wDay) + L" " +
                            std::to_wstring(before.wYear) + L" " + std::to_wstring(before.wMonth) + L" " +
                            std::to_wstring(before.wDay);
    EXPECT_EQ(Show(expected), Show(got));
    return;
  }
  FAIL() << "the date kept changing";
}

TEST_P(VariablesTest, ExpandInterface) {
  const std::wstring windows = WindowsFolder();
  const std::wstring source = L"[#Windows#]";
  const size_t full = windows.size() + 2;

  // No destination: the whole length, nothing written.
  EXPECT_EQ(full, ExpandVariables(nullptr, source.c_str(), kVariableWorkChars));
  // A short destination gets a cut, terminated text and the whole length.
  std::vector<wchar_t> out(16, L'~');
  EXPECT_EQ(full, ExpandVariables(out.data(), source.c_str(), 4));
  EXPECT_EQ(Show(L"[" + windows.substr(0, 2)), Show(out.data()));
  for (size_t i = 4; i < out.size(); ++i) EXPECT_EQ(L'~', out[i]);
  // Capacity 0 writes nothing; capacity 1 just the terminator.
  out.assign(16, L'~');
  EXPECT_EQ(full, ExpandVariables(out.data(), source.c_str(), 0));
  EXPECT_EQ(L'~', out[0]);
  EXPECT_EQ(full, ExpandVariables(out.data(), source.c_str(), 1));
  EXPECT_EQ(0, out[0]);
  EXPECT_EQ(L'~', out[1]);
  // Six characters into capacity 4: three and the terminator.
  StoreUserInfoValue(workBuffers.userInfo, UserInfoName, u"abcdef", 6);
  EXPECT_EQ(6u, ExpandVariables(out.data(), L"#UserName#", 4));
  EXPECT_EQ("abc", Show(out.data()));

  // In place, in a path buffer.
  wchar_t path[MAX_PATH] = L"#Windows#\\x";
  EXPECT_EQ(windows.size() + 2, ExpandVariables(path, path, MAX_PATH));
  EXPECT_EQ(Show(windows + L"\\x"), Show(path));

  // Without a work area the text goes through unexpanded.
  SetVariableWorkAreaFailureForTests(true);
  out.assign(16, L'~');
  EXPECT_EQ(source.size(), ExpandVariables(out.data(), source.c_str(), 16));
  EXPECT_EQ(Show(source), Show(out.data()));
  EXPECT_EQ(4u, ExpandVariables(out.data(), source.c_str(), 4));
  EXPECT_EQ("[#W", Show(out.data()));
  SetVariableWorkAreaFailureForTests(false);

  // An expansion longer than the work area is cut there.
  std::wstring huge;
  while (huge.size() < kVariableWorkChars) huge += L"#Windows#";
  EXPECT_EQ(kVariableWorkChars - 1, ExpandVariables(nullptr, huge.c_str(), kVariableWorkChars));
}

}  // namespace

// The table itself: its layout, the selection at start-up on a wide system
// (with and without the shell's wide folder functions), the release, and
// loading system libraries from the system folder only.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <string>

#include "setup/base/wine_fixtures.h"
#include "base/sysapi.h"
#include "base/syslib.h"
#include "support/runtime_state.h"

namespace {

// Entries keep the order of the table (numbered from 1).
static_assert(offsetof(SysApi, RegisterClassW) == 0 * sizeof(void*));
static_assert(offsetof(SysApi, MessageBoxW) == 14 * sizeof(void*));
static_assert(offsetof(SysApi, CreateFileW) == 23 * sizeof(void*));
static_assert(offsetof(SysApi, RegQueryValueExW) == 31 * sizeof(void*));
static_assert(offsetof(SysApi, LoadLibraryW) == 50 * sizeof(void*));
static_assert(offsetof(SysApi, SHGetPathFromIDListW) == 60 * sizeof(void*));
static_assert(offsetof(SysApi, VerQueryValueW) == 65 * sizeof(void*));

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH];
  ::GetSystemDirectoryW(folder, MAX_PATH);
  return folder;
}

std::wstring ModulePath(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(module, path, MAX_PATH);
  return path;
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRuntimeForTests(); }
  void TearDown() override { ResetRuntimeForTests(); }
};

TEST_F(TableTest, WideSelectionTakesTheShellFolderFunctions) {
  SysApi narrow;
  FillNarrowSysApi(narrow);
  EXPECT_EQ(narrow.SHGetPathFromIDListW, sysApi.SHGetPathFromIDListW) << "before selection";

  SelectSysApi();
  EXPECT_TRUE(wideApi);
  HMODULE shell = GetModuleHandleW(L"shell32.dll");
  ASSERT_NE(nullptr, shell);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetPathFromIDListW")),
            reinterpret_cast<void*>(sysApi.SHGetPathFromIDListW));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(shell, "SHBrowseForFolderW")),
            reinterpret_cast<void*>(sysApi.SHBrowseForFolderW));

  // The entry works: the Windows folder has a file-system path.
  PIDLIST_ABSOLUTE item = nullptr;
  ASSERT_EQ(S_OK, SHGetSpecialFolderLocation(nullptr, CSIDL_WINDOWS, &item));
  wchar_t path[MAX_PATH] = {}, windows[MAX_PATH];
  EXPECT_TRUE(sysApi.SHGetPathFromIDListW(item, path));
  CoTaskMemFree(item);
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  EXPECT_STREQ(windows, path);

  // Released, nothing points into the shell library any more.
  ReleaseSysApi();
  EXPECT_EQ(narrow.SHGetPathFromIDListW, sysApi.SHGetPathFromIDListW);
  EXPECT_EQ(narrow.SHBrowseForFolderW, sysApi.SHBrowseForFolderW);
}

// Stands in for the shell library with one that lacks the folder functions,
// and remembers which path was asked for.
std::wstring requestedLibrary;
HMODULE WINAPI LoadLibraryWithoutShellFunctions(LPCWSTR path) {
  requestedLibrary = path;
  return ::LoadLibraryW(L"version.dll");
}

TEST_F(TableTest, ShellWithoutWideFolderFunctionsKeepsTheNarrowWrappers) {
  SysApi narrow;
  FillNarrowSysApi(narrow);
  sysApi.LoadLibraryW = &LoadLibraryWithoutShellFunctions;
  SelectSysApi();
  EXPECT_TRUE(wideApi);
  EXPECT_TRUE(SameText(SystemFolder() + L"\\shell32.dll", requestedLibrary)) << requestedLibrary;
  EXPECT_EQ(narrow.SHGetPathFromIDListW, sysApi.SHGetPathFromIDListW);
  EXPECT_EQ(narrow.SHBrowseForFolderW, sysApi.SHBrowseForFolderW);
}

TEST_F(TableTest, NarrowTableKeepsTheWideMessageBox) {
  SelectNarrowSysApiForTests();
  EXPECT_FALSE(wideApi);
  EXPECT_EQ(&::MessageBoxW, sysApi.MessageBoxW);
  EXPECT_EQ(&::DefWindowProcA, sysApi.DefWindowProcW);
  EXPECT_NE(&::CreateFileW, sysApi.CreateFileW);
}

TEST_F(TableTest, VersionLibraryComesFromTheSystemFolder) {
  std::wstring kernel = SystemFolder() + L"\\kernel32.dll";
  DWORD handle = 0;
  EXPECT_GT(sysApi.GetFileVersionInfoSizeW(kernel.c_str(), &handle), 0u);
  HMODULE version = GetModuleHandleW(L"version.dll");
  ASSERT_NE(nullptr, version);
  EXPECT_TRUE(SameText(SystemFolder() + L"\\version.dll", ModulePath(version))) << ModulePath(version);
}

TEST(SystemLibraries, OnlyTheSystemFolderIsSearched) {
  // qfplanted.dll lies next to this program, where a planted library would.
  HMODULE planted = ::LoadLibraryW(L"qfplanted.dll");
  ASSERT_NE(nullptr, planted) << "the test library must be found before the restriction";
  FreeLibrary(planted);

  EXPECT_EQ(nullptr, LoadSystemLibrary(L"qfplanted.dll"));
  EXPECT_EQ(nullptr, LoadSystemLibrary(L"..\\qfplanted.dll"));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_EQ(nullptr, LoadSystemLibrary(L""));

  ASSERT_TRUE(RestrictDllSearchPath());
  planted = ::LoadLibraryW(L"qfplanted.dll");
  EXPECT_EQ(nullptr, planted) << "found next to the program after the restriction";
  if (planted) FreeLibrary(planted);

  HMODULE theme = LoadSystemLibrary(L"uxtheme.dll");
  ASSERT_NE(nullptr, theme);
  EXPECT_TRUE(SameText(SystemFolder() + L"\\uxtheme.dll", ModulePath(theme))) << ModulePath(theme);
  FreeLibrary(theme);

  // Back to the default search for the rest of the process.
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  auto set = reinterpret_cast<SetDirectories>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  ASSERT_NE(nullptr, set);
  set(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

}  // namespace

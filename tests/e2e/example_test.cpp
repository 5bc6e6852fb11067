// The example product of the README, built from examples/fernpad with the
// real qfsetup.exe and qfuninst.exe: it installs silently with its shortcuts,
// registry and INI entries and its uninstaller; the uninstaller's log lists
// every file and shortcut the install made; and the uninstaller removes them
// all again, with the registry key and the uninstall entry.
#include <shlobj.h>

#include <set>

#include "builder/project.h"
#include "e2e_fixture.h"
#include "format/uninstlog_write.h"

#ifndef QF_UNINST_EXE
#error "QF_UNINST_EXE names the qfuninst.exe under test"
#endif
#ifndef QF_EXAMPLES
#error "QF_EXAMPLES names the examples folder"
#endif

namespace e2e {
namespace {

namespace F = qf::format;

std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// Every file below folder, as paths relative to it.
void FilesBelow(const std::wstring& folder, const std::wstring& prefix, std::set<std::wstring>& out) {
  WIN32_FIND_DATAW d;
  HANDLE h = ::FindFirstFileW((folder + L"\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = d.cFileName;
    if (name == L"." || name == L"..") continue;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      FilesBelow(folder + L"\\" + name, prefix + name + L"\\", out);
    else
      out.insert(prefix + name);
  } while (::FindNextFileW(h, &d));
  FindClose(h);
}

bool KeyExists(HKEY root, const wchar_t* key) {
  HKEY k;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

class Example : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    // What the test reads, as an earlier install of the example (by hand,
    // or by scripts/example.sh in this prefix) may have left it: the
    // remembered folder would send the install elsewhere, and an old entry
    // or shortcut would pass for a new one.
    ClearExampleState();
    std::string file = Narrow(qftest::WinePath(QF_EXAMPLES "/fernpad/project.toml"));
    project_ = qf::builder::LoadProject(file);
    // Into this test's folder; everything else as the example has it.
    project_.product.defaultFolder = Narrow(app_);
    options_.uninstallerImage = ReadAll(qftest::WinePath(QF_UNINST_EXE));
    ASSERT_FALSE(options_.uninstallerImage->empty());
    Build();
  }
  void TearDown() override {
    ClearExampleState();
    E2ETest::TearDown();
  }
  void ClearExampleState() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      RegDeleteTreeW(root, L"Software\\Quillfern Examples\\Fernpad");
      RegDeleteKeyW(root, L"Software\\Quillfern Examples\\Fernpad");
      RegDeleteTreeW(root, kUninstallKey);
      RegDeleteKeyW(root, kUninstallKey);
    }
    ::DeleteFileW((ShellFolder(CSIDL_STARTMENU) + L"\\Fernpad\\Fernpad.lnk").c_str());
    ::RemoveDirectoryW((ShellFolder(CSIDL_STARTMENU) + L"\\Fernpad").c_str());
    ::DeleteFileW((ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Fernpad.lnk").c_str());
  }
  const wchar_t* kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Fernpad";
};

TEST_F(Example, InstallsLogsEverythingAndUninstallsItAgain) {
  // /N: the example starts Fernpad after the install, which opens Notepad.
  SetupRun run = Run(L"/N");
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.exitCode, 0);

  // Everything in place.
  std::set<std::wstring> installed;
  FilesBelow(app_, L"", installed);
  std::set<std::wstring> expected{L"fernpad.cmd", L"page-template.txt", L"fernpad.ini", L"docs\\changes.txt",
                                  L"docs\\manual.html", L"uninstall.exe"};
  EXPECT_EQ(installed, expected);
  // Without all-users shortcuts they go to the user's own menu and desktop.
  const std::wstring menuFolder = ShellFolder(CSIDL_STARTMENU) + L"\\Fernpad";
  const std::wstring menu = menuFolder + L"\\Fernpad.lnk";
  const std::wstring desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Fernpad.lnk";
  EXPECT_TRUE(Exists(menu)) << Narrow(menu);
  EXPECT_TRUE(Exists(desktop)) << Narrow(desktop);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Quillfern Examples\\Fernpad"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));

  // The log names every file and shortcut the install made.
  const std::wstring uninstaller = App(L"uninstall.exe");
  ByteVector file = ReadAll(uninstaller);
  F::UninstallLogModel log = F::DecodeUninstallerFile(std::span<const uint8_t>(file.data(), file.size()));
  EXPECT_TRUE(log.completed);
  ASSERT_EQ(log.groups.size(), 1u);
  std::set<std::wstring> logged;
  for (const auto& f : log.groups[0].files) {
    std::wstring folder = W(f.folder);
    if (folder == L"." && W(f.name) != L"docs") logged.insert(W(f.name));
    if (folder == L".\\docs") logged.insert(L"docs\\" + W(f.name));
  }
  std::set<std::wstring> logWanted = expected;
  logWanted.erase(L"uninstall.exe");
  EXPECT_EQ(logged, logWanted);
  std::set<std::wstring> shortcuts;
  for (const auto& s : log.groups[0].shortcuts) shortcuts.insert(W(s.folder) + L"\\" + W(s.name));
  EXPECT_EQ(shortcuts, (std::set<std::wstring>{menu, desktop}));

  // A file Fernpad made itself, which remove_files names.
  ASSERT_TRUE(WriteAll(App(L"notes.bak"), Text("backup")));

  // The uninstaller as "Add or remove programs" starts it, silently. It
  // continues from a temporary copy, so wait for the folder to go.
  SetupRun removal = RunSetup(uninstaller, L"/S");
  ASSERT_TRUE(removal.finished);
  EXPECT_EQ(removal.exitCode, 0);
  for (int i = 0; i < 200 && Exists(app_); ++i) Sleep(100);
  EXPECT_FALSE(Exists(app_)) << "the install folder is removed with everything in it";
  EXPECT_FALSE(Exists(menu));
  EXPECT_FALSE(Exists(menuFolder));
  EXPECT_FALSE(Exists(desktop));
  EXPECT_TRUE(Exists(ShellFolder(CSIDL_STARTMENU))) << "shell folders stay";
  EXPECT_TRUE(Exists(ShellFolder(CSIDL_DESKTOPDIRECTORY))) << "shell folders stay";
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Quillfern Examples\\Fernpad"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

}  // namespace
}  // namespace e2e

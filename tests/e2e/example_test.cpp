// The example product of the README, built from examples/fernpad with the
// real qfsetup.exe and qfuninst.exe: its wizard, walked as a user does in
// English and in German (welcome, licence, install folder, ready, progress,
// finish), installs it with its shortcuts, registry and INI entries and its
// uninstaller; the uninstaller's log lists every file and shortcut the
// install made; and the uninstaller removes them all again, with the
// registry key and the uninstall entry.
#include <shlobj.h>

#include <set>

#include "builder/project.h"
#include "e2e_fixture.h"
#include "format/uninstlog_write.h"
#include "wizard_driver.h"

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

// The page types of the example's wizard, in order.
const int kWalk[] = {0, 2, 14, 4, 5, 6};

// Walks the wizard from its first page to the finish page as a user does:
// Next on every page, the licence accepted, Yes to the question whether to
// create the install folder. Answers the page types seen; the texts of the
// licence page and of the finish page go to the two outputs.
std::vector<int> WalkWizard(qfdrive::Wizard& w, std::wstring* licenceNext, std::wstring* finishReport) {
  std::vector<int> seen;
  if (!w.WaitForPage()) return seen;
  for (DWORD start = GetTickCount(); GetTickCount() - start < 60000 && w.Running();) {
    if (std::optional<qfdrive::Box> box = w.FindBox()) {
      // Yes to creating the install folder: the page behind the box goes on.
      HWND before = w.Page();
      w.AnswerBox(box->yesNo ? IDYES : IDOK);
      w.WaitForChange(before, 10000);
      continue;
    }
    int type = w.PageType();
    if (type >= 0 && (seen.empty() || seen.back() != type)) seen.push_back(type);
    if (type == 6) {
      *finishReport = w.Text(qfdrive::Where::Page, 1000);
      break;
    }
    // Between two pages, and on the progress page, the wizard goes on by itself.
    if (type < 0 || type == 5) {
      Sleep(10);
      continue;
    }
    if (type == 2) {
      // Next waits for the licence to be accepted.
      *licenceNext = w.Find(qfdrive::Where::ButtonBar, qfdrive::kNext).enabled ? L"enabled" : L"disabled";
      // The click is posted: its effect is waited for.
      w.Click(qfdrive::Where::Page, 1002);
      for (int i = 0; i < 500 && !w.Find(qfdrive::Where::ButtonBar, qfdrive::kNext).enabled; ++i) Sleep(10);
    }
    w.Press(qfdrive::kNext, 60000);
  }
  return seen;
}

// The language the run is meant for: QF_EXAMPLE_LANGUAGE "de" for German,
// which its test sets together with LC_ALL (Wine takes the user's language
// from the locale the process starts with); English otherwise.
bool GermanRun() {
  wchar_t wanted[8] = {};
  GetEnvironmentVariableW(L"QF_EXAMPLE_LANGUAGE", wanted, 8);
  return std::wstring(wanted) == L"de";
}

TEST_F(Example, WizardInstallsLogsEverythingAndUninstallsItAgain) {
  const bool german = GermanRun();
  ASSERT_EQ(PRIMARYLANGID(GetUserDefaultLangID()), german ? LANG_GERMAN : LANG_ENGLISH)
      << "the user's language must be the one the run is meant for";
  // /N: the example starts Fernpad after the install, which opens Notepad.
  qfdrive::Wizard w = qfdrive::Wizard::Start(Setup(), L"/N");
  ASSERT_TRUE(w.Running());
  std::wstring licenceNext, report;
  std::vector<int> pages = WalkWizard(w, &licenceNext, &report);
  // The example's few files install within a moment: the progress page may
  // come and go between two looks.
  if (std::find(pages.begin(), pages.end(), 5) == pages.end() && !pages.empty() && pages.back() == 6)
    pages.insert(pages.end() - 1, 5);
  EXPECT_EQ(pages, std::vector<int>(std::begin(kWalk), std::end(kWalk))) << Narrow(w.Describe());
  EXPECT_EQ(licenceNext, L"disabled") << "Next waits for the licence to be accepted";
  EXPECT_EQ(report, german ? L"Das Setup hat Fernpad auf Ihrem Computer installiert."
                           : L"Setup has installed Fernpad on your computer.");
  EXPECT_EQ(w.Text(qfdrive::Where::ButtonBar, qfdrive::kCancel), german ? L"Schlie\u00dfen" : L"Close");
  ASSERT_EQ(w.Cancel(), qfdrive::Outcome::Ended);
  ASSERT_EQ(w.WaitForExit(), 0);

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
  // German sets the program's language in its INI file; English keeps the file's own.
  wchar_t language[16] = {};
  GetPrivateProfileStringW(L"Main", L"Language", L"", language, 16, App(L"fernpad.ini").c_str());
  EXPECT_EQ(std::wstring(language), german ? L"de" : L"en");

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

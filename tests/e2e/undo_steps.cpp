// Cancelled and failed installations undone, end to end, in a Wine prefix of
// their own (undo.sh): drive C's file tree (paths, sizes, content hashes)
// and a registry export (regedit /E) are taken before the setup starts and
// after it has ended, and must be equal apart from the temporary folder,
// the user's folders that Wine links outside drive C, and the keys Wine
// keeps for itself (kWineOwnKeys). Each case runs fresh and
// as an upgrade over an earlier version, whose replaced files must come
// back byte for byte. The failure is a folder of the product made
// immutable by undo.sh (chattr +i): Wine runs as root, so that is what
// stops a write there. Packages built with rollback = false and without
// the extras chunk keep what was installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "e2e_fixture.h"
#include "setup/services/truetype_fixture.h"

namespace {

using namespace e2e;

const std::wstring kRoot = L"C:\\qfe2e-undo";
// Immutable folders that undo.sh makes before the steps: an installation
// into <case>\app meets <case>\app\locked a third of the way through.
std::wstring CaseApp(const std::wstring& name) {
  return kRoot + L"\\" + name + L"\\app";
}

// Keys that Wine keeps for itself, which the setup never writes: its
// settings and state below Software\Wine, of the machine and of each user
// (HKEY_USERS\<user>\Software\Wine is HKEY_CURRENT_USER's). Wine's font cache
// there keeps an entry for a font the setup added and the undo removed.
const wchar_t* const kWineOwnKeys[] = {
    L"[HKEY_LOCAL_MACHINE\\Software\\Wine\\",
    L"[HKEY_CURRENT_USER\\Software\\Wine\\",
};
const wchar_t kUsers[] = L"[HKEY_USERS\\";
const wchar_t kUsersWine[] = L"\\Software\\Wine\\";

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = wchar_t(towlower(c));
  return s;
}

std::wstring ThisFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p = path;
  return p.substr(0, p.rfind(L'\\'));
}

uint64_t HashOf(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  uint64_t h = 1469598103934665603ull;
  static std::vector<uint8_t> buffer(1 << 20);
  DWORD n = 0;
  while (ReadFile(f, buffer.data(), DWORD(buffer.size()), &n, nullptr) && n > 0)
    for (DWORD i = 0; i < n; ++i) h = (h ^ buffer[i]) * 1099511628211ull;
  CloseHandle(f);
  return h;
}

struct Snapshot {
  std::map<std::wstring, std::wstring> files;  // lower-case path -> "size hash" or "<folder>"
  std::set<std::wstring> registry;             // "[key] line" for each exported line
};

void WalkTree(const std::wstring& folder, const std::set<std::wstring>& skip, Snapshot* s) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = folder + L"\\" + name;
    std::wstring key = Lower(path);
    if (skip.count(key)) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      s->files[key] = L"<folder>";
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) WalkTree(path, skip, s);
    } else {
      uint64_t size = (uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
      s->files[key] = std::to_wstring(size) + L" " + std::to_wstring(HashOf(path)) +
                      ((found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? L" r" : L"");
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

bool WineOwn(const std::wstring& key) {
  for (const wchar_t* k : kWineOwnKeys)
    if (key.compare(0, wcslen(k), k) == 0) return true;
  if (key.compare(0, wcslen(kUsers), kUsers) != 0) return false;
  size_t user = key.find(L'\\', wcslen(kUsers));
  return user != std::wstring::npos && key.compare(user, wcslen(kUsersWine), kUsersWine) == 0;
}

Snapshot Take() {
  Snapshot s;
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::wstring t = Lower(temp);
  while (!t.empty() && t.back() == L'\\') t.pop_back();
  // The temporary folders, and the user's folders that Wine links to the
  // Unix home folder (outside drive C).
  std::set<std::wstring> skip = {t, L"c:\\windows\\temp"};
  wchar_t profile[MAX_PATH] = {};
  GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
  for (const wchar_t* linked : {L"Desktop", L"Documents", L"Downloads", L"Music", L"Pictures", L"Videos", L"Templates"})
    skip.insert(Lower(std::wstring(profile) + L"\\" + linked));
  WalkTree(L"C:", skip, &s);

  std::wstring exported = ThisFolder() + L"\\undo-registry.reg";
  DeleteFileW(exported.c_str());
  PROCESS_INFORMATION pi;
  if (qftest::StartProgram(L"C:\\windows\\regedit.exe", L"/E \"" + exported + L"\"", &pi)) {
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  ByteVector bytes = ReadAll(exported);
  EXPECT_GT(bytes.size(), 1000u) << "regedit exported the registry";
  std::wstring text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(wchar_t(bytes[i] | bytes[i + 1] << 8));
  std::wstring key;
  std::wstringstream lines(text);
  std::wstring line;
  std::wstring pending;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    // A value continued over several lines is one entry.
    if (!line.empty() && line.back() == L'\\') {
      pending += line;
      continue;
    }
    line = pending + line;
    pending.clear();
    if (line.empty()) continue;
    if (line[0] == L'[') {
      key = line;
      if (!WineOwn(key)) s.registry.insert(key);
      continue;
    }
    // Time stamps of keys and Wine's own lines are no part of the state.
    if (line[0] == L'#' || line[0] == L';' || WineOwn(key)) continue;
    s.registry.insert(key + L" " + line);
  }
  return s;
}

// The differences, one a line, for the failure message.
std::string Differences(const Snapshot& before, const Snapshot& after) {
  std::string out;
  for (const auto& [path, what] : before.files) {
    auto it = after.files.find(path);
    if (it == after.files.end())
      out += "gone: " + Narrow(path) + "\n";
    else if (it->second != what)
      out += "changed: " + Narrow(path) + " (" + Narrow(what) + " -> " + Narrow(it->second) + ")\n";
  }
  for (const auto& [path, what] : after.files)
    if (!before.files.count(path)) out += "new: " + Narrow(path) + "\n";
  for (const std::wstring& l : before.registry)
    if (!after.registry.count(l)) out += "registry gone: " + Narrow(l) + "\n";
  for (const std::wstring& l : after.registry)
    if (!before.registry.count(l)) out += "registry new: " + Narrow(l) + "\n";
  return out;
}

enum class Version { First, Second };

const wchar_t kFontsKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// The names of a case's files outside its folder: in the Windows folder, the
// shared-file folder and the fonts folder, and the font's full name.
struct Outside {
  std::string windowsFile, sharedFile, fontFile, fontName;
};

// The product: 60 files of 1 MiB in two folders (a third of the way through,
// the locked folder), a small text and a read-only file that the second
// version replaces; first, a font and a shared file in the Windows folder
// (its use count), whose registry values the steps change; a file for the
// shared-file folder, which waits for the finishing step; and the registry
// value, INI entry and shortcut of the finishing step. The second version
// has new content everywhere and one more folder.
Project Product(const std::wstring& app, Version v, const Outside& out, bool withLocked) {
  Project p;
  p.product.name = "Fern Undo";
  p.product.defaultFolder = Narrow(app);
  p.product.uninstallEntry = false;
  p.setup.level = 1;
  const uint32_t seed = v == Version::First ? 1 : 2;
  auto add = [&](const std::string& name, const ByteVector& content) -> FileSpec& {
    FileSpec f;
    f.name = name;
    f.content.bytes = content;
    p.files.push_back(f);
    return p.files.back();
  };
  add("readme.txt", Text(v == Version::First ? "first readme" : "second readme, longer"));
  add("fixed.txt", Text(v == Version::First ? "read-only one" : "read-only two")).readOnly = true;
  std::string font = qftest::truetype::LoadableFont(out.fontName, out.fontName + (v == Version::First ? "" : " 2"));
  add(out.fontFile, ByteVector(font.begin(), font.end())).dest = qf::builder::DestinationKind::Fonts;
  FileSpec& counted = add(out.windowsFile, Mixed(2000, seed + 7));
  counted.dest = qf::builder::DestinationKind::Windows;
  counted.shared = true;
  FileSpec& shared = add(out.sharedFile, Mixed(3000, seed));
  shared.dest = qf::builder::DestinationKind::Shared;
  shared.shared = true;
  for (int i = 0; i < 20; ++i) add("a\\part" + std::to_string(i) + ".bin", Mixed(1 << 20, seed * 100 + i));
  if (withLocked) add("locked\\blocked.bin", Mixed(1000, 5));
  for (int i = 0; i < 40; ++i) add("b\\part" + std::to_string(i) + ".bin", Mixed(1 << 20, seed * 1000 + i));
  if (v == Version::Second) add("c\\d\\new.txt", Text("only in the second version"));
  p.files.front().shortcuts.push_back({});
  p.files.front().shortcuts.back().folders = {"#Start Menu#\\Fern Undo"};
  p.files.front().shortcuts.back().name = "Fern Undo readme";
  qf::builder::RegistryEntrySpec value;
  value.root = qf::builder::RegistryRootIndex::MachineOrUser;
  value.key = "Software\\Quillfern E2E\\Fern Undo";
  value.name = "Version";
  value.data = v == Version::First ? "1" : "2";
  p.registry.push_back(value);
  qf::builder::IniEntrySpec ini;
  ini.file = "fern.ini";
  ini.section = "Main";
  ini.key = "Version";
  ini.value = v == Version::First ? "1" : "2";
  p.ini.push_back(ini);
  return p;
}

std::wstring WriteSetup(const Project& p, const std::wstring& name, bool extras = true, bool rollback = true) {
  Project q = p;
  q.setup.extras = extras;
  q.setup.rollback = rollback;
  qf::builder::BuildOptions options;
  options.runtimeImage = ReadAll(qftest::WinePath(QF_SETUP_EXE));
  std::wstring exe = ThisFolder() + L"\\undo-" + name + L".exe";
  qf::builder::WriteSetupFiles(qf::builder::BuildSetupInMemory(q, options), Narrow(exe));
  return exe;
}

Outside OutsideOf(const std::wstring& app) {
  std::wstring leaf = app.substr(kRoot.size() + 1);
  leaf = leaf.substr(0, leaf.find(L'\\'));
  const std::string n = "qfundo-" + Narrow(leaf);
  return {n + "-w.dll", n + "-s.dll", n + ".ttf", "Fern Undo " + Narrow(leaf)};
}

std::wstring WindowsFolder() {
  wchar_t path[MAX_PATH] = {};
  GetWindowsDirectoryW(path, MAX_PATH);
  return path;
}

struct WindowSearch {
  DWORD process;
  HWND found;
};

// A message box of the setup: a dialog with the static text of a box.
BOOL CALLBACK FindBoxOf(HWND w, LPARAM c) {
  auto* s = reinterpret_cast<WindowSearch*>(c);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  wchar_t cls[32] = {};
  GetClassNameW(w, cls, 32);
  if (owner == s->process && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) && GetDlgItem(w, 0xFFFF)) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

HWND FindMessageBox(DWORD process) {
  WindowSearch search{process, nullptr};
  EnumWindows(FindBoxOf, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK FindBarIn(HWND child, LPARAM c) {
  wchar_t cls[32] = {};
  GetClassNameW(child, cls, 32);
  if (wcscmp(cls, L"msctls_progress32") != 0) return TRUE;
  reinterpret_cast<WindowSearch*>(c)->found = child;
  return FALSE;
}

BOOL CALLBACK FindBarOf(HWND w, LPARAM c) {
  auto* s = reinterpret_cast<WindowSearch*>(c);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (owner != s->process) return TRUE;
  EnumChildWindows(w, FindBarIn, c);
  return s->found ? FALSE : TRUE;
}

HWND FindProgressBar(DWORD process) {
  WindowSearch search{process, nullptr};
  EnumWindows(FindBarOf, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK CloseWindowOf(HWND w, LPARAM c) {
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (owner == DWORD(c) && IsWindowVisible(w)) PostMessageW(w, WM_CLOSE, 0, 0);
  return TRUE;
}

struct WizardRun {
  bool finished = false;
  int exitCode = 0;
  int cancelledAt = -1;  // the progress when Cancel was pressed
  std::vector<std::wstring> boxes;
};

// Runs a setup with only the progress and finish pages: Cancel is pressed
// (and confirmed) once the bar reaches cancelAt percent; whatever the setup
// shows after that is closed.
WizardRun RunWizard(const std::wstring& exe, int cancelAt) {
  WizardRun run;
  PROCESS_INFORMATION pi;
  if (!qftest::StartProgram(exe, L"", &pi)) return run;
  DWORD start = GetTickCount();
  HWND answered = nullptr;
  while (GetTickCount() - start < 120000) {
    if (WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0) {
      run.finished = true;
      break;
    }
    if (HWND box = FindMessageBox(pi.dwProcessId)) {
      if (box == answered) continue;
      wchar_t text[1024] = {};
      GetDlgItemTextW(box, 0xFFFF, text, 1024);
      run.boxes.push_back(text);
      int button = GetDlgItem(box, IDYES) ? IDYES : IDOK;
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), LPARAM(GetDlgItem(box, button)));
      answered = box;
      continue;
    }
    HWND bar = FindProgressBar(pi.dwProcessId);
    if (!bar) {
      if (run.cancelledAt >= 0 && GetTickCount() - start > 1000) {
        // The finish page (or anything else) after the cancel: closed.
        EnumWindows(CloseWindowOf, LPARAM(pi.dwProcessId));
        Sleep(200);
      }
      continue;
    }
    int position = int(SendMessageW(bar, PBM_GETPOS, 0, 0));
    if (run.cancelledAt < 0 && position >= cancelAt) {
      run.cancelledAt = position;
      PostMessageW(GetParent(bar), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
  }
  if (!run.finished) TerminateProcess(pi.hProcess, 0xDEAD);
  WaitForSingleObject(pi.hProcess, 5000);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  run.exitCode = int(code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return run;
}

void Forget(const std::wstring& app, const Outside& out) {
  for (const wchar_t* n : {L"readme.txt", L"fixed.txt"}) SetFileAttributesW((app + L"\\" + n).c_str(), 0);
  qftest::RemoveTree(app + L"\\a");
  qftest::RemoveTree(app + L"\\b");
  qftest::RemoveTree(app + L"\\c");
  for (const wchar_t* n : {L"readme.txt", L"fixed.txt", L"uninstall.exe", L"fern.ini"})
    DeleteFileW((app + L"\\" + n).c_str());
  for (const std::wstring& f : {SystemFolder() + L"\\" + Wide(out.sharedFile),
                                 WindowsFolder() + L"\\" + Wide(out.windowsFile)}) {
    SetFileAttributesW(f.c_str(), 0);
    DeleteFileW(f.c_str());
    ForgetSharedCount(f);
  }
  std::wstring font = WindowsFolder() + L"\\Fonts\\" + Wide(out.fontFile);
  RemoveFontResourceW(font.c_str());
  DeleteFileW(font.c_str());
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFontsKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    for (const char* suffix : {"", " 2"})
      RegDeleteValueW(key, Wide(out.fontName + suffix + " (TrueType)").c_str());
    RegCloseKey(key);
  }
}

// The cases: cancelled or failed, fresh or over the first version.
struct Case {
  const wchar_t* name;
  bool upgrade;
  bool cancel;
};

class Undo : public ::testing::TestWithParam<Case> {};

TEST_P(Undo, LeavesTheMachineAsBefore) {
  const Case c = GetParam();
  const std::wstring app = CaseApp(c.name);
  const Outside out = OutsideOf(app);
  if (c.upgrade) {
    Project first = Product(app, Version::First, out, false);
    first.setup.silent = true;
    SetupRun installed = RunSetup(WriteSetup(first, std::wstring(c.name) + L"-1"), L"", {}, 120000);
    ASSERT_TRUE(installed.finished);
    ASSERT_EQ(installed.exitCode, 0);
    ASSERT_EQ(SharedCount(WindowsFolder() + L"\\" + Wide(out.windowsFile)), 1);
  }
  Project second = Product(app, c.upgrade ? Version::Second : Version::First, out, !c.cancel);
  // The cancel in the wizard, with the progress and finish pages only (the
  // installation starts at once); the failure in a silent run.
  second.setup.pages = {5, 6};
  second.setup.silent = !c.cancel;
  const std::wstring exe = WriteSetup(second, std::wstring(c.name) + L"-2");

  const Snapshot before = Take();
  if (c.cancel) {
    WizardRun run = RunWizard(exe, 33);
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_GE(run.cancelledAt, 33);
    EXPECT_LT(run.cancelledAt, 90) << "the cancel came while files were being installed";
  } else {
    SetupRun run = RunSetup(exe, L"", {}, 120000);
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0) << "the locked folder stops the installation";
  }
  const Snapshot after = Take();
  EXPECT_EQ(Differences(before, after), "");
  EXPECT_TRUE(before.files.count(Lower(app + L"\\locked")) || c.cancel) << "undo.sh made the locked folder";
  if (c.upgrade) EXPECT_EQ(ReadAll(app + L"\\readme.txt"), Text("first readme"));
  Forget(app, out);
}

INSTANTIATE_TEST_SUITE_P(Cases, Undo,
                         ::testing::Values(Case{L"cancel-fresh", false, true}, Case{L"cancel-upgrade", true, true},
                                           Case{L"fail-fresh", false, false}, Case{L"fail-upgrade", true, false}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string n = Narrow(info.param.name);
                           n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                           return n;
                         });

// Without undo (rollback = false, or a package without the extras chunk) a
// failed installation keeps the files installed so far, as it always did.
TEST(UndoOff, FilesInstalledSoFarStay) {
  struct Off {
    const wchar_t* name;
    bool extras;
    bool rollback;
  } cases[] = {{L"keep-rollback-off", true, false}, {L"keep-no-extras", false, true}};
  for (const Off& o : cases) {
    const std::wstring app = CaseApp(o.name);
    const Outside out = OutsideOf(app);
    Project p = Product(app, Version::First, out, true);
    p.setup.silent = true;
    SetupRun run = RunSetup(WriteSetup(p, o.name, o.extras, o.rollback), L"", {}, 120000);
    ASSERT_TRUE(run.finished) << Narrow(o.name);
    EXPECT_NE(run.exitCode, 0) << Narrow(o.name);
    EXPECT_EQ(ReadAll(app + L"\\a\\part0.bin"), Mixed(1 << 20, 100)) << Narrow(o.name);
    EXPECT_EQ(ReadAll(app + L"\\readme.txt"), Text("first readme")) << Narrow(o.name);
    EXPECT_FALSE(Exists(app + L"\\b\\part0.bin")) << Narrow(o.name);
    EXPECT_EQ(SharedCount(WindowsFolder() + L"\\" + Wide(out.windowsFile)), 1) << Narrow(o.name);
    // The font's value was written by a file step: the registry part of the
    // comparison has something to find.
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFontsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key, Wide(out.fontName + " (TrueType)").c_str(), nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS)
        << Narrow(o.name);
    RegCloseKey(key);
    Forget(app, out);
  }
}

}  // namespace

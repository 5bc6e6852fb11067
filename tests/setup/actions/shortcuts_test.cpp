// Shortcuts under Wine: packages built in the test and loaded by the real
// loader, links made through the real shell and read back through
// IShellLinkW, in the special folders each folder specification names (with
// subfolders of the test's own, removed afterwards), the all-users rules, the
// shortcut section of the uninstall log, which records get shortcuts, and a
// fake shell for what only other shells do (program-information files,
// virtualised paths, failures).
#include "actions/shortcuts.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <string>
#include <vector>

#include "engine/plan.h"
#include "format/components_write.h"
#include "format/filetable_write.h"
#include "format/uninstlog.h"
#include "package/loader.h"
#include "setup/package/package_fixture.h"
#include "setup/base/wine_fixtures.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "support/runtime_state.h"

namespace {

using qf::format::Bytes;
using qf::format::ChunkId;
using qf::format::FileRecordModel;
using qf::format::ShortcutModel;
namespace FileFlags = qf::format::FileFlags;
namespace ShortcutFlags = qf::format::ShortcutFlags;

// COM for the shell's objects. (scripts/wine-env.sh keeps Wine's menu
// helper off, so the links stay inside the prefix.)
class ShellEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    CoInitialize(nullptr);
  }
  void TearDown() override { CoUninitialize(); }
};
const ::testing::Environment* const shellEnvironment =
    ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

std::wstring Wide(const std::u16string& s) {
  return std::wstring(s.begin(), s.end());
}
std::u16string Utf16(const std::wstring& s) {
  return std::u16string(s.begin(), s.end());
}

std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring ParentOf(const std::wstring& path) {
  return path.substr(0, path.rfind(L'\\'));
}

// What a link holds, read back through the shell.
struct LinkFields {
  std::wstring target, folder, arguments, icon;
  int iconIndex = -1;
  int show = -1;
};

bool ReadLink(const std::wstring& path, LinkFields& out) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return false;
  IPersistFile* file = nullptr;
  bool ok = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
            SUCCEEDED(file->Load(path.c_str(), STGM_READ));
  if (ok) {
    wchar_t text[1024];
    text[0] = 0;
    link->GetPath(text, 1024, nullptr, SLGP_RAWPATH);
    out.target = text;
    text[0] = 0;
    link->GetWorkingDirectory(text, 1024);
    out.folder = text;
    text[0] = 0;
    link->GetArguments(text, 1024);
    out.arguments = text;
    text[0] = 0;
    link->GetIconLocation(text, 1024, &out.iconIndex);
    out.icon = text;
  }
  if (file) file->Release();
  link->Release();
  // Wine's link object does not take the show command back when it loads a
  // link, so it is read from the link's header (u32 ShowCommand at 0x3C of
  // the 0x4C-byte header).
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  uint8_t header[0x4C] = {};
  DWORD done = 0;
  if (f != INVALID_HANDLE_VALUE) {
    ReadFile(f, header, sizeof(header), &done, nullptr);
    CloseHandle(f);
  }
  if (done != sizeof(header) || qf::format::LoadU32(header) != 0x4C) return false;
  out.show = int(qf::format::LoadU32(header + 0x3C));
  return ok;
}

// What the tests create in the real special folders goes again: link files,
// subfolders of their own, and folders of the system that did not exist
// before (removed while empty, deepest first).
class Cleanup {
 public:
  ~Cleanup() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    SetCurrentDirectoryW(temp);  // no test folder stays the current one
    for (const auto& f : files_) DeleteFileW(f.c_str());
    for (const auto& t : trees_) qftest::RemoveTree(t);
    for (const auto& d : folders_) RemoveDirectoryW(d.c_str());
  }
  void File(const std::wstring& path) { files_.push_back(path); }
  void Tree(const std::wstring& path) { trees_.push_back(path); }
  // Call before anything is created there.
  void MissingFolders(std::wstring path) {
    while (path.size() > 3 && !Exists(path)) {
      folders_.push_back(path);
      path = ParentOf(path);
    }
  }

 private:
  std::vector<std::wstring> files_, trees_, folders_;
};

// An uninstaller file stand-in: the bytes before the shortcut section, kept
// open for the shortcut maker, then read back whole.
class LogFile {
 public:
  LogFile(const std::wstring& path, size_t prefixBytes) : path_(path), prefix_(prefixBytes) {
    handle_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    std::string bytes(prefixBytes, '\xAB');
    DWORD done = 0;
    WriteFile(handle_, bytes.data(), DWORD(bytes.size()), &done, nullptr);
  }
  ~LogFile() { Close(); }
  HANDLE handle() const { return handle_; }
  size_t prefix() const { return prefix_; }
  // The position is where the log writer goes on: the end of the file.
  bool PositionAtEnd() const {
    LARGE_INTEGER zero{}, position{}, size{};
    SetFilePointerEx(handle_, zero, &position, FILE_CURRENT);
    GetFileSizeEx(handle_, &size);
    return position.QuadPart == size.QuadPart;
  }
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  Bytes Read() {
    Close();
    Bytes bytes;
    HANDLE f = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER size{};
    GetFileSizeEx(f, &size);
    bytes.resize(size_t(size.QuadPart));
    DWORD done = 0;
    if (!bytes.empty()) ReadFile(f, bytes.data(), DWORD(bytes.size()), &done, nullptr);
    CloseHandle(f);
    return bytes;
  }

 private:
  std::wstring path_;
  size_t prefix_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

struct Entry {
  int depth;
  std::wstring folder, actualFolder, name;
  bool operator==(const Entry&) const = default;
};
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.depth << ", " << std::string(e.folder.begin(), e.folder.end()) << ", "
      << std::string(e.actualFolder.begin(), e.actualFolder.end()) << ", "
      << std::string(e.name.begin(), e.name.end()) << "}";
}

std::wstring Text(const qf::format::LogStringView& s) {
  std::wstring t;
  for (size_t i = 0; i < s.length; ++i) t += wchar_t(s.At(i));
  return t;
}

Entry ReadEntry(qf::format::ByteView& v) {
  Entry e{};
  e.depth = v.U8();
  qf::format::LogStringView folder, actual, name;
  qf::format::ReadLogString(v, folder);
  qf::format::ReadLogString(v, actual);
  qf::format::ReadLogString(v, name);
  e.folder = Text(folder);
  e.actualFolder = Text(actual);
  e.name = Text(name);
  return e;
}

// The shortcut section behind the prefix: its header must cover exactly the
// rest of the file and its count the entries in it.
std::vector<Entry> SectionEntries(const Bytes& file, size_t prefix) {
  std::vector<Entry> entries;
  qf::format::ByteView v(file.data(), file.size());
  v.Seek(prefix);
  qf::format::ChunkHeader header;
  EXPECT_TRUE(qf::format::ReadLogSectionHeader(v, header));
  EXPECT_EQ(header.id, qf::format::LogShortcutSectionId);
  EXPECT_EQ(header.flags, 0);
  EXPECT_EQ(header.length, v.Remaining());
  qf::format::ByteView body = v.Sub(v.Remaining());
  uint32_t count = body.U32();
  while (body.Remaining() && !body.failed) entries.push_back(ReadEntry(body));
  EXPECT_FALSE(body.failed);
  EXPECT_EQ(count, entries.size());
  return entries;
}

ShortcutModel Shortcut(const std::wstring& folders, const std::wstring& name, uint16_t flags = 0,
                       const std::wstring& arguments = L"", const std::wstring& iconFile = L"",
                       uint16_t iconIndex = 0) {
  ShortcutModel s;
  s.folders = Utf16(folders);
  s.name = Utf16(name);
  s.flags = flags;
  s.arguments = Utf16(arguments);
  s.iconFile = Utf16(iconFile);
  s.iconIndex = iconIndex;
  return s;
}

FileRecordModel Target(const std::wstring& name, std::vector<ShortcutModel> shortcuts,
                       uint16_t component = 0) {
  FileRecordModel r;
  r.relativeName = Utf16(name);
  r.storedSize = 1;
  r.size = 1;
  r.fileFlags = OsWin7Up;
  r.componentIndex = component;
  r.shortcuts = std::move(shortcuts);
  return r;
}

// ---- A fake shell, for what Wine's never does -----------------------------------

enum class FakeSave { AsRequested, AsPif, Elsewhere, Fails };
struct FakeShell {
  HRESULT create = S_OK;  // what creating the object answers
  FakeSave save = FakeSave::AsRequested;
  bool reports = true;     // GetCurFile names the saved file
  std::wstring elsewhere;  // folder that FakeSave::Elsewhere saves into
};
FakeShell fake;

class FakeShellLink final : public IShellLinkW, public IPersistFile {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IShellLinkW)) {
      *out = static_cast<IShellLinkW*>(this);
    } else if (IsEqualIID(iid, IID_IPersistFile)) {
      *out = static_cast<IPersistFile*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }
  // IShellLinkW: the settings are taken and forgotten.
  HRESULT STDMETHODCALLTYPE GetPath(LPWSTR, int, WIN32_FIND_DATAW*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR, int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR, int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR, int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetHotkey(WORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetHotkey(WORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetShowCmd(int*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetShowCmd(int) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR, int, int*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR, int) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR) override { return S_OK; }
  // IPersistFile.
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Save(LPCOLESTR path, BOOL) override {
    std::wstring where = path;
    switch (fake.save) {
      case FakeSave::AsRequested:
        break;
      case FakeSave::AsPif:
        where = where.substr(0, where.rfind(L'.')) + L".pif";
        break;
      case FakeSave::Elsewhere:
        where = fake.elsewhere + where.substr(where.rfind(L'\\'));
        break;
      case FakeSave::Fails:
        return E_ACCESSDENIED;
    }
    saved_ = where;
    return qftest::WriteTestFile(where, "link") ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* out) override {
    *out = nullptr;
    if (!fake.reports) return E_FAIL;
    size_t bytes = (saved_.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    memcpy(*out, saved_.c_str(), bytes);
    return S_OK;
  }

 private:
  ULONG refs_ = 1;
  std::wstring saved_;
};

HRESULT WINAPI CreateFakeShellLink(REFCLSID, LPUNKNOWN, DWORD, REFIID iid, LPVOID* out) {
  *out = nullptr;
  if (FAILED(fake.create)) return fake.create;
  FakeShellLink* link = new FakeShellLink;
  HRESULT result = link->QueryInterface(iid, out);
  link->Release();
  return result;
}

// ---- Faults of the system ----------------------------------------------------------

// A machine whose registry part the user may not write.
decltype(&::RegCreateKeyExW) realRegCreateKeyEx;
LONG WINAPI MachineReadOnly(HKEY root, LPCWSTR key, DWORD reserved, LPWSTR cls, DWORD options, REGSAM access,
                            LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) {
  if (root == HKEY_LOCAL_MACHINE) return ERROR_ACCESS_DENIED;
  return realRegCreateKeyEx(root, key, reserved, cls, options, access, security, result, disposition);
}

// A shell that has no path for one folder.
decltype(&::SHGetPathFromIDListW) realPathFromList;
std::wstring hiddenFolder;
BOOL WINAPI HidingPathFromList(PCIDLIST_ABSOLUTE list, LPWSTR path) {
  BOOL ok = realPathFromList(list, path);
  if (ok && lstrcmpiW(path, hiddenFolder.c_str()) == 0) {
    path[0] = 0;
    return FALSE;
  }
  return ok;
}

class ShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRuntimeForTests();
    runControl.osClass = OsWin7Up;
    runControl.isNT = true;
    runControl.isVistaOrLater = true;
    qftest::UseWorkBuffers();
    fake = FakeShell{};
    tag_ = qftest::UniqueTag(L"qft");
  }
  void TearDown() override {
    ResetRuntimeForTests();
  }

  // Builds a setup file with one language, its file table and, when given,
  // its component tree, and loads it; InstallDir becomes the test's "app\".
  void Load(const std::vector<FileRecordModel>& records,
            const qf::format::ComponentTreeModel* tree = nullptr) {
    ResetSetupPackageForTests();
    pkgtest::SetupFile f;
    f.Marker()
        .Chunk(ChunkId::SetupHeader, pkgtest::Header())
        .Chunk(ChunkId::LanguageBlock, pkgtest::Language())
        .Chunk(ChunkId::FileTable, pkgtest::Table(records));
    if (tree) f.Chunk(ChunkId::ComponentTree, qf::format::EncodeComponentTree(*tree));
    f.Data(Bytes(64, 0));
    std::wstring path = folder_ / L"setup.exe";
    ASSERT_TRUE(qftest::WriteTestFile(path, std::string(f.bytes.begin(), f.bytes.end())));
    lstrcpynW(workBuffers.packagePath, path.c_str(), MAX_PATH);
    bool isNT = runControl.isNT;
    ASSERT_TRUE(LoadSetupPackage()) << (setupPackage.fault ? setupPackage.fault : "");
    runControl.osClass = OsWin7Up;
    runControl.isNT = isNT;
    lstrcpynW(workBuffers.InstallDir, App().c_str(), MAX_PATH);
  }

  std::wstring App() const { return folder_ / L"app\\"; }

  qftest::SysApiGuard guard_;
  qftest::FreshFolder folder_{L"shortcuts"};
  std::wstring tag_;
};

std::wstring QuickLaunchBelow(const std::wstring& appData) {
  return appData + L"\\Microsoft\\Internet Explorer\\Quick Launch";
}

// Every kind of folder specification, in one list: the shortcut lands in the
// folder each names, the log has one entry per folder in list order with the
// depth of the subfolder part, and the section sits where the log writer left
// the file and leaves the position at its end.
TEST_F(ShortcutTest, FolderSpecificationsAndTheirLogEntries) {
  const std::wstring desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
  const std::wstring startMenu = ShellFolder(CSIDL_STARTMENU);
  const std::wstring programs = ShellFolder(CSIDL_PROGRAMS);
  const std::wstring startup = ShellFolder(CSIDL_STARTUP);
  const std::wstring quickLaunch = QuickLaunchBelow(ShellFolder(CSIDL_APPDATA));
  ASSERT_FALSE(desktop.empty() || startMenu.empty() || programs.empty() || startup.empty());
  struct Case {
    std::wstring spec;
    std::wstring folder;
    int depth;
  };
  const std::vector<Case> cases = {
      {L"#Desktop#", desktop, 0},
      {L"#Start Menu#\\" + tag_, startMenu + L"\\" + tag_, 0},
      {L"#start menu#", startMenu, 0},
      {tag_ + L"\\Tools\\Sub", programs + L"\\" + tag_ + L"\\Tools\\Sub", 2},
      {L"#Startup#", startup, 0},
      {L"#QuickLaunch#", quickLaunch, 0},
      {L"#DESKTOP#\\" + tag_ + L"\\Inner", desktop + L"\\" + tag_ + L"\\Inner", 1},
  };
  const std::wstring name = tag_ + L".lnk";
  Cleanup cleanup;
  cleanup.MissingFolders(startup);
  cleanup.MissingFolders(quickLaunch);
  for (const std::wstring& t : {desktop, startMenu, programs}) cleanup.Tree(t + L"\\" + tag_);
  std::wstring folders;
  for (const Case& c : cases) {
    folders += c.spec + L";";
    cleanup.File(c.folder + L"\\" + name);
  }

  Load({Target(L"bin\\prog.exe", {Shortcut(folders, name)})});
  LogFile log(folder_ / L"uninst.exe", 12);
  // No link folder may stay the current one: the helper that Wine's shell
  // starts for each link inherits it and keeps it in use for a while.
  wchar_t before[MAX_PATH], after[MAX_PATH];
  GetTempPathW(MAX_PATH, before);
  SetCurrentDirectoryW(before);
  GetCurrentDirectoryW(MAX_PATH, before);
  CreateShortcuts(log.handle());
  EXPECT_TRUE(log.PositionAtEnd());
  GetCurrentDirectoryW(MAX_PATH, after);
  EXPECT_EQ(std::wstring(after), std::wstring(before));

  std::vector<Entry> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.spec.begin(), c.spec.end()));
    LinkFields link;
    ASSERT_TRUE(ReadLink(c.folder + L"\\" + name, link));
    EXPECT_EQ(link.target, App() + L"bin\\prog.exe");
    expected.push_back(Entry{c.depth, c.folder, L"", name});
  }
  EXPECT_EQ(SectionEntries(log.Read(), log.prefix()), expected);
}

// The link's settings as the shell reads them back: expanded arguments, the
// icon file below the install folder (or of the target), the window state,
// the target's folder as working folder; a source file's target and icon
// lie in the package file's folder.
TEST_F(ShortcutTest, LinkSettingsReadBack) {
  const std::wstring folder = ShellFolder(CSIDL_STARTMENU) + L"\\" + tag_;
  Cleanup cleanup;
  cleanup.Tree(folder);
  const std::wstring spec = L"#Start Menu#\\" + tag_;
  const std::wstring target = App() + L"bin\\prog.exe";
  struct Case {
    ShortcutModel shortcut;
    LinkFields expected;  // target and working folder of the program's record unless set
  };
  const std::vector<Case> cases = {
      {Shortcut(spec, L"plain.lnk"), {L"", L"", L"", L"", 0, SW_SHOWNORMAL}},
      {Shortcut(spec, L"args.lnk", 0, L"/open \"#InstallDir#\\doc.txt\" #nothing#"),
       {L"", L"", L"/open \"" + App() + L"doc.txt\" #nothing#", L"", 0, SW_SHOWNORMAL}},
      {Shortcut(spec, L"icon.lnk", ShortcutFlags::Minimized, L"", L"icons\\app.ico", 2),
       {L"", L"", L"", App() + L"icons\\app.ico", 2, SW_SHOWMINNOACTIVE}},
      {Shortcut(spec, L"own.lnk", ShortcutFlags::Maximized, L"", L"", 3),
       {L"", L"", L"", target, 3, SW_SHOWMAXIMIZED}},
      {Shortcut(spec, L"both.lnk", ShortcutFlags::WindowStateMask), {L"", L"", L"", L"", 0, SW_SHOWNORMAL}},
  };
  std::vector<ShortcutModel> shortcuts;
  for (const Case& c : cases) shortcuts.push_back(c.shortcut);
  FileRecordModel source =
      Target(L"tools\\helper.exe", {Shortcut(spec, L"source.lnk", 0, L"", L"helper.ico")});
  source.fileFlags |= FileFlags::SourceFile;
  Load({Target(L"bin\\prog.exe", shortcuts), source});
  CreateShortcuts(nullptr);

  for (const Case& c : cases) {
    SCOPED_TRACE(Wide(c.shortcut.name));
    LinkFields link;
    ASSERT_TRUE(ReadLink(folder + L"\\" + Wide(c.shortcut.name), link));
    EXPECT_EQ(link.target, target);
    EXPECT_EQ(link.folder, App() + L"bin");
    EXPECT_EQ(link.arguments, c.expected.arguments);
    EXPECT_EQ(link.icon, c.expected.icon);
    EXPECT_EQ(link.iconIndex, c.expected.iconIndex);
    EXPECT_EQ(link.show, c.expected.show);
  }
  LinkFields link;
  ASSERT_TRUE(ReadLink(folder + L"\\source.lnk", link));
  EXPECT_EQ(link.target, folder_.path() + L"\\tools\\helper.exe");
  EXPECT_EQ(link.folder, folder_.path() + L"\\tools");
  EXPECT_EQ(link.icon, folder_.path() + L"\\helper.ico");
}

// A 9x-family system takes the narrow interface, with the texts in the ANSI
// code page; the link holds the same.
TEST_F(ShortcutTest, NarrowInterfaceMakesTheSameLink) {
  const std::wstring folder = ShellFolder(CSIDL_STARTMENU) + L"\\" + tag_;
  Cleanup cleanup;
  cleanup.Tree(folder);
  Load({Target(L"bin\\prog.exe", {Shortcut(L"#Start Menu#\\" + tag_, L"narrow.lnk", ShortcutFlags::Maximized,
                                           L"-x #InstallDir#", L"app.ico", 1)})});
  SelectNarrowSysApiForTests();
  ASSERT_FALSE(wideApi);
  CreateShortcuts(nullptr);

  LinkFields link;
  ASSERT_TRUE(ReadLink(folder + L"\\narrow.lnk", link));
  EXPECT_EQ(link.target, App() + L"bin\\prog.exe");
  EXPECT_EQ(link.folder, App() + L"bin");
  EXPECT_EQ(link.arguments, L"-x " + App().substr(0, App().size() - 1));
  EXPECT_EQ(link.icon, App() + L"app.ico");
  EXPECT_EQ(link.iconIndex, 1);
  EXPECT_EQ(link.show, SW_SHOWMAXIMIZED);
}

// The all-users folders only for a shortcut that asks for them (scope value
// 0x20, no other), on the NT family, when the machine's registry part is
// writable; the write test leaves no key behind.
TEST_F(ShortcutTest, AllUsersRules) {
  const std::wstring user = ShellFolder(CSIDL_STARTMENU) + L"\\" + tag_;
  const std::wstring common = ShellFolder(CSIDL_COMMON_STARTMENU) + L"\\" + tag_;
  Cleanup cleanup;
  cleanup.Tree(user);
  cleanup.Tree(common);
  struct Case {
    uint16_t flags;
    bool isNT;
    bool machineWritable;
    bool expectCommon;
  };
  const Case cases[] = {
      {ShortcutFlags::AllUsers, true, true, true},
      {ShortcutFlags::AllUsers, false, true, false},
      {ShortcutFlags::AllUsers, true, false, false},
      {0x00, true, true, false},
      {0x10, true, true, false},
      {0x30, true, true, false},
  };
  realRegCreateKeyEx = sysApi.RegCreateKeyExW;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    std::wstring name = L"scope" + std::to_wstring(n++) + L".lnk";
    runControl.isNT = c.isNT;
    sysApi.RegCreateKeyExW = c.machineWritable ? realRegCreateKeyEx : MachineReadOnly;
    Load({Target(L"prog.exe", {Shortcut(L"#Start Menu#\\" + tag_, name, c.flags)})});
    CreateShortcuts(nullptr);
    EXPECT_EQ(Exists(common + L"\\" + name), c.expectCommon);
    EXPECT_EQ(Exists(user + L"\\" + name), !c.expectCommon);
  }
  HKEY key;
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quillfern\\TestWrite", 0, KEY_READ, &key),
            ERROR_SUCCESS);
}

// Where the shell names no application-data folder: for all users on the NT
// family the shared profile is built from the user's application data (two
// levels up, then All Users\Application Data); on the 9x family the Windows
// folder holds it.
TEST_F(ShortcutTest, QuickLaunchFallbacks) {
  const std::wstring userAppData = ShellFolder(CSIDL_APPDATA);
  std::wstring windows(MAX_PATH, 0);
  windows.resize(GetWindowsDirectoryW(windows.data(), MAX_PATH));
  std::wstring profiles = ParentOf(ParentOf(userAppData));
  struct Case {
    bool isNT;
    uint16_t flags;
    std::wstring hidden;
    std::wstring expected;
  };
  const Case cases[] = {
      {true, ShortcutFlags::AllUsers, ShellFolder(CSIDL_COMMON_APPDATA),
       QuickLaunchBelow(profiles + L"\\All Users\\Application Data")},
      {false, 0, userAppData, QuickLaunchBelow(windows + L"\\Application Data")},
  };
  realPathFromList = sysApi.SHGetPathFromIDListW;
  sysApi.SHGetPathFromIDListW = HidingPathFromList;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    std::wstring name = tag_ + L"-" + std::to_wstring(n++) + L".lnk";
    Cleanup cleanup;
    cleanup.MissingFolders(c.expected);
    cleanup.File(c.expected + L"\\" + name);
    runControl.isNT = c.isNT;
    hiddenFolder = c.hidden;
    Load({Target(L"prog.exe", {Shortcut(L"#QuickLaunch#", name, c.flags)})});
    LogFile log(folder_ / L"uninst.exe", 0);
    CreateShortcuts(log.handle());
    EXPECT_TRUE(Exists(c.expected + L"\\" + name));
    EXPECT_EQ(SectionEntries(log.Read(), 0), (std::vector<Entry>{{0, c.expected, L"", name}}));
  }
}

// The setup run makes shortcuts only for records of selected components that
// apply to this system, and logs them unless the record is kept at
// uninstall; the run after a restart, which does not know the choices, makes
// them for the records whose target exists.
TEST_F(ShortcutTest, WhichRecordsGetShortcuts) {
  const std::wstring folder = ShellFolder(CSIDL_STARTMENU) + L"\\" + tag_;
  Cleanup cleanup;
  cleanup.Tree(folder);
  const std::wstring spec = L"#Start Menu#\\" + tag_;
  qf::format::ComponentTreeModel tree;
  qf::format::ComponentModel component;
  component.name = u"chosen";
  component.flags = qf::format::ComponentChosen;
  uint16_t chosen = qf::format::AppendComponent(tree, 0, component);
  component.name = u"not chosen";
  component.flags = 0;
  uint16_t notChosen = qf::format::AppendComponent(tree, 0, component);
  FileRecordModel kept = Target(L"kept.exe", {Shortcut(spec, L"kept.lnk")});
  kept.fileFlags |= FileFlags::KeepAtUninstall;
  FileRecordModel otherSystem = Target(L"other.exe", {Shortcut(spec, L"other.lnk")});
  otherSystem.fileFlags = FileFlags::OsWin95;
  Load({Target(L"plain.exe", {}), Target(L"chosen.exe", {Shortcut(spec, L"chosen.lnk")}, chosen),
        Target(L"unchosen.exe", {Shortcut(spec, L"unchosen.lnk")}, notChosen), kept, otherSystem},
       &tree);

  LogFile log(folder_ / L"uninst.exe", 40);
  CreateShortcuts(log.handle());
  EXPECT_TRUE(Exists(folder + L"\\chosen.lnk"));
  EXPECT_TRUE(Exists(folder + L"\\kept.lnk"));
  EXPECT_FALSE(Exists(folder + L"\\unchosen.lnk"));
  EXPECT_FALSE(Exists(folder + L"\\other.lnk"));
  EXPECT_EQ(SectionEntries(log.Read(), log.prefix()), (std::vector<Entry>{{0, folder, L"", L"chosen.lnk"}}));

  qftest::RemoveTree(folder);
  CreateDirectoryW(App().c_str(), nullptr);
  for (const wchar_t* present : {L"unchosen.exe", L"other.exe"})
    ASSERT_TRUE(qftest::WriteTestFile(App() + present, "x"));
  CreateShortcuts(nullptr, ShortcutsOfPresentTargets);
  EXPECT_TRUE(Exists(folder + L"\\unchosen.lnk"));
  EXPECT_FALSE(Exists(folder + L"\\chosen.lnk"));
  EXPECT_FALSE(Exists(folder + L"\\other.lnk"));
}

// Without a record whose shortcuts are made there is no section: the log file
// stays as the log writer left it.
TEST_F(ShortcutTest, NoSectionWithoutShortcuts) {
  qf::format::ComponentTreeModel tree;
  qf::format::ComponentModel component;
  component.name = u"not chosen";
  uint16_t notChosen = qf::format::AppendComponent(tree, 0, component);
  Load({Target(L"plain.exe", {}),
        Target(L"unchosen.exe", {Shortcut(L"#Start Menu#\\" + tag_, L"x.lnk")}, notChosen)},
       &tree);
  LogFile log(folder_ / L"uninst.exe", 20);
  CreateShortcuts(log.handle());
  EXPECT_TRUE(log.PositionAtEnd());
  EXPECT_EQ(log.Read().size(), 20u);
}

// What other shells do, through a fake one: a program-information file saved
// in place of the link, reported or only found on disk; a path elsewhere
// reported on Vista and later (logged as the actual folder) and before (not);
// a failed save or object creation makes and logs nothing.
TEST_F(ShortcutTest, WhatTheShellReports) {
  const std::wstring folder = ShellFolder(CSIDL_STARTMENU) + L"\\" + tag_;
  const std::wstring elsewhere = folder_ / L"virtual";
  CreateDirectoryW(elsewhere.c_str(), nullptr);
  Cleanup cleanup;
  cleanup.Tree(folder);
  struct Case {
    const char* what;
    HRESULT create;
    FakeSave save;
    bool reports;
    bool vista;
    bool made;
    std::wstring name;          // the name logged and found on disk
    std::wstring actualFolder;  // logged
  };
  const std::vector<Case> cases = {
      {"pif reported", S_OK, FakeSave::AsPif, true, true, true, L"dos.pif", L""},
      {"pif found", S_OK, FakeSave::AsPif, false, true, true, L"dos.pif", L""},
      {"link, nothing reported", S_OK, FakeSave::AsRequested, false, true, true, L"dos.lnk", L""},
      {"elsewhere on Vista", S_OK, FakeSave::Elsewhere, true, true, true, L"dos.lnk", elsewhere},
      {"elsewhere before Vista", S_OK, FakeSave::Elsewhere, true, false, true, L"dos.lnk", L""},
      {"save fails", S_OK, FakeSave::Fails, true, true, false, L"", L""},
      {"no object", REGDB_E_CLASSNOTREG, FakeSave::AsRequested, true, true, false, L"", L""},
  };
  SetShellLinkFactoryForTests(CreateFakeShellLink);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qftest::RemoveTree(folder);
    fake = FakeShell{c.create, c.save, c.reports, elsewhere};
    runControl.isVistaOrLater = c.vista;
    LogFile log(folder_ / L"uninst.exe", 0);
    EXPECT_EQ(MakeShortcutInFolder(L"C:\\dos\\dos.com", (L"#Start Menu#\\" + tag_).c_str(), L"dos.lnk", L"",
                                   L"", 0, 0, false, log.handle()),
              c.made);
    Bytes bytes = log.Read();
    if (!c.made) {
      EXPECT_TRUE(bytes.empty());
      continue;
    }
    qf::format::ByteView v(bytes.data(), bytes.size());
    EXPECT_EQ(ReadEntry(v), (Entry{0, folder, c.actualFolder, c.name}));
    EXPECT_EQ(v.Remaining(), 0u);
    EXPECT_FALSE(v.failed);
  }
}

// Folder specifications and names that would lead out of their folder make
// nothing.
TEST_F(ShortcutTest, NamesThatLeaveTheirFolderMakeNothing) {
  const std::wstring startMenu = ShellFolder(CSIDL_STARTMENU);
  Cleanup cleanup;
  cleanup.Tree(startMenu + L"\\" + tag_);
  struct Case {
    std::wstring spec, name;
  };
  const Case cases[] = {
      {L"#Start Menu#\\" + tag_ + L"\\..\\..\\" + tag_, L"x.lnk"},
      {L"#Start Menu#\\" + tag_ + L"\\. \\x", L"x.lnk"},
      {tag_ + L"\\..", L"x.lnk"},
      {L"#Desktop#\\C:\\" + tag_, L"x.lnk"},
      {L"#Start Menu#\\" + tag_ + L"/x", L"x.lnk"},
      {L"#Start Menu#\\" + tag_, L"..\\x.lnk"},
      {L"#Start Menu#\\" + tag_, L".."},
      {L"#Start Menu#\\" + tag_, L"x:y.lnk"},
      {L"#Start Menu#\\" + tag_, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.spec.begin(), c.spec.end()) + " / " +
                 std::string(c.name.begin(), c.name.end()));
    EXPECT_FALSE(
        MakeShortcutInFolder(L"C:\\x.exe", c.spec.c_str(), c.name.c_str(), L"", L"", 0, 0, false, nullptr));
  }
  EXPECT_FALSE(Exists(ParentOf(startMenu) + L"\\" + tag_));
  EXPECT_FALSE(Exists(startMenu + L"\\x.lnk"));
}

}  // namespace

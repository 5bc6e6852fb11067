// The uninstall log and the uninstall entry under Wine. Packages are built by
// the builder in the test, loaded by the real loader and installed by the
// real install driver; the log is then written behind the installed
// uninstaller and compared byte for byte with what the format's encoder
// makes of the expected entries: folders "." and ".\A\B" and absolute
// parents, records left in place, records that were not installed, the
// shortcut section of real shortcuts, the uninstall data, append mode with
// and without a completed uninstaller, and a log whose writing fails. The
// entry writers and the registry entry's roots are checked case by case.
#include "actions/uninstlog.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "actions/uninstentry.h"
#include "builder/build.h"
#include "builder/builder_fixture.h"
#include "builder/inspect.h"
#include "install/driver.h"
#include "engine/extract.h"
#include "base/fileutil.h"
#include "engine/plan.h"
#include "format/filetable_write.h"
#include "format/uninstlog_write.h"
#include "package/loader.h"
#include "package/volumes.h"
#include "setup/package/wine_package_fixture.h"
#include "base/runcontrol.h"
#include "base/runvalues.h"

using namespace qf::format;
using pkgtest::Wide;
namespace B = qf::builder;

namespace {

// COM for the shell's link objects. (scripts/wine-env.sh keeps Wine's menu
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

std::u16string Utf16(const std::wstring& s) {
  return std::u16string(s.begin(), s.end());
}
std::string Narrow(const std::wstring& s) {
  return std::string(s.begin(), s.end());  // the test's paths are ASCII
}

Bytes ReadAll(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  Bytes b;
  if (f == INVALID_HANDLE_VALUE) return b;
  LARGE_INTEGER size;
  GetFileSizeEx(f, &size);
  b.resize(size_t(size.QuadPart));
  DWORD done = 0;
  if (!b.empty()) ReadFile(f, b.data(), DWORD(b.size()), &done, nullptr);
  CloseHandle(f);
  return b;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// A minimal 32-bit program image: headers up to 0x200, one section of 0x200
// bytes. The log is read from its end on.
Bytes UninstallerImage() {
  Bytes f(0x400, 0);
  f[0] = 'M';
  f[1] = 'Z';
  PatchU32(f, 0x3C, 0x40);
  PatchU32(f, 0x40, 0x00004550);
  f[0x44] = 0x4C;  // i386
  f[0x45] = 0x01;
  f[0x46] = 1;    // one section
  f[0x54] = 224;  // optional header size
  const size_t opt = 0x58;
  f[opt] = 0x0B;
  f[opt + 1] = 0x01;
  PatchU32(f, opt + 60, 0x200);  // SizeOfHeaders
  PatchU32(f, opt + 92, 16);     // data directories
  const size_t section = opt + 224;
  PatchU32(f, section + 16, 0x200);  // SizeOfRawData
  PatchU32(f, section + 20, 0x200);  // PointerToRawData
  for (size_t i = 0x200; i < 0x400; ++i) f[i] = uint8_t(i * 7);
  return f;
}

// The registry values of a key: name -> (type, raw bytes).
struct RegValue {
  DWORD type;
  Bytes data;
  auto operator<=>(const RegValue&) const = default;
  bool operator==(const RegValue&) const = default;
};
std::vector<std::pair<std::wstring, RegValue>> ValuesOf(HKEY root, const std::wstring& key) {
  std::vector<std::pair<std::wstring, RegValue>> out;
  HKEY k;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    BYTE data[2048];
    DWORD nameChars = 256, bytes = sizeof(data), type = 0;
    if (RegEnumValueW(k, i, name, &nameChars, nullptr, &type, data, &bytes) != ERROR_SUCCESS) break;
    out.push_back({name, RegValue{type, Bytes(data, data + bytes)}});
  }
  RegCloseKey(k);
  return out;
}
bool KeyExists(HKEY root, const std::wstring& key) {
  HKEY k;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}
RegValue Sz(const std::wstring& text) {
  const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
  return RegValue{REG_SZ, Bytes(p, p + (text.size() + 1) * sizeof(wchar_t))};
}

// A product name of this test run alone; its keys go at the end of the test.
class UninstallKey {
 public:
  explicit UninstallKey(const wchar_t* name)
      : product_(L"QF Log Test " + qftest::UniqueTag(name)),
        key_(std::wstring(kUninstallKeyPrefix) + product_) {
    Remove();
  }
  ~UninstallKey() { Remove(); }
  const std::wstring& product() const { return product_; }
  const std::wstring& key() const { return key_; }

 private:
  void Remove() {
    RegDeleteKeyW(HKEY_CURRENT_USER, key_.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key_.c_str());
  }
  std::wstring product_, key_;
};

class UninstallLogTest : public pkgtest::PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
  }
  // Between two installs of one test: what the first left of the install.
  void ResetState() {
    ResetDriverState();
    ResetExtractState();
    ResetPlanState();
    ResetUninstallLogState();
  }
  void SystemFacts() {
    runControl.isNT = true;
    runControl.isVistaOrLater = true;  // Wine reports Windows 7
    runControl.osClass = OsWin7Up;
  }

  // A package of one language holding only its block, loaded.
  void LoadLanguage(const std::wstring& product, uint8_t flags, uint8_t flags2) {
    LanguageBlockModel m = pkgtest::LanguageModel();
    m.productName = Utf16(product);
    m.languageFlags = flags;
    m.languageFlags2 = flags2;
    pkgtest::SetupFile f;
    f.Marker()
        .Chunk(ChunkId::SetupHeader, pkgtest::Header())
        .Chunk(ChunkId::LanguageBlock, EncodeLanguageBlock(m))
        .Chunk(ChunkId::FileTable, pkgtest::Table())
        .Data(Bytes(8, 0));
    ASSERT_TRUE(Load(f)) << (setupPackage.fault ? setupPackage.fault : "");
    SystemFacts();
  }

  // Builds the project, loads it, installs it into `folder` with the install
  // driver and the finishing steps that come before the log, then writes the log.
  void Install(const B::Project& project, const std::wstring& folder) {
    ResetState();
    ResetSetupPackageForTests();
    B::InMemorySetup s = B::BuildSetupInMemory(project, B::testing::TestOptions());
    Place(s.setup);
    ASSERT_TRUE(LoadSetupPackage()) << (setupPackage.fault ? setupPackage.fault : "");
    SystemFacts();
    CreateDirectoryW(folder.c_str(), nullptr);
    lstrcpynW(workBuffers.InstallDir, (folder + L"\\").c_str(), MAX_PATH);
    ComputeEffective();
    ASSERT_TRUE(StartInstall()) << "resultCode " << runControl.resultCode;
    while (InstallStep()) {
    }
    ASSERT_EQ(runControl.resultCode, 0) << Narrow(workBuffers.currentFileName);
    CommitDeferredFiles();
    CloseDataArea();
    WriteUninstallLog();
  }
};

// ---- The entry writers --------------------------------------------------------------

// What a file holds after `write` ran on it.
template <typename Write>
Bytes Written(const std::wstring& path, Write write) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  write(f);
  CloseHandle(f);
  return ReadAll(path);
}

Bytes FileEntryBytes(const std::u16string& folder, const std::u16string& name, uint8_t flags) {
  UninstallLogModel m;
  m.groups.push_back({{{folder, name, flags}}, false, {}, {}});
  Bytes tail = EncodeUninstallLog(m);
  // Behind the section header and the entry count.
  return Bytes(tail.begin() + 16, tail.end());
}

TEST_F(UninstallLogTest, FileEntriesAreRelativeToTheUninstallerFolderOnlyBelowIt) {
  struct Case {
    const wchar_t* uninstallerFolder;
    const wchar_t* path;
    const char16_t* folder;
    const char16_t* name;
  };
  const Case cases[] = {
      {L"C:\\Apps\\Fern\\", L"C:\\Apps\\Fern\\fern.exe", u".", u"fern.exe"},
      {L"C:\\Apps\\Fern\\", L"c:\\apps\\FERN\\fern.exe", u".", u"fern.exe"},  // case does not matter
      {L"C:\\Apps\\Fern\\", L"C:\\Apps\\Fern\\A\\B\\deep.dll", u".\\A\\B", u"deep.dll"},
      {L"C:\\Apps\\Fern\\", L"C:\\Apps\\Fern\\A\\", u".", u"A"},  // a folder, trailing backslash
      {L"C:\\Apps\\Fern\\", L"C:\\Apps\\Fern", u"C:\\Apps", u"Fern"},
      {L"C:\\Apps\\Fern\\", L"C:\\Apps\\Ferns\\x.txt", u"C:\\Apps\\Ferns", u"x.txt"},  // not below it
      {L"C:\\Apps\\Fern\\", L"C:\\Windows\\Fonts\\f.ttf", u"C:\\Windows\\Fonts", u"f.ttf"},
      {L"C:\\Apps\\Fern\\", L"C:\\boot.ini", u"C:", u"boot.ini"},
      {L"C:\\\u00C9t\u00E9\\\u0424\\", L"C:\\\u00E9T\u00C9\\\u0444\\x", u".", u"x"},
      {L"", L"C:\\Apps\\Fern\\fern.exe", u"C:\\Apps\\Fern", u"fern.exe"},  // no uninstaller folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    lstrcpynW(uninstallLog.UninstallerFolder, c.uninstallerFolder, kPathChars);
    Bytes got = Written(folder_ / L"entry.bin", [&](HANDLE f) { WriteLogFileEntry(f, c.path, 0x05); });
    EXPECT_EQ(got, FileEntryBytes(c.folder, c.name, 0x05));
  }
  EXPECT_EQ(Written(folder_ / L"s.bin", [](HANDLE f) { WriteLogString(f, L""); }), (Bytes{0, 0}));
  EXPECT_EQ(Written(folder_ / L"s.bin", [](HANDLE f) { WriteLogString(f, L"\u00E9a"); }),
            (Bytes{2, 0, 0xE9, 0, 'a', 0}));
  EXPECT_FALSE(uninstallLog.writeFailed);
}

TEST_F(UninstallLogTest, EntryFlagsComeFromTheRecord) {
  struct Case {
    uint32_t fileFlags, modeFlags, destination;
    uint8_t expected;
  };
  namespace FF = FileFlags;
  namespace MF = ModeFlags;
  namespace D = DestinationKind;
  const Case cases[] = {
      {0, 0, D::InstallDir, 0},
      {FF::SharedFile, 0, D::InstallDir, 0},  // no use count in the install folder
      {FF::SharedFile, 0, D::SharedDir, LogFileShared},
      {0, 0, D::FontsDir, LogFileFont},
      {FF::RegisterAfterInstall, MF::RegisterComServer, D::InstallDir, LogFileComServer},
      {FF::RegisterAfterInstall, MF::RegisterTypeLibrary, D::InstallDir, 0},
      {FF::RegisterAfterInstall, MF::RegisterRegistryScript, D::InstallDir, 0},
      {0, MF::OverwriteMustNotBeInUse, D::InstallDir, LogFileOverwriteMode2},
      {0, MF::OverwriteMoveAside, D::InstallDir, 0},
      {FF::SharedFile | FF::RegisterAfterInstall, MF::OverwriteMustNotBeInUse, D::SharedDir,
       LogFileShared | LogFileComServer | LogFileOverwriteMode2},
      {FF::FolderRecord | FF::SharedFile, MF::OverwriteMustNotBeInUse, D::FontsDir, 0},
  };
  for (const Case& c : cases) {
    FileRecordModel m;
    m.relativeName = u"x.dll";
    m.fileFlags = c.fileFlags;
    m.modeFlags = c.modeFlags;
    m.destinationKind = c.destination;
    Bytes b = EncodeFileRecord(m);
    EXPECT_EQ(LogFileFlagsOf(FileRecord{b.data()}), c.expected) << c.fileFlags << " " << c.modeFlags;
  }
}

// ---- A real installation ------------------------------------------------------------

B::FileSpec Content(const std::string& name, const std::string& text) {
  B::FileSpec f;
  f.name = name;
  f.content.bytes = B::testing::Bytes(text);
  return f;
}

class InstalledLog : public UninstallLogTest {
 protected:
  void SetUp() override {
    UninstallLogTest::SetUp();
    shortcutFolder_ = L"QuillfernTests\\LogTest-" + qftest::UniqueTag(L"sc");
    programs_ = ShellFolder(CSIDL_PROGRAMS);
    elsewhere_ = folder_ / L"elsewhere";
    CreateDirectoryW(elsewhere_.c_str(), nullptr);
  }
  void TearDown() override {
    qftest::RemoveTree(programs_ + L"\\" + shortcutFolder_);
    RemoveDirectoryW((programs_ + L"\\QuillfernTests").c_str());
    UninstallLogTest::TearDown();
  }

  // The log and the entry as the package format has them: without the
  // extras chunk, whose additions to the entry a test of its own shows.
  B::Project Product(const std::wstring& product) {
    B::Project p;
    p.setup.extras = false;
    p.product.name = Narrow(product);
    p.uninstaller.program.bytes = UninstallerImage();
    p.uninstaller.recordDataAll.bytes = EncodeUninstallerData(uninstallerData_);
    return p;
  }

  // Every kind of record the log must show or leave out.
  B::Project FirstProduct(const std::wstring& product) {
    B::Project p = Product(product);
    p.uninstaller.uninstallDataAll.bytes = EncodeUninstallData(uninstallData_);
    B::ComponentSpec extras;
    extras.id = "extras";
    extras.name = "Extras";
    extras.chosen = false;
    p.components = {extras};

    B::FileSpec app = Content("app.exe", "the program");
    B::ShortcutSpec shortcut;
    shortcut.folders = {Narrow(shortcutFolder_)};
    shortcut.name = "App";
    app.shortcuts = {shortcut};
    p.files.push_back(app);
    p.files.push_back(Content("A\\B\\deep.txt", "deep"));
    B::FileSpec data;
    data.folder = true;
    data.name = "Data";
    p.files.push_back(data);
    B::FileSpec extraFolder = data;
    extraFolder.name = "ExtraFolder";
    extraFolder.component = "extras";
    p.files.push_back(extraFolder);
    B::FileSpec mode2 = Content("mode2.dll", "must not be in use");
    mode2.overwrite = B::OverwriteMode::MustNotBeInUse;
    p.files.push_back(mode2);
    B::FileSpec present = Content("present.txt", "new text");
    present.onlyIfAbsent = true;
    p.files.push_back(present);
    B::FileSpec skipped = Content("skipped.txt", "extra");
    skipped.component = "extras";
    p.files.push_back(skipped);
    B::FileSpec old = Content("win95.txt", "other system");
    old.osMask = FileFlags::OsWin95;
    p.files.push_back(old);
    B::FileSpec kept = Content("kept.txt", "kept");
    kept.keepAtUninstall = true;
    B::ShortcutSpec keptShortcut = shortcut;
    keptShortcut.name = "Kept";
    kept.shortcuts = {keptShortcut};
    p.files.push_back(kept);
    B::FileSpec outside = Content("elsewhere.txt", "outside");
    outside.dest = B::DestinationKind::Folder;
    outside.destFolder = Narrow(elsewhere_);
    p.files.push_back(outside);
    return p;
  }

  LogGroupModel FirstGroup() {
    LogGroupModel g;
    g.files = {{u".", u"app.exe", 0},     {u".\\A\\B", u"deep.txt", 0},
               {u".", u"Data", 0},        {u".", u"mode2.dll", LogFileOverwriteMode2},
               {u".", u"present.txt", 0}, {Utf16(elsewhere_), u"elsewhere.txt", 0}};
    g.hasShortcutSection = true;
    g.shortcuts = {{1, Utf16(programs_ + L"\\" + shortcutFolder_), u"", u"App.lnk"}};
    g.uninstallData = uninstallData_;
    return g;
  }

  std::wstring Uninstaller(const std::wstring& folder) { return folder + L"\\uninstall.exe"; }

  const std::vector<LogChunkModel> uninstallerData_ = {{0x0101, 0, Bytes{'c', 'f', 'g'}},
                                                       {0x0102, 0, Bytes(40, 9)}};
  const std::vector<LogChunkModel> uninstallData_ = {{0x0201, 0, Bytes{'H', 'K', 'C', 'U'}}, {0x0202, 0, {}}};
  std::wstring shortcutFolder_, programs_, elsewhere_;
};

TEST_F(InstalledLog, TheLogListsWhatTheInstallationPutOnDiskAndTheEntryNamesIt) {
  UninstallKey entry(L"first");
  std::wstring app = folder_ / L"app";
  CreateDirectoryW(app.c_str(), nullptr);
  ASSERT_TRUE(pkgtest::WriteBytes(app + L"\\present.txt", B::testing::Bytes("old text")));
  Install(FirstProduct(entry.product()), app);

  UninstallLogModel expected;
  expected.uninstallerData = uninstallerData_;
  expected.groups = {FirstGroup()};
  expected.completed = true;
  Bytes file = ReadAll(Uninstaller(app));
  EXPECT_EQ(file, Concat(UninstallerImage(), EncodeUninstallLog(expected)));
  EXPECT_EQ(DecodeUninstallerFile(file), expected);
  // Not installed, so not there; the kept file and its shortcut are there.
  EXPECT_FALSE(qftest::IsFolder(app + L"\\ExtraFolder"));
  EXPECT_EQ(GetFileAttributesW((app + L"\\win95.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW((app + L"\\kept.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW((programs_ + L"\\" + shortcutFolder_ + L"\\Kept.lnk").c_str()),
            INVALID_FILE_ATTRIBUTES);

  // The package asks for the machine entry (the builder's default).
  std::vector<std::pair<std::wstring, RegValue>> values = {
      {L"DisplayName", Sz(entry.product())}, {L"UninstallString", Sz(L"\"" + Uninstaller(app) + L"\"")}};
  EXPECT_EQ(ValuesOf(HKEY_LOCAL_MACHINE, entry.key()), values);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, entry.key()));

  // What the vendor sees: every file and shortcut the uninstall will remove.
  B::SetupFile inspected = B::ReadSetupFile(Narrow(Uninstaller(app)));
  std::vector<std::string> errors;
  B::Json j = B::InspectSetup(inspected, &errors);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
  ASSERT_NE(j.Find("groups"), nullptr);
  ASSERT_EQ(j.Find("groups")->items().size(), 1u);
  const B::Json& group = j.Find("groups")->items()[0];
  std::vector<std::string> removed;
  for (const B::Json& f : group.Find("files")->items()) removed.push_back(f.Find("path")->str());
  std::vector<std::string> expectedPaths = {".\\app.exe",     ".\\A\\B\\deep.txt",
                                            ".\\Data",        ".\\mode2.dll",
                                            ".\\present.txt", Narrow(elsewhere_) + "\\elsewhere.txt"};
  EXPECT_EQ(removed, expectedPaths);
  ASSERT_EQ(group.Find("shortcuts")->items().size(), 1u);
  EXPECT_EQ(group.Find("shortcuts")->items()[0].Find("path")->str(),
            Narrow(programs_ + L"\\" + shortcutFolder_) + "\\App.lnk");
}

// With the extras chunk the entry also carries the quiet command, the icon,
// the folder, what the project tells of the product, and no modify or repair.
TEST_F(InstalledLog, WithTheExtrasChunkTheEntryTellsDeploymentToolsMore) {
  UninstallKey entry(L"extras");
  std::wstring app = folder_ / L"app";
  B::Project p = Product(entry.product());
  p.setup.extras = true;
  p.product.version = "2.1.0";
  p.product.publisher = "Fern Works";
  p.product.url = "https://fern.example/";
  p.product.supportUrl = "https://fern.example/help";
  p.product.description = "A small editor";
  p.files.push_back(Content("app.exe", "app"));
  Install(p, app);
  const std::wstring command = L"\"" + Uninstaller(app) + L"\"";
  std::vector<std::pair<std::wstring, RegValue>> values = ValuesOf(HKEY_LOCAL_MACHINE, entry.key());
  std::map<std::wstring, RegValue> got(values.begin(), values.end());
  const std::pair<std::wstring, RegValue> expected[] = {
      {L"DisplayName", Sz(entry.product())},
      {L"UninstallString", Sz(command)},
      {L"QuietUninstallString", Sz(command + L" /S")},
      {L"DisplayIcon", Sz(Uninstaller(app))},
      {L"InstallLocation", Sz(app)},
      {L"DisplayVersion", Sz(L"2.1.0")},
      {L"Publisher", Sz(L"Fern Works")},
      {L"URLInfoAbout", Sz(L"https://fern.example/")},
      {L"HelpLink", Sz(L"https://fern.example/help")},
      {L"Comments", Sz(L"A small editor")},
  };
  for (const auto& [name, value] : expected) {
    SCOPED_TRACE(Narrow(name));
    ASSERT_TRUE(got.count(name));
    EXPECT_EQ(got[name], value);
  }
  for (const wchar_t* flag : {L"NoModify", L"NoRepair"}) {
    ASSERT_TRUE(got.count(flag)) << Narrow(flag);
    EXPECT_EQ(got[flag].type, DWORD(REG_DWORD));
  }
  EXPECT_EQ(got.size(), 12u) << "nothing else";
}

TEST_F(InstalledLog, AppendModeAddsAGroupBehindACompletedUninstallerOnly) {
  UninstallKey entry(L"append");
  std::wstring app = folder_ / L"app";
  Install(FirstProduct(entry.product()), app);
  Bytes first = ReadAll(Uninstaller(app));

  // A second package for the same folder: no shortcuts, no uninstall data.
  B::Project second = Product(entry.product());
  second.product.appendToUninstaller = true;
  second.product.uninstallForMachine = false;
  second.uninstaller.recordDataAll.bytes = EncodeUninstallerData({{0x0109, 0, Bytes{'n', 'e', 'w'}}});
  second.files.push_back(Content("plugin.dll", "plugin"));
  Install(second, app);

  UninstallLogModel expected;
  expected.uninstallerData = uninstallerData_;  // the first installation's uninstaller stays
  expected.groups = {FirstGroup(), LogGroupModel{{{u".", u"plugin.dll", 0}}, false, {}, {}}};
  expected.completed = true;
  Bytes both = ReadAll(Uninstaller(app));
  EXPECT_EQ(both, Concat(UninstallerImage(), EncodeUninstallLog(expected)));
  // The first group's trailer became the second group's file section header.
  ASSERT_GT(both.size(), first.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end() - 12, both.begin()));
  EXPECT_EQ(LoadU16(both.data() + first.size() - 12), LogFileSectionId);
  // The second package registers for the user and strips the machine entry.
  std::vector<std::pair<std::wstring, RegValue>> values = {
      {L"DisplayName", Sz(entry.product())}, {L"UninstallString", Sz(L"\"" + Uninstaller(app) + L"\"")}};
  EXPECT_EQ(ValuesOf(HKEY_CURRENT_USER, entry.key()), values);
  EXPECT_TRUE(ValuesOf(HKEY_LOCAL_MACHINE, entry.key()).empty());

  // Append mode where the uninstaller is missing or was never completed: a
  // fresh uninstaller, no log, no entry.
  UninstallKey none(L"append-none");
  for (bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "an uncompleted uninstaller" : "no uninstaller");
    std::wstring other = folder_ / (stale ? L"stale" : L"missing");
    CreateDirectoryW(other.c_str(), nullptr);
    if (stale) {
      ASSERT_TRUE(pkgtest::WriteBytes(Uninstaller(other), Concat(UninstallerImage(), Bytes(30, 1))));
    }
    B::Project fresh = second;
    fresh.product.name = Narrow(none.product());
    Install(fresh, other);
    EXPECT_EQ(ReadAll(Uninstaller(other)),
              Concat(UninstallerImage(), EncodeUninstallerData({{0x0109, 0, Bytes{'n', 'e', 'w'}}})));
    EXPECT_EQ(ReadAll(other + L"\\plugin.dll"), B::testing::Bytes("plugin"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, none.key()));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, none.key()));
  }
}

// A shortcut maker whose writes went wrong: a section header that announces
// more than was written, as a short write leaves it.
void BrokenShortcutSection(HANDLE log) {
  if (!log) return;
  uint8_t header[16] = {0x36, 0x12, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  WriteFileExact(log, header, sizeof(header));
  WriteLogString(log, L"C:\\x");
}

TEST_F(InstalledLog, ALogThatCannotBeWrittenLeavesTheUninstallerAsItWas) {
  UninstallKey entry(L"broken");
  std::wstring app = folder_ / L"app";
  Install(FirstProduct(entry.product()), app);
  Bytes before = ReadAll(Uninstaller(app));
  ASSERT_TRUE(qftest::IsFolder(app));

  // A second log in append mode whose shortcut section is damaged: the first
  // log keeps its trailer, the entry is still made.
  B::Project second = Product(entry.product());
  second.product.appendToUninstaller = true;
  second.files.push_back(Content("plugin.dll", "plugin"));
  SetShortcutSectionWriterForTests(BrokenShortcutSection);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, entry.key().c_str());
  Install(second, app);
  EXPECT_EQ(ReadAll(Uninstaller(app)), before);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, entry.key()));

  // An uninstaller held open by another program: no log, shortcuts and entry all the same.
  SetShortcutSectionWriterForTests(nullptr);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, entry.key().c_str());
  HANDLE held = CreateFileW(Uninstaller(app).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::wstring link = programs_ + L"\\" + shortcutFolder_ + L"\\App.lnk";
  ASSERT_TRUE(DeleteFileW(link.c_str()));
  B::Project third = FirstProduct(entry.product());
  third.product.appendToUninstaller = true;
  Install(third, app);
  CloseHandle(held);
  EXPECT_EQ(ReadAll(Uninstaller(app)), before);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, entry.key()));
  EXPECT_NE(GetFileAttributesW(link.c_str()), INVALID_FILE_ATTRIBUTES);

  // A file that does not end in an end header is not written over.
  Bytes foreign = Concat(UninstallerImage(), Bytes(40, 0x7F));
  ASSERT_TRUE(pkgtest::WriteBytes(Uninstaller(app), foreign));
  lstrcpynW(uninstallLog.UninstallerPath, Uninstaller(app).c_str(), kPathChars);
  WriteUninstallLog();
  EXPECT_EQ(ReadAll(Uninstaller(app)), foreign);
}

// ---- The uninstall entry ------------------------------------------------------------

TEST_F(UninstallLogTest, TheEntryGoesWhereTheFlagsAndTheSystemSay) {
  namespace LF = LanguageFlags;
  struct Case {
    const char* what;
    bool nt;
    uint8_t flags, flags2;
    HKEY expected;  // null: no entry
  };
  const Case cases[] = {
      {"NT, for the user", true, LF::RegisterUninstallEntry, 0, HKEY_CURRENT_USER},
      {"NT, for the machine", true, LF::RegisterUninstallEntry, LanguageFlags2::UninstallEntryForMachine,
       HKEY_LOCAL_MACHINE},
      {"9x family", false, LF::RegisterUninstallEntry, 0, HKEY_LOCAL_MACHINE},
      {"not asked for", true, 0, LanguageFlags2::UninstallEntryForMachine, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UninstallKey entry(L"roots");
    // An older machine entry with a value of its own, which stays.
    HKEY old;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, entry.key().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &old, nullptr),
              ERROR_SUCCESS);
    const std::wstring oldName = L"Old Fern", oldCommand = L"C:\\old\\uninstall.exe", publisher = L"Vendor";
    RegSetValueExW(old, L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(oldName.c_str()),
                   DWORD((oldName.size() + 1) * 2));
    RegSetValueExW(old, L"UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(oldCommand.c_str()),
                   DWORD((oldCommand.size() + 1) * 2));
    RegSetValueExW(old, L"Publisher", 0, REG_SZ, reinterpret_cast<const BYTE*>(publisher.c_str()),
                   DWORD((publisher.size() + 1) * 2));
    RegCloseKey(old);
    std::vector<std::pair<std::wstring, RegValue>> oldValues = {
        {L"DisplayName", Sz(oldName)}, {L"UninstallString", Sz(oldCommand)}, {L"Publisher", Sz(publisher)}};

    LoadLanguage(entry.product(), c.flags, c.flags2);
    runControl.isNT = c.nt;
    const std::wstring path = L"C:\\Program Files\\Fern Pad\\uninstall.exe";
    lstrcpynW(uninstallLog.UninstallerPath, path.c_str(), kPathChars);
    RegisterUninstallEntry();

    std::vector<std::pair<std::wstring, RegValue>> values = {{L"DisplayName", Sz(entry.product())},
                                                             {L"UninstallString", Sz(L"\"" + path + L"\"")}};
    if (c.expected == HKEY_CURRENT_USER) {
      EXPECT_EQ(ValuesOf(HKEY_CURRENT_USER, entry.key()), values);
      // The older machine entry loses its two values and keeps the rest.
      EXPECT_EQ(ValuesOf(HKEY_LOCAL_MACHINE, entry.key()),
                (std::vector<std::pair<std::wstring, RegValue>>{{L"Publisher", Sz(publisher)}}));
    } else if (c.expected == HKEY_LOCAL_MACHINE) {
      values.push_back({L"Publisher", Sz(publisher)});
      auto got = ValuesOf(HKEY_LOCAL_MACHINE, entry.key());
      std::sort(got.begin(), got.end());
      std::sort(values.begin(), values.end());
      EXPECT_EQ(got, values);
      EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, entry.key()));
    } else {
      auto got = ValuesOf(HKEY_LOCAL_MACHINE, entry.key());
      std::sort(got.begin(), got.end());
      std::sort(oldValues.begin(), oldValues.end());
      EXPECT_EQ(got, oldValues);
      EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, entry.key()));
    }
    ResetSetupPackageForTests();
  }

  // No uninstaller file, or no product name: nothing.
  UninstallKey entry(L"nothing");
  LoadLanguage(entry.product(), LF::RegisterUninstallEntry, 0);
  uninstallLog.UninstallerPath[0] = 0;
  RegisterUninstallEntry();
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, entry.key()));
  ResetSetupPackageForTests();
  LoadLanguage(L"", LF::RegisterUninstallEntry, 0);
  const std::wstring path = L"C:\\" + qftest::UniqueTag(L"noname") + L"\\u.exe";
  lstrcpynW(uninstallLog.UninstallerPath, path.c_str(), kPathChars);
  RegisterUninstallEntry();
  std::wstring uninstallKey = kUninstallKeyPrefix;
  uninstallKey.pop_back();
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    for (const auto& [name, value] : ValuesOf(root, uninstallKey)) EXPECT_NE(value, Sz(L"\"" + path + L"\""));
}

}  // namespace

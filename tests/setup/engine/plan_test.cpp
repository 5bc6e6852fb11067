// The install plan under Wine, on packages built in the test and loaded by
// the real loader: destination kinds and the destination hook, files in use,
// the component selection, the install folder check, the free space (real,
// and injected to show the cluster rounding, the largest file counted twice
// and equality being too little), and the preparation pass.
#include "engine/plan.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/fileutil.h"
#include "format/extras_write.h"
#include "plan_extension/plan_extension.h"
#include "plan_fixture.h"

namespace {

using namespace plantest;

std::wstring WinePath(const char* unixPath) {
  std::wstring p = L"Z:";
  for (const char* c = unixPath; *c; ++c) p += (*c == '/') ? L'\\' : wchar_t(static_cast<unsigned char>(*c));
  return p;
}

std::wstring ShellFolderPath(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return L"";
  return path;
}

std::wstring WithBackslash(std::wstring path) {
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path;
}

std::wstring SystemFolder(UINT(WINAPI* query)(LPWSTR, UINT)) {
  wchar_t path[MAX_PATH] = {};
  query(path, MAX_PATH);
  return path;
}

std::wstring TempFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, path);
  return path;
}

// ---- Destinations ----------------------------------------------------------------

TEST_F(PlanTest, DestinationKinds) {
  struct Kind {
    uint32_t kind;
    std::wstring folder;  // expected folder, backslash added when missing
    bool subfolders;      // a\b.dll keeps its subfolder a
  };
  std::wstring install = folder_ / L"app\\";
  const std::vector<Kind> kinds = {
      {DestinationKind::InstallDir, install, true},
      {DestinationKind::WindowsDir, SystemFolder(::GetWindowsDirectoryW), false},
      {DestinationKind::SharedDir, SystemFolder(::GetSystemDirectoryW), false},
      {DestinationKind::FontsDir, ShellFolderPath(CSIDL_FONTS), false},
      {DestinationKind::InstallDirFlat, install, false},
      {DestinationKind::Desktop, ShellFolderPath(CSIDL_DESKTOPDIRECTORY), false},
      {DestinationKind::CommonDesktop, ShellFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY), false},
      {DestinationKind::TempDir, TempFolder(), false},
      {DestinationKind::Documents, ShellFolderPath(CSIDL_PERSONAL), true},
      {DestinationKind::AppData, ShellFolderPath(CSIDL_APPDATA), true},
      {99, install, false},
  };
  std::vector<FileRecordModel> records;
  for (const Kind& k : kinds) records.push_back(File(u"a\\b.dll", 1, k.kind));
  FileRecordModel custom = File(u"a\\b.dll", 1, DestinationKind::Custom);
  custom.destinationFolder = u"#SourceDir#\\custom";
  records.push_back(custom);
  FileRecordModel emptyCustom = custom;
  emptyCustom.destinationFolder = u"";
  records.push_back(emptyCustom);
  FileRecordModel source = File(u"a\\b.dll");
  source.fileFlags |= FileFlags::SourceFile;
  records.push_back(source);
  Load(records);

  for (size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE("destination kind " + std::to_string(kinds[i].kind));
    ASSERT_FALSE(kinds[i].folder.empty());
    std::wstring expected = WithBackslash(kinds[i].folder) + (kinds[i].subfolders ? L"a\\b.dll" : L"b.dll");
    EXPECT_EQ(expected, Resolve(uint32_t(i)));
    EXPECT_EQ(std::vector<std::wstring>{expected}, ListInWorkPath()) << "one path, then the empty string";
  }
  size_t next = kinds.size();
  EXPECT_EQ(folder_ / L"custom\\b.dll", Resolve(uint32_t(next))) << "variables of the custom folder expanded";
  EXPECT_EQ(install + L"b.dll", Resolve(uint32_t(next + 1)))
      << "an empty custom folder is the install folder";
  EXPECT_EQ(folder_ / L"a\\b.dll", Resolve(uint32_t(next + 2))) << "a source file lies beside the package";

  // The install folder without its backslash gets one before the name.
  SetInstallDir(folder_ / L"app");
  EXPECT_EQ(install + L"a\\b.dll", Resolve(0));
}

TEST_F(PlanTest, FileInUse) {
  Load({File(u"free.txt"), File(u"held.txt"), File(u"readable.txt"), File(u"missing.txt"),
        File(u"held.txt", 1, DestinationKind::InstallDirFlat)});
  std::wstring app = folder_ / L"app\\";
  ASSERT_TRUE(PutFile(app + L"free.txt", 3));
  ASSERT_TRUE(PutFile(app + L"held.txt", 3));
  ASSERT_TRUE(PutFile(app + L"readable.txt", 3));
  HeldOpen held(app + L"held.txt", 0);
  HeldOpen readable(app + L"readable.txt", FILE_SHARE_READ);
  ASSERT_TRUE(held.ok() && readable.ok());
  const int expected[] = {0, 1, 1, 0, 1};
  for (uint32_t i = 0; i < 5; ++i) {
    int inUse = -1;
    Resolve(i, &inUse);
    EXPECT_EQ(expected[i], inUse) << MainPath().c_str();
  }
}

class PlanWithExtension : public PlanTest {
 protected:
  void LoadExtension(int32_t folderAnswer) {
    data_.assign(sizeof(PlanExtensionData), 0);
    auto* d = reinterpret_cast<PlanExtensionData*>(data_.data());
    d->magic = kPlanExtensionMagic;
    d->folderAnswer = folderAnswer;
    lstrcpynW(d->root, folder_.path().c_str(), 260);
    std::wstring file = WinePath(QF_PLAN_EXT);
    HANDLE f = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    image_.resize(::GetFileSize(f, nullptr));
    DWORD got = 0;
    ::ReadFile(f, image_.data(), DWORD(image_.size()), &got, nullptr);
    CloseHandle(f);
    ASSERT_TRUE(
        LoadExtensionLibraryFrom(image_.data(), image_.size(), data_.data(), uint32_t(data_.size()), 1));
  }
  std::vector<uint8_t> data_;
  std::vector<uint8_t> image_;
};

TEST_F(PlanWithExtension, DestinationHook) {
  auto withValue = [](uint32_t value, uint32_t kind = 0) {
    FileRecordModel r = File(u"a\\b.dll", 1, kind);
    if (value) r.extensionValues = {value, 5};
    return r;
  };
  Load({withValue(HookTwoPaths, DestinationKind::WindowsDir), withValue(HookComputes),
        withValue(HookOneTerminator), withValue(HookEmpty), withValue(0)});
  LoadExtension(0);

  // The list the hook leaves is taken as it stands, the name handed over whole.
  Resolve(0);
  EXPECT_EQ((std::vector<std::wstring>{folder_ / L"hook\\a\\b.dll", folder_ / L"copy\\a\\b.dll"}),
            ListInWorkPath());
  // A non-zero answer leaves the destination to the engine.
  EXPECT_EQ(folder_ / L"app\\a\\b.dll", Resolve(1));
  EXPECT_EQ(folder_ / L"app\\a\\b.dll", Resolve(4)) << "a record without extension values hands over 0";

  // A hook that ends its path with one terminator only must not pick up
  // whatever an earlier text left in the buffer as further destinations.
  for (int i = 0; i < kWorkPathChars - 1; ++i) workBuffers.WorkPath[i] = (i % 40 == 39) ? 0 : L'Z';
  Resolve(2);
  EXPECT_EQ(std::vector<std::wstring>{folder_ / L"single\\a\\b.dll"}, ListInWorkPath());

  // An empty list from the hook means no destination.
  EXPECT_EQ(L"", Resolve(3));

  // The in-use test applies to the hook's main path.
  ASSERT_TRUE(PutFile(folder_ / L"hook\\a\\b.dll", 2));
  HeldOpen held(folder_ / L"hook\\a\\b.dll", 0);
  int inUse = 0;
  Resolve(0, &inUse);
  EXPECT_EQ(1, inUse);
}

// ---- Components ------------------------------------------------------------------

TEST_F(PlanTest, ComponentSelection) {
  using qf::format::ComponentChosen;
  qf::format::ComponentTreeModel tree;
  auto add = [&](uint16_t parent, uint16_t flags) {
    qf::format::ComponentModel c;
    c.flags = flags;
    c.name = u"c";
    return qf::format::AppendComponent(tree, parent, c);
  };
  uint16_t a = add(0, ComponentChosen);
  uint16_t b = add(a, ComponentChosen);
  uint16_t c = add(a, 0);
  uint16_t d = add(0, 0);
  uint16_t e = add(d, ComponentChosen);
  Load({File(u"x")}, Language(), &tree);

  ComputeEffective();
  EXPECT_TRUE(IsComponentSelected(0));
  EXPECT_TRUE(IsComponentSelected(a));
  EXPECT_TRUE(IsComponentSelected(b));
  EXPECT_FALSE(IsComponentSelected(c)) << "not chosen";
  EXPECT_FALSE(IsComponentSelected(d));
  EXPECT_FALSE(IsComponentSelected(e)) << "chosen below a parent that is not";
  EXPECT_TRUE(IsComponentSelected(6)) << "beyond the list";
  EXPECT_TRUE(IsComponentSelected(0x12345));

  // Unticking A takes B with it until A is ticked again; B keeps its own tick.
  LanguageSlot& slot = setupPackage.languages[0];
  qf::format::ComponentTreeRef ref{slot.componentTree.data, slot.componentIndex, slot.componentCount};
  ref.SetFlags(a, 0);
  ComputeEffective();
  EXPECT_FALSE(IsComponentSelected(b));
  EXPECT_TRUE(ref.Flags(b) & ComponentChosen);
  ref.SetFlags(a, ComponentChosen);
  ComputeEffective();
  EXPECT_TRUE(IsComponentSelected(b));
}

TEST_F(PlanTest, WithoutTreeEverythingIsSelected) {
  Load({File(u"x")});
  ComputeEffective();
  EXPECT_TRUE(IsComponentSelected(0));
  EXPECT_TRUE(IsComponentSelected(3));
}

// ---- Install folder ----------------------------------------------------------------

TEST_F(PlanTest, InstallFolder) {
  Load({File(u"x")});

  SetInstallDir(L"");
  EXPECT_EQ(InstallFolderInvalid, PrepareInstallFolder());

  // A missing folder; the user declines: nothing is made.
  SetInstallDir(folder_ / L"made\\deep\\");
  boxAnswer = IDNO;
  EXPECT_EQ(InstallFolderStopped, PrepareInstallFolder());
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(L"7/6", boxes[0].text);
  EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), boxes[0].style);
  EXPECT_FALSE(qftest::IsFolder(folder_ / L"made"));
  EXPECT_EQ(folder_ / L"made\\deep", std::wstring(workBuffers.InstallDir));

  // Agreed: made with its parents, and the folder ends with a backslash.
  boxAnswer = IDYES;
  EXPECT_EQ(InstallFolderReady, PrepareInstallFolder());
  EXPECT_TRUE(qftest::IsFolder(folder_ / L"made\\deep"));
  EXPECT_EQ(folder_ / L"made\\deep\\", std::wstring(workBuffers.InstallDir));

  // An existing folder: no question.
  boxes.clear();
  EXPECT_EQ(InstallFolderReady, PrepareInstallFolder());
  EXPECT_TRUE(boxes.empty());

  // Silent: made without asking.
  runControl.silentMode = true;
  SetInstallDir(folder_ / L"silent");
  EXPECT_EQ(InstallFolderReady, PrepareInstallFolder());
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(qftest::IsFolder(folder_ / L"silent"));

  // A folder that cannot be made (below a file).
  ASSERT_TRUE(PutFile(folder_ / L"file", 1));
  SetInstallDir(folder_ / L"file\\sub");
  EXPECT_EQ(InstallFolderInvalid, PrepareInstallFolder());


  // Single-page mode: nothing is made, the folder is still ready.
  runControl.singlePageMode = true;
  SetInstallDir(folder_ / L"single");
  EXPECT_EQ(InstallFolderReady, PrepareInstallFolder());
  EXPECT_FALSE(qftest::IsFolder(folder_ / L"single"));
  EXPECT_EQ(folder_ / L"single\\", std::wstring(workBuffers.InstallDir));
}

// Folders that cannot serve are refused before anything is asked or made,
// each with its rule; a folder the setup may not write to is found with a
// probe file in the nearest existing folder.
namespace denied {
std::wstring below;
HANDLE WINAPI RefusingCreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD how,
                         DWORD flags, HANDLE templateFile) {
  if (!below.empty() && std::wstring(name).rfind(below, 0) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return ::CreateFileW(name, access, share, security, how, flags, templateFile);
}
}  // namespace denied

TEST_F(PlanTest, InstallFolderRules) {
  // The longest name fits exactly below the one folder that passes.
  const std::wstring fine = folder_ / L"fine\\app";
  Load({File(std::u16string(kPathChars - 2 - fine.size(), u'n'))});
  SetCurrentDirectoryW(folder_.path().c_str());
  ASSERT_TRUE(CreateDirectoryW((folder_ / L"lk").c_str(), nullptr));
  struct Restore {
    ~Restore() { sysApi.CreateFileW = CreateFileW; }
  } restore;
  sysApi.CreateFileW = denied::RefusingCreateFile;
  denied::below = folder_ / L"lk\\";
  wchar_t missingDrive[] = L"?:\\qf";
  for (wchar_t d = L'Q'; d <= L'Y'; ++d) {
    wchar_t root[] = {d, L':', L'\\', 0};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) {
      missingDrive[0] = d;
      break;
    }
  }
  ASSERT_NE(missingDrive[0], L'?') << "every drive letter from Q to Y is in use";
  struct Case {
    std::wstring folder;
    int state;
    int rule;
  } cases[] = {
      {L"relative\\path", InstallFolderInvalid, FolderNotFull},
      {L"C:rel", InstallFolderInvalid, FolderNotFull},
      {L"\\Apps", InstallFolderInvalid, FolderNotFull},
      {missingDrive, InstallFolderInvalid, FolderNoDrive},
      {folder_ / L"con\\x", InstallFolderInvalid, FolderReservedName},
      {folder_ / L"COM1", InstallFolderInvalid, FolderReservedName},
      {folder_ / L"a|b", InstallFolderInvalid, FolderReservedCharacter},
      {folder_ / L"a<b>c", InstallFolderInvalid, FolderReservedCharacter},
      {folder_ / L"a\"b", InstallFolderInvalid, FolderReservedCharacter},
      {folder_ / L"a*b?", InstallFolderInvalid, FolderReservedCharacter},
      {folder_ / L"dot.\\x", InstallFolderInvalid, FolderReservedCharacter},
      {folder_ / L"fine\\apps", InstallFolderInvalid, FolderTooLong},
      {folder_ / L"lk\\app", InstallFolderInvalid, FolderNotWritable},
      {fine, InstallFolderReady, FolderFit},
  };
  runControl.silentMode = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder.begin(), c.folder.end()));
    SetInstallDir(c.folder);
    EXPECT_EQ(PrepareInstallFolder(), c.state);
    EXPECT_EQ(planState.folderRule, c.rule);
    EXPECT_TRUE(boxes.empty());
  }
  EXPECT_EQ(std::wstring(workBuffers.currentFileName), folder_ / L"lk") << "the folder that cannot be written to";
  // Nothing was made for a refused folder, in the setup's folder or below the others.
  std::vector<std::wstring> made;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder_ / L"*").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    if (found.cFileName[0] != L'.') made.push_back(found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::wstring>{L"fine", L"lk", L"setup.exe"}));
  EXPECT_TRUE(qftest::IsFolder(fine));

  // A folder made and then not used goes again, down to what existed.
  RemoveUnusedInstallFolder();
  EXPECT_FALSE(qftest::IsFolder(folder_ / L"fine"));
  EXPECT_TRUE(qftest::IsFolder(folder_.path()));
}

TEST_F(PlanTest, InstallFolderQuestionEmpty) {
  qf::format::LanguageBlockModel language = Language();
  SetMessage(language, 6, u"");
  Load({File(u"x")}, language);
  SetInstallDir(folder_ / L"quiet");
  EXPECT_EQ(InstallFolderReady, PrepareInstallFolder());
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(qftest::IsFolder(folder_ / L"quiet"));
}

TEST_F(PlanWithExtension, FolderHookDecides) {
  Load({File(u"x")});
  for (int32_t answer : {7, -1}) {
    ReleaseExtensionLibrary();
    LoadExtension(answer);
    SetInstallDir(folder_ / L"hooked");
    EXPECT_EQ(answer, PrepareInstallFolder());
    EXPECT_FALSE(qftest::IsFolder(folder_ / L"hooked"));
  }
  ReleaseExtensionLibrary();
  LoadExtension(0);
  runControl.silentMode = true;
  EXPECT_EQ(InstallFolderReady, PrepareInstallFolder());
  EXPECT_TRUE(qftest::IsFolder(folder_ / L"hooked"));
}

// ---- Free space ------------------------------------------------------------------

// The injected volume: what the queries answer, and what they were asked.
struct Volume {
  bool extended = true;    // the extended query answers
  uint64_t freeBytes = 0;  // its free bytes available to the caller
  bool clusters = true;    // the cluster query answers
  DWORD bytesPerSector = 512;
  DWORD sectorsPerCluster = 8;
  DWORD freeClusters = 0;
  std::vector<std::wstring> extendedPaths, clusterPaths;
};
Volume volume;

BOOL WINAPI FakeFreeSpaceEx(LPCWSTR path, PULARGE_INTEGER toCaller, PULARGE_INTEGER total,
                            PULARGE_INTEGER totalFree) {
  volume.extendedPaths.push_back(path);
  if (!volume.extended) return FALSE;
  toCaller->QuadPart = volume.freeBytes;
  total->QuadPart = totalFree->QuadPart = volume.freeBytes * 2;
  return TRUE;
}
BOOL WINAPI FakeFreeSpace(LPCWSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                          LPDWORD freeClusters, LPDWORD totalClusters) {
  volume.clusterPaths.push_back(root);
  if (!volume.clusters) return FALSE;
  *sectorsPerCluster = volume.sectorsPerCluster;
  *bytesPerSector = volume.bytesPerSector;
  *freeClusters = volume.freeClusters;
  *totalClusters = volume.freeClusters * 2;
  return TRUE;
}

class PlanSpace : public PlanTest {
 protected:
  void SetUp() override {
    PlanTest::SetUp();
    volume = Volume{};
    SetFreeSpaceSourceForTests(FreeSpaceSource{FakeFreeSpaceEx, FakeFreeSpace});
  }
};

TEST_F(PlanSpace, FreeSpaceQueries) {
  uint32_t cluster = 0;
  volume.freeBytes = 10 * 1024 + 1023;
  volume.sectorsPerCluster = 3;  // 1536 bytes: 2 KB, rounded up
  EXPECT_EQ(10u, GetFreeSpaceKB(L"C:\\Program Files\\Fern\\", &cluster));
  EXPECT_EQ(2u, cluster);
  EXPECT_EQ(std::vector<std::wstring>{L"C:\\"}, volume.extendedPaths) << "cut to the drive root";
  EXPECT_EQ(std::vector<std::wstring>{L"C:\\"}, volume.clusterPaths);

  // Without a cluster size asked for, the extended answer is enough.
  volume = Volume{};
  volume.freeBytes = 4096;
  EXPECT_EQ(4u, GetFreeSpaceKB(L"D:\\x", nullptr));
  EXPECT_TRUE(volume.clusterPaths.empty());

  // A UNC path gets its trailing backslash; another path loses one.
  volume = Volume{};
  GetFreeSpaceKB(L"\\\\server\\share\\dir", &cluster);
  GetFreeSpaceKB(L"relative\\dir\\", &cluster);
  EXPECT_EQ((std::vector<std::wstring>{L"\\\\server\\share\\dir\\", L"relative\\dir"}), volume.extendedPaths);
  EXPECT_EQ((std::vector<std::wstring>{L"\\\\server\\share\\dir\\", L"relative\\dir"}), volume.clusterPaths);

  // Without the extended query the free clusters give the figure.
  volume = Volume{};
  volume.extended = false;
  volume.freeClusters = 5;
  EXPECT_EQ(20u, GetFreeSpaceKB(L"C:\\x", &cluster));
  EXPECT_EQ(4u, cluster);

  // Nothing answers: unknown, cluster size 1.
  volume.clusters = false;
  cluster = 0;
  EXPECT_EQ(kFreeSpaceUnknown, GetFreeSpaceKB(L"C:\\x", &cluster));
  EXPECT_EQ(1u, cluster);
  volume.extendedPaths.clear();
  EXPECT_EQ(kFreeSpaceUnknown, GetFreeSpaceKB(L"", &cluster));
  EXPECT_TRUE(volume.extendedPaths.empty());

  // A volume that reports clusters of 0 bytes does not make the cluster size 0.
  volume = Volume{};
  volume.bytesPerSector = 0;
  GetFreeSpaceKB(L"C:\\x", &cluster);
  EXPECT_EQ(1u, cluster);
}

// Clusters of 4 KB. 1 byte new: 4 KB. 5 KB over an existing 3 KB file: 8 KB
// against 4 KB, so 4 KB more. 10000 bytes over an existing 20000: nothing
// more. The largest (12 KB) counts twice: 20 KB in all. Records of an
// unchosen component, of another system, folders and source files count
// nothing.
std::vector<FileRecordModel> SpaceRecords() {
  std::vector<FileRecordModel> r = {File(u"one.bin", 1), File(u"five.bin", 5 * 1024),
                                    File(u"shrinks.bin", 10000)};
  FileRecordModel unchosen = File(u"unchosen.bin", 1 << 20);
  unchosen.componentIndex = 1;
  FileRecordModel otherSystem = File(u"other.bin", 1 << 20);
  otherSystem.fileFlags = OsWin95;
  FileRecordModel folder = File(u"folder", 1 << 20);
  folder.fileFlags |= FileFlags::FolderRecord;
  FileRecordModel source = File(u"source.bin", 1 << 20);
  source.fileFlags |= FileFlags::SourceFile;
  r.insert(r.end(), {unchosen, otherSystem, folder, source});
  return r;
}

qf::format::ComponentTreeModel UnchosenComponent() {
  qf::format::ComponentTreeModel tree;
  qf::format::ComponentModel c;
  c.name = u"optional";
  qf::format::AppendComponent(tree, 0, c);
  return tree;
}

TEST_F(PlanSpace, RequirementWithClusters) {
  qf::format::ComponentTreeModel tree = UnchosenComponent();
  Load(SpaceRecords(), Language(), &tree);
  std::wstring app = folder_ / L"app\\";
  ASSERT_TRUE(PutFile(app + L"five.bin", 3 * 1024));
  ASSERT_TRUE(PutFile(app + L"shrinks.bin", 20000));

  struct Case {
    uint64_t freeKB;
    unsigned bits;
  };
  for (Case c : {Case{20, SpaceNotEnough}, Case{21, 0u}}) {
    volume.freeBytes = c.freeKB * 1024;
    EXPECT_EQ(c.bits, ComputeSpaceRequirement()) << c.freeKB << " KB free";
  }
  // The same through the cluster query alone.
  volume.extended = false;
  volume.freeClusters = 5;
  EXPECT_EQ(unsigned(SpaceNotEnough), ComputeSpaceRequirement()) << "20 KB free is exactly the need";
  volume.freeClusters = 6;
  EXPECT_EQ(0u, ComputeSpaceRequirement());
  // Unknown free space: nothing to compare with.
  volume.clusters = false;
  EXPECT_EQ(0u, ComputeSpaceRequirement());
}

TEST_F(PlanSpace, FullSizeEstimateIgnoresExistingFiles) {
  qf::format::ComponentTreeModel tree = UnchosenComponent();
  Load(SpaceRecords(), Language(qf::format::LanguageFlags::FullSizeSpaceEstimate), &tree);
  std::wstring app = folder_ / L"app\\";
  ASSERT_TRUE(PutFile(app + L"five.bin", 3 * 1024));
  ASSERT_TRUE(PutFile(app + L"shrinks.bin", 20000));
  // 4 + 8 + 12 KB, and the largest 12 KB again.
  volume.freeBytes = 36 * 1024;
  EXPECT_EQ(unsigned(SpaceNotEnough), ComputeSpaceRequirement());
  volume.freeBytes = 37 * 1024;
  EXPECT_EQ(0u, ComputeSpaceRequirement());
}

// With undo on, a replaced file's original stays beside the new one until
// the end: existing files count as if they were not there.
TEST_F(PlanSpace, WithUndoReplacedFilesCountInFull) {
  qf::format::ComponentTreeModel tree = UnchosenComponent();
  Load(SpaceRecords(), Language(), &tree);
  qf::format::SetupExtrasModel extras;
  extras.settings = qf::format::ExtrasSetting::Undo;
  qf::format::Bytes body = qf::format::EncodeSetupExtras(extras);
  setupPackage.setupExtras = PackageBody{body.data(), uint32_t(body.size())};
  std::wstring app = folder_ / L"app\\";
  EXPECT_TRUE(PutFile(app + L"five.bin", 3 * 1024));
  EXPECT_TRUE(PutFile(app + L"shrinks.bin", 20000));
  // 4 + 8 + 12 KB, and the largest 12 KB again, as with the full-size estimate.
  volume.freeBytes = 36 * 1024;
  EXPECT_EQ(unsigned(SpaceNotEnough), ComputeSpaceRequirement());
  volume.freeBytes = 37 * 1024;
  EXPECT_EQ(0u, ComputeSpaceRequirement());
  setupPackage.setupExtras = PackageBody{};
}

// What the space check finds at the destinations: read-only files, existing
// fonts (kept at uninstall) and files of overwrite mode 2 in use.
TEST_F(PlanSpace, ExistingFilesAtDestinations) {
  volume.freeBytes = uint64_t(1) << 40;
  FileRecordModel readOnly = File(u"ro.txt");
  FileRecordModel busyFirst = File(u"busy1.dll");
  busyFirst.modeFlags = ModeFlags::OverwriteMustNotBeInUse;
  FileRecordModel busySecond = busyFirst;
  busySecond.relativeName = u"busy2.dll";
  FileRecordModel busyMode0 = File(u"busy0.dll");
  Load({readOnly, busyMode0, busyFirst, busySecond});
  std::wstring app = folder_ / L"app\\";
  for (const wchar_t* name : {L"busy0.dll", L"busy1.dll", L"busy2.dll"}) ASSERT_TRUE(PutFile(app + name, 1));
  HeldOpen b0(app + L"busy0.dll", 0), b1(app + L"busy1.dll", 0), b2(app + L"busy2.dll", 0);

  EXPECT_EQ(unsigned(SpaceMustNotBeInUse), ComputeSpaceRequirement());
  EXPECT_EQ(app + L"busy1.dll", std::wstring(workBuffers.currentFileName)) << "the first such file is named";
  EXPECT_FALSE(planState.readOnlyNotice);

  ASSERT_TRUE(PutFile(app + L"ro.txt", 1));
  ::SetFileAttributesW((app + L"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  ComputeSpaceRequirement();
  EXPECT_TRUE(planState.readOnlyNotice);
  ::SetFileAttributesW((app + L"ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  ComputeSpaceRequirement();
  EXPECT_FALSE(planState.readOnlyNotice) << "cleared by every check";
}

// Destinations beneath a folder that holds nothing are taken as missing
// without a lookup of their own; what such a path names outside the folder
// (through ".."), what lies in a folder that holds files, and what appears
// between the two passes must still be found. (A device name such as nul.txt
// is refused when the package is loaded.)
TEST_F(PlanSpace, DestinationsBeneathAFolderThatHoldsNothing) {
  volume.bytesPerSector = 1024;
  volume.sectorsPerCluster = 1;  // clusters of 1 KB
  std::wstring app = folder_ / L"app\\";
  std::wstring outside = folder_ / L"outside";
  std::wstring full = folder_ / L"full";
  std::wstring later = folder_ / L"later";
  for (const std::wstring& empty : {folder_ / L"app", later})
    ASSERT_TRUE(::CreateDirectoryW(empty.c_str(), nullptr));
  ASSERT_TRUE(PutFile(outside + L"\\held.bin", 3 * 1024));
  ASSERT_TRUE(PutFile(full + L"\\present.bin", 3 * 1024));

  // Each record is fetched in advance unless the plan finds its file.
  auto record = [](const std::u16string& name, uint32_t kind = 0, const std::wstring& custom = L"") {
    FileRecordModel r = File(name, 4 * 1024, kind);
    r.fileFlags |= FileFlags::ExternalData | FileFlags::OnlyIfAbsent;
    r.destinationFolder = std::u16string(custom.begin(), custom.end());
    return r;
  };
  FileRecordModel held = record(u"held.bin", DestinationKind::Custom, app + L"..\\outside");
  held.modeFlags = ModeFlags::OverwriteMustNotBeInUse;
  Load({record(u"new.bin"), held, record(u"sub\\deeper.bin"),
        record(u"present.bin", DestinationKind::Custom, full), record(u"new2.bin"),
        record(u"missing.bin", DestinationKind::Custom, full), record(u"late.bin", DestinationKind::Custom, later)});
  HeldOpen busy(outside + L"\\held.bin", 0);
  ASSERT_TRUE(busy.ok());

  // 4 KB for each of the five files not there, 1 KB more for each of the two
  // files of 3 KB, the largest file once more: 26 KB.
  for (uint64_t freeKB : {uint64_t(26), uint64_t(27)}) {
    volume.freeBytes = freeKB * 1024;
    EXPECT_EQ(SpaceMustNotBeInUse | (freeKB == 26 ? SpaceNotEnough : 0u), ComputeSpaceRequirement())
        << freeKB << " KB free";
  }
  EXPECT_EQ(app + L"..\\outside\\held.bin", std::wstring(workBuffers.currentFileName));

  ASSERT_TRUE(PutFile(later + L"\\late.bin", 1));
  PrepareRecords();
  std::vector<const uint8_t*> expected = {Record(0).p, Record(2).p, Record(4).p, Record(5).p};
  EXPECT_EQ(expected, downloads);
}

TEST_F(PlanWithExtension, ExistingFontIsKept) {
  SetFreeSpaceSourceForTests(FreeSpaceSource{FakeFreeSpaceEx, FakeFreeSpace});
  volume = Volume{};
  volume.freeBytes = uint64_t(1) << 40;
  FileRecordModel font = File(u"f.ttf", 1, DestinationKind::FontsDir);
  font.extensionValues = {HookTwoPaths};
  FileRecordModel absent = font;
  absent.relativeName = u"g.ttf";
  Load({font, absent});
  LoadExtension(0);
  ASSERT_TRUE(PutFile(folder_ / L"hook\\f.ttf", 1));
  ::SetFileAttributesW((folder_ / L"hook\\f.ttf").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(0u, ComputeSpaceRequirement());
  EXPECT_TRUE(Record(0).FileFlags() & FileFlags::KeepAtUninstall);
  EXPECT_FALSE(Record(1).FileFlags() & FileFlags::KeepAtUninstall);
  EXPECT_FALSE(planState.readOnlyNotice) << "a read-only font raises no notice";
  ::SetFileAttributesW((folder_ / L"hook\\f.ttf").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The real volume of the temporary folder, through both table variants.
TEST_F(PlanTest, RealFreeSpace) {
  std::wstring root = folder_.path().substr(0, 3);
  ULARGE_INTEGER toCaller{}, total{}, totalFree{};
  ASSERT_TRUE(::GetDiskFreeSpaceExW(root.c_str(), &toCaller, &total, &totalFree));
  DWORD spc = 0, bps = 0, freeClusters = 0, clusters = 0;
  ASSERT_TRUE(::GetDiskFreeSpaceW(root.c_str(), &spc, &bps, &freeClusters, &clusters));
  uint32_t expectedCluster = (spc * bps + 1023) / 1024;
  auto close = [&](uint64_t kb) {
    uint64_t expected = toCaller.QuadPart / 1024;
    uint64_t diff = kb > expected ? kb - expected : expected - kb;
    return diff < 256 * 1024;  // others write to the same disk meanwhile
  };
  uint32_t cluster = 0;
  uint64_t kb = GetFreeSpaceKB((folder_.path() + L"\\").c_str(), &cluster);
  EXPECT_TRUE(close(kb)) << kb;
  EXPECT_EQ(expectedCluster, cluster);
  SelectNarrowSysApiForTests();
  cluster = 0;
  kb = GetFreeSpaceKB(folder_.path().c_str(), &cluster);
  EXPECT_TRUE(close(kb)) << kb;
  EXPECT_EQ(expectedCluster, cluster);
}

// The run-time fields share the reserved field and touch nothing around it.
TEST_F(PlanTest, RunTimeFieldsStayInReservedField) {
  FileRecordModel r = File(u"x", 0x1122334455667788ull);
  r.kindBits = qf::format::RecordKind::Delta;
  r.storedSize = 0x0102030405060708ull;
  Load({r});
  qf::format::FileRecord record = Record(0);
  EXPECT_EQ(0, RecordInstallState(record));
  EXPECT_EQ(0, RecordPendingFile(record));
  SetRecordInstallState(record, 502);
  SetRecordPendingFile(record, 0xFFFF);
  EXPECT_EQ(502, RecordInstallState(record));
  EXPECT_EQ(0xFFFF, RecordPendingFile(record));
  EXPECT_EQ(r.kindBits, record.KindBits());
  EXPECT_EQ(r.storedSize, record.StoredSize());
  EXPECT_EQ(r.size, record.Size());
}

// ---- Preparation pass --------------------------------------------------------------

uint32_t ReferenceChecksum(const std::string& bytes) {
  uint32_t c = 0;
  for (unsigned char b : bytes) c = ((c << 1) | (c >> 31)) + b;
  return c;
}

TEST_F(PlanTest, PreparationForAnotherSystem) {
  FileRecordModel other = File(u"run.exe");
  const uint32_t kept = FileFlags::HasFileTimes | FileFlags::KeepAtUninstall | FileFlags::SharedFile |
                        FileFlags::ExternalData | OsWin95;
  other.fileFlags = kept | FileFlags::ScreenSaver | FileFlags::RegisterAfterInstall | FileFlags::RunPhase2 |
                    FileFlags::RunWaitAndDelete | FileFlags::RunAskFirst | FileFlags::RunAfterRestart;
  other.modeFlags = ModeFlags::ReadOnly | ModeFlags::DeleteAtEnd | ModeFlags::OverwriteMustNotBeInUse;
  FileRecordModel ours = other;
  ours.relativeName = u"ours.exe";
  ours.fileFlags = (other.fileFlags & ~OsWin95) | kThisSystem;
  Load({other, ours});

  PrepareRecords();
  EXPECT_EQ(kept, Record(0).FileFlags());
  EXPECT_EQ(uint32_t(ModeFlags::ReadOnly | ModeFlags::DeleteAtEnd), Record(0).ModeFlags());
  EXPECT_EQ((other.fileFlags & ~OsWin95) | kThisSystem, Record(1).FileFlags())
      << "a record for this system keeps all";
  EXPECT_EQ(other.modeFlags, Record(1).ModeFlags());
  ASSERT_EQ(1u, downloads.size()) << "only the record for this system is fetched";
  EXPECT_EQ(Record(1).p, downloads[0]);
}

TEST_F(PlanTest, PreparationFillsDownloadList) {
  const std::string content = "already here";
  auto external = [](const std::u16string& name) {
    FileRecordModel r = File(name);
    r.fileFlags |= FileFlags::ExternalData;
    return r;
  };
  FileRecordModel plain = File(u"plain.txt");
  FileRecordModel base = external(u"base.bin");  // record 1
  FileRecordModel delta = external(u"delta.bin");
  delta.kindBits = qf::format::RecordKind::Delta;
  delta.baseRecord = 1;
  FileRecordModel localDelta = external(u"delta2.bin");
  localDelta.kindBits = qf::format::RecordKind::Delta;
  localDelta.baseRecord = 0;  // its base is in the package
  FileRecordModel absentOnly = external(u"absent.txt");
  absentOnly.fileFlags |= FileFlags::OnlyIfAbsent;
  FileRecordModel presentOnly = external(u"present.txt");
  presentOnly.fileFlags |= FileFlags::OnlyIfAbsent;
  FileRecordModel inPlace = external(u"inplace.txt");
  inPlace.size = content.size();
  inPlace.checksum = ReferenceChecksum(content);
  FileRecordModel changed = inPlace;
  changed.relativeName = u"changed.txt";
  changed.checksum ^= 1;
  FileRecordModel unchosen = external(u"unchosen.bin");
  unchosen.componentIndex = 1;
  FileRecordModel folder = external(u"folder");
  folder.fileFlags |= FileFlags::FolderRecord;
  FileRecordModel source = external(u"source.bin");
  source.fileFlags |= FileFlags::SourceFile;
  qf::format::ComponentTreeModel tree = UnchosenComponent();
  Load({plain, base, delta, localDelta, absentOnly, presentOnly, inPlace, changed, unchosen, folder, source},
       Language(), &tree);
  std::wstring app = folder_ / L"app\\";
  ASSERT_TRUE(PutFile(app + L"present.txt", 1));
  ASSERT_TRUE(qftest::WriteTestFile(app + L"inplace.txt", content));
  ASSERT_TRUE(qftest::WriteTestFile(app + L"changed.txt", content));
  // In use, but readable: their checksums can be taken.
  HeldOpen a(app + L"inplace.txt", FILE_SHARE_READ), b(app + L"changed.txt", FILE_SHARE_READ);

  PrepareRecords();
  std::vector<const uint8_t*> expected = {Record(1).p, Record(2).p, Record(1).p,
                                          Record(3).p, Record(4).p, Record(7).p};
  EXPECT_EQ(expected, downloads) << "the driver drops the base listed twice";
}

}  // namespace

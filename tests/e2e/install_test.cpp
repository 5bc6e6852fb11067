// Silent installs end to end: setup.exe files built here with libqfpack
// around the real qfsetup.exe, run under Wine as processes of their own, and
// the result read back with Win32 calls: files and their bytes, attributes,
// times, the shared-file use count, pending replacements and exit codes.
#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "format/filetable.h"
#include "format/filetable_write.h"

namespace {

using namespace e2e;
using qf::builder::ComponentSpec;
using qf::builder::ComposedPackage;
using qf::builder::OverwriteMode;

ComponentSpec Component(const std::string& id, bool chosen) {
  ComponentSpec c;
  c.id = id;
  c.name = id;
  c.chosen = chosen;
  return c;
}

// A few hundred files in three components (one not chosen), in subfolders,
// with shared content, file times, read-only files, an existing read-only
// target, a folder record, a file for the shared-file folder and the
// uninstaller, their data spread over the package and two volumes.
TEST_F(E2ETest, PackageWithHundredsOfFilesInstalls) {
  project_.components = {Component("core", true), Component("docs", true), Component("extras", false)};
  struct Expected {
    std::wstring path;
    ByteVector bytes;
  };
  std::vector<Expected> expected;
  for (int i = 0; i < 260; ++i) {
    std::string name = "core\\sub" + std::to_string(i % 7) + "\\file" + std::to_string(i) + ".dat";
    ByteVector content = Mixed(200 + size_t(i) * 97 % 6000, uint32_t(i));
    AddFile(name, content).component = "core";
    expected.push_back({App(Wide(name)), content});
  }
  for (int i = 0; i < 40; ++i) {
    std::string name = "docs\\page" + std::to_string(i) + ".txt";
    // Every fifth page has the same text: the package stores it once.
    ByteVector content = i % 5 == 0 ? Text("the same page") : Mixed(1000 + size_t(i), uint32_t(1000 + i));
    AddFile(name, content).component = "docs";
    expected.push_back({App(Wide(name)), content});
  }
  for (int i = 0; i < 10; ++i)
    AddFile("extras\\x" + std::to_string(i) + ".bin", Mixed(300, 77)).component = "extras";

  // Files from disk keep their modification times.
  const uint64_t times[3] = {125911584000000000ull, 130604389490000000ull, 132223104000000000ull};
  for (int i = 0; i < 3; ++i) {
    std::wstring source = folder_ / (L"src\\tool" + std::to_wstring(i) + L".exe");
    ASSERT_TRUE(WriteAll(source, Mixed(40000, uint32_t(50 + i))));
    ASSERT_TRUE(SetWriteTime(source, times[i]));
    FileSpec f;
    f.content.path = Narrow(source);
    f.into = "bin";
    project_.files.push_back(f);
  }
  AddFile("bin\\readme.txt", Text("read me, do not change me")).readOnly = true;
  AddFile("bin\\was-read-only.txt", Text("new text of a file that was read-only"));
  FileSpec folder;
  folder.name = "data\\empty";
  folder.folder = true;
  project_.files.push_back(folder);
  std::wstring shared = SystemFileName(L"shared");
  FileSpec& sharedFile = AddFile(Narrow(shared), Mixed(3000, 99));
  sharedFile.dest = qf::builder::DestinationKind::Shared;
  sharedFile.shared = true;
  const ByteVector uninstaller = Text("MZ the uninstaller's program image");
  project_.uninstaller.program.bytes = uninstaller;

  ComposedPackage composed = qf::builder::ComposePackage(project_, options_);
  uint64_t dataSize = composed.stats.dataSize;
  options_.volumeBreaks = {dataSize / 3, dataSize * 2 / 3};
  Write(composed);
  ASSERT_EQ(setup_.volumes.size(), 2u);

  ASSERT_TRUE(WriteAll(App(L"bin\\was-read-only.txt"), Text("old")));
  ASSERT_TRUE(SetFileAttributesW(App(L"bin\\was-read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY));

  SetupRun run = Run();
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.boxes.empty());

  for (const Expected& e : expected) EXPECT_EQ(ReadAll(e.path), e.bytes) << Narrow(e.path);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(Exists(App(L"extras\\x" + std::to_wstring(i) + L".bin")));
  EXPECT_FALSE(Exists(App(L"extras")));
  for (int i = 0; i < 3; ++i) {
    std::wstring tool = App(L"bin\\tool" + std::to_wstring(i) + L".exe");
    EXPECT_EQ(ReadAll(tool), Mixed(40000, uint32_t(50 + i)));
    EXPECT_EQ(WriteTimeOf(tool), times[i]) << i;
  }
  EXPECT_TRUE(Attributes(App(L"bin\\readme.txt")) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(Attributes(App(L"core\\sub0\\file0.dat")) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(ReadAll(App(L"bin\\was-read-only.txt")), Text("new text of a file that was read-only"));
  EXPECT_TRUE(Attributes(App(L"bin\\was-read-only.txt")) & FILE_ATTRIBUTE_READONLY) << "stays read-only";
  EXPECT_TRUE(qftest::IsFolder(App(L"data\\empty")));
  std::wstring sharedPath = SystemFolder() + L"\\" + shared;
  EXPECT_EQ(ReadAll(sharedPath), Mixed(3000, 99));
  EXPECT_EQ(SharedCount(sharedPath), 1);
  ByteVector written = ReadAll(App(L"uninstall.exe"));
  ASSERT_GT(written.size(), uninstaller.size());
  EXPECT_TRUE(std::equal(uninstaller.begin(), uninstaller.end(), written.begin()));
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());
  EXPECT_TRUE(qftest::TakePendingRenames(tag_).empty());

  // A second installation over the first raises the use count again.
  run = Run();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(SharedCount(sharedPath), 2);
}

// Destinations held open by other processes: an identical file is left as it
// is; a different one is replaced at the restart (overwrite mode 0) or moved
// aside so that the new file is in place at once (mode 1).
TEST_F(E2ETest, DestinationsInUse) {
  const ByteVector fresh = Mixed(20000, 3);
  AddFile("kept.dll", fresh);
  AddFile("restart.dll", fresh);
  AddFile("aside.dll", fresh).overwrite = OverwriteMode::MoveAside;
  Build();
  ASSERT_TRUE(WriteAll(App(L"kept.dll"), fresh));
  const uint64_t old = 125911584000000000ull;
  ASSERT_TRUE(SetWriteTime(App(L"kept.dll"), old));
  ASSERT_TRUE(WriteAll(App(L"restart.dll"), Text("old restart")));
  ASSERT_TRUE(WriteAll(App(L"aside.dll"), Text("old aside")));

  SetupRun run;
  {
    Holder kept(App(L"kept.dll"), L"read");
    Holder restart(App(L"restart.dll"), L"none");
    // A running program's image can be renamed; delete sharing allows that.
    Holder aside(App(L"aside.dll"), L"delete");
    ASSERT_TRUE(kept.ok() && restart.ok() && aside.ok());
    run = Run();
  }
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, kExitRestartNeeded);

  EXPECT_EQ(ReadAll(App(L"kept.dll")), fresh);
  EXPECT_EQ(WriteTimeOf(App(L"kept.dll")), old) << "not written";

  EXPECT_EQ(ReadAll(App(L"restart.dll")), Text("old restart"));
  EXPECT_EQ(ReadAll(App(L"restart.$$A")), fresh);

  EXPECT_EQ(ReadAll(App(L"aside.dll")), fresh);
  EXPECT_EQ(ReadAll(App(L"aside_000.dll")), Text("old aside"));

  std::vector<qftest::PendingRename> pending = qftest::TakePendingRenames(tag_);
  ASSERT_EQ(pending.size(), 2u);
  auto find = [&](const std::wstring& from) {
    return std::find_if(pending.begin(), pending.end(), [&](const qftest::PendingRename& p) {
      return _wcsicmp(p.from.c_str(), from.c_str()) == 0;
    });
  };
  auto replacement = find(App(L"restart.$$A"));
  ASSERT_NE(replacement, pending.end());
  EXPECT_EQ(_wcsicmp(replacement->to.c_str(), App(L"restart.dll").c_str()), 0);
  auto deletion = find(App(L"aside_000.dll"));
  ASSERT_NE(deletion, pending.end());
  EXPECT_TRUE(deletion->to.empty()) << "the backup goes at the restart";
}

TEST_F(E2ETest, FileThatMustNotBeInUseStopsTheInstall) {
  AddFile("first.txt", Text("installed first"));
  AddFile("service.exe", Text("new service")).overwrite = OverwriteMode::MustNotBeInUse;
  Build();
  ASSERT_TRUE(WriteAll(App(L"service.exe"), Text("old service")));
  SetupRun run;
  {
    Holder held(App(L"service.exe"), L"none");
    ASSERT_TRUE(held.ok());
    run = Run();
  }
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 10);
  EXPECT_FALSE(Exists(App(L"first.txt"))) << "the install does not start";
  EXPECT_EQ(ReadAll(App(L"service.exe")), Text("old service"));
}

// A file whose stored checksum does not match its data: a silent install
// asks nothing (message 7/32 would wait for a user) and takes the answer No,
// which stops with 21 and keeps the old file; /R accepts.
TEST_F(E2ETest, DamagedFileIsRefusedSilentlyOrAcceptedWithR) {
  AddFile("good.txt", Text("good"));
  AddFile("damaged.bin", Mixed(10000, 4));
  options_.compressChunks = false;
  ComposedPackage composed = qf::builder::ComposePackage(project_, options_);
  for (qf::format::ChunkModel& chunk : composed.chunks) {
    if (chunk.id != uint16_t(qf::format::ChunkId::FileTable)) continue;
    qf::format::FileTableModel table = qf::format::DecodeFileTable(chunk.body);
    for (qf::format::FileRecordModel& r : table.records)
      if (r.relativeName == u"damaged.bin") r.checksum ^= 0x100;
    chunk.body = qf::format::EncodeFileTable(table);
  }
  Write(composed);
  ASSERT_TRUE(WriteAll(App(L"damaged.bin"), Text("the old file")));

  SetupRun refused = Run(L"", [](const Box& b) { return b.yesNo ? IDNO : 0; });
  ASSERT_TRUE(refused.finished);
  EXPECT_EQ(refused.exitCode, 21);
  EXPECT_TRUE(refused.boxes.empty());
  EXPECT_EQ(ReadAll(App(L"damaged.bin")), Text("the old file"));
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());

  SetupRun accepted = Run(L"/R");
  ASSERT_TRUE(accepted.finished);
  EXPECT_EQ(accepted.exitCode, 0);
  EXPECT_TRUE(accepted.boxes.empty());
  EXPECT_EQ(ReadAll(App(L"damaged.bin")), Mixed(10000, 4));
}

// Names Windows would not keep as written (a device, a trailing dot or
// space, a character it does not allow), put into the file table past the
// builder: the setup refuses the package as damaged before it writes
// anything, even the files listed before the bad one.
TEST_F(E2ETest, NamesWindowsWouldNotKeepAreRefusedBeforeAnythingIsWritten) {
  AddFile("first.txt", Text("first"));
  AddFile("sub\\name.txt", Text("second"));
  options_.compressChunks = false;
  const std::u16string placeholder = u"name.txt";
  for (const std::u16string name : {u"nul .txt", u"name.tx.", u"nam?.txt", u"COM3.txt"}) {
    SCOPED_TRACE(Narrow(std::wstring(name.begin(), name.end())));
    ComposedPackage composed = qf::builder::ComposePackage(project_, options_);
    bool patched = false;
    for (qf::format::ChunkModel& chunk : composed.chunks) {
      if (chunk.id != uint16_t(qf::format::ChunkId::FileTable)) continue;
      std::vector<uint8_t>& b = chunk.body;
      for (size_t at = 0; at + 2 * placeholder.size() <= b.size() && !patched; ++at) {
        size_t i = 0;
        while (i < placeholder.size() && b[at + 2 * i] == uint8_t(placeholder[i]) && b[at + 2 * i + 1] == 0) ++i;
        if (i < placeholder.size()) continue;
        for (i = 0; i < name.size(); ++i) {
          b[at + 2 * i] = uint8_t(name[i]);
          b[at + 2 * i + 1] = uint8_t(name[i] >> 8);
        }
        patched = true;
      }
    }
    ASSERT_TRUE(patched);
    Write(composed);
    SetupRun run = Run();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_TRUE(run.boxes.empty()) << "a silent setup stays silent";
    EXPECT_FALSE(Exists(app_)) << "nothing is written";
  }
}

// The data in the package and two volumes, the second volume missing.
class MissingVolume : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    // Without undo, so that what was installed before the failure shows.
    project_.setup.rollback = false;
    AddFile("a.bin", Mixed(30000, 1));
    AddFile("b.bin", Mixed(300000, 2));
    AddFile("c.bin", Mixed(30000, 3));
    ComposedPackage composed = qf::builder::ComposePackage(project_, options_);
    uint64_t dataSize = composed.stats.dataSize;
    options_.volumeBreaks = {dataSize / 3, dataSize * 2 / 3};
    Write(composed);
    ASSERT_EQ(setup_.volumes.size(), 2u);
    ASSERT_TRUE(MoveFileW(Volume(2).c_str(), (folder_ / L"elsewhere").c_str()));
  }
};

TEST_F(MissingVolume, FailsWithoutDel) {
  SetupRun run = Run();
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 18);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(ReadAll(App(L"a.bin")), Mixed(30000, 1));
  EXPECT_FALSE(Exists(App(L"b.bin")));
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());
}

// With /DEL (a copy started from removable media) a wizard asks for the disk;
// a silent install has nobody to change it and fails the read as without
// /DEL, instead of asking, or asking again after OK, for ever.
TEST_F(MissingVolume, WithDelASilentInstallFailsWithoutAsking) {
  SetupRun run = Run(L"/DEL", [](const Box& b) { return b.okCancel ? IDOK : IDNO; });
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 18);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(ReadAll(App(L"a.bin")), Mixed(30000, 1));
  EXPECT_FALSE(Exists(App(L"b.bin")));
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());
}

}  // namespace

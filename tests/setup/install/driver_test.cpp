// The install driver under Wine, on packages built here with libqfpack: the
// progress steps, the checks of the start, the file data spread over the
// package and two volumes (with a record that shares the data of an earlier
// one), a missing volume with and without /DEL, the cancel between steps, a
// failed installation, and external data files.
#include "engine/downloadlist.h"
#include "install/driver.h"

#include <gtest/gtest.h>

#include "engine/ahead.h"
#include "setup/engine/install_fixture.h"

namespace {

using namespace insttest;

std::string NumberedName(int i, const char* extension) {
  std::string name = "f";
  name += std::to_string(i);
  name += extension;
  return name;
}

class DriverTest : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    runWaitHooks.setProgress = RecordProgress;
  }
};

TEST_F(DriverTest, ProgressMovesInTenSteps) {
  struct Case {
    std::vector<int> skipped;  // records for another system
    std::vector<unsigned> progress;
  };
  const Case cases[] = {
      {{}, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
      // Skipped records move the bar straight to the next real step.
      {{2, 3}, {10, 20, 50, 60, 70, 80, 90, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skipped.size());
    project_.files.clear();
    for (int i = 0; i < 10; ++i) {
      FileSpec& f = AddFile(NumberedName(i, ".txt"), Mixed(100 + i, i));
      if (std::find(c.skipped.begin(), c.skipped.end(), i) != c.skipped.end())
        f.osMask = qf::format::FileFlags::OsWin95;
    }
    ResetSetupPackageForTests();
    ResetDriverState();
    runWaitHooks.setProgress = RecordProgress;
    progress.clear();
    Build();
    int steps = 0;
    ASSERT_TRUE(StartInstall());
    while (InstallStep()) ++steps;
    FinishInstallation();
    EXPECT_EQ(runControl.resultCode, 0);
    EXPECT_EQ(progress, c.progress);
    EXPECT_EQ(steps, int(c.progress.size())) << "one step per installed record";
    EXPECT_EQ(ReadAll(App(L"f9.txt")), Mixed(109, 9));
  }
}

TEST_F(DriverTest, EveryRecordSkippedEndsAfterOneStep) {
  for (int i = 0; i < 3; ++i) AddFile(NumberedName(i, ""), Text("x")).osMask = qf::format::FileFlags::OsWin95;
  Build();
  ASSERT_TRUE(StartInstall());
  EXPECT_FALSE(InstallStep());
  EXPECT_TRUE(progress.empty());
  FinishInstallation();
  EXPECT_EQ(runControl.resultCode, 0);
}

TEST_F(DriverTest, StartChecks) {
  AddFile("busy.dll", Text("new")).overwrite = qf::builder::OverwriteMode::MustNotBeInUse;
  project_.setup.requiredFile = Narrow(folder_ / L"needed.txt");
  Build();

  EXPECT_FALSE(StartInstall());
  EXPECT_EQ(runControl.resultCode, 35) << "the required file is missing";
  ASSERT_TRUE(WriteAll(folder_ / L"needed.txt", Text("here")));

  ASSERT_TRUE(WriteAll(App(L"busy.dll"), Text("old")));
  {
    HeldOpen held(App(L"busy.dll"), 0);
    ASSERT_TRUE(held.ok());
    EXPECT_FALSE(StartInstall());
    EXPECT_EQ(runControl.resultCode, 10);
    EXPECT_EQ(ErrorFile(), App(L"busy.dll"));
    EXPECT_FALSE(driverState.packageOpen);
  }

  // Once passed, the checks are not made again in the same run.
  ASSERT_TRUE(StartInstall());
  AbortInstallation();
  {
    HeldOpen held(App(L"busy.dll"), 0);
    EXPECT_TRUE(StartInstall());
    AbortInstallation();
  }

  // The package file itself must open again for the data.
  ASSERT_TRUE(DeleteFileW((folder_ / L"setup.exe").c_str()));
  EXPECT_FALSE(StartInstall());
  EXPECT_EQ(runControl.resultCode, 16);
  EXPECT_EQ(ErrorFile(), folder_ / L"setup.exe");
}

// The data of "big" runs from the package file through volume 1 into volume
// 2; "late" starts in volume 2; "again" has the content of "first", whose
// data lies in the package file, so its step goes back over the volumes.
class VolumeTest : public DriverTest {
 protected:
  void BuildVolumes() {
    AddFile("first.txt", first_);
    AddFile("big.bin", big_);
    AddFile("again.txt", first_);
    AddFile("late.bin", late_);
    Build();
    qf::format::FileRecord big = Record("big.bin");
    qf::format::FileRecord late = Record("late.bin");
    ASSERT_EQ(Record("again.txt").DataOffset(), Record("first.txt").DataOffset())
        << "the builder shares the data";
    ASSERT_LT(big.DataOffset(), late.DataOffset());
    lateOffset_ = late.DataOffset();
    options_.volumeBreaks = {big.DataOffset() + big.StoredSize() / 3,
                             big.DataOffset() + 2 * big.StoredSize() / 3};
    ResetSetupPackageForTests();
    Build();
    ASSERT_EQ(setup_.volumes.size(), 2u);
    ASSERT_EQ(Record("late.bin").DataOffset(), lateOffset_);
  }
  std::wstring Volume(int n) const { return folder_ / (L"setup.D0" + std::to_wstring(n)); }

  const ByteVector first_ = Mixed(5000, 11);
  const ByteVector big_ = Mixed(400000, 12);
  const ByteVector late_ = Mixed(3000, 13);
  uint64_t lateOffset_ = 0;
};

TEST_F(VolumeTest, DataSpreadOverThePackageAndTwoVolumes) {
  BuildVolumes();
  RunInstall();
  EXPECT_EQ(runControl.resultCode, 0);
  EXPECT_EQ(ReadAll(App(L"first.txt")), first_);
  EXPECT_EQ(ReadAll(App(L"big.bin")), big_);
  EXPECT_EQ(ReadAll(App(L"again.txt")), first_);
  EXPECT_EQ(ReadAll(App(L"late.bin")), late_);

  // Positioning at a record in volume 2 opens volume 1 and volume 2 in turn.
  ASSERT_TRUE(OpenDataArea());
  EXPECT_EQ(SeekFileData(lateOffset_), 0);
  EXPECT_EQ(setupPackage.volumeIndex, 2u);
  EXPECT_EQ(std::wstring(workBuffers.PackageFilePath), Volume(2));
  CloseDataArea();
}

TEST_F(VolumeTest, MissingVolumeIsUnreadable) {
  // The plain behaviour: a package without undo (install/undo.h).
  project_.setup.rollback = false;
  BuildVolumes();
  ASSERT_TRUE(MoveFileW(Volume(2).c_str(), (folder_ / L"away").c_str()));
  RunInstall();
  EXPECT_EQ(runControl.resultCode, 18);
  EXPECT_EQ(ErrorFile(), L"big.bin");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(ReadAll(App(L"first.txt")), first_) << "what is installed stays";
  EXPECT_FALSE(Exists(App(L"big.bin")));
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());

  // A record whose data starts in the missing volume fails at positioning.
  ASSERT_TRUE(OpenDataArea());
  EXPECT_EQ(SeekFileData(lateOffset_), 18);
  EXPECT_EQ(ErrorFile(), Volume(2));
  CloseDataArea();
}

TEST_F(VolumeTest, WithDelTheDiskIsAskedFor) {
  BuildVolumes();
  ASSERT_TRUE(MoveFileW(Volume(2).c_str(), (folder_ / L"away").c_str()));
  startupOptions.deleteSelfAtRestart = true;
  runControl.silentMode = false;
  ASSERT_TRUE(CreateDirectoryW(app_.c_str(), nullptr)) << "no folder question before the disk prompt";
  // The first prompt is answered before the disk is in; the second after.
  boxAnswer = [&](const Box& b) {
    if (b.style == UINT(MB_OKCANCEL | MB_ICONINFORMATION) && boxes.size() == 2)
      MoveFileW((folder_ / L"away").c_str(), Volume(2).c_str());
    return IDOK;
  };
  RunInstall();
  EXPECT_EQ(runControl.resultCode, 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find(L'2'), std::wstring::npos) << "names volume 2: " << boxes[0].text;
  EXPECT_EQ(boxes[0].text.find(L"%d"), std::wstring::npos);
  EXPECT_EQ(ReadAll(App(L"big.bin")), big_);
  EXPECT_EQ(ReadAll(App(L"late.bin")), late_);
}

TEST_F(VolumeTest, WithDelTheUserMayCancel) {
  BuildVolumes();
  ASSERT_TRUE(MoveFileW(Volume(2).c_str(), (folder_ / L"away").c_str()));
  startupOptions.deleteSelfAtRestart = true;
  runControl.silentMode = false;
  ASSERT_TRUE(CreateDirectoryW(app_.c_str(), nullptr)) << "no folder question before the disk prompt";
  // Cancel at the prompt, "No" to the first question (the prompt comes
  // again), then Cancel and "Yes".
  int questions = 0;
  boxAnswer = [&](const Box& b) {
    if (b.style == UINT(MB_OKCANCEL | MB_ICONINFORMATION)) return IDCANCEL;
    return ++questions == 1 ? IDNO : IDYES;
  };
  RunInstall();
  EXPECT_EQ(runControl.resultCode, 15);
  EXPECT_TRUE(runControl.setupAborted);
  EXPECT_EQ(PageResult, int(PageResultClose));
  EXPECT_FALSE(driverState.packageOpen);
  EXPECT_EQ(boxes.size(), 4u);
  EXPECT_FALSE(Exists(App(L"big.bin")));
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());
}

// A silent install has nobody to change the disk: with /DEL too a missing
// volume fails the read at once, as it does without /DEL.
TEST_F(VolumeTest, WithDelASilentInstallDoesNotAsk) {
  BuildVolumes();
  ASSERT_TRUE(MoveFileW(Volume(2).c_str(), (folder_ / L"away").c_str()));
  startupOptions.deleteSelfAtRestart = true;
  ASSERT_TRUE(runControl.silentMode);
  // Were it asked, the answers would end the wait rather than loop.
  boxAnswer = [](const Box& b) { return b.style == UINT(MB_OKCANCEL | MB_ICONINFORMATION) ? IDCANCEL : IDYES; };
  RunInstall();
  EXPECT_EQ(runControl.resultCode, 18);
  EXPECT_EQ(ErrorFile(), L"big.bin");
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(runControl.setupAborted);
  EXPECT_FALSE(Exists(App(L"big.bin")));
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());

  ASSERT_TRUE(OpenDataArea());
  EXPECT_EQ(SeekFileData(lateOffset_), 18);
  EXPECT_TRUE(boxes.empty());
  CloseDataArea();
}

// A cancel between steps removes the pending files; a failed installation
// leaves none behind either.
class PendingTest : public DriverTest {
 protected:
  void AddPendingAndPlain(const ByteVector& last) {
    name_ = SystemFileName(L"pending");
    FileSpec& f = AddFile(Narrow(name_), Mixed(2000, 5));
    f.dest = qf::builder::DestinationKind::Shared;
    f.shared = true;
    AddFile("a.txt", Mixed(100, 1));
    AddFile("b.txt", last);
  }
  std::wstring SystemPath() const { return SystemFolder() + L"\\" + name_; }
  std::wstring name_;
};

TEST_F(PendingTest, CancelBetweenStepsLeavesNoTemporaryFiles) {
  // The plain behaviour: a package without undo (install/undo.h).
  project_.setup.rollback = false;
  AddPendingAndPlain(Mixed(100, 2));
  Build();
  ASSERT_TRUE(StartInstall());
  ASSERT_TRUE(InstallStep());
  const wchar_t* pending = PendingFileOf(Record(Narrow(name_)));
  ASSERT_NE(pending, nullptr);
  std::wstring pendingPath = pending;
  EXPECT_TRUE(Exists(pendingPath));
  ASSERT_TRUE(InstallStep());

  PageResult = PageResultClose;
  AbortInstallation();
  EXPECT_FALSE(driverState.packageOpen);
  EXPECT_EQ(dataAreaFile, nullptr);
  EXPECT_FALSE(Exists(pendingPath));
  EXPECT_FALSE(Exists(SystemPath()));
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());
  EXPECT_EQ(ReadAll(App(L"a.txt")), Mixed(100, 1)) << "nothing installed is rolled back";
}

TEST_F(PendingTest, FailedInstallationLeavesNoPendingFiles) {
  AddPendingAndPlain(Mixed(100, 2));
  Build();
  qf::format::FileRecord b = Record("b.txt");
  qf::format::StoreU32(MutableRecordBytes(b) + qf::format::FileRecordOffset::Checksum, b.Checksum() + 1);
  RunInstall();
  EXPECT_EQ(runControl.resultCode, 21);
  EXPECT_FALSE(Exists(SystemPath()));
  for (const std::wstring& t : TemporaryFilesIn(SystemFolder()))
    EXPECT_EQ(t.find(tag_), std::wstring::npos) << t;
  EXPECT_EQ(PendingFileOf(Record(Narrow(name_))), nullptr);
  EXPECT_EQ(SharedCount(SystemPath()), -1);
  EXPECT_FALSE(driverState.packageOpen);

  // The same package without the fault commits the pending file at the end.
  ResetSetupPackageForTests();
  ResetDriverState();
  Build();
  RunInstall();
  EXPECT_EQ(runControl.resultCode, 0);
  EXPECT_EQ(ReadAll(SystemPath()), Mixed(2000, 5));
  EXPECT_EQ(SharedCount(SystemPath()), 1);
}

TEST_F(DriverTest, ExternalDataFilesAreFetchedFirst) {
  AddFile("inside.txt", Mixed(300, 1));
  AddFile("outside.bin", Mixed(50000, 2)).external = true;
  std::string base = "file:///" + Narrow(folder_.path()) + "/";
  std::replace(base.begin(), base.end(), '\\', '/');
  project_.setup.downloadBase = base;
  Build();
  ASSERT_EQ(setup_.externalFiles.size(), 1u);

  ASSERT_TRUE(StartInstall());
  EXPECT_TRUE(downloadList.active);
  EXPECT_EQ(downloadList.count, 1u);
  EXPECT_EQ(downloadList.total, Record("outside.bin").StoredSize());
  while (InstallStep()) {
  }
  FinishInstallation();
  EXPECT_EQ(runControl.resultCode, 0);
  EXPECT_EQ(ReadAll(App(L"outside.bin")), Mixed(50000, 2));
  EXPECT_EQ(ReadAll(App(L"inside.txt")), Mixed(300, 1));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100u);

  // Without its data file the installation stops with 16.
  ResetSetupPackageForTests();
  ResetDriverState();
  RemoveDownloadFolder();
  Build();
  std::wstring bin =
      folder_ / std::wstring(setup_.externalFiles[0].first.begin(), setup_.externalFiles[0].first.end());
  ASSERT_TRUE(DeleteFileW(bin.c_str()));
  ASSERT_TRUE(StartInstall());
  EXPECT_TRUE(DecodeAheadRunning()) << "workers decode the files while the data files are fetched";
  while (InstallStep()) {
  }
  EXPECT_EQ(runControl.resultCode, 16);
  EXPECT_FALSE(DecodeAheadRunning()) << "the workers stop with the failed fetch";
  FinishInstallation();
}

}  // namespace

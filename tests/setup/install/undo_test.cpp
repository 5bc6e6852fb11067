// The undo of a cancelled or failed installation under Wine, on packages
// built here: an upgrade that fails near its end gives back every file it
// replaced byte for byte (a read-only one read-only again) and removes what
// it created, folders made for new files included, which only an undo that
// runs newest first can do; one that goes through deletes the originals it
// kept aside; a cancel between steps is undone at once; the journal is
// readable oldest first.
#include "install/undo.h"

#include <gtest/gtest.h>

#include "base/undo.h"
#include "install/driver.h"
#include "setup/engine/install_fixture.h"

namespace {

using namespace insttest;

class UndoTest : public InstallTest {
 protected:
  // The first version: two files, one read-only.
  void InstallFirst() {
    AddFile("a.txt", Text("first a"));
    AddFile("ro.txt", Text("first read-only")).readOnly = true;
    Build();
    RunInstall();
    ASSERT_EQ(runControl.resultCode, 0);
    ResetSetupPackageForTests();
    ResetDriverState();
    ResetPlanState();
    project_.files.clear();
  }
  // The second version replaces both, adds new\deeper\n.txt, and its last
  // file is damaged unless good.
  void BuildSecond(bool good) {
    AddFile("a.txt", Mixed(5000, 1));
    AddFile("ro.txt", Text("second read-only")).readOnly = true;
    AddFile("new\\deeper\\n.txt", Mixed(300, 2));
    AddFile("z.txt", Mixed(100, 3));
    Build();
    if (!good) {
      qf::format::FileRecord z = Record("z.txt");
      qf::format::StoreU32(MutableRecordBytes(z) + qf::format::FileRecordOffset::Checksum, z.Checksum() + 1);
    }
  }
};

TEST_F(UndoTest, FailedUpgradeGivesBackWhatItReplacedAndRemovesWhatItMade) {
  InstallFirst();
  BuildSecond(false);
  RunInstall();
  EXPECT_EQ(runControl.resultCode, 21);
  EXPECT_EQ(ReadAll(App(L"a.txt")), Text("first a"));
  EXPECT_EQ(ReadAll(App(L"ro.txt")), Text("first read-only"));
  EXPECT_TRUE(GetFileAttributesW(App(L"ro.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(Exists(App(L"new"))) << "the file went before its folders";
  EXPECT_FALSE(Exists(App(L"z.txt")));
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());
  EXPECT_EQ(undoJournal.count, 0u);
}

TEST_F(UndoTest, SuccessDeletesTheKeptAsideOriginals) {
  InstallFirst();
  BuildSecond(true);
  ASSERT_TRUE(StartInstall());
  while (InstallStep()) {
  }
  // Before the finishing step the originals wait beside their replacements.
  EXPECT_EQ(TemporaryFilesIn(app_).size(), 2u);
  // The journal, oldest first: the two replacements, then the new folders
  // and the file in them.
  std::vector<UndoKind> kinds;
  ForEachUndoEntry(
      [](const UndoEntry& e, void* c) {
        static_cast<std::vector<UndoKind>*>(c)->push_back(e.kind);
        return true;
      },
      &kinds);
  EXPECT_EQ(kinds, (std::vector<UndoKind>{UndoFileReplaced, UndoFileReplaced, UndoFolderCreated, UndoFolderCreated,
                                          UndoFileCreated, UndoFileCreated}));
  FinishInstallation();
  EXPECT_EQ(runControl.resultCode, 0);
  EXPECT_EQ(ReadAll(App(L"a.txt")), Mixed(5000, 1));
  EXPECT_EQ(ReadAll(App(L"ro.txt")), Text("second read-only"));
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());
  EXPECT_EQ(undoJournal.count, 0u);
}

TEST_F(UndoTest, CancelBetweenStepsIsUndoneAtOnce) {
  BuildSecond(true);
  ASSERT_TRUE(StartInstall());
  ASSERT_TRUE(InstallStep());
  ASSERT_TRUE(Exists(App(L"a.txt")));
  PageResult = PageResultClose;
  AbortInstallation();
  EXPECT_FALSE(Exists(App(L"a.txt")));
  EXPECT_FALSE(driverState.packageOpen);
}

}  // namespace

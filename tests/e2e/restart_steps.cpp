// Files in use replaced at the restart, end to end, in two steps that
// restart.sh runs in a Wine prefix of their own with "wineboot -r" between
// them: Before installs over two files held open by other processes
// (overwrite mode 0: the new file waits; mode 1: the old file is moved
// aside); After checks what the restart did with them.
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

using namespace e2e;

// The folder both steps use; Before makes it anew, After removes it.
const std::wstring kFolder = L"C:\\qfe2e-restart";
const std::wstring kApp = kFolder + L"\\app";
const ByteVector kFresh = Mixed(50000, 8);

TEST(RestartReplacement, Before) {
  qftest::RemoveTree(kFolder);
  ASSERT_TRUE(CreateDirectoryW(kFolder.c_str(), nullptr));
  Project project;
  project.product.name = "Fern Restart";
  project.product.defaultFolder = Narrow(kApp);
  project.setup.silent = true;
  FileSpec waits;
  waits.name = "waits.dll";
  waits.content.bytes = kFresh;
  FileSpec aside;
  aside.name = "aside.dll";
  aside.content.bytes = kFresh;
  aside.overwrite = qf::builder::OverwriteMode::MoveAside;
  project.files = {waits, aside};
  qf::builder::BuildOptions options;
  options.runtimeImage = ReadAll(qftest::WinePath(QF_SETUP_EXE));
  qf::builder::WriteSetupFiles(qf::builder::BuildSetupInMemory(project, options),
                               Narrow(kFolder + L"\\setup.exe"));
  ASSERT_TRUE(WriteAll(kApp + L"\\waits.dll", Text("old waits")));
  ASSERT_TRUE(WriteAll(kApp + L"\\aside.dll", Text("old aside")));

  SetupRun run;
  {
    Holder heldWaits(kApp + L"\\waits.dll", L"none");
    Holder heldAside(kApp + L"\\aside.dll", L"delete");
    ASSERT_TRUE(heldWaits.ok() && heldAside.ok());
    run = RunSetup(kFolder + L"\\setup.exe", L"");
  }
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, kExitRestartNeeded);
  EXPECT_EQ(ReadAll(kApp + L"\\waits.dll"), Text("old waits"));
  EXPECT_EQ(ReadAll(kApp + L"\\waits.$$A"), kFresh);
  EXPECT_EQ(ReadAll(kApp + L"\\aside.dll"), kFresh);
  EXPECT_EQ(ReadAll(kApp + L"\\aside_000.dll"), Text("old aside"));
}

TEST(RestartReplacement, After) {
  EXPECT_EQ(ReadAll(kApp + L"\\waits.dll"), kFresh) << "the new file is in place";
  EXPECT_FALSE(Exists(kApp + L"\\waits.$$A"));
  EXPECT_EQ(ReadAll(kApp + L"\\aside.dll"), kFresh);
  EXPECT_FALSE(Exists(kApp + L"\\aside_000.dll")) << "the backup is gone";
  qftest::RemoveTree(kFolder);
}

}  // namespace

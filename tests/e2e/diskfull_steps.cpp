// A full disk, end to end: disk_full.sh maps the drive named by
// QF_SMALL_DRIVE to a small file system of its own; a file of the package
// goes there and does not fit. The install stops with 19 (or 20 for a short
// write) and the file that was there is as it was.
#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e_fixture.h"

namespace {

using namespace e2e;

TEST_F(E2ETest, FullDiskKeepsTheExistingFile) {
  const char* drive = std::getenv("QF_SMALL_DRIVE");
  if (!drive || !*drive) GTEST_SKIP() << "QF_SMALL_DRIVE names no small drive";
  std::wstring target = Wide(drive) + L"\\target";
  qftest::RemoveTree(target);

  AddFile("small.txt", Text("fits anywhere"));
  FileSpec& huge = AddFile("huge.bin", Mixed(4 << 20, 6));
  huge.dest = qf::builder::DestinationKind::Folder;
  huge.destFolder = Narrow(target);
  const ByteVector old = Mixed(200000, 7);

  // With undo the file installed before the failure goes again; without it
  // (rollback = false) it stays.
  for (bool undo : {true, false}) {
    SCOPED_TRACE(undo ? "undo" : "no undo");
    project_.setup.rollback = undo;
    Build();
    ASSERT_TRUE(WriteAll(target + L"\\huge.bin", old));
    DeleteFileW(App(L"small.txt").c_str());

    SetupRun run = Run();
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.exitCode == 19 || run.exitCode == 20) << run.exitCode;
    EXPECT_EQ(ReadAll(target + L"\\huge.bin"), old);
    EXPECT_TRUE(TemporaryFilesIn(target).empty());
    EXPECT_EQ(Exists(App(L"small.txt")), !undo);
  }
  qftest::RemoveTree(target);
}

}  // namespace

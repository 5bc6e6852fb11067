// One file record at a time under Wine, on packages built here with
// libqfpack: new and existing destinations, identical files and files in use
// under the three overwrite modes, read-only targets, failures of the final
// move and of the deletion, damaged content, a failing write, the pending
// files of the shared-file folder, further destinations from the extension
// library, backup names and the uninstaller record.
#include "engine/extract.h"

#include <gtest/gtest.h>

#include "engine/stepio.h"
#include "format/container.h"
#include "install_fixture.h"
#include "plan_extension/plan_extension.h"
#include "setup/app/setup_runner.h"
#include "support/runtime_state.h"

namespace {

using namespace insttest;
using qf::builder::OverwriteMode;

const ByteVector kOld = Text("the old content of the file, a little longer than the new");
const ByteVector kNew = Mixed(70000, 1);  // more than two output blocks

class ExtractTest : public InstallTest {};

TEST_F(ExtractTest, NewFileGetsContentTimesAndReadOnly) {
  std::wstring source = folder_ / L"src\\tool.exe";
  ASSERT_TRUE(WriteAll(source, kNew));
  const uint64_t t = 130604389490000000ull;  // 2014, a whole second
  ASSERT_TRUE(SetWriteTime(source, t));
  FileSpec& f = AddFile("bin\\tool.exe", {});
  f.content = {};
  f.content.path = Narrow(source);
  f.readOnly = true;
  Build();

  EXPECT_EQ(Install("bin\\tool.exe"), InstallFileDone);
  EXPECT_EQ(StateOf("bin\\tool.exe"), StateInstalled);
  EXPECT_EQ(runControl.resultCode, 0);
  EXPECT_EQ(ReadAll(App(L"bin\\tool.exe")), kNew);
  EXPECT_EQ(WriteTimeOf(App(L"bin\\tool.exe")), t);
  EXPECT_TRUE(IsReadOnly(App(L"bin\\tool.exe")));
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());
}

TEST_F(ExtractTest, ExistingFileNotInUseIsRewrittenEvenWhenIdentical) {
  AddFile("same.txt", kNew);
  AddFile("other.txt", kNew);
  Build();
  const uint64_t old = 0x01B0000000000000ull;
  ASSERT_TRUE(WriteAll(App(L"same.txt"), kNew));
  ASSERT_TRUE(SetWriteTime(App(L"same.txt"), old));
  ASSERT_TRUE(WriteAll(App(L"other.txt"), kOld));

  EXPECT_EQ(Install("same.txt"), InstallFileDone);
  EXPECT_EQ(StateOf("same.txt"), StateUpdated);
  EXPECT_NE(WriteTimeOf(App(L"same.txt")), old) << "written again";
  EXPECT_EQ(Install("other.txt"), InstallFileDone);
  EXPECT_EQ(StateOf("other.txt"), StateUpdated);
  EXPECT_EQ(ReadAll(App(L"other.txt")), kNew);
}

TEST_F(ExtractTest, IdenticalFileInUseIsKept) {
  AddFile("kept.dll", kNew);
  Build();
  const uint64_t old = 0x01B0000000000000ull;
  ASSERT_TRUE(WriteAll(App(L"kept.dll"), kNew));
  ASSERT_TRUE(SetWriteTime(App(L"kept.dll"), old));
  HeldOpen held(App(L"kept.dll"), FILE_SHARE_READ);
  ASSERT_TRUE(held.ok());

  EXPECT_EQ(Install("kept.dll"), InstallFileDone);
  EXPECT_EQ(StateOf("kept.dll"), StateUnchanged);
  EXPECT_EQ(WriteTimeOf(App(L"kept.dll")), old);
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());
  EXPECT_EQ(runControl.restartState, 0);
}

TEST_F(ExtractTest, OnlyIfAbsentLeavesAnExistingFile) {
  AddFile("settings.ini", kNew).onlyIfAbsent = true;
  Build();
  ASSERT_TRUE(WriteAll(App(L"settings.ini"), kOld));
  EXPECT_EQ(Install("settings.ini"), InstallFileDone);
  EXPECT_EQ(StateOf("settings.ini"), StateUnchanged);
  EXPECT_EQ(ReadAll(App(L"settings.ini")), kOld);
}

// A destination in use (held by another handle) under each overwrite mode.
TEST_F(ExtractTest, DestinationInUse) {
  struct Case {
    const char* name;
    OverwriteMode mode;
    DWORD share;  // of the handle that holds the file
    uint16_t state;
    bool movedAside;
  };
  const Case cases[] = {
      {"restart.dll", OverwriteMode::ReplaceAtRestart, 0, StateAtRestart, false},
      // A running program can be renamed, not written: so is a file held
      // with delete sharing.
      {"aside.dll", OverwriteMode::MoveAside, FILE_SHARE_READ | FILE_SHARE_DELETE, StateInstalled, true},
      // Without delete sharing the move fails: the file waits for the restart.
      {"stuck.dll", OverwriteMode::MoveAside, 0, StateAtRestart, false},
  };
  for (const Case& c : cases) AddFile(c.name, kNew).overwrite = c.mode;
  Build();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring wide(c.name, c.name + strlen(c.name));
    std::wstring path = App(wide);
    ASSERT_TRUE(WriteAll(path, kOld));
    runControl.restartState = 0;
    extractState.filesMovedAside = false;
    {
      HeldOpen held(path, c.share);
      ASSERT_TRUE(held.ok());
      EXPECT_EQ(Install(c.name), InstallFileDone);
    }
    EXPECT_EQ(StateOf(c.name), c.state);
    EXPECT_EQ(extractState.filesMovedAside, c.movedAside);
    std::vector<PendingRename> pending = TakePendingRenames(tag_);
    ASSERT_EQ(pending.size(), 1u);
    std::wstring backup = path.substr(0, path.size() - 4) + L"_000.dll";
    if (c.movedAside) {
      EXPECT_EQ(ReadAll(path), kNew);
      EXPECT_EQ(ReadAll(backup), kOld);
      EXPECT_EQ(_wcsicmp(pending[0].from.c_str(), backup.c_str()), 0) << pending[0].from;
      EXPECT_TRUE(pending[0].to.empty()) << "the backup is deleted at the restart";
      EXPECT_EQ(runControl.restartState, 0);
    } else {
      EXPECT_EQ(ReadAll(path), kOld) << "replaced only at the restart";
      EXPECT_FALSE(Exists(backup));
      std::wstring temporary = path.substr(0, path.size() - 4) + L".$$A";
      EXPECT_EQ(ReadAll(temporary), kNew);
      EXPECT_EQ(_wcsicmp(pending[0].from.c_str(), temporary.c_str()), 0) << pending[0].from;
      EXPECT_EQ(_wcsicmp(pending[0].to.c_str(), path.c_str()), 0) << pending[0].to;
      EXPECT_EQ(runControl.restartState, 1);
    }
  }
}

// The steps remember a destination folder that was empty when they came to
// it and do not look up the names of later files there; a file that
// appears there all the same is replaced under the same rules.
TEST_F(ExtractTest, FileAppearingInAFolderFoundEmptyIsStillReplacedByTheRules) {
  AddFile("first.txt", kNew);
  AddFile("free.txt", kNew);
  AddFile("held.txt", kNew);
  Build();
  EXPECT_EQ(Install("first.txt"), InstallFileDone);
  EXPECT_EQ(StateOf("first.txt"), StateInstalled);

  ASSERT_TRUE(WriteAll(App(L"free.txt"), kOld));
  EXPECT_EQ(Install("free.txt"), InstallFileDone);
  EXPECT_EQ(StateOf("free.txt"), StateUpdated);
  EXPECT_EQ(ReadAll(App(L"free.txt")), kNew);

  ASSERT_TRUE(WriteAll(App(L"held.txt"), kOld));
  {
    HeldOpen held(App(L"held.txt"), 0);
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(Install("held.txt"), InstallFileDone);
  }
  EXPECT_EQ(StateOf("held.txt"), StateAtRestart);
  EXPECT_EQ(ReadAll(App(L"held.txt")), kOld);
  EXPECT_EQ(TakePendingRenames(tag_).size(), 1u);
}

TEST_F(ExtractTest, ReadOnlyDestinationIsReplacedAndStaysReadOnly) {
  AddFile("locked.txt", kNew);
  Build();
  ASSERT_TRUE(WriteAll(App(L"locked.txt"), kOld));
  ASSERT_TRUE(SetFileAttributesW(App(L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));

  EXPECT_EQ(Install("locked.txt"), InstallFileDone);
  EXPECT_EQ(StateOf("locked.txt"), StateUpdated);
  EXPECT_EQ(ReadAll(App(L"locked.txt")), kNew);
  EXPECT_TRUE(IsReadOnly(App(L"locked.txt")));
}

// The move of the new file fails after the old one has been deleted: the
// step must not report success with the destination missing, the new file
// waits for the restart instead.
BOOL WINAPI RefuseMove(LPCWSTR, LPCWSTR) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

TEST_F(ExtractTest, FailedFinalMoveWaitsForTheRestart) {
  AddFile("moved.txt", kNew);
  Build();
  ASSERT_TRUE(WriteAll(App(L"moved.txt"), kOld));
  sysApi.MoveFileW = RefuseMove;

  EXPECT_EQ(Install("moved.txt"), InstallFileDone);
  EXPECT_EQ(StateOf("moved.txt"), StateAtRestart);
  EXPECT_EQ(runControl.restartState, 1);
  std::vector<PendingRename> pending = TakePendingRenames(tag_);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(_wcsicmp(pending[0].to.c_str(), App(L"moved.txt").c_str()), 0);
  EXPECT_EQ(ReadAll(pending[0].from), kNew) << "the new file waits under its temporary name";
}

// The destination was not reported in use but refuses its deletion.
std::wstring refusedDeletion;
BOOL WINAPI RefuseDeletion(LPCWSTR path) {
  if (_wcsicmp(path, refusedDeletion.c_str()) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return ::DeleteFileW(path);
}

TEST_F(ExtractTest, UndeletableDestinationOfTheSameSizeIsTakenAsIdentical) {
  AddFile("same-size.txt", kNew);
  AddFile("other-size.txt", kNew);
  Build();
  ByteVector sameSize(kNew.size(), 'x');
  ASSERT_TRUE(WriteAll(App(L"same-size.txt"), sameSize));
  ASSERT_TRUE(WriteAll(App(L"other-size.txt"), kOld));
  sysApi.DeleteFileW = RefuseDeletion;

  refusedDeletion = App(L"same-size.txt");
  EXPECT_EQ(Install("same-size.txt"), InstallFileDone);
  EXPECT_EQ(StateOf("same-size.txt"), StateUpdated);
  EXPECT_EQ(ReadAll(App(L"same-size.txt")), sameSize);
  EXPECT_TRUE(TemporaryFilesIn(app_).empty()) << "the new file is dropped";
  EXPECT_EQ(runControl.restartState, 0);

  refusedDeletion = App(L"other-size.txt");
  EXPECT_EQ(Install("other-size.txt"), InstallFileDone);
  EXPECT_EQ(StateOf("other-size.txt"), StateAtRestart);
  EXPECT_EQ(ReadAll(App(L"other-size.txt")), kOld);
  EXPECT_EQ(TakePendingRenames(tag_).size(), 1u);
}

TEST_F(ExtractTest, RecordsWithNothingToDo) {
  FileSpec& beside = AddFile("beside.txt", {});
  beside.content = {};
  beside.sourceFile = true;
  AddFile("win95.txt", kNew).osMask = qf::format::FileFlags::OsWin95;
  project_.components.push_back({});
  project_.components.back().id = "extras";
  project_.components.back().name = "Extras";
  project_.components.back().chosen = false;
  AddFile("extra.txt", kNew).component = "extras";
  FileSpec& folder = AddFile("data\\cache", {});
  folder.content = {};
  folder.folder = true;
  Build();
  ComputeEffective();

  EXPECT_EQ(Install("beside.txt"), InstallFileNothing);
  EXPECT_EQ(Install("win95.txt"), InstallFileNothing);
  EXPECT_EQ(Install("extra.txt"), InstallFileNothing);
  EXPECT_FALSE(Exists(App(L"win95.txt")));
  EXPECT_FALSE(Exists(App(L"extra.txt")));
  EXPECT_EQ(Install("data\\cache"), InstallFileDone);
  EXPECT_TRUE(qftest::IsFolder(App(L"data\\cache")));
}

// Content whose size or checksum is not the record's: the question 7/32
// decides, /R accepts without asking; a refusal keeps the existing file. A
// silent install takes the answer No without asking.
TEST_F(ExtractTest, WrongChecksumIsAskedAbout) {
  AddFile("damaged.bin", kNew);
  Build();
  qf::format::FileRecord r = Record("damaged.bin");
  qf::format::StoreU32(MutableRecordBytes(r) + qf::format::FileRecordOffset::Checksum, r.Checksum() ^ 1);
  ASSERT_TRUE(WriteAll(App(L"damaged.bin"), kOld));

  ASSERT_TRUE(runControl.silentMode) << "the fixture's package installs silently";
  EXPECT_EQ(Install("damaged.bin"), InstallFileFailed);
  EXPECT_EQ(runControl.resultCode, 21);
  EXPECT_EQ(ErrorFile(), App(L"damaged.bin"));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(ReadAll(App(L"damaged.bin")), kOld);
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());
  startupOptions.acceptDataErrors = true;
  EXPECT_EQ(Install("damaged.bin"), InstallFileDone);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(ReadAll(App(L"damaged.bin")), kNew);
  startupOptions.acceptDataErrors = false;
  ASSERT_TRUE(WriteAll(App(L"damaged.bin"), kOld));

  // The wizard asks.
  runControl.silentMode = false;
  EXPECT_EQ(Install("damaged.bin"), InstallFileFailed);
  EXPECT_EQ(runControl.resultCode, 21);
  EXPECT_EQ(ErrorFile(), App(L"damaged.bin"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(App(L"damaged.bin")), std::wstring::npos) << "the question names the file";
  EXPECT_EQ(boxes[0].style, UINT(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(ReadAll(App(L"damaged.bin")), kOld);
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());

  boxAnswer = [](const Box&) { return IDYES; };
  EXPECT_EQ(Install("damaged.bin"), InstallFileDone);
  EXPECT_EQ(ReadAll(App(L"damaged.bin")), kNew);

  boxes.clear();
  startupOptions.acceptDataErrors = true;
  ASSERT_TRUE(WriteAll(App(L"damaged.bin"), kOld));
  EXPECT_EQ(Install("damaged.bin"), InstallFileDone);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(ReadAll(App(L"damaged.bin")), kNew);
}

TEST_F(ExtractTest, StreamThatDoesNotDecompressIsInvalidData) {
  AddFile("broken.bin", kNew);
  Build();
  qf::format::FileRecord r = Record("broken.bin");
  // Damage the compressed bytes in the middle of the stream on disk.
  std::wstring setup = folder_ / L"setup.exe";
  ByteVector bytes = ReadAll(setup);
  size_t at = size_t(setupPackage.dataAreaPosition + 8 + r.DataOffset() + r.StoredSize() / 2);
  for (size_t i = 0; i < 16; ++i) bytes[at + i] ^= 0x5A;
  ASSERT_TRUE(WriteAll(setup, bytes));
  ASSERT_TRUE(WriteAll(App(L"broken.bin"), kOld));

  EXPECT_EQ(Install("broken.bin"), InstallFileFailed);
  EXPECT_EQ(runControl.resultCode, 31);
  EXPECT_EQ(ErrorFile(), L"broken.bin");
  EXPECT_EQ(runControl.detailCode >> 8, 0x11u) << "zlib, into a file";
  EXPECT_EQ(ReadAll(App(L"broken.bin")), kOld);
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());
}

// A temporary file that cannot be written (as on a full disk): the step
// fails with 19, naming the destination, and the existing file stays as it
// was.
HANDLE WINAPI ReadOnlyTemporaries(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE templateFile) {
  size_t n = wcslen(name);
  if (n > 4 && _wcsicmp(name + n - 4, L".$$A") == 0 && (access & GENERIC_WRITE)) access = GENERIC_READ;
  return ::CreateFileW(name, access, share, security, disposition, flags, templateFile);
}

TEST_F(ExtractTest, WriteFailureKeepsTheExistingFile) {
  AddFile("full.bin", kNew);
  Build();
  ASSERT_TRUE(WriteAll(App(L"full.bin"), kOld));
  sysApi.CreateFileW = ReadOnlyTemporaries;

  EXPECT_EQ(Install("full.bin"), InstallFileFailed);
  EXPECT_EQ(runControl.resultCode, 19);
  EXPECT_EQ(ErrorFile(), App(L"full.bin"));
  EXPECT_EQ(ReadAll(App(L"full.bin")), kOld);
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());
}

// A new file in an empty folder is written under its final name at once;
// whatever goes wrong while it is written (damaged data, a failing write, a
// refused checksum, a cancel), no part of it stays under that name.
std::wstring directTarget;
bool cancelWhileWriting;
HANDLE WINAPI DirectWriteFails(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE templateFile) {
  if (_wcsicmp(name, directTarget.c_str()) == 0 && (access & GENERIC_WRITE)) {
    if (cancelWhileWriting)
      PageResult = PageResultClose;
    else
      access = GENERIC_READ;  // the writes fail, as on a full disk
  }
  return ::CreateFileW(name, access, share, security, disposition, flags, templateFile);
}

TEST_F(ExtractTest, FailedDirectWriteLeavesNoFileUnderTheFinalName) {
  struct Case {
    const char* name;
    enum { Fine, DamagedStream, WrongChecksum, WriteFails, Cancel } fault;
    int answer;
    int resultCode;
  };
  const Case cases[] = {
      {"fine.bin", Case::Fine, InstallFileDone, 0},
      {"damaged.bin", Case::DamagedStream, InstallFileFailed, 31},
      {"checksum.bin", Case::WrongChecksum, InstallFileFailed, 21},
      {"write.bin", Case::WriteFails, InstallFileFailed, 19},
      {"cancel.bin", Case::Cancel, InstallFileFailed, 0},
  };
  // Contents of their own: identical ones would share one stream.
  uint32_t seed = 10;
  for (const Case& c : cases) AddFile(std::string("fresh\\") + c.name, Mixed(kNew.size(), seed++));
  Build();
  std::wstring setup = folder_ / L"setup.exe";
  for (const Case& c : cases) {
    qf::format::FileRecord r = Record(std::string("fresh\\") + c.name);
    if (c.fault == Case::DamagedStream) {
      ByteVector bytes = ReadAll(setup);
      size_t at = size_t(setupPackage.dataAreaPosition + 8 + r.DataOffset() + r.StoredSize() / 2);
      for (size_t i = 0; i < 16; ++i) bytes[at + i] ^= 0x5A;
      ASSERT_TRUE(WriteAll(setup, bytes));
    }
    if (c.fault == Case::WrongChecksum)
      qf::format::StoreU32(MutableRecordBytes(r) + qf::format::FileRecordOffset::Checksum, r.Checksum() ^ 1);
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring path = App(L"fresh\\" + std::wstring(c.name, c.name + strlen(c.name)));
    directTarget = path;
    cancelWhileWriting = c.fault == Case::Cancel;
    sysApi.CreateFileW = c.fault == Case::WriteFails || c.fault == Case::Cancel ? DirectWriteFails : ::CreateFileW;
    PageResult = PageResultNone;
    runControl.resultCode = 0;
    EXPECT_EQ(Install(std::string("fresh\\") + c.name), c.answer);
    EXPECT_EQ(runControl.resultCode, c.resultCode);
    if (c.fault == Case::Fine) {
      EXPECT_EQ(StateOf(std::string("fresh\\") + c.name), StateInstalled);
      EXPECT_EQ(ReadAll(path), Mixed(kNew.size(), 10));
    } else {
      EXPECT_FALSE(Exists(path)) << "a half-written file stays under its final name";
    }
    EXPECT_TRUE(TemporaryFilesIn(app_).empty());
  }
  PageResult = PageResultNone;
}

// Files for the shared-file folder wait as pending files until the end of
// the file steps; then they are put in place and their use count raised.
TEST_F(ExtractTest, SharedFolderFilesArePendingUntilCommitted) {
  std::wstring name = SystemFileName(L"shared");
  FileSpec& f = AddFile(Narrow(name), kNew);
  f.dest = qf::builder::DestinationKind::Shared;
  f.shared = true;
  Build();
  std::wstring path = SystemFolder() + L"\\" + name;

  for (long expectedCount : {1L, 2L}) {
    SCOPED_TRACE(expectedCount);
    EXPECT_EQ(Install(Narrow(name)), InstallFileDone);
    EXPECT_EQ(StateOf(Narrow(name)), StateDeferred);
    const wchar_t* pendingFile = PendingFileOf(Record(Narrow(name)));
    ASSERT_NE(pendingFile, nullptr);
    std::wstring pendingPath = pendingFile;
    EXPECT_EQ(ReadAll(pendingPath), kNew);
    EXPECT_EQ(SharedCount(path), expectedCount - 1 == 0 ? -1 : expectedCount - 1) << "not counted before";

    CommitDeferredFiles();
    EXPECT_EQ(StateOf(Narrow(name)), expectedCount == 1 ? StateInstalled : StateUpdated);
    EXPECT_EQ(ReadAll(path), kNew);
    EXPECT_FALSE(Exists(pendingPath));
    EXPECT_EQ(SharedCount(path), expectedCount);
    EXPECT_EQ(PendingFileOf(Record(Narrow(name))), nullptr);
  }

  // Discarded, the pending file goes and the destination stays as it was.
  ASSERT_TRUE(WriteAll(path, kOld));
  EXPECT_EQ(Install(Narrow(name)), InstallFileDone);
  std::wstring pendingPath = PendingFileOf(Record(Narrow(name)));
  DiscardDeferredFiles();
  EXPECT_FALSE(Exists(pendingPath));
  EXPECT_EQ(ReadAll(path), kOld);
  EXPECT_EQ(SharedCount(path), 2);
}

TEST_F(ExtractTest, PendingFileInUseIsReplacedAtRestart) {
  std::wstring name = SystemFileName(L"busy");
  FileSpec& f = AddFile(Narrow(name), kNew);
  f.dest = qf::builder::DestinationKind::Shared;
  Build();
  std::wstring path = SystemFolder() + L"\\" + name;
  ASSERT_TRUE(WriteAll(path, kOld));

  EXPECT_EQ(Install(Narrow(name)), InstallFileDone);
  std::wstring pendingPath = PendingFileOf(Record(Narrow(name)));
  HeldOpen held(path, 0);
  ASSERT_TRUE(held.ok());
  CommitDeferredFiles();
  EXPECT_EQ(StateOf(Narrow(name)), StateAtRestart);
  EXPECT_EQ(runControl.restartState, 1);
  std::vector<PendingRename> pending = TakePendingRenames(tag_);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(_wcsicmp(pending[0].from.c_str(), pendingPath.c_str()), 0);
  EXPECT_EQ(ReadAll(pendingPath), kNew);
  held.Release();
  ::DeleteFileW(pendingPath.c_str());
}

// Further destinations come from the extension library's destination hook:
// the record's first extension value makes the test library answer the main
// path root\hook\<name> and the further path root\copy\<name>.
class FurtherDestinations : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    root_ = folder_ / L"lists";
    plantest::PlanExtensionData data{};
    data.magic = plantest::kPlanExtensionMagic;
    lstrcpynW(data.root, root_.c_str(), MAX_PATH);
    ByteVector bytes(sizeof data);
    memcpy(bytes.data(), &data, sizeof data);
    project_.extension.library.path = Narrow(qftest::WinePath(QF_PLAN_EXT));
    project_.extension.data.bytes = bytes;
  }
  void BuildAndLoad() {
    Build();
    LoadExtensionLibrary();
    ASSERT_TRUE(ExtensionLibraryLoaded());
  }
  std::wstring root_;
};

TEST_F(FurtherDestinations, CopiesGoToEveryFurtherPath) {
  FileSpec& f = AddFile("both.txt", kNew);
  f.extensionValues = {plantest::HookTwoPaths};
  f.readOnly = true;
  BuildAndLoad();

  EXPECT_EQ(Install("both.txt"), InstallFileDone);
  EXPECT_EQ(ReadAll(root_ + L"\\hook\\both.txt"), kNew);
  EXPECT_EQ(ReadAll(root_ + L"\\copy\\both.txt"), kNew);
  EXPECT_TRUE(IsReadOnly(root_ + L"\\copy\\both.txt"));

  // Again over the read-only copy of the first time, with the copy in use.
  {
    HeldOpen held(root_ + L"\\copy\\both.txt", 0);
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(Install("both.txt"), InstallFileDone);
  }
  EXPECT_EQ(runControl.restartState, 1);
  std::vector<PendingRename> pending = TakePendingRenames(tag_);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(_wcsicmp(pending[0].to.c_str(), (root_ + L"\\copy\\both.txt").c_str()), 0);
  EXPECT_EQ(ReadAll(pending[0].from), kNew);
}

BOOL WINAPI RefuseCopies(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  if (wcsstr(to, L"\\copy\\")) {
    SetLastError(ERROR_WRITE_PROTECT);
    return FALSE;
  }
  return ::CopyFileW(from, to, failIfExists);
}

TEST_F(FurtherDestinations, FailedCopyFailsTheStep) {
  AddFile("both.txt", kNew).extensionValues = {plantest::HookTwoPaths};
  BuildAndLoad();
  sysApi.CopyFileW = RefuseCopies;

  EXPECT_EQ(Install("both.txt"), InstallFileFailed);
  EXPECT_EQ(runControl.resultCode, 1000);
  EXPECT_EQ(runControl.systemError, DWORD(ERROR_WRITE_PROTECT));
  EXPECT_EQ(ErrorFile(), root_ + L"\\copy\\both.txt");
  EXPECT_EQ(ReadAll(root_ + L"\\hook\\both.txt"), kNew) << "the main file stays in place";
}

TEST_F(ExtractTest, BackupNames) {
  struct Case {
    std::wstring file;
    std::vector<std::wstring> taken;  // backup names that exist already
    std::wstring backup;
  };
  std::wstring dotted = folder_ / L"v1.2";
  ASSERT_TRUE(CreateDirectoryW(dotted.c_str(), nullptr));
  const Case cases[] = {
      {folder_ / L"a.txt", {}, folder_ / L"a_000.txt"},
      {folder_ / L"b.txt", {folder_ / L"b_000.txt", folder_ / L"b_001.txt"}, folder_ / L"b_002.txt"},
      {folder_ / L"noext", {}, folder_ / L"noext_000"},
      {dotted + L"\\readme", {}, dotted + L"\\readme_000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(WriteAll(c.file, kOld));
    for (const std::wstring& t : c.taken) ASSERT_TRUE(WriteAll(t, kNew));
    wchar_t buffer[MAX_PATH];
    ASSERT_TRUE(MoveAsideToBackupName(buffer, c.file.c_str()));
    EXPECT_EQ(std::wstring(buffer), c.backup);
    EXPECT_EQ(ReadAll(c.backup), kOld);
    EXPECT_FALSE(Exists(c.file));
  }
  EXPECT_TRUE(extractState.filesMovedAside);
  EXPECT_EQ(TakePendingRenames(tag_).size(), std::size(cases)) << "each backup is deleted at the restart";
}

TEST_F(ExtractTest, UninstallerRecordGetsImageAndData) {
  const ByteVector image = Text("MZ uninstaller image");
  project_.uninstaller.program.bytes = image;
  Build();
  EXPECT_EQ(Install("uninstall.exe"), InstallFileDone);
  EXPECT_EQ(StateOf("uninstall.exe"), StateNone) << "the log leaves the uninstaller out";
  ByteVector written = ReadAll(App(L"uninstall.exe"));
  // The image, then the record's data stream, which ends with its end header.
  ASSERT_GE(written.size(), image.size() + qf::format::kChunkHeaderSize);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), written.begin()));
  qf::format::ChunkHeader end = qf::format::LoadChunkHeader(written.data() + written.size() - 12);
  EXPECT_EQ(end.id, 0x7F7F);
  EXPECT_EQ(std::wstring(uninstallLog.UninstallerPath), App(L"uninstall.exe"));
}

TEST_F(ExtractTest, AppendModeKeepsACompletedUninstaller) {
  project_.uninstaller.program.bytes = Text("MZ uninstaller image");
  project_.product.appendToUninstaller = true;
  Build();
  // A completed log ends with the trailer 0x7F7F, flags 2, length 0.
  ByteVector completed = Text("an earlier uninstaller");
  const uint8_t trailer[12] = {0x7F, 0x7F, 0x02, 0};
  completed.insert(completed.end(), trailer, trailer + 12);
  ASSERT_TRUE(WriteAll(App(L"uninstall.exe"), completed));

  EXPECT_EQ(Install("uninstall.exe"), InstallFileNothing);
  EXPECT_EQ(ReadAll(App(L"uninstall.exe")), completed);
  EXPECT_EQ(std::wstring(uninstallLog.UninstallerPath), App(L"uninstall.exe"));

  // Not completed: written fresh, but no log will go behind it.
  completed.back() = 0;
  completed[completed.size() - 10] = 0;
  ASSERT_TRUE(WriteAll(App(L"uninstall.exe"), completed));
  EXPECT_EQ(Install("uninstall.exe"), InstallFileDone);
  EXPECT_NE(ReadAll(App(L"uninstall.exe")), completed);
  EXPECT_EQ(uninstallLog.UninstallerPath[0], L'\0');
}

TEST(MapStreamError, CodesAndErrorFiles) {
  ResetRuntimeForTests();
  qftest::UseWorkBuffers();
  wchar_t* error = workBuffers.currentFileName;
  lstrcpyW(error, L"previous");
  struct Case {
    int kind;
    int code;
    const wchar_t* file;
  };
  const Case cases[] = {
      {2, 12, L""}, {3, 18, L"in.bin"}, {4, 19, L"out.bin"}, {1, 31, L"in.bin"}, {9, 31, L"in.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(MapStreamError(c.kind, L"in.bin", L"out.bin"), c.code);
    EXPECT_EQ(runControl.resultCode, c.code);
    EXPECT_STREQ(error, c.file);
  }
  ResetRuntimeForTests();
}

}  // namespace

// The file helpers against real files under Wine. Every test runs twice: with
// the wide table and with the narrow one, whose wrappers the helpers then go
// through.
#include "base/fileutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/base/wine_fixtures.h"
#include "base/sysapi.h"
#include "support/runtime_state.h"

using qftest::FreshFolder;

namespace {

// Exercises the file helpers on real files and folders, and checks positions, existence,
// attributes, error classes, lock detection and folder creation. The bool parameter picks the
// function table before a test body runs; each body then works in its own FreshFolder, calls the
// helpers, and in many places checks the outcome with direct Win32 calls that do not pass through
// the table. Two tests also replace single entries of the shared sysApi table to force failures,
// so the state is reset both before and after each test.
class FileUtilTest : public ::testing::TestWithParam<bool> {
 protected:
  // The reset comes first, so the narrow table is selected on top of a fresh state.
  void SetUp() override {
    ResetRuntimeForTests();
    if (!GetParam()) SelectNarrowSysApiForTests();
  }
  void TearDown() override { ResetRuntimeForTests(); }
  // Tests overwrite sysApi entries without putting them back themselves. As a member, the guard
  // exists before SetUp and outlives TearDown.
  qftest::SysApiGuard guard_;
};

INSTANTIATE_TEST_SUITE_P(Tables, FileUtilTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Wide" : "Narrow"; });

// Asks Windows directly, which gives GetCurrentFolder an independent value to be compared with. If
// the call fails, the zeroed buffer yields an empty string.
std::wstring CurrentFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, path);
  return path;
}

// A missing path gives INVALID_FILE_ATTRIBUTES, which the tests use as proof of absence.
DWORD Attributes(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str());
}

// Holds a file open the way another program would.
struct OtherHandle {
  // OPEN_EXISTING never creates the file, so it has to be there already. share states what this
  // handle lets others do; 0 shuts out every later open for reading, writing or deleting. A failed
  // open leaves INVALID_HANDLE_VALUE, which the tests assert against.
  OtherHandle(const std::wstring& path, DWORD access, DWORD share)
      : handle(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~OtherHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  HANDLE handle;
};

TEST_P(FileUtilTest, ReadWriteAndPositions) {
  FreshFolder folder(L"fileutil-rw");
  std::wstring path = folder / L"data.bin";
  HANDLE f = CreateFileForWrite(path.c_str());
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  std::vector<char> bytes(100);
  // Each byte holds its own offset, so the value read later tells where the read began.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i);
  EXPECT_EQ(FileOk, WriteFileExact(f, bytes.data(), 100));
  EXPECT_EQ(100, TellFile(f));
  EXPECT_EQ(10, SeekFileFromStart(f, 10));
  EXPECT_EQ(100, GetFileLength(f));
  EXPECT_EQ(10, TellFile(f)) << "the length leaves the position where it was";
  // Positions beyond 4 GiB keep their high part.
  const int64_t distant = (int64_t(5) << 30) + 7;
  // 5 GiB + 7 is 5368709127, which splits into a high part of 1 and a low part of 1073741831.
  // Losing the high part would show up as the smaller number.
  EXPECT_EQ(distant, SeekFileFromStart(f, distant));
  EXPECT_EQ(distant, TellFile(f));
  // Seeking past the end does not lengthen the file; only a write or an explicit set-end would.
  EXPECT_EQ(100, GetFileLength(f));
  EXPECT_EQ(-1, SeekFileFromStart(f, -5)) << "before the start";
  char one = 0;
  EXPECT_EQ(FileReadFailed, ReadFileExact(f, &one, 1)) << "opened for writing only";
  EXPECT_TRUE(CloseFile(f));
  EXPECT_FALSE(CloseFile(INVALID_HANDLE_VALUE));

  f = OpenFile(path.c_str(), GENERIC_READ);
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  // 100 bytes less 10 is offset 90, and the byte there is 90 as well.
  EXPECT_EQ(90, SeekFileFromEnd(f, -10));
  char tail[10];
  EXPECT_EQ(FileOk, ReadFileExact(f, tail, 10));
  EXPECT_EQ(90, tail[0]);
  // The ten bytes just read moved the position to 100, so not even one more is left.
  EXPECT_EQ(FileReadFailed, ReadFileExact(f, tail, 1)) << "at the end";
  EXPECT_EQ(FileWriteFailed, WriteFileExact(f, tail, 1)) << "opened for reading only";
  // Readers share with readers; a writer with nobody.
  HANDLE second = OpenFile(path.c_str(), GENERIC_READ);
  EXPECT_NE(INVALID_HANDLE_VALUE, second);
  CloseFile(second);
  // f is still open here and shares for reading only, so a request that includes write access is
  // refused.
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenFile(path.c_str(), GENERIC_READ | GENERIC_WRITE));
  CloseFile(f);
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenFile((folder / L"missing").c_str(), GENERIC_READ));
}

TEST_P(FileUtilTest, ExistenceTests) {
  FreshFolder folder(L"fileutil-exists");
  ASSERT_TRUE(qftest::WriteTestFile(folder / L"file.txt", "x"));
  struct Case {
    std::wstring path;
    bool exists;
    bool directory;
  };
  // The paths go through both FileExists and DirectoryExists: a folder satisfies both, a file or a
  // wildcard match only the first.
  const Case cases[] = {
      {folder / L"file.txt", true, false},
      {folder.path(), true, true},
      {folder / L"*.txt", true, false},  // a wildcard match counts
      {folder / L"*.none", false, false},
      {folder / L"missing", false, false},
      {folder / L"missing\\deeper", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    EXPECT_EQ(c.exists, FileExists(c.path.c_str()));
    EXPECT_EQ(c.directory, DirectoryExists(c.path.c_str()));
  }
  // Testing and making folders leaves the current folder where it is:
  // relative names must not change their meaning.
  std::wstring before = CurrentFolder();
  std::wstring sub = folder / L"sub";
  ASSERT_TRUE(CreateFolder(sub.c_str()));
  // Creating a folder that already exists counts as a failure here, unlike in CreateDirectories.
  EXPECT_FALSE(CreateFolder(sub.c_str()));
  ASSERT_TRUE(DirectoryExists(sub.c_str()));
  // Only the part before the last backslash becomes folders; file.txt is taken as a file name.
  EXPECT_EQ(0, CreateDirectories((folder / L"sub\\deeper\\file.txt").c_str()));
  EXPECT_TRUE(DirectoryExists((folder / L"sub\\deeper").c_str()));
  EXPECT_EQ(before, CurrentFolder());
  wchar_t current[kPathCapacity];
  // The returned length leaves out the terminator.
  EXPECT_EQ(before.size(), GetCurrentFolder(current));
  EXPECT_EQ(before, current);
  EXPECT_FALSE(DirectoryExists((folder / L"file.txt").c_str()));
  // The inner folder goes first, as Windows removes only empty folders. That this succeeds also
  // shows nothing named file.txt was made inside.
  EXPECT_TRUE(RemoveFolder((folder / L"sub\\deeper").c_str()));
  EXPECT_TRUE(RemoveFolder(sub.c_str()));
  EXPECT_FALSE(RemoveFolder(sub.c_str()));
}

TEST_P(FileUtilTest, FileStatesAndReadOnly) {
  FreshFolder folder(L"fileutil-state");
  std::wstring plain = folder / L"plain.txt", locked = folder / L"ro.txt", sub = folder / L"rofolder";
  ASSERT_TRUE(qftest::WriteTestFile(plain, "x"));
  ASSERT_TRUE(qftest::WriteTestFile(locked, "x"));
  ASSERT_TRUE(::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(::CreateDirectoryW(sub.c_str(), nullptr));
  ASSERT_TRUE(::SetFileAttributesW(sub.c_str(), FILE_ATTRIBUTE_READONLY));

  std::wstring missing = folder / L"missing";
  struct Case {
    const wchar_t* what;
    const wchar_t* path;
    int mode;
    int state;
  };
  // Bit 2 of the mode asks about the read-only attribute: the same file gives FileStateReadOnly
  // with 2 and FileStateOk with 4. Mode 6 contains that bit too, so the folder row shows that a
  // folder's read-only attribute is not reported.
  const Case cases[] = {
      {L"no path", nullptr, 2, FileStateBadArgs},
      {L"empty path", L"", 2, FileStateBadArgs},
      {L"other mode bits", plain.c_str(), 1, FileStateBadArgs},
      {L"plain file", plain.c_str(), 2, FileStateOk},
      {L"read-only, asked", locked.c_str(), 2, FileStateReadOnly},
      {L"read-only, not asked", locked.c_str(), 4, FileStateOk},
      {L"read-only folder", sub.c_str(), 6, FileStateOk},
      {L"missing", missing.c_str(), 2, ErrorClassNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.state, GetFileState(c.path, c.mode)) << std::string(c.what, c.what + wcslen(c.what));
  }

  // 6 clears the attribute, 4 sets it; the others stay.
  const DWORD kept = Attributes(locked) & ~DWORD(FILE_ATTRIBUTE_READONLY);
  EXPECT_NE(0u, kept & FILE_ATTRIBUTE_HIDDEN);
  // The file is read-only at this point, so 6 has something to clear; the 4 that follows must
  // bring back exactly the starting value.
  EXPECT_EQ(0, SetReadOnlyAttribute(locked.c_str(), 6));
  EXPECT_EQ(kept, Attributes(locked));
  EXPECT_EQ(0, SetReadOnlyAttribute(locked.c_str(), 4));
  EXPECT_EQ(kept | FILE_ATTRIBUTE_READONLY, Attributes(locked));
  EXPECT_EQ(0, SetReadOnlyAttribute(plain.c_str(), 4));
  EXPECT_EQ(0, SetReadOnlyAttribute(plain.c_str(), 6));
  EXPECT_EQ(0u, Attributes(plain) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(ErrorClassNotFound, SetReadOnlyAttribute(missing.c_str(), 6));
  ::SetFileAttributesW(sub.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Real failures, sorted into their classes.
TEST_P(FileUtilTest, ErrorClassesOfRealFailures) {
  FreshFolder folder(L"fileutil-errors");
  std::wstring file = folder / L"file.txt", readOnly = folder / L"ro.txt", held = folder / L"held.txt";
  ASSERT_TRUE(qftest::WriteTestFile(file, "x"));
  ASSERT_TRUE(qftest::WriteTestFile(readOnly, "x"));
  ASSERT_TRUE(qftest::WriteTestFile(held, "x"));
  ::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(::CreateDirectoryW((folder / L"full").c_str(), nullptr));
  ASSERT_TRUE(qftest::WriteTestFile(folder / L"full\\inside", "x"));
  // Stays open with no sharing until the test ends, which is what makes the delete of held.txt
  // fail.
  OtherHandle other(held, GENERIC_READ, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, other.handle);

  struct Case {
    const char* what;
    int expected;
    // A plain function pointer, so the lambdas in the table cannot capture and get the folder
    // passed in.
    int (*action)(FreshFolder&);
  };
  const Case cases[] = {
      {"delete a missing file", ErrorClassNotFound,
       [](FreshFolder& f) { return DeleteFileChecked((f / L"missing").c_str()); }},
      {"rename in a missing folder", ErrorClassNotFound,
       [](FreshFolder& f) { return RenameFile((f / L"file.txt").c_str(), (f / L"nofolder\\x").c_str()); }},
      {"rename a missing file", ErrorClassNotFound,
       [](FreshFolder& f) { return RenameFile((f / L"missing").c_str(), (f / L"x").c_str()); }},
      {"delete a read-only file", ErrorClassAccess,
       [](FreshFolder& f) { return DeleteFileChecked((f / L"ro.txt").c_str()); }},
      {"open a folder as a file", ErrorClassAccess,
       [](FreshFolder& f) {
         HANDLE h = OpenFile(f.path().c_str(), GENERIC_READ);
         // The error is mapped right after the failed open, before another call can replace the
         // last error. On an unexpected success the comma expression closes the handle and gives
         // 0, which fails the comparison.
         return h == INVALID_HANDLE_VALUE ? MapLastError() : (CloseFile(h), 0);
       }},
      {"rename onto an existing file", ErrorClassOther,
       [](FreshFolder& f) { return RenameFile((f / L"file.txt").c_str(), (f / L"ro.txt").c_str()); }},
      {"remove a folder that is not empty", ErrorClassOther,
       [](FreshFolder& f) { return RemoveFolder((f / L"full").c_str()) ? 0 : MapLastError(); }},
      // A sharing violation (32) is not among the access errors.
      {"delete a file in use", ErrorClassOther,
       [](FreshFolder& f) { return DeleteFileChecked((f / L"held.txt").c_str()); }},
      {"delete on a missing server", ErrorClassNotFound,
       [](FreshFolder&) { return DeleteFileChecked(L"\\\\qfnoserver\\noshare\\x"); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, c.action(folder)) << c.what << ", error " << GetLastError();
  }
  // The rows above that rename file.txt have to fail, so it still carries its old name here. These
  // two calls show that success gives 0.
  EXPECT_EQ(0, RenameFile(file.c_str(), (folder / L"renamed.txt").c_str()));
  EXPECT_EQ(0, DeleteFileChecked((folder / L"renamed.txt").c_str()));
  ::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Has the signature of MoveFileW so it can take its place in the table. It sets the last error as
// the real function would, because the caller's error class comes from there.
BOOL WINAPI FailWithAccessDenied(LPCWSTR, LPCWSTR) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}
// Does the same for SetFileAttributesW: the attributes stay untouched and access is denied.
BOOL WINAPI RefuseAttributes(LPCWSTR, DWORD) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

TEST_P(FileUtilTest, InjectedFaultsAreReported) {
  FreshFolder folder(L"fileutil-faults");
  std::wstring file = folder / L"file.txt";
  ASSERT_TRUE(qftest::WriteTestFile(file, "x"));
  // Replaces the entry in whichever table is active, so in the narrow run the wrapper for moving
  // files is bypassed.
  sysApi.MoveFileW = &FailWithAccessDenied;
  EXPECT_EQ(ErrorClassAccess, RenameFile(file.c_str(), (folder / L"other").c_str()));
  // The fault happens instead of the move, so the source must still be in its place.
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, Attributes(file));
}

TEST_P(FileUtilTest, LockedFiles) {
  FreshFolder folder(L"fileutil-locked");
  std::wstring file = folder / L"file.txt", readOnly = folder / L"ro.txt";
  ASSERT_TRUE(qftest::WriteTestFile(file, "x"));
  ASSERT_TRUE(qftest::WriteTestFile(readOnly, "x"));
  ASSERT_TRUE(::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  // Taken before the first lock test, as the reference for every later check that the attributes
  // were put back.
  const DWORD readOnlyAttributes = Attributes(readOnly);

  EXPECT_EQ(0, IsFileLocked(file.c_str()));
  // A missing file blocks nothing, so it does not count as locked.
  EXPECT_EQ(0, IsFileLocked((folder / L"missing").c_str()));
  EXPECT_EQ(1, IsFileLocked(folder.path().c_str())) << "a folder cannot be replaced by a file";
  // Read-only alone is not a lock. The attribute is lifted for the attempt and then restored,
  // which the next check confirms.
  EXPECT_EQ(0, IsFileLocked(readOnly.c_str()));
  EXPECT_EQ(readOnlyAttributes, Attributes(readOnly)) << "the attribute comes back";

  struct Case {
    const char* what;
    DWORD access;
    DWORD share;
  };
  // The middle row matters most: a handle that shares both reading and writing still makes the
  // file count as locked.
  for (Case c :
       {Case{"read, no sharing", GENERIC_READ, 0},
        Case{"read, shared for reading and writing", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE},
        Case{"write, no sharing", GENERIC_WRITE, 0}}) {
    SCOPED_TRACE(c.what);
    {
      // The inner block closes this handle at its end, before the check that the file is free
      // again.
      OtherHandle other(file, c.access, c.share);
      ASSERT_NE(INVALID_HANDLE_VALUE, other.handle);
      EXPECT_EQ(1, IsFileLocked(file.c_str()));
    }
    EXPECT_EQ(0, IsFileLocked(file.c_str())) << "free again once the other handle is closed";
  }
  {
    // Read-only and in use together: the answer must be 1, and the attribute must come back on
    // this path as well.
    OtherHandle other(readOnly, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(INVALID_HANDLE_VALUE, other.handle);
    EXPECT_EQ(1, IsFileLocked(readOnly.c_str()));
    EXPECT_EQ(readOnlyAttributes, Attributes(readOnly)) << "restored for a file in use too";
  }
  // An attribute that cannot be cleared counts as locked.
  sysApi.SetFileAttributesW = &RefuseAttributes;
  // No other handle is open any more, so the 1 comes from the refused attribute change alone. The
  // next check reads the attributes directly, past the replaced table entry.
  EXPECT_EQ(1, IsFileLocked(readOnly.c_str()));
  EXPECT_EQ(readOnlyAttributes, Attributes(readOnly));
  ::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Points TMP and TEMP at a folder for the scope.
class TempFolderOverride {
 public:
  explicit TempFolderOverride(const std::wstring& folder) : tmp_(Get(L"TMP")), temp_(Get(L"TEMP")) {
    SetEnvironmentVariableW(L"TMP", folder.c_str());
    SetEnvironmentVariableW(L"TEMP", folder.c_str());
  }
  ~TempFolderOverride() {
    SetEnvironmentVariableW(L"TMP", tmp_.empty() ? nullptr : tmp_.c_str());
    SetEnvironmentVariableW(L"TEMP", temp_.empty() ? nullptr : temp_.c_str());
  }

 private:
  static std::wstring Get(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    GetEnvironmentVariableW(name, value, MAX_PATH);
    return value;
  }
  std::wstring tmp_, temp_;
};

TEST_P(FileUtilTest, CreateDirectoriesOnDrivePaths) {
  FreshFolder folder(L"fileutil-dirs");
  ASSERT_TRUE(qftest::WriteTestFile(folder / L"file.txt", ""));
  struct Case {
    std::wstring path;
    int result;
    std::vector<std::wstring> folders;  // exist afterwards
    std::vector<std::wstring> absent;   // do not
    bool madeLast;                      // the last level is new (so empty)
  };
  // Rows run in order and share one folder: a\b is made by the first, so again.txt finds it there
  // and madeLast is false, while more.txt adds only the level c. A doubled backslash counts as one
  // separator.
  const Case cases[] = {
      {folder / L"a\\b\\file.txt", 0, {L"a", L"a\\b"}, {L"a\\b\\file.txt"}, true},
      {folder / L"c\\d\\", 0, {L"c", L"c\\d"}, {}, true},
      {folder / L"e", 0, {}, {L"e"}, false},  // no backslash after it: a file name
      {folder / L"f\\\\g\\x", 0, {L"f", L"f\\g"}, {}, true},
      {folder / L"a\\b\\again.txt", 0, {L"a\\b"}, {}, false},
      {folder / L"a\\b\\c\\more.txt", 0, {L"a\\b\\c"}, {}, true},
      {folder / L"file.txt\\sub\\x", 1, {}, {L"file.txt\\sub"}, false},  // a file is in the way
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    // Starts as the opposite of the expected value, so the check also fails if the helper leaves
    // the flag unwritten.
    bool made = !c.madeLast;
    EXPECT_EQ(c.result, CreateDirectories(c.path.c_str(), &made));
    EXPECT_EQ(c.madeLast, made);
    for (const std::wstring& f : c.folders) EXPECT_TRUE(qftest::IsFolder(folder / f));
    for (const std::wstring& f : c.absent) EXPECT_EQ(INVALID_FILE_ATTRIBUTES, Attributes(folder / f));
  }
  // A file directly in the root has no folder level to make, so this succeeds without creating
  // anything. The flag argument may be left out.
  EXPECT_EQ(0, CreateDirectories(L"C:\\file-in-the-root.txt"));
}

// A share that Wine serves from dosdevices\unc\<server>\<share> in its prefix.
class WineShare {
 public:
  // Builds the server and share folders inside the Wine prefix. An empty serverFolder_ stands for
  // failure: it stays empty without WINEPREFIX, and is cleared if the share folder cannot be made.
  WineShare() {
    wchar_t prefix[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH)) return;
    std::wstring unixRoot = L"Z:";
    for (const wchar_t* p = prefix; *p; ++p) unixRoot += *p == L'/' ? L'\\' : *p;
    // The process id keeps test processes that run at the same time on separate servers.
    server_ = L"qfserver" + std::to_wstring(GetCurrentProcessId());
    unc_ = unixRoot + L"\\dosdevices\\unc";
    // True only if this object made the unc folder, so the destructor leaves one that was already
    // there.
    madeUnc_ = ::CreateDirectoryW(unc_.c_str(), nullptr);
    serverFolder_ = unc_ + L"\\" + server_;
    ::CreateDirectoryW(serverFolder_.c_str(), nullptr);
    if (!::CreateDirectoryW((serverFolder_ + L"\\share").c_str(), nullptr)) serverFolder_.clear();
  }
  // The server's tree goes first, since RemoveDirectoryW takes away the unc folder only once it is
  // empty.
  ~WineShare() {
    if (!serverFolder_.empty()) qftest::RemoveTree(serverFolder_);
    // Wine serves every folder in there as a server; leave none behind.
    if (madeUnc_) ::RemoveDirectoryW(unc_.c_str());
  }
  bool ok() const { return !serverFolder_.empty(); }
  std::wstring server() const { return L"\\\\" + server_; }
  std::wstring share() const { return server() + L"\\share"; }

 private:
  std::wstring unc_;
  bool madeUnc_ = false;
  std::wstring server_;
  std::wstring serverFolder_;
};

TEST_P(FileUtilTest, CreateDirectoriesOnUncPaths) {
  WineShare share;
  if (!share.ok()) GTEST_SKIP() << "needs Wine's UNC folder in its prefix";
  FreshFolder keepCurrent(L"fileutil-unc");  // puts the current folder back
  // The result is kept and compared last, because the expected value depends on whether the server
  // itself shows up as a folder. The levels below the share must exist either way.
  int result = CreateDirectories((share.share() + L"\\a\\b\\file.txt").c_str());
  EXPECT_TRUE(qftest::IsFolder(share.share() + L"\\a"));
  EXPECT_TRUE(qftest::IsFolder(share.share() + L"\\a\\b"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, Attributes(share.share() + L"\\a\\b\\file.txt"));
  // The server is no folder on Windows (the answer is then 1); Wine serves one.
  EXPECT_EQ(DirectoryExists(share.server().c_str()) ? 0 : 1, result);
}

}  // namespace

// Decoding ahead through whole installations under Wine, on packages built
// here: many files of both methods, a bzip2 stream decoded in pieces (with
// and without a block magic inside its blocks), a zlib stream longer than
// the workers' memory, zlib alone on one worker that may use a few of its
// chunks only, memory budgets for no worker and for one, damaged data
// half-way through, and a cancel.
#include "engine/ahead.h"

#include <gtest/gtest.h>

#include "install/driver.h"
#include "install_fixture.h"
#include "setup/package/bz_magic_data.h"

namespace {

using namespace insttest;
using qf::builder::Compression;

class AheadTest : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    decodeAheadSettings.workers = 3;
    decodeAheadSettings.memoryBudget = 64 << 20;
    // Pieces small enough for test data: streams of level 1 have blocks of
    // 100 kB, so every piece holds a block or none.
    decodeAheadSettings.splitBytes = 200 << 10;
    decodeAheadSettings.segmentBytes = 64 << 10;
    // Output memory for a few chunks only, so that the workers wait for it.
    decodeAheadSettings.outputBytes = 256 << 10;
  }

  // A bzip2 file before the others, at whose stream the first worker starts.
  void AddBzip2Lead() {
    FileSpec& f = AddFile("lead.bin", Mixed(200000, 99));
    f.compression = Compression::Bzip2;
  }

  // A fresh package and install folder for the next case of a table.
  void NextCase(const wchar_t* folder) {
    TearDown();
    project_ = {};
    options_ = {};
    contents_.clear();
    SetUp();
    app_ = folder_ / folder;
  }

  std::string Name(int i) const {
    char name[32];
    snprintf(name, sizeof name, "d%d\\f%d.bin", i % 4, i);
    return name;
  }
  std::wstring WideApp(const std::string& name) const { return App(std::wstring(name.begin(), name.end())); }

  // n files of sizes from 0 to a few blocks of output, in four folders.
  void AddFiles(int n, Compression method) {
    for (int i = 0; i < n; ++i) {
      FileSpec& f = AddFile(Name(i), Mixed(size_t(i * 7919) % 90000 + (i % 5 == 0 ? 0 : 1), uint32_t(i + 1)));
      f.compression = method;
      contents_.push_back(*project_.files.back().content.bytes);
    }
  }

  void ExpectInstalled(int n) {
    for (int i = 0; i < n; ++i) EXPECT_EQ(ReadAll(WideApp(Name(i))), contents_[size_t(i)]) << Name(i);
  }

  std::vector<ByteVector> contents_;
};

TEST_F(AheadTest, InstallsWhatTheStepsAloneWouldInstall) {
  struct Case {
    const char* what;
    const wchar_t* folder;
    Compression method;
    bool bzip2Lead;  // a bzip2 file first
    ByteVector big;  // one more file after the small ones
    int level;
    uint64_t budget;  // memory budget of the workers
    uint32_t taken;   // streams that came from the workers, at least
    uint32_t redone;  // streams the main thread decoded again
    uint32_t output = 0;  // output memory of the workers, when not the fixture's
  };
  const uint64_t lots = 64 << 20;
  const Case cases[] = {
      // Longer than all the output memory.
      {"zlib after a bzip2 file", L"zlib", Compression::Zlib, true, Mixed(3 << 20, 7), 9, lots, 20, 0},
      // One worker of 32 chunks, of which it may use 8 while it is alone.
      {"zlib alone on one worker", L"zlibonly", Compression::Zlib, false, Mixed(3 << 20, 7), 9, 2 << 20, 20,
       0, 1 << 20},
      {"bzip2 in pieces", L"pieces", Compression::Bzip2, false, Mixed(1200000, 8), 1, lots, 20, 0},
      {"bzip2 with a magic inside its blocks", L"magic", Compression::Bzip2, false,
       bztest::DataWithMagicInsideBlocks(900000, 9), 1, lots, 20, 1},
      // One worker only: streams are not cut, so a magic inside a block
      // does no harm.
      {"budget for one worker", L"one", Compression::Bzip2, false,
       bztest::DataWithMagicInsideBlocks(900000, 9), 1, 2 << 20, 20, 0},
      {"budget for no worker", L"none", Compression::Bzip2, false, Mixed(1200000, 8), 1, 1 << 20, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NextCase(c.folder);
    decodeAheadSettings.memoryBudget = c.budget;
    if (c.output) decodeAheadSettings.outputBytes = c.output;
    if (c.bzip2Lead) AddBzip2Lead();
    AddFiles(30, c.method);
    FileSpec& big = AddFile("big.bin", c.big);
    big.compression = c.method;
    big.level = c.level;
    Build();
    RunInstall();
    EXPECT_EQ(runControl.resultCode, 0);
    ExpectInstalled(30);
    EXPECT_EQ(ReadAll(App(L"big.bin")), c.big);
    EXPECT_TRUE(TemporaryFilesIn(app_).empty());
    if (c.taken) {
      EXPECT_GE(decodeAheadCounts.taken, c.taken) << "the files came from the workers";
    } else {
      EXPECT_EQ(decodeAheadCounts.taken, 0u) << "no worker";
    }
    EXPECT_EQ(decodeAheadCounts.redone, c.redone);
    EXPECT_FALSE(DecodeAheadRunning());
  }
}

// A damaged stream half-way: the files before it are in place, the damaged
// one and those after it are not, and the failure is the one the steps
// alone report, detail code included.
TEST_F(AheadTest, DamagedDataHalfWayFailsAsWithoutWorkers) {
  struct Case {
    Compression method;
    uint32_t place;
  };
  for (const Case& c : {Case{Compression::Zlib, 0x11u}, Case{Compression::Bzip2, 0x21u}}) {
    SCOPED_TRACE(int(c.method));
    NextCase(c.method == Compression::Zlib ? L"zlib" : L"bzip2");
    // Without undo (install/undo.h), so that what the steps installed shows.
    project_.setup.rollback = false;
    AddBzip2Lead();  // so that a worker meets the damage
    AddFiles(12, c.method);
    Build();
    qf::format::FileRecord r = Record(Name(6));
    std::wstring setup = folder_ / L"setup.exe";
    ByteVector bytes = ReadAll(setup);
    size_t at = size_t(setupPackage.dataAreaPosition + 8 + r.DataOffset() + r.StoredSize() / 2);
    for (size_t i = 0; i < 16; ++i) bytes[at + i] ^= 0x5A;
    ASSERT_TRUE(WriteAll(setup, bytes));

    RunInstall();
    EXPECT_EQ(runControl.resultCode, 31);
    EXPECT_EQ(runControl.detailCode >> 8, c.place);
    EXPECT_EQ(ErrorFile(), std::wstring(L"d2\\f6.bin"));
    EXPECT_EQ(decodeAheadCounts.redone, 1u) << "a worker met the damage first";
    ExpectInstalled(6);
    for (int i = 6; i < 12; ++i) EXPECT_FALSE(Exists(WideApp(Name(i)))) << Name(i);
    EXPECT_TRUE(TemporaryFilesIn(app_).empty());
    EXPECT_FALSE(DecodeAheadRunning());
  }
}

// A cancel between steps, and one that comes while a file is written: the
// workers stop, nothing after the cancel is written, and no partly written
// file stays.
std::wstring cancelAt;
HANDLE WINAPI CancelOnCreate(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD flags, HANDLE templateFile) {
  if (_wcsicmp(name, cancelAt.c_str()) == 0 && (access & GENERIC_WRITE)) PageResult = PageResultClose;
  return ::CreateFileW(name, access, share, security, disposition, flags, templateFile);
}

TEST_F(AheadTest, CancelStopsTheWorkers) {
  // Without undo (install/undo.h), so that what the steps installed shows.
  project_.setup.rollback = false;
  AddFiles(20, Compression::Bzip2);
  Build();
  ASSERT_TRUE(StartInstall());
  ASSERT_TRUE(DecodeAheadRunning());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(InstallStep());
  PageResult = PageResultClose;
  AbortInstallation();
  EXPECT_FALSE(DecodeAheadRunning());
  ExpectInstalled(3);
  for (int i = 3; i < 20; ++i) EXPECT_FALSE(Exists(WideApp(Name(i)))) << Name(i);

  PageResult = PageResultNone;
  cancelAt = WideApp(Name(8));
  sysApi.CreateFileW = CancelOnCreate;
  ASSERT_TRUE(StartInstall());
  while (InstallStep()) {
  }
  EXPECT_EQ(runControl.resultCode, 0) << "a cancel has no result code";
  EXPECT_FALSE(DecodeAheadRunning());
  ExpectInstalled(8);
  for (int i = 8; i < 20; ++i) EXPECT_FALSE(Exists(WideApp(Name(i)))) << Name(i);
  EXPECT_TRUE(TemporaryFilesIn(app_).empty());
  AbortInstallation();
}

}  // namespace

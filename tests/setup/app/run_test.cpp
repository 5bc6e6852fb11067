// Whole runs of qfsetup.exe with a package appended, built here with
// libqfpack. The package carries the test extension library, whose log shows
// how far each run got: ordinal 1 is called right after the main window of a
// wizard run has been created (or right after loading in a silent run), and
// ordinal 2 when the package is released.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "builder/build.h"
#include "format/container.h"
#include "setup/services/extension_dll/test_extension.h"
#include "setup/engine/pending_renames.h"
#include "setup/app/setup_runner.h"
#include "setup/base/wine_fixtures.h"
#include "support/late_ends.h"
#include "wizard_driver.h"

#ifndef QF_SETUP_EXE
#error "QF_SETUP_EXE names the qfsetup.exe under test"
#endif
#ifndef QF_TEST_EXTENSION
#error "QF_TEST_EXTENSION names the test extension library"
#endif

namespace {

using qf::builder::ByteVector;

// The calls of the library's hooks, without the questions for the answer
// style (ordinal 10) that follow each of them.
std::vector<qftest::CallRecord> ReadLog(const std::wstring& path) {
  std::vector<uint8_t> bytes = qftest::ReadWholeFile(path);
  std::vector<qftest::CallRecord> records;
  for (size_t at = 0; at + sizeof(qftest::CallRecord) <= bytes.size(); at += sizeof(qftest::CallRecord)) {
    qftest::CallRecord r;
    std::memcpy(&r, bytes.data() + at, sizeof(r));
    if (r.ordinal != 10) records.push_back(r);
  }
  return records;
}

// The setup without its file data, as the copy registered for the resume
// after a restart is: it ends right after the FileDataArea's size field.
ByteVector WithoutFileData(const ByteVector& setup) {
  using namespace qf::format;
  int64_t marker = FindMarkerInWindow(setup.data() + kReservedOffset, setup.size() - kReservedOffset);
  if (marker < 0) return {};
  ChunkWalk walk(setup.data(), setup.size(), size_t(marker) + kMarkerSize);
  ChunkHeader header;
  size_t body = 0;
  while (walk.Next(&header, &body))
    if (header.id == uint16_t(ChunkId::FileDataArea))
      return ByteVector(setup.begin(), setup.begin() + body + kDataSizeFieldSize);
  return {};
}

ByteVector ExtensionData(const std::wstring& logPath) {
  qftest::TestExtensionData d{};
  d.magic = qftest::kTestExtensionMagic;
  for (int32_t& a : d.answers) a = 1;
  ByteVector bytes(sizeof(d));
  std::memcpy(bytes.data(), &d, sizeof(d));
  const auto* p = reinterpret_cast<const uint8_t*>(logPath.c_str());
  bytes.insert(bytes.end(), p, p + (logPath.size() + 1) * sizeof(wchar_t));
  return bytes;
}

class SetupRun : public testing::Test {
 protected:
  void SetUp() override {
    runtime_ = qftest::ReadWholeFile(qftest::WinePath(QF_SETUP_EXE));
    library_ = qftest::ReadWholeFile(qftest::WinePath(QF_TEST_EXTENSION));
    ASSERT_FALSE(runtime_.empty());
    ASSERT_FALSE(library_.empty());
    log_ = folder_ / L"calls.log";
    setup_ = folder_ / L"setup.exe";

    project_.product.name = "Fernpad";
    project_.product.defaultFolder = "#Program Files#\\Fernpad-startup-test";
    qf::builder::FileSpec file;
    file.name = "readme.txt";
    file.content.bytes = ByteVector{'h', 'i'};
    project_.files.push_back(file);
    project_.extension.library.bytes = library_;
    project_.extension.data.bytes = ExtensionData(log_);
  }

  // A wizard that closed is followed by the end of its process.
  void TearDown() override { EXPECT_EQ(qftest::TakeLateEnds(), ""); }

  void Build() {
    qf::builder::BuildOptions options;
    options.runtimeImage = runtime_;
    options.sourceDateEpoch = 0;
    qf::builder::InMemorySetup s = qf::builder::BuildSetupInMemory(project_, options);
    built_ = s.setup;
    ASSERT_TRUE(qftest::WriteWholeFile(setup_, s.setup));
  }

  qftest::RunResult Run(const std::wstring& arguments) { return qftest::RunProgram(setup_, arguments); }

  // Runs a setup whose wizard shows, and ends it as a user does with Cancel;
  // answers its exit code (-3 when no page came).
  static int RunAndCancel(const std::wstring& exe, const std::wstring& arguments) {
    qfdrive::Wizard w = qfdrive::Wizard::Start(exe, arguments);
    if (!w.WaitForPage()) return -3;
    if (w.Cancel() != qfdrive::Outcome::Box) return -3;
    w.AnswerBox(IDYES);
    if (w.WaitForBox()) w.AnswerBox(IDOK);  // the notice after the cancel
    return w.WaitForExit();
  }

  qftest::FreshFolder folder_{L"run"};
  ByteVector runtime_, library_, built_;
  std::wstring log_, setup_;
  qf::builder::Project project_;
};

TEST_F(SetupRun, WizardRunCreatesWindowLoadsAndReleasesExtension) {
  Build();
  // The wizard shows its first page; the user cancels it.
  EXPECT_EQ(RunAndCancel(setup_, L""), 15);
  std::vector<qftest::CallRecord> calls = ReadLog(log_);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].ordinal, 1u);
  EXPECT_EQ(calls[1].ordinal, 2u);
  const ExtensionContext& c = calls[0].context;
  EXPECT_NE(c.moduleInstance, nullptr);
  EXPECT_NE(c.mainWindow, nullptr) << "the main window exists before the library is loaded";
  EXPECT_EQ(c.languageCount, 1);
  EXPECT_EQ(c.currentLanguage, 0);
  EXPECT_EQ(c.silentMode, 0);
  EXPECT_EQ(c.dataSize, project_.extension.data.bytes->size());
  EXPECT_NE(c.installDir, nullptr);
  // The library ran from a private folder of the temporary folder, which is
  // gone with the run.
  std::wstring module = calls[0].modulePath;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  EXPECT_EQ(_wcsnicmp(module.c_str(), temp, wcslen(temp)), 0) << module;
  EXPECT_NE(module.find(L'\\', wcslen(temp)), std::wstring::npos) << "in a folder of its own: " << module;
  EXPECT_FALSE(qftest::IsFolder(module.substr(0, module.rfind(L'\\'))));
  EXPECT_EQ(GetFileAttributesW(module.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(SetupRun, SilentRunLoadsExtensionWithoutWindow) {
  // Every hook answers 1 and stands by it (ordinal 10): the folder hook's 1 is
  // the folder check's result, so the silent install stops with result code 1
  // before writing anything.
  project_.setup.silent = true;
  Build();
  qftest::RunResult r = Run(L"");
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.code(), 1);
  std::vector<qftest::CallRecord> calls = ReadLog(log_);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].ordinal, 1u);
  EXPECT_EQ(calls[1].ordinal, 9u);
  EXPECT_EQ(calls[2].ordinal, 2u);
  EXPECT_EQ(calls[0].context.mainWindow, nullptr);
  EXPECT_EQ(calls[0].context.silentMode, 1);
}

TEST_F(SetupRun, SilentRunInstallsWhenTheStartHookAgrees) {
  project_.setup.silent = true;
  std::wstring target = folder_ / L"app";
  project_.product.defaultFolder = std::string(target.begin(), target.end());  // the test folder is ASCII
  qftest::TestExtensionData d{};
  std::memcpy(&d, project_.extension.data.bytes->data(), sizeof(d));
  d.answers[9] = 0;  // the engine checks the folder
  d.answers[3] = 0;  // go on
  std::memcpy(project_.extension.data.bytes->data(), &d, sizeof(d));
  Build();
  qftest::RunResult r = Run(L"");
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.code(), 0);
  std::vector<qftest::CallRecord> calls = ReadLog(log_);
  std::vector<uint32_t> ordinals;
  for (const qftest::CallRecord& c : calls)
    if (c.ordinal != 5) ordinals.push_back(c.ordinal);  // 5 asks for each file's destination
  EXPECT_EQ(ordinals, (std::vector<uint32_t>{1, 9, 3, 4, 2}));
  EXPECT_EQ(qftest::ReadWholeFile(target + L"\\readme.txt"), (std::vector<uint8_t>{'h', 'i'}));
}

TEST_F(SetupRun, SkipIfInstalled) {
  qftest::FreshRegistryKey installed(L"installed");
  project_.product.installedKeyRoot = 0x80000001;  // HKEY_CURRENT_USER
  project_.product.installedKeyPath =
      std::string(installed.subKey().begin(), installed.subKey().end());  // ASCII
  Build();

  qftest::RunResult present = Run(L"/A");
  ASSERT_TRUE(present.finished);
  EXPECT_EQ(present.code(), 0);
  EXPECT_TRUE(ReadLog(log_).empty()) << "the run ends before any window or library";

  // Without /A the key does not matter: the wizard shows.
  EXPECT_EQ(RunAndCancel(setup_, L""), 15);
  EXPECT_EQ(ReadLog(log_).size(), 2u);
  DeleteFileW(log_.c_str());

  // A key that does not exist lets /A run normally.
  project_.product.installedKeyPath += "\\missing";
  Build();
  EXPECT_EQ(RunAndCancel(setup_, L"-a"), 15);
  EXPECT_EQ(ReadLog(log_).size(), 2u);
}

TEST_F(SetupRun, ResumeRunsWithoutWindowOrLibrary) {
  Build();
  ByteVector copy = WithoutFileData(built_);
  ASSERT_FALSE(copy.empty());
  ASSERT_TRUE(qftest::WriteWholeFile(setup_, copy));
  qftest::RunResult r = Run(L"/B1");
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.code(), 0);
  EXPECT_TRUE(ReadLog(log_).empty());
}

TEST_F(SetupRun, PackageFromAnotherFileWithS) {
  Build();
  std::wstring bare = folder_ / L"bare.exe";
  ASSERT_TRUE(qftest::WriteWholeFile(bare, runtime_));
  qftest::RunResult alone = qftest::RunProgram(bare, L"");
  ASSERT_TRUE(alone.finished);
  EXPECT_EQ(alone.code(), -1);
  EXPECT_EQ(RunAndCancel(bare, L"/S\"" + setup_ + L"\""), 15);
  EXPECT_EQ(ReadLog(log_).size(), 2u);
}

// Removes the pairs whose source ends with tail.
void ForgetPendingRenames(const std::wstring& tail) {
  qftest::TakePendingRenamesAsStored([&](const std::wstring& from) {
    return from.size() >= tail.size() && _wcsicmp(from.c_str() + from.size() - tail.size(), tail.c_str()) == 0;
  });
}

TEST_F(SetupRun, DelSchedulesOwnDeletion) {
  Build();
  std::wstring tail = folder_.path().substr(folder_.path().rfind(L'\\')) + L"\\setup.exe";
  const int code = RunAndCancel(setup_, L"/DEL");
  std::vector<std::wstring> pending = qftest::PendingRenameStrings();
  ForgetPendingRenames(tail);
  EXPECT_EQ(code, 15);
  bool found = false;
  for (size_t i = 0; i + 1 < pending.size(); i += 2) {
    const std::wstring& from = pending[i];
    if (from.size() >= tail.size() && _wcsicmp(from.c_str() + from.size() - tail.size(), tail.c_str()) == 0) {
      found = true;
      EXPECT_TRUE(pending[i + 1].empty()) << "a deletion has no new name";
    }
  }
  EXPECT_TRUE(found) << "the executable is deleted at the next restart";
}

}  // namespace

// The temporary copy of the setup, under Wine: the copy's bytes, where it is
// made, the command it is started with (removable media) or registered with
// (after a restart), failures that must leave nothing behind, and the
// recognition of a copy's folder for its removal at the restart.
//
// The packages are built here with libqfpack. The removable-media tests put
// the package behind the small tool stand-in instead of qfsetup.exe, so the
// copy that gets started only writes down its command line.
#include "services/relaunch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "services/runonce.h"
#include "builder/build.h"
#include "package/loader.h"
#include "package/messages.h"
#include "setup/services/relaunch_fixture.h"
#include "setup/engine/pending_renames.h"
#include "setup/app/setup_runner.h"
#include "setup/base/wine_fixtures.h"
#include "base/runcontrol.h"
#include "support/runtime_state.h"

#ifndef QF_TOOL_STUB
#error "QF_TOOL_STUB names the program that logs its command line"
#endif

namespace {

using qf::builder::ByteVector;

std::wstring ToolLog(const std::wstring& path) {
  std::vector<uint8_t> bytes = qftest::ReadWholeFile(path);
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

class Relaunch : public testing::Test {
 protected:
  void SetUp() override {
    ResetRuntimeForTests();
    qftest::UseWorkBuffers();
    runControl.isNT = true;
    runControl.silentMode = true;
    log_ = folder_ / L"tool.log";
    SetEnvironmentVariableW(L"QF_TOOL_LOG", log_.c_str());
    setup_ = folder_ / L"setup.exe";
    SetPackagePath(setup_);

    project_.product.name = "Fernpad";
    project_.setup.silent = true;
    qf::builder::FileSpec file;
    file.name = "readme.txt";
    file.content.bytes = ByteVector(5000, 'r');
    project_.files.push_back(file);
    // A large uncompressed chunk, so the copy spans many blocks and one that
    // is only partly filled.
    ByteVector licence(200 * 1024 + 77);
    for (size_t i = 0; i < licence.size(); ++i) licence[i] = uint8_t('a' + (i * 7 + i / 251) % 26);
    project_.languages.resize(1);
    project_.languages[0].id = "en";
    project_.languages[0].licence.bytes = licence;
    before_ = qftest::RelaunchFolders();
  }

  void TearDown() override {
    ResetRuntimeForTests();
    SetEnvironmentVariableW(L"QF_TOOL_LOG", nullptr);
    for (const std::wstring& f : qftest::RelaunchFolders())
      if (!before_.count(f)) qftest::RemoveTree(qftest::TempFolder() + f);
  }

  void SetPackagePath(const std::wstring& path) {
    wcscpy_s(workBuffers.packagePath, kPathChars, path.c_str());
  }

  // Builds the package behind runtime and writes it to setup_.
  void Build(const ByteVector& runtime) {
    qf::builder::BuildOptions options;
    options.runtimeImage = runtime;
    options.sourceDateEpoch = 0;
    options.compressChunks = false;
    built_ = qf::builder::BuildSetupInMemory(project_, options);
    ASSERT_TRUE(qftest::WriteWholeFile(setup_, built_.setup));
  }

  // The copy named by relaunchPath: a file of its own folder in the
  // temporary folder, new in this test, with the setup's bytes up to the end
  // of the FileDataArea's size field.
  void ExpectCopy() {
    std::wstring copy = workBuffers.relaunchPath;
    std::wstring temp = qftest::TempFolder();
    ASSERT_EQ(_wcsnicmp(copy.c_str(), temp.c_str(), temp.size()), 0) << copy;
    std::wstring rest = copy.substr(temp.size());
    size_t slash = rest.find(L'\\');
    ASSERT_NE(slash, std::wstring::npos) << "in a folder of its own: " << copy;
    EXPECT_EQ(rest.substr(slash + 1), L"_inst1.exe");
    EXPECT_FALSE(before_.count(rest.substr(0, slash))) << "a folder made by this run";
    ByteVector bytes = qftest::ReadWholeFile(copy);
    ByteVector expected = qftest::WithoutFileData(built_.setup);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(bytes.size(), built_.setup.size() - built_.stats.dataSize)
        << "smaller than the setup by its file data";
    EXPECT_TRUE(bytes == expected) << "the setup's own bytes";
  }

  qftest::FreshFolder folder_{L"relaunch"};
  std::wstring log_, setup_;
  qf::builder::Project project_;
  qf::builder::InMemorySetup built_;
  std::set<std::wstring> before_;
};

TEST_F(Relaunch, RemovableMediaCopyStartsWithPackageSourceAndDel) {
  Build(qftest::ReadWholeFile(qftest::WinePath(QF_TOOL_STUB)));
  ASSERT_TRUE(RelaunchFromCopy(false));
  ExpectCopy();
  std::wstring copy = workBuffers.relaunchPath;

  // The copy runs without being waited for.
  std::wstring line;
  for (int i = 0; i < 200 && line.empty(); ++i, Sleep(50)) line = ToolLog(log_);
  EXPECT_EQ(line, L"\"" + copy + L"\" /S\"" + setup_ + L"\" /DEL\n");
  // The copy stays where it is: it deletes itself at the next restart.
  EXPECT_NE(GetFileAttributesW(copy.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Relaunch, ContinuationRegistersCopyForNextLogOn) {
  project_.languages.resize(3, project_.languages[0]);
  project_.languages[1].id = "de";
  project_.languages[2].id = "fr";
  Build(qftest::ReadWholeFile(qftest::WinePath(QF_TOOL_STUB)));
  ASSERT_TRUE(LoadSetupPackage()) << setupPackage.fault;

  struct Case {
    unsigned language;
    bool launchAfterSetup;
    const wchar_t* options;
  };
  std::set<std::wstring> names, copies;
  for (const Case& c : {Case{0, true, L" /B1 /DEL"}, Case{2, false, L" /B3 /DEL /N"}}) {
    SCOPED_TRACE(c.options);
    ASSERT_TRUE(SelectLanguage(c.language));
    startupOptions.launchAfterSetup = c.launchAfterSetup;
    ASSERT_TRUE(RelaunchFromCopy(true));
    ExpectCopy();
    std::wstring copy = workBuffers.relaunchPath;
    auto values = qftest::MachineRunOnceWith(copy);
    // Removed at once: a later start of this prefix's session would run it.
    qftest::ForgetMachineRunOnceWith(copy);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.begin()->first.substr(0, 8), L"QFLaunch");
    EXPECT_EQ(values.begin()->second, L"\"" + copy + L"\"" + c.options);
    names.insert(values.begin()->first);
    copies.insert(copy);
  }
  EXPECT_EQ(names.size(), 2u) << "two continuations of one run take two names";
  EXPECT_EQ(copies.size(), 2u);
  EXPECT_EQ(ToolLog(log_), L"") << "a continuation is registered, not started";
}

// Each failure answers false, starts nothing and leaves no folder or copy
// in the temporary folder.
TEST_F(Relaunch, FailuresLeaveNothingBehind) {
  ByteVector tool = qftest::ReadWholeFile(qftest::WinePath(QF_TOOL_STUB));
  Build(tool);
  ByteVector good = built_.setup;
  ByteVector withoutData = qftest::WithoutFileData(good);

  struct Case {
    const char* what;
    ByteVector file;  // empty: no file at packagePath
    bool continuation;
  };
  ByteVector notAProgram = good;
  for (size_t i = 0; i < 64; ++i) notAProgram[i] = 'x';
  ByteVector cutInChunks(good.begin(), good.begin() + withoutData.size() - 100);
  ByteVector cutInDataHeader(good.begin(), good.begin() + withoutData.size() - 4);
  const Case cases[] = {
      {"no package file", {}, false},
      {"a program without a package", tool, false},
      {"cut inside the chunks", cutInChunks, false},
      {"cut inside the data area's size field", cutInDataHeader, false},
      {"a copy that does not start", notAProgram, false},
      {"a continuation without a loaded package", good, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(setup_.c_str());
    if (!c.file.empty()) {
      ASSERT_TRUE(qftest::WriteWholeFile(setup_, c.file));
    }
    EXPECT_FALSE(RelaunchFromCopy(c.continuation));
    EXPECT_EQ(qftest::RelaunchFolders(), before_);
    EXPECT_EQ(workBuffers.relaunchPath[0], 0);
  }
  Sleep(200);
  EXPECT_EQ(ToolLog(log_), L"");
  EXPECT_TRUE(qftest::MachineRunOnceWith(L"qfrun").empty());
}

TEST_F(Relaunch, CopyFolderRemovalOnlyForRelaunchCopies) {
  std::wstring temp = qftest::TempFolder();
  std::wstring folder = temp + L"qfrun" + std::to_wstring(900000 + GetCurrentProcessId()) + L".tmp";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));

  EXPECT_TRUE(ScheduleCopyFolderRemoval((folder + L"\\_inst1.exe").c_str()));
  std::vector<qftest::PendingRename> ours = qftest::TakePendingRenames(folder.substr(temp.size()));
  RemoveDirectoryW(folder.c_str());
  ASSERT_EQ(ours.size(), 1u);
  EXPECT_EQ(_wcsicmp(ours[0].from.c_str(), folder.c_str()), 0) << ours[0].from;
  EXPECT_EQ(ours[0].to, L"") << "a deletion at the next restart";

  const std::wstring others[] = {
      folder + L"\\setup.exe",                 // not the copy's name
      temp + L"qfrun.tmp\\_inst1.exe",         // no number
      temp + L"qfrun12.tmpx\\_inst1.exe",      // another folder name
      temp + L"qf12.tmp\\_inst1.exe",          // the extension library's folders
      temp + L"sub\\qfrun12.tmp\\_inst1.exe",  // not directly in the temporary folder
      L"C:\\qfrun12.tmp\\_inst1.exe",          // elsewhere
      folder + L"\\sub\\_inst1.exe",           // deeper
  };
  for (const std::wstring& path : others) EXPECT_FALSE(ScheduleCopyFolderRemoval(path.c_str())) << path;
  runControl.isNT = false;
  EXPECT_FALSE(ScheduleCopyFolderRemoval((folder + L"\\_inst1.exe").c_str())) << "only the NT family";
  for (const wchar_t* tag : {L"qfrun12.tmp", L"qfrun.tmp", L"qf12.tmp"})
    EXPECT_TRUE(qftest::TakePendingRenames(tag).empty()) << tag;
  EXPECT_TRUE(qftest::TakePendingRenames(folder.substr(temp.size())).empty());
}

}  // namespace

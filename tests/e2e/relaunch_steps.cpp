// The temporary copy of the setup, end to end, in steps that relaunch.sh runs
// in Wine prefixes of their own:
//   RemovableMedia: the setup on a drive of type CD-ROM (r:, which the script
//     maps) hands the install to a copy of itself in the temporary folder and
//     ends; with /H, or from a fixed disk, it installs itself.
//   RestartCycle: an install over a file in use ends asking for a restart and
//     registers a copy for the next log-on; "wineboot -r" replaces the file
//     and runs the copy, which runs the programs of the run lists that wait
//     for the restart (Before, After); the restart after that removes the
//     copy and its folder (Final).
#include <gtest/gtest.h>
#include <windows.h>
// clang-format off: the process list needs <windows.h> before it.
#include <tlhelp32.h>
// clang-format on

#include "e2e_fixture.h"
#include "setup/services/relaunch_fixture.h"

#ifndef QF_RECORDER
#error "QF_RECORDER names the program that records how it was started"
#endif
#ifndef QF_MEDIA_DIR
#error "QF_MEDIA_DIR names the folder that the script maps as drive r:"
#endif

namespace {

using namespace e2e;

// ---------------------------------------------------------------------------
// Removable media

const std::wstring kMediaSetup = L"R:\\setup.exe";
const std::wstring kMediaWork = L"C:\\qfe2e-relaunch";
const std::wstring kMediaApp = kMediaWork + L"\\app";
const ByteVector kPayload = Mixed(30000, 3);

// The relaunch folder that appeared since before; empty unless exactly one.
std::wstring NewRelaunchFolder(const std::set<std::wstring>& before) {
  std::wstring found;
  int count = 0;
  for (const std::wstring& f : qftest::RelaunchFolders())
    if (!before.count(f)) {
      found = f;
      ++count;
    }
  return count == 1 ? found : L"";
}

// Waits for every process running the program named exeName to end; answers
// the exit code of the last one found (0 when none ran any more).
DWORD WaitForProcessesNamed(const wchar_t* exeName, DWORD timeoutMs) {
  DWORD code = 0;
  DWORD start = GetTickCount();
  for (;;) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return code;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD pid = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
      if (_wcsicmp(entry.szExeFile, exeName) == 0) pid = entry.th32ProcessID;
    CloseHandle(snapshot);
    if (pid == 0) return code;
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (process) {
      DWORD elapsed = GetTickCount() - start;
      WaitForSingleObject(process, elapsed < timeoutMs ? timeoutMs - elapsed : 0);
      GetExitCodeProcess(process, &code);
      CloseHandle(process);
    }
    if (GetTickCount() - start >= timeoutMs) return code;
  }
}

class RemovableMedia : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetDriveTypeW(L"R:\\"), UINT(DRIVE_CDROM)) << "relaunch.sh maps r: as a CD-ROM drive";
    qftest::RemoveTree(kMediaWork);
    ASSERT_TRUE(CreateDirectoryW(kMediaWork.c_str(), nullptr));
    WriteMedia(true);
    before_ = qftest::RelaunchFolders();
  }
  // The setup on the medium and on the fixed disk; silent, or with a wizard.
  void WriteMedia(bool silent) {
    Project project;
    project.product.name = "Fern Media";
    project.product.defaultFolder = Narrow(kMediaApp);
    project.product.uninstallEntry = false;
    project.setup.silent = silent;
    FileSpec payload;
    payload.name = "payload.txt";
    payload.content.bytes = kPayload;
    project.files = {payload};
    qf::builder::BuildOptions options;
    options.runtimeImage = ReadAll(qftest::WinePath(QF_SETUP_EXE));
    built_ = qf::builder::BuildSetupInMemory(project, options);
    // Written through the folder's own path: the drive is a CD-ROM.
    qf::builder::WriteSetupFiles(built_, Narrow(qftest::WinePath(QF_MEDIA_DIR) + L"\\setup.exe"));
    qf::builder::WriteSetupFiles(built_, Narrow(kMediaWork + L"\\setup.exe"));
  }
  void TearDown() override {
    for (const std::wstring& f : qftest::RelaunchFolders())
      if (!before_.count(f)) {
        qftest::TakePendingRenames(f);
        qftest::RemoveTree(qftest::TempFolder() + f);
      }
    qftest::RemoveTree(kMediaWork);
  }

  qf::builder::InMemorySetup built_;
  std::set<std::wstring> before_;
};

TEST_F(RemovableMedia, InstallRunsFromCopyInTemporaryFolder) {
  SetupRun run = RunSetup(kMediaSetup, L"");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << "the setup on the medium ends once the copy runs";

  std::wstring folder = NewRelaunchFolder(before_);
  ASSERT_FALSE(folder.empty()) << "one new folder for the copy";
  std::wstring copyFolder = qftest::TempFolder() + folder;
  std::wstring copy = copyFolder + L"\\_inst1.exe";
  EXPECT_EQ(WaitForProcessesNamed(L"_inst1.exe", 60000), 0u) << "the copy's install succeeded";

  // The copy carries no file data, so the install read the package from
  // the medium (/S); the copy asked for its own deletion (/DEL).
  EXPECT_EQ(ReadAll(kMediaApp + L"\\payload.txt"), kPayload);
  ByteVector copyBytes = ReadAll(copy);
  EXPECT_EQ(copyBytes.size(), built_.setup.size() - built_.stats.dataSize);
  EXPECT_TRUE(copyBytes == qftest::WithoutFileData(built_.setup));
  std::vector<qftest::PendingRename> pending = qftest::PendingRenames();
  size_t fileAt = pending.size(), folderAt = pending.size();
  for (size_t i = 0; i < pending.size(); ++i) {
    if (_wcsicmp(pending[i].from.c_str(), copy.c_str()) == 0 && pending[i].to.empty()) fileAt = i;
    if (_wcsicmp(pending[i].from.c_str(), copyFolder.c_str()) == 0 && pending[i].to.empty()) folderAt = i;
  }
  ASSERT_LT(fileAt, pending.size()) << "the copy is deleted at the next restart";
  ASSERT_LT(folderAt, pending.size()) << "and its folder";
  EXPECT_LT(fileAt, folderAt) << "the folder after the file, when it is empty";
}

// The copy takes the option words of the setup on the medium again: a
// wizard setup started with /S /D=... installs silently into that folder.
TEST_F(RemovableMedia, TheCopyTakesTheOptionWords) {
  WriteMedia(false);
  const std::wstring other = kMediaWork + L"\\other place";
  SetupRun run = RunSetup(kMediaSetup, L"/S /D=" + other, {}, 20000);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(NewRelaunchFolder(before_).empty()) << "the copy ran the install";
  EXPECT_EQ(WaitForProcessesNamed(L"_inst1.exe", 30000), 0u) << "silently, without a wizard to wait for";
  EXPECT_EQ(ReadAll(other + L"\\payload.txt"), kPayload);
  EXPECT_FALSE(Exists(kMediaApp));
}

TEST_F(RemovableMedia, NoCopyWithHOrFromFixedDisk) {
  struct Case {
    std::wstring setup, arguments;
  };
  for (const Case& c : {Case{kMediaSetup, L"/H"}, Case{kMediaWork + L"\\setup.exe", L""}}) {
    SCOPED_TRACE(c.setup + L" " + c.arguments);
    qftest::RemoveTree(kMediaApp);
    SetupRun run = RunSetup(c.setup, c.arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadAll(kMediaApp + L"\\payload.txt"), kPayload) << "installed by the setup itself";
    EXPECT_EQ(qftest::RelaunchFolders(), before_) << "no copy was made";
  }
}

// ---------------------------------------------------------------------------
// The restart cycle

const std::wstring kCycle = L"C:\\qfe2e-cycle";
const std::wstring kCycleApp = kCycle + L"\\app";
const std::wstring kCopyNote = kCycle + L"\\copy.txt";  // the copy's path, from one step to the next
const ByteVector kNewHeld = Mixed(20000, 5);

std::wstring RecorderLog() {
  wchar_t path[MAX_PATH] = {};
  GetEnvironmentVariableW(L"QF_RECORDER_LOG", path, MAX_PATH);
  return path;
}

// The recorder's lines: current folder TAB command line.
std::vector<std::wstring> RecordedStarts() {
  ByteVector bytes = ReadAll(RecorderLog());
  std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
  std::vector<std::wstring> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(L'\n', at);
    if (end == std::wstring::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::wstring ReadNote() {
  ByteVector bytes = ReadAll(kCopyNote);
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

TEST(RestartCycle, Before) {
  ASSERT_FALSE(RecorderLog().empty()) << "relaunch.sh names the recorder's log";
  qftest::ForgetMachineRunOnceWith(L"qfrun");
  qftest::RemoveTree(kCycle);
  ASSERT_TRUE(CreateDirectoryW(kCycle.c_str(), nullptr));

  Project project;
  project.product.name = "Fern Cycle";
  project.product.defaultFolder = Narrow(kCycleApp);
  project.product.uninstallEntry = false;
  project.setup.silent = true;
  ByteVector recorder = ReadAll(qftest::WinePath(QF_RECORDER));
  ASSERT_FALSE(recorder.empty());
  FileSpec held;
  held.name = "held.dll";
  held.content.bytes = kNewHeld;
  FileSpec afterWizard;
  afterWizard.name = "after.exe";
  afterWizard.content.bytes = recorder;
  afterWizard.run.phase = 3;
  afterWizard.run.wait = true;
  afterWizard.run.arguments = "phase 3";
  FileSpec launch = afterWizard;
  launch.name = "launch.exe";
  launch.run.phase = 4;
  launch.run.arguments = "phase 4";
  project.files = {held, afterWizard, launch};
  qf::builder::BuildOptions options;
  options.runtimeImage = ReadAll(qftest::WinePath(QF_SETUP_EXE));
  qf::builder::InMemorySetup built = qf::builder::BuildSetupInMemory(project, options);
  qf::builder::WriteSetupFiles(built, Narrow(kCycle + L"\\setup.exe"));
  ASSERT_TRUE(WriteAll(kCycleApp + L"\\held.dll", Text("old held")));

  SetupRun run;
  {
    Holder holder(kCycleApp + L"\\held.dll", L"none");
    ASSERT_TRUE(holder.ok());
    run = RunSetup(kCycle + L"\\setup.exe", L"");
  }
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, kExitRestartNeeded);
  EXPECT_EQ(ReadAll(kCycleApp + L"\\held.dll"), Text("old held"));
  EXPECT_TRUE(RecordedStarts().empty()) << "no program of phase 3 or 4 runs while a restart is pending";

  auto values = qftest::MachineRunOnceWith(L"\\qfrun");
  ASSERT_EQ(values.size(), 1u) << "one continuation for the next log-on";
  const std::wstring& command = values.begin()->second;
  ASSERT_EQ(command.front(), L'"');
  size_t close = command.find(L'"', 1);
  ASSERT_NE(close, std::wstring::npos);
  std::wstring copy = command.substr(1, close - 1);
  EXPECT_EQ(command.substr(close + 1), L" /B1 /DEL");
  EXPECT_TRUE(ReadAll(copy) == qftest::WithoutFileData(built.setup)) << copy;
  std::vector<uint8_t> note(reinterpret_cast<const uint8_t*>(copy.data()),
                            reinterpret_cast<const uint8_t*>(copy.data() + copy.size()));
  ASSERT_TRUE(WriteAll(kCopyNote, note));
}

TEST(RestartCycle, After) {
  std::wstring copy = ReadNote();
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(ReadAll(kCycleApp + L"\\held.dll"), kNewHeld) << "the restart put the new file in place";
  EXPECT_TRUE(qftest::MachineRunOnceWith(L"\\qfrun").empty()) << "run once only";

  std::vector<std::wstring> starts = RecordedStarts();
  ASSERT_EQ(starts.size(), 2u) << "the continuation ran the programs of phases 3 and 4";
  EXPECT_EQ(starts[0], kCycleApp + L"\t\"" + kCycleApp + L"\\after.exe\" phase 3");
  EXPECT_EQ(starts[1], kCycleApp + L"\t\"" + kCycleApp + L"\\launch.exe\" phase 4");

  // The copy is still there: it is deleted at the next restart, its folder after it.
  EXPECT_TRUE(Exists(copy));
  std::wstring copyFolder = copy.substr(0, copy.rfind(L'\\'));
  std::vector<qftest::PendingRename> pending = qftest::PendingRenames();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(_wcsicmp(pending[0].from.c_str(), copy.c_str()), 0) << pending[0].from;
  EXPECT_EQ(pending[0].to, L"");
  EXPECT_EQ(_wcsicmp(pending[1].from.c_str(), copyFolder.c_str()), 0) << pending[1].from;
  EXPECT_EQ(pending[1].to, L"");
}

TEST(RestartCycle, Final) {
  std::wstring copy = ReadNote();
  ASSERT_FALSE(copy.empty());
  EXPECT_FALSE(Exists(copy)) << "the copy deleted itself at the restart";
  EXPECT_FALSE(Exists(copy.substr(0, copy.rfind(L'\\')))) << "and its folder";
  EXPECT_EQ(RecordedStarts().size(), 2u) << "nothing ran again";
  EXPECT_TRUE(qftest::PendingRenames().empty());
  qftest::RemoveTree(kCycle);
}

}  // namespace

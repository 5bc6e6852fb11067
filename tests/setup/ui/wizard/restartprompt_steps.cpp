// The restart prompt after a wizard install that replaced a file in use, in
// steps that restartprompt.sh runs in a Wine prefix of its own: under Wine a
// restart request ends every windowed process of the session and carries out
// the pending renames, which must not touch other tests.
//   Later   Escape answers "later": exit code -2, the new file still waits
//   Now     "restart now": the restart is requested (Wine's ExitWindowsEx
//           starts wineboot, which puts the file in place)
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <set>

#include "e2e_fixture.h"
#include "wizard_driver.h"

namespace {

using namespace e2e;

const std::wstring kFolder = L"C:\\qfe2e-restartprompt";
const ByteVector kFresh = Mixed(40000, 3);

// Builds a wizard setup (progress and finish pages) of one file into app and
// runs it while the old file is held open, up to the restart prompt.
struct PromptRun {
  explicit PromptRun(const std::wstring& name) : app(kFolder + L"\\" + name) {
    CreateDirectoryW(kFolder.c_str(), nullptr);
    qftest::RemoveTree(app);
    Project project;
    project.product.name = "Fern Prompt";
    project.product.defaultFolder = Narrow(app);
    project.product.uninstallEntry = false;
    project.setup.pages = {5, 6};
    FileSpec f;
    f.name = "waits.dll";
    f.content.bytes = kFresh;
    project.files = {f};
    qf::builder::BuildOptions options;
    options.runtimeImage = ReadAll(qftest::WinePath(QF_SETUP_EXE));
    setup = app + L"-setup.exe";
    qf::builder::WriteSetupFiles(qf::builder::BuildSetupInMemory(project, options), Narrow(setup));
    EXPECT_TRUE(WriteAll(app + L"\\waits.dll", Text("old")));
  }

  // Up to the prompt; the file is let go once the install has scheduled it.
  std::optional<qfdrive::Box> ToPrompt(qfdrive::Wizard& w) {
    {
      Holder held(app + L"\\waits.dll", L"none");
      EXPECT_TRUE(held.ok());
      w = qfdrive::Wizard::Start(setup, L"");
      // The progress page moves on to the finish page by itself.
      for (DWORD start = GetTickCount(); w.PageType() != 6 && w.Running() && GetTickCount() - start < 60000;)
        Sleep(20);
      if (w.PageType() != 6) return std::nullopt;
    }
    if (w.Cancel() != qfdrive::Outcome::Box) return std::nullopt;
    return w.FindBox();
  }

  std::wstring app;
  std::wstring setup;
};

TEST(RestartPrompt, Later) {
  PromptRun run(L"later");
  qfdrive::Wizard w = qfdrive::Wizard::Start(L"", L"");
  std::optional<qfdrive::Box> prompt = run.ToPrompt(w);
  ASSERT_TRUE(prompt) << Narrow(w.Describe());
  EXPECT_EQ(Narrow(w.WindowText(GetDlgItem(prompt->window, 1))), "&Restart Now");
  EXPECT_EQ(Narrow(w.WindowText(GetDlgItem(prompt->window, 2))), "Close");
  EXPECT_FALSE(w.WindowText(GetDlgItem(prompt->window, 1000)).empty()) << "message 6/8";
  // To the prompt itself: right after it appears the thread's focus may
  // still be on the wizard's window, which is hidden by then.
  w.Key(VK_ESCAPE, GetDlgItem(prompt->window, 2));
  EXPECT_EQ(w.WaitForExit(), kExitRestartNeeded);
  // Nothing restarted: the new file still waits beside the old one.
  Sleep(3000);
  EXPECT_EQ(ReadAll(run.app + L"\\waits.dll"), Text("old"));
  EXPECT_EQ(ReadAll(run.app + L"\\waits.$$A"), kFresh);
}

// Process ids of the running wineboot.exe processes: Wine's ExitWindowsEx
// starts one to end the session and carry out what waits for the restart.
std::set<DWORD> WinebootProcesses() {
  std::set<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (_wcsicmp(entry.szExeFile, L"wineboot.exe") == 0) found.insert(entry.th32ProcessID);
  CloseHandle(snapshot);
  return found;
}

TEST(RestartPrompt, Now) {
  PromptRun run(L"now");
  qfdrive::Wizard w = qfdrive::Wizard::Start(L"", L"");
  std::optional<qfdrive::Box> prompt = run.ToPrompt(w);
  ASSERT_TRUE(prompt) << Narrow(w.Describe());
  const std::set<DWORD> before = WinebootProcesses();
  ASSERT_TRUE(w.AnswerBox(1));
  // The restart is requested: a new wineboot ends the session and puts the
  // waiting file in place. Wine may hold that back behind a question about a
  // window that did not answer in time, so either sign counts.
  bool requested = false, replaced = false;
  for (int i = 0; i < 300 && !replaced; ++i, Sleep(100)) {
    for (DWORD pid : WinebootProcesses()) requested |= !before.count(pid);
    replaced = ReadAll(run.app + L"\\waits.dll") == kFresh;
  }
  EXPECT_TRUE(requested || replaced) << "no restart was requested";
  int code = w.WaitForExit();
  // The restart's end of the session may end the setup before it returns.
  EXPECT_TRUE(code == kExitRestartNeeded || code == 0) << code;
}

}  // namespace

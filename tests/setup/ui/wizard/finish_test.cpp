// The finish page against real windows: its report after success and after
// real failures, the run button and the check box with their rules, the
// note about files moved aside, and the restart request of message 6/9 with
// the restart prompt that follows the wizard.
#include "pages_fixture.h"
#include "support/immutable.h"

namespace pagetest {
namespace {

constexpr int kExitRestartNeeded = -2;

class Finish : public Pages {
 protected:
  void SetUp() override {
    Pages::SetUp();
    project_.setup.pages = {5, 6};
  }
  // A finish layout with its controls where the test can measure them.
  void FinishLayout() {
    LayoutSpec l;
    l.pageControls = {
        Control(1, 1000, 0, 20, 10, 400, 30),   Control(1, 1001, 0, 20, 40, 400, 60),
        Control(1, 1002, 0, 20, 70, 400, 90),   Control(1, 1003, 0, 20, 100, 400, 120),
        Control(3, 1014, WS_TABSTOP, 20, 130, 200, 156),
        Control(4, 1015, BS_AUTOCHECKBOX | WS_TABSTOP, 20, 170, 300, 190),
    };
    project_.setup.layouts[6] = l;
  }
  // Runs to the finish page; false when it does not come.
  bool ToFinish(qfdrive::Wizard& w) {
    // The progress page may be gone before a look at it.
    w.WaitForPage();
    WalkToFinish(w);
    return w.PageType() == 6;
  }
};

TEST_F(Finish, RunButtonAndCheckBoxWithTheirFlags) {
  FinishLayout();
  project_.product.finishRunButton = true;
  project_.product.finishLaunchCheckbox = true;
  for (bool launch : {false, true}) {
    SCOPED_TRACE(launch);
    qfdrive::Wizard w = Start(launch ? L"" : L"/N");
    ASSERT_TRUE(ToFinish(w)) << Narrow(w.Describe());
    EXPECT_TRUE(Installed());
    qfdrive::Control run = w.Find(Where::Page, 1014);
    qfdrive::Control check = w.Find(Where::Page, 1015);
    EXPECT_TRUE(run.visible);
    EXPECT_EQ(Show(run.text), "&Open Readme");
    EXPECT_TRUE(check.visible);
    EXPECT_EQ(Show(check.text), "&Launch Fern E2E");
    EXPECT_EQ(check.checked, launch) << "the check box shows /N";
    EXPECT_EQ(check.rect.top, 170 + w.Find(Where::Page, 1000).rect.top - 10) << "it stays in its place";
    // The run button leaves the page up.
    ASSERT_TRUE(w.Click(Where::Page, 1014));
    Sleep(300);
    EXPECT_EQ(w.PageType(), 6);
    ASSERT_EQ(w.Cancel(), Outcome::Ended) << "the finish page closes without a question";
    EXPECT_EQ(w.WaitForExit(), 0);
  }
}

TEST_F(Finish, CheckBoxAloneTakesTheRunButtonsPlaceUnless63HasAText) {
  FinishLayout();
  project_.product.finishRunButton = false;
  project_.product.finishLaunchCheckbox = true;
  Say(6, 2, "done");
  Say(6, 4, "close me");
  Say(6, 5, "never shown");
  for (bool text63 : {false, true}) {
    SCOPED_TRACE(text63);
    Say(6, 3, text63 ? "see the program" : "");
    qfdrive::Wizard w = Start(L"/N");
    ASSERT_TRUE(ToFinish(w)) << Narrow(w.Describe());
    qfdrive::Control check = w.Find(Where::Page, 1015);
    const int top = w.Find(Where::Page, 1000).rect.top - 10;  // the page's origin in the host
    EXPECT_TRUE(check.visible);
    EXPECT_FALSE(w.Find(Where::Page, 1014).visible);
    EXPECT_EQ(Show(w.Text(Where::Page, 1000)), "done");
    if (!text63) {
      EXPECT_EQ(check.rect.top - top, 130) << "at the run button's top";
      EXPECT_EQ(check.rect.left, w.Find(Where::Page, 1014).rect.left);
      EXPECT_EQ(Show(w.Text(Where::Page, 1001)), "close me");
      EXPECT_EQ(Show(w.Text(Where::Page, 1002)), "");
    } else {
      EXPECT_EQ(check.rect.top - top, 170);
      EXPECT_EQ(Show(w.Text(Where::Page, 1001)), "see the program");
      EXPECT_EQ(Show(w.Text(Where::Page, 1002)), "close me");
    }
    // The check box sets what happens after the wizard; the page stays.
    ASSERT_TRUE(w.Click(Where::Page, 1015));
    EXPECT_TRUE(Eventually([&] { return Checked(w, 1015); }));
    EXPECT_EQ(w.PageType(), 6);
    w.Cancel();
    EXPECT_EQ(w.WaitForExit(), 0);
  }
}

TEST_F(Finish, FailuresAreReportedWithTheirReason) {
  Say(6, 5, "Failed: %s");
  Say(7, 10, "in use: %s!");
  Say(7, 35, "a required file is missing");
  project_.product.finishLaunchCheckbox = true;
  project_.product.finishRunButton = true;
  FinishLayout();

  wchar_t notFound[512] = {};
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND, 0,
                 notFound, 512, nullptr);
  std::wstring systemText = notFound;
  while (!systemText.empty() && (systemText.back() == L'\n' || systemText.back() == L'\r'))
    systemText.pop_back();

  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::wstring report;
    int exitCode;
  };
  std::unique_ptr<Holder> holder;
  const Case cases[] = {
      // The install does not start: the progress page moves on at once.
      {"required file missing", [&] { project_.setup.requiredFile = "C:\\qf-nothing-here\\needed.dll"; },
       L"Failed: a required file is missing", 35},
      {"file that must not be in use is in use",
       [&] {
         project_.setup.requiredFile.clear();
         project_.files[0].overwrite = qf::builder::OverwriteMode::MustNotBeInUse;
         ASSERT_TRUE(WriteAll(App(L"a.txt"), Text("old")));
         holder = std::make_unique<Holder>(App(L"a.txt"), L"none");
         ASSERT_TRUE(holder->ok());
       },
       L"Failed: in use: " + App(L"a.txt") + L"!", 10},
      // A system error: the file next to setup.exe that should be copied is missing.
      {"file from the source folder missing",
       [&] {
         holder.reset();
         project_.files[0].overwrite = qf::builder::OverwriteMode::ReplaceAtRestart;
         FileSpec extra;
         extra.name = "extra.dat";
         extra.fromSourceFolder = true;
         project_.files.push_back(extra);
       },
       L"Failed: extra.dat: " + systemText, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    qfdrive::Wizard w = Start();
    ASSERT_TRUE(ToFinish(w)) << Narrow(w.Describe());
    EXPECT_EQ(w.Text(Where::Page, 1000), c.report);
    // The report takes the room of the texts below it, which go.
    qfdrive::Control report = w.Find(Where::Page, 1000);
    EXPECT_EQ(report.rect.bottom - report.rect.top, 80);
    EXPECT_FALSE(w.Find(Where::Page, 1001).visible);
    EXPECT_FALSE(w.Find(Where::Page, 1002).visible);
    EXPECT_FALSE(w.Find(Where::Page, 1014).visible) << "no options after a failure";
    EXPECT_FALSE(w.Find(Where::Page, 1015).visible);
    w.Cancel();
    EXPECT_EQ(w.WaitForExit(), c.exitCode);
  }
}

// Our packages title the finish page after its outcome; a package without
// the extras chunk keeps 6/0 for every outcome.
TEST_F(Finish, TitleNamesTheOutcome) {
  struct Case {
    const char* what;
    bool extras;
    bool fail;
    std::wstring title;
  } cases[] = {
      {"success", true, false, L"Setup Finished"},
      {"failure", true, true, L"Setup Failed"},
      {"failure without the extras chunk", false, true, L"Setup Finished"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    project_.setup.extras = c.extras;
    project_.setup.requiredFile = c.fail ? "C:\\qf-nothing-here\\needed.dll" : "";
    qfdrive::Wizard w = Start();
    ASSERT_TRUE(ToFinish(w)) << Narrow(w.Describe());
    EXPECT_EQ(w.Text(Where::Banner, qfdrive::kBannerTitle), c.title);
    w.Cancel();
    EXPECT_EQ(w.WaitForExit(), c.fail ? 35 : 0);
  }
}

// With /LOG a failure's report ends with a link to the log, which holds the
// failure by then.
TEST_F(Finish, AFailureLinksToTheLog) {
  project_.setup.requiredFile = "C:\\qf-nothing-here\\needed.dll";
  const std::wstring log = folder_ / L"install.log";
  qfdrive::Wizard w = Start(L"/LOG=\"" + log + L"\"");
  ASSERT_TRUE(ToFinish(w)) << Narrow(w.Describe());
  const std::string report = Show(w.Text(Where::Page, 1000));
  EXPECT_NE(report.find("Show the install log"), std::string::npos) << report;
  // Read as a viewer reads it while the setup still writes it.
  std::string text;
  HANDLE file = CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char buffer[4096];
  DWORD got = 0;
  if (ReadFile(file, buffer, sizeof buffer, &got, nullptr)) text.assign(buffer, got);
  CloseHandle(file);
  EXPECT_NE(text.find("Error: result code 35"), std::string::npos) << text;
  w.Cancel();
  EXPECT_EQ(w.WaitForExit(), 35);
}

// A destination that cannot be written (its folder made immutable: root
// writes through a read-only attribute) fails the install after the
// Install button. The report names the file the user installs, not the
// temporary file the step writes first, and the page is titled a failure.
TEST_F(Finish, UnwritableDestinationIsNamedUnderTheFailureTitle) {
  Say(6, 5, "Failed: %s");
  Say(7, 17, "Cannot create %s.");
  struct Case {
    const char* what;
    bool uninstaller;
    std::wstring target;
  } cases[] = {
      {"a file that is replaced", false, App(L"sub\\b.txt")},
      {"the uninstaller", true, App(L"sub\\uninstall.exe")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.uninstaller) {
      project_.uninstaller.program.bytes = Text("MZ uninstaller image");
      project_.uninstaller.name = "sub\\uninstall.exe";
    }
    ASSERT_TRUE(WriteAll(App(L"sub\\b.txt"), Text("old")));
    qftest::Immutable locked(App(L"sub"));
    if (!locked.ok()) GTEST_SKIP() << "chattr +i is not available here";
    qfdrive::Wizard w = Start();
    ASSERT_TRUE(ToFinish(w)) << Narrow(w.Describe());
    EXPECT_EQ(w.Text(Where::Page, 1000), L"Failed: Cannot create " + c.target + L".");
    EXPECT_EQ(w.Text(Where::Banner, qfdrive::kBannerTitle), L"Setup Failed");
    w.Cancel();
    EXPECT_EQ(w.WaitForExit(), 17);
  }
}

TEST_F(Finish, FilesMovedAsideAreMentioned) {
  Say(6, 10, "some files were moved aside");
  project_.files[0].overwrite = qf::builder::OverwriteMode::MoveAside;
  ASSERT_TRUE(WriteAll(App(L"a.txt"), Text("old")));
  Holder held(App(L"a.txt"), L"delete");
  ASSERT_TRUE(held.ok());
  qfdrive::Wizard w = Start();
  ASSERT_TRUE(ToFinish(w)) << Narrow(w.Describe());
  EXPECT_EQ(Show(w.Text(Where::Page, 1001)), "some files were moved aside");
  w.Cancel();
  EXPECT_EQ(w.WaitForExit(), 0);
  held.Release();
  EXPECT_TRUE(Installed());
  EXPECT_EQ(ReadAll(App(L"a_000.txt")), Text("old"));
}

// Any text in 6/9 asks for a restart after success: no check box then, and
// the restart prompt after the wizard. Escape and the close box answer
// "later": the setup ends with -2 and nothing restarts.
TEST_F(Finish, RestartRequestLeadsToThePromptAndLaterEndsWithMinusTwo) {
  FinishLayout();
  project_.product.finishLaunchCheckbox = true;
  Say(6, 9, "restart wanted");
  Say(6, 8, "Restart the computer now?");
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox);
    qfdrive::Wizard w = Start(L"/N");
    ASSERT_TRUE(ToFinish(w)) << Narrow(w.Describe());
    EXPECT_FALSE(w.Find(Where::Page, 1015).visible) << "no check box while a restart is pending";
    ASSERT_EQ(w.Cancel(), Outcome::Box);
    std::optional<qfdrive::Box> prompt = w.FindBox();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(Show(prompt->caption), "Fern E2E Setup");
    EXPECT_EQ(Show(w.WindowText(GetDlgItem(prompt->window, 1000))), "Restart the computer now?");
    EXPECT_EQ(Show(w.WindowText(GetDlgItem(prompt->window, 1))), "&Restart Now");
    EXPECT_EQ(Show(w.WindowText(GetDlgItem(prompt->window, 2))), "Close");
    if (closeBox)
      w.SysCommand(SC_CLOSE, prompt->window);
    else
      w.Key(VK_ESCAPE);
    EXPECT_EQ(w.WaitForExit(), kExitRestartNeeded);
    EXPECT_TRUE(Installed());
  }
}

}  // namespace
}  // namespace pagetest

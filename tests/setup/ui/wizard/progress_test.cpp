// The progress page against real windows: Cancel during a large install
// (the files so far stay, no finish page, exit code 15), Cancel after a file
// that bars it, and a single-page package whose page is the progress page.
#include "pages_fixture.h"

namespace pagetest {
namespace {

constexpr int kManyFiles = 400;
constexpr size_t kFileSize = 48 * 1024;

std::wstring ManyName(int i) {
  return L"many\\f" + std::to_wstring(i) + L".bin";
}

class Progress : public Pages {
 protected:
  // Many files, so that the install takes long enough to be stopped.
  void AddMany() {
    for (int i = 0; i < kManyFiles; ++i) AddFile(Narrow(ManyName(i)), Mixed(kFileSize, uint32_t(i)));
  }
  // Waits until the bar has moved past percent.
  bool WaitForProgress(qfdrive::Wizard& w, int percent) {
    for (int i = 0; i < 600; ++i) {
      if (w.PageType() != 5) return false;
      if (w.Find(Where::Page, 1009).position > percent) return true;
      Sleep(10);
    }
    return false;
  }
  int InstalledMany() {
    int n = 0;
    for (int i = 0; i < kManyFiles; ++i) {
      ByteVector got = ReadAll(App(ManyName(i)));
      if (got.empty()) continue;
      EXPECT_EQ(got, Mixed(kFileSize, uint32_t(i))) << i;
      ++n;
    }
    return n;
  }
};

TEST_F(Progress, CancelStopsTheInstallationAndEndsWithoutFinishPage) {
  project_.setup.pages = {5, 6};
  AddMany();
  Say(7, 13, "Stop the installation?");
  Say(7, 15, "Stopped.");
  // No: the installation goes on to its end. Yes: it stops where it is;
  // without undo (rollback = false) the files installed so far stay, with
  // undo they go again.
  struct Case {
    bool stop;
    bool undo;
  };
  for (Case c : {Case{false, true}, Case{true, false}, Case{true, true}}) {
    const bool stop = c.stop;
    SCOPED_TRACE(std::string(stop ? "stop" : "go on") + (c.undo ? ", undo" : ""));
    project_.setup.rollback = c.undo;
    qftest::RemoveTree(app_);
    CreateDirectoryW(app_.c_str(), nullptr);
    qfdrive::Wizard w = Start();
    ASSERT_TRUE(w.WaitForPage());
    ASSERT_EQ(w.PageType(), 5);
    EXPECT_EQ(Show(w.Text(Where::ButtonBar, qfdrive::kCancel)), "Cancel") << "8/5 on this page";
    EXPECT_FALSE(w.Find(Where::ButtonBar, qfdrive::kNext).enabled);
    EXPECT_FALSE(w.Find(Where::ButtonBar, qfdrive::kBack).enabled);
    ASSERT_TRUE(WaitForProgress(w, 5));
    // While the question is open, nothing more is installed.
    ASSERT_EQ(w.Cancel(), Outcome::Box);
    std::optional<qfdrive::Box> question = w.FindBox();
    ASSERT_TRUE(question);
    EXPECT_EQ(Show(question->text), "Stop the installation?");
    if (!stop) {
      w.AnswerBox(IDNO);
      WalkToFinish(w);
      EXPECT_EQ(w.PageType(), 6);
      EXPECT_EQ(InstalledMany(), kManyFiles);
      w.Cancel();
      EXPECT_EQ(w.WaitForExit(), 0);
      continue;
    }
    w.AnswerBox(IDYES);
    std::optional<qfdrive::Box> notice = w.WaitForBox();
    ASSERT_TRUE(notice);
    EXPECT_EQ(Show(notice->text), "Stopped.");
    w.AnswerBox(IDOK);
    EXPECT_EQ(w.WaitForExit(), kExitCancelled) << "no finish page";

    int installed = InstalledMany();
    if (c.undo) {
      EXPECT_EQ(installed, 0) << "the files installed so far are removed again";
    } else {
      EXPECT_GT(installed, 0) << "the files installed so far stay";
      EXPECT_LT(installed, kManyFiles) << "the installation stopped";
    }
    EXPECT_TRUE(TemporaryFilesIn(app_).empty()) << "no temporary file is left";
  }
}

TEST_F(Progress, AfterAFileThatBarsCancelCancelDoesNothing) {
  project_.setup.pages = {5, 6};
  project_.files[0].noCancelAfter = true;
  AddMany();
  qfdrive::Wizard w = Start();
  ASSERT_TRUE(w.WaitForPage());
  ASSERT_TRUE(WaitForProgress(w, 5));
  EXPECT_EQ(w.Cancel(), Outcome::NewPage) << "no question: the installation goes on to its end";
  EXPECT_EQ(w.PageType(), 6);
  EXPECT_EQ(InstalledMany(), kManyFiles);
  w.Cancel();
  EXPECT_EQ(w.WaitForExit(), 0);
}

TEST_F(Progress, SinglePageProgressInstallsNothingAndClosesWithoutQuestion) {
  qf::builder::SinglePageSpec single;
  single.page = 5;
  project_.setup.singlePage = single;
  qfdrive::Wizard w = Start();
  ASSERT_TRUE(w.WaitForPage());
  ASSERT_EQ(w.PageType(), 5);
  EXPECT_EQ(Show(w.Text(Where::Page, 1000)), "Current file:");
  Sleep(500);
  EXPECT_FALSE(Exists(App(L"a.txt"))) << "nothing is installed";
  EXPECT_EQ(w.Cancel(), Outcome::Ended);
  w.WaitForExit();
  EXPECT_FALSE(Exists(App(L"a.txt")));
}

}  // namespace
}  // namespace pagetest

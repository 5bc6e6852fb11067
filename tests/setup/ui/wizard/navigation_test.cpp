// The wizard's navigation, driven from outside as a user does: real setup.exe
// files built here with libqfpack, run under Wine, their windows read and
// pressed through the wizard driver. The pages' own procedures are not the
// subject here: every page type is walked with its banner and buttons.
#include <gtest/gtest.h>
#include <windows.h>

#include "e2e_fixture.h"
#include "format/language.h"
#include "wizard_driver.h"

namespace {

using qfdrive::Outcome;
using qfdrive::Where;

constexpr int kCancelledCode = 15;

class WizardNavigation : public e2e::E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    project_.setup.silent = false;
    AddFile("readme.txt", e2e::Text("hello"));
    qf::builder::LanguageSpec english;
    english.id = "en";
    english.messages[{7, 14}] = "Really cancel?";
    english.messages[{7, 15}] = "Cancelled.";
    for (int type : {3, 4, 5, 6, 7}) english.messages[{type, 0}] = "Title " + std::to_string(type);
    project_.languages.push_back(english);
    // The install folder exists, so starting the install asks nothing.
    CreateDirectoryW(app_.c_str(), nullptr);
  }

  qfdrive::Wizard Start() {
    Build();
    qfdrive::Wizard w = qfdrive::Wizard::Start(Setup());
    EXPECT_TRUE(w.WaitForPage()) << "no page appeared";
    return w;
  }

  // The banner title shows the page's message t/0 (in bold).
  static bool ShowsTitle(const qfdrive::Wizard& w, int type) {
    std::wstring title = w.Text(Where::Banner, qfdrive::kBannerTitle);
    return title.find(L"Title " + std::to_wstring(type)) != std::wstring::npos;
  }

  // Answers the box shown (after waiting for it) and answers its text.
  static std::wstring Answer(qfdrive::Wizard& w, int button) {
    std::optional<qfdrive::Box> box = w.WaitForBox();
    if (!box) return L"(no box)";
    w.AnswerBox(button);
    return box->text;
  }

  bool Installed() const { return e2e::Exists(App(L"readme.txt")); }
};

TEST_F(WizardNavigation, NextAndBackWalkTheSequence) {
  project_.setup.pages = {3, 4, 5, 6};
  qfdrive::Wizard w = Start();
  ASSERT_EQ(w.PageType(), 3) << e2e::Narrow(w.Describe());
  EXPECT_TRUE(ShowsTitle(w, 3)) << e2e::Narrow(w.Describe());
  EXPECT_FALSE(w.Find(Where::ButtonBar, qfdrive::kBack).enabled) << "no Back on the first page";
  EXPECT_TRUE(w.Find(Where::ButtonBar, qfdrive::kNext).enabled);
  EXPECT_TRUE(w.Find(Where::ButtonBar, qfdrive::kCancel).enabled);
  HWND first = w.Page();

  ASSERT_EQ(w.Next(), Outcome::NewPage);
  EXPECT_EQ(w.PageType(), 4);
  EXPECT_TRUE(ShowsTitle(w, 4));
  EXPECT_TRUE(w.Find(Where::ButtonBar, qfdrive::kBack).enabled);
  EXPECT_FALSE(IsWindow(first)) << "a page lives only while it is shown";

  ASSERT_EQ(w.Back(), Outcome::NewPage);
  EXPECT_EQ(w.PageType(), 3) << "Back from the second page shows the first again";
  EXPECT_NE(w.Page(), first) << "made anew";
  EXPECT_FALSE(w.Find(Where::ButtonBar, qfdrive::kBack).enabled);

  ASSERT_EQ(w.Next(), Outcome::NewPage);
  EXPECT_EQ(w.PageType(), 4);
  // The progress page installs and moves on to the finish page by itself.
  ASSERT_EQ(w.Next(), Outcome::NewPage);
  for (DWORD start = GetTickCount(); w.PageType() != 6 && GetTickCount() - start < 30000;) Sleep(20);
  EXPECT_EQ(w.PageType(), 6);
  EXPECT_TRUE(ShowsTitle(w, 6));
  EXPECT_TRUE(Installed());
  EXPECT_EQ(w.Cancel(), Outcome::Ended) << "the finish page's Close ends the wizard";
  EXPECT_EQ(w.WaitForExit(), 0);

  // Next on the last page ends the wizard.
  project_.setup.pages = {4, 7};
  qfdrive::Wizard last = Start();
  ASSERT_EQ(last.Next(), Outcome::NewPage);
  EXPECT_EQ(last.PageType(), 7);
  EXPECT_EQ(last.Next(), Outcome::Ended);
  EXPECT_EQ(last.WaitForExit(), 0);
}

TEST_F(WizardNavigation, PageWithoutProcedureShowsItsBannerAndMovesOn) {
  // Group 11 is the page's own (7 and 8 are the general texts and the buttons).
  project_.setup.pages = {11, 3};
  project_.languages[0].messages[{11, 0}] = "Empty page";
  project_.languages[0].messages[{11, 1}] = "Nothing here";
  qfdrive::Wizard w = Start();
  ASSERT_EQ(w.PageType(), 11);
  EXPECT_NE(w.Text(Where::Banner, qfdrive::kBannerTitle).find(L"Empty page"), std::wstring::npos);
  EXPECT_EQ(w.Text(Where::Banner, qfdrive::kBannerSubtitle), L"Nothing here");
  ASSERT_EQ(w.Next(), Outcome::NewPage);
  EXPECT_EQ(w.PageType(), 3);
  ASSERT_EQ(w.Back(), Outcome::NewPage);
  EXPECT_EQ(w.PageType(), 11);
}

// A title is shown in bold; one that begins with "<" carries its own markup
// and is used as it stands. So "Quillfern" and "<b>Quillfern</b>" look the
// same, in their text and in their pixels.
TEST_F(WizardNavigation, TitleInBoldUnlessItBringsItsMarkup) {
  project_.setup.pages = {11, 9};
  project_.languages[0].messages[{11, 0}] = "Quillfern";
  project_.languages[0].messages[{9, 0}] = "<b>Quillfern</b>";
  qfdrive::Wizard w = Start();
  ASSERT_EQ(w.PageType(), 11);
  const qfdrive::Control plain = w.Find(Where::Banner, qfdrive::kBannerTitle);
  ASSERT_TRUE(plain.exists()) << e2e::Narrow(w.Describe());
  const qfdrive::Capture plainPixels = w.Grab(plain.window);
  ASSERT_EQ(w.Next(), Outcome::NewPage);
  const qfdrive::Control marked = w.Find(Where::Banner, qfdrive::kBannerTitle);
  EXPECT_EQ(marked.text, plain.text);
  EXPECT_TRUE(w.Grab(marked.window).pixels == plainPixels.pixels);
}

// The captions: the setup's title on the main window, with the page title
// after it when PageFlags asks for it; over a backdrop the page host's
// caption takes the page title instead.
TEST_F(WizardNavigation, PageTitleInTheCaption) {
  using qf::format::PageFlags::TitleInCaption;
  struct Case {
    bool backdrop;
    uint32_t flags;
    const wchar_t* mainCaption;
    const wchar_t* hostCaption;  // null: the host has no caption
  };
  const Case cases[] = {
      {false, 0, L"Fern Setup", nullptr},
      {false, TitleInCaption, L"Fern Setup - Title 3", nullptr},
      {true, 0, L"Fern Setup", L"Fern Setup"},
      {true, TitleInCaption, L"Fern Setup", L"Title 3"},
  };
  project_.setup.pages = {3};
  project_.languages[0].messages[{7, 0}] = "Fern Setup";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.backdrop << " " << c.flags);
    project_.backdrop.fullScreen = c.backdrop;
    project_.setup.pageFlags = c.flags;
    qfdrive::Wizard w = Start();
    EXPECT_EQ(w.WindowText(w.MainWindow()), c.mainCaption);
    if (c.hostCaption) {
      EXPECT_EQ(w.WindowText(w.PageHost()), c.hostCaption);
    }
  }
}

TEST_F(WizardNavigation, CancelAsksAndEndsWithFifteen) {
  project_.setup.pages = {3, 4, 6};
  // Every way of cancelling: the button, Escape, and the close box.
  struct Way {
    const char* name;
    std::function<bool(qfdrive::Wizard&)> press;
  };
  const Way ways[] = {
      {"Cancel button", [](qfdrive::Wizard& w) { return w.Click(Where::ButtonBar, qfdrive::kCancel); }},
      {"Escape", [](qfdrive::Wizard& w) { return w.Key(VK_ESCAPE); }},
      {"close box", [](qfdrive::Wizard& w) { return w.SysCommand(SC_CLOSE); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    qfdrive::Wizard w = Start();
    ASSERT_EQ(w.Next(), Outcome::NewPage);
    HWND page = w.Page();

    ASSERT_TRUE(way.press(w));
    EXPECT_EQ(Answer(w, IDNO), L"Really cancel?");
    ASSERT_TRUE(w.Sync());
    EXPECT_TRUE(w.Running()) << "No stays";
    EXPECT_EQ(w.Page(), page) << "on the same page";

    ASSERT_TRUE(way.press(w));
    EXPECT_EQ(Answer(w, IDYES), L"Really cancel?");
    EXPECT_EQ(Answer(w, IDOK), L"Cancelled.");
    EXPECT_EQ(w.WaitForExit(), kCancelledCode);
    EXPECT_FALSE(Installed());
  }
}

TEST_F(WizardNavigation, EmptyCancelQuestionClosesAtOnce) {
  project_.setup.pages = {3, 4};
  project_.languages[0].messages[{7, 14}] = "";
  qfdrive::Wizard w = Start();
  ASSERT_TRUE(w.Click(Where::ButtonBar, qfdrive::kCancel));
  EXPECT_EQ(Answer(w, IDOK), L"Cancelled.") << "the notice still comes";
  EXPECT_EQ(w.WaitForExit(), kCancelledCode);
}

TEST_F(WizardNavigation, SinglePagePackageShowsOnePage) {
  project_.setup.pages = {3, 4};
  project_.setup.singlePage = qf::builder::SinglePageSpec{};
  project_.setup.singlePage->page = 4;
  // Any button ends it, Cancel without a question.
  for (int button : {qfdrive::kNext, qfdrive::kCancel}) {
    SCOPED_TRACE(button);
    qfdrive::Wizard w = Start();
    ASSERT_EQ(w.PageType(), 4);
    EXPECT_FALSE(w.Find(Where::ButtonBar, qfdrive::kBack).enabled);
    EXPECT_EQ(w.Press(button), Outcome::Ended);
    EXPECT_EQ(w.WaitForExit(), 0);
  }
}

TEST_F(WizardNavigation, DisabledButtonTakesNoCommand) {
  project_.setup.pages = {3, 4};
  qfdrive::Wizard w = Start();
  HWND page = w.Page();
  // Back is disabled on the first page; its command, as a key or a
  // keyboard shortcut would send it, does nothing.
  PostMessageW(w.Frame(Where::ButtonBar), WM_COMMAND, MAKEWPARAM(qfdrive::kBack, BN_CLICKED), 0);
  ASSERT_TRUE(w.Sync());
  Sleep(100);
  EXPECT_EQ(w.Page(), page);
  EXPECT_TRUE(w.Running());
  // Enter acts as Next.
  ASSERT_TRUE(w.Key(VK_RETURN));
  EXPECT_EQ(w.WaitForChange(page), Outcome::NewPage);
  EXPECT_EQ(w.PageType(), 4);
}

// The install before the finish page (PageFlags 0x20) and the finish page
// left out after a success (0x40).
TEST_F(WizardNavigation, FinishPageRules) {
  using namespace qf::format::PageFlags;
  struct Case {
    const char* name;
    uint32_t flags;
    bool fails;          // a required file that is missing makes the install fail
    bool finishShown;    // the finish page comes after Next on the ready page
    bool installed;
  };
  const Case cases[] = {
      {"install before finish", InstallBeforeFinish, false, true, true},
      {"no finish after success", InstallBeforeFinish | NoFinishAfterSuccess, false, false, true},
      {"finish after a failure", InstallBeforeFinish | NoFinishAfterSuccess, true, true, false},
      {"no install without the flag", 0, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    project_.setup.pages = {4, 6};
    project_.setup.pageFlags = c.flags;
    project_.setup.requiredFile = c.fails ? "Z:\\qf-no-such-file\\missing.txt" : "";
    qfdrive::Wizard w = Start();
    ASSERT_EQ(w.PageType(), 4);
    Outcome o = w.Next();
    if (c.finishShown) {
      ASSERT_EQ(o, Outcome::NewPage) << e2e::Narrow(w.Describe());
      EXPECT_EQ(w.PageType(), 6) << "the finish page, not the ready page again";
      EXPECT_EQ(w.Cancel(), Outcome::Ended) << "its Close ends the wizard";
    } else {
      EXPECT_EQ(o, Outcome::Ended);
    }
    EXPECT_EQ(w.WaitForExit(), c.fails ? 35 : 0);
    EXPECT_EQ(Installed(), c.installed);
    qftest::RemoveTree(app_);
    CreateDirectoryW(app_.c_str(), nullptr);
  }
}

}  // namespace

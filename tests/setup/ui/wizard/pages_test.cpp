// The standard pages against real windows: the licence choice, the text
// pages, the language page and the ready page.
#include "pages_fixture.h"

namespace pagetest {
namespace {

// Two visits to the licence page run through one loop. The second is reached with Back from page 4
// after the terms were accepted, so the checks at the top of the loop prove that the earlier
// choice is not kept.
TEST_F(Pages, LicenceEnablesNextOnlyOnAcceptAndDeclinesAgainOnEveryVisit) {
  // Page 0 stands before the licence because Back is expected to be enabled there, and it is
  // disabled on a first page.
  project_.setup.pages = {0, 2, 4, 5, 6};
  // English() adds the language on first use, and Start() builds the setup, so the text has to be
  // set before Start().
  English().licence.bytes = Text("The terms of the test.");
  qfdrive::Wizard w = Start();
  ASSERT_TRUE(w.WaitForPage());
  ASSERT_EQ(w.Next(), Outcome::NewPage);
  ASSERT_EQ(w.PageType(), 2);
  for (int visit = 1; visit <= 2; ++visit) {
    SCOPED_TRACE(visit);
    EXPECT_EQ(Show(w.Text(Where::Page, 1001)), "The terms of the test.");
    EXPECT_TRUE(w.Find(Where::Page, 1003).checked) << "decline is chosen";
    EXPECT_FALSE(w.Find(Where::Page, 1002).checked);
    EXPECT_FALSE(w.Find(Where::ButtonBar, qfdrive::kNext).enabled);
    EXPECT_TRUE(w.Find(Where::ButtonBar, qfdrive::kBack).enabled);
    EXPECT_TRUE(w.Find(Where::ButtonBar, qfdrive::kCancel).enabled);
    ASSERT_TRUE(w.Click(Where::Page, 1002));
    // Next is read only once the radio button shows as checked; read right after the click, it
    // could still have its old state.
    ASSERT_TRUE(Eventually([&] { return Checked(w, 1002); }));
    EXPECT_TRUE(w.Find(Where::ButtonBar, qfdrive::kNext).enabled) << "accept enables Next";
    ASSERT_TRUE(w.Click(Where::Page, 1003));
    ASSERT_TRUE(Eventually([&] { return Checked(w, 1003); }));
    EXPECT_FALSE(w.Find(Where::ButtonBar, qfdrive::kNext).enabled) << "decline disables it again";
    // Decline has just disabled Next, so accept is chosen again to let the walk go on to page 4.
    ASSERT_TRUE(w.Click(Where::Page, 1002));
    ASSERT_TRUE(Eventually([&] { return Checked(w, 1002); }));
    ASSERT_EQ(w.Next(), Outcome::NewPage);
    ASSERT_EQ(w.PageType(), 4);
    // Only the first visit goes back. The second leaves the loop on page 4, where cancelling is
    // tried.
    if (visit == 1) {
      ASSERT_EQ(w.Back(), Outcome::NewPage);
      ASSERT_EQ(w.PageType(), 2);
    }
  }
  ASSERT_EQ(w.Cancel(), Outcome::Box);
  w.AnswerBox(IDYES);
  if (w.WaitForBox(3000)) w.AnswerBox(IDOK);  // the notice 7/15
  EXPECT_EQ(w.WaitForExit(), kExitCancelled);
  EXPECT_FALSE(Exists(App(L"a.txt")));
}

// Two setups are built in turn: the first leaves message 1/3 unset, the second gives it a caption.
TEST_F(Pages, TextPagesAndTheInformationPagesNextCaption) {
  project_.setup.pages = {0, 1, 13, 1};
  English().information.bytes = Text("Read me first.");
  English().notice.bytes = Text("Mind this.");
  qfdrive::Wizard w = Start();
  ASSERT_TRUE(w.WaitForPage());
  EXPECT_EQ(w.PageType(), 0);
  EXPECT_EQ(Show(w.Text(Where::ButtonBar, qfdrive::kNext)), "&Next >");
  EXPECT_FALSE(w.Find(Where::ButtonBar, qfdrive::kBack).enabled) << "the first page";
  ASSERT_EQ(w.Next(), Outcome::NewPage);
  EXPECT_EQ(w.PageType(), 1);
  // The information page holds its text in control 1002, while the licence page and page 13 use
  // 1001.
  EXPECT_EQ(Show(w.Text(Where::Page, 1002)), "Read me first.");
  EXPECT_EQ(Show(w.Text(Where::ButtonBar, qfdrive::kNext)), "&Next >") << "1/3 is empty";
  ASSERT_EQ(w.Next(), Outcome::NewPage);
  EXPECT_EQ(w.PageType(), 13);
  EXPECT_EQ(Show(w.Text(Where::Page, 1001)), "Mind this.");
  EXPECT_TRUE(w.Find(Where::ButtonBar, qfdrive::kBack).enabled);
  // Ends the first wizard before Start() builds again. The exit code of a cancel is checked in the
  // licence test.
  w.Cancel();
  w.AnswerBox(IDYES);
  if (w.WaitForBox(3000)) w.AnswerBox(IDOK);
  w.WaitForExit();

  // With a caption in 1/3 the information page's Next carries it.
  Say(1, 3, "&Agree and go on");
  // With the information page first, its caption can be read at once, and page 0 behind it shows
  // that the caption does not carry over.
  project_.setup.pages = {1, 0};
  qfdrive::Wizard again = Start();
  ASSERT_TRUE(again.WaitForPage());
  EXPECT_EQ(Show(again.Text(Where::ButtonBar, qfdrive::kNext)), "&Agree and go on");
  ASSERT_EQ(again.Next(), Outcome::NewPage);
  EXPECT_EQ(Show(again.Text(Where::ButtonBar, qfdrive::kNext)), "&Next >") << "the next page has its own";
}

TEST_F(Pages, LanguagePageSwitchesTextsAndCaptionsAtOnce) {
  project_.setup.pages = {10, 0, 5, 6};
  // The order matters: the page's buttons 1021, 1022 and 1023 stand for en, de and fr in turn.
  const char* ids[] = {"en", "de", "fr"};
  for (const char* id : ids) {
    LanguageSpec l;
    l.id = id;
    l.messages[{10, 2}] = std::string("choose in ") + id;
    l.messages[{8, 1}] = std::string("next in ") + id;
    l.messages[{8, 2}] = std::string("close in ") + id;
    l.messages[{0, 0}] = std::string("<b>welcome in ") + id + "</b>";
    project_.languages.push_back(l);
  }
  qfdrive::Wizard w = Start();
  ASSERT_TRUE(w.WaitForPage());
  ASSERT_EQ(w.PageType(), 10);
  EXPECT_EQ(Show(w.Text(Where::Page, 1021)), "English");
  EXPECT_EQ(Show(w.Text(Where::Page, 1022)), "Deutsch");
  // The literal is split because a hex escape takes in every hex digit that follows, so the "a" of
  // "ais" would become part of it.
  EXPECT_EQ(Show(w.Text(Where::Page, 1023)), "Fran\xe7" "ais");
  int checked = 0;
  // Each checked button adds 1, so a sum of 1 means exactly one is chosen, whichever it is.
  for (int id = 1021; id <= 1023; ++id) checked += w.Find(Where::Page, id).checked;
  EXPECT_EQ(checked, 1) << "the current language is chosen";

  struct Choice {
    int button;
    const char* id;
  };
  // German comes twice with French between, so a switch back is tried too. It is also the last
  // choice, which the banner check below relies on.
  for (Choice c : {Choice{1022, "de"}, Choice{1023, "fr"}, Choice{1022, "de"}}) {
    ASSERT_TRUE(w.Click(Where::Page, c.button));
    ASSERT_TRUE(Eventually([&] { return Checked(w, c.button); }));
    EXPECT_EQ(Show(w.Text(Where::Page, 1000)), std::string("choose in ") + c.id);
    EXPECT_EQ(Show(w.Text(Where::ButtonBar, qfdrive::kNext)), std::string("next in ") + c.id);
    EXPECT_EQ(Show(w.Text(Where::ButtonBar, qfdrive::kCancel)), std::string("close in ") + c.id);
  }
  // The banner follows on the next page.
  ASSERT_EQ(w.Next(), Outcome::NewPage);
  EXPECT_NE(w.Text(Where::Banner, qfdrive::kBannerTitle).find(L"welcome in de"), std::wstring::npos);
}

TEST_F(Pages, ReadyPageShowsTheFolderWithoutBackslashAndInstalls) {
  project_.setup.pages = {4, 5, 6};
  // The brackets make both ends of the folder visible: a backslash left at the end would show up
  // before the "]".
  Say(4, 3, "Folder: [%s]");
  qfdrive::Wizard w = Start();
  ASSERT_TRUE(w.WaitForPage());
  ASSERT_EQ(w.PageType(), 4);
  EXPECT_EQ(Show(w.Text(Where::Page, 1001)), "Folder: [" + Narrow(app_) + "]");
  EXPECT_EQ(Show(w.Text(Where::ButtonBar, qfdrive::kNext)), "&Install");
  ASSERT_EQ(w.Press(qfdrive::kNext, 60000), Outcome::NewPage);
  WalkToFinish(w);
  // WalkToFinish() also returns on a box, at the wizard's end or after its time limit, so arrival
  // at the finish page has to be asserted.
  ASSERT_EQ(w.PageType(), 6);
  EXPECT_TRUE(Installed());
  // Only Close is left, as the default button.
  EXPECT_FALSE(w.Find(Where::ButtonBar, qfdrive::kBack).visible);
  EXPECT_FALSE(w.Find(Where::ButtonBar, qfdrive::kNext).visible);
  // Close is the Cancel button under another caption, so it is found by the same id.
  qfdrive::Control close = w.Find(Where::ButtonBar, qfdrive::kCancel);
  EXPECT_TRUE(close.visible && close.enabled);
  EXPECT_EQ(Show(close.text), "Close");
  // BS_DEFPUSHBUTTON is 1 and BS_PUSHBUTTON is 0, so this bit tells a default push button from a
  // plain one.
  EXPECT_TRUE(GetWindowLongW(close.window, GWL_STYLE) & BS_DEFPUSHBUTTON);
  // Enter closes.
  w.Key(VK_RETURN);
  EXPECT_EQ(w.WaitForExit(), 0);
}

}  // namespace
}  // namespace pagetest

// Whole installations through the choosing pages, driven from outside: the
// variables read what the user information page stored, and a new user's
// walk through every page with only Next, the licence's accept and a typed
// name installs what was chosen and nothing else.
#include "choosing_fixture.h"

namespace {

using namespace choosing;

// The variables read exactly what the page stored: 300 characters of a name
// keep their first 255, and an empty company field leaves the company typed
// before.
TEST_F(ChoosingPages, TheVariablesReadWhatThePageStored) {
  project_.setup.pages = {12, 4, 5, 6};
  AddFile("readme.txt", e2e::Text("hello"));
  qf::builder::IniEntrySpec name, company;
  name.file = company.file = e2e::Narrow(App(L"user.ini"));
  name.section = company.section = "User";
  name.key = "Name";
  name.value = "#UserName#";
  company.key = "Company";
  company.value = "[#UserCompany#]";
  project_.ini = {name, company};
  CreateDirectoryW(app_.c_str(), nullptr);
  qfdrive::Wizard w = Start();
  ASSERT_EQ(w.PageType(), 12);
  const std::wstring longName = std::wstring(250, L'n') + L"0123456789" + std::wstring(40, L'x');  // 300
  ASSERT_TRUE(w.SetText(Where::Page, kNameEdit, longName));
  ASSERT_TRUE(w.SetText(Where::Page, kCompanyEdit, L"Acme Fern Works"));
  ASSERT_EQ(w.Next(), Outcome::NewPage);
  ASSERT_EQ(w.Back(), Outcome::NewPage);
  ASSERT_EQ(w.PageType(), 12);
  // An empty company field does not overwrite the stored company.
  ASSERT_TRUE(w.SetText(Where::Page, kCompanyEdit, L""));
  ASSERT_EQ(w.Next(), Outcome::NewPage);  // ready
  ASSERT_EQ(w.Next(), Outcome::NewPage);  // progress, then finish
  for (int i = 0; i < 100 && w.PageType() != 6; ++i) Sleep(100);
  ASSERT_EQ(w.PageType(), 6);
  w.Advance();  // the finish page ends the wizard
  EXPECT_EQ(w.WaitForExit(), 0);

  wchar_t value[512] = {};
  GetPrivateProfileStringW(L"User", L"Name", L"", value, 512, App(L"user.ini").c_str());
  EXPECT_EQ(std::wstring(value), longName.substr(0, 255));
  GetPrivateProfileStringW(L"User", L"Company", L"", value, 512, App(L"user.ini").c_str());
  EXPECT_EQ(std::wstring(value), L"[Acme Fern Works]");
}

// A new user: only Next, the licence's accept and a typed name. Every page
// shows, the chosen components are installed and nothing else, the typed
// name is where #UserName# stands, and a collapsed component stays
// collapsed across Next and Back.
TEST_F(ChoosingPages, ANewUserWalksThroughEveryPage) {
  english_.licence.bytes = e2e::Text("The licence terms.");
  qf::builder::ComponentSpec program, help, samples;
  program.id = "program";
  program.name = "Program";
  help.id = "help";
  help.name = "Help";
  help.parent = "program";
  samples.id = "samples";
  samples.name = "Samples";
  samples.chosen = false;
  project_.components = {program, help, samples};
  AddFile("fernpad.exe", e2e::Text("program")).component = "program";
  AddFile("help.txt", e2e::Text("help")).component = "help";
  AddFile("sample.txt", e2e::Text("sample")).component = "samples";
  // A script that keeps the progress page up a moment while the install
  // finishes, so that the walk sees it.
  qf::builder::FileSpec& wait = AddFile("wait.cmd", e2e::Text("@echo off\r\nfor /L %%i in (1,1,40000) do rem\r\n"));
  wait.component = "program";
  wait.run.phase = 1;
  wait.run.wait = true;
  qf::builder::IniEntrySpec name;
  name.file = e2e::Narrow(App(L"fernpad.ini"));
  name.section = "User";
  name.key = "Name";
  name.value = "#UserName#";
  project_.ini = {name};
  project_.setup.pages = {0, 2, 12, 14, 4, 5, 6};
  qfdrive::Wizard w = Start();

  std::vector<int> shown;
  bool collapsedOnce = false;
  bool typedName = false;
  for (int step = 0; step < 200 && w.Running(); ++step) {
    int type = w.PageType();
    if (type < 0) {  // between two pages
      Sleep(50);
      continue;
    }
    if (shown.empty() || shown.back() != type) shown.push_back(type);
    // Typed once: a page that has not gone yet when the loop comes round
    // again must not get the name a second time.
    if (type == 12 && !typedName) {
      ASSERT_TRUE(w.Type(Where::Page, kNameEdit, L"Ada Fern"));
      typedName = true;
    }
    if (type == 2) {
      ASSERT_TRUE(w.Click(Where::Page, 1002));
    }
    if (type == 14 && !collapsedOnce) {
      // Collapse "Program" with the keyboard, go on and come back.
      HWND tree = w.Find(Where::Page, kTree).window;
      HTREEITEM first = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
      ASSERT_NE(first, nullptr);
      SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(first));
      ASSERT_EQ(HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), first);
      ASSERT_TRUE(w.Key(VK_LEFT, tree));
      // The key is posted, and Sync's sent message may overtake it.
      for (int i = 0; i < 100 && (SendMessageW(tree, TVM_GETITEMSTATE, WPARAM(first), TVIS_EXPANDED) & TVIS_EXPANDED); ++i)
        Sleep(20);
      EXPECT_EQ(SendMessageW(tree, TVM_GETITEMSTATE, WPARAM(first), TVIS_EXPANDED) & TVIS_EXPANDED, 0);
      HWND folderPage = w.Page();
      if (w.Next() == Outcome::Box) {  // the install folder is made
        w.AnswerBox(IDYES);
        w.WaitForChange(folderPage);
      }
      ASSERT_EQ(w.PageType(), 4);
      ASSERT_EQ(w.Back(), Outcome::NewPage);
      tree = w.Find(Where::Page, kTree).window;
      first = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
      EXPECT_EQ(SendMessageW(tree, TVM_GETITEMSTATE, WPARAM(first), TVIS_EXPANDED) & TVIS_EXPANDED, 0)
          << "collapsed across Next and Back";
      collapsedOnce = true;
    }
    HWND before = w.Page();
    Outcome o = type == 6 ? w.Advance() : w.Next();
    if (o == Outcome::Box) {  // the install folder is made
      w.AnswerBox(IDYES);
      w.WaitForChange(before);
    }
    if (type == 5) {  // the progress page moves on by itself
      for (int i = 0; i < 600 && w.PageType() == 5; ++i) Sleep(100);
      continue;
    }
  }
  EXPECT_EQ(w.WaitForExit(), 0);
  EXPECT_EQ(shown, (std::vector<int>{0, 2, 12, 14, 4, 5, 6}));
  EXPECT_TRUE(e2e::Exists(App(L"fernpad.exe")));
  EXPECT_TRUE(e2e::Exists(App(L"help.txt")));
  EXPECT_FALSE(e2e::Exists(App(L"sample.txt"))) << "not chosen";
  wchar_t value[64] = {};
  GetPrivateProfileStringW(L"User", L"Name", L"", value, 64, App(L"fernpad.ini").c_str());
  EXPECT_EQ(std::wstring(value), L"Ada Fern");
}

}  // namespace

// The install folder and user information pages of real setups, driven from
// outside as a user does: the checks of Next in their order, each with its
// message and the page kept; Browse with the shell's folder dialog; the
// space figure following the typed drive; a read-only folder still checked;
// the name that Next needs and the 255 characters kept.
#include <algorithm>

#include "choosing_fixture.h"

namespace {

using namespace choosing;

// Next runs the folder, required-file, space and in-use checks in this order;
// each keeps the page. After a Yes to the space question the folder and
// space checks run again at the next Next, the passed required-file test not.
TEST_F(ChoosingPages, NextChecksTheFolderInOrderAndKeepsThePage) {
  // The package format's own messages: the extras chunk would name each rule.
  project_.setup.extras = false;
  const std::wstring required = folder_ / L"required.txt";
  project_.setup.requiredFile = e2e::Narrow(required);
  project_.setup.pages = {3, 4, 5, 6};
  AddFile("big.bin", e2e::Text("b"));
  AddFile("locked.dll", e2e::Text("new")).overwrite = qf::builder::OverwriteMode::MustNotBeInUse;
  BuildWithSize(u"big.bin", uint64_t(1) << 52);
  qfdrive::Wizard w = qfdrive::Wizard::Start(Setup());
  ASSERT_TRUE(w.WaitForPage());
  ASSERT_EQ(w.PageType(), 3);
  HWND page = w.Page();

  // No folder: invalid.
  ASSERT_TRUE(w.SetText(Where::Page, kFolderEdit, L""));
  NextGivesBox(w, L"7/5");
  StaysOn(w, page);
  // A missing folder is offered to be made; No keeps the page without more.
  ASSERT_TRUE(w.SetText(Where::Page, kFolderEdit, app_));
  NextGivesBox(w, L"7/6", IDNO);
  StaysOn(w, page);
  EXPECT_FALSE(e2e::Exists(app_));
  // Yes makes it; then the required file is missing.
  NextGivesBox(w, L"7/6", IDYES);
  std::optional<qfdrive::Box> missing = w.WaitForBox();  // the same Next goes on
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->text, L"7/35");
  w.AnswerBox(IDOK);
  StaysOn(w, page);
  EXPECT_TRUE(e2e::Exists(app_));

  // The required file there, the space too little: No keeps the page, which
  // shows the texts 3/3 to 3/5 again.
  ASSERT_TRUE(e2e::WriteAll(required, e2e::Text("x")));
  ASSERT_TRUE(e2e::WriteAll(App(L"locked.dll"), e2e::Text("old")));
  e2e::Holder held(App(L"locked.dll"), L"none");
  ASSERT_TRUE(held.ok());
  NextGivesBox(w, L"7/11", IDNO);
  StaysOn(w, page);
  EXPECT_EQ(w.Text(Where::Page, 1001), L"three-three");
  EXPECT_EQ(w.Text(Where::Page, 1002), L"three-four");
  EXPECT_EQ(w.Text(Where::Page, 1003), L"three-five");
  // Yes goes on to the file in use, named in its message.
  NextGivesBox(w, L"7/11", IDYES);
  std::optional<qfdrive::Box> inUse = w.WaitForBox();
  ASSERT_TRUE(inUse);
  EXPECT_EQ(inUse->text, L"7/10 " + App(L"locked.dll"));
  w.AnswerBox(IDOK);
  StaysOn(w, page);

  // Again: the space question comes back, the required file is not looked
  // for again (it is gone now, and nothing says so).
  DeleteFileW(required.c_str());
  NextGivesBox(w, L"7/11", IDYES);
  inUse = w.WaitForBox();
  ASSERT_TRUE(inUse);
  EXPECT_EQ(inUse->text, L"7/10 " + App(L"locked.dll"));
  w.AnswerBox(IDOK);
  StaysOn(w, page);

  // The file closed, Next leaves the page.
  held.Release();
  NextGivesBox(w, L"7/11", IDYES);
  EXPECT_EQ(w.WaitForChange(page), Outcome::NewPage);
  EXPECT_EQ(w.PageType(), 4);
}

// Folders that cannot serve are refused on Next with the text of their rule
// (7/5 for all of them in a package without the extras chunk), before 7/6 is
// asked and without making anything; the root of a drive asks first.
TEST_F(ChoosingPages, RefusedFoldersNameTheirRuleAndMakeNothing) {
  project_.setup.pages = {3, 6};
  struct Case {
    std::wstring folder;
    const char* text;  // the start of the English text of its rule
  } cases[] = {
      {L"relative\\path", "The install folder must be a full path"},
      {L"C:rel", "The install folder must be a full path"},
      {folder_ / L"bad|name", "A folder name cannot contain"},
      {folder_ / L"con\\x", "The install folder contains a name that Windows keeps for devices"},
      {folder_ / (L"deep\\" + std::wstring(300, L'x')), "The install folder is too long"},
  };
  for (bool extras : {true, false}) {
    SCOPED_TRACE(extras ? "with the extras chunk" : "without it");
    project_.setup.extras = extras;
    project_.languages.clear();  // Start adds the language again for each build
    qfdrive::Wizard w = Start();
    ASSERT_EQ(w.PageType(), 3);
    HWND page = w.Page();
    for (const Case& c : cases) {
      SCOPED_TRACE(e2e::Narrow(c.folder));
      ASSERT_TRUE(w.SetText(Where::Page, kFolderEdit, c.folder));
      ASSERT_EQ(w.Next(), Outcome::Box) << e2e::Narrow(w.Describe());
      std::optional<qfdrive::Box> box = w.FindBox();
      ASSERT_TRUE(box);
      if (extras)
        EXPECT_EQ(e2e::Narrow(box->text).rfind(c.text, 0), 0u) << e2e::Narrow(box->text);
      else
        EXPECT_EQ(box->text, L"7/5");
      w.AnswerBox(IDOK);
      StaysOn(w, page);
    }
    EXPECT_FALSE(e2e::Exists(folder_ / L"deep")) << "nothing is made for a refused folder";
    EXPECT_FALSE(e2e::Exists(folder_ / L"relative"));
    // The root of a drive: our packages ask, and a No keeps the page.
    if (extras) {
      ASSERT_TRUE(w.SetText(Where::Page, kFolderEdit, L"C:\\"));
      NextGivesBox(w, L"Do you want to install directly into C:\\, the root of the drive? Files of other programs "
                      L"stand there too.",
                   IDNO);
      StaysOn(w, page);
    }
  }
}

// The folder cannot be typed or browsed when it is not editable, but Next
// still checks it.
TEST_F(ChoosingPages, AReadOnlyFolderIsStillCheckedOnNext) {
  project_.product.folderEditable = false;
  project_.setup.pages = {3, 4, 5, 6};
  AddFile("readme.txt", e2e::Text("hello"));
  qfdrive::Wizard w = Start();
  qfdrive::Control edit = w.Find(Where::Page, kFolderEdit);
  EXPECT_TRUE(GetWindowLongW(edit.window, GWL_STYLE) & ES_READONLY);
  EXPECT_FALSE(w.Find(Where::Page, kBrowse).enabled);
  EXPECT_EQ(w.Find(Where::Page, kBrowse).text, L"...");
  EXPECT_EQ(Focus(w), w.Find(Where::ButtonBar, qfdrive::kNext).window);
  NextGivesBox(w, L"7/6", IDNO);  // the folder does not exist yet
  StaysOn(w, w.Page());
}

// The free space follows the drive of the folder as it is typed: C: shows
// its free space, a drive that does not exist none.
TEST_F(ChoosingPages, TheSpaceFigureFollowsTheTypedDrive) {
  project_.setup.pages = {3, 4, 5, 6};
  AddFile("readme.txt", e2e::Text("hello"));
  // C:'s free space in MB now; other programs write to the volume meanwhile,
  // so the figure is taken right before and after the page shows it.
  auto freeMB = [] {
    ULARGE_INTEGER free{};
    EXPECT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &free, nullptr, nullptr));
    return (long long)(free.QuadPart / 0x100000);
  };
  wchar_t missing[] = L"Q:\\";
  for (; missing[0] > L'D' && GetDriveTypeW(missing) != DRIVE_NO_ROOT_DIR; --missing[0]) {
  }
  ASSERT_EQ(GetDriveTypeW(missing), UINT(DRIVE_NO_ROOT_DIR)) << "no free drive letter";
  qfdrive::Wizard w = Start();
  auto shownMB = [&] { return std::stoll(w.Text(Where::Page, 1019)); };
  for (const std::wstring& drive : {std::wstring(L"C:"), std::wstring(missing, 2), std::wstring(L"C:")}) {
    SCOPED_TRACE(e2e::Narrow(drive));
    const long long before = freeMB();
    ASSERT_TRUE(w.SetText(Where::Page, kFolderEdit, drive + L"\\Quillfern test"));
    ASSERT_TRUE(w.Sync());
    const long long shown = shownMB(), after = freeMB();
    if (drive == L"C:") {
      EXPECT_GE(shown, std::min(before, after) - 256) << "the volume's free space";
      EXPECT_LE(shown, std::max(before, after) + 256) << "the volume's free space";
    } else {
      EXPECT_EQ(shown, 0) << "an unknown free space counts as none";
    }
    EXPECT_EQ(w.Text(Where::Page, 1016), L"1 MB") << "one small file takes 1 MB";
  }
}

// Browse opens the shell's folder dialog on the current folder; OK takes it,
// with the product name appended once, or as it is.
TEST_F(ChoosingPages, BrowseAppendsTheProductNameOnce) {
  CreateDirectoryW(app_.c_str(), nullptr);
  const std::wstring named = folder_ / L"FERN E2E";
  CreateDirectoryW(named.c_str(), nullptr);
  AddFile("readme.txt", e2e::Text("hello"));
  project_.setup.pages = {3, 4, 5, 6};
  struct Case {
    std::wstring start, expected;
  };
  for (bool append : {true, false}) {
    SCOPED_TRACE(append ? "with the name" : "without");
    project_.product.appendNameOnBrowse = append;
    project_.languages.clear();
    qfdrive::Wizard w = Start();
    std::vector<Case> cases = {{app_, append ? app_ + L"\\Fern E2E" : app_}};
    if (append) cases.push_back({named, named});  // ends with the name already, in another case
    // Cancel keeps the folder as it was.
    BrowseAndPress(w, app_, IDCANCEL);
    EXPECT_EQ(w.Text(Where::Page, kFolderEdit), app_);
    for (const Case& c : cases) {
      SCOPED_TRACE(e2e::Narrow(c.start));
      BrowseAndPress(w, c.start, IDOK);
      EXPECT_EQ(w.Text(Where::Page, kFolderEdit), c.expected);
    }
  }
}

// Next needs a name; the focus starts on Cancel; 300 characters keep their
// first 255, and the page shows what it stored when it is made again.
TEST_F(ChoosingPages, UserInformationNeedsANameAndKeepsWhatWasTyped) {
  project_.setup.pages = {12, 4, 5, 6};
  AddFile("readme.txt", e2e::Text("hello"));
  qfdrive::Wizard w = Start();
  ASSERT_EQ(w.PageType(), 12);
  HWND page = w.Page();
  auto nextEnabled = [&] { return w.Find(Where::ButtonBar, qfdrive::kNext).enabled; };
  EXPECT_FALSE(nextEnabled()) << "no name yet";
  EXPECT_EQ(Focus(w), w.Find(Where::ButtonBar, qfdrive::kCancel).window) << "the focus starts on Cancel";
  ASSERT_TRUE(w.Type(Where::Page, kNameEdit, L"A"));
  ASSERT_TRUE(w.Sync());
  EXPECT_TRUE(nextEnabled());
  ASSERT_TRUE(w.SetText(Where::Page, kNameEdit, L""));
  ASSERT_TRUE(w.Sync());
  EXPECT_FALSE(nextEnabled()) << "the name cleared again";

  const std::wstring longName = std::wstring(250, L'n') + L"0123456789" + std::wstring(40, L'x');  // 300
  ASSERT_TRUE(w.SetText(Where::Page, kNameEdit, longName));
  ASSERT_TRUE(w.SetText(Where::Page, kCompanyEdit, L"Acme Fern Works"));
  ASSERT_EQ(w.Next(), Outcome::NewPage);
  ASSERT_EQ(w.Back(), Outcome::NewPage);
  ASSERT_EQ(w.PageType(), 12);
  EXPECT_NE(w.Page(), page) << "the page was made anew";
  EXPECT_EQ(w.Text(Where::Page, kNameEdit), longName.substr(0, 255));
  EXPECT_EQ(w.Text(Where::Page, kCompanyEdit), L"Acme Fern Works");
  EXPECT_TRUE(nextEnabled());
}

}  // namespace

// The progress display against real controls in this process: the bar and
// the percentage at 0, 50 and 150 (shown as 100), the shortened file name,
// and the way in from the install (SetProgress, SetProgressFile).
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "actions/runlist.h"
#include "install/driver.h"
#include "ui/wizard/progress.h"

namespace {

// A bare window with the three controls the display writes to, found by id: 1008 the file name,
// 1009 the bar, 1010 the percentage. None has WS_VISIBLE, so nothing appears on the screen, yet
// texts and positions can be read.
struct Page {
  Page() {
    // Registers the progress bar's window class, which has to happen before the bar is created
    // below.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 200, nullptr, nullptr, nullptr, nullptr);
    CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 300, 20, window, HMENU(1008), nullptr, nullptr);
    bar = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD, 0, 30, 300, 20, window, HMENU(1009), nullptr, nullptr);
    CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 60, 300, 20, window, HMENU(1010), nullptr, nullptr);
  }
  // Destroying the parent destroys its child controls as well, the bar included.
  ~Page() { DestroyWindow(window); }
  std::wstring Text(int id) const {
    wchar_t text[300] = {};
    GetDlgItemTextW(window, id, text, 300);
    return text;
  }
  int Position() const { return int(SendMessageW(bar, PBM_GETPOS, 0, 0)); }
  HWND window;
  HWND bar;
};

TEST(ProgressDisplay, PercentageBarAndFileName) {
  Page page;
  ASSERT_TRUE(page.bar);
  // The calls below take no window, so the page has to be handed over here first.
  InitProgress(page.window);
  // With FALSE the message returns the upper limit of the range.
  EXPECT_EQ(SendMessageW(page.bar, PBM_GETRANGE, FALSE, 0), 100) << "the bar runs from 0 to 100";

  // 7 follows 150 on purpose: the bar has to move back, and the shorter text has to replace all of
  // "100%".
  const std::pair<unsigned, const wchar_t*> cases[] = {{0, L"0%"}, {50, L"50%"}, {150, L"100%"}, {7, L"7%"}};
  for (const auto& [percent, text] : cases) {
    ShowProgress(percent);
    EXPECT_EQ(page.Text(1010), text) << percent;
    EXPECT_EQ(page.Position(), percent > 100 ? 100 : int(percent)) << percent;
  }

  ShowProgressFile(L"C:\\Program Files\\Quillfern Examples\\Fernpad\\docs\\manual.html");
  EXPECT_EQ(page.Text(1008), L"C:\\...\\manual.html");
  // At 13 characters this path is within the limit of 30, so it is shown whole and replaces the
  // shortened one.
  ShowProgressFile(L"C:\\Fern\\a.txt");
  EXPECT_EQ(page.Text(1008), L"C:\\Fern\\a.txt");

  // The install reaches the page through its hooks.
  SetProgress(42);
  EXPECT_EQ(page.Text(1010), L"42%");
  EXPECT_EQ(page.Position(), 42);
  SetProgressFile(L"C:\\Program Files\\Fern\\Sub\\Deeper\\file-name-of-exactly-28.txt");
  EXPECT_EQ(page.Text(1008), L"C:\\Program Files\\Fern\\Sub\\...\\file-name-of-exactly-28.txt");
}

}  // namespace

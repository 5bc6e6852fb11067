// qfdrive: drives a setup's wizard from outside its process, as a user does:
// it finds the setup's windows, reads every visible control, presses
// buttons, types into fields, sends keys and answers message boxes. It is a
// Windows-side library for tests (run under the same Wine session as the
// setup) and the core of the qfdrive.exe command (qfdrive_main.cpp).
//
// Finding the windows. The main window has the class "ViduViClass". The page
// host is its child dialog (or, over a full-screen backdrop, a pop-up dialog
// it owns). The host's children carry fixed identifiers: the banner 0x7001,
// the left panel 0x7002, the button bar 0x7003, and the page shown
// 0x7100 + its page type; so PageType() reads which page is up. Message
// boxes are the other visible top-level dialogs of the process.
//
// Typical use in a test:
//
//   qfdrive::Wizard w = qfdrive::Wizard::Start(setupPath, L"");
//   ASSERT_TRUE(w.WaitForPage());                   // the first page is up
//   EXPECT_EQ(w.PageType(), 3);
//   EXPECT_FALSE(w.Find(qfdrive::Where::ButtonBar, qfdrive::kBack).enabled);
//   EXPECT_EQ(w.Text(qfdrive::Where::Banner, qfdrive::kBannerTitle), L"...");
//   ASSERT_EQ(w.Next(), qfdrive::Outcome::NewPage); // Next, then wait
//   ASSERT_EQ(w.Cancel(), qfdrive::Outcome::Box);   // the cancel question
//   w.AnswerBox(IDYES);
//   EXPECT_EQ(w.WaitForExit(), 15);
//
// Every wait has a time limit; nothing here blocks on the setup (messages
// are sent with SendMessageTimeout or posted), so a hung setup fails the
// test instead of hanging it. The destructor ends a setup that still runs.
//
// The end of the setup. Every look at whether the setup runs (Running, and
// so every wait) also notes whether it shows a window. A setup that ends by
// itself more than qftest::kEndAfterLastWindowMs after the first look that
// found its last window gone is noted in qftest::LateEnds()
// (support/late_ends.h), which the wizard fixtures check after each test.
// Wine does not pass WM_NOTIFY (nor other messages whose parameters point
// at structures, such as TVM_GETITEM) between processes; what a control
// shows is read with WM_GETTEXT, BM_GETCHECK and PBM_GETPOS, which it does.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qfdrive {

// Identifiers of the button bar and the banner.
constexpr int kNext = 1;
constexpr int kCancel = 2;
constexpr int kBack = 1045;
constexpr int kBannerTitle = 1046;
constexpr int kBannerSubtitle = 1047;

// Identifiers of the frame windows inside the page host.
constexpr int kFrameBanner = 0x7001;
constexpr int kFrameLeftPanel = 0x7002;
constexpr int kFrameButtonBar = 0x7003;
constexpr int kFramePage = 0x7100;  // + page type

// The page types the driver treats in a way of their own.
constexpr int kProgressPage = 5;

// The frame window a control belongs to.
enum class Where { Page, Banner, LeftPanel, ButtonBar };
const char* WhereName(Where where);

// A control as the user sees it.
struct Control {
  HWND window = nullptr;
  Where where = Where::Page;
  std::wstring className;  // "Button", "Static", "Edit", "RichEdit20W", "msctls_progress32", ...
  int id = 0;
  std::wstring text;  // WM_GETTEXT
  bool visible = false;
  bool enabled = false;
  bool checked = false;  // BM_GETCHECK of a button: check box or radio button
  int position = -1;     // PBM_GETPOS of a progress bar, else -1
  RECT rect{};           // in the client area of the page host
  bool exists() const { return window != nullptr; }
};

// A message box of the setup.
struct Box {
  HWND window = nullptr;
  std::wstring caption;
  std::wstring text;
  bool yesNo = false;     // Yes and No buttons
  bool okCancel = false;  // OK and Cancel buttons
};

// What followed a button press.
enum class Outcome { NewPage, Box, Ended, Timeout, NotPressed };
const char* OutcomeName(Outcome outcome);

// A picture of part of the screen, for colours and positions.
struct Capture {
  int left = 0, top = 0;  // screen position of pixel (0, 0)
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows from the top
  // The pixel at (x, y) of the captured area as a COLORREF (0x00BBGGRR);
  // 0xFFFFFFFF outside it.
  COLORREF At(int x, int y) const;
};

class Wizard {
 public:
  // Starts the setup with arguments (the wizard runs unless the package is
  // silent). A failed start leaves Running() false.
  static Wizard Start(const std::wstring& exe, const std::wstring& arguments = L"");
  // Takes a setup that is running already (the process is not ended at the
  // end of this object).
  static Wizard Attach(DWORD processId);
  // The first setup found on the desktop (by its main window), or none.
  static std::optional<Wizard> AttachToAny();

  Wizard(Wizard&& other) noexcept;
  Wizard& operator=(Wizard&& other) noexcept;
  Wizard(const Wizard&) = delete;
  Wizard& operator=(const Wizard&) = delete;
  ~Wizard();

  DWORD processId() const { return processId_; }
  // Whether the setup still runs; also the look the end check is made of.
  bool Running() const;

  // The windows, found afresh at every call (null when absent).
  HWND MainWindow() const;
  HWND PageHost() const;
  HWND Frame(Where where) const;
  HWND Page() const { return Frame(Where::Page); }
  // The page type shown, -1 without a page.
  int PageType() const;

  // Waits until a page is shown and has been set up; false on timeout or end.
  bool WaitForPage(DWORD timeoutMs = 15000);
  // Waits for a page other than `previous`, a message box or the end.
  Outcome WaitForChange(HWND previous, DWORD timeoutMs = 15000);

  // The visible controls of one frame window, or of all four.
  std::vector<Control> Controls(Where where) const;
  std::vector<Control> AllControls() const;
  // One control (visible or not); exists() is false when there is none.
  Control Find(Where where, int id) const;
  std::wstring Text(Where where, int id) const { return Find(where, id).text; }
  // The caption of a window of the setup (WM_GETTEXT).
  std::wstring WindowText(HWND window) const;

  // Presses a visible, enabled button (BM_CLICK); false otherwise.
  bool Click(Where where, int id);
  // Presses a button of the bar and waits for what follows.
  Outcome Press(int barButton, DWORD timeoutMs = 15000);
  Outcome Next() { return Press(kNext); }
  Outcome Back() { return Press(kBack); }
  Outcome Cancel() { return Press(kCancel); }

  // Replaces the text of a field (WM_SETTEXT; the edit tells its page).
  bool SetText(Where where, int id, const std::wstring& text);
  // Types characters into a field (WM_CHAR, one per character).
  bool Type(Where where, int id, const std::wstring& text);
  // A key press (WM_KEYDOWN and WM_KEYUP) on target, or, when target is
  // null, on the window that has the keyboard focus in the setup (the page
  // host when none has).
  bool Key(UINT virtualKey, HWND target = nullptr);
  // A system command (SC_CLOSE: the close box or Alt+F4) to a window of the
  // setup; null means the main window.
  bool SysCommand(WPARAM command, HWND target = nullptr);
  // Returns once the setup's thread has handled what was sent before. Clicks
  // and keys are posted, and a thread handles sent messages before posted
  // ones: their effect is to be waited for, not synchronised with.
  bool Sync(DWORD timeoutMs = 5000) const;

  // Message boxes.
  std::optional<Box> FindBox() const;
  std::optional<Box> WaitForBox(DWORD timeoutMs = 10000) const;
  // Presses a button of the box shown (IDYES, IDNO, IDOK, IDCANCEL).
  bool AnswerBox(int button);

  // What a user does to get past a page: accepts a licence (the first radio
  // button of the page, 1002), and fills empty edit fields of the page with
  // `filler`. Answers whether anything was changed.
  bool FillPage(const std::wstring& filler = L"Quillfern Tester");
  // Moves on from the page shown: on the progress page it waits for the
  // install to move the wizard on; elsewhere FillPage, then Next when it is
  // enabled, else Cancel when it is (the finish page). Boxes are left to the
  // caller.
  Outcome Advance(DWORD timeoutMs = 15000);

  // Waits for the end of the setup and answers its exit code; on timeout
  // the setup is ended and the answer is 0xDEAD. The wait looks at the
  // setup every 10 ms, so that the end check sees when its windows go.
  int WaitForExit(DWORD timeoutMs = 30000);

  // The pixels of a window of the setup (its client area, from the screen).
  Capture Grab(HWND window) const;

  // Every visible control, one per line, for a failure message.
  std::wstring Describe() const;

 private:
  Wizard() = default;
  // Notes the end of the setup, found at `now`, against its windows.
  void CheckEnd(uint64_t now) const;

  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
  bool owned_ = false;
  // What the looks found (system times in 100 ns units): whether a visible
  // window of the setup was ever seen, when the first look found none after
  // one had been, and when the last look was made.
  mutable bool sawWindow_ = false;
  mutable uint64_t windowsGoneAt_ = 0;
  mutable uint64_t lastLook_ = 0;
  mutable bool endChecked_ = false;
};

}  // namespace qfdrive

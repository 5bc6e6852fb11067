// The main window: its class, the instance answer, where and how it is
// created for both kinds of setup, and the quit message its end posts.
#include "ui/backdrop/mainwindow.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "format/header_write.h"
#include "ui/wizard/frame.h"
#include "package/loader.h"
#include "base/runcontrol.h"
#include "support/runtime_state.h"

namespace {

// Fixture that gives each test freshly reset runtime state and a screen size of 1024 x 768 set in
// runControl, so the expected positions don't depend on the real display.
class MainWindow : public testing::Test {
 protected:
  void SetUp() override {
    ResetRuntimeForTests();
    runControl.hInstance = GetModuleHandleW(nullptr);
    runControl.screenWidth = 1024;
    runControl.screenHeight = 768;
    // A window class stays registered for the life of the process and a second registration under
    // its name fails, so the static keeps the first result for all later tests.
    static bool registered = RegisterMainWindowClass();
    ASSERT_TRUE(registered);
  }
  void TearDown() override {
    // Must come before the reset, while runControl still holds the handle.
    if (runControl.mainWindow) DestroyWindow(runControl.mainWindow);
    DrainMessages();
    // The header is the test's own memory, not the package's.
    setupPackage.header = PackageBody{};
    ResetRuntimeForTests();
  }

  // Puts a header with these flags and wizard size in place of a loaded one.
  void UseHeader(uint32_t flags, int width, int height) {
    qf::format::SetupHeaderModel m;
    m.flags = flags;
    m.wizardWidth = width;
    m.wizardHeight = height;
    // The header set below points into body_, so the bytes have to live in the fixture and not in
    // a local.
    body_ = qf::format::EncodeSetupHeader(m);
    setupPackage.header = PackageBody{body_.data(), uint32_t(body_.size())};
  }

  // Empties the thread's queue and tells whether a WM_QUIT was in it. PeekMessageW returns nonzero
  // for WM_QUIT too, so the loop runs on until nothing is left for a later window or test to find.
  static bool DrainMessages() {
    bool quit = false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) quit = true;
      DispatchMessageW(&msg);
    }
    return quit;
  }

  std::vector<uint8_t> body_;
};

TEST_F(MainWindow, ClassAnswersInstanceQuery) {
  WNDCLASSW wc{};
  ASSERT_TRUE(GetClassInfoW(runControl.hInstance, L"ViduViClass", &wc));
  EXPECT_EQ(wc.lpfnWndProc, &MainWindowProc);
  EXPECT_EQ(wc.style, UINT(CS_HREDRAW | CS_VREDRAW));
  EXPECT_EQ(wc.hbrBackground, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));

  runControl.instanceToken = 0xCAFEF00D;
  HWND w = CreateWindowExW(0, kMainWindowClass, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           runControl.hInstance, nullptr);
  ASSERT_NE(w, nullptr);
  // The cast compares the low 32 bits only, as this token is negative in a 32-bit LRESULT.
  EXPECT_EQ(uint32_t(SendMessageW(w, 0x8001, 1, 2)), 0xCAFEF00Du);
  EXPECT_EQ(SendMessageW(w, 0x8001, 2, 1), 0);
  DestroyWindow(w);
  EXPECT_TRUE(DrainMessages()) << "the end of the main window ends the run's message loop";
}

TEST_F(MainWindow, WizardWindowIsCentredAroundTheWizardArea) {
  UseHeader(0, 500, 360);
  ASSERT_TRUE(CreateMainWindow(WizardWindowParts()));
  HWND w = runControl.mainWindow;
  EXPECT_TRUE(IsWindowVisible(w));
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  // WS_POPUP and WS_THICKFRAME are in the mask so that the check also fails when either is set.
  EXPECT_EQ(DWORD(GetWindowLongW(w, GWL_STYLE)) & (style | WS_POPUP | WS_THICKFRAME), style);
  RECT expected{0, 0, 500, 360};
  AdjustWindowRectEx(&expected, style, FALSE, 0);
  int width = expected.right - expected.left, height = expected.bottom - expected.top;
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right - r.left, width);
  EXPECT_EQ(r.bottom - r.top, height);
  // expected.left is the frame's negative offset. With 3 pixels at each side, width is 506 and the
  // window starts at -3 + 259 = 256, its client area at 259.
  EXPECT_EQ(r.left, expected.left + (1024 - width) / 2);
  EXPECT_EQ(r.top, expected.top + (768 - height) / 2);
  RECT client;
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 500);
  EXPECT_EQ(client.bottom, 360);
  EXPECT_EQ(mainWindowState.halfScreenWidth, 512);
  EXPECT_EQ(mainWindowState.halfScreenHeight, 384);
}

TEST_F(MainWindow, WizardLargerThanScreenStartsAtTheEdge) {
  UseHeader(0, 1200, 900);
  ASSERT_TRUE(CreateMainWindow(WizardWindowParts()));
  RECT expected{0, 0, 1200, 900};
  AdjustWindowRectEx(&expected, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE, 0);
  RECT r;
  GetWindowRect(runControl.mainWindow, &r);
  // Plain centring would add a negative (1024 - width) / 2, at least 88 pixels off screen. Only
  // the frame's offset remains, which puts the client area's corner at 0, 0.
  EXPECT_EQ(r.left, expected.left);
  EXPECT_EQ(r.top, expected.top);
}

TEST_F(MainWindow, BackdropWindowStyles) {
  using namespace qf::format;
  struct Case {
    uint32_t flags;
    DWORD style;
  };
  const Case cases[] = {
      {HeaderFlags::FullScreenBackdrop, WS_POPUP | WS_CLIPCHILDREN},
      {HeaderFlags::FullScreenBackdrop | HeaderFlags::BackdropFramed, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN},
  };
  const DWORD mask = WS_POPUP | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
  for (const Case& c : cases) {
    UseHeader(c.flags, 500, 360);
    ASSERT_TRUE(CreateMainWindow(WizardWindowParts()));
    HWND w = runControl.mainWindow;
    EXPECT_EQ(DWORD(GetWindowLongW(w, GWL_STYLE)) & mask, c.style) << std::hex << c.flags;
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right - r.left, 1024);
    EXPECT_EQ(r.bottom - r.top, 768);
    DestroyWindow(w);
    EXPECT_EQ(runControl.mainWindow, nullptr);
    // Removes the quit message of this window before the next case creates another.
    DrainMessages();
  }
}

}  // namespace

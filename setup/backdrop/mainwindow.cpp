// The main window: class registration, creation and window procedure.
#include "backdrop/mainwindow.h"

#include "backdrop/paint.h"
#include "format/header.h"
#include "package/loader.h"
#include "package/messages.h"
#include "startup/runcontrol.h"
#include "sysapi/sysapi.h"

// The icon of the program (resource_ids.h of the resources).
constexpr int kSetupIconId = 800;

MainWindowState mainWindowState;

// Needs runControl.hInstance set and must succeed before CreateMainWindow, which finds the class
// by its name. Registering the same class twice in one process fails and answers false.
bool RegisterMainWindowClass() {
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = runControl.hInstance;
  wc.hIcon = sysApi.LoadIconW(runControl.hInstance, MAKEINTRESOURCEW(kSetupIconId));
  wc.hCursor = sysApi.LoadCursorW(nullptr, IDC_ARROW);
  // With the null brush, erasing paints nothing, so the background does not flash before WM_PAINT
  // draws.
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  wc.lpszClassName = kMainWindowClass;
  return sysApi.RegisterClassW(&wc) != 0;
}

bool CreateMainWindow() {
  using namespace qf::format;
  const SetupHeader header = PackageHeader();
  // Without a header body the flags count as 0, which leads to the captioned window with an empty
  // client area.
  const uint32_t flags = header.body ? header.Flags() : 0;
  DWORD style;
  int x = 0, y = 0, width, height;
  if (flags & HeaderFlags::FullScreenBackdrop) {
    style = (flags & HeaderFlags::BackdropFramed) ? (WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN)
                                                  : (WS_POPUP | WS_CLIPCHILDREN);
    if (flags & HeaderFlags::BackdropMaximized) style |= WS_MAXIMIZE;
    width = runControl.screenWidth;
    height = runControl.screenHeight;
  } else {
    style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT r{0, 0, header.body ? header.WizardWidth() : 0, header.body ? header.WizardHeight() : 0};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    // The adjusted rectangle starts left of and above zero, so the outer size is a difference:
    // left -3 and right 503 give 506 for a client width of 500.
    width = r.right - r.left;
    height = r.bottom - r.top;
    // A window wider than the screen makes this negative, as 640 and 800 give -80; it then counts
    // as 0.
    int dx = (runControl.screenWidth - width) / 2;
    int dy = (runControl.screenHeight - height) / 2;
    x = r.left + (dx < 0 ? 0 : dx);
    y = r.top + (dy < 0 ? 0 : dy);
  }
  HWND window = sysApi.CreateWindowExW(0, kMainWindowClass, GetMessageText(7, 0), style, x, y, width, height,
                                       nullptr, nullptr, runControl.hInstance, nullptr);
  if (!window) return false;
  // Messages sent during creation reach MainWindowProc before this is set.
  runControl.mainWindow = window;
  mainWindowState.halfScreenWidth = runControl.screenWidth / 2;
  mainWindowState.halfScreenHeight = runControl.screenHeight / 2;
  // The page host dialog (template 113 over a backdrop, 112 otherwise) is
  // created here once the page framework exists; until then the main window
  // stands alone.
  ShowWindow(window, SW_SHOWNORMAL);
  // Sends the pending WM_PAINT straight to the procedure, so the first drawing does not wait for a
  // message loop.
  UpdateWindow(window);
  return true;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      // The data test comes first because a paint can arrive with no package loaded. Otherwise
      // DefWindowProcW handles the message and validates the region, which stops the paint from
      // repeating.
      if (setupPackage.header.data && (PackageHeader().Flags() & qf::format::HeaderFlags::FullScreenBackdrop) &&
          !IsIconic(window)) {
        PaintBackdrop(window, PackageHeader(), setupPackage.backdropBitmap, setupPackage.backdropTitle,
                      setupPackage.backdropTitleStyle);
        return 0;
      }
      break;
    case kInstanceQueryMessage:
      // Both parameters must match before the token is given out; FindRunningInstance compares the
      // answer with its own.
      if (wParam == kInstanceQueryWParam && lParam == kInstanceQueryLParam)
        return LRESULT(runControl.instanceToken);
      break;
    case WM_NCDESTROY:
      // The run's message loop after the wizard ends with this window.
      if (runControl.mainWindow == window) runControl.mainWindow = nullptr;
      PostQuitMessage(0);
      break;
    default:
      break;
  }
  return sysApi.DefWindowProcW(window, message, wParam, lParam);
}

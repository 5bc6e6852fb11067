// The main window: class registration, creation and window procedure.
#include "ui/backdrop/mainwindow.h"

#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/uihooks.h"
#include "format/header.h"
#include "package/loader.h"
#include "package/messages.h"
#include "resources/resource_ids.h"
#include "ui/backdrop/paint.h"

// The icon of the program (resource_ids.h of the resources).
constexpr int kSetupIconId = 800;

// Shared by CreateMainWindow, which fills it, and MainWindowProc, which updates savedFocus. As a
// global it starts zeroed, so the focus handle and close action are null until set.
MainWindowState mainWindowState;

void ResetMainWindowStateForTests() {
  mainWindowState = MainWindowState{};
}

bool RegisterMainWindowClass() {
  WNDCLASSW wc{};
  // A change of size invalidates the whole client area, because gradient and bitmap placement
  // depend on its full width and height.
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = runControl.hInstance;
  wc.hIcon = sysApi.LoadIconW(runControl.hInstance, MAKEINTRESOURCEW(kSetupIconId));
  wc.hCursor = sysApi.LoadCursorW(nullptr, IDC_ARROW);
  // The null brush keeps Windows from erasing the area before WM_PAINT, which would flicker under
  // the backdrop.
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  wc.lpszClassName = kMainWindowClass;
  return sysApi.RegisterClassW(&wc) != 0;
}

bool CreateMainWindow(const MainWindowParts& parts) {
  using namespace qf::format;
  const SetupHeader header = PackageHeader();
  // Without a header body the flags are 0, which leads to the plain captioned window.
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
    // The frame size is the client area, so the borders and caption are added around it. If they
    // take 3 pixels at each side, a 500 wide frame gives left -3, right 503 and width 506.
    RECT r{0, 0, parts.frameWidth, parts.frameHeight};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    width = r.right - r.left;
    height = r.bottom - r.top;
    // Half the spare room goes on each side: 1024 - 506 gives dx 259, and x = -3 + 259 = 256. A
    // window larger than the screen gives a negative value, taken as 0.
    int dx = (runControl.screenWidth - width) / 2;
    int dy = (runControl.screenHeight - height) / 2;
    x = r.left + (dx < 0 ? 0 : dx);
    y = r.top + (dy < 0 ? 0 : dy);
  }
  HWND window = sysApi.CreateWindowExW(0, kMainWindowClass, GetMessageText(7, 0), style, x, y, width, height,
                                       nullptr, nullptr, runControl.hInstance, nullptr);
  if (!window) return false;
  // Stored before the page host is created, because parts.pageHostProc already runs inside
  // CreateDialogParamW and may read these values.
  runControl.mainWindow = window;
  mainWindowState.halfScreenWidth = runControl.screenWidth / 2;
  mainWindowState.halfScreenHeight = runControl.screenHeight / 2;
  mainWindowState.cancelFromOutside = parts.cancelFromOutside;
  const int hostTemplate = (flags & HeaderFlags::FullScreenBackdrop) ? QF_IDD_POPUP_HOST : QF_IDD_CHILD;
  HWND host = sysApi.CreateDialogParamW(runControl.hInstance, MAKEINTRESOURCEW(hostTemplate), window,
                                        parts.pageHostProc, 0);
  // DestroyWindow sends WM_NCDESTROY before it returns, and that handler clears
  // runControl.mainWindow again.
  if (!host) {
    DestroyWindow(window);
    return false;
  }
  runControl.pageHostWindow = host;
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return true;
}

// Cases that return have consumed the message; those that break still get the default handling.
// Messages arrive while CreateWindowExW is running, before runControl.mainWindow is set, so the
// window parameter is used instead.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      // The header data is tested before its flags are read. Any other paint goes to
      // DefWindowProcW, which validates the area; otherwise WM_PAINT would keep coming.
      if (setupPackage.header.data && (PackageHeader().Flags() & qf::format::HeaderFlags::FullScreenBackdrop) &&
          !IsIconic(window)) {
        PaintBackdrop(window, PackageHeader(), setupPackage.backdropBitmap, setupPackage.backdropTitle,
                      setupPackage.backdropTitleStyle);
        return 0;
      }
      break;
    case kInstanceQueryMessage:
      if (wParam == kInstanceQueryWParam && lParam == kInstanceQueryLParam)
        return LRESULT(runControl.instanceToken);
      if (wParam == kInstanceCheckWParam && lParam == kInstanceCheckLParam)
        return LRESULT(runControl.instanceCheck);
      break;
    // wParam is nonzero on activation in both messages, so it is passed on unchanged.
    case WM_ACTIVATEAPP:
      // The page host's caption follows the application's activation.
      if (runControl.pageHostWindow) sysApi.PostMessageW(runControl.pageHostWindow, WM_NCACTIVATE, wParam, 0);
      break;
    case WM_ACTIVATE:
      // A plain window does not keep its focus as a dialog does: the control
      // that had it gets it back when the window is active again (after a
      // message box, say), so that the keys keep working.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && runControl.pageHostWindow && IsChild(runControl.pageHostWindow, focus))
          mainWindowState.savedFocus = focus;
      }
      break;
    case WM_SETFOCUS:
      if (HWND host = runControl.pageHostWindow) {
        // The saved control may have gone with its page; IsChild then fails and the host itself
        // takes the focus.
        HWND focus = mainWindowState.savedFocus;
        SetFocus(focus && IsChild(host, focus) ? focus : host);
        return 0;
      }
      break;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of wParam internally, so they are masked off before
      // comparing.
      switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE:
        case SC_RESTORE:
          if (runControl.pageHostWindow) ShowWindow(runControl.pageHostWindow, SW_SHOWNORMAL);
          break;
        case SC_CLOSE:
          // The close box and Alt+F4 never close the window: they act as
          // the Cancel button of the page shown.
          if (!mainWindowState.cancelFromOutside || !mainWindowState.cancelFromOutside())
            PageResult = PageResultClose;
          // Returning here keeps DefWindowProcW from turning the command into WM_CLOSE, which
          // would destroy the window.
          return 0;
        default:
          break;
      }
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

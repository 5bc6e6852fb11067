// The main window of a wizard run: its class "ViduViClass", its creation and
// its window procedure. The class also identifies a running setup: a second
// start of the same executable finds the window and asks it for its instance
// token with kInstanceQueryMessage.
#pragma once
#include <windows.h>

#include <cstdint>

// The class name of the main window.
inline constexpr wchar_t kMainWindowClass[] = L"ViduViClass";

// The private question "which executable are you?": sent with wParam
// kInstanceQueryWParam and lParam kInstanceQueryLParam, it is answered with
// runControl.instanceToken.
constexpr UINT kInstanceQueryMessage = 0x8001;
constexpr WPARAM kInstanceQueryWParam = 1;
constexpr LPARAM kInstanceQueryLParam = 2;
// The second question, asked when the token matches: two paths can give the
// same token, so the setup that asks also compares a second digest of the
// path (runControl.instanceCheck).
constexpr WPARAM kInstanceCheckWParam = 3;
constexpr LPARAM kInstanceCheckLParam = 4;

// What the main window takes from the wizard that it holds: the size of the
// wizard's frame, the procedure of its page host, and what the close box does.
struct MainWindowParts {
  int frameWidth;             // the wizard area in pixels, scaled
  int frameHeight;
  DLGPROC pageHostProc;       // the page host dialog's procedure
  bool (*cancelFromOutside)();  // the close box and Alt+F4; false when nothing took it
};

// Window state that the pages read: half the screen size, stored when the main
// window is created (the page host is centred with it); the control that had
// the focus when the window was last deactivated; and the close box's action.
struct MainWindowState {
  int halfScreenWidth;
  int halfScreenHeight;
  HWND savedFocus;
  bool (*cancelFromOutside)();
};
extern MainWindowState mainWindowState;

// Every field back to zero, as at the start of the process (for tests).
void ResetMainWindowStateForTests();

// Registers the class with the module instance of runControl.hInstance, icon
// resource 800 of that module, the arrow cursor and no background brush.
// Answers whether the class was registered.
bool RegisterMainWindowClass();

// Creates the main window (runControl.mainWindow), full-screen for a backdrop
// or a captioned window sized to the wizard and centred on the screen, with
// the title message 7/0, and in it the wizard's page host
// (runControl.pageHostWindow: dialog 113 over a backdrop, 112 otherwise),
// and shows it. False when either cannot be created (the main window is
// then destroyed again). The close box acts through parts.cancelFromOutside;
// when that takes nothing (or is null), PageResult becomes 2.
bool CreateMainWindow(const MainWindowParts& parts);

// The class's window procedure.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

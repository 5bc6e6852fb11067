// The frame of the wizard inside the main window: the page host, the banner,
// the left panel and the button bar, the creation of controls from control
// records, and the drawing of bitmaps, etched lines and frames.
//
// Every frame window is a dialog of the program's own resources, placed in
// pixels. Each carries a window identifier of its own (FrameWindowId), so
// that the host and anything outside the process (the tests' driver) can
// tell them apart: GetDlgItem(pageHost, FrameWindowButtonBar) is the button
// bar, and the page being shown has FrameWindowPage + its page type.
#pragma once
#include <windows.h>

#include <cstdint>

#include "format/layout.h"
#include "ui/backdrop/mainwindow.h"
#include "ui/wizard/scale.h"

// Window identifiers of the page host's children.
enum FrameWindowId : int {
  FrameWindowBanner = 0x7001,
  FrameWindowLeftPanel = 0x7002,
  FrameWindowButtonBar = 0x7003,
  FrameWindowPage = 0x7100,  // + the page type
};

// The frame's windows, their brushes and the wizard font (process-wide; null
// when absent). Each brush belongs to its window; the banner's and the left
// panel's are replaced at every page.
struct FrameState {
  HWND banner;
  HWND leftPanel;
  HWND buttonBar;
  HFONT wizardFont;
  HBRUSH bannerBrush;
  HBRUSH leftPanelBrush;
  HBRUSH buttonBarBrush;
};
extern FrameState frameState;

// The frame back to the start of the process: windows that are left
// destroyed (each frees its brush), the font and any brush left deleted,
// every reference null (for tests).
void ResetFrameStateForTests();

// The wizard area and its button bar in pixels, scaled.
struct FrameSize {
  int width;
  int height;
  int buttonBarHeight;
};
FrameSize WizardFrameSize();

// What the main window (ui/backdrop/mainwindow.h) takes from the wizard: the
// frame size, PageHostProc and PostCancelToButtonBar.
MainWindowParts WizardWindowParts();

// The layout of a page type, false when the package has none for it.
bool PageLayoutOf(int pageType, qf::format::PageLayoutView* out);

// A solid brush of colour, or of the system colour systemColour when colour
// is kNoColor.
HBRUSH CreateLayoutBrush(uint32_t colour, int systemColour);

// The answer of a frame window to WM_CTLCOLOR...: the default handling (0)
// when background and text are both kNoColor; otherwise the text colour
// (unless kNoColor), the background colour (unless kNoColor) and the brush.
INT_PTR AnswerControlColour(HDC dc, uint32_t background, uint32_t text, HBRUSH brush);

// The banner and the left panel for the page of wizardState.currentPageType:
// new brushes, the banner's controls and texts, their places, shown or hidden.
void ShowFrameForPage();

// Draws a bitmap at its own size at the top-left corner of rectangle
// (optionally with a 1-pixel sunken frame on its border pixels) and an
// etched line in lineRectangle: a vertical one when the rectangle is exactly
// 2 pixels wide, else a horizontal one. bitmap and lineRectangle may be
// null. colour gives the shades (kNoColor: the system's shadow and
// highlight; else colour halved and white).
void DrawDecoration(HDC dc, const qf::format::PackedDib* bitmap, const RECT* rectangle,
                    const RECT* lineRectangle, uint32_t colour, bool framed);

// Cancel from outside the button bar (the close box, Alt+F4): posts the
// bar's Cancel command, so that it acts as the Cancel button on every page.
// False when there is no button bar.
bool PostCancelToButtonBar();

// Replaces the banner title that the frame shows for the current page (bold
// unless the text brings its own markup).
void ShowBannerTitle(const wchar_t* title);

INT_PTR CALLBACK PageHostProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK ButtonBarProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK BannerProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK LeftPanelProc(HWND, UINT, WPARAM, LPARAM);

// The frame of the wizard inside the main window: the page host, the banner,
// the left panel and the button bar, the creation of controls from control
// records, and the drawing of bitmaps, etched lines and frames.
#pragma once
#include <windows.h>

#include <cstdint>

#include "format/layout.h"

// The frame's windows and the wizard font (process-wide; null when absent).
struct FrameState {
  HWND banner;
  HWND leftPanel;
  HWND buttonBar;
  HFONT wizardFont;
};
extern FrameState frameState;

// The layout of a page type, false when the package has none for it.
bool PageLayoutOf(int pageType, qf::format::PageLayoutView* out);

// Creates the windows of count control records as children of parent;
// colourA is the background of label-like rich text, colourB of editable rich
// text.
void CreateControls(HWND parent, const qf::format::ControlRecordList& records, uint32_t colourA,
                    uint32_t colourB);

INT_PTR CALLBACK PageHostProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK ButtonBarProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK BannerProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK LeftPanelProc(HWND, UINT, WPARAM, LPARAM);

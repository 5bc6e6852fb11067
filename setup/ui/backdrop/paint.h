// The painting of the full-screen backdrop: its solid colour or gradient, the
// bitmap chosen for the screen size and the title with its shadow, drawn off
// screen and copied to the window in one piece.
#pragma once
#include <windows.h>

#include "format/header.h"
#include "package/loader.h"

// Paints the window in answer to WM_PAINT (BeginPaint to EndPaint) from the
// header's backdrop colours and flags, the BackdropBitmap, BackdropTitle and
// BackdropTitleStyle bodies (any of them may be empty: no bitmap, no title).
// On displays of 8 bits or fewer it selects and realises a palette: the
// bitmap's own for an 8-bit bitmap, a halftone palette otherwise. When no
// off-screen bitmap can be made it draws on the window directly.
void PaintBackdrop(HWND window, const qf::format::SetupHeader& header, const PackageBody& bitmap,
                   const PackageBody& title, const PackageBody& titleStyle);

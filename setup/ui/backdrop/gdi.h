// Drawing helpers shared by the backdrop and the wizard's frame windows: the
// palette made from an 8-bit bitmap's colour table, the solid rectangle fill
// used for lines and frames, and a LOGFONTW from its stored form.
#pragma once
#include <windows.h>

#include "format/bytes.h"

// The palette of an 8-bit bitmap (bitmapInfo: a BITMAPINFOHEADER followed by
// its colour table); null for other depths or when memory is short. On an
// 8-bit palette device the first and last ten entries are the system's.
HPALETTE CreateDibPalette(HDC dc, const BITMAPINFO* bitmapInfo);

// Fills the rectangle with a solid colour (0x00BBGGRR) without a brush.
void FillSolidRect(HDC dc, int x, int y, int width, int height, COLORREF colour);

// The LOGFONTW that a package stores (the wizard font, the backdrop title's).
void LogFontFromView(const qf::format::LogFontView& view, LOGFONTW* out);

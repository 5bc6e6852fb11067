// Drawing helpers shared by the backdrop and the wizard's frame windows: the
// palette made from an 8-bit bitmap's colour table and the solid rectangle
// fill used for lines and frames.
#pragma once
#include <windows.h>

// The palette of an 8-bit bitmap (bitmapInfo: a BITMAPINFOHEADER followed by
// its colour table); null for other depths or when memory is short. On an
// 8-bit palette device the first and last ten entries are the system's.
HPALETTE CreateDibPalette(HDC dc, const BITMAPINFO* bitmapInfo);

// Fills the rectangle with a solid colour (0x00BBGGRR) without a brush.
void FillSolidRect(HDC dc, int x, int y, int width, int height, COLORREF colour);

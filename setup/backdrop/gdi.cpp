// Drawing helpers shared by the backdrop and the wizard's frame windows.
#include "backdrop/gdi.h"

#include "engine/memory.h"

namespace {
constexpr int kPaletteEntries = 256;
constexpr int kSystemEntries = 10;  // reserved at each end of a system palette
}  // namespace

HPALETTE CreateDibPalette(HDC dc, const BITMAPINFO* bitmapInfo) {
  if (!bitmapInfo || bitmapInfo->bmiHeader.biBitCount != 8) return nullptr;
  const size_t bytes = sizeof(LOGPALETTE) + (kPaletteEntries - 1) * sizeof(PALETTEENTRY);
  LOGPALETTE* palette = static_cast<LOGPALETTE*>(AllocateBytes(bytes));
  if (!palette) return nullptr;
  palette->palVersion = 0x300;
  palette->palNumEntries = kPaletteEntries;
  // The colour table has biClrUsed entries, or all 256 when that is 0.
  DWORD used = bitmapInfo->bmiHeader.biClrUsed;
  if (used == 0 || used > DWORD(kPaletteEntries)) used = kPaletteEntries;
  for (int i = 0; i < kPaletteEntries; ++i) {
    PALETTEENTRY& e = palette->palPalEntry[i];
    if (DWORD(i) < used) {
      const RGBQUAD& q = bitmapInfo->bmiColors[i];
      e.peRed = q.rgbRed;
      e.peGreen = q.rgbGreen;
      e.peBlue = q.rgbBlue;
    } else {
      e.peRed = e.peGreen = e.peBlue = 0;
    }
    e.peFlags = (i < kSystemEntries || i >= kPaletteEntries - kSystemEntries) ? PC_NOCOLLAPSE : 0;
  }
  if (dc && GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL) == 8 &&
      (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
    GetSystemPaletteEntries(dc, 0, kSystemEntries, palette->palPalEntry);
    GetSystemPaletteEntries(dc, kPaletteEntries - kSystemEntries, kSystemEntries,
                            palette->palPalEntry + kPaletteEntries - kSystemEntries);
  }
  HPALETTE result = CreatePalette(palette);
  FreeBytes(palette);
  return result;
}

void FillSolidRect(HDC dc, int x, int y, int width, int height, COLORREF colour) {
  RECT r{x, y, x + width, y + height};
  COLORREF old = SetBkColor(dc, colour);
  // No text: ETO_OPAQUE paints the rectangle in the background colour.
  ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  SetBkColor(dc, old);
}

// Drawing helpers shared by the backdrop and the wizard's frame windows.
#include "ui/backdrop/gdi.h"

#include "base/memory.h"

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

void LogFontFromView(const qf::format::LogFontView& view, LOGFONTW* out) {
  *out = LOGFONTW{};
  out->lfHeight = view.height;
  out->lfWidth = view.width;
  out->lfEscapement = view.escapement;
  out->lfOrientation = view.orientation;
  out->lfWeight = view.weight;
  out->lfItalic = view.italic;
  out->lfUnderline = view.underline;
  out->lfStrikeOut = view.strikeOut;
  out->lfCharSet = view.charSet;
  out->lfOutPrecision = view.outPrecision;
  out->lfClipPrecision = view.clipPrecision;
  out->lfQuality = view.quality;
  out->lfPitchAndFamily = view.pitchAndFamily;
  // faceLength stops before the first zero; a full 32 units get the last
  // one replaced, as the face name must end within its field.
  size_t n = view.faceName ? view.faceLength : 0;
  if (n >= qf::format::kLogFontFaceUnits) n = qf::format::kLogFontFaceUnits - 1;
  for (size_t i = 0; i < n; ++i) out->lfFaceName[i] = wchar_t(view.FaceAt(i));
  out->lfFaceName[n] = 0;
}

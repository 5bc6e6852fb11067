// The painting of the full-screen backdrop: background (solid, gradient rows
// or dithered gradient bands), the bitmap (tiled, stretched or placed) and
// the title with its shadow, through an off-screen bitmap when one can be
// made.
#include "ui/backdrop/paint.h"

#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "format/backdrop.h"
#include "ui/backdrop/backdropmath.h"
#include "ui/backdrop/gdi.h"

namespace {

namespace HeaderFlags = qf::format::HeaderFlags;

// What the three layers are drawn from, read once per paint.
struct Backdrop {
  uint32_t flags;
  uint32_t colour1;
  uint32_t colour2;
  bool rows;  // the gradient row by row instead of dithered bands
  // The bitmap; info is null without one.
  const BITMAPINFO* info;
  const void* pixels;
  int width;
  int height;
  // The title; text is null without a title or without its style.
  const wchar_t* text;
  qf::format::BackdropTitleStyleView style;
};

void FillWithBrush(HDC dc, const RECT& r, HBRUSH brush) {
  if (brush) FillRect(dc, &r, brush);
}

// One 24-bit 8 x 8 pattern bitmap: header and pixels in one block, as
// CreateDIBPatternBrushPt takes them.
struct DitherPattern {
  BITMAPINFOHEADER header;
  uint8_t pixels[kDitherPatternBytes];
};

void DrawBackground(HDC dc, const Backdrop& b, const RECT& update, int width, int height) {
  if (!(b.flags & HeaderFlags::BackdropGradient)) {
    HBRUSH brush = CreateSolidBrush(b.colour1);
    FillWithBrush(dc, update, brush);
    if (brush) DeleteObject(brush);
    return;
  }
  if (b.rows) {
    // One solid row at a time, a new brush only where the colour changes.
    HBRUSH brush = nullptr;
    uint32_t brushColour = 0;
    for (int y = update.top; y <= update.bottom; ++y) {
      const uint32_t colour = GradientRowColour(b.colour1, b.colour2, y, height);
      if (!brush || colour != brushColour) {
        if (brush) DeleteObject(brush);
        brush = CreateSolidBrush(colour);
        brushColour = colour;
      }
      FillWithBrush(dc, RECT{update.left, y, update.right, y + 1}, brush);
    }
    if (brush) DeleteObject(brush);
    return;
  }
  // Dithered bands of 8 rows over the whole height; each band mixes the
  // colours of the 64 gradient rows from its top.
  DitherPattern pattern{};
  pattern.header.biSize = sizeof(BITMAPINFOHEADER);
  pattern.header.biWidth = 8;
  pattern.header.biHeight = 8;
  pattern.header.biPlanes = 1;
  pattern.header.biBitCount = 24;
  pattern.header.biSizeImage = kDitherPatternBytes;
  for (int top = 0; top < height; top += kDitherBandHeight) {
    uint32_t colours[8];
    DitherBandColours(b.colour1, b.colour2, top, height, colours);
    DitherPatternPixels(colours, pattern.pixels);
    HBRUSH brush = CreateDIBPatternBrushPt(&pattern, DIB_RGB_COLORS);
    FillWithBrush(dc, RECT{0, top, width, top + kDitherBandHeight}, brush);
    if (brush) DeleteObject(brush);
  }
}

void CopyBitmap(HDC dc, const Backdrop& b, int x, int y, int width, int height) {
  StretchDIBits(dc, x, y, width, height, 0, 0, b.width, b.height, b.pixels, b.info, DIB_RGB_COLORS, SRCCOPY);
}

void DrawBitmap(HDC dc, const Backdrop& b, int width, int height) {
  if (b.flags & HeaderFlags::BackdropImageTile) {
    const int rows = TileCount(height, b.height), columns = TileCount(width, b.width);
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns; ++i) CopyBitmap(dc, b, i * b.width, j * b.height, b.width, b.height);
  } else if (b.flags & HeaderFlags::BackdropImageStretch) {
    if (width == b.width && height == b.height) {
      CopyBitmap(dc, b, 0, 0, b.width, b.height);
      return;
    }
    // HALFTONE needs the brush origin set after the mode.
    const int oldMode = SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    CopyBitmap(dc, b, 0, 0, width, height);
    if (oldMode) SetStretchBltMode(dc, oldMode);
    SetBrushOrgEx(dc, 0, 0, nullptr);
  } else {
    const BitmapPlace at = PlaceBackdropBitmap(b.flags, width, height, b.width, b.height);
    CopyBitmap(dc, b, at.x, at.y, b.width, b.height);
  }
}

// The title and, 4 pixels right of and below it, its shadow, in rectangles
// measured from the screen (not the window) as it is at this moment.
void DrawTitle(HDC dc, const Backdrop& b) {
  if (!b.text) return;
  LOGFONTW logFont;
  LogFontFromView(b.style.font, &logFont);
  HFONT font = sysApi.CreateFontIndirectW(&logFont);
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  UINT format = DT_NOPREFIX | DT_NOCLIP;
  if (b.style.rightAligned) format |= DT_RIGHT;
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  RECT shadow{14, 14, screenWidth - 14, screenHeight - 14};
  SetTextColor(dc, b.style.shadowColor);
  sysApi.DrawTextW(dc, b.text, -1, &shadow, format);
  RECT title{10, 10, screenWidth - 14, screenHeight - 14};
  SetTextColor(dc, b.style.textColor);
  sysApi.DrawTextW(dc, b.text, -1, &title, format);
  if (font) {
    SelectObject(dc, oldFont);
    DeleteObject(font);
  }
}

void DrawLayers(HDC dc, const Backdrop& b, const RECT& update, int width, int height) {
  DrawBackground(dc, b, update, width, height);
  if (b.info) DrawBitmap(dc, b, width, height);
  DrawTitle(dc, b);
}

Backdrop ReadBackdrop(const qf::format::SetupHeader& header, const PackageBody& bitmap,
                      const PackageBody& title, const PackageBody& titleStyle) {
  Backdrop b{};
  b.flags = header.Flags();
  b.colour1 = header.BackdropColor1();
  b.colour2 = header.BackdropColor2();
  // The loader has checked every body; the views only find the pieces.
  qf::format::PackedDib dib;
  if (bitmap.data && qf::format::ValidateBackdropBitmap(bitmap.data, bitmap.size, &dib).ok()) {
    b.info = reinterpret_cast<const BITMAPINFO*>(dib.header);
    b.pixels = dib.pixels;
    b.width = dib.Width;
    b.height = dib.Height;
  }
  qf::format::Utf16Text text;
  if (title.data && qf::format::ReadBackdropTitle(title.data, title.size, text).ok() && !text.Empty() &&
      titleStyle.data && qf::format::ReadBackdropTitleStyle(titleStyle.data, titleStyle.size, b.style).ok())
    b.text = reinterpret_cast<const wchar_t*>(title.data);
  return b;
}

}  // namespace

void PaintBackdrop(HWND window, const qf::format::SetupHeader& header, const PackageBody& bitmap,
                   const PackageBody& title, const PackageBody& titleStyle) {
  Backdrop b = ReadBackdrop(header, bitmap, title, titleStyle);
  RECT client;
  GetClientRect(window, &client);
  const int width = client.right, height = client.bottom;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (!dc) return;
  const int bitsPerPixel = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
  b.rows = GradientUsesRows(bitsPerPixel, runControl.isNT4);

  // A palette display shows the bitmap's own colours, or a halftone spread
  // for gradients and deeper bitmaps.
  HPALETTE palette = nullptr, oldPalette = nullptr;
  if (bitsPerPixel <= 8) {
    if (b.info && b.info->bmiHeader.biBitCount == 8) palette = CreateDibPalette(dc, b.info);
    if (!palette) palette = CreateHalftonePalette(dc);
    if (palette) {
      oldPalette = SelectPalette(dc, palette, FALSE);
      RealizePalette(dc);
    }
  }

  HDC memory = CreateCompatibleDC(dc);
  HBITMAP canvas = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
  if (canvas) {
    HGDIOBJ oldCanvas = SelectObject(memory, canvas);
    // The off-screen picture maps its colours through the same palette as
    // the window, or the copy would bring the default colours along.
    HPALETTE oldMemoryPalette = palette ? SelectPalette(memory, palette, FALSE) : nullptr;
    if (palette) RealizePalette(memory);
    DrawLayers(memory, b, ps.rcPaint, width, height);
    BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
           ps.rcPaint.bottom - ps.rcPaint.top, memory, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
    if (palette) SelectPalette(memory, oldMemoryPalette, TRUE);
    SelectObject(memory, oldCanvas);
    DeleteObject(canvas);
  } else {
    DrawLayers(dc, b, ps.rcPaint, width, height);
  }
  if (memory) DeleteDC(memory);

  if (palette) {
    SelectPalette(dc, oldPalette, TRUE);
    DeleteObject(palette);
  }
  EndPaint(window, &ps);
}

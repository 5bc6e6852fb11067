// Checks and readers of the backdrop chunks, and the choice of the bitmap by
// screen size.
#include "format/backdrop.h"

namespace qf::format {

// Reads and checks the bodies of the backdrop chunks and picks a bitmap for a screen. The
// validators test lengths before they read fields, and answer a fault text with a byte position,
// or Sound(). ChooseBackdropBitmap() makes no checks of its own, so its body must have passed
// ValidateBackdropSizes() first.
Validation ValidateBackdropSizes(const uint8_t* body, size_t size) {
  if (size < kBackdropSizesHeaderSize) return Fault(BackdropFault::SizesNoCount, 0);
  int32_t count = int32_t(LoadU32(body));
  if (count < 0) return Fault(BackdropFault::SizesNegative, 0);
  // Computed in 64 bits, so a count of 0x7FFFFFFF cannot wrap to a small size.
  uint64_t need = kBackdropSizesHeaderSize + uint64_t(count) * kBackdropSizeEntrySize;
  if (need > size) return Fault(BackdropFault::SizesPastEnd, kBackdropSizesHeaderSize);
  if (need < size) return Fault(BackdropFault::SizesTrailing, size_t(need));
  return Sound();
}

int32_t ChooseBackdropBitmap(const BackdropSizes& sizes, int32_t screenWidth, int32_t screenHeight) {
  int32_t count = sizes.Count();
  int32_t chosen = -1;
  int32_t cw = 0, ch = 0;  // the chosen entry's size
  // For a 1024 x 768 screen and the sizes 640 x 480, 800 x 600, 1280 x 1024 and 1152 x 864, chosen
  // goes 0, 1, 2, 3: the larger one that fits, then one that covers the screen, then a smaller one
  // that still does.
  for (int32_t i = 0; i < count; ++i) {
    int32_t w = sizes.Width(i), h = sizes.Height(i);
    if (w == screenWidth && h == screenHeight) return i;
    bool take;
    if (chosen < 0) {
      take = true;
    } else if (w < screenWidth && h < screenHeight) {
      take = w > cw && h > ch;  // a larger one that still fits
    } else {
      take = (w < cw && h < ch) || (cw < screenWidth && ch < screenHeight);
    }
    if (take) {
      chosen = i;
      cw = w;
      ch = h;
    }
  }
  return chosen;
}

Validation ValidateBackdropBitmap(const uint8_t* body, size_t size, PackedDib* out) {
  if (size < kBitmapFileHeaderSize || body[0] != 'B' || body[1] != 'M')
    return Fault(BackdropFault::NotBitmapFile, 0);
  PackedDib dib;
  BitmapFault f = ViewPackedDib(ByteView(body, size), kBitmapFileHeaderSize, &dib);
  if (f != BitmapFault::None) return Fault(BitmapFaultText(f), kBitmapFileHeaderSize);
  if (dib.Height < 0) return Fault(BackdropFault::TopDown, kBitmapFileHeaderSize + 8);
  if (LoadU32(body + kBitmapFilePixelOffsetField) != uint64_t(dib.pixels - body))
    return Fault(BackdropFault::PixelOffsetMismatch, kBitmapFilePixelOffsetField);
  if (out) *out = dib;
  return Sound();
}

Validation ReadBackdropTitle(const uint8_t* body, size_t size, Utf16Text& title) {
  ByteView v(body, size);
  title = ReadUtf16Text(v);
  return v.failed ? Fault(BackdropFault::TitlePastEnd, 0) : Sound();
}

Validation ReadBackdropTitleStyle(const uint8_t* body, size_t size, BackdropTitleStyleView& out) {
  ByteView v(body, size);
  if (!v.Has(kBackdropTitleStyleSize)) return Fault(BackdropFault::StyleTruncated, 0);
  out.shadowColor = v.U32();
  out.textColor = v.U32();
  out.rightAligned = v.U32();
  ReadLogFont(v, out.font);
  // The face name starts after three 4-byte fields and 28 bytes of LOGFONTW, so the fault is
  // placed at byte 40.
  if (out.font.faceLength >= kLogFontFaceUnits) return Fault(BackdropFault::FaceNotTerminated, 12 + 28);
  return Sound();
}

}  // namespace qf::format

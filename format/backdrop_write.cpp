// Encoders and decoders of the backdrop chunks, and the conversion of an
// ordinary .bmp file into the backdrop's bitmap form.
#include "format/backdrop_write.h"

#include <string>

namespace qf::format {

namespace {

// Turns models of the backdrop chunks into bodies and back, and reads ordinary .bmp files into the
// same bitmap model. The decoders first run the checks of format/backdrop.h and throw FormatError
// through Fail() when one finds a fault. EncodeBackdropBitmap() puts its own result through the
// same check before returning it. ReadBmpFile() gives rows stored bottom-up with a positive
// height, the form EncodeBackdropBitmap() takes.
[[noreturn]] void Fail(const char* what, const Validation& v) {
  throw FormatError(std::string(what) + ": " + v.fault + " (at byte " + std::to_string(v.at) + ")");
}

bool KnownDepth(uint16_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 units of 4
// bytes, so 16 bytes. The 64-bit arithmetic keeps a large width from wrapping.
uint64_t RowBytes(int32_t width, uint16_t bits) {
  return ((uint64_t(uint32_t(width)) * bits + 31) / 32) * 4;
}

}  // namespace

// ---- BackdropSizes ------------------------------------------------------------

Bytes EncodeBackdropSizes(const std::vector<BackdropSizeModel>& sizes) {
  // The count is read back as a signed 32-bit number, where a larger one would come out negative.
  if (sizes.size() > 0x7FFFFFFF) throw FormatError("BackdropSizes: too many entries");
  Bytes b;
  PutU32(b, uint32_t(sizes.size()));
  for (const BackdropSizeModel& s : sizes) {
    PutU32(b, uint32_t(s.width));
    PutU32(b, uint32_t(s.height));
  }
  return b;
}

std::vector<BackdropSizeModel> DecodeBackdropSizes(std::span<const uint8_t> body) {
  Validation v = ValidateBackdropSizes(body.data(), body.size());
  if (!v.ok()) Fail("BackdropSizes", v);
  BackdropSizes view{body.data()};
  std::vector<BackdropSizeModel> out;
  for (int32_t i = 0; i < view.Count(); ++i) out.push_back({view.Width(i), view.Height(i)});
  return out;
}

// ---- BackdropBitmap -------------------------------------------------------------

Bytes EncodeBackdropBitmap(const BackdropBitmapModel& m) {
  auto fail = [](const std::string& why) { throw FormatError("BackdropBitmap: " + why); };
  if (m.width <= 0 || m.height <= 0) fail("width and height must be positive");
  if (!KnownDepth(m.bitCount)) fail(std::to_string(m.bitCount) + " bits per pixel is not supported");
  // Depths above 8 bits do not need a table but may carry one of up to 256 entries.
  size_t maxColours = m.bitCount <= 8 ? (size_t(1) << m.bitCount) : 256;
  if (m.colourTable.size() > maxColours)
    fail("the colour table has more entries than the bit depth addresses");
  if (m.bitCount <= 8 && m.colourTable.empty())
    fail("a bitmap of 8 or fewer bits per pixel needs a colour table");
  if (m.compression == BitmapRgb) {
    uint64_t need = RowBytes(m.width, m.bitCount) * uint64_t(m.height);
    if (need != m.pixels.size())
      fail(std::to_string(m.pixels.size()) + " pixel bytes given, " + std::to_string(need) + " needed for " +
           std::to_string(m.width) + " x " + std::to_string(m.height) + " at " + std::to_string(m.bitCount) +
           " bits");
  } else if (m.pixels.empty()) {
    fail("run-length data are empty");
  }
  // The pixels follow the table directly: with 256 colours they start at 14 + 40 + 4 * 256 = 1078.
  // ValidateBackdropBitmap() refuses a different offset.
  uint64_t offset = kBitmapFileHeaderSize + kBitmapInfoHeaderSize + 4 * uint64_t(m.colourTable.size());
  uint64_t total = offset + m.pixels.size();
  if (total > 0x7FFFFFFF) fail("larger than 2 GiB");
  Bytes b;
  b.reserve(size_t(total));
  PutU8(b, 'B');
  PutU8(b, 'M');
  PutU32(b, uint32_t(total));  // file size
  PutU32(b, 0);                // reserved
  PutU32(b, uint32_t(offset));
  PutU32(b, kBitmapInfoHeaderSize);
  PutU32(b, uint32_t(m.width));
  PutU32(b, uint32_t(m.height));
  PutU16(b, 1);  // planes
  PutU16(b, m.bitCount);
  PutU32(b, m.compression);
  PutU32(b, uint32_t(m.pixels.size()));  // image size
  PutU32(b, uint32_t(m.xPixelsPerMeter));
  PutU32(b, uint32_t(m.yPixelsPerMeter));
  PutU32(b, uint32_t(m.colourTable.size()));  // colours used
  PutU32(b, 0);                               // important colours: all
  for (uint32_t c : m.colourTable) PutU32(b, c);
  PutBytes(b, m.pixels);
  // Refuses now what the reader would refuse later, so a body that DecodeBackdropBitmap() could
  // not take is not returned.
  Validation v = ValidateBackdropBitmap(b.data(), b.size());
  if (!v.ok()) Fail("BackdropBitmap", v);
  return b;
}

BackdropBitmapModel DecodeBackdropBitmap(std::span<const uint8_t> body) {
  PackedDib dib;
  Validation v = ValidateBackdropBitmap(body.data(), body.size(), &dib);
  if (!v.ok()) Fail("BackdropBitmap", v);
  BackdropBitmapModel m;
  m.width = dib.Width;
  m.height = dib.Height;
  m.bitCount = dib.BitCount;
  m.compression = dib.Compression;
  // Byte offsets in the 40-byte header, where EncodeBackdropBitmap() writes the two resolutions.
  m.xPixelsPerMeter = int32_t(LoadU32(dib.header + 24));
  m.yPixelsPerMeter = int32_t(LoadU32(dib.header + 28));
  const uint8_t* table = dib.header + kBitmapInfoHeaderSize;
  for (uint32_t i = 0; i < dib.ColorCount; ++i) m.colourTable.push_back(LoadU32(table + 4 * i));
  m.pixels.assign(dib.pixels, dib.pixels + dib.PixelBytes);
  return m;
}

BackdropBitmapModel ReadBmpFile(std::span<const uint8_t> file) {
  auto fail = [](const std::string& why) { throw FormatError("bitmap file: " + why); };
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') fail("not a bitmap file (no \"BM\" at the start)");
  ByteView v(file.data(), file.size());
  // Passes over the signature, file size and reserved field to the pixel offset at byte 10; the
  // information header's size follows at byte 14.
  v.Skip(10);
  uint32_t pixelOffset = v.U32();
  uint32_t infoSize = v.U32();
  if (v.failed) fail("the file ends inside its headers");
  // The longer headers begin with the same fields as the 40-byte one, so one reading order serves
  // them.
  if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
    fail("an information header of " + std::to_string(infoSize) + " bytes is not supported");
  if (!v.Has(infoSize - 4)) fail("the file ends inside its headers");
  BackdropBitmapModel m;
  m.width = int32_t(v.U32());
  int32_t height = int32_t(v.U32());
  uint16_t planes = v.U16();
  m.bitCount = v.U16();
  uint32_t compression = v.U32();
  uint32_t sizeImage = v.U32();
  m.xPixelsPerMeter = int32_t(v.U32());
  m.yPixelsPerMeter = int32_t(v.U32());
  uint32_t clrUsed = v.U32();
  if (planes != 1) fail("the plane count is not 1");
  if (!KnownDepth(m.bitCount)) fail(std::to_string(m.bitCount) + " bits per pixel is not supported");
  // INT32_MIN has no positive counterpart in 32 bits, so negating it below would overflow.
  if (m.width <= 0 || height == 0 || height == INT32_MIN) fail("the width or height is not usable");
  bool topDown = height < 0;
  m.height = topDown ? -height : height;

  size_t tableStart = kBitmapFileHeaderSize + infoSize;
  if (compression == 3 && (m.bitCount == 16 || m.bitCount == 32)) {
    // Bit fields in the standard layout are the same as no compression.
    ByteView masks(file.data(), file.size());
    // Byte 54 holds the masks in both layouts: right after a 40-byte header, or inside a longer
    // one.
    masks.Seek(kBitmapFileHeaderSize + 40);
    uint32_t r = masks.U32(), g = masks.U32(), bl = masks.U32();
    if (masks.failed) fail("the file ends inside its colour masks");
    bool standard = m.bitCount == 16 ? (r == 0x7C00 && g == 0x03E0 && bl == 0x001F)
                                     : (r == 0xFF0000 && g == 0x00FF00 && bl == 0x0000FF);
    if (!standard) fail("colour masks other than the standard layout are not supported");
    // With a 40-byte header the masks lie outside it, so the colour table moves from byte 54 to
    // 66.
    if (infoSize == 40) tableStart += 12;
    m.compression = BitmapRgb;
  } else if (compression == BitmapRgb || (compression == BitmapRle8 && m.bitCount == 8) ||
             (compression == BitmapRle4 && m.bitCount == 4)) {
    m.compression = compression;
    // Run-length data have no fixed row size, so the row-by-row flip below could not find the
    // rows.
    if (compression != BitmapRgb && topDown) fail("run-length coded bitmaps cannot be stored top-down");
  } else {
    fail("compression " + std::to_string(compression) + " is not supported");
  }

  uint32_t addressable = m.bitCount <= 8 ? (1u << m.bitCount) : 0;
  // Zero colours used means the full table: 256 entries at 8 bits, 2 at 1 bit, and none above 8
  // bits.
  uint32_t colours = clrUsed ? clrUsed : addressable;
  if (colours > (addressable ? addressable : 256u)) fail("the colour table has too many entries");
  if (tableStart + uint64_t(colours) * 4 > file.size())
    fail("the colour table runs past the end of the file");
  for (uint32_t i = 0; i < colours; ++i) m.colourTable.push_back(LoadU32(file.data() + tableStart + 4 * i));

  uint64_t row = RowBytes(m.width, m.bitCount);
  // The size of run-length data cannot be computed from the dimensions, so the header's image size
  // is taken, and zero is refused below.
  uint64_t pixels = m.compression == BitmapRgb ? row * uint64_t(m.height) : sizeImage;
  // The offset is tested before it is subtracted, so the difference cannot wrap.
  if (pixels == 0 || pixelOffset > file.size() || pixels > file.size() - pixelOffset)
    fail("the pixel data run past the end of the file");
  const uint8_t* p = file.data() + pixelOffset;
  if (!topDown) {
    m.pixels.assign(p, p + pixels);
  } else {
    m.pixels.reserve(size_t(pixels));
    // A top-down file starts with the top row, so copying from the last row to the first turns it
    // over: with 3 rows the order is 2, 1, 0.
    for (int64_t y = m.height - 1; y >= 0; --y)
      m.pixels.insert(m.pixels.end(), p + row * y, p + row * (y + 1));
  }
  return m;
}

// ---- BackdropTitle and BackdropTitleStyle ---------------------------------------------

Bytes EncodeBackdropTitle(const std::u16string& title) {
  // The chunk text ends at its first zero, so one inside would cut the title short when it is read
  // back.
  if (title.find(u'\0') != std::u16string::npos)
    throw FormatError("BackdropTitle: the text contains a zero character");
  Bytes b;
  PutText(b, title);
  return b;
}

std::u16string DecodeBackdropTitle(std::span<const uint8_t> body) {
  Utf16Text t;
  Validation v = ReadBackdropTitle(body.data(), body.size(), t);
  if (!v.ok()) Fail("BackdropTitle", v);
  return TextToString(t);
}

Bytes EncodeBackdropTitleStyle(const BackdropTitleStyleModel& style) {
  Bytes b;
  PutU32(b, style.shadowColor);
  PutU32(b, style.textColor);
  PutU32(b, style.rightAligned);
  PutLogFont(b, style.font);
  return b;
}

// A body longer than the record is accepted, since the check asks for at least its size; the extra
// bytes do not reach the model.
BackdropTitleStyleModel DecodeBackdropTitleStyle(std::span<const uint8_t> body) {
  BackdropTitleStyleView style;
  Validation v = ReadBackdropTitleStyle(body.data(), body.size(), style);
  if (!v.ok()) Fail("BackdropTitleStyle", v);
  return {style.shadowColor, style.textColor, style.rightAligned, LogFontFromView(style.font)};
}

}  // namespace qf::format

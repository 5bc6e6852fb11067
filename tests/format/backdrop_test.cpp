// The backdrop chunks: the sizes and the choice of bitmap by screen size, the
// bitmap file image and its checks, the conversion of ordinary .bmp files,
// and the title and its style.
#include "format/backdrop.h"

#include <gtest/gtest.h>

#include "format/backdrop_write.h"

using namespace qf::format;

namespace {

int32_t Choose(const std::vector<BackdropSizeModel>& sizes, int32_t w, int32_t h) {
  Bytes b = EncodeBackdropSizes(sizes);
  EXPECT_TRUE(ValidateBackdropSizes(b.data(), b.size()).ok());
  return ChooseBackdropBitmap(BackdropSizes{b.data()}, w, h);
}

TEST(BackdropSizes, RoundTripAndMalformedBodies) {
  std::vector<BackdropSizeModel> sizes = {{800, 600}, {1280, 1024}, {-1, 0}};
  EXPECT_EQ(DecodeBackdropSizes(EncodeBackdropSizes(sizes)), sizes);

  Bytes negative;
  PutU32(negative, 0xFFFFFFFF);
  Bytes cut = EncodeBackdropSizes({{1, 2}, {3, 4}});
  cut.pop_back();
  Bytes trailing = EncodeBackdropSizes({{1, 2}});
  trailing.push_back(0);
  struct Case {
    Bytes body;
    const char* fault;
  } cases[] = {
      {Bytes{0, 0, 0}, BackdropFault::SizesNoCount},
      {negative, BackdropFault::SizesNegative},
      {cut, BackdropFault::SizesPastEnd},
      {trailing, BackdropFault::SizesTrailing},
  };
  for (const Case& c : cases) EXPECT_EQ(ValidateBackdropSizes(c.body.data(), c.body.size()).fault, c.fault);
  EXPECT_THROW(DecodeBackdropSizes(cut), FormatError);
}

TEST(BackdropSizes, ChoiceByScreenSize) {
  // Larger than the screen: the smallest such replaces one that does not cover it.
  EXPECT_EQ(Choose({{800, 600}, {1280, 1024}, {1600, 1200}}, 1024, 768), 1);
  // All smaller: the largest.
  EXPECT_EQ(Choose({{640, 480}, {800, 600}}, 1024, 768), 1);
  EXPECT_EQ(Choose({{800, 600}, {640, 480}}, 1024, 768), 0);
  // An exact match wins at once, wherever it stands.
  EXPECT_EQ(Choose({{1600, 1200}, {1024, 768}, {1280, 1024}}, 1024, 768), 1);
  // A larger one is replaced by a smaller one that still covers the screen in one direction.
  EXPECT_EQ(Choose({{1600, 1200}, {1280, 800}}, 1024, 768), 1);
  // But not by one that fits inside the screen.
  EXPECT_EQ(Choose({{1600, 1200}, {800, 600}}, 1024, 768), 0);
  // A chosen size that covers the screen in one direction only is kept against
  // one that is not smaller in both.
  EXPECT_EQ(Choose({{1280, 700}, {1100, 800}}, 1024, 768), 0);
  EXPECT_EQ(Choose({}, 1024, 768), -1);
}

BackdropBitmapModel Bitmap8() {
  BackdropBitmapModel m;
  m.width = 3;
  m.height = 2;
  m.bitCount = 8;
  m.colourTable = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  m.pixels = {0, 1, 2, 0, 3, 2, 1, 0};  // two rows of 3 pixels, each padded to 4 bytes
  return m;
}

TEST(BackdropBitmap, RoundTripsAndLayout) {
  BackdropBitmapModel m8 = Bitmap8();
  Bytes b8 = EncodeBackdropBitmap(m8);
  EXPECT_EQ(DecodeBackdropBitmap(b8), m8);
  EXPECT_EQ(b8.size(), 14u + 40 + 16 + 8);
  PackedDib dib;
  ASSERT_TRUE(ValidateBackdropBitmap(b8.data(), b8.size(), &dib).ok());
  EXPECT_EQ(dib.header, b8.data() + 14);
  EXPECT_EQ(dib.pixels, b8.data() + 14 + 40 + 16);
  EXPECT_EQ(dib.ColorCount, 4u);

  // 24 bits: rows of 9 bytes padded to 12.
  BackdropBitmapModel m24;
  m24.width = 3;
  m24.height = 2;
  m24.bitCount = 24;
  m24.pixels.assign(24, 0x7F);
  EXPECT_EQ(DecodeBackdropBitmap(EncodeBackdropBitmap(m24)), m24);
  m24.pixels.resize(18);
  EXPECT_THROW(EncodeBackdropBitmap(m24), FormatError);

  // 32 bits without colour count: no table, the pixels follow the 40-byte header directly.
  BackdropBitmapModel m32;
  m32.width = 2;
  m32.height = 1;
  m32.bitCount = 32;
  m32.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
  Bytes b32 = EncodeBackdropBitmap(m32);
  ASSERT_TRUE(ValidateBackdropBitmap(b32.data(), b32.size(), &dib).ok());
  EXPECT_EQ(dib.ColorCount, 0u);
  EXPECT_EQ(dib.pixels - b32.data(), 54);
  EXPECT_EQ(LoadU32(b32.data() + kBitmapFilePixelOffsetField), 54u);
}

TEST(BackdropBitmap, MalformedImagesAreRefused) {
  Bytes good = EncodeBackdropBitmap(Bitmap8());
  auto with = [&](size_t at, uint32_t value, int width = 4) {
    Bytes b = good;
    for (int i = 0; i < width; ++i) b[at + i] = uint8_t(value >> (8 * i));
    return b;
  };
  Bytes cutPixels = good;
  cutPixels.pop_back();
  Bytes cutTable = Bytes(good.begin(), good.begin() + 14 + 40 + 8);
  Bytes topDown = with(14 + 8, uint32_t(-2));
  Bytes longer = good;
  longer.push_back(0xAA);  // bytes after the pixel data are harmless

  struct Case {
    const char* name;
    Bytes body;
    const char* fault;
  } cases[] = {
      {"pixel data past the end", cutPixels, BitmapFaultText(BitmapFault::PixelsPastEnd)},
      {"colour table past the end", cutTable, BitmapFaultText(BitmapFault::ColorTablePastEnd)},
      {"no file header", Bytes(good.begin() + 14, good.end()), BackdropFault::NotBitmapFile},
      {"too short for the file header", Bytes{'B', 'M', 0}, BackdropFault::NotBitmapFile},
      {"information header of 108 bytes", with(14, 108), BitmapFaultText(BitmapFault::HeaderSize)},
      {"top-down rows", topDown, BackdropFault::TopDown},
      {"pixel offset off the colour table", with(10, 14 + 40 + 16 + 4), BackdropFault::PixelOffsetMismatch},
      {"zero width", with(14 + 4, 0), BitmapFaultText(BitmapFault::Dimensions)},
      {"5 bits per pixel", with(14 + 14, 5, 2), BitmapFaultText(BitmapFault::BitCount)},
      {"trailing bytes", longer, nullptr},
  };
  for (const Case& c : cases) {
    Validation v = ValidateBackdropBitmap(c.body.data(), c.body.size());
    EXPECT_EQ(v.fault, c.fault) << c.name << ": " << (v.fault ? v.fault : "sound");
  }
  EXPECT_THROW(DecodeBackdropBitmap(cutPixels), FormatError);
}

// An ordinary .bmp file: 124-byte header, top-down rows, 24 bits.
Bytes V5TopDownFile() {
  Bytes f;
  PutU8(f, 'B');
  PutU8(f, 'M');
  PutU32(f, 0);  // file size left 0, as some writers do
  PutU32(f, 0);
  PutU32(f, 14 + 124);
  PutU32(f, 124);
  PutU32(f, 2);             // width
  PutU32(f, uint32_t(-2));  // height: top-down
  PutU16(f, 1);
  PutU16(f, 24);
  PutU32(f, 0);  // BI_RGB
  f.resize(14 + 124, 0);
  // Row 0 (top) then row 1, each 6 bytes padded to 8.
  Bytes top = {1, 1, 1, 2, 2, 2, 0, 0}, bottom = {3, 3, 3, 4, 4, 4, 0, 0};
  PutBytes(f, top);
  PutBytes(f, bottom);
  return f;
}

TEST(BackdropBitmap, OrdinaryBmpFilesAreConverted) {
  BackdropBitmapModel m = ReadBmpFile(V5TopDownFile());
  EXPECT_EQ(m.width, 2);
  EXPECT_EQ(m.height, 2);
  EXPECT_EQ(m.pixels, (Bytes{3, 3, 3, 4, 4, 4, 0, 0, 1, 1, 1, 2, 2, 2, 0, 0}));  // now bottom-up
  Bytes body = EncodeBackdropBitmap(m);
  EXPECT_TRUE(ValidateBackdropBitmap(body.data(), body.size()).ok());

  // 32 bits with the standard bit fields behind a 40-byte header: taken as plain.
  Bytes f;
  PutU8(f, 'B');
  PutU8(f, 'M');
  PutU32(f, 0);
  PutU32(f, 0);
  PutU32(f, 14 + 40 + 12);
  PutU32(f, 40);
  PutU32(f, 1);
  PutU32(f, 1);
  PutU16(f, 1);
  PutU16(f, 32);
  PutU32(f, 3);  // BI_BITFIELDS
  f.resize(14 + 40, 0);
  PutU32(f, 0xFF0000);
  PutU32(f, 0x00FF00);
  PutU32(f, 0x0000FF);
  PutU32(f, 0x00112233);
  BackdropBitmapModel m32 = ReadBmpFile(f);
  EXPECT_EQ(m32.compression, uint32_t(BitmapRgb));
  EXPECT_TRUE(m32.colourTable.empty());
  EXPECT_EQ(m32.pixels, (Bytes{0x33, 0x22, 0x11, 0x00}));

  f[14 + 40] = 0x0F;  // a mask other than the standard one
  EXPECT_THROW(ReadBmpFile(f), FormatError);
  Bytes cut = V5TopDownFile();
  cut.pop_back();
  EXPECT_THROW(ReadBmpFile(cut), FormatError);
}

TEST(BackdropTitle, TitleAndStyleRoundTripAndChecks) {
  std::u16string title = u"Quillfern Suite \u00e9dition 2";
  EXPECT_EQ(DecodeBackdropTitle(EncodeBackdropTitle(title)), title);
  Bytes unterminated = EncodeBackdropTitle(u"abc");
  unterminated.resize(unterminated.size() - 2);
  Utf16Text t;
  EXPECT_EQ(ReadBackdropTitle(unterminated.data(), unterminated.size(), t).fault,
            BackdropFault::TitlePastEnd);

  BackdropTitleStyleModel style;
  style.shadowColor = 0x00101010;
  style.textColor = 0x00F0E0D0;
  style.rightAligned = 1;
  style.font.height = -24;
  style.font.weight = 700;
  style.font.italic = 1;
  style.font.faceName = u"Tahoma";
  Bytes body = EncodeBackdropTitleStyle(style);
  ASSERT_EQ(body.size(), kBackdropTitleStyleSize);
  EXPECT_EQ(DecodeBackdropTitleStyle(body), style);
  BackdropTitleStyleView v;
  ASSERT_TRUE(ReadBackdropTitleStyle(body.data(), body.size(), v).ok());
  EXPECT_EQ(v.font.height, -24);
  EXPECT_EQ(v.font.faceLength, 6u);
  EXPECT_EQ(v.font.FaceAt(0), u'T');

  Bytes full = body;
  for (size_t i = 12 + 28; i < full.size(); i += 2) full[i] = 'x';  // 32 face units, no terminator
  EXPECT_EQ(ReadBackdropTitleStyle(full.data(), full.size(), v).fault, BackdropFault::FaceNotTerminated);
  EXPECT_EQ(ReadBackdropTitleStyle(body.data(), body.size() - 1, v).fault, BackdropFault::StyleTruncated);
  style.font.faceName = std::u16string(32, u'a');
  EXPECT_THROW(EncodeBackdropTitleStyle(style), FormatError);
}

}  // namespace

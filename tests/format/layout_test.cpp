// Page layouts, control records and page bitmaps: the documented byte layout,
// round trips through the writers and readers, and the readers refusing
// records that point outside their data.
#include "format/layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "format/layout_write.h"

using namespace qf::format;

namespace {

// The view borrows the vector's memory, so the vector must stay alive and keep its size for as
// long as the view, or anything read through it, is in use.
ByteView View(const Bytes& b) {
  return ByteView(b.data(), b.size());
}

// Overwrites two bytes in place, low byte first, where PutU16 appends. There is no bounds check:
// at + 1 must already lie inside b.
void PatchU16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// Style, ExStyle and Flags are derived from id and kind, so records with different ids never share
// a Style. Flags is the low bit of the id: 1004 gives 0 and 1045 gives 1.
ControlRecord Control(uint16_t kind, uint16_t id, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  ControlRecord r;
  r.Kind = kind;
  r.Id = id;
  r.Style = 0x50010000u + id;
  r.ExStyle = 0x200u + kind;
  r.Flags = id & 1;
  r.Left = left;
  r.Top = top;
  r.Right = right;
  r.Bottom = bottom;
  return r;
}

// Every field distinct, so that a field read from the wrong place shows.
PageLayoutModel SampleLayout() {
  PageLayoutModel m;
  m.Flags = BannerEtchedLine | LeftPanelBitmapFramed;
  m.PageColor = 0x00FFFFFE;
  m.PageTextColor = 0x00101010;
  m.EditColor = kNoColor;
  m.LeftPanelWidth = 164;
  m.LeftPanelColor = 0x003F6B2E;
  m.LeftPanelBitmap = 2;
  m.BannerHeight = -3;  // signed fields keep their sign
  m.BannerColor = 0x00EEEEEE;
  m.BannerTextColor = 0x00202020;
  m.BannerBitmap = 7;
  // Two page controls and one banner control give the two lists different counts, so swapped
  // counts or offsets would show. The Left of -5 checks that control coordinates keep their sign
  // as well.
  m.PageControls = {Control(ControlKindRichText, 1000, 24, 16, 412, 56),
                    Control(ControlKindEdit, 1004, -5, 60, 300, 84)};
  m.BannerControls = {Control(ControlKindRichText, 1046, 24, 12, 560, 32)};
  return m;
}

// A packed bitmap: 40-byte header, colour table, pixel rows of a pattern.
Bytes Dib(int32_t width, int32_t height, uint16_t bitCount, uint32_t colorsUsed = 0, uint32_t compression = 0,
          uint32_t sizeImage = 0) {
  Bytes b;
  // The order of these writes fixes the offsets that the damage cases patch later: width at 4,
  // height at 8, planes at 12, bit count at 14, compression at 16, image size at 20 and colours
  // used at 32.
  PutU32(b, 40);
  PutU32(b, uint32_t(width));
  PutU32(b, uint32_t(height));
  PutU16(b, 1);
  PutU16(b, bitCount);
  PutU32(b, compression);
  PutU32(b, sizeImage);
  PutU32(b, 2835);
  PutU32(b, 2835);
  PutU32(b, colorsUsed);
  PutU32(b, 0);
  // A zero colorsUsed means the full table for depths up to 8 bits: 4 bits give 16 entries, or 64
  // bytes. Deeper bitmaps get no table unless a count is passed.
  uint32_t colors = colorsUsed ? colorsUsed : (bitCount <= 8 ? 1u << bitCount : 0);
  for (uint32_t i = 0; i < colors; ++i) PutU32(b, i * 0x00010203u);
  // A negative height marks a top-down bitmap and counts rows by its magnitude. Widening before
  // the negation keeps the lowest int32_t value from overflowing.
  uint64_t rows = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
  // Uncompressed rows are rounded up to whole 32-bit units. Width 3 at 4 bits is 12 bits, (12 +
  // 31) / 32 = 1 unit, so 4 bytes a row and 8 for two rows. Compressed data has no computable
  // size, so sizeImage is taken as it is.
  uint64_t bytes = compression ? sizeImage : ((uint64_t(width) * bitCount + 31) / 32) * 4 * rows;
  for (uint64_t i = 0; i < bytes; ++i) b.push_back(uint8_t(i * 7 + bitCount));
  return b;
}

}  // namespace

// The fields sit where the format puts them, independently of the reader.
TEST(PageLayout, FieldsSitAtTheirDocumentedOffsets) {
  PageLayoutModel m = SampleLayout();
  Bytes b = EncodePageLayout(m);
  // The head takes 56 bytes and each control 32, so the sample is 56 + 96 = 152 bytes. This has to
  // be a fatal assertion, because the loads below index the buffer without a check of their own.
  ASSERT_EQ(b.size(), kPageLayoutHeadSize + 3 * kControlRecordSize);
  struct Field {
    size_t offset;
    int width;
    uint32_t value;
  } fields[] = {
      {0, 4, m.Flags},
      {4, 4, m.PageColor},
      {8, 4, m.PageTextColor},
      {12, 4, m.EditColor},
      {16, 4, 164},
      {20, 4, m.LeftPanelColor},
      {24, 4, 2},
      {28, 4, uint32_t(-3)},
      {32, 4, m.BannerColor},
      {36, 4, m.BannerTextColor},
      {40, 4, 7},
      {44, 2, 2},
      {46, 2, 1},
      {48, 4, 56},
      {52, 4, 56 + 2 * 32},
      // The second page control: Kind, Id, Style, ExStyle, Flags, Left, Top, Right, Bottom.
      {88 + 0, 2, ControlKindEdit},
      {88 + 2, 2, 1004},
      {88 + 4, 4, 0x50010000u + 1004},
      {88 + 8, 4, 0x200u + ControlKindEdit},
      {88 + 12, 4, 0},
      {88 + 16, 4, uint32_t(-5)},
      {88 + 20, 4, 60},
      {88 + 24, 4, 300},
      {88 + 28, 4, 84},
  };
  for (const Field& f : fields) {
    // Both widths are compared as unsigned values, so a negative field is expected as its bit
    // pattern: -3 is stored as 0xFFFFFFFD.
    uint32_t got = f.width == 2 ? LoadU16(&b[f.offset]) : LoadU32(&b[f.offset]);
    EXPECT_EQ(got, f.value) << "at offset " << f.offset;
  }
}

// A layout placed inside a larger body (as in the setup header) is read with
// its control offsets counted from the layout, not from the body.
TEST(PageLayout, RoundTripsInsideALargerBody) {
  PageLayoutModel m = SampleLayout();
  Bytes record = EncodePageLayout(m);
  Bytes body = record;
  // The filler is not zero, so a reader that forgot to add the base of 100 would pick up 0xCC
  // bytes instead of plausible empty fields. The stored page offset stays 56 although the controls
  // now start at body byte 156.
  body.insert(body.begin(), 100, 0xCC);
  body.insert(body.end(), 40, 0xDD);

  PageLayoutView v;
  ASSERT_EQ(ViewPageLayout(View(body), 100, &v), LayoutFault::None);
  // The view points into the body and copies nothing of the record, so body must not be resized
  // while v is used.
  EXPECT_EQ(v.record, body.data() + 100);
  EXPECT_EQ(v.head.LeftPanelWidth, 164);
  EXPECT_EQ(v.head.BannerHeight, -3);
  ASSERT_EQ(v.pageControls.count, 2u);
  ASSERT_EQ(v.bannerControls.count, 1u);
  EXPECT_EQ(v.pageControls.At(1), m.PageControls[1]);
  EXPECT_EQ(v.bannerControls.At(0), m.BannerControls[0]);
  EXPECT_EQ(DecodePageLayout(View(body), 100), m);

  // Empty lists are written with offset 0 and come back empty.
  PageLayoutModel bare;
  Bytes b = EncodePageLayout(bare);
  EXPECT_EQ(b.size(), kPageLayoutHeadSize);
  EXPECT_EQ(DecodePageLayout(View(b), 0), bare);
}

TEST(PageLayout, RefusesRecordsThatPointOutsideTheirData) {
  // Layouts without banner controls, so that the page list ends the record.
  PageLayoutModel pageOnly = SampleLayout();
  // With the banner list gone the record is 56 + 2 * 32 = 120 bytes and the page list ends on its
  // last byte. One more record or one byte of shift therefore leaves the data.
  pageOnly.BannerControls.clear();
  PageLayoutModel bannerOnly = SampleLayout();
  bannerOnly.PageControls.clear();

  // The damage function may change the bytes, the read offset, or both. Several values are picked
  // to defeat a sum that wraps: an offset of 2^64 - 9 plus the 56-byte head comes to 47, and a
  // page offset of 0xFFFFFFF0 plus 64 comes to 48 in 32 bits. Both results look as if they were
  // inside the data.
  struct Case {
    const char* name;
    PageLayoutModel model;
    std::function<void(Bytes&, uint64_t&)> damage;
    LayoutFault fault;
  } cases[] = {
      {"body shorter than the head", PageLayoutModel{}, [](Bytes& b, uint64_t&) { b.pop_back(); },
       LayoutFault::HeadPastEnd},
      {"offset past the end", PageLayoutModel{}, [](Bytes& b, uint64_t& at) { at = b.size() + 1; },
       LayoutFault::HeadPastEnd},
      {"offset that wraps", PageLayoutModel{}, [](Bytes&, uint64_t& at) { at = ~uint64_t(0) - 8; },
       LayoutFault::HeadPastEnd},
      {"one page control too many", pageOnly, [](Bytes& b, uint64_t&) { PatchU16(b, 44, 3); },
       LayoutFault::PageControlsPastEnd},
      {"page controls one byte late", pageOnly, [](Bytes& b, uint64_t&) { PatchU32(b, 48, 57); },
       LayoutFault::PageControlsPastEnd},
      {"page offset that wraps in 32 bits", pageOnly,
       [](Bytes& b, uint64_t&) { PatchU32(b, 48, 0xFFFFFFF0u); }, LayoutFault::PageControlsPastEnd},
      {"page controls past a layout at an offset", pageOnly,
       [](Bytes& b, uint64_t& at) {
         b.insert(b.begin(), 16, 0);  // the records would fit if counted from the body's start
         at = 16;
         // Cutting 16 bytes brings the body back to 120. Only 104 of them follow the layout's
         // start, while its list ends at 120 counted from there.
         b.resize(b.size() - 16);
       },
       LayoutFault::PageControlsPastEnd},
      {"banner offset past the end", bannerOnly,
       [](Bytes& b, uint64_t&) { PatchU32(b, 52, uint32_t(b.size())); }, LayoutFault::BannerControlsPastEnd},
      {"banner count at its maximum", bannerOnly, [](Bytes& b, uint64_t&) { PatchU16(b, 46, 0xFFFF); },
       LayoutFault::BannerControlsPastEnd},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = EncodePageLayout(c.model);
    uint64_t at = 0;
    c.damage(b, at);
    // The validator has to give the exact reason, and the decoder has to turn the same damage into
    // an exception.
    EXPECT_EQ(ValidatePageLayout(View(b), at), c.fault);
    EXPECT_THROW(DecodePageLayout(View(b), at), LayoutFormatError);
  }

  // The limits themselves are sound: a list that ends exactly at the end of
  // the data, and an empty list whatever its offset.
  Bytes b = EncodePageLayout(pageOnly);
  EXPECT_EQ(ValidatePageLayout(View(b), 0), LayoutFault::None);
  // With a count of zero the offset is never followed, so even the largest offset must be
  // accepted.
  PatchU16(b, 46, 0);
  PatchU32(b, 52, 0xFFFFFFFFu);
  EXPECT_EQ(ValidatePageLayout(View(b), 0), LayoutFault::None);
}

// The button bar's list comes from the header with a signed count.
TEST(ControlRecords, ListsRefuseCountsBeyondTheirData) {
  std::vector<ControlRecord> bar = {Control(ControlKindPushButton, 1045, 304, 12, 392, 40),
                                    Control(ControlKindPushButton, 1, 396, 12, 484, 40)};
  // Eight leading bytes keep the list off offset 0. The body is 8 + 2 * 32 = 72 bytes, so three
  // records from 8, or two from 9, run past its end.
  Bytes body(8, 0);
  PutBytes(body, EncodeControlRecords(bar));
  EXPECT_EQ(DecodeControlRecords(View(body), 8, 2), bar);
  EXPECT_EQ(ViewControlRecords(View(body), 8, 3, nullptr), LayoutFault::ControlsPastEnd);
  EXPECT_EQ(ViewControlRecords(View(body), 9, 2, nullptr), LayoutFault::ControlsPastEnd);
  // A signed -1 becomes 2^64 - 1 when converted. The next count, 2^59, times 32 bytes is exactly
  // 2^64, which wraps to 0, so a check on the bare product would let it through.
  EXPECT_EQ(ViewControlRecords(View(body), 8, uint64_t(int64_t(-1)), nullptr), LayoutFault::ControlsPastEnd);
  EXPECT_EQ(ViewControlRecords(View(body), 8, uint64_t(1) << 59, nullptr), LayoutFault::ControlsPastEnd);
  EXPECT_THROW(DecodeControlRecords(View(body), 8, 3), LayoutFormatError);
}

TEST(PageBitmaps, RoundTripKeepsNumbersAndGapsAndSharesIdenticalBitmaps) {
  Bytes a = Dib(3, 2, 4);     // 16-colour table, rows padded to 4 bytes
  Bytes b = Dib(5, -4, 24);   // top-down, no colour table
  Bytes c = Dib(2, 2, 8, 3);  // 8 bits with a short colour table
  // Bitmaps are numbered from 1 by their place in the list. The empty entry makes number 2 a gap,
  // and number 4 repeats number 1.
  PageBitmapsModel m{{a, {}, b, a, c}};
  Bytes body = EncodePageBitmaps(m);
  // The table has six 4-byte entries because number 0 gets one too. The sizes are 24 + 112 + 104 +
  // 60 = 300 bytes, with a counted once.
  EXPECT_EQ(body.size(), 6 * 4 + a.size() + b.size() + c.size()) << "the second copy of a is shared";

  PageBitmapsView v;
  ASSERT_EQ(ViewPageBitmaps(View(body), &v), BitmapFault::None);
  EXPECT_EQ(v.entryCount, 6u);
  PackedDib d1, d3, d4, d5;
  ASSERT_TRUE(v.Find(1, &d1));
  EXPECT_EQ(d1.Width, 3);
  EXPECT_EQ(d1.ColorCount, 16u);
  EXPECT_EQ(d1.PixelBytes, 8u);
  EXPECT_EQ(d1.pixels, d1.header + 40 + 64);
  ASSERT_TRUE(v.Find(3, &d3));
  EXPECT_EQ(d3.Height, -4);
  EXPECT_EQ(d3.ColorCount, 0u);
  ASSERT_TRUE(v.Find(4, &d4));
  // Equal header pointers prove that numbers 1 and 4 lead to the same stored bytes, not to two
  // equal copies.
  EXPECT_EQ(d4.header, d1.header);
  ASSERT_TRUE(v.Find(5, &d5));
  EXPECT_EQ(d5.ColorCount, 3u);
  EXPECT_EQ(0, std::memcmp(d5.header, c.data(), c.size()));
  // Number 0 never names a bitmap, 2 is the gap, 6 is the first number beyond the table, and 1000
  // is far beyond it.
  for (uint32_t absent : {0u, 2u, 6u, 1000u}) EXPECT_FALSE(v.Find(absent, &d1)) << absent;

  EXPECT_EQ(DecodePageBitmaps(View(body)), m);
  EXPECT_EQ(DecodePageBitmaps(View(EncodePageBitmaps({}))), PageBitmapsModel{});
  // A body without a table holds no bitmaps.
  ASSERT_EQ(ViewPageBitmaps(ByteView(), &v), BitmapFault::None);
  // v still described the earlier body before this call, so finding nothing shows that the view
  // was overwritten.
  EXPECT_FALSE(v.Find(1, &d1));
}

TEST(PageBitmaps, RefusesBodiesThatPointOutsideThemselves) {
  // Bitmap 1 starts at byte 8, right after the table of two entries.
  const Bytes sound = EncodePageBitmaps({{Dib(3, 2, 4)}});
  // The lambdas below use h without capturing it, which works only while it is a const integer
  // with a constant initialiser.
  const size_t h = 8;
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    BitmapFault fault;
  } cases[] = {
      {"entry into the table", [](Bytes& b) { PatchU32(b, 4, 4); }, BitmapFault::EntryInsideTable},
      {"entry past the end", [](Bytes& b) { PatchU32(b, 4, uint32_t(b.size())); },
       BitmapFault::OffsetPastEnd},
      {"header cut off", [](Bytes& b) { b.resize(h + 39); }, BitmapFault::HeaderPastEnd},
      {"larger header", [](Bytes& b) { PatchU32(b, h, 124); }, BitmapFault::HeaderSize},
      {"no planes", [](Bytes& b) { PatchU16(b, h + 12, 0); }, BitmapFault::Planes},
      {"3 bits per pixel", [](Bytes& b) { PatchU16(b, h + 14, 3); }, BitmapFault::BitCount},
      {"bit fields", [](Bytes& b) { PatchU32(b, h + 16, 3); }, BitmapFault::Compression},
      {"RLE8 at 4 bits", [](Bytes& b) { PatchU32(b, h + 16, BitmapRle8); }, BitmapFault::Compression},
      {"RLE4 top-down",
       [](Bytes& b) {
         // RLE4 suits the 4-bit depth, so the negative height is the only ground for refusal here.
         PatchU32(b, h + 16, BitmapRle4);
         PatchU32(b, h + 8, uint32_t(-2));
       },
       BitmapFault::Compression},
      {"RLE without its size", [](Bytes& b) { PatchU32(b, h + 16, BitmapRle4); }, BitmapFault::PixelsPastEnd},
      {"RLE longer than the data",
       [](Bytes& b) {
         PatchU32(b, h + 16, BitmapRle4);
         // The bitmap has 8 pixel bytes. For run-length data the length comes from this field, so
         // 9 is one byte too many.
         PatchU32(b, h + 20, 9);
       },
       BitmapFault::PixelsPastEnd},
      {"width 0", [](Bytes& b) { PatchU32(b, h + 4, 0); }, BitmapFault::Dimensions},
      {"negative width", [](Bytes& b) { PatchU32(b, h + 4, uint32_t(-3)); }, BitmapFault::Dimensions},
      {"height 0", [](Bytes& b) { PatchU32(b, h + 8, 0); }, BitmapFault::Dimensions},
      {"colour table past the end", [](Bytes& b) { PatchU32(b, h + 32, 0x40000000); },
       BitmapFault::ColorTablePastEnd},
      {"one pixel row too many", [](Bytes& b) { PatchU32(b, h + 8, 3); }, BitmapFault::PixelsPastEnd},
      {"last byte missing", [](Bytes& b) { b.pop_back(); }, BitmapFault::PixelsPastEnd},
      {"row size that overflows", [](Bytes& b) { PatchU32(b, h + 4, 0x7FFFFFFF); },
       BitmapFault::PixelsPastEnd},
      {"most negative height", [](Bytes& b) { PatchU32(b, h + 8, 0x80000000u); }, BitmapFault::PixelsPastEnd},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = sound;
    c.damage(b);
    // Starting from 0 makes sure that the 1 checked below was written by the call.
    uint32_t number = 0;
    EXPECT_EQ(ViewPageBitmaps(View(b), nullptr, &number), c.fault);
    EXPECT_EQ(number, 1u);
    EXPECT_THROW(DecodePageBitmaps(View(b)), LayoutFormatError);
  }
  // A fault in a later bitmap names that bitmap.
  Bytes two = EncodePageBitmaps({{Dib(3, 2, 4), Dib(1, 1, 32)}});
  two.pop_back();
  uint32_t number = 0;
  EXPECT_EQ(ViewPageBitmaps(View(two), nullptr, &number), BitmapFault::PixelsPastEnd);
  EXPECT_EQ(number, 2u);
}

TEST(PageBitmaps, EncoderRefusesWhatTheReaderWould) {
  Bytes trailing = Dib(3, 2, 4);
  // The encoder wants the exact size: 113 bytes are refused as well as the 111 of the cut copy,
  // where the header describes 112.
  trailing.push_back(0);
  Bytes cut = Dib(3, 2, 4);
  cut.pop_back();
  EXPECT_THROW(EncodePageBitmaps({{trailing}}), LayoutFormatError);
  EXPECT_THROW(EncodePageBitmaps({{Dib(3, 2, 4), cut}}), LayoutFormatError);
}

TEST(PackedDibFromBmpFile, KeepsPlainBitmapsAndRewritesNewerHeaders) {
  Bytes dib = Dib(3, 2, 4);
  Bytes file = {'B', 'M'};
  PutU32(file, uint32_t(14 + dib.size()));
  PutU32(file, 0);
  // The pixel offset counts from the start of the file: 14 bytes of file header, 40 of bitmap
  // header and 64 of colour table.
  PutU32(file, 14 + 40 + 64);
  PutBytes(file, dib);
  Bytes plain = PackedDibFromBmpFile(file, "side.bmp");
  Bytes expected = dib;
  PatchU32(expected, 20, 8);  // the pixel size is filled in
  EXPECT_EQ(plain, expected);

  // A BITMAPV5HEADER with the standard 32-bit masks, as image editors write it.
  Bytes v5 = {'B', 'M'};
  // The file size field is left at 0 and the conversion below still has to succeed, so the size
  // must not be taken from it.
  PutU32(v5, 0);
  PutU32(v5, 0);
  PutU32(v5, 14 + 124);
  PutU32(v5, 124);
  PutU32(v5, 2);
  PutU32(v5, 1);
  PutU16(v5, 1);
  PutU16(v5, 32);
  PutU32(v5, 3);  // BI_BITFIELDS
  PutU32(v5, 8);
  PutU32(v5, 0);
  PutU32(v5, 0);
  PutU32(v5, 0);
  PutU32(v5, 0);
  for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) PutU32(v5, mask);
  // The 40 common header bytes and four masks reach byte 70, and zeros fill the rest of the header
  // up to the pixel offset, 138.
  v5.resize(14 + 124, 0);
  for (uint8_t px : {1, 2, 3, 4, 5, 6, 7, 8}) v5.push_back(px);
  Bytes converted = PackedDibFromBmpFile(v5, "banner.bmp");
  // The result has a 40-byte header followed directly by the pixels. The masks can be dropped
  // because they describe the byte order that plain 32-bit bitmaps already have.
  ASSERT_EQ(converted.size(), 40u + 8);
  EXPECT_EQ(LoadU32(&converted[0]), 40u);
  EXPECT_EQ(LoadU32(&converted[16]), uint32_t(BitmapRgb));
  EXPECT_EQ(Bytes(converted.begin() + 40, converted.end()), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

  Bytes odd = v5;
  PatchU32(odd, 14 + 40, 0x0000F800u);  // a 5-6-5 red mask
  Bytes truncated = file;
  truncated.pop_back();
  for (const Bytes& bad : {odd, truncated, Bytes{'B', 'M', 0, 0}}) {
    // EXPECT_THROW would not show the message, which must contain the name passed in, with its
    // folder. ADD_FAILURE is not fatal, so the remaining inputs still run.
    try {
      PackedDibFromBmpFile(bad, "art/side.bmp");
      ADD_FAILURE() << "accepted";
    } catch (const LayoutFormatError& e) {
      EXPECT_NE(std::string(e.what()).find("art/side.bmp: "), std::string::npos) << e.what();
    }
  }
}

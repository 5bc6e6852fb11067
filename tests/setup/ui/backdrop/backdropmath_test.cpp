// The backdrop's arithmetic: gradient rows (the square law, truncation
// toward zero, tall windows), the colours and pixel bytes of a dithered band,
// tile counts and the place of a single bitmap.
#include "ui/backdrop/backdropmath.h"

#include <gtest/gtest.h>

#include "format/header.h"

namespace {

namespace HeaderFlags = qf::format::HeaderFlags;

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;

uint32_t Grey(uint32_t level) {
  return level * 0x010101;
}

TEST(BackdropGradient, RowColours) {
  struct Case {
    uint32_t from, to;
    int32_t y, height;
    uint32_t expected;
  };
  const Case cases[] = {
      {kBlack, kWhite, 0, 600, Grey(0)},
      // A quarter of the way at half the height: 300^2 * 255 / 600^2 = 63.75.
      {kBlack, kWhite, 300, 600, Grey(63)},
      {kBlack, kWhite, 599, 600, Grey(254)},
      {kBlack, kWhite, 600, 600, Grey(255)},
      // Falling channels truncate toward zero: 255 - 63, not 255 - 64.
      {kWhite, kBlack, 300, 600, Grey(192)},
      // Each channel on its own: red 0x80 -> 0, blue 0 -> 0x80, green stays 0x40.
      {0x004080, 0x804000, 300, 600, 0x204060},
      // Tall windows do not overflow: 40000^2 * 255 is far beyond 32 bits.
      {kBlack, kWhite, 20000, 40000, Grey(63)},
      {kBlack, kWhite, 40000, 40000, Grey(255)},
      // No height: the start colour, without the bits above the colour.
      {0xFF123456, kWhite, 0, 0, 0x123456},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GradientRowColour(c.from, c.to, c.y, c.height), c.expected)
        << std::hex << c.from << " -> " << c.to << std::dec << " row " << c.y << " of " << c.height;
}

TEST(BackdropGradient, RowsOnPaletteDisplaysAndNT4) {
  EXPECT_TRUE(GradientUsesRows(8, false));
  EXPECT_TRUE(GradientUsesRows(4, false));
  EXPECT_FALSE(GradientUsesRows(16, false));
  EXPECT_FALSE(GradientUsesRows(32, false));
  EXPECT_TRUE(GradientUsesRows(32, true));
}

TEST(BackdropGradient, BandColoursComeFromSixtyFourRowsClampedToTheHeight) {
  uint32_t colours[8];
  // Rows 296, 304, ... 352 of black to white over 600 rows.
  DitherBandColours(kBlack, kWhite, 296, 600, colours);
  const uint32_t middle[8] = {Grey(62), Grey(65), Grey(68), Grey(72), Grey(76), Grey(79), Grey(83), Grey(87)};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(colours[i], middle[i]) << "colour " << i;
  // Rows 568, 576, 584, 592, then the height itself.
  DitherBandColours(kBlack, kWhite, 568, 600, colours);
  const uint32_t last[8] = {Grey(228), Grey(235), Grey(241), Grey(248),
                            Grey(255), Grey(255), Grey(255), Grey(255)};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(colours[i], last[i]) << "colour " << i;
}

TEST(BackdropGradient, DitherPatternBytes) {
  int seen[8] = {};
  for (const auto& row : kDitherTable)
    for (uint8_t value : row) {
      ASSERT_LT(value, 8);
      ++seen[value];
    }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(seen[i], 8) << "colour " << i;

  // Colour i has red 0x10 + i, green 0x20 + i, blue 0x30 + i.
  uint32_t colours[8];
  for (uint32_t i = 0; i < 8; ++i) colours[i] = (0x30 + i) << 16 | (0x20 + i) << 8 | (0x10 + i);
  uint8_t pixels[kDitherPatternBytes];
  DitherPatternPixels(colours, pixels);
  struct Pixel {
    int row, column;
    uint8_t colour;  // number in the table
  };
  // Blue, green, red; 24 bytes a row, table row 0 first.
  const Pixel probes[] = {{0, 0, 0}, {0, 1, 3}, {0, 7, 6}, {1, 0, 7}, {3, 2, 0}, {7, 7, 7}, {7, 0, 5}};
  for (const Pixel& p : probes) {
    const uint8_t* at = pixels + 24 * p.row + 3 * p.column;
    EXPECT_EQ(at[0], 0x30 + p.colour) << p.row << "," << p.column;
    EXPECT_EQ(at[1], 0x20 + p.colour) << p.row << "," << p.column;
    EXPECT_EQ(at[2], 0x10 + p.colour) << p.row << "," << p.column;
  }
}

TEST(BackdropBitmap, TilesCoverTheWindowWithTheLastOnesCut) {
  // 100 x 80 on 1024 x 768: 11 columns and 10 rows.
  EXPECT_EQ(TileCount(1024, 100), 11);
  EXPECT_EQ(TileCount(768, 80), 10);
  EXPECT_EQ(TileCount(1000, 100), 10) << "an exact fit needs no cut copy";
  EXPECT_EQ(TileCount(5, 100), 1);
  EXPECT_EQ(TileCount(0, 100), 0);
  EXPECT_EQ(TileCount(100, 0), 0);
}

TEST(BackdropBitmap, Placement) {
  constexpr uint32_t CenterX = HeaderFlags::BackdropImageCenterX, Right = HeaderFlags::BackdropImageRight,
                     CenterY = HeaderFlags::BackdropImageCenterY, Bottom = HeaderFlags::BackdropImageBottom;
  struct Case {
    uint32_t flags;
    int32_t width, height;  // of the bitmap, in a 1024 x 768 client
    int32_t x, y;
  };
  const Case cases[] = {
      {0, 100, 80, 0, 0},
      {CenterX, 100, 80, 462, 0},
      {CenterX, 101, 80, 461, 0},  // 923 / 2
      {Right, 100, 80, 924, 0},
      {Right | CenterX, 100, 80, 924, 0},  // the right edge wins
      {CenterY, 100, 81, 0, 343},
      {Bottom | CenterY, 100, 80, 0, 688},
      {CenterX | CenterY, 1100, 769, -38, 0},  // -76 / 2 and -1 / 2, toward zero
      {Right | Bottom, 1100, 800, -76, -32},
      // Fitting and tiling take no part in the place.
      {HeaderFlags::BackdropImageStretch | HeaderFlags::BackdropImageTile, 100, 80, 0, 0},
  };
  for (const Case& c : cases) {
    const BitmapPlace p = PlaceBackdropBitmap(c.flags, 1024, 768, c.width, c.height);
    EXPECT_EQ(p.x, c.x) << std::hex << c.flags;
    EXPECT_EQ(p.y, c.y) << std::hex << c.flags;
  }
}

}  // namespace

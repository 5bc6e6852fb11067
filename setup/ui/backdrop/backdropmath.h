// The arithmetic of the backdrop, without system calls: the colour of each
// gradient row, the eight colours and the 8 x 8 pattern of a dithered band,
// how many copies a tiled bitmap needs, and where a single bitmap is placed.
// Colours are 0x00BBGGRR throughout, as GDI takes them.
#pragma once
#include <cstddef>
#include <cstdint>

// The gradient runs from colour1 at row 0 to colour2 at row height, each
// channel moving by y^2 / height^2 of its distance, so it changes slowly at
// the top and fast at the bottom (truncated toward zero). A height of 0 or
// less gives colour1.
uint32_t GradientRowColour(uint32_t colour1, uint32_t colour2, int32_t y, int32_t height);

// Rows are filled one by one on displays of fewer than 9 bits per pixel and
// on NT 4, whose pattern brushes show the dither badly; every other display
// gets dithered bands of 8 rows.
bool GradientUsesRows(int bitsPerPixel, bool isNT4);

// Height of one dithered band, and the side of its pattern.
constexpr int32_t kDitherBandHeight = 8;

// The dither table: the colour number (0 to 7) of each pattern pixel, by
// pattern row and column. Each number occurs eight times.
extern const uint8_t kDitherTable[8][8];

// The eight colours of the band that starts at row bandTop: colour i is the
// gradient colour of row bandTop + 8 i, clamped to height.
void DitherBandColours(uint32_t colour1, uint32_t colour2, int32_t bandTop, int32_t height,
                       uint32_t colours[8]);

// Pixel bytes of the band's 8 x 8 pattern bitmap at 24 bits per pixel: blue,
// green, red for each pixel, table row 0 first in memory, 24 bytes a row (no
// padding is needed).
constexpr size_t kDitherPatternBytes = 8 * 8 * 3;
void DitherPatternPixels(const uint32_t colours[8], uint8_t pixels[kDitherPatternBytes]);

// Copies of a tile of size pixels needed to cover extent pixels: every
// i * size below extent (the last one cut by the edge). 0 when either is not
// positive.
int32_t TileCount(int32_t extent, int32_t size);

// Where one copy of a width x height bitmap goes in a client area of
// clientWidth x clientHeight under the header's image flags: left and top by
// default; centred (BackdropImageCenterX / CenterY) or at the right or bottom
// edge (BackdropImageRight / Bottom, which win). Halves truncate toward zero,
// so a bitmap larger than the client gets negative coordinates.
struct BitmapPlace {
  int32_t x;
  int32_t y;
};
BitmapPlace PlaceBackdropBitmap(uint32_t flags, int32_t clientWidth, int32_t clientHeight, int32_t width,
                                int32_t height);

// The arithmetic of the backdrop: gradient rows, dithered bands, tiles and
// the place of a single bitmap.
#include "ui/backdrop/backdropmath.h"

#include "format/header.h"

namespace {

// Works purely on colours, sizes and flags, with a constant dither table as the only shared data.
// GradientRowColour blends two colours channel by channel, DitherBandColours samples it at eight
// rows, and DitherPatternPixels spreads those samples over a pattern through the table. Tiling and
// bitmap placement do not depend on the colours.
int32_t Channel(uint32_t colour, int shift) {
  return int32_t((colour >> shift) & 0xFF);
}

// start + y^2 * (end - start) / height^2 in 64 bits, so that tall windows
// cannot overflow; C++ division truncates toward zero as the gradient wants.
uint32_t RowChannel(int32_t start, int32_t end, int64_t ySquared, int64_t heightSquared) {
  // Multiplying comes before dividing, since the bare quotient would be 0 in every row above
  // height. From 200 to 100 at row 50 of 100: 200 + 2500 * -100 / 10000 = 175.
  return uint32_t(start + int32_t(ySquared * (end - start) / heightSquared));
}

}  // namespace

uint32_t GradientRowColour(uint32_t colour1, uint32_t colour2, int32_t y, int32_t height) {
  // This also keeps a zero height from reaching the division.
  if (height <= 0) return colour1 & 0x00FFFFFF;
  const int64_t y2 = int64_t(y) * y;
  const int64_t h2 = int64_t(height) * height;
  uint32_t colour = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    colour |= (RowChannel(Channel(colour1, shift), Channel(colour2, shift), y2, h2) & 0xFF) << shift;
  return colour;
}

bool GradientUsesRows(int bitsPerPixel, bool isNT4) {
  return bitsPerPixel < 9 || isNT4;
}

const uint8_t kDitherTable[8][8] = {
    {0, 3, 1, 4, 2, 5, 3, 6}, {7, 4, 6, 3, 5, 2, 4, 1}, {2, 5, 3, 6, 4, 7, 5, 0}, {1, 6, 0, 5, 7, 4, 6, 3},
    {4, 7, 5, 0, 6, 1, 7, 2}, {3, 0, 2, 7, 1, 6, 0, 5}, {6, 1, 7, 2, 0, 3, 1, 4}, {5, 2, 4, 1, 3, 0, 2, 7},
};

void DitherBandColours(uint32_t colour1, uint32_t colour2, int32_t bandTop, int32_t height,
                       uint32_t colours[8]) {
  for (int32_t i = 0; i < 8; ++i) {
    int32_t row = bandTop + kDitherBandHeight * i;
    // With bandTop 96 and height 100 the rows are 96, then 100 seven times; unclamped, row 104
    // would overshoot colour2.
    if (row > height) row = height;
    colours[i] = GradientRowColour(colour1, colour2, row, height);
  }
}

void DitherPatternPixels(const uint32_t colours[8], uint8_t pixels[kDitherPatternBytes]) {
  uint8_t* p = pixels;
  for (int r = 0; r < 8; ++r) {
    for (int k = 0; k < 8; ++k) {
      const uint32_t c = colours[kDitherTable[r][k]];
      *p++ = uint8_t(c >> 16);  // blue
      *p++ = uint8_t(c >> 8);   // green
      *p++ = uint8_t(c);        // red
    }
  }
}

int32_t TileCount(int32_t extent, int32_t size) {
  if (extent <= 0 || size <= 0) return 0;
  // Rounds up: extent 100 and size 30 give 129 / 30 = 4. The sum is 64-bit so a large extent
  // cannot overflow it.
  return int32_t((int64_t(extent) + size - 1) / size);
}

BitmapPlace PlaceBackdropBitmap(uint32_t flags, int32_t clientWidth, int32_t clientHeight, int32_t width,
                                int32_t height) {
  namespace HeaderFlags = qf::format::HeaderFlags;
  BitmapPlace place{0, 0};
  if (flags & HeaderFlags::BackdropImageCenterX) place.x = (clientWidth - width) / 2;
  // Tested after the centre flag so that it overwrites it: client width 800 and bitmap width 300
  // give 250 centred, 500 with both flags.
  if (flags & HeaderFlags::BackdropImageRight) place.x = clientWidth - width;
  if (flags & HeaderFlags::BackdropImageCenterY) place.y = (clientHeight - height) / 2;
  if (flags & HeaderFlags::BackdropImageBottom) place.y = clientHeight - height;
  return place;
}

// Writer half of the backdrop chunks: BackdropSizes (0x1444), BackdropBitmap
// (0x1437, a complete bitmap file image), BackdropTitle (0x1438) and
// BackdropTitleStyle (0x143D); plus the conversion of an ordinary .bmp file
// into the form the backdrop takes.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/backdrop.h"
#include "format/bytes_write.h"

namespace qf::format {

// One screen size for which a BackdropBitmap chunk follows, in chunk order.
struct BackdropSizeModel {
  int32_t width = 0;   // screen width in pixels
  int32_t height = 0;  // screen height in pixels

  bool operator==(const BackdropSizeModel&) const = default;
};

Bytes EncodeBackdropSizes(const std::vector<BackdropSizeModel>& sizes);
std::vector<BackdropSizeModel> DecodeBackdropSizes(std::span<const uint8_t> body);

// A bitmap in the form the backdrop takes: 40-byte information header,
// bottom-up rows, colour table directly before the pixel data.
struct BackdropBitmapModel {
  int32_t width = 0;                  // pixels, > 0
  int32_t height = 0;                 // pixels, > 0
  uint16_t bitCount = 24;             // bits per pixel: 1, 4, 8, 16, 24 or 32
  uint32_t compression = BitmapRgb;   // BitmapRgb, or BitmapRle8 / BitmapRle4 with 8 / 4 bits per pixel
  int32_t xPixelsPerMeter = 0;        // resolution, informational
  int32_t yPixelsPerMeter = 0;        // resolution, informational
  std::vector<uint32_t> colourTable;  // entries as stored: blue, green, red, reserved (0x00RRGGBB as a u32)
  Bytes pixels;                       // rows bottom-up, each padded to 4 bytes; run-length data as coded

  bool operator==(const BackdropBitmapModel&) const = default;
};

// Encodes a complete bitmap file image. For 1, 4 and 8 bits per pixel the
// colour table needs 1 to 2^bitCount entries; for more it may hold up to 256
// (used on palette displays) or none. Uncompressed pixels must be exactly
// height rows. FormatError otherwise.
Bytes EncodeBackdropBitmap(const BackdropBitmapModel& bitmap);
// Decodes a body that passes ValidateBackdropBitmap.
BackdropBitmapModel DecodeBackdropBitmap(std::span<const uint8_t> body);

// Reads an ordinary .bmp file as image editors write it (information header of
// 40, 52, 56, 108 or 124 bytes; uncompressed, standard bit fields or
// run-length coded; bottom-up or top-down rows) into the backdrop's form, so
// a vendor can hand in any such file. FormatError names what is not supported.
BackdropBitmapModel ReadBmpFile(std::span<const uint8_t> file);

Bytes EncodeBackdropTitle(const std::u16string& title);
std::u16string DecodeBackdropTitle(std::span<const uint8_t> body);

struct BackdropTitleStyleModel {
  uint32_t shadowColor = 0x00000000;  // colour of the shadow copy, 0x00BBGGRR
  uint32_t textColor = 0x00FFFFFF;    // colour of the title, 0x00BBGGRR
  uint32_t rightAligned = 0;          // non-zero: aligned to the right edge
  LogFontModel font;                  // font of the title

  bool operator==(const BackdropTitleStyleModel&) const = default;
};

Bytes EncodeBackdropTitleStyle(const BackdropTitleStyleModel& style);
BackdropTitleStyleModel DecodeBackdropTitleStyle(std::span<const uint8_t> body);

}  // namespace qf::format

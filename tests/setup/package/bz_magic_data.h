// Data whose bzip2 blocks hold the block magic inside them: a block names
// the byte values it uses in bitmaps of 16 values each, and data that uses
// exactly the values of three neighbouring bitmaps 0x3141, 0x5926 and
// 0x5359 makes those 48 bits the block magic. No value repeats four times in
// a row, so the compressor's first run-length step adds no other values.
#pragma once
#include <cstdint>
#include <vector>

namespace bztest {

inline std::vector<uint8_t> MagicValues() {
  std::vector<uint8_t> values;
  const uint16_t maps[3] = {0x3141, 0x5926, 0x5359};
  for (unsigned range = 0; range < 3; ++range)
    for (unsigned j = 0; j < 16; ++j)
      if (maps[range] & (0x8000u >> j)) values.push_back(uint8_t(16 * (range + 1) + j));
  return values;
}

inline std::vector<uint8_t> DataWithMagicInsideBlocks(size_t size, uint32_t seed) {
  const std::vector<uint8_t> values = MagicValues();
  std::vector<uint8_t> out(size);
  uint32_t x = seed * 2654435761u + 7;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    uint8_t v = values[(x >> 16) % values.size()];
    if (i >= 3 && out[i - 1] == v && out[i - 2] == v && out[i - 3] == v) v = values[(x >> 8) % values.size()];
    if (i >= 3 && out[i - 1] == v && out[i - 2] == v && out[i - 3] == v) v = v == values[0] ? values[1] : values[0];
    out[i] = v;
  }
  return out;
}

}  // namespace bztest

// Block and end magics of a bzip2 stream, and streams of whole blocks.
#include "package/bzblocks.h"

namespace {

constexpr uint64_t kMagicMask = (1ull << 48) - 1;

// For every byte value, the bit shifts s (0..7) at which it can be the fourth
// byte before the last byte of a magic that ends s bits before the end of
// that last byte: bit s for the block magic, bit 8 + s for the end magic.
// That byte lies wholly inside the magic at every shift, so one look at it
// rules out nearly every position.
struct MagicTable {
  uint16_t shifts[256];
  constexpr MagicTable() : shifts() {
    for (unsigned s = 0; s < 8; ++s) {
      shifts[(kBzBlockMagic >> (24 - s)) & 0xFF] |= uint16_t(1u << s);
      shifts[(kBzEndMagic >> (24 - s)) & 0xFF] |= uint16_t(1u << (8 + s));
    }
  }
};
constexpr MagicTable kMagicTable;

// n (up to 32) bits from bit position `bit`, top bit first.
uint32_t GetBits(const uint8_t* data, uint64_t bit, unsigned n) {
  uint64_t value = 0;
  size_t at = size_t(bit >> 3);
  unsigned skip = unsigned(bit & 7);
  unsigned bytes = (skip + n + 7) / 8;
  for (unsigned i = 0; i < bytes; ++i) value = (value << 8) | data[at + i];
  value >>= bytes * 8 - skip - n;
  return uint32_t(value & ((n == 32) ? 0xFFFFFFFFull : ((1ull << n) - 1)));
}

}  // namespace

bool FindBzBoundary(const uint8_t* data, size_t size, uint64_t from, BzBoundary* found) {
  size_t j = size_t(from >> 3);
  j = j >= 8 ? j - 8 : 0;
  uint64_t window = 0;
  for (size_t k = j >= 8 ? j - 8 : 0; k < j; ++k) window = (window << 8) | data[k];
  for (; j < size; ++j) {
    window = (window << 8) | data[j];
    if (j < 5) continue;
    unsigned shifts = kMagicTable.shifts[data[j - 3]];
    if (!shifts) continue;
    // The largest shift starts earliest.
    for (int s = 7; s >= 0; --s) {
      bool block = shifts & (1u << s), end = shifts & (1u << (8 + s));
      if (!block && !end) continue;
      uint64_t value = (window >> s) & kMagicMask;
      bool isBlock = block && value == kBzBlockMagic, isEnd = end && value == kBzEndMagic;
      if (!isBlock && !isEnd) continue;
      uint64_t endBit = uint64_t(j + 1) * 8 - unsigned(s);
      if (endBit < 48) continue;
      uint64_t start = endBit - 48;
      if (start < from) continue;
      if (endBit + 32 > uint64_t(size) * 8) return false;
      found->bit = start;
      found->end = isEnd;
      found->crc = GetBits(data, endBit, 32);
      return true;
    }
  }
  return false;
}

void ReadBzSegmentStream(uint8_t* out, uint64_t offset, size_t count, uint8_t level, const uint8_t* data,
                         uint64_t first, uint64_t last, uint32_t combinedCrc) {
  const uint8_t header[kBzHeaderBytes] = {'B', 'Z', 'h', level};
  const uint64_t blockBits = last - first;
  const unsigned shift = unsigned(first & 7);
  const uint8_t* src = data + (first >> 3);
  for (size_t i = 0; i < count; ++i) {
    uint64_t index = offset + i;
    if (index < kBzHeaderBytes) {
      out[i] = header[index];
      continue;
    }
    uint64_t k = index - kBzHeaderBytes;
    if ((k + 1) * 8 <= blockBits) {
      // A whole byte of block bits: the fast way.
      out[i] = shift ? uint8_t((src[k] << shift) | (src[k + 1] >> (8 - shift))) : src[k];
      continue;
    }
    // The byte where the blocks end and the trailer begins, or the trailer.
    uint8_t value = 0;
    for (unsigned b = 0; b < 8; ++b) {
      uint64_t bit = k * 8 + b;
      unsigned v;
      if (bit < blockBits) {
        uint64_t at = first + bit;
        v = (data[at >> 3] >> (7 - (at & 7))) & 1;
      } else if (bit < blockBits + 48) {
        v = unsigned(kBzEndMagic >> (47 - (bit - blockBits))) & 1;
      } else if (bit < blockBits + 80) {
        v = (combinedCrc >> (31 - (bit - blockBits - 48))) & 1;
      } else {
        v = 0;
      }
      value = uint8_t((value << 1) | v);
    }
    out[i] = value;
  }
}

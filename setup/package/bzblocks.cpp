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
                         uint64_t dataByte, uint64_t first, uint64_t last, uint32_t combinedCrc) {
  const uint8_t header[kBzHeaderBytes] = {'B', 'Z', 'h', level};
  const uint64_t blockBits = last - first;
  const unsigned shift = unsigned(first & 7);
  // data[base + k] is the k-th byte from the one of bit `first` (unsigned
  // arithmetic: base itself may wrap when data starts after that byte).
  const uint64_t base = (first >> 3) - dataByte;
  for (size_t i = 0; i < count; ++i) {
    uint64_t index = offset + i;
    if (index < kBzHeaderBytes) {
      out[i] = header[index];
      continue;
    }
    uint64_t k = index - kBzHeaderBytes;
    if ((k + 1) * 8 <= blockBits) {
      // A whole byte of block bits: the fast way.
      const uint8_t* src = data + size_t(base + k);
      out[i] = shift ? uint8_t((src[0] << shift) | (src[1] >> (8 - shift))) : src[0];
      continue;
    }
    // The byte where the blocks end and the trailer begins, or the trailer.
    uint8_t value = 0;
    for (unsigned b = 0; b < 8; ++b) {
      uint64_t bit = k * 8 + b;
      unsigned v;
      if (bit < blockBits) {
        uint64_t at = first + bit;
        v = (data[(at >> 3) - dataByte] >> (7 - (at & 7))) & 1;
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

void BzSegmentSourceBytes(uint64_t offset, size_t count, uint64_t first, uint64_t last, uint64_t* from,
                          size_t* bytes) {
  *from = 0;
  *bytes = 0;
  uint64_t end = offset + count;  // stream bytes [offset, end)
  if (end <= kBzHeaderBytes || last <= first) return;
  uint64_t kLow = offset > kBzHeaderBytes ? offset - kBzHeaderBytes : 0;
  uint64_t kHigh = end - kBzHeaderBytes;  // exclusive
  // Output byte k is made of bits [first + 8k, first + 8k + 8), of which
  // only those before `last` come from the data.
  uint64_t lowBit = first + kLow * 8;
  if (lowBit >= last) return;
  uint64_t highBit = first + kHigh * 8;  // exclusive
  if (highBit > last) highBit = last;
  *from = lowBit >> 3;
  *bytes = size_t(((highBit - 1) >> 3) + 1 - *from);
}

namespace {

// The block and end magics of a stream's data, found through a window that
// moves on as the search needs more of the data.
struct Scanner {
  const BzSource& source;
  uint8_t* window;
  size_t capacity;
  uint64_t start = 0;  // data byte of window[0]
  size_t length = 0;   // bytes in the window
  bool readFailed = false;

  bool Load(uint64_t at) {
    uint64_t left = source.size - at;
    size_t n = left < capacity ? size_t(left) : capacity;
    start = at;
    length = 0;
    if (n && !source.read(source.context, at, window, uint32_t(n))) {
      readFailed = true;
      return false;
    }
    length = n;
    return true;
  }

  // The first magic that starts at bit `from` or later and before the data
  // byte `limit` (a magic that starts before it is found whole, CRC
  // included). False when there is none, or on a read failure.
  bool Next(uint64_t from, uint64_t limit, BzBoundary* found) {
    for (;;) {
      uint64_t byte = from >> 3;
      if (byte >= source.size || byte >= limit) return false;
      if (byte < start || byte + 16 > start + length) {
        if (!Load(byte)) return false;
      }
      if (FindBzBoundary(window, length, from - start * 8, found)) {
        found->bit += start * 8;
        return found->bit < limit * 8;
      }
      // Every magic that starts 80 bits or more before the window's end
      // would have been found whole: the search goes on a little before it.
      uint64_t end = start + length;
      if (end >= source.size || end >= limit + 16) return false;
      uint64_t next = end - 16;
      if (!Load(next)) return false;
      if (from < next * 8) from = next * 8;
    }
  }
};

}  // namespace

int ScanBzPiece(const BzSource& source, uint64_t shareStart, uint64_t shareBytes, uint64_t maxBytes,
                uint8_t* window, size_t windowBytes, BzPiece* piece) {
  *piece = BzPiece{};
  Scanner scan{source, window, windowBytes};
  const uint64_t shareEndBit = (shareStart + shareBytes) * 8;
  // The first block follows the stream's header.
  uint64_t from = shareStart * 8 > kBzHeaderBytes * 8 ? shareStart * 8 : kBzHeaderBytes * 8;
  BzBoundary start;
  // A magic that starts before the share's end, CRC included.
  if (!scan.Next(from, shareStart + shareBytes, &start) || start.end) {
    return scan.readFailed ? BzScanReadFailed : BzScanOk;
  }
  uint32_t blocks = 1, combined = start.crc;
  BzBoundary at = start, next;
  for (;;) {
    if (!scan.Next(at.bit + 48, shareStart + maxBytes, &next))
      return scan.readFailed ? BzScanReadFailed : BzScanNoEnd;
    if (next.end || next.bit >= shareEndBit) break;
    ++blocks;
    combined = CombineBzCrc(combined, next.crc);
    at = next;
  }
  piece->blocks = blocks;
  piece->first = start.bit;
  piece->last = next.bit;
  piece->blockCrc = combined;
  piece->sawEnd = next.end;
  piece->endCrc = next.crc;
  return BzScanOk;
}

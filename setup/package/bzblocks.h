// The block structure of a bzip2 stream, for decoding its blocks on several
// threads: finding the block and end magics (48 bits each, at any bit
// position) and making a stream of its own from a run of whole blocks. A
// magic can also turn up inside compressed data; a run of blocks found by
// its magics is only as good as the CRCs of its blocks, which the decoder
// checks. Pure functions, for both trees.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr uint64_t kBzBlockMagic = 0x314159265359ull;  // starts every block
inline constexpr uint64_t kBzEndMagic = 0x177245385090ull;    // ends the stream, before its combined CRC
inline constexpr size_t kBzHeaderBytes = 4;                   // "BZh" and the block size digit '1'..'9'

// A magic found in the data: where it starts (bits from the first byte's
// top bit), whether it is the end magic, and the 32 bits that follow it (the
// block's CRC, or the stream's combined CRC after the end magic).
struct BzBoundary {
  uint64_t bit;
  bool end;
  uint32_t crc;
};

// The first block or end magic that starts at bit `from` or later and whose
// CRC bits lie inside the size bytes of data. False when there is none.
bool FindBzBoundary(const uint8_t* data, size_t size, uint64_t from, BzBoundary* found);

// The combined CRC of a stream after one more block.
inline uint32_t CombineBzCrc(uint32_t combined, uint32_t blockCrc) {
  return ((combined << 1) | (combined >> 31)) ^ blockCrc;
}
// The combined CRC after `blocks` more blocks whose own combination, started
// from 0, is `part`.
inline uint32_t CombineBzCrcs(uint32_t combined, uint32_t blocks, uint32_t part) {
  blocks %= 32;
  if (blocks) combined = (combined << blocks) | (combined >> (32 - blocks));
  return combined ^ part;
}

// A stream of its own around the blocks in bits [first, last) of data: the
// header with block size digit `level`, the blocks, the end magic and
// `combinedCrc`, padded to a whole byte. Its length in bytes:
inline uint64_t BzSegmentStreamBytes(uint64_t first, uint64_t last) {
  return kBzHeaderBytes + (last - first + 80 + 7) / 8;
}
// Writes the bytes [offset, offset + count) of that stream into out; data
// must hold the bytes of bits [first, last).
void ReadBzSegmentStream(uint8_t* out, uint64_t offset, size_t count, uint8_t level, const uint8_t* data,
                         uint64_t first, uint64_t last, uint32_t combinedCrc);

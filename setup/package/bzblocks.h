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

// A stream of its own around the blocks in bits [first, last) of the data: the
// header with block size digit `level`, the blocks, the end magic and
// `combinedCrc`, padded to a whole byte. Its length in bytes:
inline uint64_t BzSegmentStreamBytes(uint64_t first, uint64_t last) {
  return kBzHeaderBytes + (last - first + 80 + 7) / 8;
}
// Writes the bytes [offset, offset + count) of that stream into out. data
// holds the data from byte dataByte on: at least the bytes of bits
// [first, last) that those output bytes are made of (BzSegmentSourceBytes).
void ReadBzSegmentStream(uint8_t* out, uint64_t offset, size_t count, uint8_t level, const uint8_t* data,
                         uint64_t dataByte, uint64_t first, uint64_t last, uint32_t combinedCrc);
// The data bytes that the stream's bytes [offset, offset + count) are made
// of: *from and *bytes (0 when those are header or trailer bytes only).
void BzSegmentSourceBytes(uint64_t offset, size_t count, uint64_t first, uint64_t last, uint64_t* from,
                          size_t* bytes);

// Reads `count` bytes of a stream's data (the bytes after the method byte)
// from byte `at` on; false on a read failure.
struct BzSource {
  bool (*read)(void* context, uint64_t at, uint8_t* buffer, uint32_t count);
  void* context;
  uint64_t size;  // bytes of data
};

// One piece of a stream, for decoding on its own: the blocks whose magics
// start in its share of the data, up to the next block magic at or after
// the share's end, or up to the end magic.
struct BzPiece {
  uint32_t blocks;    // 0: none starts in the share (one before reaches over it, or the stream has ended)
  uint64_t first;     // bits from the data's first byte: the first block's magic
  uint64_t last;      // and the magic after the last block
  uint32_t blockCrc;  // the blocks' CRCs combined from 0
  bool sawEnd;        // `last` is the end magic, followed by the stream's combined CRC endCrc
  uint32_t endCrc;
};
enum BzScanResult : int { BzScanOk, BzScanReadFailed, BzScanNoEnd };

// Finds the piece of the share of bytes [shareStart, shareStart + shareBytes),
// reading the data through `window` (windowBytes, at least 64) a window at a
// time, so that a piece of any length needs no more memory. BzScanNoEnd when
// no magic ends the piece within maxBytes of the share's start (or before
// the data ends).
int ScanBzPiece(const BzSource& source, uint64_t shareStart, uint64_t shareBytes, uint64_t maxBytes,
                uint8_t* window, size_t windowBytes, BzPiece* piece);

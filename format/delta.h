// Delta data: a file stored as a program of copy and insert operations against
// the content of a base record. The data is two blocks, the control stream
// and then the literal stream; this file defines the block header, the
// control commands and the four offset forms, and decodes single commands for
// the delta decoder. Plain C++ for the runtime.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/bytes.h"

namespace qf::format {

// --- Blocks --------------------------------------------------------------
// u8 block flags; size (u16, or u32 with Size32): raw bytes of the stream,
// 0 = empty stream and nothing follows; only when Compressed: stored size
// (u16, or u32 with StoredSize32), the compressed bytes that follow. Then the
// data: size raw bytes, or stored-size bytes of a compressed stream (method
// byte first) that decompresses into exactly size bytes.
namespace DeltaBlockFlags {
enum : uint8_t {
  Compressed = 0x1,    // the data is a compressed stream
  Size32 = 0x2,        // the size field is a u32 (else u16)
  StoredSize32 = 0x4,  // the stored size field is a u32 (else u16)
};
}

struct DeltaBlockHeader {
  uint8_t flags = 0;        // DeltaBlockFlags
  uint32_t size = 0;        // raw bytes of the stream
  uint32_t storedSize = 0;  // bytes of data that follow the header (size when raw)
  size_t headerLength = 0;  // bytes of flags and size fields
};
// Width of the size field, and of the stored size field (0 when not present).
inline size_t DeltaSizeFieldWidth(uint8_t flags) {
  return (flags & DeltaBlockFlags::Size32) ? 4 : 2;
}
inline size_t DeltaStoredSizeFieldWidth(uint8_t flags, uint32_t size) {
  if (size == 0 || !(flags & DeltaBlockFlags::Compressed)) return 0;
  return (flags & DeltaBlockFlags::StoredSize32) ? 4 : 2;
}
// Reads a block header from the view (which fails when it is cut short). A
// block of size 0 has no stored size and no data.
bool ReadDeltaBlockHeader(ByteView& v, DeltaBlockHeader* out);

// --- Control commands ----------------------------------------------------
// One control byte c, then for c = 0 a u16 length (little-endian), then for
// every copy an offset:
//   0x00                          copy u16 + 129 bytes (129..65664)
//   0x01..0x7F                    copy c + 1 bytes (2..128)
//   0x80..0xFF, bits 0x60 clear   (c & 0x1F) + 1 literal bytes (1..32), no copy
//   0x80..0xFF, bits 0x60 set     (c >> 5) & 3 literal bytes (1..3), then copy (c & 0x1F) + 2 (2..33)
// Literal bytes come from the literal stream in order and are written first.
inline constexpr uint32_t kDeltaLongCopyBias = 129;     // c = 0: length = u16 + 129
inline constexpr uint32_t kDeltaMaxShortCopy = 128;     // c = 0x7F
inline constexpr uint32_t kDeltaMaxCopy = 65535 + 129;  // 65664
inline constexpr uint32_t kDeltaMaxLiteralRun = 32;     // literal-only command
inline constexpr uint32_t kDeltaMaxMixedLiterals = 3;   // literals of a mixed command
inline constexpr uint32_t kDeltaMinMixedCopy = 2;
inline constexpr uint32_t kDeltaMaxMixedCopy = 33;

// --- Offsets -------------------------------------------------------------
// The offset is relative: the decoder keeps the base position p (0 at the
// start); a copy of L bytes with offset n reads the base from p + n, then
// p becomes p + n + L. Multi-byte forms are most significant byte first.
//   first byte 0x80..0xBF  1 byte:  n = d & 0x3F as 6-bit two's complement (-32..31)
//   0x00..0x7F             2 bytes: m = 15-bit two's complement; n = m + 32 (m >= 0) or m - 32
//   0xC0..0xFF             3 bytes: m = 22-bit two's complement; n = m + 16416 (m >= 0) or m - 16416
//   0xD0 0x00 0x00         7 bytes: escape; the next 4 bytes are a 32-bit two's complement m,
//                                   n = m + 16416 (m >= 0) or m - 16416
inline constexpr int64_t kDeltaOffset2Bias = 32;
inline constexpr int64_t kDeltaOffset3Bias = 16416;
inline constexpr uint32_t kDeltaOffsetEscape = 0x100000;  // the 22-bit value that introduces the 7-byte form

// One decoded command.
struct DeltaCommand {
  uint32_t literals = 0;    // literal bytes to append first
  uint32_t copyLength = 0;  // base bytes to copy then; 0 = no copy
  int64_t offset = 0;       // relative offset of the copy
};
// Reads one command (control byte, length and offset) from the control
// stream; answers false and fails the view when it is cut short.
bool ReadDeltaCommand(ByteView& control, DeltaCommand* out);
// Reads one offset in any of its four forms.
bool ReadDeltaOffset(ByteView& control, int64_t* out);

}  // namespace qf::format

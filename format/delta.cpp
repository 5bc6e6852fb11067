// Decoding of delta block headers, control commands and offsets.
#include "format/delta.h"

namespace qf::format {

// Decodes the block headers and control commands of delta data from a ByteView, which moves on as
// fields are read. ReadDeltaCommand takes the lengths from the control byte and calls
// ReadDeltaOffset only when there is a copy. The output is written only after every read has
// succeeded, so a false answer leaves it unchanged.
bool ReadDeltaBlockHeader(ByteView& v, DeltaBlockHeader* out) {
  size_t start = v.pos;
  DeltaBlockHeader h;
  h.flags = v.U8();
  h.size = DeltaSizeFieldWidth(h.flags) == 4 ? v.U32() : v.U16();
  // The width depends on the size just read, since an empty stream has no stored size even when
  // flagged Compressed.
  size_t storedWidth = DeltaStoredSizeFieldWidth(h.flags, h.size);
  if (storedWidth == 4)
    h.storedSize = v.U32();
  else if (storedWidth == 2)
    h.storedSize = v.U16();
  else
    h.storedSize = h.size;  // raw data, or nothing for an empty stream
  if (v.failed) return false;
  h.headerLength = v.pos - start;
  *out = h;
  return true;
}

bool ReadDeltaOffset(ByteView& control, int64_t* out) {
  uint8_t d = control.U8();
  if (control.failed) return false;
  if (d >= 0x80 && d <= 0xBF) {
    int32_t m = d & 0x3F;
    *out = m >= 32 ? m - 64 : m;
    return true;
  }
  if (d < 0x80) {
    uint8_t b = control.U8();
    if (control.failed) return false;
    int32_t m = ((d & 0x7F) << 8) | b;
    // The bias continues where the one-byte form ends: 0x00 0x00 gives 32, and 0x7F 0xFF gives m =
    // -1 and offset -33.
    if (m >= 0x4000) m -= 0x8000;  // 15-bit two's complement
    *out = m >= 0 ? m + kDeltaOffset2Bias : m - kDeltaOffset2Bias;
    return true;
  }
  uint8_t b1 = control.U8();
  uint8_t b2 = control.U8();
  if (control.failed) return false;
  int32_t m = ((d & 0x3F) << 16) | (b1 << 8) | b2;
  // Must come before the ordinary 22-bit case, which would take 0x100000 as a plain positive
  // value.
  if (uint32_t(m) == kDeltaOffsetEscape) {
    const uint8_t* p = control.Bytes(4);
    if (!p) return false;
    int64_t w =
        int32_t((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
    *out = w >= 0 ? w + kDeltaOffset3Bias : w - kDeltaOffset3Bias;
    return true;
  }
  if (m >= 0x200000) m -= 0x400000;  // 22-bit two's complement
  *out = m >= 0 ? int64_t(m) + kDeltaOffset3Bias : int64_t(m) - kDeltaOffset3Bias;
  return true;
}

bool ReadDeltaCommand(ByteView& control, DeltaCommand* out) {
  DeltaCommand cmd;
  uint8_t c = control.U8();
  if (control.failed) return false;
  if (c == 0) {
    cmd.copyLength = uint32_t(control.U16()) + kDeltaLongCopyBias;
  } else if (c < 0x80) {
    cmd.copyLength = uint32_t(c) + 1;
  } else if ((c & 0x60) == 0) {
    cmd.literals = uint32_t(c & 0x1F) + 1;
  } else {
    // For example, 0xE5 gives 3 literals and a copy of 5 + 2 = 7 bytes.
    cmd.literals = (c >> 5) & 3;
    cmd.copyLength = uint32_t(c & 0x1F) + kDeltaMinMixedCopy;
  }
  if (control.failed) return false;
  if (cmd.copyLength && !ReadDeltaOffset(control, &cmd.offset)) return false;
  *out = cmd;
  return true;
}

}  // namespace qf::format

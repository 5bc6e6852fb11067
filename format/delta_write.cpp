// Delta data for the builder, `qfpack verify` and the tests: encoders of
// commands and offsets, blocks, and an in-memory reconstruction.
#include "format/delta_write.h"

#include <algorithm>

namespace qf::format {

namespace {

// Turns copy and literal operations into a control stream and a literal stream, frames streams as
// blocks, and replays a delta against its base. EncodeDeltaOps chooses the commands and the Append
// functions write them, with AppendDeltaOffset finishing each command that copies. Encoder and
// ApplyDeltaToBytes both keep a base position that starts at 0 and moves to the end of each copy;
// offsets are relative to it, so the two must move it alike.
[[noreturn]] void Throw(const std::string& what) {
  throw FormatError("delta: " + what);
}

// High byte first, so the bits that mark an offset's form land in its first byte: 0x1234 in 2
// bytes gives 12 34.
void PutBigEndian(Bytes& b, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

void AppendDeltaOffset(Bytes& control, int64_t n) {
  if (n >= -32 && n <= 31) {
    // Top bits 10 mark this form and the low six hold n in two's complement: -1 gives 0xBF, 31
    // gives 0x9F.
    control.push_back(uint8_t(0x80 | (uint32_t(n) & 0x3F)));
    return;
  }
  if ((n >= kDeltaOffset2Bias && n <= 16383 + kDeltaOffset2Bias) ||
      (n <= -kDeltaOffset2Bias - 1 && n >= -16384 - kDeltaOffset2Bias)) {
    // The bias closes the gap around zero: n equal to the bias becomes 0, and -bias - 1 becomes
    // -1, stored as 7F FF. The mask clears the top bit, which marks this form.
    int64_t m = n > 0 ? n - kDeltaOffset2Bias : n + kDeltaOffset2Bias;
    PutBigEndian(control, uint32_t(m) & 0x7FFF, 2);
    return;
  }
  int64_t m = n > 0 ? n - kDeltaOffset3Bias : n + kDeltaOffset3Bias;
  // An m of 0x100000 would come out as D0 00 00, the bytes that open the 32-bit form, so it must
  // take that longer form.
  if (m >= -0x200000 && m <= 0x1FFFFF && m != int64_t(kDeltaOffsetEscape)) {
    uint32_t u = uint32_t(m) & 0x3FFFFF;
    control.push_back(uint8_t(0xC0 | (u >> 16)));
    PutBigEndian(control, u & 0xFFFF, 2);
    return;
  }
  if (m < INT32_MIN || m > INT32_MAX) Throw("offset " + std::to_string(n) + " does not fit the 32-bit form");
  control.push_back(0xD0);
  control.push_back(0);
  control.push_back(0);
  PutBigEndian(control, uint32_t(int32_t(m)), 4);
}

void AppendDeltaLiterals(Bytes& control, uint32_t count) {
  if (count < 1 || count > kDeltaMaxLiteralRun)
    Throw("a literal run holds 1 to 32 bytes, not " + std::to_string(count));
  control.push_back(uint8_t(0x80 | (count - 1)));
}

void AppendDeltaCopy(Bytes& control, uint32_t length, int64_t offset) {
  if (length < 2 || length > kDeltaMaxCopy)
    Throw("a copy holds 2 to 65664 bytes, not " + std::to_string(length));
  if (length <= kDeltaMaxShortCopy) {
    // Length 2 gives 1, so a short copy never writes 0, which is left to announce the 16-bit
    // length.
    control.push_back(uint8_t(length - 1));
  } else {
    control.push_back(0);
    PutU16(control, uint16_t(length - kDeltaLongCopyBias));
  }
  AppendDeltaOffset(control, offset);
}

void AppendDeltaLiteralsAndCopy(Bytes& control, uint32_t literals, uint32_t length, int64_t offset) {
  if (literals < 1 || literals > kDeltaMaxMixedLiterals || length < kDeltaMinMixedCopy ||
      length > kDeltaMaxMixedCopy)
    Throw("a mixed command holds 1 to 3 literal bytes and a copy of 2 to 33");
  // Two literals and a copy of 10 give 0x80 | 0x40 | 8 = 0xC8. A literal count of 0 in bits 5 and
  // 6 would read as a plain literal run.
  control.push_back(uint8_t(0x80 | (literals << 5) | (length - kDeltaMinMixedCopy)));
  AppendDeltaOffset(control, offset);
}

DeltaStreamsModel EncodeDeltaOps(const std::vector<DeltaOpModel>& ops, std::span<const uint8_t> base) {
  DeltaStreamsModel out;
  int64_t p = 0;  // the decoder's base position
  for (const DeltaOpModel& op : ops) {
    // Summed in 64 bits, because a 32-bit sum could wrap and pass.
    if (uint64_t(op.copyFrom) + op.copyLength > base.size())
      Throw("a copy of " + std::to_string(op.copyLength) + " bytes from " + std::to_string(op.copyFrom) +
            " reads past the base of " + std::to_string(base.size()) + " bytes");
    Bytes literals = op.literals;
    uint32_t from = op.copyFrom;
    uint32_t length = op.copyLength;
    if (length == 1) {  // a single byte cannot be copied: it becomes a literal
      literals.push_back(base[from]);
      length = 0;
    }
    out.literals.insert(out.literals.end(), literals.begin(), literals.end());
    // Up to three final literals share the copy's command; the others go out before it as runs.
    // With 70 literals and a copy of 10, mixed is 3 and the runs are 32, 32 and 3.
    uint32_t mixed = (length >= kDeltaMinMixedCopy && length <= kDeltaMaxMixedCopy)
                         ? uint32_t(std::min<size_t>(literals.size(), kDeltaMaxMixedLiterals))
                         : 0;
    size_t rest = literals.size() - mixed;
    while (rest) {
      uint32_t run = uint32_t(std::min<size_t>(rest, kDeltaMaxLiteralRun));
      AppendDeltaLiterals(out.control, run);
      rest -= run;
    }
    if (mixed) {
      AppendDeltaLiteralsAndCopy(out.control, mixed, length, int64_t(from) - p);
      p = int64_t(from) + length;
      continue;
    }
    while (length) {
      uint32_t piece = std::min(length, kDeltaMaxCopy);
      // 65665 bytes become 65663 and 2. Later pieces continue at p, so their offset is 0.
      if (length - piece == 1) --piece;  // leave at least 2 bytes for the last piece
      AppendDeltaCopy(out.control, piece, int64_t(from) - p);
      p = int64_t(from) + piece;
      from += piece;
      length -= piece;
    }
  }
  return out;
}

Bytes EncodeDeltaBlock(const DeltaBlockModel& m) {
  Bytes b;
  if (m.size == 0) {
    if (!m.data.empty()) Throw("an empty block carries no data");
    PutU8(b, 0);
    PutU16(b, 0);
    return b;
  }
  if (!m.compressed && m.data.size() != m.size) Throw("a raw block's data must be its size");
  if (m.compressed && m.data.empty()) Throw("a compressed block needs its stream");
  if (m.data.size() > 0xFFFFFFFFu) Throw("block larger than 4 GiB");
  uint8_t flags = 0;
  if (m.compressed) flags |= DeltaBlockFlags::Compressed;
  if (m.size > 0xFFFF) flags |= DeltaBlockFlags::Size32;
  // The widths are chosen separately: 70000 bytes compressed to 900 take a 32-bit size and a
  // 16-bit stored size.
  if (m.compressed && m.data.size() > 0xFFFF) flags |= DeltaBlockFlags::StoredSize32;
  PutU8(b, flags);
  if (flags & DeltaBlockFlags::Size32)
    PutU32(b, m.size);
  else
    PutU16(b, uint16_t(m.size));
  // A raw block omits the stored size, which the check above made equal to size.
  if (m.compressed) {
    if (flags & DeltaBlockFlags::StoredSize32)
      PutU32(b, uint32_t(m.data.size()));
    else
      PutU16(b, uint16_t(m.data.size()));
  }
  PutBytes(b, m.data);
  return b;
}

DeltaBlockModel DecodeDeltaBlock(std::span<const uint8_t> data, size_t* pos) {
  ByteView v(data.data(), data.size());
  if (!v.Seek(*pos)) Throw("block starts past the end of the data");
  DeltaBlockHeader h;
  if (!ReadDeltaBlockHeader(v, &h)) Throw("block header at byte " + std::to_string(*pos) + " is cut short");
  DeltaBlockModel m;
  m.compressed = h.size != 0 && (h.flags & DeltaBlockFlags::Compressed);
  m.size = h.size;
  const uint8_t* p = v.Bytes(h.size ? h.storedSize : 0);
  // Thrown before *pos moves, so the caller keeps the block's start.
  if (v.failed) Throw("block at byte " + std::to_string(*pos) + " runs past the end of the data");
  if (h.size) m.data.assign(p, p + h.storedSize);
  *pos = v.pos;
  return m;
}

Bytes ApplyDeltaToBytes(std::span<const uint8_t> base, std::span<const uint8_t> control,
                        std::span<const uint8_t> literals) {
  Bytes out;
  ByteView c(control.data(), control.size());
  size_t lit = 0;
  int64_t p = 0;
  while (c.Remaining()) {
    size_t at = c.pos;
    DeltaCommand cmd;
    if (!ReadDeltaCommand(c, &cmd))
      Throw("control stream cut short in the command at byte " + std::to_string(at));
    // lit never exceeds literals.size(), so the subtraction cannot wrap.
    if (cmd.literals > literals.size() - lit)
      Throw("the command at byte " + std::to_string(at) +
            " takes literal bytes past the end of the literal stream");
    out.insert(out.end(), literals.begin() + lit, literals.begin() + lit + cmd.literals);
    lit += cmd.literals;
    if (cmd.copyLength) {
      int64_t start = p + cmd.offset;
      // The sign is tested first, since the cast would turn a negative start into a huge number.
      if (start < 0 || uint64_t(start) + cmd.copyLength > base.size())
        Throw("the copy at byte " + std::to_string(at) + " reads outside the base");
      out.insert(out.end(), base.begin() + start, base.begin() + start + cmd.copyLength);
      p = start + cmd.copyLength;
    }
  }
  return out;
}

}  // namespace qf::format

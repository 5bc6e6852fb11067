// Writers of delta data (blocks, control commands, offsets), its decoder into
// operations, and an in-memory reconstruction used by `qfpack verify` and the
// tests. Builder and tests only.
#pragma once
#include <span>
#include <vector>

#include "format/bytes_write.h"
#include "format/delta.h"

namespace qf::format {

// One step of a delta: the literal bytes are appended first, then copyLength
// bytes of the base starting at the absolute base position copyFrom.
struct DeltaOpModel {
  Bytes literals;           // may be empty
  uint32_t copyFrom = 0;    // absolute position in the base
  uint32_t copyLength = 0;  // 0 = no copy

  bool operator==(const DeltaOpModel&) const = default;
};

// The two streams of a delta before they are put into blocks.
struct DeltaStreamsModel {
  Bytes control;   // commands
  Bytes literals;  // literal bytes in command order

  bool operator==(const DeltaStreamsModel&) const = default;
};

// Encoders of single control commands; each throws FormatError outside its range.
void AppendDeltaOffset(Bytes& control, int64_t offset);                 // shortest of the four forms
void AppendDeltaLiterals(Bytes& control, uint32_t count);               // 1..32 literal bytes, no copy
void AppendDeltaCopy(Bytes& control, uint32_t length, int64_t offset);  // 2..65664 bytes, no literals
void AppendDeltaLiteralsAndCopy(Bytes& control, uint32_t literals, uint32_t length,
                                int64_t offset);  // 1..3 and 2..33

// Turns operations into streams, splitting long literal runs and copies and
// computing the relative offsets. A copy of 1 byte becomes a literal.
DeltaStreamsModel EncodeDeltaOps(const std::vector<DeltaOpModel>& ops, std::span<const uint8_t> base);

// Blocks. A compressed block's stream is a compressed stream (method byte first)
// of the `size` raw bytes.
struct DeltaBlockModel {
  bool compressed = false;
  uint32_t size = 0;  // raw bytes of the stream
  Bytes data;         // raw bytes, or the compressed stream

  bool operator==(const DeltaBlockModel&) const = default;
};
Bytes EncodeDeltaBlock(const DeltaBlockModel& m);
// Reads one block at *pos and moves *pos past it; throws FormatError.
DeltaBlockModel DecodeDeltaBlock(std::span<const uint8_t> data, size_t* pos);

// Rebuilds content from the base and the raw control and literal streams;
// throws FormatError when a command is malformed or reads outside the base or
// the literals.
Bytes ApplyDeltaToBytes(std::span<const uint8_t> base, std::span<const uint8_t> control,
                        std::span<const uint8_t> literals);

}  // namespace qf::format

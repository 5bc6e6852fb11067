// Delta files from both ends: what the builder's encoder writes, the setup's
// command interpreter rebuilds byte for byte, with the checksum and count of
// the output buffers; the offset forms and copy lengths at their borders;
// malformed control streams that must stop without reading outside the data;
// and the size of deltas for a few edits of a large file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "builder/build.h"
#include "builder/compress.h"
#include "builder/delta_encode.h"
#include "builder/error.h"
#include "builder/inspect.h"
#include "builder/text.h"
#include "builder_fixture.h"
#include "engine/deltacode.h"
#include "format/container.h"
#include "format/delta_write.h"
#include "format/filetable_write.h"

using namespace qf::builder;
using qf::builder::testing::Noise;
using qf::builder::testing::ReadFile;
using qf::builder::testing::ScratchDir;
using qf::builder::testing::TestOptions;
using qf::builder::testing::WriteFile;
namespace F = qf::format;

namespace {

// The interpreter over byte spans, with every output block recorded.
struct SpanRun {
  // A view, not a copy: the bytes must outlive the run, because ReadBase copies from here while
  // RunDelta works.
  std::span<const uint8_t> base;
  ByteVector out;
  std::vector<uint32_t> blocks;
  // Run does not reset this or failWriteAfter, so a test sets them on a new SpanRun before calling
  // Run.
  int failReadAfter = -1;   // >= 0: the base read after this many answers 7
  int failWriteAfter = -1;  // >= 0: the block write after this many answers 9
  // Counted only when failReadAfter is set: the short-circuit in ReadBase skips the increment
  // otherwise.
  int reads = 0;
  DeltaRun run{};
  // Both work buffers belong to this object and are reused by later runs. DeltaRun receives plain
  // pointers to them, so they must keep their size and place while RunDelta works.
  std::vector<uint8_t> output = std::vector<uint8_t>(kDeltaOutputBlock);
  std::vector<uint8_t> copy = std::vector<uint8_t>(kDeltaCopyBufferSize);

  static int ReadBase(void* c, uint32_t position, uint8_t* buffer, uint32_t count) {
    auto* self = static_cast<SpanRun*>(c);
    // The sum is taken in 64 bits, so a position near 2^32 plus a count cannot wrap round to a
    // small number and pass the check.
    EXPECT_LE(uint64_t(position) + count, self->base.size()) << "the interpreter let a copy leave the base";
    if (self->failReadAfter >= 0 && self->reads++ >= self->failReadAfter) return 7;
    std::memcpy(buffer, self->base.data() + position, count);
    return 0;
  }
  static int WriteBlock(void* c, const uint8_t* bytes, uint32_t count) {
    auto* self = static_cast<SpanRun*>(c);
    // blocks holds only accepted writes, so with failWriteAfter = 2 the third call answers 9 and
    // blocks still has two entries. The refused bytes do not reach out either.
    if (self->failWriteAfter >= 0 && int(self->blocks.size()) >= self->failWriteAfter) return 9;
    self->blocks.push_back(count);
    self->out.insert(self->out.end(), bytes, bytes + count);
    return 0;
  }

  // Wires the callbacks and buffers into a fresh DeltaRun and returns the interpreter's result
  // code. The details (count, checksum, fault, faultAt, callbackCode) stay readable in run
  // afterwards. Callers pass temporaries for the streams, so run.control and run.literals must not
  // be followed once the call is over.
  int Run(std::span<const uint8_t> b, std::span<const uint8_t> control, std::span<const uint8_t> literals) {
    base = b;
    out.clear();
    blocks.clear();
    reads = 0;
    // Starts from a zeroed state, so that one SpanRun can run two deltas in a row, as
    // HandWrittenCommands does, without a position or checksum left from the first.
    run = DeltaRun{};
    run.control = control.data();
    run.controlSize = uint32_t(control.size());
    run.literals = literals.data();
    run.literalSize = uint32_t(literals.size());
    run.baseSize = base.size();
    run.output = output.data();
    run.copyBuffer = copy.data();
    run.readBase = ReadBase;
    run.writeBlock = WriteBlock;
    // The static callbacks get this pointer back as their first argument and cast it to SpanRun.
    run.context = this;
    return RunDelta(run);
  }
};

// Splits the builder's delta data into its two raw streams.
void Streams(const ByteVector& delta, ByteVector streams[2], bool compressed[2]) {
  // DecodeDeltaBlock moves pos past the block it read, so the second pass starts where the first
  // ended. Index 0 receives the control stream and index 1 the literals. The ASSERT macros need a
  // function returning void, and they leave only this helper, not the test that called it.
  size_t pos = 0;
  std::span<const uint8_t> all(delta.data(), delta.size());
  for (int b = 0; b < 2; ++b) {
    F::DeltaBlockModel m = F::DecodeDeltaBlock(all, &pos);
    compressed[b] = m.compressed;
    streams[b] = m.compressed ? DecodeStream(m.data.data(), m.data.size()) : m.data;
    ASSERT_EQ(streams[b].size(), m.size);
  }
  ASSERT_EQ(pos, delta.size()) << "bytes after the two blocks";
}

// Text-like content: numbered lines, so that literals compress as real files do.
ByteVector Lines(size_t n, uint32_t seed) {
  // The same n and seed give the same bytes, and a shorter result is a prefix of a longer one with
  // the same seed. LanguageDeltaProject relies on this when it makes the text of readme.txt a
  // second time as the start for notes.txt.
  ByteVector b;
  uint32_t x = seed * 2654435761u + 1;
  for (size_t line = 0; b.size() < n; ++line) {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on each platform.
    x = x * 1103515245u + 12345u;
    std::string s =
        "line " + std::to_string(line) + ": value " + std::to_string(x % 100000) + " of the table\r\n";
    b.insert(b.end(), s.begin(), s.end());
  }
  // The loop appends whole lines until there are at least n bytes. This cuts the last one, so a
  // result may end in the middle of a line.
  b.resize(n);
  return b;
}

// Replaces erase bytes at position at by insert, on a copy, so the caller's base is unchanged.
// With erase 0 it only inserts, with an empty insert it only deletes. at + erase must not exceed
// the size of b.
ByteVector With(ByteVector b, size_t at, size_t erase, const ByteVector& insert) {
  b.erase(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + erase));
  b.insert(b.begin() + ptrdiff_t(at), insert.begin(), insert.end());
  return b;
}

// XOR with a value other than zero changes the byte whatever it was. An index given twice would
// restore it, so the indices must be distinct and inside b.
ByteVector Flipped(ByteVector b, std::initializer_list<size_t> at) {
  for (size_t i : at) b[i] ^= 0x5A;
  return b;
}

struct RoundTrip {
  const char* what;
  ByteVector base;
  ByteVector target;
  size_t largest;  // the delta data may hold at most this many bytes; 0 = not checked
};

TEST(Delta, EncoderAndInterpreterAgree) {
  const ByteVector big = Noise(300000, 21);
  const ByteVector text = Lines(200000, 5);
  const ByteVector zeros(100000, 0);
  // The second half followed by the first: everything can be copied from the base, but the copy
  // position must jump back from 300000 to 0 in between.
  ByteVector swapped(big.begin() + 150000, big.end());
  swapped.insert(swapped.end(), big.begin(), big.begin() + 150000);
  const RoundTrip cases[] = {
      {"empty from empty", {}, {}, 8},
      {"empty from a base", big, {}, 8},
      {"from an empty base", {}, Lines(40000, 1), 0},
      {"identical", big, big, 40},
      {"identical text", text, text, 40},
      {"one byte changed", big, Flipped(big, {150001}), 60},
      {"a byte changed at each end", big, Flipped(big, {0, big.size() - 1}), 60},
      {"a few bytes changed", big, Flipped(big, {10, 32767, 32768, 99999, 200000, 250001}), 120},
      {"a block inserted", big, With(big, 120000, 0, Noise(1000, 3)), 1100},
      {"a block deleted", big, With(big, 120000, 5000, {}), 60},
      {"a block replaced in text", text, With(text, 50000, 300, Lines(500, 9)), 600},
      {"halves swapped", big, swapped, 60},
      {"zeros longer than the base", zeros, ByteVector(250000, 0), 80},
      {"unrelated", big, Noise(70000, 22), 70200},
      {"exactly one buffer", big, ByteVector(big.begin(), big.begin() + 32768), 40},
      {"one buffer and a byte", big, ByteVector(big.begin() + 7, big.begin() + 7 + 32769), 40},
      {"tiny", ByteVector{1, 2, 3}, ByteVector{1, 2, 3, 4}, 20},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.what);
    ByteVector delta = EncodeDeltaData(c.base, c.target, Compression::Zlib, 9);
    if (c.largest) {
      EXPECT_LE(delta.size(), c.largest);
    }
    ByteVector streams[2];
    bool compressed[2];
    Streams(delta, streams, compressed);
    // The format library's own decoder runs on the same streams first. If it fails too, the
    // encoder is the likely cause; if only the checks below fail, the interpreter is.
    EXPECT_EQ(F::ApplyDeltaToBytes(c.base, streams[0], streams[1]), c.target);

    SpanRun r;
    // A fatal check: the comparisons below mean nothing after a failed run. It ends the whole
    // test, so later cases are not tried.
    ASSERT_EQ(r.Run(c.base, streams[0], streams[1]), DeltaRunOk);
    EXPECT_TRUE(r.out == c.target);
    EXPECT_EQ(r.run.count, c.target.size());
    EXPECT_EQ(r.run.checksum, ContentChecksum(c.target.data(), c.target.size()));
    // Full buffers, then one partial buffer, never an empty one.
    for (size_t b = 0; b < r.blocks.size(); ++b) {
      if (b + 1 < r.blocks.size())
        EXPECT_EQ(r.blocks[b], kDeltaOutputBlock);
      else
        EXPECT_TRUE(r.blocks[b] > 0 && r.blocks[b] <= kDeltaOutputBlock);
    }
    // Division rounded up: an empty target needs 0 blocks, a target of exactly one block needs 1,
    // and one byte more needs 2.
    EXPECT_EQ(r.blocks.size(), (c.target.size() + kDeltaOutputBlock - 1) / kDeltaOutputBlock);
  }
}

TEST(Delta, BlocksAreCompressedOnlyWhenThatHelps) {
  const ByteVector text = Lines(100000, 3);
  ByteVector streams[2];
  bool compressed[2];
  // Text against an unrelated base: the literals compress well.
  Streams(EncodeDeltaData(Noise(1000, 1), text, Compression::Bzip2, 9), streams, compressed);
  // Index 1 is the literal stream. The base is noise, so nearly all of the text has to travel as
  // literals.
  EXPECT_TRUE(compressed[1]);
  // Noise stays raw, and so do a few command bytes.
  Streams(EncodeDeltaData(Noise(1000, 1), Noise(5000, 2), Compression::Zlib, 9), streams, compressed);
  EXPECT_FALSE(compressed[1]);
  // Identical files need only copy commands, which leaves a short control stream and no literals
  // at all.
  Streams(EncodeDeltaData(text, text, Compression::Zlib, 9), streams, compressed);
  EXPECT_FALSE(compressed[0]);
  EXPECT_TRUE(streams[1].empty());
}

// Offsets and copy lengths at their borders, written by the format's encoder
// from absolute operations and run by the interpreter.
TEST(Delta, OffsetFormsAndCopyLengthsAtTheirBorders) {
  // Large enough for the widest jumps in both directions. The lowest source is 2200002 - 16417 -
  // 2097152 = 86433. The highest is 2200002 + 16416 + 2097152 = 4313570, and 40 bytes from there
  // still end before 4500000.
  const ByteVector base = Noise(4500000, 8);
  const uint32_t middle = 2200000;
  struct Form {
    int64_t offset;
    size_t bytes;  // bytes of the offset in the control stream
  };
  // Each form starts where the shorter one ends. One byte holds -32 to 31. Two bytes hold a signed
  // 15-bit m, moved away from zero by 32: m = 16383 gives 16415 and m = -16384 gives -16416. Three
  // bytes hold a signed 22-bit m moved by 16416. There m = 0x100000 would be written D0 00 00,
  // which marks the seven-byte form, so that single value inside the range cannot be short.
  const Form forms[] = {
      {0, 1},
      {-32, 1},
      {31, 1},
      {32, 2},
      {-33, 2},
      {16415, 2},
      {-16416, 2},
      {16416, 3},
      {-16417, 3},
      {16416 + 0xFFFFF, 3},
      {16416 + 0x100000, 7},  // the escape value itself needs the long form
      {16416 + 0x100001, 3},
      {16416 + 0x1FFFFF, 3},  // the 22-bit extremes
      {-16416 - 0x200000, 3},
      {16416 + 0x200000, 7},
      {-16417 - 0x200000, 7},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(std::to_string(f.offset));
    // A first copy of 2 bytes puts the base position at middle + 2.
    int64_t from = int64_t(middle) + 2 + f.offset;
    // Checked while from is still signed and 64 bits wide. After the cast to uint32_t below, a
    // negative position would look like a large valid number.
    ASSERT_GE(from, 0);
    ASSERT_LE(from + 40, int64_t(base.size()));
    std::vector<F::DeltaOpModel> ops(2);
    ops[0].copyFrom = middle;
    ops[0].copyLength = 2;
    ops[1].copyFrom = uint32_t(from);
    ops[1].copyLength = 40;
    F::DeltaStreamsModel s = F::EncodeDeltaOps(ops, base);
    // Encoding the first operation alone gives the length of the shared start, so the rest belongs
    // to the second copy: one command byte, then the offset. The first copy jumps from 0 to
    // 2200000, beyond the three-byte form, and takes 1 + 7 = 8 bytes; with offset 0 the whole
    // stream is therefore 8 + 1 + 1 = 10.
    size_t first = F::EncodeDeltaOps({ops[0]}, base).control.size();
    EXPECT_EQ(s.control.size(), first + 1 + f.bytes);
    SpanRun r;
    ASSERT_EQ(r.Run(base, s.control, s.literals), DeltaRunOk);
    ByteVector expected(base.begin() + middle, base.begin() + middle + 2);
    expected.insert(expected.end(), base.begin() + from, base.begin() + from + 40);
    EXPECT_TRUE(r.out == expected);
  }

  // Copies from position 1000: its offset is the two-byte form 0x03 0xC8 (m = 968).
  struct Length {
    uint32_t length;
    ByteVector control;
  };
  // A command byte from 0x01 to 0x7F copies one byte more than its value, so 0x7F is 128. 0x00 is
  // followed by a two-byte length less 129, low byte first: FE FF is 65534, hence 65663. The
  // offset after it has its high byte first. As 0x00 is taken by the long form, no plain copy of
  // one byte exists, and 65665 cannot be split as 65664 and 1. The second copy continues at offset
  // 0, written 0x80.
  const Length lengths[] = {
      {2, {0x01, 0x03, 0xC8}},
      {128, {0x7F, 0x03, 0xC8}},
      {129, {0x00, 0x00, 0x00, 0x03, 0xC8}},
      {65664, {0x00, 0xFF, 0xFF, 0x03, 0xC8}},
      {65665, {0x00, 0xFE, 0xFF, 0x03, 0xC8, 0x01, 0x80}},  // 65663 and 2: never a copy of one byte
  };
  for (const Length& l : lengths) {
    SCOPED_TRACE(l.length);
    std::vector<F::DeltaOpModel> ops(1);
    ops[0].copyFrom = 1000;
    ops[0].copyLength = l.length;
    F::DeltaStreamsModel s = F::EncodeDeltaOps(ops, base);
    EXPECT_EQ(s.control, l.control);
    SpanRun r;
    ASSERT_EQ(r.Run(base, s.control, s.literals), DeltaRunOk);
    EXPECT_TRUE(r.out == ByteVector(base.begin() + 1000, base.begin() + 1000 + l.length));
  }
}

// Commands written by hand, one of each kind.
TEST(Delta, HandWrittenCommands) {
  ByteVector base(64);
  // Each byte equals its own position, so the expected output below shows directly where a copy
  // read.
  for (size_t i = 0; i < base.size(); ++i) base[i] = uint8_t(i);
  const ByteVector literals = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
  // p is the base position just after the last copy and starts at 0. Literals do not move it, so
  // the first copy still counts from 0. It reads 5 to 8 and leaves p at 9; the next reads 8 to 10
  // and leaves 11; the last reads 9 and 10. The literal runs of 2 and 3 use up the five literals
  // exactly.
  const ByteVector control = {
      0x81,        // 2 literals
      0x03, 0x85,  // copy 4 from 0 + 5 (p = 9)
      0xE1, 0xBF,  // 3 literals, then copy 3 from 9 - 1 (p = 11)
      0x01, 0xBE,  // copy 2 from 11 - 2
  };
  SpanRun r;
  ASSERT_EQ(r.Run(base, control, literals), DeltaRunOk);
  EXPECT_TRUE(r.out == (ByteVector{0xA0, 0xA1, 5, 6, 7, 8, 0xA2, 0xA3, 0xA4, 8, 9, 10, 9, 10}));

  // D0 00 00 always starts the seven-byte form: here m = 0, so n = 16416,
  // and m = -16390 gives n = -32806, before the base.
  ByteVector far(16500);
  // The pattern repeats after 256 bytes, and 16416 is 32 past a multiple of 256. The copy must
  // therefore yield 0xE0 and 0xE7, where a copy from position 0 would give 0 and 7.
  for (size_t i = 0; i < far.size(); ++i) far[i] = uint8_t(i * 7);
  ASSERT_EQ(r.Run(far, ByteVector{0x01, 0xD0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {}), DeltaRunOk);
  EXPECT_TRUE(r.out == ByteVector(far.begin() + 16416, far.begin() + 16418));
  SpanRun before;
  EXPECT_EQ(before.Run(far, ByteVector{0x01, 0xD0, 0x00, 0x00, 0xFF, 0xFF, 0xBF, 0xFA}, {}), DeltaRunInvalid);
  EXPECT_EQ(before.run.fault, DeltaFaultCopyOutside);
}

struct Malformed {
  const char* what;
  ByteVector control;
  ByteVector literals;
  int fault;
  uint32_t at;  // offset of the faulty command
};

TEST(Delta, MalformedDataStopsInsideItsBuffers) {
  // With 100 bytes of base, a copy of 128 or 129 bytes from near the start already runs past the
  // end, so short commands can reach the border.
  ByteVector base(100, 0x33);
  // The seven-byte case has six of its offset bytes, so a reader that took D0 00 00 for a complete
  // three-byte offset would miss the cut. In "literal run past the stream" the first command takes
  // one literal, and the second wants three where two are left. In "copy past the base" the first
  // copy leaves p at 2, and 2 + 128 is past 100. The last case asks for position 2147483647 +
  // 16416, which does not fit a signed 32-bit number.
  const Malformed cases[] = {
      {"long copy without its length", {0x00}, {}, DeltaFaultCutShort, 0},
      {"long copy with half its length", {0x00, 0x01}, {}, DeltaFaultCutShort, 0},
      {"copy without its offset", {0x05}, {}, DeltaFaultCutShort, 0},
      {"two-byte offset cut", {0x05, 0x00}, {}, DeltaFaultCutShort, 0},
      {"three-byte offset cut", {0x05, 0xC0, 0x00}, {}, DeltaFaultCutShort, 0},
      {"seven-byte offset cut", {0x05, 0xD0, 0x00, 0x00, 0x00, 0x00, 0x00}, {}, DeltaFaultCutShort, 0},
      {"second command cut", {0x81, 0x05}, {1, 2}, DeltaFaultCutShort, 1},
      {"no literal stream", {0x80}, {}, DeltaFaultLiterals, 0},
      {"literal run past the stream", {0x80, 0x82}, {1, 2, 3}, DeltaFaultLiterals, 1},
      {"mixed command past the stream", {0xE0, 0x80}, {1, 2}, DeltaFaultLiterals, 0},
      {"copy before the base", {0x01, 0xBF}, {}, DeltaFaultCopyOutside, 0},
      {"copy past the base", {0x01, 0x80, 0x7F, 0x80}, {}, DeltaFaultCopyOutside, 2},
      {"long copy past the base", {0x00, 0x00, 0x00, 0x80}, {}, DeltaFaultCopyOutside, 0},
      {"copy far past the base",
       {0x01, 0xD0, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF},
       {},
       DeltaFaultCopyOutside,
       0},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.what);
    SpanRun r;
    EXPECT_EQ(r.Run(base, c.control, c.literals), DeltaRunInvalid);
    EXPECT_EQ(r.run.fault, c.fault);
    // faultAt names the start of the command, not the byte where reading stopped: for the cut
    // second command it is 1, the place of 0x05.
    EXPECT_EQ(r.run.faultAt, c.at);
    EXPECT_TRUE(r.out.empty()) << "the partial buffer of a failed run is not handed out";
    EXPECT_THROW(F::ApplyDeltaToBytes(base, c.control, c.literals), F::FormatError) << "the model agrees";
  }
  // An empty control stream rebuilds an empty file, whatever the literals hold.
  SpanRun r;
  // The empty control span has a null pointer and size 0, so the interpreter must go by the size.
  // Literals left over are not a fault.
  EXPECT_EQ(r.Run(base, {}, ByteVector{1, 2}), DeltaRunOk);
  EXPECT_EQ(r.run.count, 0u);
  EXPECT_TRUE(r.blocks.empty());
}

TEST(Delta, CallbackFailuresStopTheRun) {
  const ByteVector base = Noise(100000, 4);
  // The insertion splits the base into two copied parts, so at least two base reads are needed and
  // the failure after the first is reached.
  ByteVector delta = EncodeDeltaData(base, With(base, 50000, 0, Noise(100, 5)), Compression::Zlib, 1);
  ByteVector streams[2];
  bool compressed[2];
  Streams(delta, streams, compressed);

  SpanRun read;
  read.failReadAfter = 1;
  EXPECT_EQ(read.Run(base, streams[0], streams[1]), DeltaRunBaseFailed);
  // The callback's own number is handed on unchanged, beside the result code that tells which
  // callback failed.
  EXPECT_EQ(read.run.callbackCode, 7);

  SpanRun write;
  write.failWriteAfter = 2;
  EXPECT_EQ(write.Run(base, streams[0], streams[1]), DeltaRunWriteFailed);
  EXPECT_EQ(write.run.callbackCode, 9);
  EXPECT_EQ(write.blocks.size(), 2u);
  // This equality needs a third block that is full, so the target of 100100 bytes must cover at
  // least three blocks.
  EXPECT_EQ(write.run.count, 3u * kDeltaOutputBlock) << "the block that failed was counted before its write";
}

// A few edits of a large file cost a few hundred bytes, not the file.
TEST(Delta, SmallEditsOfALargeFileStaySmall) {
  const ByteVector base = Lines(4 << 20, 77);
  // The edits go from the higher position to the lower: inserting at 3000000 moves only what
  // follows it, so 1500000 still means the same place as in base. The 39 bytes inserted and 40
  // deleted leave the result one byte shorter than base, which shifts the flipped byte at 3999999
  // to 3999998.
  ByteVector edited = Flipped(base, {1000, 900000, 2000000, 3999999});
  std::string patch = "a new line in the middle of the table\r\n";
  edited = With(edited, 3000000, 0, ByteVector(patch.begin(), patch.end()));
  edited = With(edited, 1500000, 40, {});
  ByteVector delta = EncodeDeltaData(base, edited, Compression::Zlib, 9);
  EXPECT_LE(delta.size(), 300u);
  ByteVector streams[2];
  bool compressed[2];
  Streams(delta, streams, compressed);
  SpanRun r;
  ASSERT_EQ(r.Run(base, streams[0], streams[1]), DeltaRunOk);
  EXPECT_TRUE(r.out == edited);
  // Stores the size in the test report, so that growth below the limit of 300 can be followed as
  // well.
  RecordProperty("delta_bytes", std::to_string(delta.size()));
  std::printf("4 MiB text, 4 bytes changed, a line inserted, 40 bytes deleted: %zu bytes of delta\n",
              delta.size());
}

// --- Delta records in a built package -----------------------------------

FileSpec InMemoryFile(const std::string& name, ByteVector bytes, std::vector<std::string> languages = {}) {
  // An empty language list puts the file into the tables of several languages: readme.txt and
  // notes.txt are found in tables 0 and 1 alike.
  FileSpec f;
  f.name = name;
  f.content.bytes = std::move(bytes);
  f.languages = std::move(languages);
  return f;
}

// Three languages, one file per language under the same name, each later
// one a delta whose base the builder finds in the first language's table; a
// base the setup copies from its own folder; a base in the file's own table.
Project LanguageDeltaProject(const ByteVector& help, const ByteVector& data) {
  // help must be longer than 70000 bytes and data longer than 20000, for the bytes flipped below.
  // The order of p.files matters too: BasesTheSetupCannotUseAreRefused changes entries by index,
  // with 1 to 3 the help files and 4 and 5 the two data.bin entries.
  Project p;
  p.product.name = "Fernpad";
  LanguageSpec en, de, fr;
  en.id = "en";
  de.id = "de";
  fr.id = "fr";
  // This order numbers the file tables: en is 0, de is 1 and fr is 2. The expected records and the
  // "language 1" in the verify messages depend on it.
  p.languages = {en, de, fr};
  p.files.push_back(InMemoryFile("readme.txt", Lines(40000, 1)));
  p.files.push_back(InMemoryFile("docs\\help.txt", help, {"en"}));
  FileSpec deHelp = InMemoryFile("docs\\help.txt", With(help, 5000, 10, Lines(50, 2)), {"de"});
  // The base has the same name as the file itself. It can only mean the English entry, the one
  // help file that is not a delta.
  deHelp.deltaBase = "docs\\help.txt";
  p.files.push_back(deHelp);
  FileSpec frHelp = InMemoryFile("docs\\help.txt", Flipped(help, {7, 70000}), {"fr"});
  frHelp.deltaBase = "docs\\help.txt";
  p.files.push_back(frHelp);
  FileSpec enData = InMemoryFile("data.bin", data, {"en"});
  // The bytes given here serve to make the deltas, while the setup reads this file from its own
  // folder. The test therefore has to write data.bin beside the setup before those deltas can be
  // checked.
  enData.fromSourceFolder = true;
  p.files.push_back(enData);
  // One entry for two languages, which gives a delta record in table 1 and another in table 2,
  // both with their base in table 0.
  FileSpec deData = InMemoryFile("data.bin", Flipped(data, {100, 20000}), {"de", "fr"});
  deData.deltaBase = "data.bin";
  p.files.push_back(deData);
  // Base and delta both belong to no single language, so each table finds the base among its own
  // records: table 1 refers to table 1, not to table 0.
  FileSpec notes = InMemoryFile("notes.txt", With(Lines(40000, 1), 20000, 0, Lines(30, 4)));
  notes.deltaBase = "readme.txt";
  p.files.push_back(notes);
  return p;
}

// Tables come back in the order of their chunks in the setup, and the tests use the place in this
// vector as the language number.
std::vector<F::FileTableModel> Tables(const std::string& setupPath) {
  std::vector<F::FileTableModel> tables;
  for (const auto& c : ReadSetupFile(setupPath).chunks)
    if (c.id == uint16_t(F::ChunkId::FileTable))
      tables.push_back(F::DecodeFileTable(std::span<const uint8_t>(c.payload.data(), c.payload.size())));
  return tables;
}

// Gives the first record whose name matches exactly, including case, or -1. Check the result
// before using it as an index, since -1 cast to size_t is huge.
int RecordIndex(const F::FileTableModel& t, const std::u16string& name) {
  for (size_t i = 0; i < t.records.size(); ++i)
    if (t.records[i].relativeName == name) return int(i);
  return -1;
}

// Empty when nothing is damaged. The tests search this text for a file name and also print it when
// a check fails.
std::string Joined(const VerifyReport& r) {
  std::string s;
  for (const auto& d : r.damaged) s += d + "\n";
  return s;
}

TEST(DeltaPackage, BasesInOtherLanguagesAndBesideTheSetup) {
  const ByteVector help = Lines(100000, 7), data = Noise(30000, 8);
  ScratchDir dir("delta-languages");
  BuildOptions o = TestOptions();
  o.output = dir / "out/setup.exe";
  BuildResult built = BuildSetup(LanguageDeltaProject(help, data), o);
  std::vector<F::FileTableModel> t = Tables(built.setupPath);
  ASSERT_EQ(t.size(), 3u);

  int enHelp = RecordIndex(t[0], u"docs\\help.txt");
  int enData = RecordIndex(t[0], u"data.bin");
  ASSERT_GE(enHelp, 0);
  ASSERT_GE(enData, 0);
  // The base of the other help files must be stored whole.
  EXPECT_FALSE(t[0].records[size_t(enHelp)].kindBits & F::RecordKind::Delta);
  struct Expect {
    size_t table;
    const char16_t* name;
    uint8_t baseTable;
    int baseRecord;
  };
  const Expect expects[] = {
      {1, u"docs\\help.txt", 0, enHelp},
      {2, u"docs\\help.txt", 0, enHelp},
      {1, u"data.bin", 0, enData},
      {2, u"data.bin", 0, enData},
      {0, u"notes.txt", 0, RecordIndex(t[0], u"readme.txt")},
      {1, u"notes.txt", 1, RecordIndex(t[1], u"readme.txt")},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(Utf16ToUtf8(e.name) + " in table " + std::to_string(e.table));
    int i = RecordIndex(t[e.table], e.name);
    ASSERT_GE(i, 0);
    const F::FileRecordModel& r = t[e.table].records[size_t(i)];
    // Compares the whole field, so a delta record with a further kind bit set would fail here.
    EXPECT_EQ(r.kindBits, F::RecordKind::Delta);
    EXPECT_EQ(r.baseTable, e.baseTable);
    EXPECT_EQ(int(r.baseRecord), e.baseRecord);
    EXPECT_LT(r.storedSize, 1500u) << "the delta stores what differs";
  }

  // Without data.bin beside the setup its deltas cannot be checked; with it
  // they are, and a wrong file beside the setup is found.
  VerifyReport without = VerifySetup(built.setupPath);
  EXPECT_TRUE(without.ok()) << Joined(without);
  WriteFile(dir / "out/data.bin", data);
  VerifyReport with = VerifySetup(built.setupPath);
  EXPECT_TRUE(with.ok()) << Joined(with);
  // The two additional records are the data.bin deltas in tables 1 and 2, which were left out
  // while their base was absent.
  EXPECT_EQ(with.records, without.records + 2);
  // The same length as the right file, so a comparison of sizes alone would not notice the
  // exchange.
  WriteFile(dir / "out/data.bin", Noise(30000, 9));
  VerifyReport wrong = VerifySetup(built.setupPath);
  EXPECT_NE(Joined(wrong).find("'data.bin' (language 1, record "), std::string::npos) << Joined(wrong);

  // Damaged delta data is named.
  WriteFile(dir / "out/data.bin", data);
  SetupFile info = ReadSetupFile(built.setupPath);
  const F::FileRecordModel& de = t[1].records[size_t(RecordIndex(t[1], u"docs\\help.txt"))];
  ByteVector bytes = ReadFile(built.setupPath);
  // Changes one byte in the middle of the stored delta of the German help file. Record offsets
  // count from 8 bytes into the data area. The file keeps its length, so the positions of other
  // records still hold, and XOR with 0x21 is certain to change the byte.
  bytes[size_t(info.dataAreaPosition + 8 + de.dataOffset + de.storedSize / 2)] ^= 0x21;
  WriteFile(built.setupPath, bytes);
  VerifyReport damaged = VerifySetup(built.setupPath);
  EXPECT_NE(Joined(damaged).find("'docs\\help.txt' (language 1, record "), std::string::npos)
      << Joined(damaged);
}

TEST(DeltaPackage, BasesTheSetupCannotUseAreRefused) {
  struct Case {
    const char* what;
    // Makes one change to a project that otherwise builds, so the error can be traced to that
    // change.
    std::function<void(Project&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"a base copied from the setup's folder under another name",
       [](Project& p) {
         // Only the base is renamed. The delta in entry 5 is still called data.bin, so the two
         // names no longer agree.
         p.files[4].name = "original.bin";
         p.files[5].deltaBase = "original.bin";
       },
       "is copied from the setup's folder, so it must have the name 'data.bin'"},
      {"only deltas of that name",
       [](Project& p) {
         p.files[1].deltaBase = "readme.txt";  // the English help is now a delta too
       },
       "must be a file stored in the package or copied from the setup's folder"},
      {"a name no file has", [](Project& p) { p.files[3].deltaBase = "docs\\hilfe.txt"; },
       "names 'docs\\hilfe.txt', which is no file of the project"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so that one change does not carry over into the next.
    Project p = LanguageDeltaProject(Lines(100000, 7), Noise(30000, 8));
    c.change(p);
    try {
      BuildSetupInMemory(p, TestOptions());
      // Reached only when the build accepts the project. An exception of another type is not
      // caught below and fails the test through the framework.
      ADD_FAILURE() << "built";
    } catch (const ProjectError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace

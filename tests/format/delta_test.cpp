// Delta data: the offset forms at their borders, command encodings, blocks,
// and reconstruction from encoded operations.
#include "format/delta.h"

#include <gtest/gtest.h>

#include "format/delta_write.h"

namespace qf::format {
namespace {

TEST(DeltaOffset, FormsAtTheirBorders) {
  struct Case {
    int64_t n;
    Bytes bytes;
  } cases[] = {
      {0, {0x80}},
      {-32, {0xA0}},
      {31, {0x9F}},
      {32, {0x00, 0x00}},
      {16415, {0x3F, 0xFF}},
      {-33, {0x7F, 0xFF}},
      {-16416, {0x40, 0x00}},
      {16416, {0xC0, 0x00, 0x00}},
      {-16417, {0xFF, 0xFF, 0xFF}},
      {1064991, {0xCF, 0xFF, 0xFF}},                          // m = 0x0FFFFF
      {1064992, {0xD0, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00}},  // m = 0x100000 is the escape
      {1064993, {0xD0, 0x00, 0x01}},
      {2113567, {0xDF, 0xFF, 0xFF}},                          // largest 22-bit m
      {2113568, {0xD0, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00}},  // beyond 22 bits
      {-2113568, {0xE0, 0x00, 0x00}},                         // smallest 22-bit m
      {-2113569, {0xD0, 0x00, 0x00, 0xFF, 0xDF, 0xFF, 0xFF}},
      {int64_t(INT32_MAX) + 16416, {0xD0, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF}},
      {int64_t(INT32_MIN) - 16416, {0xD0, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    Bytes out;
    AppendDeltaOffset(out, c.n);
    EXPECT_EQ(out, c.bytes) << c.n;
    ByteView v(c.bytes.data(), c.bytes.size());
    int64_t n = 0;
    ASSERT_TRUE(ReadDeltaOffset(v, &n)) << c.n;
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(v.Remaining(), 0u) << c.n;
  }
  Bytes tooFar;
  EXPECT_THROW(AppendDeltaOffset(tooFar, int64_t(INT32_MAX) + 16417), FormatError);
  // D0 00 00 always introduces the seven-byte form; cut short, it fails.
  Bytes escape{0xD0, 0x00, 0x00, 0x00};
  ByteView v(escape.data(), escape.size());
  int64_t n;
  EXPECT_FALSE(ReadDeltaOffset(v, &n));
}

TEST(DeltaCommand, EncodingsAndTheirDecoding) {
  struct Case {
    Bytes control;
    DeltaCommand cmd;
  } cases[] = {
      {{0x7F, 0x80}, {0, 128, 0}},              // 128 bytes is the longest short copy
      {{0x00, 0x00, 0x00, 0x80}, {0, 129, 0}},  // 129 needs c = 0 with length 0
      {{0x00, 0xFF, 0xFF, 0x9F}, {0, 65664, 31}},
      {{0x01, 0xA0}, {0, 2, -32}},
      {{0x80}, {1, 0, 0}},
      {{0x9F}, {32, 0, 0}},
      {{0xA0, 0x81}, {1, 2, 1}},          // mixed: 1 literal, copy 2
      {{0xFF, 0x00, 0x00}, {3, 33, 32}},  // mixed: 3 literals, copy 33
  };
  for (const Case& c : cases) {
    ByteView v(c.control.data(), c.control.size());
    DeltaCommand got;
    ASSERT_TRUE(ReadDeltaCommand(v, &got)) << int(c.control[0]);
    EXPECT_EQ(got.literals, c.cmd.literals) << int(c.control[0]);
    EXPECT_EQ(got.copyLength, c.cmd.copyLength) << int(c.control[0]);
    EXPECT_EQ(got.offset, c.cmd.offset) << int(c.control[0]);
    EXPECT_EQ(v.Remaining(), 0u);

    Bytes again;
    if (c.cmd.literals && c.cmd.copyLength)
      AppendDeltaLiteralsAndCopy(again, c.cmd.literals, c.cmd.copyLength, c.cmd.offset);
    else if (c.cmd.literals)
      AppendDeltaLiterals(again, c.cmd.literals);
    else
      AppendDeltaCopy(again, c.cmd.copyLength, c.cmd.offset);
    EXPECT_EQ(again, c.control);
  }
  Bytes b;
  EXPECT_THROW(AppendDeltaCopy(b, 1, 0), FormatError);
  EXPECT_THROW(AppendDeltaCopy(b, 65665, 0), FormatError);
  EXPECT_THROW(AppendDeltaLiterals(b, 33), FormatError);
  EXPECT_THROW(AppendDeltaLiteralsAndCopy(b, 4, 2, 0), FormatError);
  // Cut commands fail instead of reading past the stream.
  for (const Bytes& cut : {Bytes{0x00, 0x01}, Bytes{0x05}, Bytes{0xA0}, Bytes{0x05, 0x10}}) {
    ByteView v(cut.data(), cut.size());
    DeltaCommand cmd;
    EXPECT_FALSE(ReadDeltaCommand(v, &cmd));
  }
}

Bytes Pseudo(size_t n, uint32_t seed) {
  Bytes b(n);
  for (uint8_t& x : b) x = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
  return b;
}

TEST(Delta, OperationsRebuildTheTarget) {
  const Bytes base = Pseudo(200000, 7);
  std::vector<DeltaOpModel> ops = {
      {Pseudo(40, 1), 100, 65665},  // long literal run, then a copy split with a 1-byte rest avoided
      {{}, 150000, 1},              // a 1-byte copy becomes a literal
      {Pseudo(2, 2), 5, 33},        // mixed command, far backwards
      {Pseudo(3, 3), 180000, 200},  // three literals, long copy forward
      {{}, 180200, 10},             // offset 0: right after the previous copy
      {Pseudo(1, 4), 180100, 20},   // a small step back
      {Pseudo(70, 5), 0, 0},        // literals only
      {{}, 199990, 10},             // up to the end of the base
  };
  Bytes expected;
  for (const DeltaOpModel& op : ops) {
    expected.insert(expected.end(), op.literals.begin(), op.literals.end());
    expected.insert(expected.end(), base.begin() + op.copyFrom, base.begin() + op.copyFrom + op.copyLength);
  }
  DeltaStreamsModel s = EncodeDeltaOps(ops, base);
  EXPECT_EQ(ApplyDeltaToBytes(base, s.control, s.literals), expected);

  EXPECT_THROW(EncodeDeltaOps({{{}, 199999, 2}}, base), FormatError);  // reads past the base
  EXPECT_TRUE(ApplyDeltaToBytes(base, Bytes{}, Bytes{}).empty());      // empty control: empty file
}

TEST(Delta, MalformedStreamsAreRefused) {
  const Bytes base = Pseudo(100, 9);
  struct Case {
    const char* what;
    Bytes control;
    Bytes literals;
  } cases[] = {
      {"literals past the literal stream", {0x83}, {1, 2}},
      {"literals with an empty literal stream", {0x80}, {}},
      {"copy before the base", {0x01, 0xBF}, {}},            // offset -1 at position 0
      {"copy past the base", {0x7F, 0x80, 0x7F, 0x80}, {}},  // 128 bytes of a 100-byte base
      {"cut command", {0x00, 0x10}, {}},
  };
  for (const Case& c : cases)
    EXPECT_THROW(ApplyDeltaToBytes(base, c.control, c.literals), FormatError) << c.what;
}

TEST(DeltaBlock, RawCompressedAndEmpty) {
  struct Case {
    DeltaBlockModel block;
    uint8_t flags;
    size_t headerLength;
  } cases[] = {
      {{false, 3, {1, 2, 3}}, 0x00, 3},
      {{false, 70000, Pseudo(70000, 1)}, DeltaBlockFlags::Size32, 5},
      {{true, 70000, Pseudo(100, 2)}, DeltaBlockFlags::Compressed | DeltaBlockFlags::Size32, 7},
      {{true, 500, Pseudo(70000, 3)}, DeltaBlockFlags::Compressed | DeltaBlockFlags::StoredSize32, 7},
      {{true, 500, Pseudo(10, 4)}, DeltaBlockFlags::Compressed, 5},
      {{false, 0, {}}, 0x00, 3},
  };
  for (const Case& c : cases) {
    Bytes b = EncodeDeltaBlock(c.block);
    EXPECT_EQ(b[0], c.flags);
    ByteView v(b.data(), b.size());
    DeltaBlockHeader h;
    ASSERT_TRUE(ReadDeltaBlockHeader(v, &h));
    EXPECT_EQ(h.headerLength, c.headerLength);
    EXPECT_EQ(h.size, c.block.size);
    EXPECT_EQ(h.headerLength + (h.size ? h.storedSize : 0), b.size());

    Bytes two = b;
    PutBytes(two, b);  // the control block, then the literal block
    size_t pos = 0;
    EXPECT_EQ(DecodeDeltaBlock(two, &pos), c.block);
    EXPECT_EQ(DecodeDeltaBlock(two, &pos), c.block);
    EXPECT_EQ(pos, two.size());
    Bytes cut(b.begin(), b.end() - 1);
    pos = 0;
    EXPECT_THROW(DecodeDeltaBlock(cut, &pos), FormatError);
  }
}

}  // namespace
}  // namespace qf::format

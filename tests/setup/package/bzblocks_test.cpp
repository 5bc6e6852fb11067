// The block magics of real bzip2 streams: every block is found and each run
// of blocks decodes on its own to its part of the data; a magic inside a
// block's data is found too, and a run cut there does not decode.
#include "package/bzblocks.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <vector>

#include "setup/package/bz_magic_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes& data, int level) {
  unsigned size = unsigned(data.size() + data.size() / 50 + 1024);
  Bytes out(size);
  EXPECT_EQ(BZ_OK, BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                            const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                            unsigned(data.size()), level, 0, 0));
  out.resize(size);
  return out;
}

// Decodes the blocks in bits [first, last) of stream as a stream of their
// own; false when the decoder refuses it.
bool DecodeRun(const Bytes& stream, uint64_t first, uint64_t last, uint32_t combined, Bytes* out) {
  Bytes own(BzSegmentStreamBytes(first, last));
  // In two reads, as a decoder's refills would ask for it.
  size_t half = own.size() / 2;
  ReadBzSegmentStream(own.data(), 0, half, stream[3], stream.data(), first, last, combined);
  ReadBzSegmentStream(own.data() + half, half, own.size() - half, stream[3], stream.data(), first, last, combined);
  unsigned size = 4 << 20;
  out->resize(size);
  int rc = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out->data()), &size,
                                      reinterpret_cast<char*>(own.data()), unsigned(own.size()), 0, 0);
  out->resize(size);
  return rc == BZ_OK;
}

std::vector<BzBoundary> Boundaries(const Bytes& stream) {
  std::vector<BzBoundary> found;
  BzBoundary b;
  uint64_t from = kBzHeaderBytes * 8;
  while (FindBzBoundary(stream.data(), stream.size(), from, &b)) {
    found.push_back(b);
    if (b.end) break;
    from = b.bit + 1;
  }
  return found;
}

Bytes Mixed(size_t size, uint32_t seed) {
  Bytes v(size);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    // Stretches of text-like bytes between noise, so that blocks compress
    // to different sizes and start at every bit position.
    v[i] = (i / 3000) % 3 ? uint8_t('a' + (x >> 16) % 7) : uint8_t(x >> 16);
  }
  return v;
}

TEST(BzBlocks, EveryBlockIsFoundAndRunsOfBlocksDecodeAlone) {
  const Bytes data = Mixed(1000000, 3);
  const Bytes stream = Compress(data, 1);  // blocks of 100 kB
  std::vector<BzBoundary> found = Boundaries(stream);
  ASSERT_GE(found.size(), 11u);
  ASSERT_TRUE(found.back().end);
  EXPECT_EQ(found.front().bit, kBzHeaderBytes * 8);

  // Every block alone, then runs of three, then all: the parts add up.
  for (size_t run : {size_t(1), size_t(3), found.size() - 1}) {
    SCOPED_TRACE(run);
    Bytes joined;
    uint32_t total = 0;
    for (size_t i = 0; i + 1 < found.size(); i += run) {
      size_t j = i + run < found.size() - 1 ? i + run : found.size() - 1;
      uint32_t combined = 0;
      for (size_t k = i; k < j; ++k) combined = CombineBzCrc(combined, found[k].crc);
      total = CombineBzCrcs(total, uint32_t(j - i), combined);
      Bytes part;
      ASSERT_TRUE(DecodeRun(stream, found[i].bit, found[j].bit, combined, &part)) << i;
      joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, data);
    EXPECT_EQ(total, found.back().crc) << "the blocks' CRCs combine to the stream's";
  }
}

TEST(BzBlocks, MagicInsideABlockIsFoundButCutsNoRunThatDecodes) {
  const Bytes data = bztest::DataWithMagicInsideBlocks(250000, 5);
  const Bytes stream = Compress(data, 1);
  std::vector<BzBoundary> found = Boundaries(stream);
  // Each of the three blocks has a second magic in its table of values.
  ASSERT_EQ(found.size(), 7u);
  Bytes joined;
  for (size_t i = 0; i < 6; i += 2) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(found[i].end);
    EXPECT_FALSE(found[i + 1].end);
    Bytes part;
    EXPECT_FALSE(DecodeRun(stream, found[i].bit, found[i + 1].bit, found[i].crc, &part))
        << "a run that ends at a magic inside a block";
    EXPECT_FALSE(DecodeRun(stream, found[i + 1].bit, found[i + 2].bit, found[i + 1].crc, &part))
        << "a run that starts at a magic inside a block";
    ASSERT_TRUE(DecodeRun(stream, found[i].bit, found[i + 2].bit, found[i].crc, &part));
    joined.insert(joined.end(), part.begin(), part.end());
  }
  EXPECT_EQ(joined, data);
}

TEST(BzBlocks, NoMagicInShortOrPlainData) {
  BzBoundary b;
  const uint8_t zeros[64] = {};
  EXPECT_FALSE(FindBzBoundary(zeros, sizeof zeros, 0, &b));
  // A magic whose CRC bits lie beyond the data is not reported.
  const uint8_t cut[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59, 0x01, 0x02};
  EXPECT_FALSE(FindBzBoundary(cut, sizeof cut, 0, &b));
  const uint8_t whole[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59, 0x01, 0x02, 0x03, 0x04};
  ASSERT_TRUE(FindBzBoundary(whole, sizeof whole, 0, &b));
  EXPECT_EQ(b.bit, 0u);
  EXPECT_EQ(b.crc, 0x01020304u);
  EXPECT_FALSE(FindBzBoundary(whole, sizeof whole, 1, &b));
}

}  // namespace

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
// own, made `step` bytes at a time as a decoder's refills would ask for it,
// each from only the stream bytes that BzSegmentSourceBytes names (copied
// between bytes that are not the stream's); false when the decoder refuses
// it.
bool DecodeRun(const Bytes& stream, uint64_t first, uint64_t last, uint32_t combined, Bytes* out,
               size_t step = 0) {
  Bytes own(BzSegmentStreamBytes(first, last));
  if (step == 0) step = own.size() / 2 + 1;
  for (size_t at = 0; at < own.size(); at += step) {
    size_t count = own.size() - at < step ? own.size() - at : step;
    uint64_t from;
    size_t bytes;
    BzSegmentSourceBytes(at, count, first, last, &from, &bytes);
    Bytes source(bytes + 2, 0xA5);
    if (bytes)
      std::copy(stream.begin() + ptrdiff_t(from), stream.begin() + ptrdiff_t(from + bytes),
                source.begin() + 1);
    ReadBzSegmentStream(own.data() + at, at, count, stream[3], source.data() + 1, from, first, last,
                        combined);
  }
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
      // Some runs in small steps, down to single bytes.
      size_t step = i % 4 == 1 ? 1 + i % 3 * 1000 : 0;
      ASSERT_TRUE(DecodeRun(stream, found[i].bit, found[j].bit, combined, &part, step)) << i;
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

// The stream's bytes as a piece's search reads them: counted, and failing
// from a given read on.
struct CountedSource {
  const Bytes* stream;
  unsigned reads = 0;
  unsigned failAt = ~0u;
};

bool ReadCounted(void* context, uint64_t at, uint8_t* buffer, uint32_t count) {
  auto* s = static_cast<CountedSource*>(context);
  if (++s->reads >= s->failAt) return false;
  EXPECT_LE(at + count, s->stream->size()) << "a read past the data";
  std::copy(s->stream->begin() + ptrdiff_t(at), s->stream->begin() + ptrdiff_t(at + count), buffer);
  return true;
}

// The pieces of a stream found through windows of several sizes, from a few
// bytes (every magic then lies across windows) to more than a piece: the
// same blocks as a search of the whole stream finds, and together they
// decode to the data.
TEST(BzBlocks, PiecesFoundThroughAnyWindowDecodeToTheData) {
  const Bytes data = Mixed(1000000, 5);
  const Bytes stream = Compress(data, 1);
  const std::vector<BzBoundary> found = Boundaries(stream);
  for (uint64_t share : {uint64_t(9000), uint64_t(64 << 10), uint64_t(300000)}) {
    for (size_t windowBytes : {size_t(64), size_t(1000), size_t(32 << 10) + 16, size_t(1) << 20}) {
      SCOPED_TRACE(testing::Message() << "share " << share << ", window " << windowBytes);
      Bytes window(windowBytes);
      Bytes joined;
      uint32_t total = 0;
      bool ended = false;
      for (uint64_t start = 0; start < stream.size(); start += share) {
        CountedSource source{&stream};
        BzPiece piece;
        ASSERT_EQ(ScanBzPiece(BzSource{&ReadCounted, &source, stream.size()}, start, share, 8 << 20,
                              window.data(), window.size(), &piece),
                  BzScanOk);
        // What the whole stream says: the blocks that start in the share.
        std::vector<BzBoundary> in;
        size_t after = 0;
        for (size_t i = 0; i < found.size(); ++i) {
          if (found[i].bit < start * 8) continue;
          if (found[i].end || found[i].bit >= (start + share) * 8) {
            after = i;
            break;
          }
          in.push_back(found[i]);
        }
        ASSERT_EQ(piece.blocks, in.size()) << start;
        if (in.empty()) continue;
        EXPECT_EQ(piece.first, in.front().bit);
        EXPECT_EQ(piece.last, found[after].bit);
        EXPECT_EQ(piece.sawEnd, found[after].end);
        if (windowBytes < share) {
          EXPECT_GT(source.reads, 1u) << "read a window at a time";
        }
        Bytes part;
        ASSERT_TRUE(DecodeRun(stream, piece.first, piece.last, piece.blockCrc, &part, 32 << 10)) << start;
        joined.insert(joined.end(), part.begin(), part.end());
        total = CombineBzCrcs(total, piece.blocks, piece.blockCrc);
        if (piece.sawEnd) {
          ended = true;
          EXPECT_EQ(piece.endCrc, total) << "the stream's CRC";
        }
      }
      EXPECT_TRUE(ended);
      EXPECT_EQ(joined, data);
    }
  }
}

// A block magic in the last byte of a share, across the end of the window
// that the search reads there: the share still has that block.
TEST(BzBlocks, MagicAcrossTheWindowAtTheShareEndStartsThePiece) {
  const Bytes stream = Compress(Mixed(600000, 11), 1);
  const std::vector<BzBoundary> found = Boundaries(stream);
  ASSERT_GE(found.size(), 4u);
  Bytes window(64);
  for (size_t i = 1; i + 1 < found.size(); ++i) {
    SCOPED_TRACE(i);
    // The share ends right after the magic's first byte; its first window
    // ends 2 bytes later, so the magic and its CRC reach past that window.
    uint64_t magicByte = found[i].bit / 8;
    uint64_t start = magicByte + 2 - window.size();
    CountedSource source{&stream};
    BzPiece piece;
    ASSERT_EQ(ScanBzPiece(BzSource{&ReadCounted, &source, stream.size()}, start, magicByte + 1 - start,
                          8 << 20, window.data(), window.size(), &piece),
              BzScanOk);
    EXPECT_EQ(piece.blocks, 1u);
    EXPECT_EQ(piece.first, found[i].bit);
    EXPECT_EQ(piece.last, found[i + 1].bit);
  }
}

// A piece whose end lies too far, or whose data cannot be read, is no piece.
TEST(BzBlocks, PieceWithoutAnEndOrWhoseReadFailsIsRefused) {
  const Bytes stream = Compress(Mixed(400000, 9), 1);
  const uint64_t size = stream.size();
  Bytes window(4096);
  BzPiece piece;
  struct Case {
    const char* what;
    uint64_t dataSize;  // the data the search may read
    uint64_t maxBytes;
    unsigned failAt;
    int result;
  };
  const Case cases[] = {
      {"whole", size, 8 << 20, ~0u, BzScanOk},
      {"its next magic lies beyond the limit", size, 20000, ~0u, BzScanNoEnd},
      {"the data ends before its next magic", 30000, 8 << 20, ~0u, BzScanNoEnd},
      {"the first read fails", size, 8 << 20, 1, BzScanReadFailed},
      {"a later read fails", size, 8 << 20, 3, BzScanReadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountedSource source{&stream};
    source.failAt = c.failAt;
    EXPECT_EQ(ScanBzPiece(BzSource{&ReadCounted, &source, c.dataSize}, 0, 1000, c.maxBytes, window.data(),
                          window.size(), &piece),
              c.result);
  }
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

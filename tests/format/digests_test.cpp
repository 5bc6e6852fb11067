// DataFileDigests (0x1448): round trip, look-up, malformed bodies.
#include "format/digests.h"

#include <gtest/gtest.h>

#include "format/digests_write.h"

namespace qf::format {
namespace {

// Every digest byte gets the same fill value, so comparing one byte, such as digest[31], is enough
// to tell these entries apart.
DataFileDigestModel Entry(uint64_t offset, uint8_t fill) {
  DataFileDigestModel e;
  e.dataOffset = offset;
  e.digest.fill(fill);
  return e;
}

TEST(DataFileDigests, RoundTripSortedAndFound) {
  // Given out of order on purpose: the encoder has to sort by offset, so 512 comes back first and
  // 0x1'0000'0000, which needs more than 32 bits, last.
  DataFileDigestsModel m{{Entry(0x1'0000'0000ull, 3), Entry(512, 1), Entry(4096, 2)}};
  Bytes b = EncodeDataFileDigests(m);
  EXPECT_EQ(b.size(), kDigestCountSize + 3 * kDigestEntrySize);
  ASSERT_TRUE(ValidateDataFileDigests(b.data(), b.size()).ok());
  DataFileDigestsModel back = DecodeDataFileDigests(b);
  ASSERT_EQ(back.files.size(), 3u);
  EXPECT_EQ(back.files[0], Entry(512, 1));
  EXPECT_EQ(back.files[2], Entry(0x1'0000'0000ull, 3));

  DataFileDigests d{b.data(), b.size()};
  for (const DataFileDigestModel& e : m.files) {
    const uint8_t* digest = d.Find(e.dataOffset);
    ASSERT_NE(digest, nullptr) << e.dataOffset;
    EXPECT_EQ(digest[31], e.digest[31]);
  }
  EXPECT_EQ(d.Find(513), nullptr);
  // Zero is also the low half of 0x1'0000'0000, so a look-up comparing only 32 bits would wrongly
  // match here.
  EXPECT_EQ(d.Find(0), nullptr);
  Bytes empty = EncodeDataFileDigests({});
  EXPECT_EQ(DataFileDigests({empty.data(), empty.size()}).Find(0), nullptr);
}

TEST(DataFileDigests, MalformedBodiesAreRefused) {
  Bytes good = EncodeDataFileDigests({{Entry(1, 1), Entry(2, 2)}});
  Bytes extra = good;
  extra.push_back(0);
  Bytes countTooHigh = good;
  PatchU32(countTooHigh, 0, 3);
  Bytes countWraps = good;
  // Multiplied by the entry size, this count no longer fits 32 bits; the length check must still
  // refuse it.
  PatchU32(countWraps, 0, 0xFFFFFFFF);
  Bytes unsorted = good;
  PatchU32(unsorted, kDigestCountSize, 5);  // first offset 5 > second offset 2
  Bytes duplicate = good;
  // Both offsets are now 2: equal neighbours are refused too, so offsets must strictly ascend.
  PatchU32(duplicate, kDigestCountSize, 2);
  for (const Bytes& bad : {extra, countTooHigh, countWraps, unsorted, duplicate, Bytes{0, 0}}) {
    EXPECT_FALSE(ValidateDataFileDigests(bad.data(), bad.size()).ok());
    EXPECT_THROW(DecodeDataFileDigests(bad), FormatError);
  }
  // Sorting cannot settle two digests for one offset, so the encoder throws.
  EXPECT_THROW(EncodeDataFileDigests({{Entry(7, 1), Entry(7, 2)}}), FormatError);
}

}  // namespace
}  // namespace qf::format

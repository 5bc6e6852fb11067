// Compressed stream framing, the detail code, and the running checksum
// against hand-computed values.
#include "format/stream.h"

#include <gtest/gtest.h>

#include "format/stream_write.h"

namespace qf::format {
namespace {

TEST(Checksum, HandComputedValues) {
  // 0x01 0x02: (1 rotated left by 1) + 2 = 4.
  EXPECT_EQ(ContentChecksum(Bytes{0x01, 0x02}), 4u);
  // "ABC": 0x41; 0x82 + 0x42 = 0xC4; 0x188 + 0x43 = 0x1CB.
  EXPECT_EQ(ContentChecksum(Bytes{'A', 'B', 'C'}), 0x1CBu);
  // A rotation, not a shift: the bit that leaves at the top comes back at the
  // bottom. 0x01 then 32 zero bytes rotates the 1 once round: 1.
  Bytes round(33, 0);
  round[0] = 1;
  EXPECT_EQ(ContentChecksum(round), 1u);
  // 0xFF then 0xFF: 0x1FE + 0xFF = 0x2FD; the sum wraps in 32 bits.
  EXPECT_EQ(ContentChecksum(Bytes{0xFF, 0xFF}), 0x2FDu);
  EXPECT_EQ(ChecksumStep(0xFFFFFFFFu, 0x01), 0x00000000u);  // rotate gives all ones, + 1 wraps to 0
  EXPECT_EQ(ContentChecksum(Bytes{}), 0u);
}

TEST(Checksum, BlockwiseEqualsWhole) {
  // The extraction updates the checksum block by block (32 KiB output blocks).
  Bytes data(100000);
  uint32_t x = 12345;
  for (uint8_t& b : data) b = uint8_t((x = x * 1103515245 + 12345) >> 16);
  uint32_t c = 0;
  for (size_t at = 0; at < data.size(); at += kStreamOutputBlock)
    c = UpdateChecksum(c, data.data() + at, std::min(kStreamOutputBlock, data.size() - at));
  EXPECT_EQ(c, ContentChecksum(data));
}

TEST(Stream, MethodByteFraming) {
  StreamModel m{StreamMethod::Bzip2, Bytes{'B', 'Z', 'h'}};
  Bytes s = EncodeStream(m);
  EXPECT_EQ(s, (Bytes{2, 'B', 'Z', 'h'}));
  EXPECT_EQ(DecodeStream(s), m);
  EXPECT_EQ(DecodeStream(Bytes{1}), (StreamModel{StreamMethod::Zlib, Bytes{}}));  // method byte only: empty
  EXPECT_THROW(DecodeStream(Bytes{}), FormatError);                               // length 0 is refused
  EXPECT_THROW(DecodeStream(Bytes{0, 1}), FormatError);
  EXPECT_THROW(DecodeStream(Bytes{3, 1}), FormatError);
  EXPECT_FALSE(IsValidStreamLength(0));
  EXPECT_TRUE(IsValidStreamLength(1));
}

TEST(Stream, DetailCodeKeepsTheLibraryCodeInTheLowByte) {
  EXPECT_EQ(MakeStreamDetail(StreamDetailPlace::ZlibInflateToMemory, -3), 0x31FDu);  // Z_DATA_ERROR
  EXPECT_EQ(MakeStreamDetail(StreamDetailPlace::Bzip2InitToFile, -4), 0x20FCu);
}

}  // namespace
}  // namespace qf::format

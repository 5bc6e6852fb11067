// The extension library body (check word in front of the image) and
// ExtensionData.
#include "format/extension.h"

#include <gtest/gtest.h>

#include "format/extension_write.h"

namespace qf::format {
namespace {

TEST(ExtensionLibrary, CheckWordIsWrittenAsZerosAndDropped) {
  ExtensionLibraryModel m{Bytes{'M', 'Z', 0x90, 0x00, 0x03}};
  Bytes b = EncodeExtensionLibrary(m);
  EXPECT_EQ(b, (Bytes{0, 0, 0, 0, 'M', 'Z', 0x90, 0x00, 0x03}));
  EXPECT_EQ(DecodeExtensionLibrary(b), m);
  // Whatever the check word holds, the image starts after it.
  b[0] = 0xAB;
  EXPECT_EQ(DecodeExtensionLibrary(b), m);
  // A body shorter than the check word is kept as it is.
  ExtensionImage small = ExtensionLibraryImage(b.data(), 3);
  EXPECT_EQ(small.bytes, b.data());
  EXPECT_EQ(small.size, 3u);
  EXPECT_EQ(ExtensionLibraryImage(b.data(), 4).size, 0u);
}

TEST(ExtensionData, IsHandedOverAsItStands) {
  ExtensionDataModel m{Bytes{9, 8, 7}};
  EXPECT_EQ(EncodeExtensionData(m), m.data);
  EXPECT_EQ(DecodeExtensionData(m.data), m);
}

}  // namespace
}  // namespace qf::format

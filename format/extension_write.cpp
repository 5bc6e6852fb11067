// The extension library and ExtensionData bodies for the builder and the tests.
#include "format/extension_write.h"

#include <algorithm>

namespace qf::format {

Bytes EncodeExtensionLibrary(const ExtensionLibraryModel& m) {
  Bytes b(kExtensionCheckWordSize + m.image.size(), 0);  // no integrity data: the check word is zero
  std::copy(m.image.begin(), m.image.end(), b.begin() + kExtensionCheckWordSize);
  return b;
}

ExtensionLibraryModel DecodeExtensionLibrary(std::span<const uint8_t> body) {
  ExtensionImage image = ExtensionLibraryImage(body.data(), body.size());
  return ExtensionLibraryModel{Bytes(image.bytes, image.bytes + image.size)};
}

Bytes EncodeExtensionData(const ExtensionDataModel& m) {
  return m.data;
}

ExtensionDataModel DecodeExtensionData(std::span<const uint8_t> body) {
  return ExtensionDataModel{Bytes(body.begin(), body.end())};
}

}  // namespace qf::format

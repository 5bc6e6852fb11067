// Writers and decoders of the extension library body (chunk 0x1439) and the
// ExtensionData body (chunk 0x1446). Builder and tests only.
#pragma once
#include <span>

#include "format/bytes_write.h"
#include "format/extension.h"

namespace qf::format {

struct ExtensionLibraryModel {
  Bytes image;  // the DLL file image

  bool operator==(const ExtensionLibraryModel&) const = default;
};
// The 4-byte check word (zeros: the package carries no integrity data), then the image.
Bytes EncodeExtensionLibrary(const ExtensionLibraryModel& m);
// Drops the check word as the loader does (a body under 4 bytes is the image itself).
ExtensionLibraryModel DecodeExtensionLibrary(std::span<const uint8_t> body);

struct ExtensionDataModel {
  Bytes data;  // handed to the library as it stands

  bool operator==(const ExtensionDataModel&) const = default;
};
Bytes EncodeExtensionData(const ExtensionDataModel& m);
ExtensionDataModel DecodeExtensionData(std::span<const uint8_t> body);

}  // namespace qf::format

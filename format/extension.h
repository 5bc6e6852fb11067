// The extension library body (chunk 0x1439) and the ExtensionData body
// (chunk 0x1446). The library body is a 4-byte check word of the integrity
// mechanism followed by the DLL image; this package format carries no
// integrity data, so the word is written as zeros and the loader drops it.
// ExtensionData is handed to the library as it stands. Plain C++ for the runtime.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qf::format {

inline constexpr size_t kExtensionCheckWordSize = 4;

// The DLL image inside a library body: the body after its check word; a body
// shorter than the check word is kept as it is.
struct ExtensionImage {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
};
ExtensionImage ExtensionLibraryImage(const uint8_t* body, size_t size);

}  // namespace qf::format

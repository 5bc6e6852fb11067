// The extension library body: the DLL image behind the check word.
#include "format/extension.h"

namespace qf::format {

ExtensionImage ExtensionLibraryImage(const uint8_t* body, size_t size) {
  // Without the integrity mechanism the check word is not tested, only
  // removed; a body too short to hold one is kept as it is.
  if (size < kExtensionCheckWordSize) return ExtensionImage{body, size};
  return ExtensionImage{body + kExtensionCheckWordSize, size - kExtensionCheckWordSize};
}

}  // namespace qf::format

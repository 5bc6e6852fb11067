// The running checksum of installed content.
#include "format/stream.h"

namespace qf::format {

uint32_t UpdateChecksum(uint32_t c, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) c = ChecksumStep(c, bytes[i]);
  return c;
}

}  // namespace qf::format

// Stream framing and the content checksum for the builder and the tests.
#include "format/stream_write.h"

#include <algorithm>

namespace qf::format {

// The method is written unchecked, while DecodeStream refuses an unknown one. Empty data gives one
// byte.
Bytes EncodeStream(const StreamModel& m) {
  Bytes b(1 + m.data.size());
  b[0] = m.method;
  std::copy(m.data.begin(), m.data.end(), b.begin() + 1);
  return b;
}

StreamModel DecodeStream(std::span<const uint8_t> stream) {
  // The length test must precede the read of stream[0].
  if (!IsValidStreamLength(stream.size())) throw FormatError("stream: empty, without its method byte");
  if (!IsKnownStreamMethod(stream[0]))
    throw FormatError("stream: unknown method byte " + std::to_string(unsigned(stream[0])));
  StreamModel m;
  m.method = stream[0];
  m.data.assign(stream.begin() + 1, stream.end());
  return m;
}

uint32_t ContentChecksum(std::span<const uint8_t> content) {
  // Starting from 0, the bytes 1 and 2 give 1, then 2 * 1 + 2 = 4.
  return UpdateChecksum(0, content.data(), content.size());
}

}  // namespace qf::format

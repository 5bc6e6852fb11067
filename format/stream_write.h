// Framing of compressed streams and the running checksum for the builder and
// the tests. The compression itself is the builder's (zlib, libbzip2).
#pragma once
#include <span>

#include "format/bytes_write.h"
#include "format/stream.h"

namespace qf::format {

// A stream split into its method byte and compressed data.
struct StreamModel {
  uint8_t method = StreamMethod::Zlib;  // StreamMethod value
  Bytes data;                           // zlib or bzip2 stream as the library produced it

  bool operator==(const StreamModel&) const = default;
};
// Method byte followed by the data.
Bytes EncodeStream(const StreamModel& m);
// Throws FormatError for an empty stream or an unknown method.
StreamModel DecodeStream(std::span<const uint8_t> stream);

// The running checksum of content, as stored in FileRecord `checksum`.
uint32_t ContentChecksum(std::span<const uint8_t> content);

}  // namespace qf::format

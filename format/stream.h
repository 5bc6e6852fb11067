// Compressed streams: the method byte that starts every stored stream, the
// block sizes of the decompressors, their result and detail codes, and the
// running checksum of installed content. Plain C++ for the runtime.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qf::format {

// The first byte of a stream; its length (as the chunk header or the file
// record gives it) includes this byte.
namespace StreamMethod {
enum : uint8_t {
  Zlib = 1,   // a zlib stream (header, deflate data, Adler-32 trailer)
  Bzip2 = 2,  // a bzip2 stream
};
}
inline constexpr size_t kStreamMethodSize = 1;
inline bool IsKnownStreamMethod(uint8_t method) {
  return method == StreamMethod::Zlib || method == StreamMethod::Bzip2;
}

// A stream of length 0 has no method byte and is refused; length 1 (only the
// method byte) is an empty stream.
inline bool IsValidStreamLength(uint64_t length) {
  return length >= kStreamMethodSize;
}

inline constexpr size_t kStreamInputBlock = 8192;    // compressed input is read in blocks of this size
inline constexpr size_t kStreamOutputBlock = 32768;  // output to a file is written in blocks of this size

// Results of the decompression operations.
namespace StreamResult {
enum : int {
  Ok = 0,           // success, also for a stream of only the method byte
  DataError = 1,    // unknown method, damaged or truncated data, output space too small
  OutOfMemory = 2,  // buffers or library state
  ReadFailed = 3,   // the source could not be read
  WriteFailed = 4,  // the target file could not be written
};
}

// The detail code: the library's own code in bits 0..7, the place in bits 8..15.
namespace StreamDetailPlace {
enum : uint32_t {
  ZlibInitToFile = 0x10,
  ZlibInflateToFile = 0x11,
  Bzip2InitToFile = 0x20,
  Bzip2DecompressToFile = 0x21,
  ZlibInitToMemory = 0x30,
  ZlibInflateToMemory = 0x31,
  Bzip2InitToMemory = 0x40,
  Bzip2DecompressToMemory = 0x41,
};
}
inline uint32_t MakeStreamDetail(uint32_t place, int libraryCode) {
  return (place << 8) | (uint32_t(libraryCode) & 0xFF);
}

// The running checksum of content: for every byte b in order,
// c = (c rotated left by 1 bit) + b, in 32-bit arithmetic, starting from 0.
inline uint32_t ChecksumStep(uint32_t c, uint8_t b) {
  return ((c << 1) | (c >> 31)) + b;
}
uint32_t UpdateChecksum(uint32_t c, const uint8_t* bytes, size_t n);

}  // namespace qf::format

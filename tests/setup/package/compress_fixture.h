// Compressed streams for the tests, made with the real zlib and libbzip2: the
// method byte followed by the library's output.
#pragma once
#include <bzlib.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "format/stream.h"

namespace pkgtest {

inline std::vector<uint8_t> ZlibStream(const std::vector<uint8_t>& content, int level = 9) {
  uLongf size = compressBound(uLong(content.size()));
  std::vector<uint8_t> out(size + 1);
  out[0] = qf::format::StreamMethod::Zlib;
  compress2(out.data() + 1, &size, content.data(), uLong(content.size()), level);
  out.resize(size + 1);
  return out;
}

inline std::vector<uint8_t> Bzip2Stream(const std::vector<uint8_t>& content, int blockSize = 9) {
  unsigned size = unsigned(content.size() + content.size() / 100 + 601);
  std::vector<uint8_t> out(size + 1);
  out[0] = qf::format::StreamMethod::Bzip2;
  BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data() + 1), &size,
                           const_cast<char*>(reinterpret_cast<const char*>(content.data())),
                           unsigned(content.size()), blockSize, 0, 0);
  out.resize(size + 1);
  return out;
}

// Content that compresses well in parts and not at all in others, so that
// both input and output cross several 8 KiB and 32 KiB blocks.
inline std::vector<uint8_t> MixedContent(size_t size, uint32_t seed = 1) {
  std::vector<uint8_t> v(size);
  uint32_t x = seed;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = (i / 4096) % 2 ? uint8_t(x >> 24) : uint8_t("quillfern "[i % 10]);
  }
  return v;
}

}  // namespace pkgtest

// Little-endian field writers for the builder and the tests: every field is
// appended one by one, never by copying a struct.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qf::format {

using Bytes = std::vector<uint8_t>;

inline void PutU8(Bytes& b, uint8_t v) { b.push_back(v); }
inline void PutU16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutU64(Bytes& b, uint64_t v) {
  PutU32(b, uint32_t(v));
  PutU32(b, uint32_t(v >> 32));
}
inline void PutBytes(Bytes& b, const void* p, size_t n) {
  const uint8_t* s = static_cast<const uint8_t*>(p);
  b.insert(b.end(), s, s + n);
}
inline void PutBytes(Bytes& b, const Bytes& src) { b.insert(b.end(), src.begin(), src.end()); }
// UTF-16LE text with its zero terminator.
inline void PutText(Bytes& b, const std::u16string& s) {
  for (char16_t c : s) PutU16(b, uint16_t(c));
  PutU16(b, 0);
}
inline void PatchU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace qf::format

// Little-endian byte access shared by every reader of the package format.
// ByteView is a bounds-checked cursor over a span of bytes: every read either
// succeeds inside the span or marks the view as failed and returns zero, so a
// malformed body is reported instead of being read past.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qf::format {

struct ByteView {
  const uint8_t* data = nullptr;  // first byte of the span
  size_t size = 0;                // bytes in the span
  size_t pos = 0;                 // read position, 0..size
  bool failed = false;            // set by the first read that did not fit

  ByteView() = default;
  ByteView(const void* d, size_t n) : data(static_cast<const uint8_t*>(d)), size(n) {}

  size_t Remaining() const { return pos <= size ? size - pos : 0; }
  bool Has(size_t n) const { return !failed && n <= Remaining(); }

  // Marks the view failed and answers false when n bytes are not left.
  bool Need(size_t n) {
    if (!Has(n)) {
      failed = true;
      return false;
    }
    return true;
  }
  uint8_t U8() {
    if (!Need(1)) return 0;
    return data[pos++];
  }
  uint16_t U16() {
    if (!Need(2)) return 0;
    uint16_t v = uint16_t(data[pos] | (data[pos + 1] << 8));
    pos += 2;
    return v;
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = uint32_t(data[pos]) | (uint32_t(data[pos + 1]) << 8) | (uint32_t(data[pos + 2]) << 16) |
                 (uint32_t(data[pos + 3]) << 24);
    pos += 4;
    return v;
  }
  uint64_t U64() {
    uint64_t lo = U32();
    uint64_t hi = U32();
    return failed ? 0 : (lo | (hi << 32));
  }
  // Answers a pointer to n bytes at the position and moves past them, or null.
  const uint8_t* Bytes(size_t n) {
    if (!Need(n)) return nullptr;
    const uint8_t* p = data + pos;
    pos += n;
    return p;
  }
  bool Skip(size_t n) { return Bytes(n) != nullptr || n == 0; }
  bool Seek(size_t p) {
    if (failed || p > size) {
      failed = true;
      return false;
    }
    pos = p;
    return true;
  }
  // A view of n bytes from the position, which moves past them.
  ByteView Sub(size_t n) {
    const uint8_t* p = Bytes(n);
    ByteView v;
    if (p) {
      v.data = p;
      v.size = n;
    } else {
      v.failed = true;
    }
    return v;
  }
};

inline uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace qf::format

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

// A zero-terminated UTF-16LE text found inside a body. Bodies hold texts at
// any byte address (a text may follow an odd-length field), so the characters
// are read with At() and never through a char16_t pointer; the terminator
// lies inside the body, directly after the `length` code units.
struct Utf16Text {
  const uint8_t* bytes = nullptr;  // first code unit inside the body
  size_t length = 0;               // code units before the terminator

  char16_t At(size_t i) const { return char16_t(LoadU16(bytes + 2 * i)); }
  bool Empty() const { return length == 0; }
};

// Reads a zero-terminated UTF-16LE text at the view's position and moves past
// its terminator. A text whose terminator is not inside the view fails the view.
inline Utf16Text ReadUtf16Text(ByteView& v) {
  Utf16Text t;
  if (v.failed) return t;
  size_t start = v.pos;
  for (;;) {
    if (!v.Need(2)) return Utf16Text{};
    uint16_t c = LoadU16(v.data + v.pos);
    v.pos += 2;
    if (c == 0) break;
  }
  t.bytes = v.data + start;
  t.length = (v.pos - start) / 2 - 1;
  return t;
}

inline uint64_t LoadU64(const uint8_t* p) { return uint64_t(LoadU32(p)) | (uint64_t(LoadU32(p + 4)) << 32); }
// In-place changes of loaded records (the runtime clears flag bits of bodies it keeps).
inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The text that an offset field names: offset 0 means absent (an absent text
// has bytes == nullptr), any other offset must hold a zero-terminated text
// inside the body. Answers false when the terminator is not inside the body.
inline bool TextAtOffset(const uint8_t* body, size_t size, uint32_t offset, Utf16Text* out) {
  *out = Utf16Text{};
  if (offset == 0) return true;
  if (offset >= size) return false;
  ByteView v(body, size);
  v.pos = offset;
  *out = ReadUtf16Text(v);
  return !v.failed;
}

// Outcome of a body check: sound, or the first fault found with the byte
// offset (within the body) where it lies. The fault texts are short static
// English phrases, so the runtime can test ok() and the builder can print them.
struct Validation {
  const char* fault = nullptr;  // what is wrong; null when the body is sound
  size_t at = 0;                // byte offset in the body of the faulty field

  constexpr bool ok() const { return fault == nullptr; }
};
constexpr Validation Sound() { return Validation{}; }
constexpr Validation Fault(const char* what, size_t at) { return Validation{what, at}; }


// A LOGFONTW as the package stores it (92 bytes), wherever a record carries a
// font: five i32 (height, width, escapement, orientation, weight), eight u8
// (italic, underline, strike-out, character set, output precision, clip
// precision, quality, pitch and family), then 32 UTF-16 units of face name.
constexpr size_t kLogFontSize = 92;
constexpr size_t kLogFontFaceUnits = 32;

struct LogFontView {
  int32_t height = 0;        // character height in logical units (negative: em height)
  int32_t width = 0;         // average character width, 0 = default
  int32_t escapement = 0;    // tenths of a degree
  int32_t orientation = 0;   // tenths of a degree
  int32_t weight = 0;        // 400 normal, 700 bold
  uint8_t italic = 0;        // non-zero: italic
  uint8_t underline = 0;     // non-zero: underlined
  uint8_t strikeOut = 0;     // non-zero: struck out
  uint8_t charSet = 0;       // character set
  uint8_t outPrecision = 0;  // output precision
  uint8_t clipPrecision = 0; // clipping precision
  uint8_t quality = 0;       // output quality
  uint8_t pitchAndFamily = 0;  // pitch and family
  const uint8_t* faceName = nullptr;  // 32 UTF-16 units inside the body
  size_t faceLength = 0;              // units before the first zero; 32 when there is none

  char16_t FaceAt(size_t i) const { return char16_t(LoadU16(faceName + 2 * i)); }
};

// Reads a LOGFONTW at the view's position and moves past it.
inline bool ReadLogFont(ByteView& v, LogFontView& out) {
  if (!v.Has(kLogFontSize)) {
    v.failed = true;
    return false;
  }
  out.height = int32_t(v.U32());
  out.width = int32_t(v.U32());
  out.escapement = int32_t(v.U32());
  out.orientation = int32_t(v.U32());
  out.weight = int32_t(v.U32());
  out.italic = v.U8();
  out.underline = v.U8();
  out.strikeOut = v.U8();
  out.charSet = v.U8();
  out.outPrecision = v.U8();
  out.clipPrecision = v.U8();
  out.quality = v.U8();
  out.pitchAndFamily = v.U8();
  out.faceName = v.Bytes(kLogFontFaceUnits * 2);
  out.faceLength = 0;
  while (out.faceLength < kLogFontFaceUnits && out.FaceAt(out.faceLength) != 0) ++out.faceLength;
  return true;
}

}  // namespace qf::format

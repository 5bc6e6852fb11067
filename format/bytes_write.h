// Little-endian field writers for the builder and the tests: every field is
// appended one by one, never by copying a struct.
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/bytes.h"

namespace qf::format {

using Bytes = std::vector<uint8_t>;

// Thrown by the Decode... functions when a body is malformed; what() names the
// body kind, the reason and the byte offset where the reader stopped.
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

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
// The characters of a text found by a reader.
inline std::u16string TextToString(const Utf16Text& t) {
  std::u16string s;
  s.reserve(t.length);
  for (size_t i = 0; i < t.length; ++i) s.push_back(t.At(i));
  return s;
}
inline void PatchU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A LOGFONTW for the package (see LogFontView), wherever a record carries a font.
struct LogFontModel {
  int32_t height = 0;          // character height in logical units (negative: em height)
  int32_t width = 0;           // average character width, 0 = default
  int32_t escapement = 0;      // tenths of a degree
  int32_t orientation = 0;     // tenths of a degree
  int32_t weight = 400;        // 400 normal, 700 bold
  uint8_t italic = 0;          // non-zero: italic
  uint8_t underline = 0;       // non-zero: underlined
  uint8_t strikeOut = 0;       // non-zero: struck out
  uint8_t charSet = 1;         // DEFAULT_CHARSET
  uint8_t outPrecision = 0;    // OUT_DEFAULT_PRECIS
  uint8_t clipPrecision = 0;   // CLIP_DEFAULT_PRECIS
  uint8_t quality = 0;         // DEFAULT_QUALITY
  uint8_t pitchAndFamily = 0;  // DEFAULT_PITCH | FF_DONTCARE
  std::u16string faceName;     // at most 31 characters

  bool operator==(const LogFontModel&) const = default;
};

// Appends the 92 bytes of a LOGFONTW; a face name of 32 characters or more is refused.
inline void PutLogFont(Bytes& b, const LogFontModel& f) {
  if (f.faceName.size() >= kLogFontFaceUnits) throw FormatError("font face name longer than 31 characters");
  if (f.faceName.find(u'\0') != std::u16string::npos) throw FormatError("font face name contains a zero character");
  PutU32(b, uint32_t(f.height));
  PutU32(b, uint32_t(f.width));
  PutU32(b, uint32_t(f.escapement));
  PutU32(b, uint32_t(f.orientation));
  PutU32(b, uint32_t(f.weight));
  PutU8(b, f.italic);
  PutU8(b, f.underline);
  PutU8(b, f.strikeOut);
  PutU8(b, f.charSet);
  PutU8(b, f.outPrecision);
  PutU8(b, f.clipPrecision);
  PutU8(b, f.quality);
  PutU8(b, f.pitchAndFamily);
  for (size_t i = 0; i < kLogFontFaceUnits; ++i) PutU16(b, i < f.faceName.size() ? uint16_t(f.faceName[i]) : 0);
}
inline LogFontModel LogFontFromView(const LogFontView& v) {
  LogFontModel f;
  f.height = v.height;
  f.width = v.width;
  f.escapement = v.escapement;
  f.orientation = v.orientation;
  f.weight = v.weight;
  f.italic = v.italic;
  f.underline = v.underline;
  f.strikeOut = v.strikeOut;
  f.charSet = v.charSet;
  f.outPrecision = v.outPrecision;
  f.clipPrecision = v.clipPrecision;
  f.quality = v.quality;
  f.pitchAndFamily = v.pitchAndFamily;
  for (size_t i = 0; i < v.faceLength; ++i) f.faceName.push_back(v.FaceAt(i));
  return f;
}

}  // namespace qf::format

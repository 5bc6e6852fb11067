// Registry data, line breaks, name comparison and the sliding-window pattern
// search of the entry lists, without system calls.
#include "actions/entrytext.h"

#include <cstring>

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool IsTextType(uint32_t type) {
  return type == 1 || type == 2 || type == 7;  // REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ
}


// Tests the start positions first..last (inclusive) of the window.
bool SearchWindow(const uint8_t* window, size_t first, size_t last, const uint8_t* pattern,
                  size_t patternLength, size_t* found) {
  for (size_t s = first; s <= last;) {
    // Jump to the next position where the first byte matches.
    const void* hit = std::memchr(window + s, pattern[0], last - s + 1);
    if (!hit) return false;
    s = size_t(static_cast<const uint8_t*>(hit) - window);
    if (std::memcmp(window + s, pattern, patternLength) == 0) {
      *found = s;
      return true;
    }
    ++s;
  }
  return false;
}

// Fills buffer with up to count bytes; fewer only at the end or on a read error.
size_t ReadUpTo(PatternReader reader, void* context, uint8_t* buffer, size_t count) {
  size_t have = 0;
  while (have < count) {
    size_t got = reader(context, buffer + have, count - have);
    if (got == 0) break;
    have += got;
  }
  return have;
}

}  // namespace

char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
  if (c == 0xFF) return 0x178;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return char16_t(c & ~1u);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : char16_t(c - 1);
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? char16_t(0x3A3) : char16_t(c - 32);
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return char16_t(c - 37);
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return char16_t(c - 63);
  if (c >= 0x430 && c <= 0x44F) return char16_t(c - 32);
  if (c >= 0x450 && c <= 0x45F) return char16_t(c - 80);
  return c;
}

bool HasHexPrefix(const char16_t* text) {
  static const char16_t kPrefix[] = u":hex:";
  for (size_t i = 0; i < kHexPrefixChars; ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    if (c != kPrefix[i]) return false;  // also stops at the terminator
  }
  return true;
}

size_t ParseHexData(const char16_t* hex, uint8_t* out) {
  size_t count = 0;
  const char16_t* c = hex;
  while (*c) {
    int high = HexDigit(*c++);
    unsigned value = high < 0 ? 0 : unsigned(high);
    if (*c && *c != u',') {
      int low = HexDigit(*c++);
      if (low >= 0) value = value * 16 + unsigned(low);
    }
    out[count++] = uint8_t(value);
    while (*c == u' ' || *c == u',') ++c;
  }
  return count;
}

uint32_t ParseDwordText(const char* text) {
  size_t i = 0;
  auto more = [&] { return i < kDwordTextChars && text[i]; };
  while (more() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (more() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t value = 0;  // unsigned, so that a long number wraps instead of overflowing
  while (more() && text[i] >= '0' && text[i] <= '9') value = value * 10 + uint32_t(text[i++] - '0');
  return negative ? uint32_t(0) - value : value;
}

bool RegistryValuePresent(uint32_t type, const uint8_t* data, size_t size, bool dwordEntry) {
  if (!data) size = 0;
  if (dwordEntry) {
    for (size_t i = 0; i < size && i < 4; ++i)
      if (data[i]) return true;
    return false;
  }
  if (IsTextType(type)) return size >= 2 && (data[0] | data[1]) != 0;
  return size >= 1 && data[0] != 0;
}

bool NeedsLineBreak(const uint8_t* tail, size_t tailSize, uint64_t fileSize, bool utf16) {
  size_t unit = utf16 ? 2 : 1;
  size_t needed = 2 * unit;
  if (fileSize < needed) return false;
  if (tailSize < needed) return true;
  const uint8_t* t = tail + tailSize - needed;
  // The two last characters, each read as a little-endian unit.
  unsigned first = t[0] | (utf16 ? t[1] << 8 : 0);
  unsigned second = t[unit] | (utf16 ? t[unit + 1] << 8 : 0);
  bool crlf = first == '\r' && second == '\n';
  bool lfcr = first == '\n' && second == '\r';
  return !(crlf || lfcr);
}

bool FindPatternInStream(PatternReader reader, void* context, uint64_t fileSize, const uint8_t* pattern,
                         size_t patternLength, uint8_t* window, uint64_t* offset) {
  if (!pattern || patternLength == 0 || patternLength > kPatternStepBytes) return false;
  uint64_t base = 0;  // file offset of window[0]
  size_t first = fileSize < kPatternWindowBytes ? size_t(fileSize) : kPatternWindowBytes;
  size_t have = ReadUpTo(reader, context, window, first);
  uint64_t unread = have == first ? fileSize - have : 0;
  size_t found = 0;
  while (unread > 0) {
    // The window is full here, so a pattern of at most half its size fits at
    // every one of these positions.
    if (SearchWindow(window, 0, kPatternStepBytes - 1, pattern, patternLength, &found)) {
      *offset = base + found;
      return true;
    }
    std::memmove(window, window + kPatternStepBytes, kPatternStepBytes);
    base += kPatternStepBytes;
    size_t want = unread < kPatternStepBytes ? size_t(unread) : kPatternStepBytes;
    size_t got = ReadUpTo(reader, context, window + kPatternStepBytes, want);
    have = kPatternStepBytes + got;
    unread = got == want ? unread - got : 0;
  }
  if (have < patternLength) return false;
  if (!SearchWindow(window, 0, have - patternLength, pattern, patternLength, &found)) return false;
  *offset = base + found;
  return true;
}

bool EqualNamesIgnoringCase(qf::format::Utf16Text a, qf::format::Utf16Text b) {
  if (a.length != b.length) return false;
  for (size_t i = 0; i < a.length; ++i)
    if (FoldCase(a.At(i)) != FoldCase(b.At(i))) return false;
  return true;
}

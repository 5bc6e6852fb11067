// libFuzzer target over the markup parser. The input is UTF-16 text (pairs
// of bytes, little-endian). The output arrays are allocated to exactly the
// capacities MarkupCapacitiesFor gives, so AddressSanitizer sees any write
// beyond them. Every range and link must lie inside the plain text, every
// target inside the input, and the plain text must be the input without some
// of its characters, in order, with a line break after every long stretch
// without one; a text without "<" comes out unchanged but for those breaks. The
// line-break mapping runs over the plain text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ui/wizard/markup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t length = size / 2;
  char16_t* text = new char16_t[length + 1];
  bool hasTag = false;
  for (size_t i = 0; i < length; ++i) {
    char16_t c = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    if (c == 0) c = u' ';  // the text is zero-terminated
    if (c == u'<') hasTag = true;
    text[i] = c;
  }
  text[length] = 0;

  MarkupCapacities room = MarkupCapacitiesFor(length);
  char16_t* plain = new char16_t[room.plainChars];
  FormatRange* ranges = new FormatRange[room.ranges];
  MarkupLinkTarget* links = new MarkupLinkTarget[room.links];
  MarkupResult result = {plain, 0, ranges, 0, links, 0};
  ParseMarkup(text, length, &result);

  // The line breaks can make the plain text longer than the input, never
  // longer than its room.
  if (result.plainLength >= room.plainChars || plain[result.plainLength] != 0) abort();
  if (result.rangeCount > room.ranges || result.linkCount > room.links) abort();
  // A line break follows every kMarkupMaxParagraph characters without one;
  // without those breaks the plain text is the input without some of its
  // characters, in order.
  char16_t* unbroken = new char16_t[result.plainLength + 1];
  size_t unbrokenLength = 0, run = 0;
  for (size_t i = 0; i < result.plainLength; ++i) {
    if (plain[i] == u'\n') {
      run = 0;
    } else if (run == kMarkupMaxParagraph) {
      if (plain[i] != u'\r' || i + 1 >= result.plainLength || plain[i + 1] != u'\n') abort();
      ++i;
      run = 0;
      continue;
    } else {
      ++run;
    }
    unbroken[unbrokenLength++] = plain[i];
  }
  if (!hasTag && (unbrokenLength != length || std::memcmp(unbroken, text, length * 2) != 0 ||
                  result.rangeCount != 0))
    abort();
  size_t at = 0;
  for (size_t i = 0; i < unbrokenLength; ++i, ++at) {
    while (at < length && text[at] != unbroken[i]) ++at;
    if (at == length) abort();
  }
  delete[] unbroken;
  for (size_t i = 0; i < result.rangeCount; ++i) {
    const FormatRange& r = ranges[i];
    if (r.tag < 0 || r.tag >= kMarkupTagCount || r.start > r.end || r.end > result.plainLength) abort();
  }
  for (size_t i = 0; i < result.linkCount; ++i) {
    const MarkupLinkTarget& l = links[i];
    if (l.start > result.plainLength || l.targetLength == 0 || l.target < text ||
        l.target + l.targetLength > text + length)
      abort();
    if (i > 0 && l.start < links[i - 1].start) abort();  // text order
  }

  size_t* breaks = new size_t[result.plainLength / 2 + 1];
  size_t count = FindLineBreaks(plain, result.plainLength, breaks);
  if (count > result.plainLength / 2) abort();
  size_t previous = 0;
  for (size_t p = 0; p <= result.plainLength; ++p) {
    size_t mapped = PositionWithoutLineBreaks(p, breaks, count);
    if (mapped > p || mapped < previous || mapped > result.plainLength - count) abort();
    previous = mapped;
  }

  delete[] breaks;
  delete[] links;
  delete[] ranges;
  delete[] plain;
  delete[] text;
  return 0;
}

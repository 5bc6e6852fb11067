// The markup parser of the wizard's texts (markup.h): one pass over the text,
// tags tried in table order, and the line-break positions that turn plain
// text positions into those of a RichEdit 2.0 control.
#include "ui/wizard/markup.h"

const MarkupTag MarkupTags[kMarkupTagCount] = {
    {"<b>", "</b>", MarkupMaskBold, 0},
    {"<i>", "</i>", MarkupMaskItalic, 0},
    {"<u>", "</u>", MarkupMaskUnderline, 0},
    {"<s>", "</s>", MarkupMaskStrikeOut, 0},
    {"<link=", "</link>", MarkupMaskLink, 0},
    {"<fontsize=", "</font>", MarkupMaskSize, 0},
    {"<black>", "</black>", MarkupMaskColour, 0x000000},
    {"<white>", "</white>", MarkupMaskColour, 0xFFFFFF},
    {"<red>", "</red>", MarkupMaskColour, 0x0000FF},
    {"<green>", "</green>", MarkupMaskColour, 0x00FF00},
    {"<blue>", "</blue>", MarkupMaskColour, 0xFF0000},
};

namespace {

constexpr size_t kNotOpen = ~size_t(0);

char16_t FoldCase(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

// Length of tag when the text at p (rest characters left) starts with it,
// ignoring case; else 0.
size_t MatchTag(const char16_t* p, size_t rest, const char* tag) {
  size_t n = 0;
  for (; tag[n]; ++n) {
    if (n >= rest || FoldCase(p[n]) != char16_t(tag[n])) return 0;
  }
  return n;
}

// Position of the next ">" at or after from, or end when there is none.
size_t FindClose(const char16_t* text, size_t from, size_t end) {
  while (from < end && text[from] != u'>') ++from;
  return from;
}

}  // namespace

MarkupCapacities MarkupCapacitiesFor(size_t length) {
  // A range made at a closing tag needs an opening tag (3 characters at
  // least) and the closing one (4 at least) of its own, and no more than
  // kMarkupMaxRanges are made there; at the end each of the 11 tags may
  // still be open. A link with a target takes 15 characters and a range.
  // A line break goes in after every kMarkupMaxParagraph characters that
  // have none.
  size_t closed = length / 7 < kMarkupMaxRanges ? length / 7 : kMarkupMaxRanges;
  size_t links = length / 15 + 1 < kMarkupMaxRanges ? length / 15 + 1 : kMarkupMaxRanges;
  return {length + 2 * (length / kMarkupMaxParagraph) + 1, closed + kMarkupTagCount, links};
}

void ParseMarkup(const char16_t* text, size_t length, MarkupResult* out) {
  size_t openAt[kMarkupTagCount];
  for (size_t& position : openAt) position = kNotOpen;
  const char16_t* target = nullptr;
  size_t targetLength = 0;
  uint32_t size = 0;
  size_t plain = 0;
  out->rangeCount = 0;
  out->linkCount = 0;
  // Opening tags met less closing tags matched. Past a bound the rest of the
  // text is plain: its tags are removed without formatting, and tags still
  // open end where it begins.
  size_t depth = 0;
  bool formatting = true;
  size_t formatEnd = 0;

  // Characters of plain since its last line break.
  size_t run = 0;
  auto put = [&](char16_t c) {
    if (c == u'\n') {
      run = 0;
    } else if (run++ == kMarkupMaxParagraph) {
      out->plain[plain++] = u'\r';
      out->plain[plain++] = u'\n';
      run = 1;
    }
    out->plain[plain++] = c;
  };

  size_t p = 0;
  while (p < length) {
    if (text[p] != u'<') {
      put(text[p++]);
      continue;
    }
    size_t rest = length - p;
    bool handled = false;
    for (int tag = 0; tag < kMarkupTagCount && !handled; ++tag) {
      if (size_t n = MatchTag(text + p, rest, MarkupTags[tag].opening)) {
        if (formatting && (depth == kMarkupMaxDepth || out->rangeCount == kMarkupMaxRanges)) {
          formatting = false;
          formatEnd = plain;
        }
        handled = true;
        ++depth;
        if (formatting && openAt[tag] == kNotOpen) openAt[tag] = plain;
        p += n;
        if (tag == MarkupLink) {
          size_t close = FindClose(text, p, length);
          if (formatting) {
            target = text + p;
            targetLength = close - p;
          }
          p = close < length ? close + 1 : length;
        } else if (tag == MarkupFontSize) {
          uint32_t value = 0;
          for (; p < length && text[p] != u'>'; ++p) {
            if (text[p] >= u'0' && text[p] <= u'9') value = value * 10 + uint32_t(text[p] - u'0');
          }
          if (formatting) size = value;
          if (p < length) ++p;
        }
      } else if (size_t n = MatchTag(text + p, rest, MarkupTags[tag].closing)) {
        if (!formatting) {
          handled = true;
          p += n;
          break;
        }
        // The first tag that matches decides, open or not: an unmatched
        // closing tag is shown as it stands.
        if (openAt[tag] == kNotOpen) break;
        if (out->rangeCount == kMarkupMaxRanges) {
          formatting = false;
          formatEnd = plain;
          handled = true;
          p += n;
          break;
        }
        handled = true;
        --depth;
        out->ranges[out->rangeCount++] = {tag, openAt[tag], plain, size};
        if (tag == MarkupLink && targetLength > 0)
          out->links[out->linkCount++] = {openAt[tag], target, targetLength};
        openAt[tag] = kNotOpen;
        p += n;
      }
    }
    if (!handled) put(text[p++]);
  }

  if (formatting) formatEnd = plain;
  for (int tag = 0; tag < kMarkupTagCount; ++tag) {
    if (openAt[tag] != kNotOpen) out->ranges[out->rangeCount++] = {tag, openAt[tag], formatEnd, size};
  }
  out->plain[plain] = 0;
  out->plainLength = plain;
}

size_t FindLineBreaks(const char16_t* text, size_t length, size_t* breaks) {
  size_t count = 0;
  for (size_t i = 1; i < length; ++i) {
    if (text[i] == u'\n' && text[i - 1] == u'\r') breaks[count++] = i;
  }
  return count;
}

size_t PositionWithoutLineBreaks(size_t position, const size_t* breaks, size_t count) {
  // Breaks whose "\n" lies before position: the first break at or after it,
  // by binary search.
  size_t low = 0, high = count;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (breaks[middle] < position)
      low = middle + 1;
    else
      high = middle;
  }
  return position - low;
}

// The markup of the wizard's texts: tags in angle brackets for bold, italic,
// underline, strike-out, links, font size and five colours. The parser takes
// a text apart into the plain text that the control shows, the format ranges
// to apply over it and the link targets; rich text (richtext.h) applies them.
//
// Rules: tags are tried in the order of MarkupTags and compared without
// regard to case; there is no escape. A "<" that starts no tag, and a closing
// tag whose tag is not open, stay in the text as they stand. A tag opened
// again while open keeps its first start. "<fontsize=" takes the decimal
// digits up to the next ">" (other characters there are skipped); "<link="
// takes everything up to the next ">" as the target. A tag left open formats
// to the end of the text; a link left open has no target.
//
// Bounds: the parse takes time and memory in proportion to the text. Once
// kMarkupMaxRanges ranges have been made at closing tags, or an opening tag
// would take the nesting (opening tags met less closing tags matched) past
// kMarkupMaxDepth, the rest of the text from that tag on is plain: every tag
// in it is removed (open or not, "<link=" and "<fontsize=" with their values)
// and formats nothing; tags still open end where it begins.
// A paragraph (a stretch of the plain text without "\n") is broken with
// "\r\n" after every kMarkupMaxParagraph characters.
//
// Pure code, no system calls: it builds in both trees and is fuzzed in the
// host tree. Texts are zero-terminated UTF-16 held as char16_t.
#pragma once
#include <cstddef>
#include <cstdint>

// Indexes of MarkupTags.
enum MarkupTagIndex : int {
  MarkupBold = 0,
  MarkupItalic = 1,
  MarkupUnderline = 2,
  MarkupStrikeOut = 3,
  MarkupLink = 4,
  MarkupFontSize = 5,
  MarkupBlack = 6,
  MarkupWhite = 7,
  MarkupRed = 8,
  MarkupGreen = 9,
  MarkupBlue = 10,
};
constexpr int kMarkupTagCount = 11;

// The bounds of one text's markup. A rich text control wraps a paragraph
// again for every range applied to it, in time that grows with the square of
// the paragraph's length: under Wine a paragraph of 40,000 characters took
// 7 s to set, 10,000 ranges over short lines 7 s, and 1,000 ranges in one
// paragraph of 1,024 characters 7 s.
constexpr size_t kMarkupMaxRanges = 256;
constexpr size_t kMarkupMaxDepth = 32;
// A paragraph longer than this many characters gets a line break ("\r\n")
// in the plain text after each such stretch.
constexpr size_t kMarkupMaxParagraph = 1024;
// Page titles are one line: they are cut at this many characters before their
// markup is read (the banner and the window caption).
constexpr size_t kPageTitleChars = 1024;

// CHARFORMAT mask bits of the tags (the effect bits of bold to link are the
// same values).
enum MarkupFormatMask : uint32_t {
  MarkupMaskBold = 0x1,
  MarkupMaskItalic = 0x2,
  MarkupMaskUnderline = 0x4,
  MarkupMaskStrikeOut = 0x8,
  MarkupMaskLink = 0x20,
  MarkupMaskColour = 0x40000000,
  MarkupMaskSize = 0x80000000,
};

// The tag texts are lower-case ASCII.
struct MarkupTag {
  const char* opening;  // "<b>"; for link and font size the text before the value
  const char* closing;  // "</b>"
  uint32_t mask;        // a MarkupFormatMask bit
  uint32_t colour;      // COLORREF (0x00BBGGRR) of the colour tags, else 0
};

// The tag table, in the order in which tags are tried.
extern const MarkupTag MarkupTags[kMarkupTagCount];

// One format to apply: positions in characters of the plain text, end
// exclusive.
struct FormatRange {
  int tag;  // MarkupTagIndex
  size_t start;
  size_t end;
  uint32_t size;  // the font size value (points) current when the range was made
};

// One link with a target: where its text begins in the plain text, and the
// target, which points into the parsed text (not terminated there).
struct MarkupLinkTarget {
  size_t start;
  const char16_t* target;
  size_t targetLength;  // at least 1
};

// What ParseMarkup fills in. The caller provides the arrays with at least the
// capacities that MarkupCapacities gives for the text's length.
struct MarkupResult {
  char16_t* plain;  // the plain text, terminated
  size_t plainLength;
  FormatRange* ranges;      // in the order in which the tags were closed, then
  size_t rangeCount;        // the tags left open, in table order
  MarkupLinkTarget* links;  // in text order
  size_t linkCount;
};

struct MarkupCapacities {
  size_t plainChars;  // characters of plain, terminator included
  size_t ranges;
  size_t links;
};

// Room that the parse of a text of length characters can need at most.
MarkupCapacities MarkupCapacitiesFor(size_t length);

// Parses the zero-terminated text of length characters into out, whose arrays
// hold at least MarkupCapacitiesFor(length).
void ParseMarkup(const char16_t* text, size_t length, MarkupResult* out);

// Where a position of a plain text lies in a control that keeps every line
// break "\r\n" as one character (RichEdit 2.0 and later): position less the
// line breaks that end before it. breaks holds, in ascending order, the
// positions of the "\n" of every "\r\n" in the text (count of them), as
// FindLineBreaks gives them.
size_t PositionWithoutLineBreaks(size_t position, const size_t* breaks, size_t count);

// The positions of the "\n" of every "\r\n" of text (length characters) into
// breaks, which holds at least length / 2 entries; answers their count.
size_t FindLineBreaks(const char16_t* text, size_t length, size_t* breaks);

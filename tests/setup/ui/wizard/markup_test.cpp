// The markup parser against a table of texts, in both trees (the host tree
// runs it under the sanitizers): the plain text, the format ranges in the
// order they are made, and the link targets.
#include "ui/wizard/markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kTagNames[kMarkupTagCount] = {"b",     "i",     "u",   "s",     "link", "size",
                                                "black", "white", "red", "green", "blue"};

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
  return out;
}

struct Parsed {
  std::string plain;
  std::string ranges;  // "b[0,4) size12[4,6) ..."
  std::string links;   // "4=target ..."
};

Parsed Parse(const std::u16string& text) {
  MarkupCapacities room = MarkupCapacitiesFor(text.size());
  std::vector<char16_t> plain(room.plainChars);
  std::vector<FormatRange> ranges(room.ranges);
  std::vector<MarkupLinkTarget> links(room.links);
  MarkupResult result = {plain.data(), 0, ranges.data(), 0, links.data(), 0};
  ParseMarkup(text.c_str(), text.size(), &result);
  EXPECT_EQ(result.plain[result.plainLength], 0);
  Parsed out;
  out.plain = Narrow(std::u16string(result.plain, result.plainLength));
  for (size_t i = 0; i < result.rangeCount; ++i) {
    const FormatRange& r = result.ranges[i];
    if (!out.ranges.empty()) out.ranges += ' ';
    out.ranges += kTagNames[r.tag];
    if (r.tag == MarkupFontSize) out.ranges += std::to_string(r.size);
    out.ranges += '[';
    out.ranges += std::to_string(r.start);
    out.ranges += ',';
    out.ranges += std::to_string(r.end);
    out.ranges += ')';
  }
  for (size_t i = 0; i < result.linkCount; ++i) {
    const MarkupLinkTarget& l = result.links[i];
    if (!out.links.empty()) out.links += ' ';
    out.links += std::to_string(l.start);
    out.links += '=';
    out.links += Narrow(std::u16string(l.target, l.targetLength));
  }
  return out;
}

struct Case {
  const char16_t* text;
  const char* plain;
  const char* ranges;
  const char* links;
};

const Case kCases[] = {
    {u"", "", "", ""},
    {u"no tags at all", "no tags at all", "", ""},
    // Each tag.
    {u"a <b>bold</b> word", "a bold word", "b[2,6)", ""},
    {u"<i>x</i><u>y</u><s>z</s>", "xyz", "i[0,1) u[1,2) s[2,3)", ""},
    {u"<black>k</black><white>w</white><red>r</red><green>g</green><blue>b</blue>", "kwrgb",
     "black[0,1) white[1,2) red[2,3) green[3,4) blue[4,5)", ""},
    {u"<fontsize=14>big</font> small", "big small", "size14[0,3)", ""},
    {u"<link=https://example.com/>site</link>", "site", "link[0,4)", "0=https://example.com/"},
    // Nesting and overlap: ranges come in the order the tags close.
    {u"<b>a<i>b</i>c</b>", "abc", "i[1,2) b[0,3)", ""},
    {u"<b>a<i>b</b>c</i>", "abc", "b[0,2) i[1,3)", ""},
    {u"<red>r<blue>b</blue>r</red>", "rbr", "blue[1,2) red[0,3)", ""},
    // Tags left open run to the end, in table order.
    {u"<blue>x<b>bold to the end", "xbold to the end", "b[1,16) blue[0,16)", ""},
    // A stray "<" and everything after it is text.
    {u"a < b", "a < b", "", ""},
    {u"1<2 and x<", "1<2 and x<", "", ""},
    {u"<> <bx> <b <fontsize <link", "<> <bx> <b <fontsize <link", "", ""},
    {u"<<b>x</b>", "<x", "b[1,2)", ""},
    // A closing tag without its opening one is shown as it stands.
    {u"</b>text", "</b>text", "", ""},
    {u"<b>a</b></b>", "a</b>", "b[0,1)", ""},
    {u"<i>a</b></i>", "a</b>", "i[0,5)", ""},
    // Tags in any case.
    {u"<B>x</b> <I>y</I> <Red>z</RED>", "x y z", "b[0,1) i[2,3) red[4,5)", ""},
    {u"<FontSize=9>t</FONT><LINK=T>u</Link>", "tu", "size9[0,1) link[1,2)", "1=T"},
    // Opened again while open: the first start stays; a second <fontsize=
    // changes the size the closing uses.
    {u"<b>a<b>b</b>c</b>", "abc</b>", "b[0,2)", ""},
    {u"<fontsize=10>a<fontsize=20>b</font>", "ab", "size20[0,2)", ""},
    // Font size: the digits up to ">", other characters skipped.
    {u"<fontsize=x1y2>t</font>", "t", "size12[0,1)", ""},
    {u"<fontsize=>t</font>", "t", "size0[0,1)", ""},
    {u"a<fontsize=12 and the rest", "a", "size12[1,1)", ""},
    // Link targets: anything but ">"; without ">" the rest of the text.
    {u"<link=x<b y>t</link>", "t", "link[0,1)", "0=x<b y"},
    {u"<link=x<b>y>t</link>", "y>t", "link[0,3)", "0=x<b"},
    {u"see <link=#InstallDir#\\readme.txt>the readme</link> now", "see the readme now", "link[4,14)",
     "4=#InstallDir#\\readme.txt"},
    {u"<link=a>one</link> and <link=b>two</link>", "one and two", "link[0,3) link[8,11)", "0=a 8=b"},
    {u"<link=>t</link>", "t", "link[0,1)", ""},
    {u"<link=abc>text", "text", "link[0,4)", ""},
    {u"go <link=abc", "go ", "link[3,3)", ""},
    {u"<link=a><link=b>t</link>", "t", "link[0,1)", "0=b"},
    // Other characters pass unchanged.
    {u"\u00e4<b>\u00fc</b>\r\n", "?\?\r\n", "b[1,2)", ""},
};

TEST(Markup, TableOfTexts) {
  for (const Case& c : kCases) {
    std::u16string text = c.text;
    SCOPED_TRACE(Narrow(text));
    Parsed p = Parse(text);
    EXPECT_EQ(p.plain, c.plain);
    EXPECT_EQ(p.ranges, c.ranges);
    EXPECT_EQ(p.links, c.links);
  }
}

TEST(Markup, TagTable) {
  // The values the control gets: masks and COLORREF colours.
  EXPECT_EQ(MarkupTags[MarkupLink].mask, 0x20u);
  EXPECT_EQ(MarkupTags[MarkupFontSize].mask, 0x80000000u);
  EXPECT_EQ(MarkupTags[MarkupRed].colour, 0x0000FFu);
  EXPECT_EQ(MarkupTags[MarkupGreen].colour, 0x00FF00u);
  EXPECT_EQ(MarkupTags[MarkupBlue].colour, 0xFF0000u);
  EXPECT_EQ(MarkupTags[MarkupWhite].colour, 0xFFFFFFu);
}

TEST(Markup, WorstCaseTextsFitTheirCapacities) {
  // The densest texts of ranges and of links; the arrays are exactly as large
  // as MarkupCapacitiesFor says (the sanitizers see any write beyond).
  struct Dense {
    std::u16string text;
    size_t ranges, links;
  } dense[2];
  for (int i = 0; i < 50; ++i) dense[0].text += u"<b></b>";
  dense[0].text += u"<b><i><u><s><link=<fontsize=";
  dense[0].ranges = 55;  // the link takes the rest of the text as its target
  dense[0].links = 0;
  for (int i = 0; i < 50; ++i) dense[1].text += u"<link=x></link>";
  dense[1].ranges = dense[1].links = 50;
  for (const Dense& d : dense) {
    MarkupCapacities room = MarkupCapacitiesFor(d.text.size());
    std::vector<char16_t> plain(room.plainChars);
    std::vector<FormatRange> r(room.ranges);
    std::vector<MarkupLinkTarget> l(room.links);
    MarkupResult result = {plain.data(), 0, r.data(), 0, l.data(), 0};
    ParseMarkup(d.text.c_str(), d.text.size(), &result);
    EXPECT_EQ(result.rangeCount, d.ranges);
    EXPECT_EQ(result.linkCount, d.links);
  }
}

std::u16string Repeat(const std::u16string& piece, size_t times) {
  std::u16string s;
  for (size_t i = 0; i < times; ++i) s += piece;
  return s;
}
std::string Repeat(const std::string& piece, size_t times) {
  std::string s;
  for (size_t i = 0; i < times; ++i) s += piece;
  return s;
}

// Past the bounds the rest of the text is plain: its tags are removed and
// make no formats; long paragraphs are broken. The arrays are exactly as large as
// MarkupCapacitiesFor says.
TEST(Markup, BoundsEndTheFormatsAndBreakLongParagraphs) {
  const std::string ranges = [] {
    std::string r;
    for (size_t i = 0; i < kMarkupMaxRanges; ++i) r += (r.empty() ? "b[" : " b[") + std::to_string(i) + "," +
                                                         std::to_string(i + 1) + ")";
    return r;
  }();
  struct Bound {
    const char* name;
    std::u16string text;
    std::string plain, ranges;
  };
  const Bound bounds[] = {
      {"one range more than the bound", Repeat(u"<b>x</b>", kMarkupMaxRanges) + u"<i>y</i><b>z",
       Repeat("x", kMarkupMaxRanges) + "yz", ranges},
      {"a tag left open at the range bound ends there", u"<u>" + Repeat(u"<b>x</b>", kMarkupMaxRanges) + u"<i>y",
       Repeat("x", kMarkupMaxRanges) + "y", ranges + " u[0," + std::to_string(kMarkupMaxRanges) + ")"},
      {"nesting one deeper than the bound", Repeat(u"<b>", kMarkupMaxDepth) + u"<i>x</i></b><link=t>y</link>",
       "xy", "b[0,0)"},
      {"nesting at the bound is formatted", Repeat(u"<b>", kMarkupMaxDepth) + u"x</b>", "x", "b[0,1)"},
      {"a paragraph of two and a half bounds", Repeat(u"a", 2 * kMarkupMaxParagraph + 10),
       Repeat("a", kMarkupMaxParagraph) + "\r\n" + Repeat("a", kMarkupMaxParagraph) + "\r\n" + "aaaaaaaaaa", ""},
      {"a paragraph of exactly the bound, and a line break", Repeat(u"a", kMarkupMaxParagraph) + u"\nb",
       Repeat("a", kMarkupMaxParagraph) + "\nb", ""},
      {"a range opened at a break takes it in", Repeat(u"a", kMarkupMaxParagraph) + u"<b>b</b>c",
       Repeat("a", kMarkupMaxParagraph) + "\r\nbc",
       "b[" + std::to_string(kMarkupMaxParagraph) + "," + std::to_string(kMarkupMaxParagraph + 3) + ")"},
  };
  for (const Bound& b : bounds) {
    SCOPED_TRACE(b.name);
    Parsed p = Parse(b.text);
    EXPECT_EQ(p.plain, b.plain);
    EXPECT_EQ(p.ranges, b.ranges);
  }
}

TEST(Markup, LineBreaksCountOnceInTheControl) {
  std::u16string text = u"a\r\nb\r\n\r\nc\nd\re";
  std::vector<size_t> breaks(text.size() / 2);
  size_t count = FindLineBreaks(text.c_str(), text.size(), breaks.data());
  ASSERT_EQ(count, 3u);
  // "b" is at 3 in the text and 2 in the control; "c" at 8 and 5; a lone
  // "\n" or "\r" is one character in both.
  const size_t kPositions[][2] = {{0, 0}, {1, 1}, {3, 2}, {4, 3}, {8, 5}, {10, 7}, {12, 9}, {13, 10}};
  for (const auto& p : kPositions)
    EXPECT_EQ(PositionWithoutLineBreaks(p[0], breaks.data(), count), p[1]) << p[0];
}

}  // namespace

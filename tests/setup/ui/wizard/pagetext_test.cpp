// The pages' texts and decisions, in both trees (the host tree runs them
// under the sanitizers, which catch a helper that writes past its buffer).
#include "ui/wizard/pagetext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Show(const std::u16string& text) {
  return std::string(text.begin(), text.end());
}

// A buffer of exactly capacity characters holding text.
struct Buffer {
  Buffer(const std::u16string& text, size_t capacity) : data(capacity, u'#') {
    text.copy(data.data(), text.size());
    data[text.size()] = 0;
  }
  explicit Buffer(size_t capacity) : data(capacity, u'#') {}
  char16_t* get() { return data.data(); }
  std::u16string str() const { return std::u16string(data.data()); }
  std::vector<char16_t> data;
};

TEST(PageText, ShortenPath) {
  struct Case {
    std::u16string in;
    std::u16string out;
  };
  const Case cases[] = {
      // Fits: unchanged, also at exactly 30 characters.
      {u"C:\\Fernpad\\fernpad.cmd", u"C:\\Fernpad\\fernpad.cmd"},
      {u"C:\\Program Files\\Fern\\abc.txt", u"C:\\Program Files\\Fern\\abc.txt"},
      // No backslash, or the first and the last one less than 4 apart.
      {u"a-file-name-without-any-folder-at-all.txt", u"a-file-name-without-any-folder-at-all.txt"},
      {u"C:\\ab\\a-long-file-name-in-a-short-folder.txt", u"C:\\ab\\a-long-file-name-in-a-short-folder.txt"},
      {u"C:\\abc\\a-long-file-name-in-a-short-folder.txt", u"C:\\...\\a-long-file-name-in-a-short-folder.txt"},
      // The usual case: the drive, "...", the file name.
      {u"C:\\Program Files\\Quillfern Examples\\Fernpad\\docs\\manual.html", u"C:\\...\\manual.html"},
      {u"C:\\abcd\\long-enough-to-be-cut-here.txt", u"C:\\...\\long-enough-to-be-cut-here.txt"},
      // The part from the last backslash is 28 characters or longer: the
      // beginning grows one folder at a time, up to the last folder that
      // still has 4 characters before the last backslash.
      {u"C:\\Program Files\\Fern\\a-file-name-that-is-very-long.txt",
       u"C:\\Program Files\\...\\a-file-name-that-is-very-long.txt"},
      {u"C:\\Program Files\\Fern\\Sub\\Deeper\\file-name-of-exactly-28.txt",
       u"C:\\Program Files\\Fern\\Sub\\...\\file-name-of-exactly-28.txt"},
      // 27 characters from the last backslash: the drive alone is kept.
      {u"C:\\Program Files\\Fern\\Sub\\Deeper\\file-name-of-exactly27.txt",
       u"C:\\...\\file-name-of-exactly27.txt"},
  };
  for (const Case& c : cases) {
    Buffer b(c.in, c.in.size() + 1);
    ShortenPath(b.get(), kProgressFileChars);
    EXPECT_EQ(Show(b.str()), Show(c.out)) << Show(c.in);
  }
}

TEST(PageText, FormatWithText) {
  struct Case {
    std::u16string pattern;
    std::u16string text;
    std::u16string out;
  };
  const Case cases[] = {
      {u"Install folder: <b>%s</b>", u"C:\\Fern", u"Install folder: <b>C:\\Fern</b>"},
      {u"no placeholder", u"x", u"no placeholder"},
      // Only the first "%s" is filled; any other percent sign stays.
      {u"%s and %s", u"a", u"a and %s"},
      {u"100%% of %d %s", u"x", u"100% of %d x"},
      {u"ends in %", u"x", u"ends in %"},
      {u"", u"x", u""},
  };
  for (const Case& c : cases) {
    Buffer out(kPageTextChars);
    size_t n = FormatWithText(out.get(), kPageTextChars, c.pattern.c_str(), c.text.c_str());
    EXPECT_EQ(Show(out.str()), Show(c.out)) << Show(c.pattern);
    EXPECT_EQ(n, c.out.size());
  }
  // Cut at the capacity, terminated.
  Buffer small(8);
  EXPECT_EQ(FormatWithText(small.get(), 8, u"ab%scd", u"0123456789"), 7u);
  EXPECT_EQ(Show(small.str()), "ab01234");
}

TEST(PageText, Percent) {
  const std::pair<unsigned, std::u16string> cases[] = {
      {0, u"0%"}, {7, u"7%"}, {50, u"50%"}, {99, u"99%"}, {100, u"100%"}, {150, u"100%"}, {4000000000u, u"100%"}};
  for (const auto& [percent, text] : cases) {
    Buffer out(5);
    FormatPercent(out.get(), percent);
    EXPECT_EQ(Show(out.str()), Show(text)) << percent;
  }
}

TEST(PageText, FailureReason) {
  struct Case {
    FailureFacts facts;
    std::u16string out;
  };
  const Case cases[] = {
      {{22, u"C:\\App\\a.dll", u"Setup could not replace the file %s. It may be in use.", nullptr, 0},
       u"Setup could not replace the file C:\\App\\a.dll. It may be in use."},
      {{35, u"", u"A required file is missing.", nullptr, 0}, u"A required file is missing."},
      // The system's text after the file, without its line break.
      {{1000, u"C:\\App\\b.dll", nullptr, u"Access denied.\r\n", 0}, u"C:\\App\\b.dll: Access denied."},
      {{1000, u"", nullptr, u"Access denied.\r\n", 0}, u"Access denied."},
      // Invalid data: the file, the message with the file in it, the detail code.
      {{31, u"C:\\s.exe", u"The files are damaged (%s).", nullptr, 0x1F},
       u"C:\\s.exe: The files are damaged (C:\\s.exe). (error 001F)"},
      {{31, u"", u"The files are damaged.", nullptr, 0}, u"The files are damaged."},
      {{31, nullptr, u"Damaged.", nullptr, 0x12345}, u"Damaged. (error 12345)"},
      // A code without a message (the user declined a question) has no reason.
      {{-1, u"C:\\x", u"", nullptr, 0}, u""},
  };
  for (const Case& c : cases) {
    Buffer out(kPageTextChars);
    BuildFailureReason(out.get(), kPageTextChars, c.facts);
    EXPECT_EQ(Show(out.str()), Show(c.out)) << c.facts.resultCode;
  }
  // A long system text is cut at the capacity.
  std::u16string file(300, u'f');
  Buffer out(16);
  BuildFailureReason(out.get(), 16, FailureFacts{1000, file.c_str(), nullptr, u"text", 0});
  EXPECT_EQ(out.str(), std::u16string(15, u'f'));
}

TEST(PageText, FinishOptions) {
  // languageFlags, restartState, 6/6, 6/7, 6/3, moved aside, 6/10 -> run button, check box, moves up, note
  struct Case {
    FinishFacts facts;
    FinishOptions want;
  };
  const Case cases[] = {
      // Both offered with both flags and both captions.
      {{0xC0, 0, true, true, false, false, false}, {true, true, false, false}},
      // The check box alone with 6/3 empty takes the run button's place.
      {{0x80, 0, true, true, false, false, false}, {false, true, true, false}},
      // ... but not when 6/3 has a text of its own.
      {{0x80, 0, true, true, true, false, false}, {false, true, false, false}},
      // A pending restart takes the check box away, not the run button.
      {{0xC0, 1, true, true, false, false, false}, {true, false, false, false}},
      // No caption, no control.
      {{0xC0, 0, false, false, false, false, false}, {false, false, false, false}},
      // Flags missing: nothing, whatever the captions.
      {{0x00, 0, true, true, false, false, false}, {false, false, false, false}},
      // Files moved aside, with and without the note's text.
      {{0x00, 1, false, false, false, true, true}, {false, false, false, true}},
      {{0x00, 1, false, false, false, true, false}, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    FinishOptions got = DecideFinishOptions(c.facts);
    EXPECT_EQ(got.runButton, c.want.runButton) << int(c.facts.languageFlags) << " " << c.facts.restartState;
    EXPECT_EQ(got.checkBox, c.want.checkBox) << int(c.facts.languageFlags) << " " << c.facts.restartState;
    EXPECT_EQ(got.checkBoxMovesUp, c.want.checkBoxMovesUp) << int(c.facts.languageFlags);
    EXPECT_EQ(got.movedAsideNote, c.want.movedAsideNote);
  }
}

}  // namespace

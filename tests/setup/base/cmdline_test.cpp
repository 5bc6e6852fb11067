// Command-line parsing: option letters, their spellings and the argument reader.
#include "base/cmdline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs option lines through the parser and compares the resulting fields, the package path and the
// pointers that the two text readers hand back. Parse builds a new Parsed for each line, so no
// option carries over to the next. It aims options.packagePath at the path array before parsing,
// and the tests read that array to see what /S wrote.
struct Parsed {
  StartupOptions options;
  char16_t path[260];
};

Parsed Parse(const char16_t* text) {
  Parsed r{};
  std::u16string initial = u"C:\\setup.exe";
  // copy() writes no terminator; the value-initialised Parsed supplies the zero after the last
  // character.
  initial.copy(r.path, initial.size());
  r.options.packagePath = r.path;
  ResetStartupOptions(&r.options);
  ParseCommandLine(text, &r.options);
  return r;
}

// launch is the one flag that is true for an empty line; -n clears it.
struct Case {
  const char16_t* text;
  bool a, del, f, h, launch, r, v;
  unsigned b;
};

TEST(CommandLine, OptionTable) {
  // /Axyz still counts as /A, but /Rx leaves r false. DEL needs all three letters, in either case,
  // and may run on. /B takes at most two digits, so /B123 gives 12.
  const Case cases[] = {
      // text                  A      DEL    F      H      launch R      V      B
      {u"", false, false, false, false, true, false, false, 0},
      {u"/a -h", true, false, false, true, true, false, false, 0},
      {u"/A/H", true, false, false, true, true, false, false, 0},
      {u"/Axyz", true, false, false, false, true, false, false, 0},
      {u"  -n -V", false, false, false, false, false, false, true, 0},
      {u"/F", false, false, true, false, true, false, false, 0},
      {u"/DEL", false, true, false, false, true, false, false, 0},
      {u"/delete", false, true, false, false, true, false, false, 0},
      {u"/D /DE", false, false, false, false, true, false, false, 0},
      {u"/R", false, false, false, false, true, true, false, 0},
      {u"/R /A", true, false, false, false, true, true, false, 0},
      {u"/Rx", false, false, false, false, true, false, false, 0},
      {u"/B0", false, false, false, false, true, false, false, 0},
      {u"/Bx", false, false, false, false, true, false, false, 0},
      {u"/B7", false, false, false, false, true, false, false, 7},
      {u"/B123", false, false, false, false, true, false, false, 12},
      {u"/B12/A", true, false, false, false, true, false, false, 12},
      {u"/Q /A", true, false, false, false, true, false, false, 0},
      // Parsing ends at the first word that is not an option.
      {u"file.txt /A", false, false, false, false, true, false, false, 0},
      {u"/A file /H", true, false, false, false, true, false, false, 0},
      // A lone option character names nothing.
      {u"/", false, false, false, false, true, false, false, 0},
      {u"/A /", true, false, false, false, true, false, false, 0},
  };
  for (const Case& c : cases) {
    std::u16string t(c.text);
    SCOPED_TRACE(std::string(t.begin(), t.end()));
    Parsed p = Parse(c.text);
    EXPECT_EQ(p.options.skipIfInstalled, c.a);
    EXPECT_EQ(p.options.deleteSelfAtRestart, c.del);
    EXPECT_EQ(p.options.registerUnchanged, c.f);
    EXPECT_EQ(p.options.noRelaunch, c.h);
    EXPECT_EQ(p.options.launchAfterSetup, c.launch);
    EXPECT_EQ(p.options.acceptDataErrors, c.r);
    EXPECT_EQ(p.options.forceWizard, c.v);
    EXPECT_EQ(p.options.resumeLanguage, c.b);
  }
}

TEST(CommandLine, PackagePathArgument) {
  EXPECT_EQ(std::u16string(Parse(u"/S\"D:\\my setup\\setup.exe\" /DEL").path), u"D:\\my setup\\setup.exe");
  // Reading resumes behind the closing quote, so /DEL still counts.
  Parsed quoted = Parse(u"/S\"D:\\a b.exe\" /DEL");
  EXPECT_TRUE(quoted.options.deleteSelfAtRestart);
  // A blank may stand before the argument, and the '-' inside the unquoted path starts no option.
  Parsed plain = Parse(u"/S D:\\x-y\\setup.exe /H");
  EXPECT_EQ(std::u16string(plain.path), u"D:\\x-y\\setup.exe");
  EXPECT_TRUE(plain.options.noRelaunch);
  // An unterminated quote takes the rest of the line.
  EXPECT_EQ(std::u16string(Parse(u"/S\"E:\\open end").path), u"E:\\open end");
  // Without an argument the path is empty, which makes the package fail to load.
  EXPECT_EQ(std::u16string(Parse(u"/S").path), u"");
}

TEST(CommandLine, ReadArgumentKeepsCapacityMinusOne) {
  char16_t buffer[5];
  const char16_t* text = u"abcdefgh rest";
  // Four characters and the terminator fill the buffer, yet the returned pointer passes all eight,
  // so the cut-off part is not left over as text to parse.
  const char16_t* after = ReadArgument(text, buffer, 5);
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  EXPECT_EQ(after, text + 8);  // the blank after the whole argument
  // Leading blanks and both quotes are dropped, and reading stops right after the closing quote.
  after = ReadArgument(u"  \"quoted text\"tail", buffer, 5);
  EXPECT_EQ(std::u16string(buffer), u"quot");
  EXPECT_EQ(std::u16string(after), u"tail");
}

TEST(CommandLine, SkipProgramName) {
  const struct {
    const char16_t* line;
    const char16_t* rest;
  } cases[] = {
      {u"\"C:\\Program Files\\setup.exe\" /A", u" /A"},
      {u"setup.exe /A /H", u"/A /H"},
      {u"setup.exe", u"setup.exe"},
      {u"\"C:\\open", u"\"C:\\open"},
  };
  // A quoted name keeps the blank after it, an unquoted one loses it. Without a closing quote or a
  // blank to end the name, the line comes back whole.
  for (const auto& c : cases) EXPECT_EQ(std::u16string(SkipProgramName(c.line)), c.rest);
}

}  // namespace

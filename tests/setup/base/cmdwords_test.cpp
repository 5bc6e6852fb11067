// The option words of our packages, read beside the option letters: each line
// is read both ways, and where the readings differ the package decides.
#include "base/cmdwords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

struct Both {
  CommandWords words;
  StartupOptions part;
  char16_t partPath[260];
};

Both Read(const char16_t* text) {
  Both b{};
  const std::u16string own = u"C:\\setup.exe";
  own.copy(b.partPath, own.size());
  b.part.packagePath = b.partPath;
  ResetStartupOptions(&b.part);
  ParseCommandLine(text, &b.part);
  ParseCommandWords(text, &b.words);
  return b;
}

// The conflicts between the two readings, and the edges of each word.
TEST(CommandWords, BothReadings) {
  const struct Case {
    const char16_t* text;
    bool silent;
    const char16_t* folder;  // nullptr: none given
    const char16_t* bad;     // nullptr: the line is sound
    const char16_t* partPath;  // the letters' package path
    bool same;               // both readings give the same letters and package
  } cases[] = {
      // /S alone is silent here; the letters read an empty package path.
      {u"/S", true, nullptr, nullptr, u"", false},
      {u"/s /D=C:\\X", true, u"C:\\X", nullptr, u"/D=C:\\X", false},
      {u"/S\"D:\\pkg.exe\"", false, nullptr, nullptr, u"D:\\pkg.exe", true},
      {u"/SD:\\pkg.exe /H", false, nullptr, nullptr, u"D:\\pkg.exe", true},
      // No blank: the letters take "/D=x" for the package path.
      {u"/S/D=x", true, u"x", nullptr, u"/D=x", false},
      {u"/SILENT", true, nullptr, nullptr, u"ILENT", false},
      {u"/VERYSILENT", true, nullptr, nullptr, u"C:\\setup.exe", false},
      {u"-verysilent -NORESTART", true, nullptr, nullptr, u"C:\\setup.exe", false},
      // /D= takes the rest of the line, blanks, '/' and '-' included.
      {u"/D=C:\\Apps\\Fern pad", false, u"C:\\Apps\\Fern pad", nullptr, u"C:\\setup.exe", true},
      {u"/D=C:\\a-b/c d  ", false, u"C:\\a-b/c d", nullptr, u"C:\\setup.exe", true},
      {u"/D=C:\\x /S", false, u"C:\\x /S", nullptr, u"", false},
      {u"/D=\"C:\\q d\"", false, u"C:\\q d", nullptr, u"C:\\setup.exe", true},
      {u"/DEL /D=C:\\DEL", false, u"C:\\DEL", nullptr, u"C:\\setup.exe", true},
      // /DIR= unquoted ends at the next blank; quoted, at its quote.
      {u"/DIR=C:\\X Y /S", false, u"C:\\X", nullptr, u"C:\\setup.exe", true},
      {u"/DIR=\"C:\\x/y-z w\" /S", true, u"C:\\x/y-z w", nullptr, u"C:\\setup.exe", true},
      {u"/dir=C:\\A/S", false, u"C:\\A/S", nullptr, u"", false},
      // Other systems' options are ignored, never read as a letter.
      {u"/NOICONS /NOCANCEL", false, nullptr, nullptr, u"C:\\setup.exe", false},
      {u"/SP- /PASSWORD=secret /TASKS=\"a,b\"", false, nullptr, nullptr, u"P-", false},
      // Wrong words and wrong values.
      {u"/XYZ", false, nullptr, u"/XYZ", u"C:\\setup.exe", true},
      {u"/A /DELETE", false, nullptr, u"/DELETE", u"C:\\setup.exe", true},
      {u"/DIR=", false, nullptr, u"/DIR=", u"C:\\setup.exe", true},
      {u"/DIR", false, nullptr, u"/DIR", u"C:\\setup.exe", true},
      {u"/D=", false, nullptr, u"/D=", u"C:\\setup.exe", true},
      {u"/B123", false, nullptr, u"/B123", u"C:\\setup.exe", false},
      {u"/LANG=", false, nullptr, u"/LANG=", u"C:\\setup.exe", true},
      {u"/A\"x\"", false, nullptr, u"/A\"x\"", u"C:\\setup.exe", true},
      // The first word that is not an option ends the options in both.
      {u"/H file /XYZ", false, nullptr, nullptr, u"C:\\setup.exe", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    Both b = Read(c.text);
    EXPECT_EQ(b.words.silent, c.silent);
    EXPECT_EQ(b.words.folderGiven, c.folder != nullptr);
    if (c.folder) { EXPECT_EQ(Narrow(b.words.folder), Narrow(c.folder)); }
    EXPECT_EQ(b.words.bad, c.bad != nullptr);
    if (c.bad) { EXPECT_EQ(Narrow(b.words.badOption), Narrow(c.bad)); }
    EXPECT_EQ(Narrow(b.partPath), Narrow(c.partPath));
    if (!c.bad) { EXPECT_EQ(SameLetters(b.part, b.words, u"C:\\setup.exe"), c.same); }
  }
}

TEST(CommandWords, LettersAndValues) {
  Both b = Read(u"/a/h -N /V /B12 /DEL /F /R /COMPONENTS=\"core, docs\" /LANG=0x0407 /LOG=\"C:\\my log.txt\" "
                u"/SUPPRESSMSGBOXES /NORESTART /GROUP=x /nocloseapplications");
  const CommandWords& w = b.words;
  EXPECT_FALSE(w.bad) << Narrow(w.badOption);
  EXPECT_TRUE(w.letters.skipIfInstalled && w.letters.noRelaunch && w.letters.forceWizard &&
              w.letters.deleteSelfAtRestart && w.letters.registerUnchanged && w.letters.acceptDataErrors);
  EXPECT_FALSE(w.letters.launchAfterSetup);
  EXPECT_EQ(w.letters.resumeLanguage, 12u);
  EXPECT_TRUE(w.componentsGiven);
  EXPECT_EQ(Narrow(w.components), "core, docs");
  EXPECT_EQ(Narrow(w.language), "0x0407");
  EXPECT_TRUE(w.log);
  EXPECT_EQ(Narrow(w.logPath), "C:\\my log.txt");
  EXPECT_TRUE(w.suppressBoxes && w.noRestart && !w.silent);
  EXPECT_EQ(Narrow(w.ignored), "GROUP NOCLOSEAPPLICATIONS");
  EXPECT_TRUE(HasOwnWords(w));
  EXPECT_FALSE(HasOwnWords(Read(u"/A /H /S\"x\"").words));

  for (const char16_t* help : {u"/?", u"/HELP", u"--help", u"-?"}) EXPECT_TRUE(Read(help).words.help);
  Both log = Read(u"/LOG /S");
  EXPECT_TRUE(log.words.log && log.words.silent);
  EXPECT_EQ(Narrow(log.words.logPath), "");
  // A folder longer than a path is refused, never cut.
  std::u16string longDir = u"/DIR=C:\\" + std::u16string(300, u'x');
  EXPECT_TRUE(Read(longDir.c_str()).words.bad);
}

TEST(CommandWords, ListItems) {
  std::string seen;
  const char16_t* start;
  size_t length;
  for (const char16_t* p = u" core , docs,,x "; (p = NextListItem(p, &start, &length));)
    seen += "[" + Narrow(std::u16string(start, length)) + "]";
  EXPECT_EQ(seen, "[core][docs][x]");
  EXPECT_EQ(NextListItem(u"  ", &start, &length), nullptr);
}

}  // namespace

// The command line's option words (cmdwords.h).
#include "base/cmdwords.h"

namespace {

// Turns the text after the program name into a CommandWords record, one whole word at a time.
// ParseCommandWords resets the record and calls ReadWord for each word, which matches the name,
// copies a value into the record's fixed buffers and answers where the word ended. A null answer
// ends the parse with bad set, while the options read before it stay in the record. SameLetters
// and HasOwnWords then weigh this reading against the one by ParseCommandLine, and NextListItem
// splits comma lists.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

const char16_t* SkipBlanks(const char16_t* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Whether the n characters at word are name, compared without regard to case.
bool WordIs(const char16_t* word, size_t n, const char* name) {
  // Only word is raised to capitals, so name has to be written in them.
  size_t i = 0;
  for (; i < n && name[i]; ++i)
    if (Upper(word[i]) != char16_t(static_cast<unsigned char>(name[i]))) return false;
  // Both have to end together: "LO" and "LOGS" each fail against "LOG".
  return i == n && !name[i];
}

bool OneOf(const char16_t* word, size_t n, const char* const* names) {
  for (; *names; ++names)
    if (WordIs(word, n, *names)) return true;
  return false;
}

// Copies n characters into out; false when they do not fit.
bool CopyChars(char16_t* out, int capacity, const char16_t* from, size_t n) {
  // One place is kept for the terminator, so a capacity of 260 takes at most 259 characters. When
  // the text does not fit, out keeps what it held.
  if (n >= size_t(capacity)) return false;
  for (size_t i = 0; i < n; ++i) out[i] = from[i];
  out[n] = 0;
  return true;
}

// A value after '=': quoted up to its closing quote, else up to the next
// blank. Answers the position after it; *start and *length describe it.
const char16_t* ReadValue(const char16_t* p, const char16_t** start, size_t* length) {
  if (*p == u'"') {
    const char16_t* q = ++p;
    while (*q && *q != u'"') ++q;
    *start = p;
    *length = size_t(q - p);
    // A missing closing quote is accepted; the value then runs to the end of the text.
    return *q ? q + 1 : q;
  }
  const char16_t* q = p;
  while (*q && !IsBlank(*q)) ++q;
  *start = p;
  *length = size_t(q - p);
  return q;
}

// Adds a name in capitals to a list separated by blanks. A name that would not fit together with
// its blank and the terminator is left out whole, without an error.
void AppendName(char16_t* list, const char16_t* word, size_t n) {
  size_t used = 0;
  while (list[used]) ++used;
  const size_t blank = used ? 1 : 0;
  if (used + blank + n >= size_t(kCommandListChars)) return;
  if (blank) list[used++] = u' ';
  for (size_t i = 0; i < n; ++i) list[used++] = Upper(word[i]);
  list[used] = 0;
}

// Options of other setup systems that are accepted and ignored.
const char* const kPeerFlags[] = {"SP-",
                                  "NOICONS",
                                  "NOCANCEL",
                                  "NCRC",
                                  "CLOSEAPPLICATIONS",
                                  "NOCLOSEAPPLICATIONS",
                                  "RESTARTAPPLICATIONS",
                                  "NORESTARTAPPLICATIONS",
                                  "FORCECLOSEAPPLICATIONS",
                                  nullptr};
const char* const kPeerValues[] = {"TASKS", "GROUP", "TYPE", "PASSWORD", "LOADINF", "SAVEINF", nullptr};

// Reads one option word at p (after its '/' or '-'); answers the position
// after it, or nullptr when it is not a known option or its value is wrong.
const char16_t* ReadWord(const char16_t* p, CommandWords* w) {
  const char16_t* name = p;
  // Unlike in ParseCommandLine, '-' does not end a name, so "SP-" and the second dash of "--help"
  // stay part of it.
  size_t n = 0;
  while (name[n] && !IsBlank(name[n]) && name[n] != u'=' && name[n] != u'/' && name[n] != u'"') ++n;
  const char16_t* after = name + n;
  const bool hasValue = *after == u'=';
  const char16_t* value = nullptr;
  size_t valueLength = 0;
  StartupOptions& letters = w->letters;

  // A bare '/', "//" and "/=x" have no name and are refused.
  if (n == 0) return nullptr;
  const char16_t letter = Upper(name[0]);

  // /S alone is silent; /S followed by a path or a quote names the package file.
  if (letter == u'S' && (n > 1 || *after == u'"') && !hasValue &&
      !WordIs(name, n, "SILENT") && !WordIs(name, n, "SUPPRESSMSGBOXES") && !WordIs(name, n, "SP-")) {
    // Reading starts again right after the S, as the name stopped at the first '/', which a path
    // may hold: "/SD:/a.pak" gives "D:/a.pak".
    const char16_t* end = ReadArgument(name + 1, w->packagePath, kCommandPathChars);
    w->packageGiven = true;
    return end;
  }
  if (hasValue) {
    if (WordIs(name, n, "D")) {
      // The rest of the line, blanks included; a value quoted whole loses its quotes.
      const char16_t* start = after + 1;
      // No option can follow /D=, for "/D=C:\My Apps /A" makes "C:\My Apps /A" the folder.
      const char16_t* lineEnd = start;
      while (*lineEnd) ++lineEnd;
      const char16_t* end = lineEnd;
      while (end > start && IsBlank(end[-1])) --end;
      // The quotes go only when they enclose the whole rest; the length test keeps a lone quote
      // from counting as both.
      if (end - start >= 2 && *start == u'"' && end[-1] == u'"') ++start, --end;
      if (end == start || !CopyChars(w->folder, kCommandPathChars, start, size_t(end - start))) return nullptr;
      w->folderGiven = true;
      // The untrimmed end is answered because end may now stand on the closing quote, which
      // ParseCommandWords would take for a bad word.
      return lineEnd;
    }
    const char16_t* next = ReadValue(after + 1, &value, &valueLength);
    if (WordIs(name, n, "DIR")) {
      if (!valueLength || !CopyChars(w->folder, kCommandPathChars, value, valueLength)) return nullptr;
      w->folderGiven = true;
    } else if (WordIs(name, n, "COMPONENTS")) {
      // No test for an empty value here, unlike for DIR, LANG and LOG: an empty list is a valid
      // choice.
      if (!CopyChars(w->components, kCommandListChars, value, valueLength)) return nullptr;
      w->componentsGiven = true;
    } else if (WordIs(name, n, "LANG")) {
      if (!valueLength || !CopyChars(w->language, kCommandWordChars, value, valueLength)) return nullptr;
      w->languageGiven = true;
    } else if (WordIs(name, n, "LOG")) {
      if (!valueLength || !CopyChars(w->logPath, kCommandPathChars, value, valueLength)) return nullptr;
      w->log = true;
    } else if (OneOf(name, n, kPeerValues)) {
      AppendName(w->ignored, name, n);
    } else {
      return nullptr;
    }
    return next;
  }

  // Names with a '=' have been answered above, so "/SILENT=1" is refused and does not count as
  // /SILENT.
  if (WordIs(name, n, "S") || WordIs(name, n, "SILENT") || WordIs(name, n, "VERYSILENT")) {
    w->silent = true;
  } else if (WordIs(name, n, "SUPPRESSMSGBOXES")) {
    w->suppressBoxes = true;
  } else if (WordIs(name, n, "NORESTART")) {
    w->noRestart = true;
  } else if (WordIs(name, n, "?") || WordIs(name, n, "HELP") || WordIs(name, n, "-HELP")) {
    w->help = true;
  } else if (WordIs(name, n, "LOG")) {
    w->log = true;
  } else if (OneOf(name, n, kPeerFlags)) {
    AppendName(w->ignored, name, n);
  } else if (WordIs(name, n, "A")) {
    letters.skipIfInstalled = true;
  } else if (WordIs(name, n, "DEL")) {
    letters.deleteSelfAtRestart = true;
  } else if (WordIs(name, n, "F")) {
    letters.registerUnchanged = true;
  } else if (WordIs(name, n, "H")) {
    letters.noRelaunch = true;
  } else if (WordIs(name, n, "N")) {
    letters.launchAfterSetup = false;
  } else if (WordIs(name, n, "R")) {
    letters.acceptDataErrors = true;
  } else if (WordIs(name, n, "V")) {
    letters.forceWizard = true;
  } else if (letter == u'B' && n <= 3 && (n < 2 || IsDigit(name[1])) && (n < 3 || IsDigit(name[2]))) {
    // /B0 and /B without a digit resume nothing, as the letters have it.
    letters.resumeLanguage = n == 1 ? 0 : n == 2 ? unsigned(name[1] - u'0')
                                                 : unsigned(name[1] - u'0') * 10 + unsigned(name[2] - u'0');
  } else {
    // "/B123" and "/Bx" end here too, whereas ParseCommandLine reads them as 12 and 0.
    return nullptr;
  }
  return after;
}

}  // namespace

void ParseCommandWords(const char16_t* text, CommandWords* w) {
  *w = CommandWords{};
  // Set before the reset, which keeps this pointer. It leads into the record itself, so a plain
  // copy of a CommandWords would still point at the buffer of the first one.
  w->letters.packagePath = w->packagePath;
  ResetStartupOptions(&w->letters);
  if (!text) return;
  const char16_t* p = SkipBlanks(text);
  while (*p == u'/' || *p == u'-') {
    const char16_t* option = p;
    const char16_t* next = ReadWord(p + 1, w);
    // A word runs to a blank, the end or the next '/'.
    if (next && *next && !IsBlank(*next) && *next != u'/') next = nullptr;
    if (!next) {
      // The reported word runs to the next blank, any further '/' included: "/X/A" is kept whole
      // although X alone was unknown.
      size_t n = 0;
      while (option[n] && !IsBlank(option[n])) ++n;
      // Cut to 63 characters beforehand, since CopyChars would refuse a longer word and leave
      // badOption empty.
      CopyChars(w->badOption, kCommandWordChars, option, n < size_t(kCommandWordChars) ? n : kCommandWordChars - 1);
      w->bad = true;
      return;
    }
    p = SkipBlanks(next);
  }
}

bool SameLetters(const StartupOptions& a, const CommandWords& words, const char16_t* ownPath) {
  const StartupOptions& b = words.letters;
  if (a.skipIfInstalled != b.skipIfInstalled || a.resumeLanguage != b.resumeLanguage ||
      a.deleteSelfAtRestart != b.deleteSelfAtRestart || a.registerUnchanged != b.registerUnchanged ||
      a.noRelaunch != b.noRelaunch || a.launchAfterSetup != b.launchAfterSetup ||
      a.acceptDataErrors != b.acceptDataErrors || a.forceWizard != b.forceWizard)
    return false;
  // The letters have no flag for a given path, so without /S their buffer must already hold
  // ownPath for the two to agree. After "/SILENT" they hold "ILENT" against ownPath here, and the
  // readings differ.
  const char16_t* x = a.packagePath ? a.packagePath : u"";
  const char16_t* y = words.packageGiven ? words.packagePath : ownPath ? ownPath : u"";
  while (*x && *x == *y) ++x, ++y;
  // The loop stops at the first difference or at the end of x, so equality here means that both
  // texts ended. Case counts.
  return *x == *y;
}

// packageGiven is not asked, as the letters know /S with a path too. ignored[0] is set once
// AppendName has stored a name.
bool HasOwnWords(const CommandWords& w) {
  return w.bad || w.silent || w.suppressBoxes || w.noRestart || w.help || w.log || w.folderGiven ||
         w.componentsGiven || w.languageGiven || w.ignored[0];
}

// The answer stands on the comma or the terminator and can be passed in again as list. Empty
// entries are passed over: " core ,,docs" gives "core", then "docs", then nullptr, which leaves
// start and length untouched.
const char16_t* NextListItem(const char16_t* list, const char16_t** start, size_t* length) {
  if (!list) return nullptr;
  const char16_t* p = SkipBlanks(list);
  while (*p == u',') p = SkipBlanks(p + 1);
  if (!*p) return nullptr;
  const char16_t* q = p;
  while (*q && *q != u',') ++q;
  const char16_t* end = q;
  while (end > p && IsBlank(end[-1])) --end;
  *start = p;
  *length = size_t(end - p);
  return q;
}

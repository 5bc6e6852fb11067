// Command-line parsing for qfsetup.exe.
#include "base/cmdline.h"

// Reads the option letters in one pass from left to right, storing each in the caller's
// StartupOptions. ResetStartupOptions has to run before ParseCommandLine, which changes just the
// options it meets. SkipProgramName finds the text to parse in a full command line, and
// ReadArgument copies the package path for /S.
static bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
static bool IsOptionStart(char16_t c) { return c == u'-' || c == u'/'; }
static char16_t ToUpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
static bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

static const char16_t* SkipBlanks(const char16_t* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

void ResetStartupOptions(StartupOptions* options) {
  // Clearing the whole record would lose the pointer to the buffer owned elsewhere, so it is saved
  // first; the characters in that buffer stay as they are.
  char16_t* path = options->packagePath;
  *options = StartupOptions{};
  options->launchAfterSetup = true;
  options->packagePath = path;
}

const char16_t* SkipProgramName(const char16_t* line) {
  if (!line) return line;
  const char16_t* p = line;
  if (*p == u'"') {
    ++p;
    while (*p && *p != u'"') ++p;
    return *p ? p + 1 : line;
  }
  while (*p && !IsBlank(*p)) ++p;
  // A name with nothing after it gives the line back whole: ParseCommandLine then stops at the 'q'
  // of "qfsetup.exe", which starts no option.
  return *p ? p + 1 : line;
}

const char16_t* ReadArgument(const char16_t* text, char16_t* destination, int capacity) {
  int kept = 0;
  if (destination && capacity > 0) destination[0] = 0;
  const char16_t* p = SkipBlanks(text);
  auto keep = [&](char16_t c) {
    // Characters beyond the capacity are dropped but still passed over, so the answered position
    // is right for a cut argument and for a null destination.
    if (destination && kept < capacity - 1) destination[kept++] = c;
  };
  if (*p == u'"') {
    ++p;
    while (*p && *p != u'"') keep(*p++);
    if (*p == u'"') ++p;
  } else {
    while (*p && !IsBlank(*p)) keep(*p++);
  }
  if (destination && capacity > 0) destination[kept] = 0;
  return p;
}

void ParseCommandLine(const char16_t* text, StartupOptions* options) {
  if (!text || !*text) return;
  const char16_t* p = SkipBlanks(text);
  while (IsOptionStart(*p)) {
    // An option character at the very end names no option.
    if (!p[1]) return;
    char16_t letter = ToUpperAscii(p[1]);
    p += 2;
    switch (letter) {
      case u'A':
        options->skipIfInstalled = true;
        break;
      case u'B':
        options->resumeLanguage = 0;
        if (IsDigit(*p)) {
          options->resumeLanguage = unsigned(*p - u'0');
          ++p;
          // A second digit is taken too; the position stays on it.
          if (IsDigit(*p)) options->resumeLanguage = options->resumeLanguage * 10 + unsigned(*p - u'0');
        }
        break;
      case u'D':
        if (ToUpperAscii(p[0]) == u'E' && ToUpperAscii(p[1]) == u'L') options->deleteSelfAtRestart = true;
        break;
      case u'F':
        options->registerUnchanged = true;
        break;
      case u'H':
        options->noRelaunch = true;
        break;
      case u'N':
        options->launchAfterSetup = false;
        break;
      case u'R':
        // The letter has to stand alone: in "/R/V" a '/' follows it, so acceptDataErrors is not
        // set.
        if (*p == 0 || IsBlank(*p)) options->acceptDataErrors = true;
        break;
      case u'S':
        // A '/' or '-' inside the path belongs to it. With no blank needed after the S, "/SILENT"
        // names the package file "ILENT".
        p = ReadArgument(p, options->packagePath, 260);
        break;
      case u'V':
        options->forceWizard = true;
        break;
      default:
        break;
    }
    // Skip the rest of the option word; options may follow without blanks.
    if (IsBlank(*p)) {
      p = SkipBlanks(p);
      continue;
    }
    while (*p && !IsBlank(*p) && !IsOptionStart(*p)) ++p;
    if (!*p) return;
    p = SkipBlanks(p);
  }
}

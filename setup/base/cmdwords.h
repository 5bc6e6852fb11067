// The command line as packages built by qfpack read it: whole option words
// (/SILENT, /D=path, /DIR="path", /COMPONENTS=..., /LANG=, /LOG, /HELP ...)
// beside the option letters. Pure text handling without system calls, so the
// host tree tests it too.
//
// Start-up reads every line both ways: ParseCommandLine (cmdline.h) gives the
// letters as every package has them, ParseCommandWords this reading. Where
// the two differ, the package decides which one holds: a package that
// carries the extras chunk takes these words, any other the letters alone.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/cmdline.h"

// The exit code of a command line that names an unknown option or gives an
// option a wrong value.
inline constexpr int kBadCommandLineExit = 87;

inline constexpr int kCommandPathChars = 260;
inline constexpr int kCommandListChars = 512;
inline constexpr int kCommandWordChars = 64;

struct CommandWords {
  StartupOptions letters;  // the option letters of this reading; letters.packagePath is packagePath
  char16_t packagePath[kCommandPathChars];
  bool packageGiven;      // /S<path> or /S"path": the package is read from packagePath

  bool silent;             // /S alone, /SILENT, /VERYSILENT
  bool suppressBoxes;      // /SUPPRESSMSGBOXES
  bool noRestart;          // /NORESTART
  bool help;               // /?, /HELP, --help
  bool log;                // /LOG or /LOG=file
  char16_t logPath[kCommandPathChars];  // empty: the default name
  bool folderGiven;        // /D=path or /DIR=path
  char16_t folder[kCommandPathChars];
  bool componentsGiven;    // /COMPONENTS=id,id (may be empty: no component chosen)
  char16_t components[kCommandListChars];
  bool languageGiven;      // /LANG=id
  char16_t language[kCommandWordChars];
  // Options of other setup systems accepted and ignored, their names
  // separated by blanks (values are not kept: one may be a password).
  char16_t ignored[kCommandListChars];

  bool bad;                                  // an unknown option or a wrong value
  char16_t badOption[kCommandWordChars];     // the word as it stands, cut to fit
};

// Fills words from the text after the program name; the record is reset first.
void ParseCommandWords(const char16_t* text, CommandWords* words);

// Whether the letters and the package file of both readings agree, so that
// the package need not decide; ownPath is the package file when neither
// reading names one (this program's own path).
bool SameLetters(const StartupOptions& letters, const CommandWords& words, const char16_t* ownPath);

// Whether words hold anything beyond the letters: an option of ours or of
// another setup system, or an error.
bool HasOwnWords(const CommandWords& words);

// Walks a list of ids separated by commas ("core, docs"): answers the next id
// (its start and length, blanks around it left out) and the position after
// it, or nullptr at the end.
const char16_t* NextListItem(const char16_t* list, const char16_t** start, size_t* length);

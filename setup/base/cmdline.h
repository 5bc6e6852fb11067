// The command line of qfsetup.exe: the options record and its parser. Pure
// text handling without system calls, so the host tree tests it too.
#pragma once
#include <cstdint>

// The parsed command line, one process-wide record (startupOptions).
struct StartupOptions {
  bool skipIfInstalled;      // /A: leave at once when the product's key exists
  unsigned resumeLanguage;   // /B<n>: 0 normal run; n > 0 resume after restart with language n-1
  bool deleteSelfAtRestart;  // /DEL: delete this executable at the next restart; ask for missing volumes
  bool registerUnchanged;    // /F: self-register files kept because identical, too
  bool noRelaunch;           // /H: no temporary copy when started from removable media
  bool launchAfterSetup;     // cleared by /N: run the phase-4 run-list entries
  bool acceptDataErrors;     // /R: answer yes to the data-error question without asking
  bool forceWizard;          // /V: show the wizard even for a silent package
  char16_t* packagePath;     // /S: file the package is read from (260 characters, owned elsewhere)
};

// Sets every option to its start value; packagePath is kept.
void ResetStartupOptions(StartupOptions* options);

// Answers the position after the program name of a full command line: after
// the closing quote of a quoted name, or after the first blank. A line with
// neither is answered whole.
const char16_t* SkipProgramName(const char16_t* line);

// Fills options from the text after the program name. Options start with '-'
// or '/', are case-insensitive, and may follow each other without blanks.
void ParseCommandLine(const char16_t* text, StartupOptions* options);

// Copies one argument (quoted or up to the next blank) into destination,
// keeping at most capacity - 1 characters and always terminating it. Answers
// the position after the argument.
const char16_t* ReadArgument(const char16_t* text, char16_t* destination, int capacity);

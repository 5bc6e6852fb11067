// The command line's option words (base/cmdwords.h) at start-up: both
// readings of the line, the package's decision between them, and what the
// words do once they hold.
#pragma once
#include "base/cmdwords.h"

// The words as read from this run's command line.
extern CommandWords commandWords;
// The package carries the extras chunk, so the words hold; otherwise the
// option letters alone do, as every package has them.
extern bool commandWordsHold;

// Forgets the words; for tests.
void ResetCommandWords();

// Reads the arguments both ways: the letters into startupOptions, the words
// into commandWords. Answers whether the readings differ, so that the
// package must decide (DecideCommandReading) before the letters are used.
bool ReadCommandLine(const char16_t* arguments);

// Decides between the readings. The package the words name (or this
// program's own) is loaded with the words' letters; when it carries the
// extras chunk the words hold. Otherwise the package is freed and
// startupOptions keep the letters, so that the run goes on exactly as without
// the words (the caller then loads the package again). loadPackage is the
// caller's loader, freePackage frees what it loaded.
void DecideCommandReading(bool (*loadPackage)(), void (*freePackage)());

// Puts the words into effect on the loaded package: a bad word, /?, the
// language, silent and message boxes, the install folder of every language,
// and the components. Answers false when the run ends here: after the help
// (resultCode 0) or on a wrong option or value (resultCode
// kBadCommandLineExit, named in a message unless silent).
bool TakeCommandWords();

// The option words this run took, for a copy of the setup (a relaunch or
// the resume after a restart) to take again, into out; empty unless the
// words hold. /D= comes last, since it takes the rest of the line.
void ForwardedWords(wchar_t* out, size_t capacity);

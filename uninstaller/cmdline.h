// The command line of qfuninst.exe:
//   /S                  silent: no window at all
//   /X                  started by a setup to remove an earlier version: runs
//                       in place and leaves its own file to the setup
//   /COPYOF=<pid> "<original>"
//                       given by the uninstaller to its temporary copy: the
//                       process id of the original and the original file,
//                       whose log the copy works with
//   /LOG, /LOG=<file>   writes a log of the removal (without a file, into the
//                       temporary folder); a relative file is taken against
//                       the folder the uninstaller was started in
// Switches are not case-sensitive; unknown ones are ignored.
#pragma once
#include <windows.h>

#include "text.h"

struct UninstallOptions {
  bool silent = false;
  bool inPlace = false;
  bool copy = false;  // a temporary copy started by the original
  DWORD originalProcess = 0;
  wchar_t original[kPathChars] = {};  // with copy: the original uninstaller file
  bool log = false;
  wchar_t logPath[kPathChars] = {};  // empty: the default name in the temporary folder
};

void ParseCommandLine(const wchar_t* line, UninstallOptions& out);

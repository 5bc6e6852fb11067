// The command line of qfuninst.exe:
//   /S                  silent: no window at all
//   /X                  started by a setup to remove an earlier version: runs
//                       in place and leaves its own file to the setup
//   /COPYOF=<pid> "<original>"
//                       given by the uninstaller to its temporary copy: the
//                       process id of the original and the original file,
//                       whose log the copy works with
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
};

void ParseCommandLine(const wchar_t* line, UninstallOptions& out);

// The install log (/LOG): a UTF-8 text file written while the setup runs,
// one line a step, each with the time it was written. Lines collect in a
// buffer that is written out when it fills, when a line comes a second or
// more after the last write (and at the install's own checks of the clock,
// FlushInstallLogIfDue), and before anything that may not return
// (FlushInstallLog: a program run, the extension library, a restart), so
// that a crash leaves the log up to its last step. A log that cannot be
// written never stops the installation: its lines are dropped from then on.
// The uninstaller writes its log with the same code.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

struct InstallLogState {
  HANDLE file;        // null while no log is written
  DWORD lastWrite;    // GetTickCount of the last write
  bool failed;        // a write failed: the log is given up
  wchar_t path[260];  // the log file
  size_t used;        // bytes in buffer
  char buffer[8192];  // UTF-8 lines not yet written
};
extern InstallLogState installLog;
void ResetInstallLog();

// Creates the log file new (an existing file of that name is not touched);
// false when it cannot be made.
bool OpenInstallLog(const wchar_t* path);
// Creates the log new in the temporary folder as "<name> <kind> <yyyy-mm-dd
// hh-mm-ss>.log", with " (2)" and so on before ".log" while that exists; its
// path goes into path (260 characters). False when none can be made.
bool OpenInstallLogInTemp(const wchar_t* name, const wchar_t* kind, wchar_t* path);
// Whether a log is being written; callers that gather text only for the log
// ask first.
bool InstallLogOpen();

// One line: the time, then format filled as wvsprintfW fills it (%s a wide
// text, %d, %u, %X); a line is cut at 1,024 characters. Nothing without a log.
void LogLine(const wchar_t* format, ...);

// Writes out what the buffer holds.
void FlushInstallLog();
// Writes it out when the last write is a second old or more.
void FlushInstallLogIfDue();
// Writes out the rest and closes the file.
void CloseInstallLog();

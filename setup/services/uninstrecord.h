// The uninstaller file of this installation: named while its record is
// extracted, and kept as it is in append mode, so that the new log goes
// behind the old one. actions/uninstlog.h writes the log.
#pragma once
#include <windows.h>

// The process-wide state of the log.
struct UninstallLogState {
  wchar_t UninstallerPath[260];    // the uninstaller file; empty = no log and no uninstall entry
  wchar_t UninstallerFolder[260];  // its folder, with the trailing backslash
  bool writeFailed;                // a write of the log that is being written failed
};
extern UninstallLogState uninstallLog;

// Both paths empty. For start-up and tests.
void ResetUninstallLogState();

// For the uninstaller record, before anything else of its step: mainPath
// becomes UninstallerPath and its part up to the last backslash
// UninstallerFolder. In append mode (the current language has
// AppendToUninstaller) an existing file at mainPath whose last 12 bytes are a
// completed trailer stays as it is: the answer is true and the record is done
// (the new log goes behind the old one). Otherwise append mode clears
// UninstallerPath (the record is installed, but no log is written). False:
// install the record normally. A path that does not fit leaves both empty.
bool PrepareUninstallerRecord(const wchar_t* mainPath);

// True when the file at path exists and ends with a completed trailer.
bool IsCompletedUninstaller(const wchar_t* path);

// The uninstall log: the LogString and LogFileEntry writers, and the log
// written behind the uninstaller (services/uninstrecord.h names it) at the
// end of a successful installation: the file section, the shortcut section
// that the shortcut maker adds, the selected language's uninstall data and
// the completed trailer. format/uninstlog.h fixes the layout.
//
// Nothing here is reported to the user or changes resultCode: a log that
// cannot be written is left out, and the finishing step goes on.
#pragma once
#include <windows.h>

#include <cstdint>

#include "format/filetable.h"
#include "services/uninstrecord.h"

// Writes a LogString: u16 length, then the UTF-16 units of text without the
// terminator (null counts as ""). Texts longer than 65535 units are cut there.
// A failed write sets uninstallLog.writeFailed.
void WriteLogString(HANDLE file, const wchar_t* text);

// Writes the LogFileEntry of one installed path: relative to
// UninstallerFolder ("." directly in it, ".\A\B" below it, compared without
// regard to case) or with the absolute parent folder, then the last component
// and flags. A failed write sets uninstallLog.writeFailed.
void WriteLogFileEntry(HANDLE file, const wchar_t* installedPath, uint8_t flags);

// The LogFileFlags of a file record (0 for a folder record).
uint8_t LogFileFlagsOf(const qf::format::FileRecord& record);

// True when the record belongs in the file section: it has a target path
// (left in workBuffers.WorkPath), and it is a folder record that this
// installation created, or a file record written now, replaced at restart or
// left in place because present; never a record kept at uninstall.
bool IsLoggedRecord(const qf::format::FileRecord& record);

// Writes the log of this installation behind UninstallerPath: the file
// section over the 12 bytes before the file's end (the data stream's end
// header, or the previous log's trailer), the shortcuts through
// CreateShortcuts with the open file, the uninstall entry
// (RegisterUninstallEntry), the selected language's UninstallData body and the
// completed trailer. The shortcuts and the uninstall entry are made also when
// the file cannot be opened or does not end in an end header or trailer; then
// no log is written. A write that fails puts the file back as it was.
// Nothing happens when UninstallerPath is empty.
void WriteUninstallLog();

// ---- Test seams -----------------------------------------------------------------

// What WriteUninstallLog calls for the shortcuts: null (the default) means
// CreateShortcuts. Tests put a writer here that damages the section, as a
// short write would, to see the file put back.
using ShortcutSectionWriter = void (*)(HANDLE logFile);
void SetShortcutSectionWriterForTests(ShortcutSectionWriter writer);

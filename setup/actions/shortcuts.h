// Shortcuts of file records: the folder each folder specification names (start
// menu, startup, quick launch, desktop or programs menu, for the current user
// or for all users), shell links made through the shell's COM objects (with
// the detection of a program-information file that the 9x shell may save in
// place of a link), and the shortcut section of the uninstall log.
//
// A file record carries zero or more shortcuts; each names its folders in one
// ";"-separated list and points at the record's target path. A shortcut that
// cannot be made (no folder, a COM error) is left out without a message, and
// the other shortcuts and folders go on.
#pragma once
#include <windows.h>
// After windows.h, which it needs; the lean windows.h leaves COM out.
#include <objbase.h>

#include <cstdint>

// Which records CreateShortcuts acts on. A shortcut to a file that this run
// did not install would point nowhere, so the setup run takes only records
// whose component is selected; a run that does not know the user's choices
// (the resume run after a restart) takes the records whose target exists.
enum ShortcutRecords : int {
  ShortcutsOfSelectedRecords = 0,  // records whose component is selected
  ShortcutsOfPresentTargets = 1,   // records whose target path exists
};

// Makes the shortcuts of the current language's file table, in table order:
// every record that applies to this system (its operating-system mask has
// osClass), has shortcuts, passes `records` and has a target path.
//
// The uninstall log: logFile is the open uninstaller file, or null (or
// INVALID_HANDLE_VALUE) when no log is written. With a file, the shortcut
// section (LogShortcutSectionId, see format/uninstlog.h) is written at the
// file's current position, which must be its end: started at the first record
// whose shortcuts are made, with one LogShortcutEntry per shortcut made for a
// record without FileFlags::KeepAtUninstall, its header and count completed
// at the end. The position is left after the section (unchanged when no record
// started one). Write failures are not reported.
void CreateShortcuts(HANDLE logFile, ShortcutRecords records = ShortcutsOfSelectedRecords);

// Makes one shortcut named name (normally ending in ".lnk") to target in the
// folder that one folder specification names, creating the folder with its
// missing parents. allUsers is the shortcut's request for the all-users
// folders; they are used only on the NT family when HKEY_LOCAL_MACHINE is
// writable. iconPath may be empty or null; windowState is 1 (minimised), 2
// (maximised) or anything else (normal). With a log file, one LogShortcutEntry
// is written when the shortcut was made. True when it was made. A subfolder
// part or a name that would lead out of its folder (a "." or ".." component, a
// colon, a forward slash, a backslash in the name) makes nothing. The
// process's current folder is the same afterwards as before.
bool MakeShortcutInFolder(const wchar_t* target, const wchar_t* folderSpec, const wchar_t* name,
                          const wchar_t* arguments, const wchar_t* iconPath, int iconIndex,
                          unsigned windowState, bool allUsers, HANDLE logFile);

// Saves a shell link at linkPath (a buffer of 260 characters) through the
// shell's link object: IShellLinkW where the wide system calls are in use,
// else IShellLinkA with every text in the ANSI code page. The link gets the
// target, the target's folder as working folder, the arguments (when not
// empty), the icon (when iconIndex is not 0 or iconPath is not empty; an
// empty iconPath means the target's own icons) and the show command of the
// window state. When the shell saved under another extension (".pif" for an
// MS-DOS program on the 9x family), linkPath gets that extension. actualPath
// (260 characters) receives the path the shell reports, empty when it reports
// none. Answers the status of the last of creating the object, asking it for
// IPersistFile and saving; negative means failure.
HRESULT CreateShellLink(const wchar_t* target, wchar_t* linkPath, const wchar_t* arguments,
                        const wchar_t* iconPath, int iconIndex, unsigned windowState, wchar_t* actualPath);

// ---- Test seams -----------------------------------------------------------------

// What CreateShellLink creates its link object with; null (the default) means
// CoCreateInstance. Tests put a fake shell in place to show what a shell that
// saves program-information files, or reports another path, leads to.
using ShellLinkFactory = HRESULT(WINAPI*)(REFCLSID classId, LPUNKNOWN outer, DWORD context,
                                          REFIID interfaceId, LPVOID* object);
void SetShellLinkFactoryForTests(ShellLinkFactory factory);

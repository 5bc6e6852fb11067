// Running the setup from a temporary copy of itself: when it was started from
// removable media (so that the disc or stick can be changed while it runs),
// and after a restart of the machine (the copy registered to run once at the
// next log-on finishes the run lists).
//
// The copy is the executable without its file data: the program image, the
// package marker and every chunk up to and including the FileDataArea header
// and its size field. It goes into a folder that the run creates new in the
// temporary folder, as a file created new there, and is started by its full
// path, so nothing planted in the temporary folder beforehand can take its
// place. The copy is always started with /DEL and then schedules its own
// file, and its folder, for deletion at the next restart.
#pragma once
#include <windows.h>

#include <cstdint>

// The copy's folder in the temporary folder ("%d" takes numbers in turn) and
// its file name in that folder.
constexpr wchar_t kRelaunchFolderPattern[] = L"qfrun%d.tmp";
constexpr wchar_t kRelaunchFileName[] = L"_inst1.exe";

// continuation false (removable media): copies the executable named by
// packagePath without its file data, the length found by walking its chunk
// headers, and starts the copy with "/S\"<packagePath>\" /DEL". True when
// the copy runs; the caller then ends with 0. continuation true (restart):
// copies the first setupPackage.dataStart bytes of packagePath and stores the
// command "\"<copy>\" /B<currentLanguage + 1> /DEL", with " /N" when
// launchAfterSetup is clear, as a RunOnce value for the next log-on. True
// when it is stored. False when nothing was done: no copy could be made (no
// free folder, an unreadable or cut package file, no package marker, a full
// disk), the copy did not start, or the command could not be stored; nothing
// of the attempt is left behind then, and the caller goes on without it.
// The copy's path stays in workBuffers.relaunchPath. forwarded, when not
// empty, follows the options of either command after a blank: the option
// words the run took, which the copy takes again.
bool RelaunchFromCopy(bool continuation, const wchar_t* forwarded = nullptr);

// The length of the copy made of file (open for reading): the chunk headers
// from the package marker on are walked (a body is skipped by its stored
// length) up to the FileDataArea header, and the copy ends after the size
// field behind it. -1 when the file has no marker, or the walk runs past the
// end of the file before it meets the FileDataArea header.
int64_t FindCopyLength(HANDLE file);

// For a setup started with /DEL whose file (ownPath) is a relaunch copy, that
// is the file kRelaunchFileName in a folder named by kRelaunchFolderPattern
// directly in the temporary folder: schedules that folder for removal at the
// next restart as well. Call it after the file's own deletion was scheduled,
// since the restart handles the requests in order and removes only an empty
// folder. Only the NT family removes folders at a restart; elsewhere, and for
// any other path, nothing happens. True when the removal was scheduled.
bool ScheduleCopyFolderRemoval(const wchar_t* ownPath);

// The uninstaller cannot delete its own running file, so, unless a setup
// started it (/X), it hands the work to a copy of itself in a folder of its
// own in the temporary folder: the copy waits for the original to end,
// removes everything including the original file, and leaves itself and its
// folder to the next restart.
#pragma once
#include <windows.h>

#include "cmdline.h"
#include "remove.h"

// Copies the program into a new private folder and starts the copy with
// /COPYOF=<this process> "<original>" and the silent switch when given.
// False (and nothing left behind) when that cannot be done.
bool StartTemporaryCopy(const wchar_t* self, const UninstallOptions& options);

// The copy: waits (up to 10 s) for the original process to end, when the
// process of that id runs the original file.
void WaitForOriginal(DWORD processId, const wchar_t* originalPath);

// The copy, at the end: deletes the original file (retrying briefly while it
// is still held), then its folder when empty, and schedules its own file and
// folder for deletion at the next restart (left when that is refused).
void FinishAsCopy(RemovalRun& run, const wchar_t* original, const wchar_t* self);

// The copy, on every way out: its own file and folder go at the next
// restart (left when that is refused). Does nothing unless the program lies
// in a private folder of the temporary folder as StartTemporaryCopy makes it.
void LeaveCopyForRestart(const wchar_t* self);

// An uninstaller that could not make its copy and ran in place: its own file
// and folder go at the next restart.
void LeaveSelfForRestart(RemovalRun& run, const wchar_t* self);

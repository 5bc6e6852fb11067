// Installing one file record: whether it needs work at all, its content
// written to a temporary file next to the destination and verified, the
// overwrite rules that put it in place (read-only targets, targets in use
// moved aside or replaced at the next restart, files kept pending until the
// last file step), and the follow-ups (read-only attribute, shared-file use
// count, fonts, registration, copies to further destinations).
//
// The outcome of each record is its installState (plan.h keeps it in the
// record's reserved field); the uninstall log and the deferred commit read it.
#pragma once
#include <windows.h>

#include <cstdint>

#include "format/filetable.h"
#include "services/register.h"

// installState values. Numbers below 100 are also message indexes of group 7.
enum InstallState : uint16_t {
  StateNone = 0,            // not processed, skipped, a folder record, or the uninstaller record
  StateUpdated = 23,        // written now; a file of that name existed and was deleted first
                            // (or a locked file of equal size was taken as identical)
  StateInstalled = 25,      // written now; no file existed (or it could not be deleted for a
                            // reason other than access)
  StateReplaceFailed = 27,  // could not be put in place
  StateAtRestart = 500,     // waits under a temporary name; replaces the destination at the next restart
  StateUnchanged = 501,     // an identical file is in place, or OnlyIfAbsent found a file; nothing written
  StateDeferred = 502,      // written to a temporary file that CommitDeferredFiles puts in place
};

// Answers of InstallFile.
enum InstallFileAnswer : int {
  InstallFileDone = 0,     // a step was made
  InstallFileNothing = 1,  // nothing to do: the driver goes on to the next record at once
  InstallFileFailed = 2,   // resultCode says why, unless the user cancelled
};

// The process-wide state of the file steps.
struct ExtractState {
  bool filesMovedAside;  // a file in use was moved to a backup name (the finish page tells so)
  bool cancelBarred;     // a NoCancelAfter file has been processed: Cancel is ignored from now on
};
extern ExtractState extractState;

// Back to the start: flags cleared, every pending temporary file forgotten
// (not deleted). For tests and a new package.
void ResetExtractState();

// Forgets what earlier steps learned about destination folders (which was
// made last, and whether it was empty). The install start calls it.
void StartFileSteps();

// Installs the record; low and high are the progress percentages of its step.
// Answers an InstallFileAnswer. A failure names, as its error file, the
// destination for whatever went wrong in making or placing the file (the
// temporary files the step writes are deleted before anyone reads the
// message, so they are never named) and the package's name of the file for
// data that could not be read.
int InstallFile(const qf::format::FileRecord& record, int low, int high);

// Puts the verified temporary file in place of destination. Answers the
// installState: StateUpdated, StateInstalled, StateAtRestart (restartState
// is then 1) or StateReplaceFailed. A move that fails after the destination
// has been deleted is handled like a locked destination, never as success.
uint16_t PutFileInPlace(const wchar_t* destination, const wchar_t* temporary);

// Moves the file at path to the first free backup name (name_000.ext up to
// name_099.ext, into buffer of 260 characters) and schedules the backup for
// deletion at the next restart. False when no name is free or the move fails.
bool MoveAsideToBackupName(wchar_t* buffer, const wchar_t* path);

// Copies source to a further destination under the same overwrite rules for
// a file in use; a failure sets resultCode (1000 with the system error, or
// 27 when the replacement at restart cannot be scheduled) and the error file.
void CopyToExtraTarget(const wchar_t* destination, const wchar_t* source, uint32_t modeFlags);

// Copies the file of relative name `name` from the package file's folder to
// temporary (no size or checksum test). False with resultCode 1000.
bool CopyFromSourceFolder(const wchar_t* temporary, const wchar_t* name);

// Raises the use count of the main destination in workBuffers.WorkPath in the
// system's shared-file list.
void IncrementSharedDllCount();

// Puts every pending temporary file of the current file table in place (or
// schedules it for the next restart), in table order, with its follow-ups;
// with resultCode set, pending files are deleted instead. Called by the
// finishing step.
void CommitDeferredFiles();

// Deletes every pending temporary file and forgets it.
void DiscardDeferredFiles();

// The pending temporary file of a record, or null.
const wchar_t* PendingFileOf(const qf::format::FileRecord& record);

// Where a file of this installState stands for its registration.
RegisterPlace RegisterPlaceOf(uint16_t state);

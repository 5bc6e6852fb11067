// The run lists of the four phases with their selectors and restart rules,
// the .NET Framework prerequisites, the deletion of files marked for deletion
// at the end, the removal of a previous version through its registered
// uninstaller, the required-file test, and the screen-saver installation at
// the end of the setup. The programs start through services/process.h.
//
// Run-list settings are attributes of file records (fileFlags run phase and
// run option bits, modeFlags prerequisite kind and DeleteAtEnd). In the setup
// run only records of selected components that apply to this system are
// acted on; in the resume run after a restart, where the user's choices are
// not known, only records whose target file exists.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "format/filetable.h"
#include "services/process.h"

// Capacity of a record's arguments once their variables are expanded.
constexpr size_t kRunArgumentChars = 65500;

// How long an uninstaller's own file is tried to be deleted after it ended,
// and the pause before the one retry of a failed deletion after a run.
constexpr DWORD kUninstallerDeleteMs = 3000;
constexpr DWORD kDeleteRetryMs = 2000;

// The required-file test's memory for the run: set once the test has passed;
// the folder page clears it on every visit, so that the next install start
// repeats the test.
struct RequiredFileState {
  bool requiredFileChecked;
};
extern RequiredFileState requiredFileState;

// Puts the required-file state and the wizard's hooks back to their start
// state (tests, and a new package).
void ResetRunListState();

// Selectors of RunPhase.
enum RunSelector : int {
  RunProgramsAndDocuments = 0,
  RunProgramsOnly = 1,
  RunDocumentsOnly = 2,
};

// Runs one phase (FileFlags::RunPhase1..RunPhase4) of the current language's
// run list with a RunSelector. atEnd is true in the setup run and false in
// the resume run after a restart. Nothing happens in singlePageMode. Leaves
// InstallDir as the current folder once a program has run.
void RunPhase(uint32_t phase, int selector, bool atEnd);

// True when the current language's run list has something for the copy that
// runs after the restart: a record of phase 3 or higher, or a record of
// phase 1 or 2 with FileFlags::RunAfterRestart whose .NET version (if any)
// is absent. Only records of selected components for this system count.
bool NeedsResumeAfterRestart();

// The .NET Framework versions of PrerequisiteKind 1 to 4, by their registry
// keys under HKEY_LOCAL_MACHINE; any other number, and every failure, is absent.
bool IsDotNetInstalled(uint32_t versionNumber);

// Deletes the installed files of the records marked ModeFlags::DeleteAtEnd
// (selected components, this system). Nothing in singlePageMode; failures
// are ignored.
void DeleteTemporaryFiles();

// Starts the uninstaller that the product of language registered (the value
// "UninstallString" of its uninstall key, HKEY_LOCAL_MACHINE first, then
// HKEY_CURRENT_USER) with "/X" (interactive) or "/X /S", waits for it and,
// when it ended with exit code 0, tries for up to kUninstallerDeleteMs to
// delete the uninstaller's file.
// False when the language's file table does not start with an uninstaller
// record, its ProductName is empty, nothing is registered, the registered
// file does not open, or it does not start.
bool RunRegisteredUninstaller(unsigned language, bool interactive);

// RunRegisteredUninstaller(i, interactive) for every language but the current
// one, in index order (interactive unless silentMode); answers the last
// call's result (false without another language, and in singlePageMode).
bool UninstallOtherLanguages();

// RunRegisteredUninstaller(current language, silent); nothing in singlePageMode.
void UninstallCurrentLanguage();

// The SetupHeader's RequiredFile test: true when it has passed in this run
// already, when the header names no file, or when the expanded path (with
// wildcards) matches a file; a pass is remembered in requiredFileState. An
// expansion that does not fit a path buffer counts as missing. The caller
// reports message 7/35.
bool RequiredFileExists();

// The screen-saver step at the end of the setup: unless singlePageMode, with
// resultCode 0 and a screen-saver record, starts the system's rundll32 (by
// its full path) with "desk.cpl,InstallScreenSaver <target path>", without
// waiting. True when it was started.
bool InstallScreenSaver();

// The install driver: an installation from its checks to the hand-over to
// the finishing step, in small steps that a user-interface loop calls between
// window messages (one external data file, or one file record, per step);
// the silent install that pumps messages itself; and the cancel, the user's
// or the one confirmed at the prompt for a data volume's disk.
#pragma once
#include <windows.h>

#include <cstdint>

#include "base/uihooks.h"
#include "format/filetable.h"

// The driver's process-wide state, reset by StartInstall (the two check
// flags excepted: they keep a passed check for later attempts of the run).
struct DriverState {
  int recordIndex;                      // index of the record of the last file step; -1 before the first
  qf::format::FileRecord recordCursor;  // the record the next file step takes
  bool planDone;                        // the install folder and space checks have passed
  bool packageOpen;                     // the package data is open for an installation
  bool outcomeLogged;                   // the failure's line is in the install log
  bool stepRunning;                     // InstallStep is at work (a cancel arrives through its waits)
};
extern DriverState driverState;

// Everything back to the start, the download list released and the cancel
// state cleared. For tests.
void ResetDriverState();

// Runs the checks (required file, install folder, disk space and files in
// use), the removal of a previous version, the record preparation and the
// extension library's start hook, and opens the package data and starts
// decoding ahead (engine/ahead.h). True: the steps may begin. False: resultCode says why (-1 when the user declined to
// create the folder or the library's folder hook stopped it; 0 when the
// library's start hook refused without a code).
bool StartInstall();

// One unit of work: one external data file, or one file record (records
// with nothing to do are passed over in the same call). True: call again.
// False: the installation has ended (all records done, a failure with
// resultCode set, or a cancel); FinishInstallation comes next.
bool InstallStep();

// StartInstall, then InstallStep until it answers false with the thread's
// messages handled every kMessageInterval milliseconds in between, then
// FinishInstallation. Returns at once when StartInstall answers false.
void RunSilentInstall();

// The user's cancel: stops decoding ahead, closes the package data, tells the extension library
// (end hook with -1) while the package was open, releases the download
// connection, deletes the pending temporary files and clears packageOpen.
// With undo on, the installation is undone (install/undo.h): at once
// between steps, else when the running step returns.
void AbortInstallation();

// The user has confirmed the cancel at the prompt for a data volume's disk
// (package/volumes.h): the installation is cancelled (PageResult 2,
// resultCode 15, AbortInstallation, setupAborted).
void CancelAtVolumePrompt();

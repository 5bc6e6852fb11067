// The install driver: an installation from its checks to the hand-over to
// the finishing step, in small steps that a user-interface loop calls between
// window messages (one external data file, or one file record, per step);
// the silent install that pumps messages itself; the cancel; and the access
// to the file data during installation (positioning at a record's data, the
// prompt for the disk that holds the next data volume).
#pragma once
#include <windows.h>

#include <cstdint>

#include "format/filetable.h"

// The driver's process-wide state, reset by StartInstall (the two check
// flags excepted: they keep a passed check for later attempts of the run).
struct DriverState {
  int recordIndex;                      // index of the record of the last file step; -1 before the first
  qf::format::FileRecord recordCursor;  // the record the next file step takes
  bool downloadActive;                  // the download list is being worked through (first phase)
  const uint8_t** downloadList;         // records to fetch, in the order added, ended by null
  uint32_t downloadCount;               // entries in downloadList
  uint32_t downloadCapacity;            // room in downloadList, the end entry included
  uint32_t downloadCursor;              // the entry the next download step takes
  const void** downloadListed;          // the set of the records in downloadList (engine/addressset.h)
  uint32_t downloadListedMask;          // its slots - 1
  uint64_t downloadTotal;               // storedSize of all listed records
  uint64_t downloadDone;                // storedSize of those fetched so far
  bool planDone;                        // the install folder and space checks have passed
  bool packageOpen;                     // the package data is open for an installation
};
extern DriverState driverState;

// Everything back to the start, the download list released. For tests.
void ResetDriverState();

// The wizard's page result, which the install reads as its cancel state: the
// file steps test it after each decompression. The page framework sets it;
// 2 means that the user closed or cancelled.
enum PageResultValue : int {
  PageResultNone = 0,
  PageResultNext = 1,
  PageResultClose = 2,
  PageResultBack = 1045,
};
extern int PageResult;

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

// How often a loop of install steps looks at the message queue, in ms.
constexpr DWORD kMessageInterval = 50;

// The user's cancel: stops decoding ahead, closes the package data, tells the extension library
// (end hook with -1) while the package was open, releases the download
// connection, deletes the pending temporary files and clears packageOpen.
void AbortInstallation();

// Records whose data lies in an external data file, for the download phase.
// A record is listed once; its storedSize counts into downloadTotal.
void AddToDownloadList(const qf::format::FileRecord& record);

// Positions the file data at position of the logical data stream (opening
// the continuation volume that holds it). Answers 0, 18 (unreadable; error
// file PackageFilePath) or 15 (/DEL, and the user cancelled at the prompt
// for the disk).
int SeekFileData(uint64_t position);

// Asks for the disk that holds data volume `volume` (message 7/28, OK or
// Cancel). True: look for the volume again. False: the user has confirmed
// the cancel (message 7/13); the installation is then cancelled
// (PageResult 2, resultCode 15, setupAborted). OpenNextDataVolume calls it
// with /DEL when a volume cannot be opened.
bool AskForDataVolume(uint32_t volume);

// A missing data volume is asked for only with /DEL (a copy started from
// removable media, the volume may be on another disk) and never in a silent
// install, which has nobody to change the disk: there it fails the read as
// it does without /DEL.
bool MayAskForDataVolume();

// The progress display goes through runWaitHooks (actions/runlist.h): the
// progress page puts its functions there while it exists; without one (a
// silent install) the calls do nothing.
// Shows percent (values above 100 count as 100).
void SetProgress(unsigned percent);
// Shows the file being worked on.
void SetProgressFile(const wchar_t* path);
// Shows messages 5/subtitle (banner) and 5/text (page) of the progress page;
// 0 leaves that one as it is.
void SetProgressTexts(unsigned subtitle, unsigned text);

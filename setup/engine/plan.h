// The install plan: where each file record goes (its destination list), which
// components are selected, and the checks made before the first file is
// written: the install folder, the free disk space, files that must not be in
// use and the versions of existing files. The preparation pass marks the
// records that the file steps must leave alone and lists the records whose
// data has to be fetched first.
//
// The plan works on the current language's file table and component tree,
// read in place; it changes fileFlags and modeFlags of the loaded records in
// memory, and later steps see the changed values.
#pragma once
#include <windows.h>

#include <cstdint>

#include "format/bytes.h"
#include "format/components.h"
#include "format/filetable.h"

// Computes the destination list of the record into workBuffers.WorkPath: the
// main path, optionally further paths (only the extension library's
// destination hook makes those), each zero-terminated, ended by an empty
// string. An empty main path means the record has no destination. With
// inUse, *inUse becomes 1 when a file exists at the main path and is in use,
// else 0.
void ResolveTargetPath(const qf::format::FileRecord& record, int* inUse);

// True for index 0, for an index outside the current language's component
// list (also when it has none), and for a component that is chosen and
// effective. ComputeEffective must have run since the last change of choice.
bool IsComponentSelected(unsigned componentIndex);

// The current language's component tree, read and changed in place (count 0
// when the language has none).
qf::format::ComponentTreeRef CurrentComponentTree();

// Brings the effective bit of every component of the current language up to
// date with the choices.
void ComputeEffective();

// Results of PrepareInstallFolder besides the extension library's own.
enum InstallFolderState : int {
  InstallFolderReady = 0,
  InstallFolderInvalid = 5,   // message 7/5
  InstallFolderStopped = -1,  // the user declined, or the library stopped it; no message
};

// Checks InstallDir and then creates it. Refused with InstallFolderInvalid
// (planState.folderRule says why, base/pathtext.h) before anything is asked
// or made: a folder that is not fully qualified, a reserved character or
// device name in any level, no room below it for the longest relative name
// of the current file table, a drive that does not exist, and a folder that
// cannot be written to (a probe file is made and deleted in the nearest
// existing folder). Then the extension library checks it (its non-zero
// answer is returned as it is); with the extras chunk the root of a drive
// asks first (unless silent; No gives InstallFolderStopped); a missing folder
// is created with all missing parents after message 7/6 (unless silent; in
// single-page mode nothing is created). The levels made are remembered, and
// removed again when empty by RemoveUnusedInstallFolder. InstallDir is made
// absolute and ends with a backslash afterwards.
int PrepareInstallFolder();

// The message of a refused install folder: with the extras chunk the text of
// planState.folderRule (the folder named where the text has "%s"), else
// message 7/state. Shown with MB_ICONINFORMATION; empty shows nothing.
void ShowInstallFolderRefusal(int state);

// Removes the folders that PrepareInstallFolder made, deepest first, as long
// as they are empty, and forgets them; nothing when planState.keepMadeFolder.
void RemoveUnusedInstallFolder();

// Bits of ComputeSpaceRequirement.
enum SpaceRequirementBits : unsigned {
  SpaceNotEnough = 0x1,       // result code 11
  SpaceMustNotBeInUse = 0x2,  // result code 10; the first such path is in workBuffers.currentFileName
};

// Compares the space the selected files need on the install folder's volume
// (files rounded up to whole clusters, existing files counted as far as they
// are replaced, the largest file counted twice for its temporary copy) with
// the free space there; equality is too little. Also raises the read-only
// notice, marks existing fonts as kept at uninstall and finds files of
// overwrite mode 2 that are in use.
unsigned ComputeSpaceRequirement();

// Marks "unknown" of GetFreeSpaceKB.
constexpr uint64_t kFreeSpaceUnknown = ~uint64_t(0);

// Kilobytes available to the user on the volume of path, or kFreeSpaceUnknown.
// With clusterKB, *clusterKB receives the allocation unit in kilobytes,
// rounded up (1 when unknown).
uint64_t GetFreeSpaceKB(const wchar_t* path, uint32_t* clusterKB);

// The preparation pass over the current file table, made by the install
// start after the folder and space checks: records for another operating
// system lose their run-list, registration, screen-saver and overwrite-mode
// settings; records whose existing file is already in place, or is kept by the
// version check, are skipped (the latter get FileFlags::OnlyIfAbsent); records
// whose data lies in an external data file go to the download list, a delta
// record's external base with them.
void PrepareRecords();

// ---- Run-time state -----------------------------------------------------------

// The plan's process-wide state.
struct PlanState {
  // ComputeSpaceRequirement found read-only existing files (not fonts) at
  // destinations; the ready page then asks message 7/7.
  bool readOnlyNotice;
  int folderRule;                 // why PrepareInstallFolder refused the folder last (FolderRule)
  wchar_t madeFolderFirst[260];   // the first level PrepareInstallFolder made, or empty
  wchar_t madeFolderLast[260];    // the install folder it made down to
  bool keepMadeFolder;            // an installation into it went through: it stays
};
extern PlanState planState;
void ResetPlanState();

// Per-record run-time fields, kept in the record's reserved u32 (0 in the
// package), so that kindBits stay readable for every later pass and a second
// install attempt in the same run: the low u16 holds the record's
// installState, the high u16 the extraction step's reference to the record's
// pending temporary file (0 = none).
inline uint8_t* MutableRecordBytes(const qf::format::FileRecord& record) {
  // The package bodies live in writable memory of the loader; the views are
  // read-only only so that readers cannot change them by accident.
  return const_cast<uint8_t*>(record.p);
}
inline uint16_t RecordInstallState(const qf::format::FileRecord& record) {
  return qf::format::LoadU16(record.p + qf::format::FileRecordOffset::Reserved);
}
inline void SetRecordInstallState(const qf::format::FileRecord& record, uint16_t state) {
  qf::format::StoreU16(MutableRecordBytes(record) + qf::format::FileRecordOffset::Reserved, state);
}
inline uint16_t RecordPendingFile(const qf::format::FileRecord& record) {
  return qf::format::LoadU16(record.p + qf::format::FileRecordOffset::Reserved + 2);
}
inline void SetRecordPendingFile(const qf::format::FileRecord& record, uint16_t reference) {
  qf::format::StoreU16(MutableRecordBytes(record) + qf::format::FileRecordOffset::Reserved + 2, reference);
}
inline void SetRecordFileFlags(const qf::format::FileRecord& record, uint32_t flags) {
  qf::format::StoreFileFlags(MutableRecordBytes(record), flags);
}
inline void SetRecordModeFlags(const qf::format::FileRecord& record, uint32_t flags) {
  qf::format::StoreModeFlags(MutableRecordBytes(record), flags);
}

// ---- Test seams -----------------------------------------------------------------

// The disk-space queries of GetFreeSpaceKB, replaceable by tests so that a
// test can give any volume size and cluster size (the queries are not in the
// system-call table: the extended one is looked up at run time, as older
// systems lack it). Null entries mean the system's functions. A replacement
// is called with the wide path in both table variants; a replaced extended
// query that answers FALSE behaves like a system without it.
using FreeSpaceExQuery = BOOL(WINAPI*)(LPCWSTR path, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                       PULARGE_INTEGER totalFree);
using FreeClustersQuery = BOOL(WINAPI*)(LPCWSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                                        LPDWORD freeClusters, LPDWORD totalClusters);
struct FreeSpaceSource {
  FreeSpaceExQuery getDiskFreeSpaceEx;
  FreeClustersQuery getDiskFreeSpace;
};
void SetFreeSpaceSourceForTests(const FreeSpaceSource& source);  // {} puts the system's back

// Where PrepareRecords sends records for the download list: null (the
// default) means AddToDownloadList (engine/downloadlist.h).
using DownloadListSink = void (*)(const qf::format::FileRecord& record);
void SetDownloadListSinkForTests(DownloadListSink sink);

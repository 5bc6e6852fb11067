// External data files: the provider that hands the install the data of a file
// record stored outside the package ("%d.bin" named by the record's data
// offset), fetched from the package's download base into a download folder of
// this run, the transfer itself (web addresses through the system's networking
// library, file URLs by copy), and the networking connection.
//
// A transfer is written under a temporary name and gets its "%d.bin" name only
// when it is complete: all the bytes the record announces arrived and, when
// the package carries DataFileDigests, their SHA-256 digest is the one listed
// for the record. So a file under a "%d.bin" name in the download folder,
// which this run made new, is always one that was fetched whole and checked,
// and a later request may take it as it is.
#pragma once
#include <windows.h>

#include <cstdint>

#include "format/filetable.h"

// Capacity of a remote name (download base and "%d.bin"), terminator included.
constexpr size_t kRemoteNameChars = 2084;

// Writes the data-file name "%s%d.bin" into out (capacity characters): prefix
// (a folder with its backslash, or the download base), then the low 32 bits
// of dataOffset as a signed decimal number (offsets from 0x80000000 on give
// negative numbers). False, with out cut, when it does not fit.
bool FormatDataFileName(wchar_t* out, size_t capacity, const wchar_t* prefix, uint64_t dataOffset);

// A transfer shows its progress through the driver's SetProgress, pumps the
// wizard's messages after each block (runWaitHooks.pumpMessages; without the
// wizard the thread's queue is drained), and goes on while the driver's
// PageResult is 0: once the progress page has set it to 2 (the user confirmed
// Cancel), the transfer ends after the current block of at most 4096 bytes.

// The state of the provider. The folder lives from the first request to
// RemoveDownloadFolder, the connection from the first network transfer to
// CloseDownloadConnection.
struct DownloadState {
  wchar_t* folder;    // the download folder with its trailing backslash; null until the first request
  HMODULE library;    // the networking library, loaded from the system folder
  void* connection;   // the open Internet connection, or null
  bool transferring;  // DownloadFile is inside its transfer
  bool closePending;  // CloseDownloadConnection came during a transfer; done when it ends
};
extern DownloadState downloadState;

// The provider back to the start of the process: the download folder and its
// files removed (RemoveDownloadFolder), the connection closed even when a
// transfer was left behind, the networking library freed (for tests).
void ResetDownloadStateForTests();

// The data of an external record (FileFlags::ExternalData) as a file open for
// reading (others may read along, nobody may write). The first request makes
// the download folder; a record fetched before in this run is opened from the
// folder without a transfer; otherwise the file is fetched from the package's
// DownloadBase followed by "%d.bin". The progress runs from progressLow to
// progressHigh (percent) and ends at progressHigh. The invalid handle on
// failure, with runControl.resultCode set and the file concerned in
// workBuffers.currentFileName: 17 the download folder cannot be made (its
// path), 12 out of memory, 16 the transfer failed, was cancelled or delivered
// other bytes than the package lists (the remote name), 16 the fetched file
// cannot be opened (the local name).
HANDLE OpenExternalDataFile(const qf::format::FileRecord& record, unsigned progressLow,
                            unsigned progressHigh);

// Fetches address into localPath (260 characters): a "file://" address whose
// rest holds a drive path ("file:///D:/data/512.bin") is copied, any other is
// read through the networking connection in blocks of at most 4096 bytes,
// with the wizard's messages pumped after each block. The bytes go into
// localPath + ".part" first, which replaces localPath only when the transfer
// is complete: the source ended without error, gave exactly expectedSize
// bytes (when that is not 0; more are not read), and, when digest is given,
// has that SHA-256 digest. A web server's answer other than success (2xx)
// fails. Progress (when progressHigh differs from progressLow and
// expectedSize is not 0) follows the bytes received and ends at progressHigh.
// False when the transfer failed or was cancelled; nothing of it is left then.
bool DownloadFile(const wchar_t* localPath, const wchar_t* address, uint64_t expectedSize,
                  unsigned progressLow, unsigned progressHigh, const uint8_t* digest = nullptr);

// The Internet connection, opened on first use with message 7/0 as agent;
// the library is loaded from the system folder by its full path. Null when
// the library or one of its entry points is missing, or no connection opens.
void* OpenDownloadConnection();

// Closes the connection, when one is open, and releases the library. Called
// when the install ends or is aborted; a call that comes while a transfer is
// under way (an abort from the message pump inside it) takes effect when the
// transfer has ended.
void CloseDownloadConnection();

// At the end of the process: closes the connection when still open, deletes
// every "*.bin" file of the download folder and the folder itself (files that
// others put there stay and keep the folder), and releases its path.
void RemoveDownloadFolder();

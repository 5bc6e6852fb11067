// The download list: the records whose data lies in an external data file,
// which the first phase of an installation fetches before the file steps
// begin, one file a step, with the progress of the whole list.
#pragma once
#include <cstdint>

#include "format/filetable.h"

// The list of the current installation attempt; the plan fills it while it
// prepares the records.
struct DownloadListState {
  bool active;                // the list is being worked through (first phase)
  const uint8_t** records;    // records to fetch, in the order added, ended by null
  uint32_t count;             // entries in records
  uint32_t capacity;          // room in records, the end entry included
  uint32_t cursor;            // the entry the next download step takes
  const void** listed;        // the set of the records in records (base/addressset.h)
  uint32_t listedMask;        // its slots - 1
  uint64_t total;             // storedSize of all listed records
  uint64_t done;              // storedSize of those fetched so far
};
extern DownloadListState downloadList;

// Records whose data lies in an external data file, for the download phase.
// A record is listed once; its storedSize counts into total.
void AddToDownloadList(const qf::format::FileRecord& record);

// Gives the list's memory back and empties it (active false).
void ReleaseDownloadList();

// Ends the list that the plan has made and puts the cursor at its start.
void StartDownloads();

// Answers of DownloadNextFile.
enum DownloadStepAnswer : int {
  DownloadFetched = 0,  // one file was fetched; call again
  DownloadFailed = 1,   // the fetch failed (resultCode says why, unless cancelled)
  DownloadsDone = 2,    // nothing is left: the list is no longer active
};

// Fetches the data file of the next listed record (its name shown on the
// progress display when message 5/2 is there), with its share of the
// progress.
int DownloadNextFile();

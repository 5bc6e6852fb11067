// Decoding ahead: while the main thread writes one file, a few worker
// threads decode the next files of the package into bounded memory, each
// with its own handle on the package file and its own decoder. A large
// bzip2 stream is cut at its block boundaries and its blocks are decoded on
// several workers at once. The main thread takes the decoded bytes in
// record order, so every question, every file and every result stays where
// and when the single-threaded steps have them; anything a worker could
// not decode is decoded again by the main thread, which then meets the
// failure (and its detail code) exactly as it always has.
//
// Work is handed over with interlocked operations and short polling: on
// Wine every event or semaphore call is a server round trip, which would
// cost more than a small file.
#pragma once
#include <windows.h>

#include <cstdint>

#include "format/filetable.h"

struct DecodeAheadSettings {
  unsigned workers;       // worker threads at most; 0 decodes everything on the main thread
  uint64_t splitBytes;    // a bzip2 stream of at least this many stored bytes is decoded in pieces
  uint32_t segmentBytes;  // compressed bytes per piece (each piece: the blocks that start in it)
  uint32_t outputBytes;   // decoded bytes the workers may hold until the steps take them
  uint64_t memoryBudget;  // memory the workers may add to what the steps alone use
                          // (their threads, buffers and output memory, and decoders beyond the first)
};
extern DecodeAheadSettings decodeAheadSettings;
// The settings for this machine: up to three workers (one core left to the
// main thread) within a budget of 8 MiB, which holds the first worker with
// the 256 KiB of output memory it uses alone, and a second one with a bzip2
// decoder of its own and the rest of the 1 MiB of output memory: two
// workers decode bzip2 about twice as fast as one. A budget of 2 MiB keeps
// to one worker, 1 MiB to none.
void ResetDecodeAheadSettings();

// Prepares decoding ahead for the current file table (after the package data
// has been opened for an installation). The first worker starts when the
// steps reach the first stream of a few KiB or more, of either method; more
// start while the steps wait for them, as many as the settings and the
// memory budget allow. Records whose
// data lies in a data volume or an external data file, copies from the
// source folder, deltas and the uninstaller are left to the steps as before.
void StartDecodeAhead();

// Stops the workers and frees what they hold (at the end of the file steps,
// on cancel, and before a new start).
void StopDecodeAhead();
// Whether workers run.
bool DecodeAheadRunning();

// What the steps took from the workers since the last start: streams whose
// content came from a worker, and streams a worker gave up on (damaged data,
// a block magic inside a block) that the main thread decoded again.
struct DecodeAheadCounts {
  uint32_t taken;
  uint32_t redone;
};
extern DecodeAheadCounts decodeAheadCounts;

// Decoding ahead back to the start of the process: the workers stopped and
// their memory freed, the settings for this machine, the counts zero (for
// tests).
void ResetDecodeAheadForTests();

// What DecodeAheadInto answers when the record was not decoded ahead: the
// caller decodes it itself (from the start; the target is empty).
inline constexpr int kNotDecodedAhead = -1;

// Writes the decoded content of record into target, as DecompressToFile would
// (bytes written, running checksum, a StreamResult). Records the workers had
// started on and that the steps passed over are dropped on the way.
int DecodeAheadInto(const qf::format::FileRecord& record, HANDLE target, uint64_t* written,
                    uint32_t* checksum);

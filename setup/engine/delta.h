// Files stored as deltas against an earlier file: the delta data of a record
// (a control block and a literal block, each a compressed stream in the file
// data) rebuilds the new file from the content of its base.
#pragma once
#include <windows.h>

#include <cstdint>

#include "format/filetable.h"

// Rebuilds the record's file from the base content in basePath (the temporary
// file that already holds it). On success the base file has been replaced by
// the rebuilt file under the same name. On failure runControl.resultCode and
// the error file name are set: the step's main path (stepio.h) for what
// concerns the file being made, PackageFilePath for the package data. Progress
// runs from low to high percent.
bool ApplyDelta(const qf::format::FileRecord& record, const wchar_t* basePath, int low, int high);

// Reads the next delta block from the file data into a new buffer (released
// by the caller with FreeBytes). Answers 0, 12 (out of memory), 18
// (package data unreadable) or the MapStreamError code of a decompression
// error.
int ReadDeltaBlock(uint8_t** buffer, uint32_t* size);

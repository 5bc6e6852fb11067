// What the file steps (extract.h) share with the delta rebuild (delta.h): the
// current step's main path and data source, the cancel test, the
// data-error question, the result codes of decompressor errors and the
// temporary name rule.
#pragma once
#include <windows.h>

#include "base/runcontrol.h"

// The current file step, as the helpers below see it.
struct StepContext {
  wchar_t mainPath[kPathChars];  // the main path of the step running now; AskDataError names it
  HANDLE* externalSource;        // the record's own external data file while a delta record is rebuilt, or null
};
extern StepContext stepContext;

// Both empty. For a new package and tests.
void ResetStepContext();

// The handle the current file step reads its record's data through: the
// record's own external data file while a delta record that has one is
// rebuilt, else the data area (volumes.h; positioned with SeekFileData).
// Readers pass it to ReadSourceBytes and DecompressToMemory.
HANDLE* StepDataSource();

// True when the steps are to stop as cancelled: the user cancelled
// (PageResult 2), or confirmed the cancel at the prompt for a data volume's
// disk. A cancelled step fails without a result code of its own.
bool StepsCancelled();

// Asked when extracted content has the wrong size or checksum: true to
// accept the file anyway (/R, or the user answers Yes to message 7/32);
// otherwise resultCode 21 with the main path of the current step.
bool AskDataError();

// The result code of a decompressor error, with the error file set: 2 -> 12
// (no file named), 3 -> 18 (inputName), 4 -> 19 (outputName), any other ->
// 31 (inputName). A null name leaves the error file empty.
int MapStreamError(int errorKind, const wchar_t* inputName, const wchar_t* outputName);

// The temporary name rule: path with its extension replaced by extension
// (".$$A" for new content), the last character counted up (A, B, ... Z)
// while a file of that name exists. Into buffer (260 characters); false when
// no name is free or it does not fit.
bool MakeTemporaryName(wchar_t* buffer, const wchar_t* path, const wchar_t* extension);

// Replacing and deleting files at the next restart of the machine, for files
// that are in use now. The NT family does it with a delayed move; the 9x
// family reads the "Rename" section of WININIT.INI in the Windows folder
// during its next start.
#pragma once
#include <windows.h>

// With a new name: at the next restart existingName replaces newName (whose
// read-only attribute is cleared now). Without one (null): existingName is
// deleted at the next restart. On the NT family the answer is whether the
// system took the request; on the 9x family it is always true.
bool ScheduleAtRestart(const wchar_t* newName, const wchar_t* existingName);

// Where the 9x family keeps its requests: the Windows folder followed by
// "\WININIT.INI", written into buffer (260 characters). False when the path
// cannot be had.
bool GetWininitPath(wchar_t* buffer);

// Private folders in the temporary folder for files that the runtime writes
// and then loads or runs (the extension library, the relaunch copy). Each run
// makes a folder of its own: a name that exists already is never used, so
// nobody can have planted a file, a folder or a link under the name in
// advance, and the files inside are created new as well.
#pragma once
#include <windows.h>

// Creates a new folder in the temporary folder, named by pattern ("%d" takes
// numbers in turn, e.g. L"qf%d.tmp"), and answers its path in buffer (260
// characters) with a trailing backslash. False, and an empty buffer, when no
// name was free or the temporary folder cannot be had.
bool CreatePrivateTempFolder(wchar_t* buffer, const wchar_t* pattern);

// Creates the file name (a bare name) in folder (with trailing backslash,
// from CreatePrivateTempFolder) with CREATE_NEW, open for writing and shared
// with nobody; its full path goes into buffer (260 characters). The invalid
// handle, and an empty buffer, on failure.
HANDLE CreateFileInPrivateFolder(wchar_t* buffer, const wchar_t* folder, const wchar_t* name);

// Deletes file (when given and not empty) and then the folder (when given and
// not empty); both buffers are emptied. Answers whether the folder is gone.
bool RemovePrivateTempFolder(wchar_t* folder, wchar_t* file);

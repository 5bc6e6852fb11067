// System libraries come only from the system folder.
//
// A setup is often started from a downloads folder, where anyone may have left
// a library named like a system one. So the search path for libraries is cut
// down to the system folder at start-up, and every library the runtime loads at
// run time (visual styles, RichEdit, shell, OLE automation, networking, version
// information) is loaded by its full path in the system folder.
#pragma once
#include <windows.h>

// Restricts the library search of this process to the system folder where the
// system offers that (SetDefaultDllDirectories). Answers whether it did.
bool RestrictDllSearchPath();

// Loads the library name (a bare file name such as L"uxtheme.dll") from the
// system folder by its full path. Null when the folder cannot be found, the
// path does not fit or the library does not load (GetLastError tells why).
HMODULE LoadSystemLibrary(const wchar_t* name);

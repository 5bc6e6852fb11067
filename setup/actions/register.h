// Component registration: COM servers (self-registration in process or with
// regsvr32), type libraries and registry scripts, now or at the next restart.
#pragma once
#include <windows.h>

#include "format/filetable.h"

// Registers the record's file. pendingPath is the new file's temporary name
// while it waits for the next restart, or null. Answers false only when a
// registration for the next restart could not be stored.
bool RegisterComponent(const qf::format::FileRecord& record, const wchar_t* pendingPath);

// Calls DllRegisterServer (registerIt) or DllUnregisterServer of the DLL whose
// path is in workBuffers.WorkPath.
void SelfRegister(bool registerIt);

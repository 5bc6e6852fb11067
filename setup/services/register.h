// Component registration: COM servers (self-registration in process or with
// regsvr32), type libraries and registry scripts, now or at the next restart.
#pragma once
#include <windows.h>

#include "format/filetable.h"

// Where the file to register stands.
enum RegisterPlace : int {
  PlaceInPlace = 0,      // written now, or an identical file left in place
  PlaceAtRestart = 1,    // waits under pendingPath until it replaces the file at the next restart
  PlaceOther = 2,      // neither (a failed step): a COM server is not registered at all
};

// Registers the record's file, whose destination is in workBuffers.WorkPath.
// pendingPath is the new file's temporary name while it waits for the next
// restart, or null. Answers false only when a registration for the next
// restart could not be stored.
bool RegisterComponent(const qf::format::FileRecord& record, RegisterPlace place, const wchar_t* pendingPath);

// Calls DllRegisterServer (registerIt) or DllUnregisterServer of the DLL whose
// path is in workBuffers.WorkPath.
void SelfRegister(bool registerIt);

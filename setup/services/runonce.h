// Commands run once at the next log-on: the RunOnce values "QFLaunch000" to
// "QFLaunch099" under "Software\Microsoft\Windows\CurrentVersion\RunOnce",
// used by registrations that wait for the restart and by the copy of the
// setup that goes on after it. One counter serves the whole process, so two
// commands of one run never take the same name, and a name left by an
// earlier run is passed over.
#pragma once
#include <windows.h>

// Answers of AddRunOnceCommand.
enum RunOnceResult : int {
  RunOnceStored = 0,       // the command is stored under a new name
  RunOnceNoKey = 1,        // the key could be opened neither for the machine nor for the user
  RunOnceNoName = 2,       // the counter has reached 100 names; nothing stored
  RunOnceStoreFailed = 3,  // the value could not be written
};

constexpr int kRunOnceNames = 100;

// The process-wide name counter: the number the next name is tried with.
struct RunOnceState {
  int nextNumber;
};
extern RunOnceState runOnceState;
void ResetRunOnceState();

// Stores commandLine (paths in it already quoted by the caller) as REG_SZ
// under the first name "QFLaunch%3.3d" from the counter on that does not
// exist yet, in the RunOnce key of HKEY_LOCAL_MACHINE, or of
// HKEY_CURRENT_USER when the machine's cannot be opened or created. With
// valueName, the name used goes there (at least 12 characters; empty unless
// stored).
RunOnceResult AddRunOnceCommand(const wchar_t* commandLine, wchar_t* valueName = nullptr);

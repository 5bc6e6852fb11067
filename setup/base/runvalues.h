// The values of run-control fields that records and callers compare with:
// restart states, operating-system classes, run-list phases. Plain enums
// without <windows.h>, so that the pure start-up rules use them too.
#pragma once
#include <cstdint>

// restartState values.
enum RestartState : int {
  RestartNotNeeded = 0,  // nothing waits for a restart
  RestartNeeded = 1,     // a file or registration completes at the next restart
  RestartAgreed = 16,    // the user agreed to restart now
};

// osClass values: one bit per operating-system class. Records carry masks of
// these bits for the systems they apply to.
enum OsClass : uint32_t {
  OsWin95 = 0x2000,     // 9x family 4.0, or unknown
  OsWin98 = 0x4000,     // 9x family 4.1 to 4.89
  OsWinMe = 0x8000,     // 9x family 4.90 and later
  OsNT4 = 0x10000,      // NT family before 5.0
  OsWin2000 = 0x20000,  // NT family 5.0
  OsWinXP = 0x40000,    // NT family 5.1 to 5.x
  OsVista = 0x80000,    // NT family 6.0
  OsWin7Up = 0x100000,  // NT family 6.1 and later
};

// Run-list phases.
enum RunPhaseValue : uint32_t {
  Phase1 = 0x1000000,  // after installing, before the finish page
  Phase2 = 0x2000000,  // from the finish page
  Phase3 = 0x3000000,  // after the wizard
  Phase4 = 0x4000000,  // after the wizard, when launchAfterSetup
};

// What qfuninst.exe removes: for each log group, from the last installation
// to the first, its shortcuts (and their emptied folders), its files (shared
// files by their use count, fonts, COM servers), the removal items of its
// UninstallData, and the folders it created; then the uninstall entries that
// name the uninstaller. Whatever cannot go now is scheduled for the next
// restart.
#pragma once
#include <windows.h>

#include "log.h"
#include "text.h"
#include "ui.h"

// Paths scheduled for deletion at the next restart during this run.
struct PendingList {
  wchar_t** paths = nullptr;
  size_t count = 0;
  size_t capacity = 0;
};

struct RemovalRun {
  const UninstallerFile* file = nullptr;
  const wchar_t* uninstaller =
      nullptr;  // the uninstaller file (the original's for a copy); never removed as an entry
  wchar_t base[kPathChars] = {};  // the uninstaller's folder, without trailing backslash
  ProgressWindow* progress = nullptr;
  bool leftForRestart = false;  // something waits for the restart, or could not be removed at all
  bool fontsChanged = false;
  PendingList pending;
};

// Steps the progress bar counts for the whole log.
unsigned CountRemovalSteps(const UninstallerFile& file);

// The first file of overwrite mode 2 that another program holds open, in
// buffer (kPathChars); false when there is none.
bool FindFileInUse(RemovalRun& run, wchar_t* buffer);

// Removes every group of the log, last first.
void RemoveLoggedItems(RemovalRun& run);

// Deletes the uninstall entries (HKCU and HKLM) whose UninstallString is the
// quoted path of uninstaller (ignoring case; a short or long form of the
// same path counts as well).
void RemoveUninstallEntries(const wchar_t* uninstaller);

// Tells running programs once that fonts went, without waiting for hung ones.
void AnnounceFontChange(const RemovalRun& run);

// Deletes a file (read-only or not); one that cannot go now is scheduled for
// the next restart. Answers true when it is gone now.
bool DeleteOrSchedule(RemovalRun& run, const wchar_t* path);
// Removes an empty folder; one that holds only items waiting for the
// restart is scheduled too. Answers true when it is gone or scheduled.
bool RemoveEmptyFolder(RemovalRun& run, const wchar_t* path);
// Removes the folders above folder (the uninstaller's own, gone or left for
// the restart) while they are empty, going up until the first folder that is
// not empty, is one of the shell's own folders (Program Files, Common Files,
// the profile folders, the Start menu, ...) or is a drive root. A folder
// that holds only what waits for the restart goes at the restart too.
void RemoveEmptyParents(RemovalRun& run, const wchar_t* folder);
// Schedules path for deletion at the next restart; false when refused.
bool ScheduleAtRestart(RemovalRun& run, const wchar_t* path);

// Entry point of qfsetup.exe: the start-up order, the run, the tear-down and
// the exit code.
#include <windows.h>

#include "actions/extension.h"
#include "actions/relaunch.h"
#include "actions/restart.h"
#include "backdrop/mainwindow.h"
#include "engine/pathtext.h"
#include "format/header.h"
#include "package/header.h"
#include "package/loader.h"
#include "package/messages.h"
#include "startup/runcontrol.h"
#include "startup/startrules.h"
#include "startup/startup.h"
#include "sysapi/sysapi.h"
#include "sysapi/syslib.h"

namespace {

constexpr int kStepFailed = -1;

// SetThemeAppProperties: visual styles for the non-client area only (STAP_ALLOW_NONCLIENT).
constexpr DWORD kThemeNonClientOnly = 1;

// Set once LoadSetupPackage has run, whatever it answered: the release at
// the end also takes back what a refused load may have left.
bool packageLoadAttempted;

bool LoadPackageOnce() {
  if (setupPackage.loaded) return true;
  packageLoadAttempted = true;
  return LoadSetupPackage();
}

// The full path of this executable into buffer (260 characters); empty when
// it does not fit.
void GetOwnPath(wchar_t* buffer) {
  DWORD n = sysApi.GetModuleFileNameW(nullptr, buffer, kPathChars);
  if (n >= DWORD(kPathChars)) n = 0;
  buffer[n] = 0;
}

// Resume after a restart: the copy registered for the next log-on finishes
// the run lists of the install, with no window, no extension library and no
// deletion of temporary files.
void ResumeAfterRestart() {
  SelectLanguage(startupOptions.resumeLanguage - 1);
  // The run lists of phases 1 to 3, and 4 with launchAfterSetup, run here
  // once the run lists exist.
}

// True when the executable lies on removable media or a CD-ROM.
bool StartedFromRemovableMedia() {
  wchar_t path[kPathChars];
  GetOwnPath(path);
  wchar_t query[kPathChars];
  DriveTypeQueryPath(AsText(path), AsText(query), kPathChars);
  return IsRelaunchDriveType(sysApi.GetDriveTypeW(query));
}

// Steps 4 to 16 of the run; answers 0 when they ran through, -1 when a step
// failed.
int RunSetup() {
  if (!WorkBuffersReady()) return kStepFailed;

  runControl.screenWidth = GetSystemMetrics(SM_CXSCREEN);
  runControl.screenHeight = GetSystemMetrics(SM_CYSCREEN);

  const char16_t* arguments = SkipProgramName(AsText(GetCommandLineW()));
  ParseCommandLine(arguments, &startupOptions);

  if (startupOptions.deleteSelfAtRestart) {
    GetOwnPath(workBuffers.WorkPath);
    if (workBuffers.WorkPath[0]) ScheduleAtRestart(nullptr, workBuffers.WorkPath);
  }

  // /A and /B<n> need the package before anything else happens.
  if (startupOptions.resumeLanguage > 0 || startupOptions.skipIfInstalled) {
    if (!LoadPackageOnce()) return kStepFailed;
    if (startupOptions.resumeLanguage > 0) {
      ResumeAfterRestart();
      return 0;
    }
  }

  if (!RegisterMainWindowClass()) return kStepFailed;

  // An installed product ends the run quietly: nothing shown, nothing installed.
  if (startupOptions.skipIfInstalled && IsProductInstalled()) return 0;

  if (!startupOptions.deleteSelfAtRestart && !startupOptions.noRelaunch && StartedFromRemovableMedia()) {
    // The copy runs the setup from here on.
    if (RelaunchFromCopy(false)) return 0;
  }

  if (!LoadPackageOnce()) return kStepFailed;

  if (runControl.silentMode) {
    LoadExtensionLibrary();
    // The silent install runs here once the install driver exists; until
    // then a silent run ends right after loading.
  } else {
    const qf::format::SetupHeader header = PackageHeader();
    // Without themed controls only the non-client area gets visual styles.
    if (!(header.Flags2() & qf::format::HeaderFlags2::ThemedControls) &&
        startupLibraries.setThemeAppProperties)
      startupLibraries.setThemeAppProperties(kThemeNonClientOnly);
    if (!CreateMainWindow()) return kStepFailed;
    LoadExtensionLibrary();
    // The wizard runs here once the page framework exists (the pages start
    // the install themselves); until then a wizard run ends right after its
    // main window has been created.
  }

  // The screen-saver step comes here once file records can be resolved: when
  // not singlePageMode, resultCode 0 and a screen-saver record, it runs
  // "desk.cpl,InstallScreenSaver <resolved path>" through rundll32.exe.

  if (runControl.mainWindow) ShowWindow(runControl.mainWindow, SW_HIDE);
  if (runControl.restartState != 0 && runControl.resultCode == 0) {
    // The restart question comes here with the pages: the resume copy for
    // the next log-on when programs must run after the restart, then message
    // 6/8 in the restart prompt (dialog 131) unless silent without
    // AskRestartWhenSilent; "restart now" sets restartState 16.
  }

  if (runControl.mainWindow) {
    DestroyWindow(runControl.mainWindow);
    if (runControl.restartState != RestartAgreed) {
      // Destroying the window posted the quit message; what is queued before
      // it is handled first. GetMessage answers -1 on a failure, which ends
      // the loop as well.
      MSG msg;
      while (sysApi.GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        sysApi.DispatchMessageW(&msg);
      }
    }
    runControl.mainWindow = nullptr;
    runControl.pageHostWindow = nullptr;
  }
  // The final run lists (phase 3, and 4 with launchAfterSetup; only when not
  // singlePageMode, no restart pending, not aborted and resultCode 0) and the
  // deletion of the files marked for deletion after the setup come here with
  // the run lists.
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
  // Libraries come from the system folder only, before anything loads one,
  // the shell library of the table selection included.
  RestrictDllSearchPath();
  SelectSysApi();
  ResetRunControl();

  if (!InitInstance(hInstance)) {
    // The same executable runs already and has been brought to the front.
    ReleaseSysApi();
    return 0;
  }

  int decided = RunSetup();

  // The package goes first; its release ends the extension library too.
  if (packageLoadAttempted) FreeSetupPackage();
  ShutdownInstance();

  if (runControl.restartState == RestartAgreed) RestartMachine();

  int exitCode = ComputeExitCode(decided, runControl.resultCode, runControl.restartState);
  ReleaseSysApi();
  return exitCode;
}

// Entry point of qfsetup.exe: the start-up order, the run, the tear-down and
// the exit code.
#include <windows.h>

#include "actions/runlist.h"
#include "app/commandwords.h"
#include "app/runlog.h"
#include "app/startrules.h"
#include "app/startup.h"
#include "base/installlog.h"
#include "base/pathtext.h"
#include "base/runcontrol.h"
#include "base/stack.h"
#include "base/sysapi.h"
#include "base/syslib.h"
#include "format/header.h"
#include "engine/plan.h"
#include "install/driver.h"
#include "install/finish.h"
#include "package/header.h"
#include "package/loader.h"
#include "package/messages.h"
#include "services/extension.h"
#include "services/process.h"
#include "services/relaunch.h"
#include "services/restart.h"
#include "ui/backdrop/mainwindow.h"
#include "ui/wizard/frame.h"
#include "ui/wizard/restartprompt.h"
#include "ui/wizard/richtext.h"
#include "ui/wizard/wizard.h"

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
  // A language the package does not have runs nothing: the run lists of
  // another one are not what was registered.
  if (!SelectLanguage(startupOptions.resumeLanguage - 1)) return;
  RunPhase(Phase1, RunProgramsAndDocuments, false);
  RunPhase(Phase2, RunProgramsAndDocuments, false);
  RunPhase(Phase3, RunProgramsAndDocuments, false);
  if (startupOptions.launchAfterSetup) RunPhase(Phase4, RunProgramsOnly, false);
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
  // Where the option words read the line otherwise than the letters, the
  // package decides, so it is loaded first.
  if (ReadCommandLine(arguments)) {
    DecideCommandReading(LoadPackageOnce, ClosePackage);
    if (!TakeCommandWords()) return 0;
    StartInstallLog(arguments);
  }

  if (startupOptions.deleteSelfAtRestart) {
    GetOwnPath(workBuffers.WorkPath);
    if (workBuffers.WorkPath[0]) {
      ScheduleAtRestart(nullptr, workBuffers.WorkPath);
      // A temporary copy of the setup also leaves the folder made for it;
      // the restart removes that after the file.
      ScheduleCopyFolderRemoval(workBuffers.WorkPath);
    }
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
    wchar_t forwarded[kRunCommandChars];
    ForwardedWords(forwarded, kRunCommandChars);
    if (RelaunchFromCopy(false, forwarded)) return 0;
  }

  if (!LoadPackageOnce()) return kStepFailed;

  if (runControl.silentMode) {
    LoadExtensionLibrary();
    RunSilentInstall();
  } else {
    const qf::format::SetupHeader header = PackageHeader();
    // Without themed controls only the non-client area gets visual styles.
    if (!(header.Flags2() & qf::format::HeaderFlags2::ThemedControls) &&
        startupLibraries.setThemeAppProperties)
      startupLibraries.setThemeAppProperties(kThemeNonClientOnly);
    if (!CreateMainWindow(WizardWindowParts())) return kStepFailed;
    LoadExtensionLibrary();
    // The pages start the install themselves.
    InstallWizardHooks();
    RunWizard();
  }

  // Unless singlePageMode, with resultCode 0 and a screen-saver record.
  InstallScreenSaver();

  if (runControl.mainWindow) ShowWindow(runControl.mainWindow, SW_HIDE);
  if (runControl.restartState != 0 && runControl.resultCode == 0) {
    // Programs that must run after the restart get a copy of the setup that
    // runs once at the next log-on.
    if (!runControl.singlePageMode && !runControl.setupAborted && NeedsResumeAfterRestart()) {
      wchar_t forwarded[kRunCommandChars];
      ForwardedWords(forwarded, kRunCommandChars);
      RelaunchFromCopy(true, forwarded);
    }
    // A silent setup asks only when its package says so; an empty question
    // is not asked; /NORESTART and /SUPPRESSMSGBOXES answer "later" unasked.
    if ((!runControl.silentMode || (PackageHeader().Flags() & qf::format::HeaderFlags::AskRestartWhenSilent)) &&
        !runControl.noRestart && !runControl.suppressMessageBoxes && GetMessageText(6, 8)[0] &&
        ShowRestartPrompt() == 1 && !runControl.singlePageMode)
      runControl.restartState = RestartAgreed;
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
  if (!runControl.singlePageMode && runControl.restartState == 0 && !runControl.setupAborted &&
      runControl.resultCode == 0) {
    RunPhase(Phase3, RunProgramsAndDocuments, true);
    if (startupOptions.launchAfterSetup) RunPhase(Phase4, RunProgramsOnly, true);
  }
  DeleteTemporaryFiles();
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
  GiveBackUnusedStack();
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
  // While the package and the error file are still there.
  LogInstallOutcome();

  // Folders made for an installation that did not go through go again when empty.
  RemoveUnusedInstallFolder();

  // The package goes first, the extension library with it.
  if (packageLoadAttempted) ClosePackage();
  // The last page's link tables.
  ClearLinks();
  ShutdownInstance();

  int exitCode = ComputeExitCode(decided, runControl.resultCode, runControl.restartState);
  LogLine(L"Exit code %d", exitCode);
  CloseInstallLog();

  if (runControl.restartState == RestartAgreed) RestartMachine();

  ReleaseSysApi();
  return exitCode;
}

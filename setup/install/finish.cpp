// The finishing step of an installation, and closing the package.
#include "install/finish.h"

#include "actions/entries.h"
#include "actions/runlist.h"
#include "actions/shortcuts.h"
#include "actions/uninstlog.h"
#include "base/installlog.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "engine/extract.h"
#include "engine/plan.h"
#include "engine/version.h"
#include "install/driver.h"
#include "install/undo.h"
#include "package/loader.h"
#include "package/messages.h"
#include "package/volumes.h"
#include "services/download.h"
#include "services/extension.h"

namespace {
constexpr int kFinishPage = 6;  // the page type of the finish page

}  // namespace

void FinishInstallation() {
  // What follows takes a moment (the uninstaller, shortcuts, entries): the
  // progress page says so.
  SetProgressTexts(0, 6);

  // Pending files become final only for an installation that went through.
  if (runControl.resultCode != 0 || !driverState.packageOpen)
    DiscardDeferredFiles();
  else
    CommitDeferredFiles();

  CloseDataArea();
  CallExtension(ExtensionInstallEnd, uint32_t(runControl.resultCode), 1);
  CloseDownloadConnection();

  if (runControl.resultCode == 0) {
    // The folders made for the installation stay with it.
    planState.keepMadeFolder = true;
    // The log goes behind the uninstaller when this installation writes one;
    // it takes the shortcut section and registers the uninstall entry.
    // Without an uninstaller the shortcuts are made all the same.
    if (uninstallLog.UninstallerPath[0])
      WriteUninstallLog();
    else
      CreateShortcuts(nullptr);
    if (!runControl.singlePageMode) {
      StoreInstallFolder();
      ApplyIniEntries();
      ApplyRegistryEntries();
      ApplyTextFileEdits();
    }
    RunPhase(Phase1, RunProgramsAndDocuments, true);
  }

  // Finishing undoes nothing: the originals kept aside for an undo go.
  KeepInstallation();
  driverState.packageOpen = false;
  // Without a fixed page the wizard goes on to its finish page.
  if (setupPackage.fixedPage == qf::format::kNoFixedPage && runWaitHooks.goToPage)
    runWaitHooks.goToPage(kFinishPage);
}

void ClosePackage() {
  ReleaseExtensionLibrary();
  FreeSetupPackage();
}

void LogInstallOutcome() {
  const int code = runControl.resultCode;
  if (!InstallLogOpen() || code == 0 || driverState.outcomeLogged) return;
  driverState.outcomeLogged = true;
  if (code == 15) {
    LogLine(L"Cancelled by the user (result code 15)");
    return;
  }
  const wchar_t* file = workBuffers.currentFileName ? workBuffers.currentFileName : L"";
  wchar_t text[1024];
  text[0] = 0;
  if (code == 1000) {
    if (!sysApi.FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               runControl.systemError, 0, text, 1024, nullptr))
      text[0] = 0;
    for (wchar_t* c = text; *c; ++c)
      if (*c == L'\r' || *c == L'\n') *c = L' ';
    LogLine(L"Error: result code 1000, system error %u: %s (%s)", unsigned(runControl.systemError), text, file);
    return;
  }
  FormatWithPath(text, 1024, GetMessageText(7, unsigned(code)), file);
  LogLine(L"Error: result code %d: %s", code, text[0] ? text : file);
}

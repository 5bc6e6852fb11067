// The finishing step of an installation, and closing the package.
#include "install/finish.h"

#include "actions/entries.h"
#include "actions/runlist.h"
#include "actions/shortcuts.h"
#include "actions/uninstlog.h"
#include "base/runcontrol.h"
#include "engine/extract.h"
#include "engine/plan.h"
#include "install/driver.h"
#include "install/undo.h"
#include "package/loader.h"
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

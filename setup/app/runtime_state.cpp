// The one reset of the runtime's process-wide state (app/runtime_state.h).
// Only tests call it; the linker leaves it out of qfsetup.exe.
#include "app/runtime_state.h"

#include "actions/runlist.h"
#include "actions/shortcuts.h"
#include "actions/uninstlog.h"
#include "app/commandwords.h"
#include "app/startup.h"
#include "base/installlog.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/uihooks.h"
#include "base/variables.h"
#include "engine/ahead.h"
#include "engine/downloadlist.h"
#include "engine/extract.h"
#include "engine/plan.h"
#include "engine/stepio.h"
#include "install/driver.h"
#include "package/loader.h"
#include "package/stream.h"
#include "package/volumes.h"
#include "services/download.h"
#include "services/extension.h"
#include "services/runonce.h"
#include "services/uninstrecord.h"
#include "ui/backdrop/mainwindow.h"
#include "ui/wizard/components.h"
#include "ui/wizard/frame.h"
#include "ui/wizard/progress.h"
#include "ui/wizard/richtext.h"
#include "ui/wizard/wizard.h"

void ResetRuntimeForTests() {
  // The user interface: link tables, brushes, windows and pictures first.
  ClearLinks();
  ResetWizardState();
  ResetFrameStateForTests();
  ResetProgressStateForTests();
  SetTreePictureModuleForTests(nullptr);
  ResetMainWindowStateForTests();

  // The install: its driver stops the workers and drops the download list.
  ResetDriverState();

  ResetRunListState();
  SetShellLinkFactoryForTests(nullptr);
  SetShortcutSectionWriterForTests(nullptr);

  // The workers read the package: they stop before anything below goes.
  ResetDecodeAheadForTests();
  ResetExtractState();
  ResetStepContext();
  ResetPlanState();
  SetFreeSpaceSourceForTests(FreeSpaceSource{});
  SetDownloadListSinkForTests(nullptr);
  ReleaseDownloadList();

  // The extension library is ended before the package that holds its image.
  ReleaseExtensionLibrary();
  ResetDownloadStateForTests();
  ResetRunOnceState();
  ResetUninstallLogState();

  ResetStreamStateForTests();
  CloseDataArea();
  ResetSetupPackageForTests();

  // The libraries of start-up and the work buffers.
  ShutdownInstance();
  ResetCommandWords();

  ResetUiHooks();
  ResetInstallLog();
  SetVariableWorkAreaFailureForTests(false);
  ResetRunControl();
  // Last: the releases above may still call through the table.
  ResetSysApiForTests();
}

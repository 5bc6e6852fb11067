// The install driver: start, steps, silent run, cancel.
#include "install/driver.h"

#include "actions/runlist.h"
#include "base/installlog.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/undo.h"
#include "engine/ahead.h"
#include "engine/downloadlist.h"
#include "engine/extract.h"
#include "engine/plan.h"
#include "format/components.h"
#include "format/header.h"
#include "install/finish.h"
#include "install/undo.h"
#include "package/loader.h"
#include "package/messages.h"
#include "package/volumes.h"
#include "services/download.h"
#include "services/extension.h"

using qf::format::FileRecord;
using qf::format::FileTable;
namespace FileFlags = qf::format::FileFlags;
namespace HeaderFlags = qf::format::HeaderFlags;

DriverState driverState;

void ResetDriverState() {
  StopDecodeAhead();
  ResetDecodeAheadSettings();
  ReleaseDownloadList();
  ReleaseUndoJournal();
  driverState = DriverState{};
  driverState.recordIndex = -1;
  PageResult = PageResultNone;
}

namespace {

// The log's lines of what this installation was asked to do: the folder and
// the components that are installed.
void LogInstallChoices() {
  if (!InstallLogOpen()) return;
  LogLine(L"Install folder: %s", workBuffers.InstallDir);
  qf::format::ComponentTreeRef tree = CurrentComponentTree();
  for (uint16_t i = 1; i < tree.count; ++i) {
    if (!(tree.Flags(i) & qf::format::ComponentEffective)) continue;
    qf::format::ComponentRecordView view;
    if (!qf::format::ReadComponentRecord(tree.body, setupPackage.languages[runControl.currentLanguage].componentTree.size,
                                         tree.index[i], view))
      continue;
    wchar_t name[256];
    size_t n = view.name.length < 255 ? view.name.length : 255;
    for (size_t c = 0; c < n; ++c) name[c] = wchar_t(view.name.At(c));
    name[n] = 0;
    LogLine(L"Component: %s", name);
  }
}

}  // namespace

bool StartInstall() {
  DriverState& d = driverState;
  d.recordIndex = -1;
  d.recordCursor = CurrentFileTable().First();
  runControl.resultCode = 0;
  setupPackage.volumeIndex = 0;
  setupPackage.volumeCancelled = false;

  if (!RequiredFileExists()) {
    runControl.resultCode = 35;
    return false;
  }

  if (!d.planDone) {
    int folder = PrepareInstallFolder();
    if (folder != InstallFolderReady) {
      runControl.resultCode = folder;
      return false;
    }
    unsigned space = ComputeSpaceRequirement();
    if (space & SpaceNotEnough) {
      runControl.resultCode = 11;
      return false;
    }
    if (space & SpaceMustNotBeInUse) {
      // The plan has named the file in the error file.
      runControl.resultCode = 10;
      return false;
    }
    d.planDone = true;
  }
  LogInstallChoices();

  const uint32_t headerFlags = PackageHeader().body ? PackageHeader().Flags() : 0;
  bool removedOthers = false;
  if (headerFlags & HeaderFlags::RemoveOtherLanguageVersions) removedOthers = UninstallOtherLanguages();
  if (!removedOthers && (headerFlags & HeaderFlags::RemovePreviousVersion)) UninstallCurrentLanguage();

  // A new list for this attempt: the choices may differ from an earlier one.
  ReleaseDownloadList();
  PrepareRecords();
  StartDownloads();

  int hook = CallExtension(ExtensionStartInstall, 0, 1);
  if (hook > 0) {
    runControl.resultCode = hook;
    return false;
  }
  if (hook < 0) return false;

  // From here on the installation changes the machine: with undo on, the
  // journal records it. A previous version removed above stays removed.
  StartInstallJournal();
  StartFileSteps();
  if (!OpenDataArea()) {
    ReleaseUndoJournal();
    // OpenDataArea made PackageFilePath the package file's path.
    runControl.resultCode = 16;
    SetErrorFile(workBuffers.PackageFilePath);
    return false;
  }
  d.packageOpen = true;
  StartDecodeAhead();
  return true;
}

namespace {

bool RunInstallStep() {
  DriverState& d = driverState;
  if (downloadList.active) {
    int answer = DownloadNextFile();
    if (answer == DownloadFetched) return true;
    if (answer == DownloadFailed) {
      // The file steps will not come: the workers decoding for them stop.
      StopDecodeAhead();
      return false;
    }
    runControl.resultCode = 0;
    // The file phase: its banner subtitle and text.
    SetProgressTexts(1, 3);
    if (CurrentFileTable().Count() == 0) return false;
    SetProgress(0);
  }

  const uint32_t count = CurrentFileTable().Count();
  for (;;) {
    d.recordIndex += 1;
    if (uint32_t(d.recordIndex) >= count) {
      StopDecodeAhead();
      return false;
    }
    FileRecord record = d.recordCursor;
    d.recordCursor = FileTable::Next(record);
    int low = int(uint64_t(d.recordIndex) * 100 / count);
    int high = int(uint64_t(d.recordIndex + 1) * 100 / count);
    int answer = InstallFile(record, low, high);
    if (answer == InstallFileNothing) continue;
    SetProgress(unsigned(high));
    if (answer != InstallFileDone) {
      StopDecodeAhead();
      if (setupPackage.volumeCancelled) CancelAtVolumePrompt();
    }
    return answer == InstallFileDone;
  }
}

}  // namespace

bool InstallStep() {
  DriverState& d = driverState;
  d.stepRunning = true;
  bool more = RunInstallStep();
  d.stepRunning = false;
  // A cancel confirmed while the step ran (AbortInstallation has closed the
  // package), or a failed step or download: the installation is undone.
  if (!d.packageOpen || (!more && runControl.resultCode != 0) || PageResult == PageResultClose) {
    UndoInstallation();
    more = false;
  }
  return more;
}

void RunSilentInstall() {
  if (!StartInstall()) return;
  // The queue is looked at every kMessageInterval of install work rather than
  // after every step: on Wine each look is a server call and a yield, which
  // costs about as much as writing a small file.
  DWORD looked = GetTickCount();
  while (InstallStep()) {
    DWORD now = GetTickCount();
    if (now - looked < kMessageInterval) continue;
    looked = now;
    FlushInstallLogIfDue();
    MSG msg;
    while (sysApi.PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (sysApi.GetMessageW(&msg, nullptr, 0, 0) == 0) break;
      TranslateMessage(&msg);
      sysApi.DispatchMessageW(&msg);
    }
  }
  FinishInstallation();
}

void AbortInstallation() {
  StopDecodeAhead();
  CloseDataArea();
  if (driverState.packageOpen) CallExtension(ExtensionInstallEnd, uint32_t(-1), 1);
  CloseDownloadConnection();
  DiscardDeferredFiles();
  driverState.packageOpen = false;
  // Between two steps the undo runs now; a step that is running sees the
  // cancel and InstallStep undoes when it returns.
  if (!driverState.stepRunning) UndoInstallation();
}

void CancelAtVolumePrompt() {
  PageResult = PageResultClose;
  runControl.resultCode = 15;
  AbortInstallation();
  runControl.setupAborted = true;
}

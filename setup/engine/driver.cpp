// The install driver: start, steps, silent run, cancel, the download list,
// the positioning in the file data and the prompt for a data volume's disk.
#include "engine/driver.h"

#include "actions/download.h"
#include "actions/extension.h"
#include "actions/finish.h"
#include "actions/runlist.h"
#include "engine/addressset.h"
#include "engine/ahead.h"
#include "engine/extract.h"
#include "engine/fileutil.h"
#include "engine/memory.h"
#include "engine/plan.h"
#include "format/header.h"
#include "package/loader.h"
#include "package/messages.h"
#include "package/volumes.h"
#include "startup/runcontrol.h"
#include "sysapi/sysapi.h"

using qf::format::FileRecord;
using qf::format::FileTable;
namespace FileFlags = qf::format::FileFlags;
namespace HeaderFlags = qf::format::HeaderFlags;

DriverState driverState;
int PageResult;

namespace {

void ReleaseDownloadList() {
  FreeBytes(driverState.downloadList);
  FreeBytes(driverState.downloadListed);
  driverState.downloadList = nullptr;
  driverState.downloadListed = nullptr;
  driverState.downloadCount = driverState.downloadCapacity = driverState.downloadCursor = 0;
  driverState.downloadTotal = driverState.downloadDone = 0;
  driverState.downloadActive = false;
}

// A percentage of done against total, truncated; 100 for an empty total.
unsigned Percent(uint64_t done, uint64_t total) {
  if (total == 0) return 100;
  return unsigned(double(done) * 100.0 / double(total));
}

// One download step: the data file of the next listed record.
bool DownloadStep(const FileRecord& record) {
  if (GetMessageText(5, 2)[0]) {
    wchar_t name[kPathChars];
    qf::format::Utf16Text relative = record.RelativeName();
    size_t n = 0;
    for (; n < relative.length && n + 1 < size_t(kPathChars); ++n) name[n] = wchar_t(relative.At(n));
    name[n] = 0;
    SetProgressFile(name);
  }
  unsigned low = Percent(driverState.downloadDone, driverState.downloadTotal);
  driverState.downloadDone += record.StoredSize();
  unsigned high = Percent(driverState.downloadDone, driverState.downloadTotal);
  HANDLE file = OpenExternalDataFile(record, low, high);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseFile(file);
  return true;
}

}  // namespace

void ResetDriverState() {
  StopDecodeAhead();
  ResetDecodeAheadSettings();
  ReleaseDownloadList();
  driverState = DriverState{};
  driverState.recordIndex = -1;
  PageResult = PageResultNone;
}

void SetProgress(unsigned percent) {
  if (runWaitHooks.setProgress) runWaitHooks.setProgress(percent > 100 ? 100 : percent);
}

void SetProgressFile(const wchar_t* path) {
  if (runWaitHooks.setProgressFile) runWaitHooks.setProgressFile(path);
}

void SetProgressTexts(unsigned subtitle, unsigned text) {
  if (runWaitHooks.setProgressTexts) runWaitHooks.setProgressTexts(subtitle, text);
}

void AddToDownloadList(const FileRecord& record) {
  DriverState& d = driverState;
  if (!d.downloadList) {
    // Room for every record of the table and the end entry.
    uint32_t capacity = CurrentFileTable().Count() + 1;
    if (capacity < 2) capacity = 2;
    uint32_t slots = AddressSetSlots(capacity);
    if (!slots) return;
    d.downloadList = static_cast<const uint8_t**>(AllocateBytes(capacity * sizeof(const uint8_t*)));
    d.downloadListed = static_cast<const void**>(AllocateBytes(slots * sizeof(const void*)));
    // Without the list the record is not fetched in advance; its step asks
    // for the file when it needs it.
    if (!d.downloadList || !d.downloadListed) {
      ReleaseDownloadList();
      return;
    }
    for (uint32_t i = 0; i < slots; ++i) d.downloadListed[i] = nullptr;
    d.downloadListedMask = slots - 1;
    d.downloadCapacity = capacity;
    d.downloadCount = 0;
  }
  if (d.downloadCount + 1 >= d.downloadCapacity) return;
  // A record listed already (a base of several deltas) is fetched once; the
  // set answers that without a walk over the list.
  AddressSet listed{d.downloadListed, d.downloadListedMask};
  if (!AddToAddressSet(listed, record.p)) return;
  d.downloadList[d.downloadCount++] = record.p;
  d.downloadTotal += record.StoredSize();
  d.downloadActive = true;
}

int SeekFileData(uint64_t position) {
  SetupPackage& p = setupPackage;
  // Records may share the data of an earlier record, which can lie in a
  // volume already left behind; the volumes are then walked again from the
  // package file. So is a data area whose last volume could not be opened.
  if (position < p.volumeBase || !dataAreaFile || dataAreaFile == INVALID_HANDLE_VALUE) {
    if (!OpenDataArea()) {
      runControl.resultCode = 18;
      SetErrorFile(workBuffers.PackageFilePath);
      return 18;
    }
  }
  while (position - p.volumeBase >= p.volumeSize) {
    p.volumeRemaining = 0;
    if (OpenNextDataVolume() == INVALID_HANDLE_VALUE) {
      // With /DEL the user has been asked for the disk and has cancelled.
      if (MayAskForDataVolume()) return 15;
      runControl.resultCode = 18;
      SetErrorFile(workBuffers.PackageFilePath);
      return 18;
    }
  }
  uint64_t inVolume = position - p.volumeBase;
  uint64_t filePosition =
      inVolume + (p.volumeIndex == 0 ? p.dataAreaPosition : 0) + qf::format::kDataSizeFieldSize;
  if (SeekFileFromStart(dataAreaFile, int64_t(filePosition)) < 0) {
    runControl.resultCode = 18;
    SetErrorFile(workBuffers.PackageFilePath);
    return 18;
  }
  p.volumeRemaining = p.volumeSize - inVolume;
  return 0;
}

bool MayAskForDataVolume() {
  return startupOptions.deleteSelfAtRestart && !runControl.silentMode;
}

bool AskForDataVolume(uint32_t volume) {
  const wchar_t* prompt = GetMessageText(7, 28);
  if (prompt[0]) {
    size_t length = Length(prompt) + 12;
    auto* text = static_cast<wchar_t*>(AllocateBytes(length * sizeof(wchar_t)));
    int answer = IDCANCEL;
    if (text && FormatNumberedName(AsText(text), length, AsText(prompt), volume))
      answer = ShowMessage(text, MB_OKCANCEL | MB_ICONINFORMATION);
    FreeBytes(text);
    if (answer == IDOK) return true;
    // A box that cannot be shown (answer 0) cannot be waited on for ever.
    if (answer == 0) prompt = nullptr;
  }
  // Only a confirmed cancel ends the wait for the disk; an empty question
  // counts as confirmed.
  const wchar_t* question = GetMessageText(7, 13);
  if (prompt && question[0]) {
    int answer = ShowMessage(question, MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES && answer != 0) return true;
  }
  PageResult = PageResultClose;
  runControl.resultCode = 15;
  AbortInstallation();
  runControl.setupAborted = true;
  return false;
}

bool StartInstall() {
  DriverState& d = driverState;
  d.recordIndex = -1;
  d.recordCursor = CurrentFileTable().First();
  runControl.resultCode = 0;
  setupPackage.volumeIndex = 0;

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

  const uint32_t headerFlags = PackageHeader().body ? PackageHeader().Flags() : 0;
  bool removedOthers = false;
  if (headerFlags & HeaderFlags::RemoveOtherLanguageVersions) removedOthers = UninstallOtherLanguages();
  if (!removedOthers && (headerFlags & HeaderFlags::RemovePreviousVersion)) UninstallCurrentLanguage();

  // A new list for this attempt: the choices may differ from an earlier one.
  ReleaseDownloadList();
  PrepareRecords();
  if (d.downloadActive) {
    d.downloadList[d.downloadCount] = nullptr;
    d.downloadCursor = 0;
    d.downloadDone = 0;
  }

  int hook = CallExtension(ExtensionStartInstall, 0, 1);
  if (hook > 0) {
    runControl.resultCode = hook;
    return false;
  }
  if (hook < 0) return false;

  StartFileSteps();
  if (!OpenDataArea()) {
    // OpenDataArea made PackageFilePath the package file's path.
    runControl.resultCode = 16;
    SetErrorFile(workBuffers.PackageFilePath);
    return false;
  }
  d.packageOpen = true;
  StartDecodeAhead();
  return true;
}

bool InstallStep() {
  DriverState& d = driverState;
  if (d.downloadActive) {
    const uint8_t* entry = d.downloadList[d.downloadCursor];
    if (entry) {
      ++d.downloadCursor;
      if (DownloadStep(FileRecord{entry})) return true;
      // The file steps will not come: the workers decoding for them stop.
      StopDecodeAhead();
      return false;
    }
    runControl.resultCode = 0;
    d.downloadActive = false;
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
    if (answer != InstallFileDone) StopDecodeAhead();
    return answer == InstallFileDone;
  }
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
}

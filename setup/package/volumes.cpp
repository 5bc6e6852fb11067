// The data-area handle and the continuation volumes of the file data.
#include "package/volumes.h"

#include "base/fileutil.h"
#include "base/memory.h"
#include "base/pathtext.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "format/container.h"
#include "package/loader.h"
#include "package/messages.h"

using namespace qf::format;

HANDLE dataAreaFile = nullptr;

bool OpenDataArea() {
  CloseDataArea();
  if (!workBuffers.packagePath || !workBuffers.PackageFilePath) return false;
  // The volume names are made from this copy; it starts again from the package file.
  size_t i = 0;
  for (; i + 1 < size_t(kPathChars) && workBuffers.packagePath[i]; ++i)
    workBuffers.PackageFilePath[i] = workBuffers.packagePath[i];
  workBuffers.PackageFilePath[i] = 0;

  HANDLE file = OpenFile(workBuffers.PackageFilePath, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) return false;
  SetupPackage& p = setupPackage;
  if (SeekFileFromStart(file, int64_t(p.dataAreaPosition + kDataSizeFieldSize)) < 0) {
    CloseFile(file);
    return false;
  }
  p.volumeSize = p.volumeRemaining = p.dataSize;
  p.volumeBase = 0;
  p.volumeIndex = 0;
  dataAreaFile = file;
  return true;
}

void CloseDataArea() {
  if (dataAreaFile && dataAreaFile != INVALID_HANDLE_VALUE) CloseFile(dataAreaFile);
  dataAreaFile = nullptr;
}

HANDLE OpenNextDataVolume() {
  CloseDataArea();
  SetupPackage& p = setupPackage;
  if (!workBuffers.PackageFilePath) return INVALID_HANDLE_VALUE;
  ++p.volumeIndex;
  char16_t extension[kVolumeExtensionUnits];
  FormatVolumeExtension(p.volumeIndex, extension);
  // For the second volume on, the extension replaced is the previous volume's.
  if (!ReplaceExtension(workBuffers.PackageFilePath, AsWide(extension))) return INVALID_HANDLE_VALUE;
  p.volumeBase += p.volumeSize;

  for (;;) {
    // The lookup lets the system notice a medium that has just been changed;
    // its answer is not needed.
    WIN32_FIND_DATAW found;
    HANDLE find = sysApi.FindFirstFileW(workBuffers.PackageFilePath, &found);
    if (find != INVALID_HANDLE_VALUE) FindClose(find);

    HANDLE file = OpenFile(workBuffers.PackageFilePath, GENERIC_READ);
    if (file != INVALID_HANDLE_VALUE) {
      uint8_t raw[kDataSizeFieldSize];
      if (ReadFileExact(file, raw, sizeof raw) == FileOk) {
        p.volumeSize = p.volumeRemaining = LoadU64(raw);
        dataAreaFile = file;
        return file;
      }
      CloseFile(file);
    }
    // With /DEL (a copy started from removable media) the volume may be on
    // another disk: the install driver asks for it and we look again, until
    // the user confirms the cancel. Otherwise a missing volume fails the read.
    if (!MayAskForDataVolume() || !AskForDataVolume(p.volumeIndex)) return INVALID_HANDLE_VALUE;
  }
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
  setupPackage.volumeCancelled = true;
  return false;
}

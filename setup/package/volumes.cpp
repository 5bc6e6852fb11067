// The data-area handle and the continuation volumes of the file data.
#include "package/volumes.h"

#include "engine/driver.h"
#include "engine/fileutil.h"
#include "format/container.h"
#include "package/loader.h"
#include "startup/runcontrol.h"
#include "sysapi/sysapi.h"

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

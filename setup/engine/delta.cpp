// Rebuilding a delta file: the delta data's two blocks are read from the file
// data into memory, and the command interpreter (deltacode.h) runs them over
// the base file that the extraction step has already written, into a new
// file next to it that then takes the base's name.
#include "engine/delta.h"

#include "base/fileutil.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/uihooks.h"
#include "engine/deltacode.h"
#include "engine/stepio.h"
#include "format/delta.h"
#include "format/stream.h"
#include "package/loader.h"
#include "package/stream.h"
#include "package/volumes.h"

using namespace qf::format;

namespace {

// Answer of ReadDeltaBlock when the user cancelled during the read: the step
// fails without a result code.
constexpr int kDeltaCancelled = -1;

int ReadFailure() {
  if (StepsCancelled()) return kDeltaCancelled;
  SetErrorFile(workBuffers.PackageFilePath);
  return 18;
}

// What ApplyDelta's callbacks need.
struct Rebuild {
  HANDLE base;
  HANDLE output;
  int low, high;
  uint64_t sizeUnits;  // (record size + 10000) / 10000
  int shown;           // the progress value shown last
  int resultCode;      // the code the failing callback chose
};

int ReadBase(void* context, uint32_t position, uint8_t* buffer, uint32_t count) {
  Rebuild& r = *static_cast<Rebuild*>(context);
  if (SeekFileFromStart(r.base, position) == int64_t(position) &&
      ReadFileExact(r.base, buffer, count) == FileOk)
    return 0;
  // The base is a file this step has just written; naming the destination
  // tells the user which file could not be installed.
  SetErrorFile(workBuffers.WorkPath);
  return r.resultCode = 18;
}

int WriteBlock(void* context, const uint8_t* bytes, uint32_t count) {
  Rebuild& r = *static_cast<Rebuild*>(context);
  int rc = WriteFileExact(r.output, bytes, count);
  if (rc != FileOk) {
    SetErrorFile(stepContext.mainPath);
    return r.resultCode = rc == FileDiskFull ? 20 : 19;
  }
  if (r.low != r.high) {
    int64_t q = TellFile(r.output);
    if (q < 0) q = 0;
    uint64_t step = (uint64_t(q) + 10000) / 10000 * uint64_t(r.high - r.low) / r.sizeUnits;
    int percent = step > uint64_t(r.high - r.low) ? r.high : r.low + int(step);
    if (percent != r.shown) {
      r.shown = percent;
      SetProgress(unsigned(percent));
    }
  }
  return 0;
}

FILETIME ToFileTime(uint64_t t) {
  FILETIME f;
  f.dwLowDateTime = DWORD(t);
  f.dwHighDateTime = DWORD(t >> 32);
  return f;
}

}  // namespace

int ReadDeltaBlock(uint8_t** buffer, uint32_t* size) {
  *buffer = nullptr;
  *size = 0;
  HANDLE* source = StepDataSource();
  uint8_t flags = 0;
  if (ReadSourceBytes(source, &flags, 1) != 0) return ReadFailure();
  uint8_t field[4] = {};
  size_t width = DeltaSizeFieldWidth(flags);
  if (ReadSourceBytes(source, field, uint32_t(width)) != 0) return ReadFailure();
  uint32_t length = width == 4 ? LoadU32(field) : LoadU16(field);
  if (length == 0) return 0;
  uint32_t stored = length;
  if (flags & DeltaBlockFlags::Compressed) {
    size_t storedWidth = DeltaStoredSizeFieldWidth(flags, length);
    field[2] = field[3] = 0;
    if (ReadSourceBytes(source, field, uint32_t(storedWidth)) != 0) return ReadFailure();
    stored = storedWidth == 4 ? LoadU32(field) : LoadU16(field);
  }
  uint8_t* data = static_cast<uint8_t*>(AllocateZeroedBytes(length));
  if (!data) {
    SetErrorFile(nullptr);
    return 12;
  }
  int rc = 0;
  if (flags & DeltaBlockFlags::Compressed) {
    int error = DecompressToMemory(data, source, length, stored);
    if (error != StreamResult::Ok)
      rc = StepsCancelled() ? kDeltaCancelled : MapStreamError(error, workBuffers.PackageFilePath, nullptr);
  } else if (ReadSourceBytes(source, data, length) != 0) {
    rc = ReadFailure();
  }
  if (rc != 0) {
    FreeBytes(data);
    return rc;
  }
  *buffer = data;
  *size = length;
  return 0;
}

bool ApplyDelta(const FileRecord& record, const wchar_t* basePath, int low, int high) {
  wchar_t outputName[kPathChars];
  outputName[0] = 0;
  Rebuild r = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, low, high, 1, low, 0};
  uint8_t* output = nullptr;
  uint8_t* copy = nullptr;
  uint8_t* control = nullptr;
  uint8_t* literals = nullptr;
  uint32_t controlSize = 0, literalSize = 0;
  bool created = false;
  bool ok = false;
  // A failure names the file being installed (the step's main path), never
  // the temporary files the rebuild works in: they are gone when the user
  // reads the message.
  auto fail = [&](int code, const wchar_t* file) {
    runControl.resultCode = code;
    SetErrorFile(file);
  };

  do {
    // The data of a record with its own external data file starts at that
    // file's beginning; the package data must be positioned.
    if (StepDataSource() == &dataAreaFile) {
      int rc = SeekFileData(record.DataOffset());
      if (rc != 0) {
        runControl.resultCode = rc;
        break;
      }
    }
    r.base = OpenFile(basePath, GENERIC_READ);
    if (r.base == INVALID_HANDLE_VALUE) {
      fail(16, stepContext.mainPath);
      break;
    }
    if (!MakeTemporaryName(outputName, basePath, L".$AA")) {
      fail(17, stepContext.mainPath);
      break;
    }
    r.output = CreateFileForWrite(outputName);
    if (r.output == INVALID_HANDLE_VALUE) {
      fail(17, stepContext.mainPath);
      break;
    }
    created = true;

    output = static_cast<uint8_t*>(AllocateZeroedBytes(kDeltaOutputBlock));
    if (!output) {
      fail(12, nullptr);
      break;
    }
    int rc = ReadDeltaBlock(&control, &controlSize);
    if (rc == 0) rc = ReadDeltaBlock(&literals, &literalSize);
    if (rc != 0) {
      if (rc > 0) runControl.resultCode = rc;
      break;
    }
    copy = static_cast<uint8_t*>(AllocateZeroedBytes(kDeltaCopyBufferSize));
    if (!copy) {
      fail(12, nullptr);
      break;
    }

    int64_t baseSize = GetFileLength(r.base);
    if (baseSize < 0) {
      fail(18, workBuffers.WorkPath);
      break;
    }
    r.sizeUnits = (record.Size() + 10000) / 10000;
    DeltaRun run = {};
    run.control = control;
    run.controlSize = controlSize;
    run.literals = literals;
    run.literalSize = literalSize;
    run.baseSize = uint64_t(baseSize);
    run.output = output;
    run.copyBuffer = copy;
    run.readBase = ReadBase;
    run.writeBlock = WriteBlock;
    run.context = &r;
    rc = RunDelta(run);
    if (rc == DeltaRunInvalid) {
      // A command that reaches outside its streams or the base: the delta
      // data is damaged.
      runControl.detailCode = 0;
      fail(31, workBuffers.PackageFilePath);
      break;
    }
    if (rc != DeltaRunOk) {
      runControl.resultCode = r.resultCode;  // the callback set the error file
      break;
    }

    CloseFile(r.base);
    r.base = INVALID_HANDLE_VALUE;
    if (record.HasFileTimes()) {
      FILETIME creation = ToFileTime(record.FileTime(0));
      FILETIME access = ToFileTime(record.FileTime(1));
      FILETIME write = ToFileTime(record.FileTime(2));
      SetFileTime(r.output, &creation, &access, &write);
    }
    CloseFile(r.output);
    r.output = INVALID_HANDLE_VALUE;
    if ((run.count != record.Size() || run.checksum != record.Checksum()) && !AskDataError()) break;

    // The rebuilt file takes the base's place. A move that fails would leave
    // the base content to be installed as this file, so it fails the step.
    DeleteFileChecked(basePath);
    if (!sysApi.MoveFileW(outputName, basePath)) {
      SetSystemError(stepContext.mainPath);
      break;
    }
    created = false;
    ok = true;
  } while (false);

  CloseFile(r.base);
  CloseFile(r.output);
  if (created) DeleteFileChecked(outputName);
  FreeBytes(output);
  FreeBytes(copy);
  FreeBytes(control);
  FreeBytes(literals);
  return ok;
}

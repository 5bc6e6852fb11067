// Running from a temporary copy: making the copy, starting it for the
// removable-media relaunch, registering it for the resume after a restart,
// and the removal of its folder once it has done its work.
#include "services/relaunch.h"

#include "base/fileutil.h"
#include "base/memory.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "format/container.h"
#include "package/loader.h"
#include "services/privatetemp.h"
#include "services/process.h"
#include "services/restart.h"
#include "services/runonce.h"

namespace {

using qf::format::ChunkHeader;
using qf::format::ChunkId;
using qf::format::kChunkHeaderSize;
using qf::format::kDataSizeFieldSize;

// The copy is written in blocks of this size, so a package with large chunks
// (pictures, the uninstaller, an extension library) needs no large buffer.
constexpr DWORD kCopyBlockBytes = 32 * 1024;

// A command line of a RunOnce value: the quoted copy path and the options.
constexpr size_t kCommandChars = kPathCapacity + 32;

bool AppendNumber(wchar_t* out, size_t capacity, size_t* length, unsigned number) {
  wchar_t digits[12];
  size_t n = 0;
  do {
    digits[n++] = wchar_t(L'0' + number % 10);
    number /= 10;
  } while (number);
  wchar_t text[12];
  for (size_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = 0;
  return AppendText(out, capacity, length, text);
}

wchar_t Lower(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c;
}

bool SameText(const wchar_t* a, const wchar_t* b, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// True when name (count characters) is what pattern gives for some number:
// the texts around its "%d" compared without regard to case, one or more
// digits in its place.
bool MatchesNumberedName(const wchar_t* name, size_t count, const wchar_t* pattern) {
  size_t patternLength = Length(pattern);
  size_t at = 0;
  while (at + 1 < patternLength && !(pattern[at] == L'%' && pattern[at + 1] == L'd')) ++at;
  if (at + 1 >= patternLength) return false;
  size_t tail = patternLength - at - 2;
  if (count < at + tail + 1) return false;
  if (!SameText(name, pattern, at) || !SameText(name + count - tail, pattern + at + 2, tail)) return false;
  for (size_t i = at; i < count - tail; ++i)
    if (name[i] < L'0' || name[i] > L'9') return false;
  return true;
}

// Copies the first length bytes of source to target (both at their start).
bool CopyPrefix(HANDLE source, HANDLE target, int64_t length) {
  if (SeekFileFromStart(source, 0) != 0) return false;
  uint8_t* block = static_cast<uint8_t*>(AllocateZeroedBytes(kCopyBlockBytes));
  if (!block) return false;
  bool ok = true;
  while (ok && length > 0) {
    DWORD n = length < int64_t(kCopyBlockBytes) ? DWORD(length) : kCopyBlockBytes;
    ok = ReadFileExact(source, block, n) == FileOk && WriteFileExact(target, block, n) == FileOk;
    length -= n;
  }
  FreeBytes(block);
  return ok;
}

// Makes the copy of packagePath in a new private folder; its path goes into
// workBuffers.relaunchPath, its folder into folder (260 characters). On
// failure nothing is left and both are empty.
bool MakeCopy(bool continuation, wchar_t* folder) {
  folder[0] = 0;
  wchar_t* copyPath = workBuffers.relaunchPath;
  if (!copyPath || !workBuffers.packagePath) return false;
  copyPath[0] = 0;

  HANDLE source = OpenFile(workBuffers.packagePath, GENERIC_READ);
  if (source == INVALID_HANDLE_VALUE) return false;
  int64_t length = continuation ? int64_t(setupPackage.dataStart) : FindCopyLength(source);
  // The copy must hold at least the chunk catalogue, and all of it must be in the file.
  int64_t fileLength = GetFileLength(source);
  if (length <= int64_t(kChunkHeaderSize + kDataSizeFieldSize) || fileLength < length) {
    CloseFile(source);
    return false;
  }

  bool ok = CreatePrivateTempFolder(folder, kRelaunchFolderPattern);
  HANDLE copy = ok ? CreateFileInPrivateFolder(copyPath, folder, kRelaunchFileName) : INVALID_HANDLE_VALUE;
  ok = copy != INVALID_HANDLE_VALUE && CopyPrefix(source, copy, length);
  // A copy that is not closed cleanly may lack its last bytes.
  if (copy != INVALID_HANDLE_VALUE && !CloseFile(copy)) ok = false;
  CloseFile(source);
  if (!ok) RemovePrivateTempFolder(folder, copyPath);
  return ok;
}

}  // namespace

int64_t FindCopyLength(HANDLE file) {
  SetupPackage& p = setupPackage;
  const int64_t loadedFirstChunk = p.firstChunkPosition;
  int64_t length = -1;
  if (FindPackageStart(file) && SeekFileFromStart(file, p.firstChunkPosition) == p.firstChunkPosition) {
    int64_t fileLength = GetFileLength(file);
    int64_t position = p.firstChunkPosition;
    for (;;) {
      uint8_t raw[kChunkHeaderSize];
      if (position + int64_t(kChunkHeaderSize) > fileLength || ReadFileExact(file, raw, sizeof raw) != FileOk)
        break;
      ChunkHeader header = qf::format::LoadChunkHeader(raw);
      position += int64_t(kChunkHeaderSize);
      if (header.id == uint16_t(ChunkId::FileDataArea)) {
        length = position + int64_t(kDataSizeFieldSize);
        break;
      }
      // A body that runs past the end of the file ends the walk: the file
      // is cut, and a copy of it would be no package.
      if (header.length > uint64_t(fileLength - position)) break;
      position += int64_t(header.length);
      if (SeekFileFromStart(file, position) != position) break;
    }
  }
  // A loaded package keeps its own position. Before loading, the marker
  // window is not kept: the loader reads it anew.
  p.firstChunkPosition = loadedFirstChunk;
  if (!p.loaded) ReleaseMarkerBuffer();
  return length;
}

bool RelaunchFromCopy(bool continuation, const wchar_t* forwarded) {
  const bool forward = forwarded && forwarded[0];
  if (continuation && (!setupPackage.loaded || runControl.currentLanguage < 0)) return false;
  wchar_t folder[kPathCapacity];
  if (!MakeCopy(continuation, folder)) return false;
  wchar_t* copyPath = workBuffers.relaunchPath;

  size_t length = 0;
  bool ok;
  if (!continuation) {
    // The copy reads its package from the file on the medium.
    wchar_t arguments[kRunCommandChars];
    ok = AppendText(arguments, kRunCommandChars, &length, L"/S\"") &&
         AppendText(arguments, kRunCommandChars, &length, workBuffers.packagePath) &&
         AppendText(arguments, kRunCommandChars, &length, L"\" /DEL") &&
         (!forward || (AppendText(arguments, kRunCommandChars, &length, L" ") &&
                       AppendText(arguments, kRunCommandChars, &length, forwarded))) &&
         RunProgram(copyPath, arguments, false);
  } else {
    wchar_t command[kCommandChars];
    ok = AppendText(command, kCommandChars, &length, L"\"") &&
         AppendText(command, kCommandChars, &length, copyPath) &&
         AppendText(command, kCommandChars, &length, L"\" /B") &&
         AppendNumber(command, kCommandChars, &length, unsigned(runControl.currentLanguage) + 1) &&
         AppendText(command, kCommandChars, &length, L" /DEL") &&
         (startupOptions.launchAfterSetup || AppendText(command, kCommandChars, &length, L" /N")) &&
         (!forward || (AppendText(command, kCommandChars, &length, L" ") &&
                       AppendText(command, kCommandChars, &length, forwarded))) &&
         AddRunOnceCommand(command) == RunOnceStored;
  }
  // A copy that nobody will run is not left in the temporary folder.
  if (!ok) RemovePrivateTempFolder(folder, copyPath);
  return ok;
}

bool ScheduleCopyFolderRemoval(const wchar_t* ownPath) {
  if (!runControl.isNT || !ownPath) return false;
  wchar_t temp[kPathCapacity];
  DWORD tempLength = sysApi.GetTempPathW(kPathCapacity, temp);
  if (tempLength == 0 || tempLength >= kPathCapacity) return false;
  tempLength = DWORD(AddBackslash(temp));

  // ownPath = <temp>\<folder>\<file>, with the folder and file names of a copy.
  size_t pathLength = Length(ownPath);
  if (pathLength <= tempLength || !SameText(ownPath, temp, tempLength)) return false;
  const wchar_t* folderName = ownPath + tempLength;
  size_t folderChars = 0;
  while (folderName[folderChars] && folderName[folderChars] != L'\\') ++folderChars;
  if (folderName[folderChars] != L'\\' ||
      !MatchesNumberedName(folderName, folderChars, kRelaunchFolderPattern))
    return false;
  const wchar_t* fileName = folderName + folderChars + 1;
  size_t fileChars = Length(fileName);
  if (fileChars != Length(kRelaunchFileName) || !SameText(fileName, kRelaunchFileName, fileChars))
    return false;

  wchar_t folder[kPathCapacity];
  size_t folderLength = tempLength + folderChars;
  for (size_t i = 0; i < folderLength; ++i) folder[i] = ownPath[i];
  folder[folderLength] = 0;
  return ScheduleAtRestart(nullptr, folder);
}

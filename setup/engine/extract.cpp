// Installing one file record: the temporary file next to the destination,
// the overwrite rules, the pending files of the shared-file folder and of
// registration, and the follow-ups of a placed file.
#include "engine/extract.h"

#include "base/fileutil.h"
#include "base/installlog.h"
#include "base/memory.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/uihooks.h"
#include "base/undo.h"
#include "engine/ahead.h"
#include "engine/delta.h"
#include "engine/plan.h"
#include "engine/stepio.h"
#include "engine/version.h"
#include "format/container.h"
#include "format/stream.h"
#include "format/uninstlog.h"
#include "package/loader.h"
#include "package/messages.h"
#include "package/stream.h"
#include "package/volumes.h"
#include "services/download.h"
#include "services/fonts.h"
#include "services/register.h"
#include "services/restart.h"
#include "services/uninstrecord.h"

using qf::format::FileRecord;
using qf::format::FileTable;
using qf::format::Utf16Text;
namespace FileFlags = qf::format::FileFlags;
namespace ModeFlags = qf::format::ModeFlags;
namespace DestinationKind = qf::format::DestinationKind;
namespace RecordKind = qf::format::RecordKind;

ExtractState extractState;

namespace {

constexpr wchar_t kNewContentExtension[] = L".$$A";
constexpr wchar_t kSharedDllsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// The folder (up to its last backslash) of the last destination whose
// folders were made: the next file of the same folder does without the
// walk over the folder levels. Should the folder have gone meanwhile, the
// temporary file cannot be made and the walk follows after all.
wchar_t madeFolder[kPathChars];
// madeFolder was empty when the steps came to it: a later file of this
// folder needs no lookup of its destination, which can only be absent (on
// Wine the lookup of a missing name reads the whole folder). Should a file
// have appeared there after all, the plain move fails and the full rules of
// PutFileInPlace apply.
bool madeFolderWasEmpty;

// The pending temporary files. A record refers to its file by slot number
// + 1 (plan.h keeps the reference in the record); slots are not reused
// before the table is released at the end of the installation.
struct PendingTable {
  wchar_t** paths;    // each kPathChars characters, or null once forgotten
  uint32_t count;     // slots taken
  uint32_t capacity;  // slots allocated
};
PendingTable pending;

// A record text (unaligned in the package) into out; false when it had to be cut.
bool CopyRecordText(wchar_t* out, Utf16Text text, size_t capacity) {
  size_t n = 0;
  for (; n < text.length && n + 1 < capacity; ++n) out[n] = wchar_t(text.At(n));
  out[n] = 0;
  return n == text.length;
}

bool AppliesToThisSystem(const FileRecord& record) {
  return (record.FileFlags() & runControl.osClass & FileFlags::OsMask) != 0;
}

bool IsCopyState(uint16_t state) {
  return state == StateUpdated || state == StateInstalled || state == StateAtRestart ||
         state == StateUnchanged;
}

// Puts path back into WorkPath as a list of one path: the helpers that act
// on "the main destination in WorkPath" (shared count, registration) read it
// there, and a call in between may have used the buffer.
void PutMainPathInWorkPath(const wchar_t* path) {
  wchar_t* work = workBuffers.WorkPath;
  size_t n = Length(path);
  for (size_t i = 0; i <= n; ++i) work[i] = path[i];
  work[n + 1] = 0;
}

uint16_t TakePendingSlot(const wchar_t* path) {
  if (pending.count >= 0xFFFF) return 0;
  if (pending.count == pending.capacity) {
    uint32_t capacity = pending.capacity ? pending.capacity * 2 : 32;
    if (capacity > 0xFFFF) capacity = 0xFFFF;
    auto** grown = static_cast<wchar_t**>(AllocateBytes(capacity * sizeof(wchar_t*)));
    if (!grown) return 0;
    for (uint32_t i = 0; i < pending.count; ++i) grown[i] = pending.paths[i];
    FreeBytes(pending.paths);
    pending.paths = grown;
    pending.capacity = capacity;
  }
  auto* copy = static_cast<wchar_t*>(AllocateBytes(kPathChars * sizeof(wchar_t)));
  if (!copy) return 0;
  CopyText(copy, path, kPathChars);
  pending.paths[pending.count++] = copy;
  return uint16_t(pending.count);
}

wchar_t* PendingSlot(uint16_t reference) {
  if (reference == 0 || reference > pending.count) return nullptr;
  return pending.paths[reference - 1];
}

void ForgetPending(const FileRecord& record) {
  uint16_t reference = RecordPendingFile(record);
  if (wchar_t* path = PendingSlot(reference)) {
    FreeBytes(path);
    pending.paths[reference - 1] = nullptr;
  }
  SetRecordPendingFile(record, 0);
}

void ReleasePendingTable() {
  for (uint32_t i = 0; i < pending.count; ++i) FreeBytes(pending.paths[i]);
  FreeBytes(pending.paths);
  pending = PendingTable{};
}

void DeleteTemporary(const wchar_t* path) {
  if (!path || !path[0]) return;
  SetReadOnlyAttribute(path, FileModeWrite | FileModeRead);
  sysApi.DeleteFileW(path);
}

// The checksum of the file at path when it has `size` bytes; false when it
// cannot be read or has another size.
bool ChecksumOfFile(const wchar_t* path, uint64_t size, uint32_t* checksum) {
  HANDLE file = OpenFile(path, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) return false;
  int64_t length = GetFileLength(file);
  bool ok = length >= 0 && uint64_t(length) == size;
  if (ok) *checksum = FileChecksum(file);
  CloseFile(file);
  return ok;
}

bool SetRecordFileTimes(HANDLE file, const FileRecord& record) {
  FILETIME times[3];
  for (unsigned i = 0; i < 3; ++i) {
    uint64_t t = record.FileTime(i);
    times[i].dwLowDateTime = DWORD(t);
    times[i].dwHighDateTime = DWORD(t >> 32);
  }
  return SetFileTime(file, &times[0], &times[1], &times[2]) != 0;
}

// Writes all of data to file: the result code of a failure (19, or 20 for a
// short write, which is a full disk), 0 on success.
int WriteAll(HANDLE file, const uint8_t* data, uint32_t size) {
  if (size == 0) return 0;
  switch (WriteFileExact(file, data, size)) {
    case FileOk:
      return 0;
    case FileDiskFull:
      return 20;
    default:
      return 19;
  }
}

// Schedules temporary to replace destination at the next restart: the
// installState StateAtRestart, or StateReplaceFailed when the system does
// not take the request.
uint16_t ScheduleReplacement(const wchar_t* destination, const wchar_t* temporary) {
  if (!ScheduleAtRestart(destination, temporary)) return StateReplaceFailed;
  runControl.restartState = RestartNeeded;
  return StateAtRestart;
}

// The destination could not be deleted (or the new file not moved there):
// a locked file of the new file's size is taken as identical, anything else
// is replaced at the next restart.
uint16_t HandleLockedDestination(const wchar_t* destination, const wchar_t* temporary) {
  HANDLE existing = OpenFile(destination, GENERIC_READ);
  if (existing != INVALID_HANDLE_VALUE) {
    int64_t existingLength = GetFileLength(existing);
    CloseFile(existing);
    HANDLE fresh = OpenFile(temporary, GENERIC_READ);
    if (fresh != INVALID_HANDLE_VALUE) {
      int64_t freshLength = GetFileLength(fresh);
      CloseFile(fresh);
      if (existingLength >= 0 && existingLength == freshLength) {
        sysApi.DeleteFileW(temporary);
        return StateUpdated;
      }
    }
  }
  return ScheduleReplacement(destination, temporary);
}

bool IsComServerRegistration(const FileRecord& record) {
  return (record.FileFlags() & FileFlags::RegisterAfterInstall) &&
         (record.ModeFlags() & ModeFlags::RegistrationKindMask) == ModeFlags::RegisterComServer;
}

void SelfRegisterFile(const wchar_t* path, bool registerIt) {
  PutMainPathInWorkPath(path);
  SelfRegister(registerIt);
}

// The length of path up to and including its last backslash.
size_t FolderLength(const wchar_t* path) {
  size_t cut = 0;
  for (size_t i = 0; path[i]; ++i)
    if (path[i] == L'\\') cut = i + 1;
  return cut;
}

bool InMadeFolder(const wchar_t* path) {
  size_t n = FolderLength(path);
  bool same = n > 0 && madeFolder[n] == 0;
  for (size_t i = 0; same && i < n; ++i) same = madeFolder[i] == path[i];
  return same;
}

// True when the folder (with its backslash) holds nothing but "." and "..".
bool IsEmptyFolder(const wchar_t* folder) {
  wchar_t pattern[kPathChars];
  if (!CopyText(pattern, folder, kPathChars - 1)) return false;
  size_t n = Length(pattern);
  pattern[n] = L'*';
  pattern[n + 1] = 0;
  WIN32_FIND_DATAW found;
  HANDLE find = sysApi.FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool empty = true;
  do {
    const wchar_t* name = found.cFileName;
    bool dots = name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
    if (!dots) empty = false;
  } while (empty && sysApi.FindNextFileW(find, &found));
  FindClose(find);
  return empty;
}

// CreateDirectories for the folder of path, unless it was made just before.
void MakeFolderOf(const wchar_t* path) {
  if (InMadeFolder(path)) return;
  madeFolder[0] = 0;
  madeFolderWasEmpty = false;
  size_t n = FolderLength(path);
  bool made = false;
  if (CreateDirectories(path, &made) == 0 && n < size_t(kPathChars)) {
    for (size_t i = 0; i < n; ++i) madeFolder[i] = path[i];
    madeFolder[n] = 0;
    // A folder made just now is empty without a lookup.
    madeFolderWasEmpty = made || IsEmptyFolder(madeFolder);
  }
}

// PutFileInPlace; with absent, nothing was found at the destination when the
// step began, and the plain move is tried first (the full rules follow when
// something has appeared there since).
uint16_t PlaceFile(const wchar_t* destination, const wchar_t* temporary, bool absent) {
  if (absent && RenameFile(temporary, destination) == 0) {
    NoteUndo(UndoFileCreated, destination);
    return StateInstalled;
  }
  return PutFileInPlace(destination, temporary);
}

// Creates the temporary file for new content next to path: ".$$A", with
// the last letter counted up while the name exists. Made with CREATE_NEW,
// so that nothing that appears under the name meanwhile is overwritten.
HANDLE CreateNewTemporary(wchar_t* buffer, const wchar_t* path) {
  if (!CopyText(buffer, path, kPathChars) || !ReplaceExtension(buffer, kNewContentExtension)) {
    buffer[0] = 0;
    return INVALID_HANDLE_VALUE;
  }
  size_t last = Length(buffer) - 1;
  for (;;) {
    HANDLE file =
        sysApi.CreateFileW(buffer, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    DWORD error = GetLastError();
    if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || buffer[last] >= L'Z')
      return INVALID_HANDLE_VALUE;
    ++buffer[last];
  }
}

// The follow-ups that use a file once it is in place at mainPath, in the
// state the step or the commit left it: the shared-file use count, the font,
// the registration (an identical file kept also with registerUnchanged).
// pendingPath is the new file's temporary name while it waits for the next
// restart. False when a registration for the next restart could not be stored.
// The log's line of a file's outcome; why says why a kept file was kept.
void LogFileOutcome(uint16_t state, const wchar_t* path, const wchar_t* why) {
  if (!InstallLogOpen()) return;
  switch (state) {
    case StateInstalled:
      LogLine(L"File created: %s", path);
      break;
    case StateUpdated:
      LogLine(L"File replaced: %s", path);
      break;
    case StateAtRestart:
      LogLine(L"File replaced at the next restart (in use now): %s", path);
      break;
    case StateUnchanged:
      LogLine(L"File kept (%s): %s", why ? why : L"the file on the computer stays", path);
      break;
    case StateReplaceFailed:
      LogLine(L"File could not be put in place: %s", path);
      break;
    default:  // a deferred file is logged when it is put in place
      break;
  }
}

bool UseInstalledFile(const FileRecord& record, uint16_t state, const wchar_t* mainPath,
                      const wchar_t* pendingPath, bool registerUnchanged) {
  const uint32_t flags = record.FileFlags();
  if (record.DestinationKind() != DestinationKind::InstallDir && (flags & FileFlags::SharedFile) &&
      IsCopyState(state)) {
    PutMainPathInWorkPath(mainPath);
    IncrementSharedDllCount();
  }
  if (record.DestinationKind() == DestinationKind::FontsDir &&
      (state == StateUpdated || state == StateInstalled)) {
    AddFont(mainPath);
    NoteUndo(UndoFontAdded, mainPath);
  }
  if ((flags & FileFlags::RegisterAfterInstall) &&
      (state == StateUpdated || state == StateInstalled || state == StateAtRestart ||
       (state == StateUnchanged && registerUnchanged))) {
    PutMainPathInWorkPath(mainPath);
    bool stored = RegisterComponent(record, RegisterPlaceOf(state), pendingPath);
    // A COM server registered in place is unregistered by an undo; one for
    // the next restart is withdrawn with its RunOnce entry.
    if (IsComServerRegistration(record) && RegisterPlaceOf(state) == PlaceInPlace)
      NoteUndo(UndoComponentRegistered, mainPath);
    return stored;
  }
  return true;
}

// ---- One file step -------------------------------------------------------------

struct Step {
  const FileRecord& record;
  int low;
  int high;
  wchar_t* mainPath = stepContext.mainPath;
  wchar_t relativeName[kPathChars];
  wchar_t temporary[kPathChars];
  bool ownsTemporary = false;  // the temporary file is ours to delete when the step fails
  HANDLE tempFile = INVALID_HANDLE_VALUE;
  HANDLE recordData = INVALID_HANDLE_VALUE;  // the record's own external data file
  HANDLE baseData = INVALID_HANDLE_VALUE;    // a delta base's external data file
  wchar_t* furtherPaths = nullptr;           // copy of the destination list after the main path
  int inUse = 0;
  bool destinationAbsent = false;  // nothing was found at the main path
  const wchar_t* keptWhy = nullptr;  // why a file in place stays, for the log
  bool direct = false;             // the content is written under the main path itself

  Step(const FileRecord& r, int l, int h) : record(r), low(l), high(h) {
    relativeName[0] = 0;
    temporary[0] = 0;
  }

  int Run();
  int Finish(int answer);
  bool ProduceContent();
  bool ExtractStream(HANDLE* source, const FileRecord& data, const wchar_t* name, uint64_t* written,
                     uint32_t* checksum);
  bool ProduceDelta();
  bool ProduceUninstaller();
  bool ProducePlain();
  bool WritesDirectly() const;
  HANDLE CreateContentFile();
  bool PutInPlace();
  bool FollowUps(uint16_t state);
};

// Reads the data of `data` (a record) into the temporary file: from source
// when it is an external data file, else from the package after positioning.
// Sets resultCode on failure; a cancel fails without one.
bool Step::ExtractStream(HANDLE* source, const FileRecord& data, const wchar_t* name, uint64_t* written,
                         uint32_t* checksum) {
  HANDLE packageData = dataAreaFile;
  if (!source) {
    int seek = SeekFileData(data.DataOffset());
    if (seek != 0) {
      runControl.resultCode = seek;
      return false;
    }
    packageData = dataAreaFile;
    source = &packageData;
  }
  int error = DecompressToFile(tempFile, source, data.StoredSize(), written, checksum);
  if (error != 0) {
    if (!StepsCancelled()) runControl.resultCode = MapStreamError(error, name, mainPath);
    return false;
  }
  return !StepsCancelled();
}

bool Step::ProduceDelta() {
  unsigned baseLanguage = record.BaseTable();
  if (baseLanguage >= setupPackage.languageCount) {
    MapStreamError(qf::format::StreamResult::DataError, relativeName, relativeName);
    return false;
  }
  FileTable baseTable = FileTableOf(baseLanguage);
  if (record.BaseRecord() >= baseTable.Count()) {
    MapStreamError(qf::format::StreamResult::DataError, relativeName, relativeName);
    return false;
  }
  FileRecord base = baseTable.At(record.BaseRecord());

  if (base.FileFlags() & FileFlags::FromSourceFolder) {
    CloseFile(tempFile);
    tempFile = INVALID_HANDLE_VALUE;
    if (!CopyFromSourceFolder(temporary, relativeName)) return false;
  } else {
    wchar_t baseName[kPathChars];
    CopyRecordText(baseName, base.RelativeName(), kPathChars);
    HANDLE* source = nullptr;
    if (base.FileFlags() & FileFlags::ExternalData) {
      int mid = low + (high - low) / 2;
      baseData = OpenExternalDataFile(base, unsigned(low), unsigned(mid));
      if (baseData == INVALID_HANDLE_VALUE) return false;
      low = mid;
      source = &baseData;
    }
    uint64_t written = 0;
    uint32_t checksum = 0;
    if (!ExtractStream(source, base, baseName, &written, &checksum)) return false;
    CloseFile(baseData);
    baseData = INVALID_HANDLE_VALUE;
    CloseFile(tempFile);
    tempFile = INVALID_HANDLE_VALUE;
    if ((written != base.Size() || checksum != base.Checksum()) && !AskDataError()) return false;
  }
  return ApplyDelta(record, temporary, low, high);
}

bool Step::ProduceUninstaller() {
  const PackageBody& image = setupPackage.uninstallerProgram;
  if (!image.data) {
    // The loader refuses such a package; an uninstaller without its program
    // would be no program at all.
    MapStreamError(qf::format::StreamResult::DataError, relativeName, relativeName);
    return false;
  }
  if (int failed = WriteAll(tempFile, image.data, image.size)) {
    runControl.resultCode = failed;
    SetErrorFile(mainPath);
    return false;
  }
  if (!ExtractStream(recordData != INVALID_HANDLE_VALUE ? &recordData : nullptr, record, relativeName,
                     nullptr, nullptr))
    return false;
  CloseFile(tempFile);
  tempFile = INVALID_HANDLE_VALUE;
  return true;
}

bool Step::ProducePlain() {
  uint64_t written = 0;
  uint32_t checksum = 0;
  // The workers may have decoded the content already.
  int ahead = recordData == INVALID_HANDLE_VALUE ? DecodeAheadInto(record, tempFile, &written, &checksum)
                                                 : kNotDecodedAhead;
  if (ahead == kNotDecodedAhead) {
    if (!ExtractStream(recordData != INVALID_HANDLE_VALUE ? &recordData : nullptr, record, relativeName,
                       &written, &checksum))
      return false;
  } else if (ahead != 0) {
    if (!StepsCancelled()) MapStreamError(ahead, relativeName, mainPath);
    return false;
  } else if (StepsCancelled()) {
    return false;
  }
  if (record.HasFileTimes()) SetRecordFileTimes(tempFile, record);
  CloseFile(tempFile);
  tempFile = INVALID_HANDLE_VALUE;
  return (written == record.Size() && checksum == record.Checksum()) || AskDataError();
}

// Whether the new content may be written under the main path itself: nothing
// is there to protect (the folder was empty or the lookup found nothing), and
// the file is not one that is put in place later or whose placement has
// rules of its own (shared files, fonts, registered files, deltas rebuilt
// from their base, the uninstaller).
bool Step::WritesDirectly() const {
  if (!destinationAbsent || inUse) return false;
  if (record.FileFlags() & (FileFlags::SharedFile | FileFlags::RegisterAfterInstall)) return false;
  const uint32_t kind = record.DestinationKind();
  if (kind == DestinationKind::SharedDir || kind == DestinationKind::FontsDir) return false;
  return (record.KindBits() & (RecordKind::Delta | RecordKind::Uninstaller)) == 0;
}

// The file the content goes into: the main path itself when WritesDirectly
// (made with CREATE_NEW, so that a file that has appeared there meanwhile is
// never overwritten; it then goes the temporary way after all), else a new
// temporary file. Either way the name is in `temporary`, and a failed step
// deletes it: no half-written file stays under the final name.
HANDLE Step::CreateContentFile() {
  if (WritesDirectly()) {
    HANDLE file =
        sysApi.CreateFileW(mainPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CopyText(temporary, mainPath, kPathChars);
      direct = true;
      return file;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
    destinationAbsent = false;
  }
  direct = false;
  return CreateNewTemporary(temporary, mainPath);
}

// The content of the record in the temporary file (or the main path itself).
bool Step::ProduceContent() {
  uint32_t flags = record.FileFlags();
  if (flags & FileFlags::FromSourceFolder) {
    if (!MakeTemporaryName(temporary, mainPath, kNewContentExtension)) {
      runControl.resultCode = 17;
      SetErrorFile(mainPath);
      return false;
    }
    ownsTemporary = true;
    return CopyFromSourceFolder(temporary, relativeName);
  }
  if (flags & FileFlags::ExternalData) {
    int mid = low + (high - low) / 2;
    recordData = OpenExternalDataFile(record, unsigned(low), unsigned(mid));
    if (recordData == INVALID_HANDLE_VALUE) return false;
    low = mid;
  }
  tempFile = CreateContentFile();
  if (tempFile == INVALID_HANDLE_VALUE && madeFolder[0] && GetLastError() == ERROR_PATH_NOT_FOUND) {
    StartFileSteps();
    CreateDirectories(mainPath);
    tempFile = CreateContentFile();
  }
  if (tempFile == INVALID_HANDLE_VALUE) {
    runControl.resultCode = 17;
    SetErrorFile(mainPath);
    return false;
  }
  ownsTemporary = true;

  uint16_t kind = record.KindBits();
  if (kind & RecordKind::Delta) {
    // The delta data comes from the record's own external file when it has one.
    stepContext.externalSource = recordData != INVALID_HANDLE_VALUE ? &recordData : nullptr;
    bool ok = ProduceDelta();
    stepContext.externalSource = nullptr;
    return ok;
  }
  if (kind & RecordKind::Uninstaller) return ProduceUninstaller();
  return ProducePlain();
}

bool Step::PutInPlace() {
  const uint32_t modeFlags = record.ModeFlags();
  if (record.DestinationKind() == DestinationKind::FontsDir && FileExists(mainPath)) {
    NoteUndo(UndoFontRemoved, mainPath);
    RemoveFont(mainPath);
    inUse = IsFileLocked(mainPath);
  }

  if (record.DestinationKind() == DestinationKind::SharedDir ||
      (record.FileFlags() & FileFlags::RegisterAfterInstall)) {
    // Put in place after the last file step, so that registration finds
    // every file of the installation present.
    uint16_t reference = TakePendingSlot(temporary);
    if (!reference) {
      runControl.resultCode = 12;
      SetErrorFile(nullptr);
      return false;
    }
    SetRecordPendingFile(record, reference);
    ownsTemporary = false;
    SetRecordInstallState(record, StateDeferred);
    return true;
  }

  uint16_t state;
  if (direct) {
    state = StateInstalled;
    NoteUndo(UndoFileCreated, mainPath);
  } else if (inUse) {
    wchar_t backup[kPathChars];
    if (record.OverwriteMode() == 1 && MoveAsideToBackupName(backup, mainPath))
      state = PutFileInPlace(mainPath, temporary);
    else
      state = ScheduleReplacement(mainPath, temporary);
  } else {
    state = PlaceFile(mainPath, temporary, destinationAbsent);
  }
  SetRecordInstallState(record, state);
  if (state == StateReplaceFailed) {
    runControl.resultCode = 22;
    SetErrorFile(mainPath);
    return false;
  }
  // The temporary file is the destination now, waits for the restart, or
  // was dropped for an identical file.
  ownsTemporary = false;
  if (modeFlags & ModeFlags::ReadOnly)
    SetReadOnlyAttribute(state == StateAtRestart ? temporary : mainPath, FileModeRead);
  return true;
}

bool Step::FollowUps(uint16_t state) {
  const uint32_t flags = record.FileFlags();
  LogFileOutcome(state, mainPath, keptWhy);
  if (record.KindBits() & RecordKind::Uninstaller) {
    // The uninstall log leaves the uninstaller itself out.
    SetRecordInstallState(record, StateNone);
    state = StateNone;
  }
  UseInstalledFile(record, state, mainPath, state == StateAtRestart ? temporary : nullptr,
                   startupOptions.registerUnchanged);
  if (flags & FileFlags::ScreenSaver) runControl.screenSaverRecord = record.p;
  if (flags & FileFlags::NoCancelAfter) extractState.cancelBarred = true;

  if (furtherPaths && (IsCopyState(state) || state == StateDeferred)) {
    const wchar_t* source = state == StateDeferred    ? PendingFileOf(record)
                            : state == StateAtRestart ? temporary
                                                      : mainPath;
    if (source && source[0]) {
      for (const wchar_t* path = furtherPaths; *path && runControl.resultCode == 0; path += Length(path) + 1)
        CopyToExtraTarget(path, source, record.ModeFlags());
      // A further destination that could not be written fails the step: the
      // installation is not complete without it.
      if (runControl.resultCode != 0) return false;
    }
  }
  return true;
}

int Step::Run() {
  const uint16_t kind = record.KindBits();
  SetRecordInstallState(record, StateNone);
  mainPath[0] = 0;

  // The shared-file folder's service tells itself whether the file is in
  // use; for the other kinds the step makes the in-use test below, where it
  // also learns whether a file exists at all.
  const bool sharedFolder = record.DestinationKind() == DestinationKind::SharedDir;
  ResolveTargetPath(record, sharedFolder ? &inUse : nullptr);
  const wchar_t* list = workBuffers.WorkPath;
  if (!list[0] || !IsComponentSelected(record.ComponentIndex())) return InstallFileNothing;
  CopyRecordText(relativeName, record.RelativeName(), kPathChars);
  if (!CopyText(mainPath, list, kPathChars)) {
    // No file system call takes a longer path.
    runControl.resultCode = 17;
    SetErrorFile(mainPath);
    return InstallFileFailed;
  }
  const wchar_t* further = list + Length(list) + 1;
  if (*further) {
    size_t length = 0;
    while (further[length]) length += Length(further + length) + 1;
    furtherPaths = static_cast<wchar_t*>(AllocateBytes((length + 1) * sizeof(wchar_t)));
    if (!furtherPaths) {
      runControl.resultCode = 12;
      SetErrorFile(nullptr);
      return InstallFileFailed;
    }
    for (size_t i = 0; i <= length; ++i) furtherPaths[i] = further[i];
  }

  const uint32_t flags = record.FileFlags();
  // In append mode a completed uninstaller stays; this installation's log
  // is added to it.
  if ((kind & RecordKind::Uninstaller) && PrepareUninstallerRecord(mainPath)) return InstallFileNothing;

  if ((flags & FileFlags::SourceFile) || !AppliesToThisSystem(record)) return InstallFileNothing;

  if (flags & FileFlags::FolderRecord) {
    wchar_t folder[kPathChars];
    CopyText(folder, mainPath, kPathChars);
    AddBackslash(folder);
    CreateDirectories(folder);
    return InstallFileDone;
  }

  if (!sharedFolder && madeFolderWasEmpty && InMadeFolder(mainPath)) {
    // A folder that was empty when the steps came to it: nothing of this
    // name is there, unless something has appeared since (PlaceFile).
    destinationAbsent = true;
  } else if (!sharedFolder) {
    // IsFileLocked's test, with the lookup of a missing file made once: on
    // Wine every lookup of a name that does not exist reads the whole
    // folder, so a new file costs a lookup here, its creation and its rename.
    DWORD attributes = sysApi.GetFileAttributesW(mainPath);
    if (attributes == INVALID_FILE_ATTRIBUTES)
      destinationAbsent = MapLastError() == ErrorClassNotFound;
    else
      inUse = IsFileLockedWithAttributes(mainPath, attributes);
  }

  bool identical = false;
  if ((flags & FileFlags::OnlyIfAbsent) && FileExists(mainPath)) {
    identical = true;
    keptWhy = L"it exists, and is installed only where absent";
  } else if (inUse) {
    uint32_t checksum = 0;
    identical = ChecksumOfFile(mainPath, record.Size(), &checksum) && checksum == record.Checksum();
    keptWhy = L"in use, and the same as the one to install";
  }

  runControl.resultCode = 0;
  uint16_t state = StateUnchanged;
  if (!identical) {
    if (GetMessageText(5, 2)[0]) SetProgressFile(mainPath);
    MakeFolderOf(mainPath);
    if (!ProduceContent()) return InstallFileFailed;
    if (!PutInPlace()) return InstallFileFailed;
    state = RecordInstallState(record);
  } else {
    SetRecordInstallState(record, StateUnchanged);
  }

  if (runControl.resultCode != 0) return InstallFileFailed;
  return FollowUps(state) ? InstallFileDone : InstallFileFailed;
}

int Step::Finish(int answer) {
  CloseFile(tempFile);
  CloseFile(recordData);
  CloseFile(baseData);
  if (answer == InstallFileFailed && ownsTemporary) DeleteTemporary(temporary);
  FreeBytes(furtherPaths);
  return answer;
}

}  // namespace

void StartFileSteps() {
  madeFolder[0] = 0;
  madeFolderWasEmpty = false;
}

void ResetExtractState() {
  extractState = ExtractState{};
  StartFileSteps();
  ReleasePendingTable();
  ResetStepContext();
}

int InstallFile(const FileRecord& record, int low, int high) {
  Step step(record, low, high);
  return step.Finish(step.Run());
}

uint16_t PutFileInPlace(const wchar_t* destination, const wchar_t* temporary) {
  if (undoJournal.recording) {
    // The old file is kept aside, not deleted, until the installation has
    // gone through: an undo puts it back.
    const bool readOnly = GetFileState(destination, FileModeWrite) == FileStateReadOnly;
    if (readOnly) SetReadOnlyAttribute(destination, FileModeWrite | FileModeRead);
    bool keptAside = false;
    int kept = KeepAsideForUndo(destination, readOnly, &keptAside);
    if (kept == ErrorClassAccess || (kept != 0 && readOnly)) {
      if (readOnly) SetReadOnlyAttribute(destination, FileModeRead);
      return HandleLockedDestination(destination, temporary);
    }
    if (RenameFile(temporary, destination) != 0) {
      if (keptAside) PutBackNewestKeptAside();
      return HandleLockedDestination(destination, temporary);
    }
    if (kept != 0) {
      NoteUndo(UndoFileCreated, destination);
      return StateInstalled;
    }
    if (readOnly) SetReadOnlyAttribute(destination, FileModeRead);
    return StateUpdated;
  }
  if (GetFileState(destination, FileModeWrite) == FileStateReadOnly) {
    SetReadOnlyAttribute(destination, FileModeWrite | FileModeRead);
    if (DeleteFileChecked(destination) != 0) {
      // The old file stays as it was, read-only attribute included.
      SetReadOnlyAttribute(destination, FileModeRead);
      return HandleLockedDestination(destination, temporary);
    }
    if (RenameFile(temporary, destination) != 0) return HandleLockedDestination(destination, temporary);
    SetReadOnlyAttribute(destination, FileModeRead);
    return StateUpdated;
  }
  int deleted = DeleteFileChecked(destination);
  if (deleted == ErrorClassAccess) return HandleLockedDestination(destination, temporary);
  // A move that fails (the destination still there, or gone and the move
  // refused) must not pass for success: the new file then waits for the
  // restart like one for a locked destination.
  if (RenameFile(temporary, destination) != 0) return HandleLockedDestination(destination, temporary);
  return deleted == 0 ? StateUpdated : StateInstalled;
}

bool MoveAsideToBackupName(wchar_t* buffer, const wchar_t* path) {
  size_t length = Length(path);
  // The extension's dot counts only after the last backslash.
  size_t dot = length;
  for (size_t i = 0; i < length; ++i) {
    if (path[i] == L'\\') dot = length;
    if (path[i] == L'.') dot = i;
  }
  if (length + 4 + 1 > size_t(kPathChars)) return false;
  bool found = false;
  for (unsigned number = 0; number < 100 && !found; ++number) {
    size_t n = 0;
    for (; n < dot; ++n) buffer[n] = path[n];
    buffer[n++] = L'_';
    buffer[n++] = wchar_t(L'0');
    buffer[n++] = wchar_t(L'0' + number / 10);
    buffer[n++] = wchar_t(L'0' + number % 10);
    for (size_t i = dot; i <= length; ++i) buffer[n++] = path[i];
    found = !FileExists(buffer);
  }
  if (!found) return false;
  if (!sysApi.MoveFileW(path, buffer)) return false;
  NoteFileMoved(path, buffer);
  extractState.filesMovedAside = true;
  ScheduleAtRestart(nullptr, buffer);
  return true;
}

void CopyToExtraTarget(const wchar_t* destination, const wchar_t* source, uint32_t modeFlags) {
  int inUse = IsFileLocked(destination);
  CreateDirectories(destination);
  if (inUse && ((modeFlags & ModeFlags::OverwriteModeMask) == ModeFlags::OverwriteMoveAside)) {
    wchar_t backup[kPathChars];
    if (MoveAsideToBackupName(backup, destination)) inUse = 0;
  }
  wchar_t temporary[kPathChars];
  const wchar_t* written = destination;
  if (inUse) {
    if (!MakeTemporaryName(temporary, destination, kNewContentExtension)) {
      runControl.resultCode = 17;
      SetErrorFile(destination);
      return;
    }
    if (!sysApi.CopyFileW(source, temporary, FALSE)) {
      SetSystemError(destination);
      DeleteTemporary(temporary);
      return;
    }
    if (!ScheduleAtRestart(destination, temporary)) {
      runControl.resultCode = 27;
      SetErrorFile(destination);
      DeleteTemporary(temporary);
      return;
    }
    runControl.restartState = RestartNeeded;
    written = temporary;
  } else {
    // A read-only copy left by an earlier installation is replaced like a
    // read-only main destination.
    const bool readOnly = GetFileState(destination, FileModeWrite) == FileStateReadOnly;
    if (readOnly) SetReadOnlyAttribute(destination, FileModeWrite | FileModeRead);
    // With undo the old copy is kept aside for it.
    bool keptAside = false;
    int kept = undoJournal.recording ? KeepAsideForUndo(destination, readOnly, &keptAside) : ErrorClassNotFound;
    if (!sysApi.CopyFileW(source, destination, FALSE)) {
      SetSystemError(destination);
      if (keptAside) PutBackNewestKeptAside();
      return;
    }
    if (kept == ErrorClassNotFound) NoteUndo(UndoFileCreated, destination);
  }
  if (modeFlags & ModeFlags::ReadOnly) SetReadOnlyAttribute(written, FileModeRead);
}

bool CopyFromSourceFolder(const wchar_t* temporary, const wchar_t* name) {
  wchar_t source[kPathChars];
  const wchar_t* package = workBuffers.packagePath ? workBuffers.packagePath : L"";
  size_t cut = Length(package);
  for (size_t i = 0; package[i]; ++i)
    if (package[i] == L'\\') cut = i + 1;
  size_t nameLength = Length(name);
  if (cut + nameLength + 1 > size_t(kPathChars)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    SetSystemError(name);
    return false;
  }
  for (size_t i = 0; i < cut; ++i) source[i] = package[i];
  for (size_t i = 0; i <= nameLength; ++i) source[cut + i] = name[i];
  if (!sysApi.CopyFileW(source, temporary, FALSE)) {
    SetSystemError(name);
    return false;
  }
  if (GetFileState(temporary, FileModeWrite) == FileStateReadOnly)
    SetReadOnlyAttribute(temporary, FileModeWrite | FileModeRead);
  return true;
}

void IncrementSharedDllCount() {
  // Windows always has the list; a system without it (Wine, for one) gets
  // it, or the count that protects the file at uninstall would be lost.
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (sysApi.RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                             &disposition) != ERROR_SUCCESS)
    return;
  if (disposition == REG_CREATED_NEW_KEY) NoteRegistryKeyCreated(HKEY_LOCAL_MACHINE, kSharedDllsKey);
  const wchar_t* name = workBuffers.WorkPath;
  NoteRegistryValue(HKEY_LOCAL_MACHINE, kSharedDllsKey, name);
  DWORD type = 0;
  uint8_t data[4] = {};
  DWORD size = sizeof data;
  DWORD count = 1;
  DWORD writeType = REG_DWORD;
  if (sysApi.RegQueryValueExW(key, name, nullptr, &type, data, &size) == ERROR_SUCCESS &&
      size == sizeof data && (type == REG_DWORD || type == REG_BINARY)) {
    count = DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
    count += 1;
    writeType = type;
  }
  uint8_t out[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
  sysApi.RegSetValueExW(key, name, 0, writeType, out, sizeof out);
  RegCloseKey(key);
}

const wchar_t* PendingFileOf(const FileRecord& record) {
  return PendingSlot(RecordPendingFile(record));
}

void CommitDeferredFiles() {
  FileTable table = CurrentFileTable();
  FileRecord record = table.First();
  for (uint32_t i = 0; i < table.Count(); ++i, record = FileTable::Next(record)) {
    wchar_t* pendingPath = PendingSlot(RecordPendingFile(record));
    if (!pendingPath) continue;
    wchar_t mainPath[kPathChars];
    mainPath[0] = 0;
    int inUse = 0;
    if (runControl.resultCode == 0) {
      ResolveTargetPath(record, &inUse);
      CopyText(mainPath, workBuffers.WorkPath, kPathChars);
    }
    if (!mainPath[0]) {
      DeleteTemporary(pendingPath);
      ForgetPending(record);
      continue;
    }

    const bool comServer = IsComServerRegistration(record);
    uint16_t state;
    if (inUse && FileExists(mainPath)) {
      wchar_t backup[kPathChars];
      if (record.OverwriteMode() == 1 && MoveAsideToBackupName(backup, mainPath)) {
        if (comServer) SelfRegisterFile(backup, false);
        state = PutFileInPlace(mainPath, pendingPath);
      } else if (ScheduleAtRestart(mainPath, pendingPath)) {
        runControl.restartState = RestartNeeded;
        state = StateAtRestart;
      } else {
        SetRecordInstallState(record, StateReplaceFailed);
        runControl.resultCode = 22;
        SetErrorFile(mainPath);
        DeleteTemporary(pendingPath);
        ForgetPending(record);
        continue;
      }
    } else {
      if (comServer && FileExists(mainPath)) SelfRegisterFile(mainPath, false);
      state = PutFileInPlace(mainPath, pendingPath);
    }
    SetRecordInstallState(record, state);
    LogFileOutcome(state, mainPath, nullptr);

    if (state == StateReplaceFailed) {
      runControl.resultCode = 22;
      SetErrorFile(mainPath);
      if (comServer && FileExists(mainPath)) SelfRegisterFile(mainPath, true);
      DeleteTemporary(pendingPath);
      ForgetPending(record);
      continue;
    }

    if (record.ModeFlags() & ModeFlags::ReadOnly)
      SetReadOnlyAttribute(state == StateAtRestart ? pendingPath : mainPath, FileModeRead);
    if (!UseInstalledFile(record, state, mainPath, pendingPath, false)) {
      runControl.resultCode = 22;
      SetErrorFile(mainPath);
      DeleteTemporary(pendingPath);
    }
    ForgetPending(record);
  }
  ReleasePendingTable();
}

void DiscardDeferredFiles() {
  FileTable table = CurrentFileTable();
  FileRecord record = table.First();
  for (uint32_t i = 0; i < table.Count(); ++i, record = FileTable::Next(record)) {
    if (wchar_t* pendingPath = PendingSlot(RecordPendingFile(record))) DeleteTemporary(pendingPath);
    SetRecordPendingFile(record, 0);
  }
  // Files of records no longer in the current table go too.
  for (uint32_t i = 0; i < pending.count; ++i)
    if (pending.paths[i]) DeleteTemporary(pending.paths[i]);
  ReleasePendingTable();
}

RegisterPlace RegisterPlaceOf(uint16_t state) {
  if (state == StateAtRestart) return PlaceAtRestart;
  if (state == StateUpdated || state == StateInstalled || state == StateUnchanged) return PlaceInPlace;
  return PlaceOther;
}

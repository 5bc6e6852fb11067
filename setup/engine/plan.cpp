// The install plan: destination lists, the component selection of the
// current language, the install folder check, the disk space requirement and
// the preparation pass over the file table.
#include "engine/plan.h"

#include "base/fileutil.h"
#include "base/memory.h"
#include "base/pathtext.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/syslib.h"
#include "base/variables.h"
#include "engine/downloadlist.h"
#include "engine/version.h"
#include "format/components.h"
#include "format/extras.h"
#include "package/loader.h"
#include "package/messages.h"
#include "services/extension.h"

using qf::format::FileRecord;
using qf::format::FileTable;
using qf::format::Utf16Text;
namespace FileFlags = qf::format::FileFlags;
namespace ModeFlags = qf::format::ModeFlags;
namespace DestinationKind = qf::format::DestinationKind;

PlanState planState;

namespace {

FreeSpaceSource freeSpaceSource;
DownloadListSink downloadListSink;

// Shell folder numbers of the destination kinds that lie in shell folders.
enum ShellFolder : int {
  ShellDocuments = 5,
  ShellDesktop = 16,
  ShellFonts = 20,
  ShellCommonDesktop = 25,
  ShellAppData = 26,
};

// Record texts may lie at any byte address; this makes an aligned,
// zero-terminated copy on the heap (null when memory runs out).
wchar_t* DuplicateText(Utf16Text text, size_t minimumCapacity = 0) {
  size_t capacity = text.length + 1 > minimumCapacity ? text.length + 1 : minimumCapacity;
  auto* copy = static_cast<wchar_t*>(AllocateBytes(capacity * sizeof(wchar_t)));
  if (!copy) return nullptr;
  for (size_t i = 0; i < text.length; ++i) copy[i] = wchar_t(text.At(i));
  copy[text.length] = 0;
  return copy;
}

// Position in the relative name where its file name begins (after the last backslash).
size_t FileNameStart(Utf16Text name) {
  size_t start = 0;
  for (size_t i = 0; i < name.length; ++i)
    if (name.At(i) == u'\\') start = i + 1;
  return start;
}

bool AppliesToThisSystem(const FileRecord& record) {
  return (record.FileFlags() & runControl.osClass & FileFlags::OsMask) != 0;
}

// A system folder query (GetWindowsDirectoryW and the like) that filled the
// buffer completely, or nothing.
bool FolderFits(UINT length) {
  return length > 0 && length < UINT(kPathChars);
}

// Offers the record to the extension library's destination hook. True when
// the library has left the destination list in WorkPath.
bool DestinationFromHook(const FileRecord& record) {
  wchar_t* work = workBuffers.WorkPath;
  wchar_t emptyName[1] = {0};
  wchar_t* name = nullptr;
  if (ExtensionLibraryLoaded()) {
    name = DuplicateText(record.RelativeName());
    // Without the name the library cannot be asked sensibly; the engine
    // computes the destination instead.
    if (!name) return false;
    // A library that writes one path and relies on the rest of the buffer
    // being empty must not pick up further paths left by an earlier record.
    for (int i = 0; i < kWorkPathChars; ++i) work[i] = 0;
  }
  ExtensionTargetBlock block{work, uint32_t(kWorkPathChars), name ? name : emptyName,
                             record.ExtensionValue(0)};
  int answer = CallExtension(ExtensionResolveTarget, uint32_t(reinterpret_cast<uintptr_t>(&block)), 0);
  FreeBytes(name);
  if (answer != 0) {
    work[0] = work[1] = 0;
    return false;
  }
  // Whatever the library wrote, the list ends inside the buffer.
  work[kWorkPathChars - 2] = 0;
  work[kWorkPathChars - 1] = 0;
  return true;
}

// The shared-file folder the version services choose for the file name
// (normally the system folder); *inUse tells whether they found the file in use.
void SharedFileFolder(wchar_t* folder, Utf16Text name, size_t nameStart, bool* inUse) {
  *inUse = false;
  wchar_t fileName[kPathChars];
  size_t nameLength = name.length - nameStart;
  if (nameLength + 1 <= size_t(kPathChars)) {
    for (size_t i = 0; i < nameLength; ++i) fileName[i] = wchar_t(name.At(nameStart + i));
    fileName[nameLength] = 0;
    wchar_t windows[kPathChars];
    wchar_t application[kPathChars];
    wchar_t current[kPathChars];
    wchar_t destination[kPathChars];
    if (!FolderFits(sysApi.GetWindowsDirectoryW(windows, kPathChars))) windows[0] = 0;
    CopyText(application, workBuffers.InstallDir, kPathChars);
    RemoveBackslash(application);
    current[0] = destination[0] = 0;
    UINT currentLength = kPathChars;
    UINT destinationLength = kPathChars;
    DWORD found = sysApi.VerFindFileW(VFFF_ISSHAREDFILE, fileName, windows, application, current,
                                      &currentLength, destination, &destinationLength);
    destination[kPathChars - 1] = 0;
    *inUse = (found & VFF_FILEINUSE) != 0;
    if (destination[0]) {
      CopyText(folder, destination, kPathChars);
      return;
    }
  }
  if (!FolderFits(sysApi.GetSystemDirectoryW(folder, kPathChars)))
    CopyText(folder, workBuffers.InstallDir, kPathChars);
}

// The folder of a destination kind into folder (260 characters). The install
// folder stands in for any folder the system cannot name.
void DestinationFolder(const FileRecord& record, wchar_t* folder, Utf16Text name, size_t nameStart,
                       bool* sharedInUse) {
  CopyText(folder, workBuffers.InstallDir, kPathChars);
  wchar_t found[kPathChars];
  int shellFolder = -1;
  switch (record.DestinationKind()) {
    case DestinationKind::WindowsDir:
      if (FolderFits(sysApi.GetWindowsDirectoryW(found, kPathChars))) CopyText(folder, found, kPathChars);
      return;
    case DestinationKind::SharedDir:
      SharedFileFolder(folder, name, nameStart, sharedInUse);
      return;
    case DestinationKind::TempDir:
      if (FolderFits(sysApi.GetTempPathW(kPathChars, found))) CopyText(folder, found, kPathChars);
      return;
    case DestinationKind::Custom: {
      wchar_t* custom = DuplicateText(record.String(qf::format::RecordString::DestinationFolder), kPathChars);
      if (!custom) return;
      ExpandVariables(custom, custom, kPathChars);
      // A folder that expands to nothing would leave a bare file name, which
      // lands in whatever folder happens to be current; so would a relative
      // folder, which is therefore taken below the install folder. One that
      // does not fit there gives no destination at all.
      if (custom[0]) {
        if (AnchorBelowFolder(AsText(custom), AsText(workBuffers.InstallDir), kPathChars))
          CopyText(folder, custom, kPathChars);
        else
          folder[0] = 0;
      }
      FreeBytes(custom);
      return;
    }
    case DestinationKind::FontsDir:
      shellFolder = ShellFonts;
      break;
    case DestinationKind::Desktop:
      shellFolder = ShellDesktop;
      break;
    case DestinationKind::CommonDesktop:
      shellFolder = ShellCommonDesktop;
      break;
    case DestinationKind::Documents:
      shellFolder = ShellDocuments;
      break;
    case DestinationKind::AppData:
      shellFolder = ShellAppData;
      break;
    default:
      return;
  }
  if (GetShellFolder(found, shellFolder) && found[0]) CopyText(folder, found, kPathChars);
}

// Writes folder, a backslash when needed and name from nameStart on into
// WorkPath as a list of one path. False (and an empty list) when it does not fit.
bool WriteSinglePath(const wchar_t* folder, Utf16Text name, size_t nameStart) {
  wchar_t* work = workBuffers.WorkPath;
  size_t folderLength = Length(folder);
  bool separator = folderLength > 0 && folder[folderLength - 1] != L'\\';
  size_t total = folderLength + (separator ? 1 : 0) + (name.length - nameStart);
  if (total + 2 > size_t(kWorkPathChars)) {
    work[0] = work[1] = 0;
    return false;
  }
  size_t n = 0;
  for (size_t i = 0; i < folderLength; ++i) work[n++] = folder[i];
  if (separator) work[n++] = L'\\';
  for (size_t i = nameStart; i < name.length; ++i) work[n++] = wchar_t(name.At(i));
  work[n] = 0;
  work[n + 1] = 0;  // the empty string that ends the list
  return true;
}


// Bytes rounded up to whole clusters, saturating instead of wrapping, so
// that a huge size can never come out small.
uint64_t RoundToClusters(uint64_t bytes, uint64_t cluster) {
  uint64_t rest = bytes % cluster;
  if (rest == 0) return bytes;
  uint64_t up = cluster - rest;
  return bytes > ~uint64_t(0) - up ? ~uint64_t(0) : bytes + up;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return a > ~uint64_t(0) - b ? ~uint64_t(0) : a + b;
}

template <typename Function>
Function ProcAddressAs(FARPROC proc) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}

// The extended free-space query (bytes available to the caller), looked up
// in kernel32 because the first systems of both families lack it.
bool QueryFreeBytes(const wchar_t* path, uint64_t* freeBytes) {
  ULARGE_INTEGER toCaller{}, total{}, totalFree{};
  if (freeSpaceSource.getDiskFreeSpaceEx) {
    if (!freeSpaceSource.getDiskFreeSpaceEx(path, &toCaller, &total, &totalFree)) return false;
    *freeBytes = toCaller.QuadPart;
    return true;
  }
  HMODULE kernel = LoadSystemLibrary(L"KERNEL32.DLL");
  if (!kernel) return false;
  bool ok = false;
  if (wideApi) {
    auto query =
        ProcAddressAs<decltype(&::GetDiskFreeSpaceExW)>(GetProcAddress(kernel, "GetDiskFreeSpaceExW"));
    ok = query && query(path, &toCaller, &total, &totalFree);
  } else {
    auto query =
        ProcAddressAs<decltype(&::GetDiskFreeSpaceExA)>(GetProcAddress(kernel, "GetDiskFreeSpaceExA"));
    char* narrow = query ? ToNarrowCopy(path) : nullptr;
    ok = narrow && query(narrow, &toCaller, &total, &totalFree);
    ReleaseNarrowCopy(narrow);
  }
  FreeLibrary(kernel);
  if (ok) *freeBytes = toCaller.QuadPart;
  return ok;
}

bool QueryClusters(const wchar_t* root, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                   DWORD* freeClusters) {
  DWORD totalClusters = 0;
  if (freeSpaceSource.getDiskFreeSpace)
    return freeSpaceSource.getDiskFreeSpace(root, sectorsPerCluster, bytesPerSector, freeClusters,
                                            &totalClusters) != 0;
  if (wideApi)
    return ::GetDiskFreeSpaceW(root, sectorsPerCluster, bytesPerSector, freeClusters, &totalClusters) != 0;
  char* narrow = ToNarrowCopy(root);
  bool ok =
      narrow && ::GetDiskFreeSpaceA(narrow, sectorsPerCluster, bytesPerSector, freeClusters, &totalClusters);
  ReleaseNarrowCopy(narrow);
  return ok;
}

bool IsDriveLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// The checksum of the file at path when its size is `size`, else 0.
uint32_t ChecksumOfExisting(const wchar_t* path, uint64_t size) {
  HANDLE file = OpenFile(path, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) return 0;
  uint32_t c = 0;
  int64_t length = GetFileLength(file);
  if (length >= 0 && uint64_t(length) == size) c = FileChecksum(file);
  CloseFile(file);
  return c;
}

// ---- Destinations beneath a folder with nothing in it --------------------------

// Both passes of the plan look at every destination, and on Wine each lookup
// of a name that does not exist reads the whole folder; a first installation
// has nothing but such names. A folder that was missing or held nothing
// when a pass looked at it holds nothing that pass could find, as the passes
// write no files: a destination beneath it is absent without a lookup of its
// own. What a pass learnt is forgotten when it ends. With an extension
// library loaded it is not used at all: its destination hook, called for
// every record, could make files.
struct LookedAtFolder {
  wchar_t path[kPathChars];  // with its backslash; empty = unused slot
  bool empty;                // missing, or nothing but "." and ".."
};
struct AbsentDestinations {
  bool active;  // a pass runs that may use the slots
  unsigned next;
  // A few slots, so that records that take turns between folders do not
  // make a pass look at the same folders again and again.
  LookedAtFolder folders[4];
};
AbsentDestinations absent;

void BeginDestinationPass() {
  absent = AbsentDestinations{};
  absent.active = !ExtensionLibraryLoaded();
}

void EndDestinationPass() {
  absent = AbsentDestinations{};
}

bool EqualsIgnoringAsciiCase(const wchar_t* text, size_t length, const char* word) {
  size_t i = 0;
  for (; i < length && word[i]; ++i) {
    wchar_t c = text[i];
    if (c >= L'a' && c <= L'z') c = wchar_t(c - L'a' + L'A');
    if (c != wchar_t(word[i])) return false;
  }
  return i == length && !word[i];
}

// Whether the system takes the file name for a device (NUL, CON, COM1 and
// the like, whatever the extension): a lookup of such a name finds the
// device in any folder.
bool IsDeviceName(const wchar_t* name, size_t length) {
  size_t base = 0;
  while (base < length && name[base] != L'.') ++base;
  while (base > 0 && name[base - 1] == L' ') --base;
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  for (const char* device : kDevices)
    if (EqualsIgnoringAsciiCase(name, base, device)) return true;
  if (base == 4 && name[3] >= L'1' && name[3] <= L'9')
    return EqualsIgnoringAsciiCase(name, 3, "COM") || EqualsIgnoringAsciiCase(name, 3, "LPT");
  return false;
}

// True when rest (what follows a folder's backslash) names something beneath
// that folder as it is written: names separated by single backslashes, none
// of them made of dots only, no forward slash, no colon, and a last name that
// is no device.
bool LiesBeneath(const wchar_t* rest) {
  if (!rest[0]) return false;
  for (;;) {
    size_t n = 0;
    bool dotsOnly = true;
    for (; rest[n] && rest[n] != L'\\'; ++n) {
      if (rest[n] == L'/' || rest[n] == L':') return false;
      if (rest[n] != L'.') dotsOnly = false;
    }
    if (n == 0 || dotsOnly) return false;
    if (!rest[n]) return !IsDeviceName(rest, n);
    rest += n + 1;
  }
}

// Looks at the folder (with its backslash): true when it is missing or holds
// nothing but "." and "..". A folder that cannot be listed for another
// reason counts as holding something.
bool HoldsNothing(const wchar_t* folder, size_t length) {
  wchar_t pattern[kPathChars];
  for (size_t i = 0; i < length; ++i) pattern[i] = folder[i];
  pattern[length] = L'*';
  pattern[length + 1] = 0;
  WIN32_FIND_DATAW found;
  HANDLE find = sysApi.FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  bool nothing = true;
  do {
    const wchar_t* name = found.cFileName;
    if (!(name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)))) nothing = false;
  } while (nothing && sysApi.FindNextFileW(find, &found));
  FindClose(find);
  return nothing;
}

// True when the pass knows without a lookup that nothing exists at path.
bool KnownAbsent(const wchar_t* path) {
  if (!absent.active || !path) return false;
  size_t folderLength = 0;
  for (size_t i = 0; path[i]; ++i)
    if (path[i] == L'\\') folderLength = i + 1;
  if (folderLength == 0 || folderLength + 2 > size_t(kPathChars)) return false;
  for (const LookedAtFolder& slot : absent.folders) {
    size_t n = 0;
    while (slot.path[n] && slot.path[n] == path[n]) ++n;
    if (!slot.path[0] || slot.path[n]) continue;  // not a folder of path
    if (slot.empty && LiesBeneath(path + n)) return true;
    if (n == folderLength) return false;  // the folder itself, looked at already
  }
  // Only a whole path is looked at: a relative one would depend on the
  // current folder.
  bool rooted = (path[0] == L'\\' && path[1] == L'\\') || (path[0] && path[1] == L':' && path[2] == L'\\');
  if (!rooted) return false;
  LookedAtFolder& slot = absent.folders[absent.next];
  absent.next = (absent.next + 1) % (sizeof absent.folders / sizeof absent.folders[0]);
  for (size_t i = 0; i < folderLength; ++i) slot.path[i] = path[i];
  slot.path[folderLength] = 0;
  slot.empty = HoldsNothing(slot.path, folderLength);
  return slot.empty && LiesBeneath(path + folderLength);
}

// IsFileLocked, unless the pass knows that nothing is there.
int LockedUnlessAbsent(const wchar_t* path) {
  return KnownAbsent(path) ? 0 : IsFileLocked(path);
}

void HandToDownloadList(const FileRecord& record) {
  if (downloadListSink)
    downloadListSink(record);
  else
    AddToDownloadList(record);
}

}  // namespace

qf::format::ComponentTreeRef CurrentComponentTree() {
  qf::format::ComponentTreeRef tree;
  int language = runControl.currentLanguage;
  if (language < 0 || unsigned(language) >= kLanguageSlots) return tree;
  const LanguageSlot& slot = setupPackage.languages[language];
  if (!slot.componentTree.data || !slot.componentIndex) return tree;
  tree.body = slot.componentTree.data;
  tree.index = slot.componentIndex;
  tree.count = slot.componentCount;
  return tree;
}

void ResetPlanState() {
  planState = PlanState{};
  EndDestinationPass();
}

void SetFreeSpaceSourceForTests(const FreeSpaceSource& source) {
  freeSpaceSource = source;
}

void SetDownloadListSinkForTests(DownloadListSink sink) {
  downloadListSink = sink;
}

void ResolveTargetPath(const FileRecord& record, int* inUse) {
  if (inUse) *inUse = 0;
  wchar_t* work = workBuffers.WorkPath;
  if (!work) return;
  work[0] = work[1] = 0;

  if (DestinationFromHook(record)) {
    if (inUse && work[0]) *inUse = IsFileLocked(work);
    return;
  }

  Utf16Text name = record.RelativeName();
  wchar_t folder[kPathChars];
  if (record.FileFlags() & FileFlags::SourceFile) {
    // The package file's folder, backslash kept; a path without one is taken whole.
    const wchar_t* package = workBuffers.packagePath ? workBuffers.packagePath : L"";
    size_t cut = Length(package);
    for (size_t i = 0; package[i]; ++i)
      if (package[i] == L'\\') cut = i + 1;
    size_t n = 0;
    for (; n < cut && n + 1 < size_t(kPathChars); ++n) folder[n] = package[n];
    folder[n] = 0;
    size_t total = n + name.length;
    if (total + 2 > size_t(kWorkPathChars)) return;
    for (size_t i = 0; i < n; ++i) work[i] = folder[i];
    for (size_t i = 0; i < name.length; ++i) work[n + i] = wchar_t(name.At(i));
    work[total] = 0;
    work[total + 1] = 0;
    return;
  }

  uint32_t kind = record.DestinationKind();
  size_t nameStart = qf::format::KeepsSubfolders(kind) ? 0 : FileNameStart(name);
  bool sharedInUse = false;
  DestinationFolder(record, folder, name, nameStart, &sharedInUse);
  // Without a folder the name alone would be looked up in the current folder.
  if (!folder[0] || !WriteSinglePath(folder, name, nameStart)) return;
  if (inUse) *inUse = sharedInUse ? 1 : LockedUnlessAbsent(work);
}

bool IsComponentSelected(unsigned componentIndex) {
  if (componentIndex > 0xFFFF) return true;
  return qf::format::IsComponentSelected(CurrentComponentTree(), uint16_t(componentIndex));
}

void ComputeEffective() {
  qf::format::ComponentTreeRef tree = CurrentComponentTree();
  if (tree.count) qf::format::ComputeEffective(tree, 0);
}

namespace {

// The longest relative name of the current file table's records that go
// below the install folder.
size_t LongestRelativeName() {
  FileTable table = CurrentFileTable();
  size_t longest = 0;
  FileRecord record = table.First();
  for (uint32_t i = 0; i < table.Count(); ++i, record = FileTable::Next(record))
    if (record.DestinationKind() == DestinationKind::InstallDir && record.RelativeName().length > longest)
      longest = record.RelativeName().length;
  return longest;
}

// Cuts the last level off path ("C:\\a\\b" to "C:\\a", "C:\\a" to "C:\\");
// false when path is its root already.
bool CutLastLevel(wchar_t* path) {
  const size_t length = Length(path);
  const size_t root = PathRootLength(AsText(path));
  if (length <= root) return false;
  size_t n = length;
  while (n > root && path[n - 1] != L'\\') --n;
  path[n > root ? n - 1 : root] = 0;
  return true;
}

// The nearest folder at or above path that exists, into out; false when none does.
bool NearestExistingFolder(const wchar_t* path, wchar_t* out) {
  CopyText(out, path, kPathChars);
  for (;;) {
    if (DirectoryExists(out)) return true;
    if (!CutLastLevel(out)) return false;
  }
}

// Whether a file can be made in folder: a probe file is created new and
// deleted again. Only a refusal of access or a protected medium counts.
bool FolderIsWritable(const wchar_t* folder) {
  wchar_t probe[kPathChars];
  for (unsigned n = 0; n < 100; ++n) {
    size_t length = 0;
    probe[0] = 0;
    wchar_t name[16] = L"qfprobe00.tmp";
    name[7] = wchar_t(L'0' + n / 10);
    name[8] = wchar_t(L'0' + n % 10);
    if (!AppendText(probe, kPathChars, &length, folder)) return true;
    AddBackslash(probe);
    length = Length(probe);
    if (!AppendText(probe, kPathChars, &length, name)) return true;
    HANDLE file = sysApi.CreateFileW(probe, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return true;
    }
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) return false;
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return true;
  }
  return true;
}

// The same folder, the letters A to Z compared without regard to case.
bool SameFolder(const wchar_t* a, const wchar_t* b) {
  for (;; ++a, ++b) {
    wchar_t x = *a >= L'a' && *a <= L'z' ? wchar_t(*a - 32) : *a;
    wchar_t y = *b >= L'a' && *b <= L'z' ? wchar_t(*b - 32) : *b;
    if (x != y) return false;
    if (!x) return true;
  }
}

int RefuseFolder(int rule) {
  planState.folderRule = rule;
  return InstallFolderInvalid;
}

}  // namespace

int PrepareInstallFolder() {
  planState.folderRule = FolderFit;
  wchar_t* installDir = workBuffers.InstallDir;
  if (!installDir) return InstallFolderInvalid;
  RemoveBackslash(installDir);
  if (!installDir[0]) return RefuseFolder(FolderNotFull);
  // A relative folder would be taken against whatever the current folder is;
  // the system would drop a level's trailing dots and blanks without a word.
  if (int rule = CheckFolderText(AsText(installDir), 0); rule != FolderFit && rule != FolderTooLong)
    return RefuseFolder(rule);

  if (wchar_t* work = workBuffers.WorkPath) {
    DWORD n = sysApi.GetFullPathNameW(installDir, kPathChars, work, nullptr);
    if (n > 0 && n < DWORD(kPathChars)) CopyText(installDir, work, kPathChars);
  }
  RemoveBackslash(installDir);
  // The folders an earlier attempt made for another folder go when empty.
  if (!SameFolder(planState.madeFolderLast, installDir)) RemoveUnusedInstallFolder();
  if (int rule = CheckFolderText(AsText(installDir), LongestRelativeName())) return RefuseFolder(rule);
  if (installDir[1] == L':') {
    wchar_t root[4] = {installDir[0], L':', L'\\', 0};
    if (sysApi.GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) return RefuseFolder(FolderNoDrive);
  }
  wchar_t existing[kPathChars];
  if (NearestExistingFolder(installDir, existing) && !FolderIsWritable(existing)) {
    CopyText(workBuffers.currentFileName, existing, kPathChars);
    return RefuseFolder(FolderNotWritable);
  }

  if (int answer = CallExtension(ExtensionCheckFolder, 0, 0)) return answer;

  // Our packages ask before the root of a drive, where other programs' files stand too.
  if (installDir[1] == L':' && installDir[2] == L'\\' && installDir[3] == 0 && !runControl.silentMode) {
    if (const wchar_t* question = GetExtraText(qf::format::ExtraFolderDriveRoot))
      if (question[0] && AskWithText(question, installDir, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return InstallFolderStopped;
  }

  if (!DirectoryExists(installDir)) {
    const wchar_t* question = GetMessageText(7, 6);
    if (question[0] && !runControl.silentMode && ShowMessage(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
      return InstallFolderStopped;
    AddBackslash(installDir);
    if (runControl.singlePageMode) return InstallFolderReady;
    RemoveBackslash(installDir);
    // The first level to make lies below the nearest folder that exists.
    wchar_t first[kPathChars];
    CopyText(first, installDir, kPathChars);
    size_t above = existing[0] ? Length(existing) : 0;
    for (size_t i = above + 1; first[i]; ++i)
      if (first[i] == L'\\' && i > above) {
        first[i] = 0;
        break;
      }
    CopyText(planState.madeFolderFirst, first, kPathChars);
    CopyText(planState.madeFolderLast, installDir, kPathChars);
    planState.keepMadeFolder = false;
    AddBackslash(installDir);
    CreateDirectories(installDir);
    RemoveBackslash(installDir);
    if (!DirectoryExists(installDir)) {
      RemoveUnusedInstallFolder();
      return InstallFolderInvalid;
    }
  }
  AddBackslash(installDir);
  return InstallFolderReady;
}

void ShowInstallFolderRefusal(int state) {
  using namespace qf::format;
  uint16_t id = 0;
  const wchar_t* path = workBuffers.InstallDir;
  if (state == InstallFolderInvalid) switch (planState.folderRule) {
      case FolderNotFull:
        id = ExtraFolderNotFull;
        break;
      case FolderReservedCharacter:
        id = ExtraFolderReservedCharacter;
        break;
      case FolderReservedName:
        id = ExtraFolderReservedName;
        break;
      case FolderTooLong:
        id = ExtraFolderTooLong;
        break;
      case FolderNoDrive:
        id = ExtraFolderNoDrive;
        break;
      case FolderNotWritable:
        id = ExtraFolderNotWritable;
        path = workBuffers.currentFileName;
        break;
      default:
        break;
    }
  const wchar_t* text = id ? GetExtraText(id) : nullptr;
  if (!text) {
    text = GetMessageText(7, unsigned(state));
    if (text[0]) ShowMessage(text, MB_ICONINFORMATION);
    return;
  }
  if (text[0]) AskWithText(text, path, MB_ICONINFORMATION);
}

void RemoveUnusedInstallFolder() {
  PlanState& p = planState;
  if (!p.madeFolderFirst[0] || p.keepMadeFolder) return;
  wchar_t level[kPathChars];
  CopyText(level, p.madeFolderLast, kPathChars);
  const size_t first = Length(p.madeFolderFirst);
  while (Length(level) >= first && sysApi.RemoveDirectoryW(level)) {
    if (Length(level) == first || !CutLastLevel(level)) break;
  }
  p.madeFolderFirst[0] = p.madeFolderLast[0] = 0;
}

uint64_t GetFreeSpaceKB(const wchar_t* path, uint32_t* clusterKB) {
  if (clusterKB) *clusterKB = 1;
  if (!path || !path[0]) return kFreeSpaceUnknown;

  wchar_t work[kPathChars];
  CopyText(work, path, kPathChars);
  if (IsDriveLetter(work[0]) && work[1] == L':' && work[2] == L'\\') work[3] = 0;
  bool unc = work[0] == L'\\' && work[1] == L'\\';
  // The extended query wants a UNC path with its trailing backslash, and
  // the older one wants it no less; a drive path goes without.
  if (unc)
    AddBackslash(work);
  else
    RemoveBackslash(work);

  uint64_t result = kFreeSpaceUnknown;
  uint64_t freeBytes = 0;
  if (QueryFreeBytes(work, &freeBytes)) result = freeBytes / 1024;
  if (result != kFreeSpaceUnknown && !clusterKB) return result;

  wchar_t root[kPathChars];
  if (!unc && work[0] && work[1] == L':') {
    root[0] = work[0];
    root[1] = L':';
    root[2] = L'\\';
    root[3] = 0;
  } else {
    CopyText(root, work, kPathChars);
  }
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0;
  if (QueryClusters(root, &sectorsPerCluster, &bytesPerSector, &freeClusters)) {
    uint64_t clusterBytes = uint64_t(bytesPerSector) * sectorsPerCluster;
    if (result == kFreeSpaceUnknown) result = clusterBytes * freeClusters / 1024;
    // A volume that reports no cluster size still takes whole kilobytes.
    if (clusterKB && clusterBytes) *clusterKB = uint32_t((clusterBytes + 1023) / 1024);
  }
  return result;
}

unsigned ComputeSpaceRequirement() {
  uint32_t clusterKB = 1;
  uint64_t freeKB = GetFreeSpaceKB(workBuffers.InstallDir, &clusterKB);
  uint64_t cluster = uint64_t(clusterKB ? clusterKB : 1) * 1024;
  planState.readOnlyNotice = false;
  ComputeEffective();

  qf::format::LanguageBlock block = CurrentLanguageBlock();
  bool fullSize = block.body && (block.LanguageFlags() & qf::format::LanguageFlags::FullSizeSpaceEstimate);
  // With undo a replaced file's original stays beside it until the end.
  const bool keepsOriginals = PackageWantsUndo();
  unsigned bits = 0;
  uint64_t total = 0;
  uint64_t largest = 0;
  FileTable table = CurrentFileTable();
  FileRecord record = table.First();
  BeginDestinationPass();
  for (uint32_t i = 0; i < table.Count(); ++i, record = FileTable::Next(record)) {
    uint32_t flags = record.FileFlags();
    if (flags & (FileFlags::SourceFile | FileFlags::FolderRecord)) continue;
    if (!AppliesToThisSystem(record) || !IsComponentSelected(record.ComponentIndex())) continue;

    uint64_t onDisk = RoundToClusters(record.Size(), cluster);
    if (onDisk > largest) largest = onDisk;
    bool font = record.DestinationKind() == DestinationKind::FontsDir;
    bool mustNotBeInUse =
        (record.ModeFlags() & ModeFlags::OverwriteModeMask) == ModeFlags::OverwriteMustNotBeInUse;
    if (fullSize && !font && !mustNotBeInUse) {
      total = SaturatingAdd(total, onDisk);
      continue;
    }

    // Whether the file is in use only matters for overwrite mode 2, and the
    // test opens every file, so it is made only there.
    int inUse = 0;
    ResolveTargetPath(record, mustNotBeInUse ? &inUse : nullptr);
    const wchar_t* path = workBuffers.WorkPath;
    if (!path || !path[0]) continue;
    WIN32_FIND_DATAW found;
    HANDLE find = KnownAbsent(path) ? INVALID_HANDLE_VALUE : sysApi.FindFirstFileW(path, &found);
    if (find == INVALID_HANDLE_VALUE) {
      total = SaturatingAdd(total, onDisk);
    } else {
      FindClose(find);
      uint64_t existing =
          RoundToClusters((uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow, cluster);
      if (keepsOriginals)
        total = SaturatingAdd(total, onDisk);
      else if (onDisk > existing)
        total = SaturatingAdd(total, onDisk - existing);
      if (font)
        SetRecordFileFlags(record, flags | FileFlags::KeepAtUninstall);
      else if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        planState.readOnlyNotice = true;
      if (mustNotBeInUse && inUse) {
        if (!(bits & SpaceMustNotBeInUse) && workBuffers.currentFileName)
          CopyText(workBuffers.currentFileName, path, kPathChars);
        bits |= SpaceMustNotBeInUse;
      }
    }
  }
  EndDestinationPass();

  if (freeKB == kFreeSpaceUnknown) return bits;
  // The largest file is counted twice: its temporary copy exists beside the
  // old file until it replaces it. Equality counts as too little.
  uint64_t needed = SaturatingAdd(largest, total);
  if (needed / 1024 >= freeKB) bits |= SpaceNotEnough;
  return bits;
}

void PrepareRecords() {
  // The choices may have changed since the space check.
  ComputeEffective();
  FileTable table = CurrentFileTable();
  FileRecord record = table.First();
  BeginDestinationPass();
  for (uint32_t i = 0; i < table.Count(); ++i, record = FileTable::Next(record)) {
    uint32_t flags = record.FileFlags();
    if (!IsComponentSelected(record.ComponentIndex())) continue;
    if (flags & (FileFlags::SourceFile | FileFlags::FolderRecord)) continue;
    if (record.KindBits() & qf::format::RecordKind::Uninstaller) continue;

    if (!AppliesToThisSystem(record)) {
      // The run lists, the registration and the screen-saver step then pass
      // the record by.
      SetRecordFileFlags(record,
                         flags & ~(FileFlags::ScreenSaver | FileFlags::RegisterAfterInstall | 0xFF000000u));
      SetRecordModeFlags(record, record.ModeFlags() & ~ModeFlags::OverwriteModeMask);
      continue;
    }

    int inUse = 0;
    ResolveTargetPath(record, &inUse);
    const wchar_t* path = workBuffers.WorkPath;
    if (!path || !path[0]) continue;
    // A missing file has no version to compare either.
    const bool missing = KnownAbsent(path);
    if ((flags & FileFlags::OnlyIfAbsent) && !missing && FileExists(path)) continue;

    if (inUse) {
      uint32_t c = ChecksumOfExisting(path, record.Size());
      if (c != 0 && c == record.Checksum()) continue;  // already in place
    }

    if ((flags & (FileFlags::CompareVersion | FileFlags::CompareLanguage)) && !missing) {
      bool asked = false;
      bool replace = CheckExistingVersion(record, &asked);
      // While a question was open, anything may have happened in the folders.
      if (asked) BeginDestinationPass();
      if (!replace) {
        SetRecordFileFlags(record, flags | FileFlags::OnlyIfAbsent);
        continue;
      }
    }

    if (flags & FileFlags::ExternalData) {
      HandToDownloadList(record);
      if (record.KindBits() & qf::format::RecordKind::Delta) {
        unsigned baseLanguage = record.BaseTable();
        if (baseLanguage < setupPackage.languageCount) {
          FileTable baseTable = FileTableOf(baseLanguage);
          if (record.BaseRecord() < baseTable.Count()) {
            FileRecord base = baseTable.At(record.BaseRecord());
            if (base.FileFlags() & FileFlags::ExternalData) HandToDownloadList(base);
          }
        }
      }
    }
  }
  EndDestinationPass();
}

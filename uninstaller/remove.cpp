// What qfuninst.exe removes, group by group.
#include "remove.h"

#include "base/installlog.h"

#include <shlobj.h>

#include "format/uninstdata.h"
#include "text.h"

using namespace qf::format;

namespace {

// The value name is the full path of a shared file and the data its use count; ReleaseSharedFile
// depends on both.
constexpr wchar_t kSharedDllsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
constexpr wchar_t kFontsKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

void Step(RemovalRun& run) {
  if (run.progress) StepProgress(*run.progress);
}

// A path whose attributes cannot be read counts as absent, whatever the reason. folder is written
// only when the answer is true, so callers start it at false.
bool Exists(const wchar_t* path, bool* folder = nullptr) {
  DWORD a = GetFileAttributesW(path);
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  if (folder) *folder = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

// Keeps its own copy of the path, because callers pass buffers they go on to overwrite. The array
// starts at 16 entries and doubles when full. When memory runs out the path is left off the list:
// its deletion stays scheduled, but WaitsInside and HoldsOnlyPending do not see it.
void Remember(PendingList& list, const wchar_t* path) {
  if (list.count == list.capacity) {
    size_t capacity = list.capacity ? list.capacity * 2 : 16;
    auto** grown = static_cast<wchar_t**>(Allocate(capacity * sizeof(wchar_t*)));
    if (!grown) return;
    for (size_t i = 0; i < list.count; ++i) grown[i] = list.paths[i];
    Release(list.paths);
    list.paths = grown;
    list.capacity = capacity;
  }
  if (wchar_t* copy = Duplicate(path)) list.paths[list.count++] = copy;
}

// Looks at any depth below folder, not just at its direct entries. RemoveEmptyFolder uses this to
// tell a folder that the restart may empty from one that simply stays.
bool WaitsInside(const PendingList& list, const wchar_t* folder) {
  for (size_t i = 0; i < list.count; ++i)
    if (IsBelow(list.paths[i], folder)) return true;
  return false;
}

// A folder as the log gives it: "." or ".\sub" below the uninstaller's
// folder, else an absolute path; never one with a ".." level.
bool ResolveFolder(const RemovalRun& run, const LogStringView& folder, wchar_t* out) {
  wchar_t text[kPathChars];
  text[0] = 0;
  // The check for ".." runs on the converted text before either form is chosen, so neither a
  // relative nor an absolute folder can climb out of the place it names.
  if (folder.length == 0 || !AppendLogText(text, kPathChars, folder) || HasDotDotLevel(text)) return false;
  if (text[0] == L'.' && text[1] == 0) return Copy(out, kPathChars, run.base);
  // With the base C:\App, ".\bin" becomes C:\App\bin. A colon in the rest is refused, as it would
  // name a drive or a stream.
  if (text[0] == L'.' && text[1] == L'\\') {
    for (const wchar_t* c = text + 2; *c; ++c)
      if (*c == L':') return false;
    // Refuses ".\" with nothing after it and ".\\x", whose rest would itself begin with a
    // backslash.
    if (!text[2] || text[2] == L'\\') return false;
    return JoinPath(out, kPathChars, run.base, text + 2);
  }
  if (!IsAbsolutePath(text)) return false;
  // A stream colon after the drive would name something else.
  for (const wchar_t* c = text + 2; *c; ++c)
    if (*c == L':') return false;
  if (!Copy(out, kPathChars, text)) return false;
  CutTrailingBackslash(out);
  return true;
}

// Builds the full path of a log entry from its two parts. The name must be a plain one, so it
// cannot add levels of its own to the resolved folder. On false the entry is to be skipped, as out
// may not hold a usable path.
bool EntryPath(const RemovalRun& run, const LogStringView& folder, const LogStringView& name, wchar_t* out) {
  wchar_t f[kPathChars], n[kPathChars];
  n[0] = 0;
  if (!IsPlainName(name) || !ResolveFolder(run, folder, f) || !AppendLogText(n, kPathChars, name))
    return false;
  return JoinPath(out, kPathChars, f, n);
}

// ---------------------------------------------------------------------------
// Shortcuts

// The shell's own folders, which no folder walk removes even when they are
// empty: the desktop, Start menu, programs and startup folders and quick
// launch (where shortcuts go), Program Files and Common Files, the profile
// folders, and the Windows and system folders.
struct ShellFolders {
  // Set on the first call of IsShellFolder, which fills the table once for the whole run.
  bool known = false;
  // Slots in use. AddShellFolder raises it only after a path is complete, so a slot whose path did
  // not fit is used again by the next one.
  size_t count = 0;
  // The 21 folder ids, two quick launch folders and the folder of the profiles need at most 24 of
  // the 40 slots.
  wchar_t path[40][MAX_PATH];
};
ShellFolders shellFolders;

void AddShellFolder(const wchar_t* path, const wchar_t* below = nullptr) {
  if (shellFolders.count == sizeof shellFolders.path / sizeof shellFolders.path[0] || !path[0]) return;
  wchar_t* p = shellFolders.path[shellFolders.count];
  if (!Copy(p, MAX_PATH, path) || (below && !JoinPath(p, MAX_PATH, p, below))) return;
  CutTrailingBackslash(p);
  ++shellFolders.count;
}

// Compares whole paths, so a folder inside a shell folder is not one itself and may still be
// removed. The table holds paths without a trailing backslash; folder has to come in the same form
// to match.
bool IsShellFolder(const wchar_t* folder) {
  if (!shellFolders.known) {
    shellFolders.known = true;
    const int ids[] = {CSIDL_DESKTOPDIRECTORY,    CSIDL_PROGRAMS,           CSIDL_STARTMENU,
                       CSIDL_STARTUP,             CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_PROGRAMS,
                       CSIDL_COMMON_STARTMENU,    CSIDL_COMMON_STARTUP,     CSIDL_PROGRAM_FILES,
                       CSIDL_PROGRAM_FILESX86,    CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROGRAM_FILES_COMMONX86,
                       CSIDL_PROFILE,             CSIDL_APPDATA,            CSIDL_LOCAL_APPDATA,
                       CSIDL_COMMON_APPDATA,      CSIDL_PERSONAL,           CSIDL_COMMON_DOCUMENTS,
                       CSIDL_WINDOWS,             CSIDL_SYSTEM,             CSIDL_FONTS};
    wchar_t p[MAX_PATH];
    for (int id : ids) {
      // A folder this Windows does not have, or cannot name, is left out of the table; the others
      // still count.
      if (SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, p) != S_OK || !p[0]) continue;
      AddShellFolder(p);
      if (id == CSIDL_APPDATA || id == CSIDL_COMMON_APPDATA)
        AddShellFolder(p, L"Microsoft\\Internet Explorer\\Quick Launch");
      // The folder that holds the profiles.
      if (id == CSIDL_PROFILE && CutToParent(p)) AddShellFolder(p);
    }
  }
  for (size_t i = 0; i < shellFolders.count; ++i)
    if (SameText(folder, shellFolders.path[i])) return true;
  return false;
}

// The holding folder and up to depth parents, while they are empty; never a
// shell folder and never a drive root.
void RemoveShortcutFolders(RemovalRun& run, wchar_t* folder, unsigned depth) {
  // Level 0 is the holding folder itself, so depth 0 tries just that one and depth 2 tries three
  // levels. folder is shortened in place and is no longer the original path afterwards.
  for (unsigned level = 0; level <= depth; ++level) {
    if (IsShellFolder(folder)) return;
    bool isFolder = false;
    // A level that is already gone does not end the walk: its parent may be empty for that very
    // reason. It still uses up one of the levels.
    if (Exists(folder, &isFolder)) {
      if (!isFolder) return;
      if (!RemoveEmptyFolder(run, folder)) return;
    }
    if (!CutToParent(folder)) return;
  }
}

// Unlike file entries, shortcuts need an absolute folder; "." for the uninstaller's folder is not
// accepted. The folders are tried even when the shortcut is already gone, so that a deleted
// shortcut does not leave an empty menu folder behind.
void RemoveShortcut(RemovalRun& run, const LogStringView& folderText, const LogStringView& name,
                    unsigned depth) {
  wchar_t folder[kPathChars], n[kPathChars], path[kPathChars];
  folder[0] = n[0] = 0;
  if (!IsPlainName(name) || !AppendLogText(folder, kPathChars, folderText) || !IsAbsolutePath(folder) ||
      HasDotDotLevel(folder) || !AppendLogText(n, kPathChars, name))
    return;
  CutTrailingBackslash(folder);
  if (!JoinPath(path, kPathChars, folder, n)) return;
  bool isFolder = false;
  // The file goes before its folders: if it can only be scheduled, it is in run.pending by the
  // time RemoveEmptyFolder asks what waits inside.
  if (Exists(path, &isFolder) && !isFolder) DeleteOrSchedule(run, path);
  RemoveShortcutFolders(run, folder, depth);
}

void RemoveShortcuts(RemovalRun& run, const LogGroupView& group) {
  if (!group.hasShortcuts) return;
  LogSectionReader r(group.shortcuts);
  LogShortcutEntryView e;
  while (r.Next(e)) {
    RemoveShortcut(run, e.folder, e.name, e.depth);
    // When the log names a second folder, the shortcut is removed from both places. The entry
    // still counts as one step, which is how CountRemovalSteps counts it.
    if (e.actualFolder.length) RemoveShortcut(run, e.actualFolder, e.name, e.depth);
    Step(run);
  }
}

// ---------------------------------------------------------------------------
// Files

enum class SharedCount { Kept, Zero };

// Lowers the use count of a shared file; Zero when this was its last user
// (the value is gone then). A file without a count is kept: who else uses
// it cannot be known.
SharedCount ReleaseSharedFile(const wchar_t* path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS)
    return SharedCount::Kept;
  uint8_t data[4] = {};
  DWORD type = 0, size = sizeof data;
  SharedCount result = SharedCount::Kept;
  // The count may be stored as a number or as four raw bytes. Data of any other size or type is
  // not read as a count, and the file is kept.
  if (RegQueryValueExW(key, path, nullptr, &type, data, &size) == ERROR_SUCCESS && size == sizeof data &&
      (type == REG_DWORD || type == REG_BINARY)) {
    // Lowest byte first: 02 00 00 00 is 2. That is written back as 1 and the file stays; a stored
    // 1 or 0 makes this the last user.
    DWORD count = DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
    if (count <= 1) {
      // Zero is answered only once the value is really gone. If the registry refuses, the file
      // stays together with its count.
      if (RegDeleteValueW(key, path) == ERROR_SUCCESS) result = SharedCount::Zero;
    } else {
      --count;
      LogLine(L"Shared file kept, used by %u more: %s", unsigned(count), path);
      uint8_t out[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
      // Written back in the type it was found in, so that other installers sharing the count can
      // still read it.
      RegSetValueExW(key, path, 0, type, out, sizeof out);
    }
  }
  RegCloseKey(key);
  return result;
}

// The font's resource, and every value of the font list whose data is the
// file's name or its full path.
void RemoveFont(RemovalRun& run, const wchar_t* path) {
  // Has to come before the file is deleted, since a font that is still loaded keeps its file in
  // use.
  RemoveFontResourceW(path);
  run.fontsChanged = true;
  const wchar_t* name = path + Length(path);
  while (name > path && name[-1] != L'\\') --name;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFontsKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  for (DWORD i = 0;;) {
    wchar_t value[512];
    wchar_t data[kPathChars + 1];
    // One character is held back from the size given to the registry. Its strings need not end in
    // a zero, and line by line the code below puts one at data[bytes / 2], which must lie inside
    // the array.
    DWORD valueChars = 512, bytes = sizeof(data) - sizeof(wchar_t), type = 0;
    LONG rc =
        RegEnumValueW(key, i, value, &valueChars, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
      data[bytes / sizeof(wchar_t)] = 0;
      if ((SameText(data, name) || SameText(data, path)) && RegDeleteValueW(key, value) == ERROR_SUCCESS)
        continue;  // the next value now has this index
    }
    // Reached by values that stay and by values that could not be read, so one oversized entry
    // does not stop the search.
    ++i;
  }
  RegCloseKey(key);
}

// The vendor's own COM server, from its installed place, unregisters itself.
void UnregisterServer(const wchar_t* path) {
  // Keeps Windows from showing error boxes while the DLL loads, for instance when a drive is not
  // ready. The old mode is put back at the end, because the setting holds for the whole process.
  UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // The altered search path makes Windows look for the DLL's own dependencies beside the DLL
  // rather than beside the uninstaller.
  if (HMODULE dll = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {
    using Entry = HRESULT(STDAPICALLTYPE*)();
    FARPROC proc = GetProcAddress(dll, "DllUnregisterServer");
    Entry unregister;
    static_assert(sizeof unregister == sizeof proc);
    // Copies the bits of the generic pointer into the typed one. A missing export stays null and
    // is skipped by the next test.
    __builtin_memcpy(&unregister, &proc, sizeof proc);
    if (unregister) unregister();
    FreeLibrary(dll);
  }
  SetErrorMode(mode);
}

// The order matters. The use count is settled first, so a file others still need keeps its font
// entry and its COM registration. Font and server are released next, while the file still exists,
// and the deletion comes last.
void RemoveFile(RemovalRun& run, const wchar_t* path, uint8_t flags) {
  // The uninstaller file goes last, and only when it is not left to a setup.
  if (run.uninstaller && SameText(path, run.uninstaller)) return;
  bool isFolder = false;
  bool present = Exists(path, &isFolder);
  // A folder entry: the folder pass takes it.
  if (present && isFolder) return;
  // Stands before the test for a missing file: this product's use is given back even when the file
  // itself has already been deleted.
  if ((flags & LogFileShared) && ReleaseSharedFile(path) == SharedCount::Kept) return;
  if (!present) return;
  if (flags & LogFileFont) RemoveFont(run, path);
  if (flags & LogFileComServer) UnregisterServer(path);
  DeleteOrSchedule(run, path);
}

// ---------------------------------------------------------------------------
// Removal items

bool RegistryRoot(uint32_t root, HKEY& out) {
  if (!IsUninstallRegistryRoot(root)) return false;
  // Predefined roots are sign-extended 32-bit values. In a 64-bit process 0x80000002 has to become
  // 0xFFFFFFFF80000002 to equal HKEY_LOCAL_MACHINE, and the step through LONG does that.
  out = reinterpret_cast<HKEY>(ULONG_PTR(LONG(root)));
  return true;
}

// Deletes subkey of parent with everything below it.
void DeleteKeyTree(HKEY parent, const wchar_t* subkey, unsigned depth) {
  HKEY key;
  // The depth limit bounds the recursion. Below 64 levels children are no longer visited, and as
  // RegDeleteKeyW refuses a key that has subkeys, such a branch stays.
  if (depth < 64 && RegOpenKeyExW(parent, subkey, 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | DELETE,
                                  &key) == ERROR_SUCCESS) {
    // Children first; one that stays is stepped over, so the walk ends.
    for (DWORD index = 0;;) {
      // Room for the longest key name the registry allows, 255 characters, and its final zero.
      // Each recursion level holds one such buffer on the stack.
      wchar_t child[256];
      DWORD chars = 256;
      LONG rc = RegEnumKeyExW(key, index, child, &chars, nullptr, nullptr, nullptr, nullptr);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (rc == ERROR_SUCCESS) {
        DeleteKeyTree(key, child, depth + 1);
        HKEY still;
        if (RegOpenKeyExW(key, child, 0, KEY_READ, &still) != ERROR_SUCCESS) continue;
        RegCloseKey(still);
      }
      ++index;
    }
    RegCloseKey(key);
  }
  // Also tried when the key could not be opened for listing; a key without subkeys can still go
  // this way.
  RegDeleteKeyW(parent, subkey);
}

void RemoveRegistryItem(uint16_t id, const ByteView& body) {
  RemoveRegistryView item;
  HKEY root;
  wchar_t key[kPathChars], value[kPathChars];
  key[0] = value[0] = 0;
  if (!ReadRemoveRegistry(id, body.data, body.size, item).ok() || !RegistryRoot(item.root, root) ||
      !AppendLogText(key, kPathChars, item.key))
    return;
  if (id == RemoveRegistryKeyId) {
    DeleteKeyTree(root, key, 0);
    LogLine(L"Registry key removed: %s", key);
    return;
  }
  // Only the value goes here; the key that held it stays, even when this leaves it empty.
  if (!AppendLogText(value, kPathChars, item.valueName)) return;
  HKEY k;
  if (RegOpenKeyExW(root, key, 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return;
  if (RegDeleteValueW(k, value) == ERROR_SUCCESS) LogLine(L"Registry value removed: %s, %s", key, value);
  RegCloseKey(k);
}

// Works on one folder and does not enter subfolders. The folder itself stays; it goes in the
// folder pass of RemoveGroup if the log has an entry for it or in it.
void RemoveMatchingFiles(RemovalRun& run, const ByteView& body) {
  RemoveFilesView item;
  wchar_t folder[kPathChars], mask[kPathChars], pattern[kPathChars], path[kPathChars];
  mask[0] = 0;
  if (!ReadRemoveFiles(body.data, body.size, item).ok() || !ResolveFolder(run, item.folder, folder) ||
      !AppendLogText(mask, kPathChars, item.mask) || !JoinPath(pattern, kPathChars, folder, mask))
    return;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // The search also matches short names; only the long name counts.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !MatchesMask(found.cFileName, mask)) continue;
    if (JoinPath(path, kPathChars, folder, found.cFileName)) DeleteOrSchedule(run, path);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

void RemoveItems(RemovalRun& run, const LogGroupView& group) {
  ByteView v = group.uninstallData;
  ChunkHeader h;
  // Ends at the first header that cannot be read or whose length runs past the data. CountItems
  // uses the same conditions, so both see the same items.
  while (v.Remaining() && ReadLogSectionHeader(v, h) && h.length <= v.Remaining()) {
    ByteView body = v.Sub(size_t(h.length));
    if (!(h.flags & ChunkFlags::Compressed)) {
      if (h.id == RemoveRegistryKeyId || h.id == RemoveRegistryValueId)
        RemoveRegistryItem(h.id, body);
      else if (h.id == RemoveFilesId)
        RemoveMatchingFiles(run, body);
    }
    // Compressed and unknown items are passed over but still counted, as CountItems counts them
    // too.
    Step(run);
  }
}

unsigned CountItems(const LogGroupView& group) {
  unsigned n = 0;
  ByteView v = group.uninstallData;
  ChunkHeader h;
  while (v.Remaining() && ReadLogSectionHeader(v, h) && h.length <= v.Remaining()) {
    v.Skip(size_t(h.length));
    ++n;
  }
  return n;
}

// ---------------------------------------------------------------------------
// Groups

// The groups of the log, oldest first, in a heap block of log.groupCount.
LogGroupView* ListGroups(const UninstallLogView& log) {
  // All or nothing: one unreadable group gives null, and the callers then treat the log as having
  // no groups. The caller releases the block.
  auto* groups = static_cast<LogGroupView*>(Allocate(sizeof(LogGroupView) * log.groupCount));
  if (!groups) return nullptr;
  size_t cursor = log.firstGroup;
  for (uint32_t i = 0; i < log.groupCount; ++i) {
    if (!NextLogGroup(log, cursor, groups[i])) {
      Release(groups);
      return nullptr;
    }
  }
  return groups;
}

// Undoes one installation. Folders come last because shortcuts, files and removal items can each
// leave files in them until then. If there is no memory for the entries, the files still go and
// only the folder pass is dropped.
void RemoveGroup(RemovalRun& run, const LogGroupView& group) {
  RemoveShortcuts(run, group);

  // Files in log order; their entries are kept for the folder pass.
  LogSectionReader r(group.files);
  // At least one entry is asked for, so a group without files does not request an empty block and
  // null means out of memory.
  auto* entries =
      static_cast<LogFileEntryView*>(Allocate(sizeof(LogFileEntryView) * (r.count ? r.count : 1)));
  uint32_t n = 0;
  wchar_t path[kPathChars];
  LogFileEntryView e;
  while (r.Next(e)) {
    if (entries) entries[n++] = e;
    if (EntryPath(run, e.folder, e.name, path)) RemoveFile(run, path, e.flags);
    Step(run);
  }

  RemoveItems(run, group);

  // Folders in reverse log order, each only when empty: the folders the
  // install created, and below the uninstaller's folder the subfolders that
  // held its files.
  for (uint32_t i = n; entries && i-- > 0;) {
    // Handles an entry that is a folder itself, which RemoveFile passed over. Going backwards, a
    // subfolder logged after its parent is removed before it, so the parent can be empty in its
    // turn.
    bool isFolder = false;
    if (EntryPath(run, entries[i].folder, entries[i].name, path) && Exists(path, &isFolder) && isFolder)
      RemoveEmptyFolder(run, path);
    if (!ResolveFolder(run, entries[i].folder, path)) continue;
    // Climbs from the folder that held the entry. For ".\bin\x64" with the base C:\App it tries
    // C:\App\bin\x64, then C:\App\bin, and stops at C:\App. Folders elsewhere are not climbed;
    // they go only through entries of their own.
    while (IsBelow(path, run.base)) {
      if (Exists(path, &isFolder) && (!isFolder || !RemoveEmptyFolder(run, path))) break;
      if (!CutToParent(path)) break;
    }
  }
  Release(entries);
}

}  // namespace

bool ScheduleAtRestart(RemovalRun& run, const wchar_t* path) {
  run.leftForRestart = true;
  if (!MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
    LogLine(L"Could not be removed, now or at the next restart: %s", path);
    return false;
  }
  LogLine(L"Removed at the next restart (in use now): %s", path);
  // Only an accepted path is remembered. A folder holding something the restart will not take must
  // not be scheduled on its account. The restart works through its deletions in the order they
  // were scheduled, so contents have to come before their folder.
  Remember(run.pending, path);
  return true;
}

// True also for a file that did not exist. False covers both a scheduled file and one that could
// not even be scheduled; run.leftForRestart is set in either case.
bool DeleteOrSchedule(RemovalRun& run, const wchar_t* path) {
  DWORD a = GetFileAttributesW(path);
  if (a == INVALID_FILE_ATTRIBUTES) return true;
  // DeleteFileW refuses read-only files, so the attribute goes first.
  if (a & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(path, (a & ~DWORD(FILE_ATTRIBUTE_READONLY)) | FILE_ATTRIBUTE_NORMAL);
  if (DeleteFileW(path)) {
    LogLine(L"File removed: %s", path);
    return true;
  }
  // Read before anything else is called, as a later call could replace it. A file that vanished
  // since the first look counts as removed.
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
  ScheduleAtRestart(run, path);
  return false;
}

// RemoveDirectoryW itself refuses a folder with contents, so there is no separate test for
// emptiness. A missing folder answers true, which lets the callers go on to its parent. A
// scheduled folder joins run.pending, so its parent can be recognized as waiting too.
bool RemoveEmptyFolder(RemovalRun& run, const wchar_t* path) {
  DWORD a = GetFileAttributesW(path);
  if (a == INVALID_FILE_ATTRIBUTES) return true;
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path, a & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (RemoveDirectoryW(path)) {
    LogLine(L"Folder removed: %s", path);
    return true;
  }
  // Empty once the restart has taken what waits inside: it goes then too.
  if (WaitsInside(run.pending, path)) return ScheduleAtRestart(run, path);
  // The folder stays, so it gets its read-only attribute back.
  if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path, a);
  return false;
}

namespace {

// Everything in folder waits for the restart (so the folder is empty then).
bool HoldsOnlyPending(const RemovalRun& run, const wchar_t* folder) {
  wchar_t pattern[kPathChars], entry[kPathChars];
  // Only direct entries are compared. A waiting subfolder is enough by its own path, since it is
  // in the list as well.
  if (!JoinPath(pattern, kPathChars, folder, L"*")) return false;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  // Stays true for a folder with no entries besides "." and "..". One entry that is not in the
  // list, or whose path is too long, ends the search with false.
  bool only = true;
  do {
    const wchar_t* n = found.cFileName;
    if (n[0] == L'.' && (!n[1] || (n[1] == L'.' && !n[2]))) continue;
    bool pending = false;
    if (JoinPath(entry, kPathChars, folder, n))
      for (size_t i = 0; i < run.pending.count && !pending; ++i) pending = SameText(entry, run.pending.paths[i]);
    only = pending;
  } while (only && FindNextFileW(find, &found));
  FindClose(find);
  return only;
}

}  // namespace

// Starts at the parent of folder, not at folder itself, and expects that one to be gone or
// scheduled already. If it was scheduled, its parent is not empty yet, and HoldsOnlyPending finds
// the folder in run.pending and lets the parent be scheduled behind it.
void RemoveEmptyParents(RemovalRun& run, const wchar_t* folder) {
  wchar_t path[kPathChars];
  if (!Copy(path, kPathChars, folder)) return;
  while (CutToParent(path)) {
    bool driveRoot = Length(path) == 3 && path[1] == L':';
    if (driveRoot || IsShellFolder(path)) return;
    bool isFolder = false;
    if (!Exists(path, &isFolder)) continue;
    if (!isFolder) return;
    if (RemoveDirectoryW(path)) {
      LogLine(L"Folder removed: %s", path);
      continue;
    }
    if (!HoldsOnlyPending(run, path) || !ScheduleAtRestart(run, path)) return;
  }
}

// Has to match the calls of Step: one per file entry, shortcut entry and removal item. A log with
// 12 files, 2 shortcuts and 3 items gives 18 with the final step.
unsigned CountRemovalSteps(const UninstallerFile& file) {
  unsigned steps = 1;  // the uninstall entry and the uninstaller itself
  LogGroupView* groups = ListGroups(file.log);
  if (!groups) return steps;
  for (uint32_t i = 0; i < file.log.groupCount; ++i) {
    steps += LogSectionReader(groups[i].files).count + CountItems(groups[i]);
    if (groups[i].hasShortcuts) steps += LogSectionReader(groups[i].shortcuts).count;
  }
  Release(groups);
  return steps;
}

// buffer doubles as the work area for each path tried. Both loops stop at the first hit, so it
// still holds that file on return.
bool FindFileInUse(RemovalRun& run, wchar_t* buffer) {
  LogGroupView* groups = ListGroups(run.file->log);
  if (!groups) return false;
  bool found = false;
  for (uint32_t g = 0; g < run.file->log.groupCount && !found; ++g) {
    LogSectionReader r(groups[g].files);
    LogFileEntryView e;
    while (!found && r.Next(e)) {
      bool isFolder = false;
      if (!(e.flags & LogFileOverwriteMode2) || !EntryPath(run, e.folder, e.name, buffer) ||
          !Exists(buffer, &isFolder) || isFolder)
        continue;
      // Open with no sharing: any other open of the file refuses it.
      HANDLE f = CreateFileW(buffer, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (f != INVALID_HANDLE_VALUE) {
        CloseHandle(f);
        continue;
      }
      // Only sharing and lock errors mean that the file is in use. A refusal for lack of rights,
      // for example, does not count.
      DWORD error = GetLastError();
      found = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    }
  }
  Release(groups);
  if (!found) buffer[0] = 0;
  return found;
}

// The log can only be read forwards, so the groups are listed first and then taken from the end.
// run.base must be set before this, because relative folders are resolved against it.
void RemoveLoggedItems(RemovalRun& run) {
  LogGroupView* groups = ListGroups(run.file->log);
  if (!groups) return;
  for (uint32_t g = run.file->log.groupCount; g-- > 0;) RemoveGroup(run, groups[g]);
  Release(groups);
}

namespace {

// The long form of an existing path, or the path as it is.
void LongForm(const wchar_t* path, wchar_t* out) {
  // The result is 0 on failure, such as a file that no longer exists, and the size needed when the
  // buffer is too small. Both cases fall back to the path as given.
  DWORD n = GetLongPathNameW(path, out, kPathChars);
  if (n == 0 || n >= kPathChars) Copy(out, kPathChars, path);
}

// value is path in double quotes, as the setup registers it.
bool NamesUninstaller(const wchar_t* value, const wchar_t* quoted, const wchar_t* longForm) {
  if (SameText(value, quoted)) return true;
  size_t n = Length(value);
  // The last character must be the closing quote, so a command with switches after the path does
  // not match. The path without its quotes must also leave room for the final zero.
  if (n < 3 || value[0] != L'"' || value[n - 1] != L'"' || n - 2 >= kPathChars) return false;
  wchar_t path[kPathChars], other[kPathChars];
  // Copies what stands between the quotes: of the six characters "C:\a" with its quotes, the
  // middle four.
  for (size_t i = 0; i + 2 < n; ++i) path[i] = value[i + 1];
  path[n - 2] = 0;
  if (!IsAbsolutePath(path)) return false;
  LongForm(path, other);
  return SameText(other, longForm);
}

}  // namespace

// Best called while the uninstaller file still exists. Once it is gone, LongForm cannot expand a
// short path, and only entries spelled the same way are found.
void RemoveUninstallEntries(const wchar_t* uninstaller) {
  wchar_t quoted[kPathChars + 2], longForm[kPathChars];
  if (!Copy(quoted, kPathChars + 2, L"\"") || !Append(quoted, kPathChars + 2, uninstaller) ||
      !Append(quoted, kPathChars + 2, L"\""))
    return;
  LongForm(uninstaller, longForm);
  const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
  for (HKEY root : roots) {
    HKEY list;
    if (RegOpenKeyExW(root, kUninstallKey, 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &list) !=
        ERROR_SUCCESS)
      continue;
    for (DWORD index = 0;;) {
      wchar_t name[256];
      DWORD chars = 256;
      LONG rc = RegEnumKeyExW(list, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      // Moves on at once, so each continue below goes to the next key. A deleted entry takes the
      // step back at the end of the loop.
      ++index;
      if (rc != ERROR_SUCCESS) continue;
      HKEY product;
      if (RegOpenKeyExW(list, name, 0, KEY_QUERY_VALUE, &product) != ERROR_SUCCESS) continue;
      wchar_t value[kPathChars + 3];
      DWORD type = 0, bytes = sizeof(value) - sizeof(wchar_t);
      bool ours = RegQueryValueExW(product, L"UninstallString", nullptr, &type,
                                   reinterpret_cast<BYTE*>(value), &bytes) == ERROR_SUCCESS &&
                  (type == REG_SZ || type == REG_EXPAND_SZ);
      // Closed before any deletion, since a deleted key lingers until its last handle is closed.
      RegCloseKey(product);
      if (!ours) continue;
      value[bytes / sizeof(wchar_t)] = 0;
      if (!NamesUninstaller(value, quoted, longForm)) continue;
      DeleteKeyTree(list, name, 0);
      // Gone: the next key now has this index.
      HKEY still;
      if (RegOpenKeyExW(list, name, 0, KEY_READ, &still) == ERROR_SUCCESS)
        RegCloseKey(still);
      else
        --index;
    }
    RegCloseKey(list);
  }
}

void AnnounceFontChange(const RemovalRun& run) {
  if (!run.fontsChanged) return;
  DWORD_PTR result = 0;
  // The limit of 1000 ms applies to each window in turn, not to the broadcast as a whole.
  SendMessageTimeoutW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 1000, &result);
}

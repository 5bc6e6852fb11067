// Variables: the value of each name, the special folders with their fallbacks,
// and ExpandVariables over the pure scanner.
#include "base/variables.h"

#include <cstring>

#include "base/memory.h"
#include "base/pathtext.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"

static_assert(kUserInfoBlockBytes == size_t(kUserInfoBytes), "the block start-up allocates");
static_assert(kVariableValueChars == size_t(kPathChars), "a value fits a path buffer");

namespace {

constexpr size_t kFolderChars = kPathCapacity;

bool failWorkArea;

// Copies at most capacity - 1 characters and terminates.
size_t CopyWide(wchar_t* out, const wchar_t* text, size_t capacity) {
  size_t n = Length(text);
  if (n > capacity - 1) n = capacity - 1;
  if (n) std::memmove(out, text, n * sizeof(wchar_t));
  out[n] = 0;
  return n;
}

// The answer of a call that fills a folder buffer: its length, 0 on failure,
// or the size it would need when the buffer is too small. Either failure
// leaves nothing usable.
bool FolderCallSucceeded(wchar_t* buffer, UINT length) {
  if (length == 0 || length >= kFolderChars) {
    buffer[0] = 0;
    return false;
  }
  buffer[length] = 0;
  return true;
}

bool WindowsFolder(wchar_t* buffer) {
  return FolderCallSucceeded(buffer, sysApi.GetWindowsDirectoryW(buffer, kFolderChars));
}

// The Windows folder, a backslash unless it ends in one, then tail.
bool WindowsFolderWith(wchar_t* buffer, const wchar_t* tail) {
  return WindowsFolder(buffer) && AppendToFolder(AsText(buffer), AsText(tail), kFolderChars);
}

// A value of the machine's "CurrentVersion" key, read as text whatever its type.
bool MachineFolderValue(wchar_t* buffer, const wchar_t* name) {
  HKEY key = nullptr;
  if (sysApi.RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ,
                           &key) != ERROR_SUCCESS)
    return false;
  // One spare character: a value that fills all 520 bytes comes without a
  // terminator, and is then too long for a path anyway.
  wchar_t value[kFolderChars + 1];
  DWORD bytes = kFolderChars * sizeof(wchar_t);
  DWORD type = 0;
  LONG result = sysApi.RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return false;
  size_t units = bytes / sizeof(wchar_t);
  if (units > kFolderChars) units = kFolderChars;
  value[units] = 0;
  if (Length(value) >= kFolderChars) return false;
  CopyWide(buffer, value, kFolderChars);
  return true;
}

bool CommonFilesFolder(wchar_t* buffer) {
  if (MachineFolderValue(buffer, L"CommonFilesDir")) return true;
  return MachineFolderValue(buffer, L"ProgramFilesDir") &&
         AppendToFolder(AsText(buffer), u"Common Files", kFolderChars);
}

bool Copy(wchar_t* buffer, const wchar_t* text) {
  CopyWide(buffer, text, kFolderChars);
  return true;
}

// The shared profile folder (the parent of the shared documents), or where
// older systems keep it.
bool AllUsersFolder(wchar_t* buffer) {
  if (GetShellFolder(buffer, 46)) {
    CutToContainingFolder(AsText(buffer));
    return true;
  }
  if (!runControl.isNT) return WindowsFolderWith(buffer, L"All Users");
  // The application-data folder lies in the user's profile; its sibling
  // "All Users" is the shared one.
  if (GetShellFolder(buffer, 26) && CutAtLastBackslash(AsText(buffer)) &&
      ReplaceLastComponent(AsText(buffer), u"\\All Users", kFolderChars))
    return true;
  return WindowsFolderWith(buffer, L"Profiles\\All Users");
}

// subPath under the shared profile: the profiles folder is two levels above
// the user's application-data folder.
bool SharedProfileFolder(wchar_t* buffer, const wchar_t* subPath) {
  if (!runControl.isNT) return WindowsFolderWith(buffer, subPath);
  if (GetShellFolder(buffer, 26) && CutAtLastBackslash(AsText(buffer)) &&
      CutAtLastBackslash(AsText(buffer)) && AppendText(AsText(buffer), u"\\", kFolderChars) &&
      AppendText(AsText(buffer), AsText(subPath), kFolderChars))
    return true;
  return WindowsFolderWith(buffer, L"Profiles") && AppendText(AsText(buffer), u"\\", kFolderChars) &&
         AppendText(AsText(buffer), AsText(subPath), kFolderChars);
}

bool AppDataFallback(wchar_t* buffer) {
  return WindowsFolderWith(
      buffer, runControl.isNT ? L"Profiles\\Administrator\\Application Data" : L"Application Data");
}

bool LocalAppDataFallback(wchar_t* buffer) {
  if (runControl.isNT && GetShellFolder(buffer, 26) &&
      ReplaceLastComponent(AsText(buffer), u"\\Local Settings\\Application Data", kFolderChars))
    return true;
  return WindowsFolderWith(buffer, runControl.isNT
                                       ? L"Profiles\\Administrator\\Local Settings\\Application Data"
                                       : L"Application Data");
}

bool UserDirFallback(wchar_t* buffer) {
  if (!runControl.isNT) return WindowsFolder(buffer);
  if (GetShellFolder(buffer, 26) && CutAtLastBackslash(AsText(buffer))) return true;
  return Copy(buffer, L"c:\\");
}

bool ResolveSpecialFolder(wchar_t* buffer, uint32_t id) {
  switch (id) {
    case FolderWindows:
      return WindowsFolder(buffer);
    case FolderSystem:
      return FolderCallSucceeded(buffer, sysApi.GetSystemDirectoryW(buffer, kFolderChars));
    case FolderTemp:
      return FolderCallSucceeded(buffer, sysApi.GetTempPathW(kFolderChars, buffer));
    case FolderProgramFiles:
      return MachineFolderValue(buffer, L"ProgramFilesDir");
    case FolderCommonFiles:
      return CommonFilesFolder(buffer);
    case FolderAllUsers:
      return AllUsersFolder(buffer);
    case 25:
      return GetShellFolder(buffer, 25) || SharedProfileFolder(buffer, L"All Users\\Desktop");
    case 26:
      return GetShellFolder(buffer, 26) || AppDataFallback(buffer);
    case 28:
      return GetShellFolder(buffer, 28) || LocalAppDataFallback(buffer);
    case 35:
      return GetShellFolder(buffer, 35) || SharedProfileFolder(buffer, L"All Users\\Application Data");
    case 40:
      return GetShellFolder(buffer, 40) || UserDirFallback(buffer);
    case 46:
      return GetShellFolder(buffer, 46) || SharedProfileFolder(buffer, L"All Users\\Documents");
    default:
      return GetShellFolder(buffer, int(id));
  }
}

bool SystemFolder(uint32_t id, char16_t* buffer, void*) {
  return GetSpecialFolder(AsWide(buffer), id);
}

void LocalDate(unsigned* year, unsigned* month, unsigned* day, void*) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  *year = now.wYear;
  *month = now.wMonth;
  *day = now.wDay;
}

// The sources as they stand at this moment: nothing is cached between calls.
VariableSources CurrentSources() {
  VariableSources sources = {};
  sources.specialFolder = &SystemFolder;
  sources.localDate = &LocalDate;
  sources.installDir = workBuffers.InstallDir ? AsText(workBuffers.InstallDir) : nullptr;
  sources.packagePath = workBuffers.packagePath ? AsText(workBuffers.packagePath) : nullptr;
  sources.userInfo = workBuffers.userInfo;
  return sources;
}

char16_t* AllocateWorkArea() {
  if (failWorkArea) return nullptr;
  return static_cast<char16_t*>(AllocateBytes(kVariableWorkChars * sizeof(char16_t)));
}

}  // namespace

bool GetShellFolder(wchar_t* buffer, int folder) {
  buffer[0] = 0;
  PIDLIST_ABSOLUTE list = nullptr;
  HRESULT result = SHGetSpecialFolderLocation(nullptr, folder, &list);
  bool ok = result == S_OK && list && sysApi.SHGetPathFromIDListW(list, buffer);
  if (list) {
    // The list belongs to the shell's allocator.
    IMalloc* shellMalloc = nullptr;
    if (SHGetMalloc(&shellMalloc) == S_OK && shellMalloc) {
      shellMalloc->Free(list);
      shellMalloc->Release();
    }
  }
  if (!ok) buffer[0] = 0;
  return ok;
}

bool GetSpecialFolder(wchar_t* buffer, uint32_t id) {
  buffer[0] = 0;
  bool ok = ResolveSpecialFolder(buffer, id);
  if (!ok) buffer[0] = 0;
  return ok;
}

size_t ExpandVariables(wchar_t* destination, const wchar_t* source, size_t capacity) {
  bool fill = destination && capacity > 0;
  char16_t* work = AllocateWorkArea();
  if (!work) {
    // Without a work area the text goes through unexpanded.
    size_t length = Length(source);
    if (fill) CopyWide(destination, source ? source : L"", capacity);
    return length < capacity ? length : capacity;
  }
  VariableSources sources = CurrentSources();
  size_t length =
      ExpandVariableText(work, kVariableWorkChars, AsText(source), &ResolveVariableFromSources, &sources);
  if (fill) {
    size_t n = length < capacity - 1 ? length : capacity - 1;
    std::memcpy(destination, work, n * sizeof(wchar_t));
    destination[n] = 0;
  }
  FreeBytes(work);
  return length;
}

void SetVariableWorkAreaFailureForTests(bool fail) {
  failWorkArea = fail;
}

// The system-call table: its initial contents, the selection at start-up, the
// string conversions, and the forwarders into the version library.
#include "base/sysapi.h"

#include "base/memory.h"
#include "base/syslib.h"
#include "base/wrappers.h"

// The initial table: the wide functions, the narrow wrappers for the two shell
// folder functions (a wide system finds the wide ones at selection), and the
// forwarders into the version library.
#define QF_SYSAPI_INITIAL(kind, wide, narrow) QF_SYSAPI_INITIAL_##kind(wide, narrow),
#define QF_SYSAPI_INITIAL_SAME(wide, narrow) &::wide
#define QF_SYSAPI_INITIAL_RESID(wide, narrow) &::wide
#define QF_SYSAPI_INITIAL_WRAP(wide, narrow) &::wide
#define QF_SYSAPI_INITIAL_WIDE(wide, narrow) &::wide
#define QF_SYSAPI_INITIAL_SHELL(wide, narrow) &::narrow
#define QF_SYSAPI_INITIAL_VERSION(wide, narrow) &::Wide##wide
#define QF_SYSAPI_INITIAL_TABLE \
  { QF_SYSAPI_LIST(QF_SYSAPI_INITIAL) }

// Only addresses: the compiler lays the table out in the image, nothing runs.
SysApi sysApi = QF_SYSAPI_INITIAL_TABLE;
bool wideApi = true;

namespace {
HMODULE shellLibrary;    // loaded at selection on wide systems
HMODULE versionLibrary;  // loaded on the first version-information call
}  // namespace

// The narrow table. A narrow function of the same type is taken as it is (the
// compiler checks the type); one whose texts are resource ids is cast.
#define QF_SYSAPI_NARROW(kind, wide, narrow) table.wide = QF_SYSAPI_NARROW_##kind(wide, narrow);
#define QF_SYSAPI_NARROW_SAME(wide, narrow) &::narrow
#define QF_SYSAPI_NARROW_RESID(wide, narrow) \
  reinterpret_cast<decltype(&::wide)>(reinterpret_cast<void (*)()>(&::narrow))
#define QF_SYSAPI_NARROW_WRAP(wide, narrow) &::narrow
#define QF_SYSAPI_NARROW_WIDE(wide, narrow) &::wide
#define QF_SYSAPI_NARROW_SHELL(wide, narrow) &::narrow
#define QF_SYSAPI_NARROW_VERSION(wide, narrow) &::narrow

void FillNarrowSysApi(SysApi& table) {
  QF_SYSAPI_LIST(QF_SYSAPI_NARROW)
}

void SelectSysApi() {
  OSVERSIONINFOW version = {};
  static_assert(sizeof(version) == 276, "the version record of the wide call");
  version.dwOSVersionInfoSize = sizeof(version);
  wideApi = GetVersionExW(&version) != 0;
  if (!wideApi) {
    FillNarrowSysApi(sysApi);
    return;
  }
  if (!shellLibrary) shellLibrary = LoadSystemLibrary(L"shell32.dll");
  if (!shellLibrary) return;  // the narrow wrappers stay
  if (FARPROC p = GetProcAddress(shellLibrary, "SHGetPathFromIDListW"))
    sysApi.SHGetPathFromIDListW = ProcAs<decltype(&::SHGetPathFromIDListW)>(p);
  if (FARPROC p = GetProcAddress(shellLibrary, "SHBrowseForFolderW"))
    sysApi.SHBrowseForFolderW = ProcAs<decltype(&::SHBrowseForFolderW)>(p);
}

void ReleaseSysApi() {
  if (shellLibrary) {
    // Nothing may keep pointing into a library that is gone.
    FARPROC path = GetProcAddress(shellLibrary, "SHGetPathFromIDListW");
    FARPROC browse = GetProcAddress(shellLibrary, "SHBrowseForFolderW");
    if (path && sysApi.SHGetPathFromIDListW == ProcAs<decltype(&::SHGetPathFromIDListW)>(path))
      sysApi.SHGetPathFromIDListW = &::NarrowSHGetPathFromIDListW;
    if (browse && sysApi.SHBrowseForFolderW == ProcAs<decltype(&::SHBrowseForFolderW)>(browse))
      sysApi.SHBrowseForFolderW = &::NarrowSHBrowseForFolderW;
    FreeLibrary(shellLibrary);
    shellLibrary = nullptr;
  }
  if (versionLibrary) {
    FreeLibrary(versionLibrary);
    versionLibrary = nullptr;
  }
}

void SelectNarrowSysApiForTests() {
  FillNarrowSysApi(sysApi);
  wideApi = false;
}

void ResetSysApiForTests() {
  ReleaseSysApi();
  sysApi = SysApi QF_SYSAPI_INITIAL_TABLE;
  wideApi = true;
}

size_t NarrowLength(const char* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

// Texts handed to the system are far below this; the bound keeps the int
// arithmetic of the conversion calls safe.
constexpr size_t kMaxConvertedText = 0x3FFFFFFF;

// Converts count units of text into out (capacity bytes) in the ANSI code
// page, only with exact equivalents: without best-fit mappings (a full-width
// dot must not become ".", nor a different letter the same one), and failing
// when a character has none (the system would put in the default character).
// Answers the bytes written, 0 on failure (the last error says why).
int ExactNarrow(const wchar_t* text, int count, char* out, int capacity) {
  BOOL usedDefault = FALSE;
  int r = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, count, out, capacity, nullptr, &usedDefault);
  if (r > 0 && usedDefault) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return r;
}

char* NarrowCopyOf(const wchar_t* text, size_t count, size_t* bytes) {
  if (bytes) *bytes = 0;
  if (!text) return nullptr;
  if (count > kMaxConvertedText) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Two bytes per unit cover every double-byte code page.
  char* copy = static_cast<char*>(AllocateBytes(2 * count + 2));
  if (!copy) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  int r = 0;
  if (count > 0) {
    r = ExactNarrow(text, int(count), copy, int(2 * count + 1));
    if (r == 0) {
      // A character without an equivalent in the code page (or a code page
      // that needs more than two bytes a unit): no copy rather than a wrong
      // one.
      FreeBytes(copy);
      return nullptr;
    }
  }
  copy[r] = 0;
  if (bytes) *bytes = size_t(r);
  return copy;
}

char* ToNarrowCopy(const wchar_t* text) {
  return NarrowCopyOf(text, Length(text), nullptr);
}

void ReleaseNarrowCopy(char*& text) {
  FreeBytes(text);
  text = nullptr;
}

size_t NarrowToWide(wchar_t* destination, size_t capacity, const char* text, size_t count) {
  if (!destination || capacity == 0) return 0;
  if (!text || count == 0 || count > kMaxConvertedText || capacity > kMaxConvertedText) {
    destination[0] = 0;
    return 0;
  }
  int r = MultiByteToWideChar(CP_ACP, 0, text, int(count), destination, int(capacity - 1));
  size_t written = r > 0 ? size_t(r) : 0;
  if (r == 0) {
    // Too long for the destination: convert it whole elsewhere and cut.
    int needed = MultiByteToWideChar(CP_ACP, 0, text, int(count), nullptr, 0);
    wchar_t* whole =
        needed > 0 ? static_cast<wchar_t*>(AllocateBytes(size_t(needed) * sizeof(wchar_t))) : nullptr;
    if (whole) {
      int all = MultiByteToWideChar(CP_ACP, 0, text, int(count), whole, needed);
      written = all > 0 ? size_t(all) : 0;
      if (written > capacity - 1) written = capacity - 1;
      // Never leave half of a surrogate pair at the end.
      if (written > 0 && whole[written - 1] >= 0xD800 && whole[written - 1] < 0xDC00) --written;
      for (size_t i = 0; i < written; ++i) destination[i] = whole[i];
      FreeBytes(whole);
    }
  }
  destination[written] = 0;
  return written;
}

void ToWideInto(wchar_t* destination, const char* narrowText, size_t capacity) {
  if (!destination || !narrowText) return;
  NarrowToWide(destination, capacity, narrowText, NarrowLength(narrowText));
}

void ToNarrowInto(char* destination, const wchar_t* text, size_t capacity) {
  if (!destination || !text || capacity == 0) return;
  size_t n = Length(text);
  int r = 0;
  if (n > 0 && n <= kMaxConvertedText && capacity <= kMaxConvertedText) {
    r = ExactNarrow(text, int(n), destination, int(capacity - 1));
    if (r == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      // Too long: convert it whole and cut at a character boundary.
      char* whole = ToNarrowCopy(text);
      size_t length = NarrowLength(whole);
      size_t cut = 0;
      while (cut < length) {
        size_t step = (IsDBCSLeadByte(BYTE(whole[cut])) && cut + 1 < length) ? 2 : 1;
        if (cut + step > capacity - 1) break;
        cut += step;
      }
      for (size_t i = 0; i < cut; ++i) destination[i] = whole[i];
      r = int(cut);
      ReleaseNarrowCopy(whole);
    }
  }
  destination[r] = 0;
}

// The version library. It is not a library that the loader always takes from
// the system folder, so it is not linked to the program (the loader would look
// next to the program first) but loaded from the system folder when needed.

FARPROC VersionLibraryProc(const char* name) {
  if (!versionLibrary) versionLibrary = LoadSystemLibrary(L"version.dll");
  if (!versionLibrary) return nullptr;
  FARPROC proc = GetProcAddress(versionLibrary, name);
  if (!proc) SetLastError(ERROR_PROC_NOT_FOUND);
  return proc;
}

DWORD WINAPI WideVerFindFileW(DWORD flags, LPWSTR fileName, LPWSTR windowsFolder, LPWSTR appFolder,
                              LPWSTR currentFolder, PUINT currentLength, LPWSTR destFolder,
                              PUINT destLength) {
  auto call = ProcAs<decltype(&::VerFindFileW)>(VersionLibraryProc("VerFindFileW"));
  if (call)
    return call(flags, fileName, windowsFolder, appFolder, currentFolder, currentLength, destFolder,
                destLength);
  if (currentFolder && currentLength && *currentLength) currentFolder[0] = 0;
  if (destFolder && destLength && *destLength) destFolder[0] = 0;
  return 0;
}

DWORD WINAPI WideGetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) {
  auto call = ProcAs<decltype(&::GetFileVersionInfoSizeW)>(VersionLibraryProc("GetFileVersionInfoSizeW"));
  return call ? call(fileName, handle) : 0;
}

BOOL WINAPI WideGetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD length, LPVOID data) {
  auto call = ProcAs<decltype(&::GetFileVersionInfoW)>(VersionLibraryProc("GetFileVersionInfoW"));
  return call ? call(fileName, handle, length, data) : FALSE;
}

BOOL WINAPI WideVerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, PUINT length) {
  auto call = ProcAs<decltype(&::VerQueryValueW)>(VersionLibraryProc("VerQueryValueW"));
  return call ? call(block, subBlock, value, length) : FALSE;
}

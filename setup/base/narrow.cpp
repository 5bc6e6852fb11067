// The narrow wrappers: on 9x-family systems they stand in for the wide
// functions, converting UTF-16 texts to the ANSI code page on the way in and
// back to UTF-16 on the way out.
//
// Every text argument is copied separately; an absent text stays absent, and
// numbers and records are passed unchanged unless noted. When a copy cannot be
// made the wrapper fails the way the wide function would, without calling the
// system. Paths that the system returns arrive in local buffers of 260 bytes.
#include "base/memory.h"
#include "base/pathtext.h"
#include "base/wrappers.h"

namespace {

// One text argument as a narrow copy. Names that may be an atom or a resource
// id (MAKEINTRESOURCE) instead of a text pass unchanged when mayBeId is set.
class NarrowArg {
 public:
  explicit NarrowArg(const wchar_t* text, bool mayBeId = false) {
    if (mayBeId && IS_INTRESOURCE(text)) {
      value_ = reinterpret_cast<const char*>(text);
      return;
    }
    copy_ = ToNarrowCopy(text);
    value_ = copy_;
    failed_ = text && !copy_;
  }
  ~NarrowArg() { ReleaseNarrowCopy(copy_); }
  NarrowArg(const NarrowArg&) = delete;
  NarrowArg& operator=(const NarrowArg&) = delete;

  // The copy, or null when the text was absent.
  char* text() const { return copy_; }
  // The copy or the id as the system's narrow functions take a name.
  const char* name() const { return value_; }
  // A text was given but no copy could be made.
  bool failed() const { return failed_; }

 private:
  char* copy_ = nullptr;
  const char* value_ = nullptr;
  bool failed_ = false;
};

// The registry's answer for a text that could not be copied: the reason the
// copy set (no memory, or a character without an equivalent in the code page).
LONG CopyFailure() {
  DWORD error = GetLastError();
  return error == ERROR_NO_UNICODE_TRANSLATION ? LONG(error) : LONG(ERROR_NOT_ENOUGH_MEMORY);
}

// A narrow buffer on the process heap, released at the end of the scope.
class NarrowBuffer {
 public:
  explicit NarrowBuffer(size_t bytes) : data_(static_cast<char*>(AllocateBytes(bytes))) {
    if (data_) data_[0] = 0;
  }
  ~NarrowBuffer() { FreeBytes(data_); }
  NarrowBuffer(const NarrowBuffer&) = delete;
  NarrowBuffer& operator=(const NarrowBuffer&) = delete;
  char* get() const { return data_; }

 private:
  char* data_;
};

// A path the system returns into a fixed 260-byte buffer.
struct NarrowPath {
  char text[kPathCapacity] = {};
};

// Converts a narrow result of count bytes into the caller's buffer (empty when
// count is 0 or the result did not fit into 260 bytes).
void PathResultInto(wchar_t* destination, size_t capacity, const char* narrow, size_t count) {
  if (!destination || capacity == 0) return;
  if (count == 0 || count >= kPathCapacity)
    destination[0] = 0;
  else
    NarrowToWide(destination, capacity, narrow, count);
}

// Shared by GetClassNameW and GetDlgItemTextW: a narrow buffer of capacity + 1
// bytes, the narrow call with capacity - 1, the result cut at capacity - 1.
template <typename Call>
int TextQueryInto(wchar_t* destination, int capacity, Call call) {
  if (!destination || capacity <= 0) return 0;
  NarrowBuffer narrow(size_t(capacity) + 1);
  if (!narrow.get()) {
    destination[0] = 0;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  int n = call(narrow.get(), capacity - 1);
  narrow.get()[capacity - 1] = 0;
  ToWideInto(destination, narrow.get(), size_t(capacity));
  return n;
}

// Length of a narrow text in a fixed field that need not be terminated.
size_t FieldLength(const char* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n]) ++n;
  return n;
}

void CopyFindData(const WIN32_FIND_DATAA& from, WIN32_FIND_DATAW* to) {
  to->dwFileAttributes = from.dwFileAttributes;
  to->ftCreationTime = from.ftCreationTime;
  to->ftLastAccessTime = from.ftLastAccessTime;
  to->ftLastWriteTime = from.ftLastWriteTime;
  to->nFileSizeHigh = from.nFileSizeHigh;
  to->nFileSizeLow = from.nFileSizeLow;
  to->dwReserved0 = from.dwReserved0;
  to->dwReserved1 = from.dwReserved1;
  NarrowToWide(to->cFileName, MAX_PATH, from.cFileName, FieldLength(from.cFileName, MAX_PATH));
  NarrowToWide(to->cAlternateFileName, 14, from.cAlternateFileName, FieldLength(from.cAlternateFileName, 14));
}

// Converts a narrow output into the caller's buffer of *length characters and
// reports the length the whole text needs, terminator included, the way the
// version functions do. Answers false when the buffer was too small.
bool VersionOutputInto(wchar_t* destination, PUINT length, const char* narrow) {
  if (!length) return true;
  int needed = MultiByteToWideChar(CP_ACP, 0, narrow, -1, nullptr, 0);
  if (needed <= 0) needed = 1;
  bool fits = UINT(needed) <= *length;
  if (destination && *length) ToWideInto(destination, narrow, *length);
  *length = UINT(needed);
  return fits;
}

}  // namespace

ATOM WINAPI NarrowRegisterClassW(const WNDCLASSW* windowClass) {
  if (!windowClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  NarrowArg className(windowClass->lpszClassName, true);
  if (className.failed()) return 0;
  WNDCLASSA narrow;
  narrow.style = windowClass->style;
  narrow.lpfnWndProc = windowClass->lpfnWndProc;
  narrow.cbClsExtra = windowClass->cbClsExtra;
  narrow.cbWndExtra = windowClass->cbWndExtra;
  narrow.hInstance = windowClass->hInstance;
  narrow.hIcon = windowClass->hIcon;
  narrow.hCursor = windowClass->hCursor;
  narrow.hbrBackground = windowClass->hbrBackground;
  narrow.lpszMenuName = reinterpret_cast<LPCSTR>(windowClass->lpszMenuName);  // a resource id
  narrow.lpszClassName = className.name();
  return RegisterClassA(&narrow);
}

int WINAPI NarrowGetClassNameW(HWND window, LPWSTR name, int capacity) {
  return TextQueryInto(name, capacity, [&](char* narrow, int n) { return GetClassNameA(window, narrow, n); });
}

HWND WINAPI NarrowCreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                                  int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                  LPVOID parameter) {
  NarrowArg narrowClass(className, true);
  NarrowArg narrowName(windowName);
  if (narrowClass.failed() || narrowName.failed()) return nullptr;
  return CreateWindowExA(exStyle, narrowClass.name(), narrowName.text(), style, x, y, width, height, parent,
                         menu, instance, parameter);
}

HWND WINAPI NarrowFindWindowW(LPCWSTR className, LPCWSTR windowName) {
  NarrowArg narrowClass(className, true);
  NarrowArg narrowName(windowName);
  if (narrowClass.failed() || narrowName.failed()) return nullptr;
  return FindWindowA(narrowClass.name(), narrowName.text());
}

HFONT WINAPI NarrowCreateFontIndirectW(const LOGFONTW* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGFONTA narrow;
  narrow.lfHeight = font->lfHeight;
  narrow.lfWidth = font->lfWidth;
  narrow.lfEscapement = font->lfEscapement;
  narrow.lfOrientation = font->lfOrientation;
  narrow.lfWeight = font->lfWeight;
  narrow.lfItalic = font->lfItalic;
  narrow.lfUnderline = font->lfUnderline;
  narrow.lfStrikeOut = font->lfStrikeOut;
  narrow.lfCharSet = font->lfCharSet;
  narrow.lfOutPrecision = font->lfOutPrecision;
  narrow.lfClipPrecision = font->lfClipPrecision;
  narrow.lfQuality = font->lfQuality;
  narrow.lfPitchAndFamily = font->lfPitchAndFamily;
  // The face name need not be terminated inside its 32 characters.
  wchar_t face[LF_FACESIZE + 1];
  for (size_t i = 0; i < LF_FACESIZE; ++i) face[i] = font->lfFaceName[i];
  face[LF_FACESIZE] = 0;
  ToNarrowInto(narrow.lfFaceName, face, LF_FACESIZE);
  return CreateFontIndirectA(&narrow);
}

int WINAPI NarrowDrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  // A given count is in UTF-16 units and the text need not end there: convert
  // exactly those units and hand the system their length in bytes.
  size_t bytes = 0;
  char* copy = count < 0 ? ToNarrowCopy(text) : NarrowCopyOf(text, size_t(count), &bytes);
  if (!copy) return 0;
  // A changed text could not reach the caller's buffer, and the copy has no
  // room for the additions.
  int r = DrawTextA(dc, copy, count < 0 ? -1 : int(bytes), rect, format & ~UINT(DT_MODIFYSTRING));
  ReleaseNarrowCopy(copy);
  return r;
}

int WINAPI NarrowGetTextFaceW(HDC dc, int capacity, LPWSTR face) {
  char narrow[2 * LF_FACESIZE];
  int n = GetTextFaceA(dc, sizeof narrow, narrow);
  if (n <= 0 || !face || capacity <= 0) return n;
  ToWideInto(face, narrow, size_t(capacity));
  return int(Length(face)) + 1;
}

BOOL WINAPI NarrowSetWindowTextW(HWND window, LPCWSTR text) {
  NarrowArg narrow(text);
  if (narrow.failed()) return FALSE;
  return SetWindowTextA(window, narrow.text());
}

BOOL WINAPI NarrowSetDlgItemTextW(HWND dialog, int item, LPCWSTR text) {
  NarrowArg narrow(text);
  if (narrow.failed()) return FALSE;
  return SetDlgItemTextA(dialog, item, narrow.text());
}

UINT WINAPI NarrowGetDlgItemTextW(HWND dialog, int item, LPWSTR text, int capacity) {
  return UINT(TextQueryInto(
      text, capacity, [&](char* narrow, int n) { return int(GetDlgItemTextA(dialog, item, narrow, n)); }));
}

HANDLE WINAPI NarrowCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE templateFile) {
  NarrowArg narrow(name);
  if (narrow.failed()) return INVALID_HANDLE_VALUE;
  return CreateFileA(narrow.text(), access, share, security, disposition, flags, templateFile);
}

BOOL WINAPI NarrowDeleteFileW(LPCWSTR name) {
  NarrowArg narrow(name);
  if (narrow.failed()) return FALSE;
  return DeleteFileA(narrow.text());
}

BOOL WINAPI NarrowMoveFileW(LPCWSTR from, LPCWSTR to) {
  NarrowArg narrowFrom(from);
  NarrowArg narrowTo(to);
  if (narrowFrom.failed() || narrowTo.failed()) return FALSE;
  return MoveFileA(narrowFrom.text(), narrowTo.text());
}

DWORD WINAPI NarrowGetFileAttributesW(LPCWSTR name) {
  NarrowArg narrow(name);
  if (narrow.failed()) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesA(narrow.text());
}

BOOL WINAPI NarrowSetFileAttributesW(LPCWSTR name, DWORD attributes) {
  NarrowArg narrow(name);
  if (narrow.failed()) return FALSE;
  return SetFileAttributesA(narrow.text(), attributes);
}

BOOL WINAPI NarrowCreateProcessW(LPCWSTR application, LPWSTR commandLine,
                                 LPSECURITY_ATTRIBUTES processSecurity, LPSECURITY_ATTRIBUTES threadSecurity,
                                 BOOL inheritHandles, DWORD flags, LPVOID environment, LPCWSTR currentFolder,
                                 LPSTARTUPINFOW startup, LPPROCESS_INFORMATION process) {
  NarrowArg narrowApplication(application);
  NarrowArg narrowCommand(commandLine);
  NarrowArg narrowFolder(currentFolder);
  if (narrowApplication.failed() || narrowCommand.failed() || narrowFolder.failed()) return FALSE;
  // The start-up record has the same layout in both families; its texts are
  // left empty by the callers.
  return CreateProcessA(narrowApplication.text(), narrowCommand.text(), processSecurity, threadSecurity,
                        inheritHandles, flags, environment, narrowFolder.text(),
                        reinterpret_cast<LPSTARTUPINFOA>(startup), process);
}

LONG WINAPI NarrowRegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  NarrowArg narrow(subKey);
  if (narrow.failed()) return CopyFailure();
  return RegOpenKeyExA(key, narrow.text(), options, access, result);
}

LONG WINAPI NarrowRegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR, DWORD options,
                                  REGSAM access, const LPSECURITY_ATTRIBUTES security, PHKEY result,
                                  LPDWORD disposition) {
  NarrowArg narrow(subKey);
  if (narrow.failed()) return CopyFailure();
  return RegCreateKeyExA(key, narrow.text(), reserved, nullptr, options, access, security, result,
                         disposition);
}

LONG WINAPI NarrowRegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                   LPDWORD size) {
  NarrowArg narrowName(valueName);
  if (narrowName.failed()) return CopyFailure();
  if (data && size) {
    DWORD narrowType = 0;
    DWORD narrowSize = 0;
    LONG r = RegQueryValueExA(key, narrowName.text(), reserved, &narrowType, nullptr, &narrowSize);
    if (r == ERROR_SUCCESS && (narrowType == REG_SZ || narrowType == REG_EXPAND_SZ)) {
      // Each narrow byte becomes at most one UTF-16 unit.
      if (*size < 2 * narrowSize) {
        *size = 2 * narrowSize;
        return ERROR_MORE_DATA;
      }
      NarrowBuffer narrow(size_t(narrowSize) + 1);
      if (narrow.get()) {
        for (DWORD i = 0; i <= narrowSize; ++i) narrow.get()[i] = 0;
        size_t capacity = *size / sizeof(wchar_t);
        wchar_t* text = reinterpret_cast<wchar_t*>(data);
        if (capacity) text[0] = 0;
        DWORD readSize = narrowSize + 1;
        r = RegQueryValueExA(key, narrowName.text(), reserved, nullptr,
                             reinterpret_cast<LPBYTE>(narrow.get()), &readSize);
        size_t written = NarrowToWide(text, capacity, narrow.get(), NarrowLength(narrow.get()));
        if (type) *type = narrowType;
        *size = capacity ? DWORD((written + 1) * sizeof(wchar_t)) : 0;
        return r;
      }
    }
  }
  return RegQueryValueExA(key, narrowName.text(), reserved, type, data, size);
}

LONG WINAPI NarrowRegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                 DWORD size) {
  NarrowArg narrowName(valueName);
  if (narrowName.failed()) return CopyFailure();
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || !data)
    return RegSetValueExA(key, narrowName.text(), reserved, type, data, size);
  // The text ends at its terminator or at the end of the data, whichever is first.
  const wchar_t* text = reinterpret_cast<const wchar_t*>(data);
  size_t units = size / sizeof(wchar_t);
  size_t length = 0;
  while (length < units && text[length]) ++length;
  size_t bytes = 0;
  char* narrow = NarrowCopyOf(text, length, &bytes);
  if (!narrow) return CopyFailure();
  LONG r = RegSetValueExA(key, narrowName.text(), reserved, type, reinterpret_cast<const BYTE*>(narrow),
                          DWORD(bytes + 1));
  ReleaseNarrowCopy(narrow);
  return r;
}

LONG WINAPI NarrowRegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                                LPWSTR className, LPDWORD classLength, PFILETIME lastWrite) {
  // Class outputs are not supported: they come back empty.
  if (className && classLength && *classLength) className[0] = 0;
  if (classLength) *classLength = 0;
  if (!name || !nameLength || *nameLength == 0)
    return RegEnumKeyExA(key, index, nullptr, nameLength, reserved, nullptr, nullptr, lastWrite);
  DWORD capacity = *nameLength;
  NarrowBuffer narrow(capacity);
  if (!narrow.get()) return ERROR_NOT_ENOUGH_MEMORY;
  DWORD narrowLength = capacity;
  LONG r = RegEnumKeyExA(key, index, narrow.get(), &narrowLength, reserved, nullptr, nullptr, lastWrite);
  if (r == ERROR_SUCCESS)
    *nameLength = DWORD(NarrowToWide(name, capacity, narrow.get(), narrowLength));
  else
    *nameLength = narrowLength;
  return r;
}

LONG WINAPI NarrowRegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  NarrowArg narrow(subKey);
  if (narrow.failed()) return CopyFailure();
  return RegDeleteKeyA(key, narrow.text());
}

LONG WINAPI NarrowRegDeleteValueW(HKEY key, LPCWSTR valueName) {
  NarrowArg narrow(valueName);
  if (narrow.failed()) return CopyFailure();
  return RegDeleteValueA(key, narrow.text());
}

HINSTANCE WINAPI NarrowShellExecuteW(HWND window, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                                     LPCWSTR folder, INT show) {
  NarrowArg narrowOperation(operation);
  NarrowArg narrowFile(file);
  NarrowArg narrowParameters(parameters);
  NarrowArg narrowFolder(folder);
  if (narrowOperation.failed() || narrowFile.failed() || narrowParameters.failed() || narrowFolder.failed())
    return reinterpret_cast<HINSTANCE>(SE_ERR_OOM);
  return ShellExecuteA(window, narrowOperation.text(), narrowFile.text(), narrowParameters.text(),
                       narrowFolder.text(), show);
}

int WINAPI NarrowAddFontResourceW(LPCWSTR file) {
  NarrowArg narrow(file);
  if (narrow.failed()) return 0;
  return AddFontResourceA(narrow.text());
}

BOOL WINAPI NarrowRemoveFontResourceW(LPCWSTR file) {
  NarrowArg narrow(file);
  if (narrow.failed()) return FALSE;
  return RemoveFontResourceA(narrow.text());
}

DWORD WINAPI NarrowGetModuleFileNameW(HMODULE module, LPWSTR name, DWORD capacity) {
  NarrowPath narrow;
  DWORD n = GetModuleFileNameA(module, narrow.text, kPathCapacity);
  narrow.text[kPathCapacity - 1] = 0;  // older systems do not terminate a cut name
  PathResultInto(name, capacity, narrow.text, n < kPathCapacity ? n : kPathCapacity - 1);
  return n;
}

UINT WINAPI NarrowGetWindowsDirectoryW(LPWSTR folder, UINT capacity) {
  NarrowPath narrow;
  UINT n = GetWindowsDirectoryA(narrow.text, kPathCapacity);
  PathResultInto(folder, capacity, narrow.text, n);
  return n;
}

UINT WINAPI NarrowGetSystemDirectoryW(LPWSTR folder, UINT capacity) {
  NarrowPath narrow;
  UINT n = GetSystemDirectoryA(narrow.text, kPathCapacity);
  PathResultInto(folder, capacity, narrow.text, n);
  return n;
}

DWORD WINAPI NarrowGetTempPathW(DWORD capacity, LPWSTR folder) {
  NarrowPath narrow;
  DWORD n = GetTempPathA(kPathCapacity, narrow.text);
  PathResultInto(folder, capacity, narrow.text, n);
  return n;
}

DWORD WINAPI NarrowGetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD capacity) {
  NarrowArg narrowLong(longPath);
  if (narrowLong.failed()) return 0;
  NarrowPath narrow;
  DWORD n = GetShortPathNameA(narrowLong.text(), narrow.text, kPathCapacity);
  PathResultInto(shortPath, capacity, narrow.text, n);
  return n;
}

DWORD WINAPI NarrowGetFullPathNameW(LPCWSTR name, DWORD capacity, LPWSTR path, LPWSTR* filePart) {
  if (filePart) *filePart = nullptr;
  NarrowArg narrowName(name);
  if (narrowName.failed()) return 0;
  NarrowPath narrow;
  LPSTR narrowPart = nullptr;
  DWORD n = GetFullPathNameA(narrowName.text(), kPathCapacity, narrow.text, &narrowPart);
  PathResultInto(path, capacity, narrow.text, n);
  if (path && capacity && filePart && narrowPart && n > 0 && n < kPathCapacity) {
    // The file part starts after as many UTF-16 units as the narrow text
    // before it converts to; with a single-byte code page that is the same index.
    int prefix = int(narrowPart - narrow.text);
    int index = prefix > 0 ? MultiByteToWideChar(CP_ACP, 0, narrow.text, prefix, nullptr, 0) : 0;
    if (index >= 0 && size_t(index) < Length(path)) *filePart = path + index;
  }
  return n;
}

BOOL WINAPI NarrowSetCurrentDirectoryW(LPCWSTR folder) {
  NarrowArg narrow(folder);
  if (narrow.failed()) return FALSE;
  return SetCurrentDirectoryA(narrow.text());
}

DWORD WINAPI NarrowGetCurrentDirectoryW(DWORD capacity, LPWSTR folder) {
  NarrowPath narrow;
  DWORD n = GetCurrentDirectoryA(kPathCapacity, narrow.text);
  if (n == 0 || n >= kPathCapacity) {
    if (folder && capacity) folder[0] = 0;
    return 0;
  }
  if (!folder || capacity == 0) return n + 1;  // the size a buffer needs
  return DWORD(NarrowToWide(folder, capacity, narrow.text, n));
}

BOOL WINAPI NarrowCreateDirectoryW(LPCWSTR folder, LPSECURITY_ATTRIBUTES security) {
  NarrowArg narrow(folder);
  if (narrow.failed()) return FALSE;
  return CreateDirectoryA(narrow.text(), security);
}

BOOL WINAPI NarrowRemoveDirectoryW(LPCWSTR folder) {
  NarrowArg narrow(folder);
  if (narrow.failed()) return FALSE;
  return RemoveDirectoryA(narrow.text());
}

UINT WINAPI NarrowGetDriveTypeW(LPCWSTR root) {
  NarrowArg narrow(root);
  if (narrow.failed()) return DRIVE_UNKNOWN;
  return GetDriveTypeA(narrow.text());
}

HMODULE WINAPI NarrowLoadLibraryW(LPCWSTR file) {
  NarrowArg narrow(file);
  if (narrow.failed()) return nullptr;
  return LoadLibraryA(narrow.text());
}

BOOL WINAPI NarrowCopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  NarrowArg narrowFrom(from);
  NarrowArg narrowTo(to);
  if (narrowFrom.failed() || narrowTo.failed()) return FALSE;
  return CopyFileA(narrowFrom.text(), narrowTo.text(), failIfExists);
}

HANDLE WINAPI NarrowFindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
  NarrowArg narrow(pattern);
  if (narrow.failed()) return INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA narrowFound;
  HANDLE find = FindFirstFileA(narrow.text(), &narrowFound);
  if (find != INVALID_HANDLE_VALUE && found) CopyFindData(narrowFound, found);
  return find;
}

BOOL WINAPI NarrowFindNextFileW(HANDLE find, LPWIN32_FIND_DATAW found) {
  WIN32_FIND_DATAA narrowFound;
  BOOL ok = FindNextFileA(find, &narrowFound);
  if (ok && found) CopyFindData(narrowFound, found);
  return ok;
}

DWORD WINAPI NarrowGetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, LPWSTR result,
                                            DWORD capacity, LPCWSTR file) {
  if (!result || capacity == 0) return 0;
  result[0] = 0;
  NarrowArg narrowSection(section);
  NarrowArg narrowKey(key);
  NarrowArg narrowFallback(fallback);
  NarrowArg narrowFile(file);
  if (narrowSection.failed() || narrowKey.failed() || narrowFallback.failed() || narrowFile.failed())
    return 0;
  NarrowBuffer narrow(size_t(capacity) + 1);
  if (!narrow.get()) return 0;
  DWORD n = GetPrivateProfileStringA(narrowSection.text(), narrowKey.text(), narrowFallback.text(),
                                     narrow.get(), capacity, narrowFile.text());
  // All n bytes: without a section or key the result is a list of names, each
  // with its terminator.
  if (n != 0) NarrowToWide(result, capacity, narrow.get(), n);
  return n;
}

BOOL WINAPI NarrowWritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR text, LPCWSTR file) {
  NarrowArg narrowSection(section);
  NarrowArg narrowKey(key);
  NarrowArg narrowText(text);
  NarrowArg narrowFile(file);
  if (narrowSection.failed() || narrowKey.failed() || narrowText.failed() || narrowFile.failed())
    return FALSE;
  return WritePrivateProfileStringA(narrowSection.text(), narrowKey.text(), narrowText.text(),
                                    narrowFile.text());
}

DWORD WINAPI NarrowFormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                                  LPWSTR buffer, DWORD capacity, va_list* arguments) {
  // The form in which the system allocates the buffer is not supported.
  if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) || !buffer || capacity == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  buffer[0] = 0;
  NarrowBuffer narrow(size_t(capacity) + 1);
  if (!narrow.get()) return 0;
  DWORD n = FormatMessageA(flags, source, messageId, languageId, narrow.get(), capacity, arguments);
  if (n != 0) NarrowToWide(buffer, capacity, narrow.get(), n);
  return n;
}

BOOL WINAPI NarrowSHGetPathFromIDListW(PCIDLIST_ABSOLUTE item, LPWSTR path) {
  NarrowPath narrow;
  BOOL ok = SHGetPathFromIDListA(item, narrow.text);
  if (path) {
    narrow.text[kPathCapacity - 1] = 0;
    if (ok)
      ToWideInto(path, narrow.text, MAX_PATH);
    else
      path[0] = 0;
  }
  return ok;
}

PIDLIST_ABSOLUTE WINAPI NarrowSHBrowseForFolderW(LPBROWSEINFOW browse) {
  if (!browse) return nullptr;
  NarrowArg title(browse->lpszTitle);
  if (title.failed()) return nullptr;
  NarrowPath displayName;
  if (browse->pszDisplayName) ToNarrowInto(displayName.text, browse->pszDisplayName, kPathCapacity);
  BROWSEINFOA narrow;
  narrow.hwndOwner = browse->hwndOwner;
  narrow.pidlRoot = browse->pidlRoot;
  narrow.pszDisplayName = displayName.text;
  narrow.lpszTitle = title.text();
  narrow.ulFlags = browse->ulFlags;
  narrow.lpfn = browse->lpfn;
  narrow.lParam = browse->lParam;
  narrow.iImage = browse->iImage;
  return SHBrowseForFolderA(&narrow);
}

DWORD WINAPI NarrowVerFindFileW(DWORD flags, LPWSTR fileName, LPWSTR windowsFolder, LPWSTR appFolder,
                                LPWSTR currentFolder, PUINT currentLength, LPWSTR destFolder,
                                PUINT destLength) {
  auto call = ProcAs<decltype(&::VerFindFileA)>(VersionLibraryProc("VerFindFileA"));
  NarrowArg narrowFile(fileName);
  NarrowArg narrowWindows(windowsFolder);
  NarrowArg narrowApp(appFolder);
  NarrowPath narrowCurrent;
  NarrowPath narrowDest;
  DWORD r = 0;
  if (call && !narrowFile.failed() && !narrowWindows.failed() && !narrowApp.failed()) {
    UINT currentNarrow = kPathCapacity;
    UINT destNarrow = kPathCapacity;
    r = call(flags, narrowFile.text(), narrowWindows.text(), narrowApp.text(), narrowCurrent.text,
             &currentNarrow, narrowDest.text, &destNarrow);
    narrowCurrent.text[kPathCapacity - 1] = 0;
    narrowDest.text[kPathCapacity - 1] = 0;
  }
  if (!VersionOutputInto(currentFolder, currentLength, narrowCurrent.text)) r |= VFF_BUFFTOOSMALL;
  if (!VersionOutputInto(destFolder, destLength, narrowDest.text)) r |= VFF_BUFFTOOSMALL;
  return r;
}

DWORD WINAPI NarrowGetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) {
  auto call = ProcAs<decltype(&::GetFileVersionInfoSizeA)>(VersionLibraryProc("GetFileVersionInfoSizeA"));
  NarrowArg narrow(fileName);
  if (!call || narrow.failed()) return 0;
  return call(narrow.text(), handle);
}

BOOL WINAPI NarrowGetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD length, LPVOID data) {
  // The version data keeps the narrow layout; the callers read only records
  // that carry no text.
  auto call = ProcAs<decltype(&::GetFileVersionInfoA)>(VersionLibraryProc("GetFileVersionInfoA"));
  NarrowArg narrow(fileName);
  if (!call || narrow.failed()) return FALSE;
  return call(narrow.text(), handle, length, data);
}

BOOL WINAPI NarrowVerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, PUINT length) {
  auto call = ProcAs<decltype(&::VerQueryValueA)>(VersionLibraryProc("VerQueryValueA"));
  NarrowArg narrow(subBlock);
  if (!call || narrow.failed()) return FALSE;
  return call(block, narrow.text(), value, length);
}

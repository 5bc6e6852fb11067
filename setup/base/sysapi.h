// The table of operating-system entry points through which the runtime makes
// every call that carries text.
//
// The runtime works in UTF-16 throughout. On NT-family systems the table holds
// the wide functions; on 9x-family systems, whose wide functions mostly do not
// work, it holds the narrow function itself where no text is involved and a
// small wrapper that converts to and from the ANSI code page where there is.
// Callers write sysApi.CreateFileW(...) and never know which they get.
//
// The one list below yields the record, its initial (wide) contents and the
// narrow table. Each entry is a plain function pointer typed exactly like the
// wide function, so tests may put a fault of their own into any entry.
#pragma once
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winver.h>

#include <cstddef>

// X(kind, Wide, Narrow), in table order. Kinds:
//   SAME     Narrow is the narrow function, with exactly the wide one's type
//   RESID    Narrow is the narrow function; its text arguments are resource
//            ids (MAKEINTRESOURCE), which are the same in both families
//   WRAP     Narrow is a wrapper that converts the texts
//   WIDE     the wide function on every system (Narrow repeats its name)
//   SHELL    starts as the narrow wrapper; a wide system replaces it by the
//            shell library's wide function when that library has one
//   VERSION  version-information services, which live in a library that is
//            not loaded with the program: both variants load it from the
//            system folder on first use (Narrow is the narrow forwarder)
#define QF_SYSAPI_LIST(X)                                               \
  X(WRAP, RegisterClassW, NarrowRegisterClassW)                         \
  X(WRAP, GetClassNameW, NarrowGetClassNameW)                           \
  X(WRAP, CreateWindowExW, NarrowCreateWindowExW)                       \
  X(WRAP, FindWindowW, NarrowFindWindowW)                               \
  X(SAME, DefWindowProcW, DefWindowProcA)                               \
  X(SAME, CallWindowProcW, CallWindowProcA)                             \
  X(RESID, CreateDialogParamW, CreateDialogParamA)                      \
  X(RESID, DialogBoxParamW, DialogBoxParamA)                            \
  X(SAME, IsDialogMessageW, IsDialogMessageA)                           \
  X(WRAP, CreateFontIndirectW, NarrowCreateFontIndirectW)               \
  X(WRAP, DrawTextW, NarrowDrawTextW)                                   \
  X(WRAP, SetWindowTextW, NarrowSetWindowTextW)                         \
  X(WRAP, SetDlgItemTextW, NarrowSetDlgItemTextW)                       \
  X(WRAP, GetDlgItemTextW, NarrowGetDlgItemTextW)                       \
  X(WIDE, MessageBoxW, MessageBoxW)                                     \
  X(SAME, SetWindowLongW, SetWindowLongA)                               \
  X(SAME, GetWindowLongW, GetWindowLongA)                               \
  X(SAME, PostMessageW, PostMessageA)                                   \
  X(SAME, SendMessageW, SendMessageA)                                   \
  X(SAME, SendDlgItemMessageW, SendDlgItemMessageA)                     \
  X(SAME, PeekMessageW, PeekMessageA)                                   \
  X(SAME, GetMessageW, GetMessageA)                                     \
  X(SAME, DispatchMessageW, DispatchMessageA)                           \
  X(WRAP, CreateFileW, NarrowCreateFileW)                               \
  X(WRAP, DeleteFileW, NarrowDeleteFileW)                               \
  X(WRAP, MoveFileW, NarrowMoveFileW)                                   \
  X(WRAP, GetFileAttributesW, NarrowGetFileAttributesW)                 \
  X(WRAP, SetFileAttributesW, NarrowSetFileAttributesW)                 \
  X(WRAP, CreateProcessW, NarrowCreateProcessW)                         \
  X(WRAP, RegOpenKeyExW, NarrowRegOpenKeyExW)                           \
  X(WRAP, RegCreateKeyExW, NarrowRegCreateKeyExW)                       \
  X(WRAP, RegQueryValueExW, NarrowRegQueryValueExW)                     \
  X(WRAP, RegSetValueExW, NarrowRegSetValueExW)                         \
  X(WRAP, RegEnumKeyExW, NarrowRegEnumKeyExW)                           \
  X(WRAP, RegDeleteKeyW, NarrowRegDeleteKeyW)                           \
  X(WRAP, RegDeleteValueW, NarrowRegDeleteValueW)                       \
  X(WRAP, ShellExecuteW, NarrowShellExecuteW)                           \
  X(WRAP, AddFontResourceW, NarrowAddFontResourceW)                     \
  X(WRAP, RemoveFontResourceW, NarrowRemoveFontResourceW)               \
  X(WRAP, GetModuleFileNameW, NarrowGetModuleFileNameW)                 \
  X(WRAP, GetWindowsDirectoryW, NarrowGetWindowsDirectoryW)             \
  X(WRAP, GetSystemDirectoryW, NarrowGetSystemDirectoryW)               \
  X(WRAP, GetTempPathW, NarrowGetTempPathW)                             \
  X(WRAP, GetShortPathNameW, NarrowGetShortPathNameW)                   \
  X(WRAP, GetFullPathNameW, NarrowGetFullPathNameW)                     \
  X(WRAP, SetCurrentDirectoryW, NarrowSetCurrentDirectoryW)             \
  X(WRAP, GetCurrentDirectoryW, NarrowGetCurrentDirectoryW)             \
  X(WRAP, CreateDirectoryW, NarrowCreateDirectoryW)                     \
  X(WRAP, RemoveDirectoryW, NarrowRemoveDirectoryW)                     \
  X(WRAP, GetDriveTypeW, NarrowGetDriveTypeW)                           \
  X(WRAP, LoadLibraryW, NarrowLoadLibraryW)                             \
  X(WRAP, CopyFileW, NarrowCopyFileW)                                   \
  X(WRAP, FindFirstFileW, NarrowFindFirstFileW)                         \
  X(WRAP, FindNextFileW, NarrowFindNextFileW)                           \
  X(WRAP, GetPrivateProfileStringW, NarrowGetPrivateProfileStringW)     \
  X(WRAP, WritePrivateProfileStringW, NarrowWritePrivateProfileStringW) \
  X(WRAP, FormatMessageW, NarrowFormatMessageW)                         \
  X(RESID, LoadIconW, LoadIconA)                                        \
  X(RESID, LoadCursorW, LoadCursorA)                                    \
  X(RESID, ImageList_LoadImageW, ImageList_LoadImageA)                  \
  X(SHELL, SHGetPathFromIDListW, NarrowSHGetPathFromIDListW)            \
  X(SHELL, SHBrowseForFolderW, NarrowSHBrowseForFolderW)                \
  X(VERSION, VerFindFileW, NarrowVerFindFileW)                          \
  X(VERSION, GetFileVersionInfoSizeW, NarrowGetFileVersionInfoSizeW)    \
  X(VERSION, GetFileVersionInfoW, NarrowGetFileVersionInfoW)            \
  X(VERSION, VerQueryValueW, NarrowVerQueryValueW)                     \
  X(WRAP, GetTextFaceW, NarrowGetTextFaceW)

struct SysApi {
#define QF_SYSAPI_FIELD(kind, wide, narrow) decltype(&::wide) wide;
  QF_SYSAPI_LIST(QF_SYSAPI_FIELD)
#undef QF_SYSAPI_FIELD
};

constexpr size_t kSysApiEntries = 67;
static_assert(sizeof(SysApi) == kSysApiEntries * sizeof(void*), "one pointer per entry");

// The process-wide table. It holds the wide functions from the start (entries
// 61 and 62 their narrow wrappers until SelectSysApi finds the wide ones).
extern SysApi sysApi;

// True where the wide variants work. The few places that must choose between
// wide and narrow forms of other interfaces (COM, control classes, disk space)
// read it.
extern bool wideApi;

// Chooses the table, first thing at start-up: a system whose GetVersionExW
// fails is a narrow one and gets the narrow table (MessageBoxW stays); a wide
// system loads the shell library from the system folder and takes its wide
// folder functions when it has them. The library is kept until ReleaseSysApi.
void SelectSysApi();

// Frees the libraries the table loaded, at the end of the process. Entries that
// pointed into them go back to their narrow wrappers.
void ReleaseSysApi();

// Fills a table with the narrow functions and wrappers (MessageBoxW stays wide).
void FillNarrowSysApi(SysApi& table);

// Puts the narrow table in place and clears wideApi, so that tests run the
// narrow wrappers for real against the system's narrow functions.
void SelectNarrowSysApiForTests();

// Back to the state before start-up: the wide table, wideApi set, libraries freed.
void ResetSysApiForTests();

// String conversions between UTF-16 and the ANSI code page. Texts go to the
// narrow calls only as they are: no character is replaced by a best-fit
// look-alike (a full-width dot by ".") or by the default character; a text
// with a character that has no exact equivalent is not converted at all, and
// the call fails as it would with a text it cannot take.

// A new narrow copy of text (no text in, no text out; no text when memory runs
// out or a character has no exact equivalent in the code page, the last error
// then being ERROR_NO_UNICODE_TRANSLATION). The copy is released with
// ReleaseNarrowCopy.
char* ToNarrowCopy(const wchar_t* text);

// Releases a copy from ToNarrowCopy and clears the reference.
void ReleaseNarrowCopy(char*& text);

// Converts the bytes of narrowText into destination, which holds capacity
// characters, and terminates it, cut so that the terminator fits; nothing
// happens when either is absent.
void ToWideInto(wchar_t* destination, const char* narrowText, size_t capacity);

// Converts text into a narrow buffer of capacity bytes, cut (never inside a
// double-byte character) so that the terminator fits; nothing happens when
// either is absent. A text with a character that has no exact equivalent
// gives an empty result.
void ToNarrowInto(char* destination, const wchar_t* text, size_t capacity);

// Used by the narrow wrappers (base/wrappers.h) and the conversions above.

// An entry point of the version library, which is loaded from the system
// folder on first use and kept until ReleaseSysApi; null when it is missing.
FARPROC VersionLibraryProc(const char* name);

// Converts count bytes of narrow text (embedded terminators included) into
// destination, which holds capacity characters, cut so that the terminator
// fits. Answers the number of characters written before the terminator.
size_t NarrowToWide(wchar_t* destination, size_t capacity, const char* text, size_t count);

// A narrow copy of the first count units of text (which need not be
// terminated there), with the number of bytes it took; released with
// ReleaseNarrowCopy. Null when text is absent, memory runs out or a character
// has no exact equivalent in the code page.
char* NarrowCopyOf(const wchar_t* text, size_t count, size_t* bytes);

// Length of a zero-terminated narrow text (0 for none); the wide one is
// Length (base/memory.h).
size_t NarrowLength(const char* text);

// Inside the system-call layer: the narrow wrappers and the version-library
// forwarders, declared from the table's list so that every definition must
// have exactly the type of the wide function it stands for.
#pragma once
#include "base/sysapi.h"

#define QF_SYSAPI_DECLARE(kind, wide, narrow) QF_SYSAPI_DECLARE_##kind(wide, narrow)
#define QF_SYSAPI_DECLARE_SAME(wide, narrow)
#define QF_SYSAPI_DECLARE_RESID(wide, narrow)
#define QF_SYSAPI_DECLARE_WIDE(wide, narrow)
#define QF_SYSAPI_DECLARE_WRAP(wide, narrow) decltype(::wide) narrow;
#define QF_SYSAPI_DECLARE_SHELL(wide, narrow) decltype(::wide) narrow;
#define QF_SYSAPI_DECLARE_VERSION(wide, narrow) \
  decltype(::wide) narrow;                      \
  decltype(::wide) Wide##wide;
QF_SYSAPI_LIST(QF_SYSAPI_DECLARE)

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

// Casts an entry point found by GetProcAddress to the type it has.
template <typename Function>
Function ProcAs(FARPROC proc) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}

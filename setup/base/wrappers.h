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

// Casts an entry point found by GetProcAddress to the type it has.
template <typename Function>
Function ProcAs(FARPROC proc) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}

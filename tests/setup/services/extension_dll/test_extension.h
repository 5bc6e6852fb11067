// The protocol between the extension tests and the test extension library:
// what the ExtensionData body tells the library, and what it records of each
// call. The library appends one CallRecord per call to the file that the
// body names, so a test sees every call, in order, with the context as the
// library saw it.
#pragma once
#include <cstdint>

#include "services/extension.h"

namespace qftest {

constexpr uint32_t kTestExtensionMagic = 0x54584651;  // "QFXT"

// The ExtensionData body: the header, then the zero-terminated UTF-16 path of
// the log file.
struct TestExtensionData {
  uint32_t magic;       // kTestExtensionMagic
  int32_t answers[11];  // answers[o]: what ordinal o answers (index 0 unused)
  // wchar_t logPath[] follows
};

// One call as the library saw it.
struct CallRecord {
  uint32_t ordinal;
  uint32_t argument;
  ExtensionContext context;  // a copy of the block at the moment of the call
  wchar_t modulePath[260];   // the file the library was loaded from
};

}  // namespace qftest

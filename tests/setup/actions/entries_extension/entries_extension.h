// The protocol between the entry tests and their extension library: the
// ExtensionData body names a function of the test, and the library's hooks
// 6 to 8 hand their ordinal and argument block straight to it. Library and
// test share the process, so the test reads the blocks itself at the moment
// of the call, before the write that the hook announces.
#pragma once
#include <cstdint>

namespace entriestest {

constexpr uint32_t kEntriesExtensionMagic = 0x45454651;  // "QFEE"

using HookObserver = void (*)(int ordinal, uint32_t argument);

struct EntriesExtensionData {
  uint32_t magic;         // kEntriesExtensionMagic
  HookObserver observer;  // called by hooks 6, 7 and 8
};

}  // namespace entriestest

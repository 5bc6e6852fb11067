// A test extension library. Every entry point records its call into the log
// file named by the ExtensionData body and answers what the body says for its
// ordinal. Which ordinals exist is decided by the .def file each variant of
// the library is linked with.
#include "test_extension.h"

#include <windows.h>

namespace {

HMODULE self;

int32_t Answer(int ordinal, ExtensionContext* context, uint32_t argument) {
  if (!context || !context->data || context->dataSize < sizeof(qftest::TestExtensionData)) return 1;
  auto* data = reinterpret_cast<const qftest::TestExtensionData*>(context->data);
  if (data->magic != qftest::kTestExtensionMagic) return 1;

  qftest::CallRecord record{};
  record.ordinal = uint32_t(ordinal);
  record.argument = argument;
  record.context = *context;
  GetModuleFileNameW(self, record.modulePath, 260);
  auto* logPath = reinterpret_cast<const wchar_t*>(context->data + sizeof(qftest::TestExtensionData));
  HANDLE log = CreateFileW(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(log, &record, sizeof(record), &written, nullptr);
    CloseHandle(log);
  }
  return data->answers[ordinal];
}

}  // namespace

// Exported through the .def files only, by ordinal and without names.
#define QF_TEST_HOOK(n)                                                             \
  extern "C" int32_t WINAPI Hook##n(ExtensionContext* context, uint32_t argument) { \
    return Answer(n, context, argument);                                            \
  }
QF_TEST_HOOK(1)
QF_TEST_HOOK(2)
QF_TEST_HOOK(3)
QF_TEST_HOOK(4)
QF_TEST_HOOK(5)
QF_TEST_HOOK(6)
QF_TEST_HOOK(7)
QF_TEST_HOOK(8)
QF_TEST_HOOK(9)
QF_TEST_HOOK(10)

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  return TRUE;
}

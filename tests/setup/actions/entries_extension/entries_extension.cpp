// The entry tests' extension library: hooks 6 (INI write), 7 (registry
// write) and 8 (text-file write) pass their calls on to the test.
#include "entries_extension.h"

#include <windows.h>

#include "services/extension.h"

namespace {

int32_t Pass(int ordinal, ExtensionContext* context, uint32_t argument) {
  if (!context || !context->data || context->dataSize < sizeof(entriestest::EntriesExtensionData)) return 0;
  auto* data = reinterpret_cast<const entriestest::EntriesExtensionData*>(context->data);
  if (data->magic != entriestest::kEntriesExtensionMagic || !data->observer) return 0;
  data->observer(ordinal, argument);
  return 0;
}

}  // namespace

extern "C" int32_t WINAPI Hook6(ExtensionContext* context, uint32_t argument) {
  return Pass(6, context, argument);
}
extern "C" int32_t WINAPI Hook7(ExtensionContext* context, uint32_t argument) {
  return Pass(7, context, argument);
}
extern "C" int32_t WINAPI Hook8(ExtensionContext* context, uint32_t argument) {
  return Pass(8, context, argument);
}

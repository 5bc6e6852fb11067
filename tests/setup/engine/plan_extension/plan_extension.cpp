// An extension library for the plan tests: its destination hook (ordinal 5)
// writes destination lists chosen by the record's first extension value, its
// folder hook (ordinal 9) answers what the ExtensionData body says, and
// ordinal 10 makes every answer stand as given.
#include "plan_extension.h"

#include <windows.h>

#include "services/extension.h"

namespace {

const plantest::PlanExtensionData* DataOf(const ExtensionContext* context) {
  if (!context || !context->data || context->dataSize < sizeof(plantest::PlanExtensionData)) return nullptr;
  auto* data = reinterpret_cast<const plantest::PlanExtensionData*>(context->data);
  return data->magic == plantest::kPlanExtensionMagic ? data : nullptr;
}

// Appends root\folder\name and its terminator at out; answers the position after it.
wchar_t* PutPath(wchar_t* out, const wchar_t* root, const wchar_t* folder, const wchar_t* name) {
  lstrcpyW(out, root);
  lstrcatW(out, L"\\");
  lstrcatW(out, folder);
  lstrcatW(out, L"\\");
  lstrcatW(out, name);
  return out + lstrlenW(out) + 1;
}

}  // namespace

extern "C" int32_t WINAPI Hook5(ExtensionContext* context, uint32_t argument) {
  const plantest::PlanExtensionData* data = DataOf(context);
  auto* block = reinterpret_cast<ExtensionTargetBlock*>(argument);
  if (!data || !block) return 1;
  switch (block->extensionValue) {
    case plantest::HookTwoPaths: {
      wchar_t* next = PutPath(block->workPath, data->root, L"hook", block->relativeName);
      next = PutPath(next, data->root, L"copy", block->relativeName);
      *next = 0;
      return 0;
    }
    case plantest::HookOneTerminator:
      PutPath(block->workPath, data->root, L"single", block->relativeName);
      return 0;
    case plantest::HookEmpty:
      return 0;
    default:
      return 1;
  }
}

extern "C" int32_t WINAPI Hook9(ExtensionContext* context, uint32_t) {
  const plantest::PlanExtensionData* data = DataOf(context);
  return data ? data->folderAnswer : 0;
}

extern "C" int32_t WINAPI Hook10(ExtensionContext*, uint32_t) {
  return 1;
}

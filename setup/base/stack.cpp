#include "base/stack.h"

#include <windows.h>

#include <cstdint>

namespace {
// Below the caller's frame: what VirtualQuery and VirtualAlloc themselves
// take of the stack, with room to spare.
constexpr uintptr_t kMargin = 32 << 10;
}  // namespace

void GiveBackUnusedStack() {
  volatile char here = 0;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const uintptr_t page = system.dwPageSize ? system.dwPageSize : 4096;
  const uintptr_t frame = reinterpret_cast<uintptr_t>(&here);
  if (frame < kMargin) return;
  const uintptr_t top = (frame - kMargin) & ~(page - 1);
  MEMORY_BASIC_INFORMATION info;
  if (!VirtualQuery(reinterpret_cast<void*>(frame), &info, sizeof info)) return;
  // From the start of the stack's allocation up to top, each run of
  // committed read-write pages (the guard page and reserved pages are left).
  uintptr_t at = reinterpret_cast<uintptr_t>(info.AllocationBase);
  while (at < top) {
    if (!VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info) || info.RegionSize == 0) return;
    uintptr_t end = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    if (end > top) end = top;
    if (info.State == MEM_COMMIT && info.Protect == PAGE_READWRITE && end > at)
      VirtualAlloc(reinterpret_cast<void*>(at), end - at, MEM_RESET, PAGE_READWRITE);
    at = end;
  }
}

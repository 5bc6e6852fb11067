// operator new and delete on the process heap. The runtime links no libstdc++
// allocation machinery: without exceptions a failed allocation answers null,
// after one retry once the heap has been compacted (base/memory.h).
#include <cstddef>

#include "base/memory.h"

void* operator new(size_t size) { return AllocateBytes(size); }
void* operator new[](size_t size) { return AllocateBytes(size); }
void operator delete(void* p) noexcept { FreeBytes(p); }
void operator delete[](void* p) noexcept { FreeBytes(p); }
void operator delete(void* p, size_t) noexcept { FreeBytes(p); }
void operator delete[](void* p, size_t) noexcept { FreeBytes(p); }

// operator new and delete on the process heap. The runtime links no libstdc++
// allocation machinery: without exceptions a failed allocation answers null,
// after one retry once the heap has been compacted.
#include <windows.h>

#include <cstddef>

static void* AllocateFromProcessHeap(size_t size) {
  HANDLE heap = GetProcessHeap();
  void* p = HeapAlloc(heap, 0, size ? size : 1);
  if (!p) {
    HeapCompact(heap, 0);
    p = HeapAlloc(heap, 0, size ? size : 1);
  }
  return p;
}

void* operator new(size_t size) { return AllocateFromProcessHeap(size); }
void* operator new[](size_t size) { return AllocateFromProcessHeap(size); }
void operator delete(void* p) noexcept {
  if (p) HeapFree(GetProcessHeap(), 0, p);
}
void operator delete[](void* p) noexcept {
  if (p) HeapFree(GetProcessHeap(), 0, p);
}
void operator delete(void* p, size_t) noexcept {
  if (p) HeapFree(GetProcessHeap(), 0, p);
}
void operator delete[](void* p, size_t) noexcept {
  if (p) HeapFree(GetProcessHeap(), 0, p);
}

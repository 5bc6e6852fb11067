// Working memory from the process heap.
#include "engine/memory.h"

#include <windows.h>

void* AllocateBytes(size_t bytes) {
  HANDLE heap = GetProcessHeap();
  void* p = HeapAlloc(heap, 0, bytes ? bytes : 1);
  if (!p) {
    HeapCompact(heap, 0);
    p = HeapAlloc(heap, 0, bytes ? bytes : 1);
  }
  return p;
}

void FreeBytes(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

size_t Length(const wchar_t* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

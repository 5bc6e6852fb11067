// Working memory from the process heap.
#include "engine/memory.h"

#include "sysapi/wrappers.h"

// The same blocks as the system-call layer's conversion buffers.
void* AllocateBytes(size_t bytes) {
  return AllocateSysApiBuffer(bytes);
}

void FreeBytes(void* block) {
  FreeSysApiBuffer(block);
}

size_t Length(const wchar_t* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

bool AppendText(wchar_t* out, size_t capacity, size_t* length, const wchar_t* text) {
  for (size_t i = 0; text[i]; ++i) {
    if (*length + 1 >= capacity) return false;
    out[(*length)++] = text[i];
  }
  out[*length] = 0;
  return true;
}

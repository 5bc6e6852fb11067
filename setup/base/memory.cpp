// Working memory from the process heap.
#include "base/memory.h"

#include <windows.h>

#include "base/pathtext.h"

// One retry after the heap has been compacted.
static void* AllocateFromHeap(size_t bytes, DWORD flags) {
  HANDLE heap = GetProcessHeap();
  if (!bytes) bytes = 1;
  void* p = HeapAlloc(heap, flags, bytes);
  if (!p) {
    HeapCompact(heap, 0);
    p = HeapAlloc(heap, flags, bytes);
  }
  return p;
}

void* AllocateBytes(size_t bytes) {
  return AllocateFromHeap(bytes, 0);
}

void* AllocateZeroedBytes(size_t bytes) {
  // The flag goes to both attempts, so a block from the retry is cleared too.
  return AllocateFromHeap(bytes, HEAP_ZERO_MEMORY);
}

void FreeBytes(const void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, const_cast<void*>(block));
}

size_t Length(const wchar_t* text) {
  return TextLength(AsText(text));
}

bool AppendText(wchar_t* out, size_t capacity, size_t* length, const wchar_t* text) {
  for (size_t i = 0; text[i]; ++i) {
    if (*length + 1 >= capacity) return false;
    out[(*length)++] = text[i];
  }
  // Runs for an empty text as well, without the check in the loop, so *length must be below
  // capacity on entry.
  out[*length] = 0;
  return true;
}

bool CopyText(wchar_t* out, const wchar_t* text, size_t capacity) {
  size_t n = 0;
  if (text)
    for (; text[n]; ++n) {
      // With capacity 4, "abcd" stops at n = 3 and leaves "abc", the last place taken by the
      // terminator; capacity must be at least 1.
      if (n + 1 >= capacity) {
        out[n] = 0;
        return false;
      }
      out[n] = text[n];
    }
  out[n] = 0;
  return true;
}

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    wchar_t c = text[i];
    if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
    // A text shorter than prefix fails here at its terminator, so nothing past its end is read.
    if (c != prefix[i]) return false;
  }
  return true;
}

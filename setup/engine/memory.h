// Working memory of the install engine and the actions: blocks from the
// process heap, with one retry after compacting it, and the length of a text.
#pragma once
#include <cstddef>

// A block of bytes (uninitialised), or null when even the retry fails.
void* AllocateBytes(size_t bytes);
// Gives a block back; null is allowed.
void FreeBytes(void* block);
// Characters before the terminator.
size_t Length(const wchar_t* text);

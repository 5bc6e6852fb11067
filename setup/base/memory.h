// Working memory of the whole runtime: blocks from the process heap, with one
// retry after compacting it; the length of a wide text, and copying and
// appending to a text of fixed capacity.
#pragma once
#include <cstddef>

// Every block of the runtime comes from here: a block of bytes from the
// process heap (0 bytes ask for 1), or null when even the retry fails.
// AllocateBytes leaves it uninitialised, AllocateZeroedBytes clears it.
void* AllocateBytes(size_t bytes);
void* AllocateZeroedBytes(size_t bytes);
// Gives a block back; null is allowed.
void FreeBytes(const void* block);
// Characters before the terminator; 0 for null.
size_t Length(const wchar_t* text);
// Appends text to out (capacity characters) at *length and moves *length on;
// false, with out kept as far as it got and terminated, when the text does
// not fit together with the terminator.
bool AppendText(wchar_t* out, size_t capacity, size_t* length, const wchar_t* text);
// Copies text (null counts as "") into out, capacity characters with the
// terminator, always terminated; false when it had to be cut.
bool CopyText(wchar_t* out, const wchar_t* text, size_t capacity);

// True when text begins with prefix (lower case), the letters A to Z
// compared without regard to case.
bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix);

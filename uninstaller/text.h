// Text, path and memory helpers of qfuninst.exe: fixed path buffers, copies
// that refuse to cut a text short, comparisons that ignore case, and blocks
// on the process heap. No standard library containers or strings.
#pragma once
#include <windows.h>

#include <cstddef>

#include "format/uninstlog.h"

// Characters of every path buffer; a longer path is left alone.
constexpr size_t kPathChars = 1024;

void* Allocate(size_t bytes);  // zeroed; null when the heap has no room
void Release(void* block);
wchar_t* Duplicate(const wchar_t* text);  // a heap copy, or null

size_t Length(const wchar_t* s);
// Copy and Append answer false (and leave out empty) when the result would
// not fit into capacity characters with its terminator.
bool Copy(wchar_t* out, size_t capacity, const wchar_t* s);
bool Append(wchar_t* out, size_t capacity, const wchar_t* s);
bool AppendLogText(wchar_t* out, size_t capacity, const qf::format::LogStringView& s);
bool AppendNumber(wchar_t* out, size_t capacity, unsigned long value);

wchar_t Upper(wchar_t c);
bool SameText(const wchar_t* a, const wchar_t* b);  // equal, ignoring case
// path lies below folder (folder + "\" + more), ignoring case.
bool IsBelow(const wchar_t* path, const wchar_t* folder);
// name matches mask with * and ? wildcards, ignoring case.
bool MatchesMask(const wchar_t* name, const wchar_t* mask);

// "X:", "X:\..." or "\\server\share..." (not a device path "\\?\", "\\.\").
bool IsAbsolutePath(const wchar_t* path);
// A ".." level anywhere (either slash separates levels).
bool HasDotDotLevel(const wchar_t* path);
// A name the uninstaller removes: not empty, not "." or "..", no \ / or :.
bool IsPlainName(const qf::format::LogStringView& name);
// Removes a trailing backslash except from a drive root ("C:\").
void CutTrailingBackslash(wchar_t* path);
// Cuts path to its parent folder; false when it has none (a drive root, a share).
bool CutToParent(wchar_t* path);
// The last level of path: what follows its last backslash.
const wchar_t* NameOf(const wchar_t* path);
// folder + "\" + name (no second backslash after a root).
bool JoinPath(wchar_t* out, size_t capacity, const wchar_t* folder, const wchar_t* name);

// text with its first "%s" replaced by argument; a heap block, or null.
wchar_t* FormatWith(const wchar_t* text, const wchar_t* argument);

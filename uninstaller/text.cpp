// Text, path and memory helpers of qfuninst.exe.
#include "text.h"

// Supplies string, path and heap primitives for buffers whose capacity counts characters including
// the terminator. Copying, joining and number writing all end in Append, which empties the buffer
// and returns false when room runs out, so a shortened path never reaches a caller. Comparisons
// fold case through Upper, one character at a time. Blocks from Allocate, Duplicate and FormatWith
// belong to the caller and go back through Release.
void* Allocate(size_t bytes) {
  return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes ? bytes : 1);
}

void Release(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

wchar_t* Duplicate(const wchar_t* text) {
  size_t n = Length(text);
  auto* copy = static_cast<wchar_t*>(Allocate((n + 1) * sizeof(wchar_t)));
  if (copy)
    for (size_t i = 0; i <= n; ++i) copy[i] = text[i];
  return copy;
}

size_t Length(const wchar_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Emptying out first lets Append start at index 0, so s must not lie inside out.
bool Copy(wchar_t* out, size_t capacity, const wchar_t* s) {
  out[0] = 0;
  return Append(out, capacity, s);
}

bool Append(wchar_t* out, size_t capacity, const wchar_t* s) {
  size_t at = Length(out), n = Length(s);
  // With capacity 8, five characters plus two fit (5 + 2 + 1 = 8); a third would empty out.
  if (at + n + 1 > capacity) {
    out[0] = 0;
    return false;
  }
  for (size_t i = 0; i <= n; ++i) out[at + i] = s[i];
  return true;
}

bool AppendLogText(wchar_t* out, size_t capacity, const qf::format::LogStringView& s) {
  size_t at = Length(out);
  if (at + s.length + 1 > capacity) {
    out[0] = 0;
    return false;
  }
  for (size_t i = 0; i < s.length; ++i) {
    wchar_t c = wchar_t(s.At(i));
    // A text with a zero inside would name something shorter than it says.
    if (c == 0) {
      out[0] = 0;
      return false;
    }
    out[at + i] = c;
  }
  out[at + s.length] = 0;
  return true;
}

// Digits come out lowest first and are then reversed: 407 yields 7, 0, 4. The do loop runs once
// even for 0, giving "0".
bool AppendNumber(wchar_t* out, size_t capacity, unsigned long value) {
  wchar_t digits[16];
  size_t n = 0;
  do {
    digits[n++] = wchar_t(L'0' + value % 10);
    value /= 10;
  } while (value);
  wchar_t text[16];
  for (size_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = 0;
  return Append(out, capacity, text);
}

wchar_t Upper(wchar_t c) {
  // CharUpperW takes a pointer whose high part is zero as a single character and returns the
  // converted character the same way.
  return wchar_t(reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(UINT_PTR(c)))));
}

bool SameText(const wchar_t* a, const wchar_t* b) {
  for (;; ++a, ++b) {
    // Comparing before testing for the end stops at the shorter text, because its terminator
    // differs from the other character.
    if (Upper(*a) != Upper(*b)) return false;
    if (!*a) return true;
  }
}

bool IsBelow(const wchar_t* path, const wchar_t* folder) {
  size_t n = Length(folder);
  if (n == 0) return false;
  for (size_t i = 0; i < n; ++i)
    if (!path[i] || Upper(path[i]) != Upper(folder[i])) return false;
  // The character after the prefix decides: "C:\Apple" is not below "C:\App", since an "l" follows
  // instead of a backslash. The folder itself is not below itself either.
  return folder[n - 1] == L'\\' ? path[n] != 0 : path[n] == L'\\' && path[n + 1] != 0;
}

bool MatchesMask(const wchar_t* name, const wchar_t* mask) {
  const wchar_t* star = nullptr;
  const wchar_t* resume = nullptr;
  while (*name) {
    if (*mask == L'*') {
      // A star first matches nothing; its place and the current name position are kept for a
      // retry. Only the latest star needs remembering.
      star = mask++;
      resume = name;
    } else if (*mask == L'?' || (*mask && Upper(*mask) == Upper(*name))) {
      ++mask;
      ++name;
    } else if (star) {
      // On a mismatch the star takes one more character and the rest of the mask starts over. For
      // "*.log" and "a.b.log" the first dot fails at "b", and the second one succeeds.
      mask = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*mask == L'*') ++mask;
  return *mask == 0;
}

bool IsAbsolutePath(const wchar_t* path) {
  wchar_t d = Upper(path[0]);
  if (d >= L'A' && d <= L'Z' && path[1] == L':') return path[2] == 0 || path[2] == L'\\';
  // A share, not the device namespaces "\\?\" and "\\.\".
  if (path[0] != L'\\' || path[1] != L'\\' || !path[2] || path[2] == L'\\') return false;
  return !((path[2] == L'?' || path[2] == L'.') && path[3] == L'\\');
}

bool HasDotDotLevel(const wchar_t* path) {
  size_t start = 0;
  for (size_t i = 0;; ++i) {
    wchar_t c = path[i];
    if (c == 0 || c == L'\\' || c == L'/') {
      // The level is tested before the end check, so a final ".." counts too, while "..." and
      // "a..b" do not.
      if (i - start == 2 && path[start] == L'.' && path[start + 1] == L'.') return true;
      if (c == 0) return false;
      start = i + 1;
    }
  }
}

bool IsPlainName(const qf::format::LogStringView& name) {
  if (name.length == 0) return false;
  if (name.At(0) == u'.' && (name.length == 1 || (name.length == 2 && name.At(1) == u'.'))) return false;
  for (size_t i = 0; i < name.length; ++i) {
    char16_t c = name.At(i);
    if (c == u'\\' || c == u'/' || c == u':' || c == 0) return false;
  }
  return true;
}

void CutTrailingBackslash(wchar_t* path) {
  size_t n = Length(path);
  if (n > 1 && path[n - 1] == L'\\' && !(n == 3 && path[1] == L':')) path[n - 1] = 0;
}

const wchar_t* NameOf(const wchar_t* path) {
  const wchar_t* name = path + Length(path);
  while (name > path && name[-1] != L'\\') --name;
  return name;
}

bool CutToParent(wchar_t* path) {
  CutTrailingBackslash(path);
  size_t n = Length(path);
  size_t cut = n;
  while (cut > 0 && path[cut - 1] != L'\\') --cut;
  if (cut == 0) return false;
  // "C:\x" keeps "C:\"; a share ("\\server\share") has no parent.
  if (cut == 3 && path[1] == L':') {
    if (n == 3) return false;
    path[3] = 0;
    return true;
  }
  if (path[0] == L'\\' && path[1] == L'\\') {
    size_t levels = 0;
    // Counts backslashes between the server name and the cut. "\\server\share\x" has one and
    // becomes "\\server\share"; "\\server\share" has none and is refused.
    for (size_t i = 2; i < cut - 1; ++i)
      if (path[i] == L'\\') ++levels;
    if (levels < 1) return false;
  }
  path[cut - 1] = 0;
  return true;
}

bool JoinPath(wchar_t* out, size_t capacity, const wchar_t* folder, const wchar_t* name) {
  if (!Copy(out, capacity, folder)) return false;
  size_t n = Length(out);
  if ((n == 0 || out[n - 1] != L'\\') && !Append(out, capacity, L"\\")) return false;
  return Append(out, capacity, name);
}

wchar_t* FormatWith(const wchar_t* text, const wchar_t* argument) {
  size_t n = Length(text), a = Length(argument);
  // Large enough for either outcome, since replacing "%s" only saves two characters. The argument
  // is not scanned again, and later "%s" stay as they are.
  auto* out = static_cast<wchar_t*>(Allocate((n + a + 1) * sizeof(wchar_t)));
  if (!out) return nullptr;
  size_t o = 0;
  bool done = false;
  for (size_t i = 0; i < n; ++i) {
    if (!done && text[i] == L'%' && text[i + 1] == L's') {
      for (size_t k = 0; k < a; ++k) out[o++] = argument[k];
      ++i;
      done = true;
    } else {
      out[o++] = text[i];
    }
  }
  out[o] = 0;
  return out;
}

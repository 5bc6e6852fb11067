// The command line of qfuninst.exe.
#include "cmdline.h"

namespace {

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

// The next token: a quoted one runs to its closing quote (which is dropped),
// any other to the next blank. False at the end of the line.
bool NextToken(const wchar_t*& p, wchar_t* token, size_t capacity) {
  while (IsBlank(*p)) ++p;
  if (!*p) return false;
  size_t n = 0;
  bool quoted = false, fits = true;
  for (; *p && (quoted || !IsBlank(*p)); ++p) {
    if (*p == L'"') {
      quoted = !quoted;
      continue;
    }
    if (n + 1 < capacity)
      token[n++] = *p;
    else
      fits = false;
  }
  token[fits ? n : 0] = 0;
  return true;
}

// token starts with prefix, ignoring case; answers the rest.
const wchar_t* After(const wchar_t* token, const wchar_t* prefix) {
  for (; *prefix; ++prefix, ++token)
    if (Upper(*token) != Upper(*prefix)) return nullptr;
  return token;
}

}  // namespace

void ParseCommandLine(const wchar_t* line, UninstallOptions& out) {
  out = UninstallOptions{};
  wchar_t token[kPathChars];
  const wchar_t* p = line;
  if (!NextToken(p, token, kPathChars)) return;  // the program itself
  while (NextToken(p, token, kPathChars)) {
    if (SameText(token, L"/S")) {
      out.silent = true;
    } else if (SameText(token, L"/X")) {
      out.inPlace = true;
    } else if (SameText(token, L"/LOG")) {
      out.log = true;
    } else if (const wchar_t* file = After(token, L"/LOG=")) {
      // Taken against the current folder now, which the uninstaller leaves later.
      DWORD n = *file ? GetFullPathNameW(file, kPathChars, out.logPath, nullptr) : 0;
      if (n == 0 || n >= kPathChars) out.logPath[0] = 0;
      out.log = out.logPath[0] != 0;
    } else if (const wchar_t* id = After(token, L"/COPYOF=")) {
      DWORD pid = 0;
      bool digits = *id != 0;
      for (; *id; ++id) {
        if (*id < L'0' || *id > L'9' || pid > 0x0FFFFFFF) digits = false;
        pid = pid * 10 + DWORD(*id - L'0');
      }
      wchar_t path[kPathChars];
      if (NextToken(p, path, kPathChars) && digits && IsAbsolutePath(path) &&
          Copy(out.original, kPathChars, path)) {
        out.copy = true;
        out.originalProcess = pid;
      }
    }
  }
}

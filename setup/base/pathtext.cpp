// Path text helpers without system calls (host and Windows trees).
#include "base/pathtext.h"

size_t TextLength(const char16_t* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

size_t AddBackslash(char16_t* path, size_t capacity) {
  size_t n = TextLength(path);
  if (n == 0 || path[n - 1] == u'\\' || n + 2 > capacity) return n;
  path[n] = u'\\';
  path[n + 1] = 0;
  return n;
}

size_t RemoveBackslash(char16_t* path) {
  size_t n = TextLength(path);
  if (n > 3 && path[n - 1] == u'\\') path[n - 1] = 0;
  return n;
}

bool ReplaceExtension(char16_t* path, const char16_t* extension, size_t capacity) {
  if (!path) return false;
  size_t n = TextLength(path);
  // The extension starts at the last dot that follows the last backslash.
  size_t cut = n;
  for (size_t i = n; i > 0; --i) {
    char16_t c = path[i - 1];
    if (c == u'\\') break;
    if (c == u'.') {
      cut = i - 1;
      break;
    }
  }
  size_t e = TextLength(extension);
  if (cut + e + 1 > capacity) return false;
  for (size_t i = 0; i < e; ++i) path[cut + i] = extension[i];
  path[cut + e] = 0;
  return true;
}

size_t PathRootLength(const char16_t* path) {
  if (!path) return 0;
  if (path[0] == u'\\' && path[1] == u'\\') return 2;
  if (path[0] && path[1] == u':' && path[2] == u'\\') return 3;
  return 0;
}

namespace {
bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}
}  // namespace

bool IsFullyQualifiedPath(const char16_t* path) {
  if (!path || !path[0]) return false;
  if (IsSeparator(path[0])) return IsSeparator(path[1]);
  char16_t d = path[0] | 0x20;
  return d >= u'a' && d <= u'z' && path[1] == u':' && IsSeparator(path[2]);
}

bool AnchorBelowFolder(char16_t* path, const char16_t* folder, size_t capacity) {
  if (!path) return false;
  if (IsFullyQualifiedPath(path)) return true;
  if (!IsFullyQualifiedPath(folder)) return false;
  size_t skip = 0;
  while (IsSeparator(path[skip])) ++skip;
  size_t rest = TextLength(path + skip);
  size_t folderLength = TextLength(folder);
  bool separator = !IsSeparator(folder[folderLength - 1]);
  size_t total = folderLength + (separator ? 1 : 0) + rest;
  if (total + 1 > capacity) return false;
  // Moved into place from the end, so that path may be its own source.
  size_t at = total - rest;
  for (size_t i = rest + 1; i-- > 0;) path[at + i] = path[skip + i];
  for (size_t i = 0; i < folderLength; ++i) path[i] = folder[i];
  if (separator) path[folderLength] = u'\\';
  return true;
}

int WalkFolderLevels(char16_t* path, FolderLevelCheck check, void* context) {
  size_t n = TextLength(path);
  // Only the folders before the last backslash are wanted; the rest is a file name.
  for (size_t i = n; i > 0; --i) {
    if (path[i - 1] == u'\\') {
      path[i] = 0;
      n = i;
      break;
    }
  }
  size_t start = PathRootLength(path);
  if (start > n) start = n;

  bool anyLevel = false;
  int result = 0;
  for (size_t i = start; i < n; ++i) {
    if (path[i] != u'\\') continue;
    anyLevel = true;
    if (i == start || path[i - 1] == u'\\') continue;  // empty level
    path[i] = 0;
    if (!check(path, context)) result = 1;
    path[i] = u'\\';
  }
  if (!anyLevel) {
    RemoveBackslash(path);
    if (!check(path, context)) result = 1;
  }
  return result;
}

bool FormatNumberedName(char16_t* out, size_t capacity, const char16_t* pattern, unsigned number) {
  if (!out || capacity == 0) return false;
  char16_t digits[10];
  size_t digitCount = 0;
  do {
    digits[digitCount++] = char16_t(u'0' + number % 10);
    number /= 10;
  } while (number);

  size_t o = 0;
  bool numberUsed = false;
  auto put = [&](char16_t c) {
    if (o + 1 >= capacity) return false;
    out[o++] = c;
    return true;
  };
  for (size_t i = 0; pattern && pattern[i]; ++i) {
    bool ok;
    if (pattern[i] == u'%' && pattern[i + 1] == u'%') {
      ok = put(u'%');
      ++i;
    } else if (pattern[i] == u'%' && pattern[i + 1] == u'd' && !numberUsed) {
      ok = true;
      for (size_t d = digitCount; d > 0 && ok; --d) ok = put(digits[d - 1]);
      numberUsed = true;
      ++i;
    } else {
      ok = put(pattern[i]);
    }
    if (!ok) {
      out[0] = 0;
      return false;
    }
  }
  out[o] = 0;
  return true;
}

int ClassifySystemError(uint32_t error) {
  switch (error) {
    case 2:    // file not found
    case 3:    // path not found
    case 18:   // no more files
    case 53:   // bad network path
    case 67:   // bad network name
    case 161:  // bad path name
    case 206:  // file name too long
      return ErrorClassNotFound;
    case 5:    // access denied
    case 16:   // the current directory cannot be removed
    case 33:   // lock violation
    case 65:   // network access denied
    case 82:   // the folder or file cannot be made
    case 83:   // failure on interrupt 24
    case 108:  // drive locked
    case 132:  // seek on a device
    case 158:  // segment already unlocked
    case 167:  // lock failed
      return ErrorClassAccess;
    default:
      return ErrorClassOther;
  }
}

namespace {

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

// The device names Windows reserves in every folder, with or without an
// extension: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9.
bool IsReservedDeviceName(const char16_t* level, size_t length) {
  size_t stem = 0;
  while (stem < length && level[stem] != u'.') ++stem;
  char16_t n[4] = {};
  if (stem == 3) {
    for (size_t i = 0; i < 3; ++i) n[i] = Upper(level[i]);
    static const char16_t* const kThree[] = {u"CON", u"PRN", u"AUX", u"NUL"};
    for (const char16_t* name : kThree)
      if (n[0] == name[0] && n[1] == name[1] && n[2] == name[2]) return true;
    return false;
  }
  if (stem != 4 || level[3] < u'1' || level[3] > u'9') return false;
  for (size_t i = 0; i < 3; ++i) n[i] = Upper(level[i]);
  return (n[0] == u'C' && n[1] == u'O' && n[2] == u'M') || (n[0] == u'L' && n[1] == u'P' && n[2] == u'T');
}

}  // namespace

int CheckFolderText(const char16_t* path, size_t room) {
  if (!IsFullyQualifiedPath(path)) return FolderNotFull;
  size_t length = TextLength(path);
  while (length > 0 && (path[length - 1] == u'\\' || path[length - 1] == u'/')) --length;
  // Past the drive's colon and separator, or the two separators of a UNC path.
  const size_t root = path[1] == u':' ? 3 : 2;
  for (size_t i = root; i < length; ++i) {
    char16_t c = path[i];
    if (c < 32 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*')
      return FolderReservedCharacter;
  }
  int found = FolderFit;
  for (size_t start = root; start < length && found == FolderFit;) {
    size_t end = start;
    while (end < length && path[end] != u'\\' && path[end] != u'/') ++end;
    if (end > start) {
      char16_t last = path[end - 1];
      bool dots = true;
      for (size_t i = start; i < end; ++i) dots = dots && path[i] == u'.';
      if (!dots && (last == u'.' || last == u' ')) found = FolderReservedCharacter;
      else if (IsReservedDeviceName(path + start, end - start)) found = FolderReservedName;
    }
    start = end + 1;
  }
  if (found != FolderFit) return found;
  // The folder, a backslash, the name and the terminator.
  if (length + 1 + room + 1 > kPathCapacity) return FolderTooLong;
  return FolderFit;
}

// Text steps of the default install folder computation.
#include "package/foldertext.h"

namespace {

// These steps work on zero-terminated text in the caller's buffer and allocate nothing; the two
// that edit it can only shorten it. A path is split by starting at PathDrivePartLength and passing
// each component's start plus length back to NextPathComponent until it answers false. Case
// folding covers A to Z only.
char16_t Lower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Position of the last backslash, or -1.
long LastBackslash(const char16_t* text) {
  long last = -1;
  for (long i = 0; text[i]; ++i)
    if (text[i] == u'\\') last = i;
  return last;
}

}  // namespace

bool IsParentFolderToken(const char16_t* text) {
  static constexpr char16_t kToken[] = u"#parent#";
  size_t i = 0;
  // A shorter text stops the loop at its own terminator, which differs from the token's character
  // there.
  for (; kToken[i]; ++i)
    if (Lower(text[i]) != kToken[i]) return false;
  return text[i] == 0;
}

void KeepQuotedPart(char16_t* text) {
  if (text[0] != u'"') return;
  size_t close = 1;
  while (text[close] && text[close] != u'"') ++close;
  if (!text[close]) return;
  size_t n = close - 1;
  // For "C:\A" in quotes, close is 5 and n is 4. Copying from the front reads each character
  // before it is overwritten.
  for (size_t i = 0; i < n; ++i) text[i] = text[i + 1];
  text[n] = 0;
}

bool CutFileNamePart(char16_t* text) {
  long last = LastBackslash(text);
  if (last < 0) return false;
  // Starts after the backslash, so a dot in a folder name does not count: C:\a.b\c stays whole.
  for (long i = last + 1; text[i]; ++i) {
    if (text[i] == u'.') {
      text[last] = 0;
      return true;
    }
  }
  return false;
}

size_t PathDrivePartLength(const char16_t* path) {
  if (path[0] && path[1] == u':') return 2;
  if (path[0] == u'\\' && path[1] == u'\\') {
    // \\server\share: the server and the share are not folders to look up.
    size_t i = 2;
    while (path[i] && path[i] != u'\\') ++i;
    if (!path[i]) return i;
    ++i;
    while (path[i] && path[i] != u'\\') ++i;
    // \\srv\pub\x gives 9, the index of the backslash after the share.
    return i;
  }
  return 0;
}

bool NextPathComponent(const char16_t* path, size_t from, size_t* start, size_t* length) {
  size_t i = from;
  while (path[i] == u'\\') ++i;
  if (!path[i]) return false;
  size_t n = 0;
  while (path[i + n] && path[i + n] != u'\\') ++n;
  *start = i;
  *length = n;
  return true;
}

bool IsPlainComponent(const char16_t* component, size_t length) {
  // Bounded by length, since a component inside a path has no terminator of its own.
  for (size_t i = 0; i < length; ++i)
    if (component[i] == u'*' || component[i] == u'?') return false;
  return true;
}

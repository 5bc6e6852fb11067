// Variable tokens without the system: the scanner, the name table, dates,
// profile-path cuts and the user-information block.
#include "base/varscan.h"

#include <cstring>

#include "base/pathtext.h"

// Expands #name# tokens in a text and supplies the path and user-information helpers that this
// needs. ExpandVariableText walks the source once and hands each token to a callback;
// ResolveVariableFromSources has the callback's form, finds the name through FindVariable and
// fetches the value by its kind. The code keeps no writable state, so results depend on the
// arguments and on what the callbacks answer. FindVariable's loop over the table stops at the null
// name, so the closing entry has to stay last.
const SpecialFolderEntry SpecialFolderTable[15] = {
    {u"#Windows#", FolderWindows},
    {u"#System#", FolderSystem},
    {u"#CommonFiles#", FolderCommonFiles},
    {u"#Program Files#", FolderProgramFiles},
    {u"#MyDocuments#", 5},
    {u"#Desktop#", 16},
    {u"#AppData#", 26},
    {u"#LocalAppData#", 28},
    {u"#UserDir#", 40},
    {u"#TempDir#", FolderTemp},
    {u"#AllUsersAppData#", 35},
    {u"#AllUsersDocuments#", 46},
    {u"#AllUsersDesktop#", 25},
    {u"#AllUsersDir#", FolderAllUsers},
    {nullptr, 0},
};

namespace {

struct NamedVariable {
  const char16_t* name;
  VariableKind kind;
};

// The names after the special folders, in the order they are tested.
constexpr NamedVariable kOtherVariables[] = {
    {u"#InstallDir#", VariableInstallDir},
    {u"#SourceDir#", VariableSourceDir},
    {u"#UserName#", VariableUserName},
    {u"#UserCompany#", VariableUserCompany},
    {u"#Date#", VariableDate},
    {u"#Year#", VariableYear},
    {u"#Month#", VariableMonth},
    {u"#Day#", VariableDay},
};

// Only the letters A to Z fold; a name never depends on the system's idea of
// case for other letters.
char16_t FoldAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

// Appends up to count characters to the work area without passing its limit.
struct WorkWriter {
  char16_t* work;
  size_t limit;  // characters before the terminator
  size_t length;

  bool full() const { return length >= limit; }
  // length never passes limit, so the subtraction cannot wrap. Excess text is dropped silently:
  // with limit 9 and length 7, a count of 5 writes 2 characters.
  void Append(const char16_t* text, size_t count) {
    size_t room = limit - length;
    if (count > room) count = room;
    if (count) std::memcpy(work + length, text, count * sizeof(char16_t));
    length += count;
  }
};

// Answers null at the terminator, which lets the scanner search from first + 1 even when the first
// sign is the last character.
const char16_t* FindNumberSign(const char16_t* text) {
  while (*text && *text != u'#') ++text;
  return *text ? text : nullptr;
}

char16_t* LastBackslash(char16_t* path) {
  char16_t* last = nullptr;
  for (char16_t* p = path; *p; ++p)
    if (*p == u'\\') last = p;
  return last;
}

}  // namespace

// The token is not terminated at length, so length alone bounds it. The closing test rejects a
// token that is only the start of a name: "#Day" matches four characters of "#Day#", but name[4]
// is still a number sign.
bool MatchesVariableName(const char16_t* token, size_t length, const char16_t* name) {
  size_t i = 0;
  for (; i < length; ++i) {
    if (!name[i] || FoldAscii(token[i]) != FoldAscii(name[i])) return false;
  }
  return name[i] == 0;
}

VariableMatch FindVariable(const char16_t* token, size_t length) {
  for (const SpecialFolderEntry* e = SpecialFolderTable; e->name; ++e)
    if (MatchesVariableName(token, length, e->name)) return {VariableSpecialFolder, e->folderId};
  for (const NamedVariable& v : kOtherVariables)
    if (MatchesVariableName(token, length, v.name)) return {v.kind, 0};
  return {VariableUnknown, 0};
}

// work must not overlap source: the text is copied with memcpy, and a long value can make the
// output overtake the part still to be read.
size_t ExpandVariableText(char16_t* work, size_t capacity, const char16_t* source, VariableResolver resolve,
                          void* context) {
  if (!work || capacity == 0) return 0;
  WorkWriter out{work, capacity - 1, 0};
  const char16_t* p = source ? source : u"";
  while (*p && !out.full()) {
    const char16_t* first = FindNumberSign(p);
    if (!first) {
      out.Append(p, TextLength(p));
      break;
    }
    out.Append(p, size_t(first - p));
    // Tokens pair strictly from left to right. In "50# of #Date#" the first token is "# of #",
    // which names nothing and is kept; the scan resumes at "Date#", whose sign has no partner, so
    // the date is not expanded.
    const char16_t* second = FindNumberSign(first + 1);
    if (!second) {
      // A lone number sign stays, with the rest of the text.
      out.Append(first, TextLength(first));
      break;
    }
    size_t tokenLength = size_t(second - first) + 1;
    char16_t value[kVariableValueChars];
    size_t valueLength = 0;
    // Once the literal text has filled the work area the resolver is not asked, as its value could
    // not be written.
    if (!out.full() && resolve && resolve(first, tokenLength, value, &valueLength, context)) {
      // Keeps the copy inside value even if a resolver reports a longer length.
      if (valueLength > kVariableValueChars) valueLength = kVariableValueChars;
      out.Append(value, valueLength);
    } else {
      out.Append(first, tokenLength);
    }
    p = second + 1;
  }
  work[out.length] = 0;
  return out.length;
}

// context must point to a VariableSources record. *valueLength is set only when the answer is
// true.
bool ResolveVariableFromSources(const char16_t* token, size_t length, char16_t* value, size_t* valueLength,
                                void* context) {
  const VariableSources& sources = *static_cast<const VariableSources*>(context);
  VariableMatch match = FindVariable(token, length);
  value[0] = 0;
  size_t n = 0;
  switch (match.kind) {
    case VariableSpecialFolder:
      if (!sources.specialFolder || !sources.specialFolder(match.folderId, value, sources.context))
        return false;
      // Bounds the two calls below even when the callback filled the whole buffer without a
      // terminator.
      value[kVariableValueChars - 1] = 0;
      RemoveBackslash(value);
      n = TextLength(value);
      break;
    case VariableInstallDir:
      // Without an install folder the value is empty and the answer still true, so the token
      // vanishes from the text instead of staying.
      if (sources.installDir) {
        n = TextLength(sources.installDir);
        if (n > kVariableValueChars - 1) n = kVariableValueChars - 1;
        std::memcpy(value, sources.installDir, n * sizeof(char16_t));
        value[n] = 0;
        RemoveBackslash(value);
        n = TextLength(value);
      }
      break;
    case VariableSourceDir:
      n = FolderOfPath(sources.packagePath, value, kVariableValueChars);
      break;
    case VariableUserName:
      n = ReadUserInfoValue(sources.userInfo, UserInfoName, value);
      break;
    case VariableUserCompany:
      n = ReadUserInfoValue(sources.userInfo, UserInfoCompany, value);
      break;
    case VariableDate:
    case VariableYear:
    case VariableMonth:
    case VariableDay: {
      // These zeros stand when there is no date callback; each date token then expands to "0".
      unsigned year = 0, month = 0, day = 0;
      if (sources.localDate) sources.localDate(&year, &month, &day, sources.context);
      n = FormatDecimal(DateVariableValue(match.kind, year, month, day), value);
      break;
    }
    default:
      return false;
  }
  *valueLength = n;
  return true;
}

uint32_t DateVariableValue(VariableKind kind, unsigned year, unsigned month, unsigned day) {
  switch (kind) {
    case VariableDate:
      // Month and day take two decimal places each: 7 March 2024 gives 20240000 + 300 + 7 =
      // 20240307.
      return uint32_t(year) * 10000u + uint32_t(month) * 100u + uint32_t(day);
    case VariableYear:
      return year;
    case VariableMonth:
      return month;
    case VariableDay:
      return day;
    default:
      return 0;
  }
}

size_t FormatDecimal(uint32_t number, char16_t* out) {
  // Ten digits hold the largest 32-bit value, 4294967295.
  char16_t digits[10];
  size_t n = 0;
  // The body runs before the test so that 0 still yields one digit. Digits come lowest first, 305
  // as 5, 0, 3, and the loop below reverses them.
  do {
    digits[n++] = char16_t(u'0' + number % 10);
    number /= 10;
  } while (number);
  for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = 0;
  return n;
}

size_t FolderOfPath(const char16_t* path, char16_t* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  if (!path) path = u"";
  size_t length = TextLength(path);
  // Stays at the full length when no backslash is found. A file in a drive root gives the bare
  // drive: "C:\setup.exe" becomes "C:", unlike in CutToContainingFolder.
  size_t cut = length;
  for (size_t i = 0; i < length; ++i)
    if (path[i] == u'\\') cut = i;
  if (cut > capacity - 1) cut = capacity - 1;
  std::memcpy(out, path, cut * sizeof(char16_t));
  out[cut] = 0;
  return cut;
}

bool CutAtLastBackslash(char16_t* path) {
  char16_t* last = LastBackslash(path);
  if (!last) return false;
  *last = 0;
  return true;
}

void CutToContainingFolder(char16_t* path) {
  char16_t* last = LastBackslash(path);
  if (!last) {
    std::memcpy(path, u"c:\\", 4 * sizeof(char16_t));
    return;
  }
  // The first test keeps last[-1] inside the text when the path starts with its only backslash;
  // such a path becomes empty.
  if (last > path && last[-1] == u':')
    last[1] = 0;
  else
    last[0] = 0;
}

bool ReplaceLastComponent(char16_t* path, const char16_t* tail, size_t capacity) {
  char16_t* last = LastBackslash(path);
  if (!last) return false;
  size_t keep = size_t(last - path);
  size_t tailLength = TextLength(tail);
  // The 1 is the terminator. "C:\Users\Default" with "\Public" keeps 8 characters and adds 7, so
  // it needs a capacity of 16.
  if (keep + tailLength + 1 > capacity) return false;
  std::memcpy(last, tail, (tailLength + 1) * sizeof(char16_t));
  return true;
}

bool AppendText(char16_t* path, const char16_t* text, size_t capacity) {
  size_t length = TextLength(path);
  size_t textLength = TextLength(text);
  if (length + textLength + 1 > capacity) return false;
  std::memcpy(path + length, text, (textLength + 1) * sizeof(char16_t));
  return true;
}

bool AppendToFolder(char16_t* path, const char16_t* text, size_t capacity) {
  size_t length = TextLength(path);
  bool needsBackslash = length > 0 && path[length - 1] != u'\\';
  // The whole result is measured before the backslash is written, so a refusal leaves the path
  // untouched and the AppendText call below cannot fail for lack of room.
  if (length + (needsBackslash ? 1 : 0) + TextLength(text) + 1 > capacity) return false;
  if (needsBackslash) {
    path[length] = u'\\';
    path[length + 1] = 0;
  }
  return AppendText(path, text, capacity);
}

namespace {

// Each value: a 16-bit count, then the units and a terminator. Read and
// written byte-wise, so the block needs no particular alignment.
constexpr size_t kUserInfoSlotBytes = 1024;
// The longest value takes 2 + 2 * 256 = 514 of the slot's 1024 bytes.
static_assert(2 + 2 * (kUserInfoValueChars + 1) <= kUserInfoSlotBytes, "a value fits its slot");
static_assert(2 * kUserInfoSlotBytes <= kUserInfoBlockBytes, "both values fit the block");

}  // namespace

size_t ReadUserInfoValue(const uint8_t* block, UserInfoField field, char16_t* out) {
  out[0] = 0;
  // The field is multiplied into the slot's offset, so other values must be turned away before the
  // block is read.
  if (!block || (field != UserInfoName && field != UserInfoCompany)) return 0;
  const uint8_t* slot = block + size_t(field) * kUserInfoSlotBytes;
  uint16_t count;
  std::memcpy(&count, slot, sizeof(count));
  // The count comes from the block itself; the limit keeps the copy within both the slot and out.
  if (count > kUserInfoValueChars) count = kUserInfoValueChars;
  std::memcpy(out, slot + 2, count * sizeof(char16_t));
  out[count] = 0;
  return count;
}

void StoreUserInfoValue(uint8_t* block, UserInfoField field, const char16_t* text, size_t count) {
  if (!block || (field != UserInfoName && field != UserInfoCompany)) return;
  if (!text) count = 0;
  if (count > kUserInfoValueChars) count = kUserInfoValueChars;
  uint8_t* slot = block + size_t(field) * kUserInfoSlotBytes;
  uint16_t stored = uint16_t(count);
  std::memcpy(slot, &stored, sizeof(stored));
  if (count) std::memcpy(slot + 2, text, count * sizeof(char16_t));
  const char16_t zero = 0;
  // Only the units up to the new count and this terminator are written. After a longer value its
  // remaining units stay in the slot, so readers must go by the count.
  std::memcpy(slot + 2 + count * sizeof(char16_t), &zero, sizeof(zero));
}

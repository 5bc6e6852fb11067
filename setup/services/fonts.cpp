// Fonts: the full name from a TrueType file's name table, adding the font
// resource with its value under the Fonts key, and removing it again.
#include "services/fonts.h"

#include <cstdint>

#include "base/fileutil.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/undo.h"

namespace {

const wchar_t kSuffix[] = L" (TrueType)";
constexpr size_t kSuffixChars = sizeof(kSuffix) / sizeof(kSuffix[0]) - 1;
// The name is cut so that the suffix and the terminator still fit.
constexpr size_t kNameCapacity = kFontNameChars - kSuffixChars;
// Enough bytes for that many characters even in a double-byte code page.
constexpr size_t kNameBytes = 2 * (kNameCapacity - 1);

constexpr unsigned kMaxDirectoryEntries = 40;
constexpr uint32_t kNameTag = 0x6E616D65;  // "name"
constexpr uint16_t kPlatformMacintosh = 1;
constexpr uint16_t kFullNameId = 4;

const wchar_t kFontsKeyNT[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const wchar_t kFontsKey9x[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";

// The font's numbers are big-endian.
uint16_t Big16(const uint8_t* p) {
  return uint16_t(p[0] << 8 | p[1]);
}
uint32_t Big32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The offset of the "name" table among the first 40 directory entries; false
// when it is not there or the directory cannot be read.
bool FindNameTable(HANDLE file, uint32_t* offset) {
  uint8_t head[12];
  if (ReadFileExact(file, head, sizeof(head)) != FileOk) return false;
  unsigned count = Big16(head + 4);
  if (count > kMaxDirectoryEntries) count = kMaxDirectoryEntries;
  for (unsigned i = 0; i < count; ++i) {
    uint8_t entry[16];
    if (ReadFileExact(file, entry, sizeof(entry)) != FileOk) return false;
    if (Big32(entry) == kNameTag) {
      *offset = Big32(entry + 8);
      return true;
    }
  }
  return false;
}

// Reads the name records; every full name of the Macintosh platform replaces
// the one before, so the last one stands. A record whose string cannot be
// read ends the search with what was found until then.
void ReadFullNames(HANDLE file, uint32_t tableOffset, wchar_t* buffer) {
  uint8_t head[6];
  if (SeekFileFromStart(file, tableOffset) < 0 || ReadFileExact(file, head, sizeof(head)) != FileOk) return;
  unsigned count = Big16(head + 2);
  int64_t storage = int64_t(tableOffset) + Big16(head + 4);
  char text[kNameBytes + 1];
  for (unsigned i = 0; i < count; ++i) {
    uint8_t record[12];
    if (ReadFileExact(file, record, sizeof(record)) != FileOk) return;
    if (Big16(record) != kPlatformMacintosh || Big16(record + 6) != kFullNameId) continue;
    int64_t resume = TellFile(file);
    size_t length = Big16(record + 8);
    if (length > kNameBytes) length = kNameBytes;
    if (resume < 0 || SeekFileFromStart(file, storage + Big16(record + 10)) < 0 ||
        ReadFileExact(file, text, DWORD(length)) != FileOk)
      return;
    text[length] = 0;
    buffer[0] = 0;
    ToWideInto(buffer, text, kNameCapacity);
    if (SeekFileFromStart(file, resume) < 0) return;
  }
}

// The Fonts key of this system family, opened for writing; null when it
// cannot be opened.
HKEY OpenFontsKey() {
  HKEY key = nullptr;
  if (sysApi.RegOpenKeyExW(HKEY_LOCAL_MACHINE, runControl.isNT ? kFontsKeyNT : kFontsKey9x, 0, KEY_ALL_ACCESS,
                           &key) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

// name followed by the suffix; ReadFontFullName left room for it.
void AppendSuffix(wchar_t* name) {
  size_t length = TextLength(AsText(name));
  for (size_t i = 0; i <= kSuffixChars; ++i) name[length + i] = kSuffix[i];
}

// The last component of path.
const wchar_t* FileNamePart(const wchar_t* path) {
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p; ++p)
    if (*p == L'\\' || *p == L'/' || *p == L':') name = p + 1;
  return name;
}

void BroadcastFontChange() {
  sysApi.SendMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

}  // namespace

void ReadFontFullName(const wchar_t* path, wchar_t* buffer) {
  buffer[0] = 0;
  HANDLE file = OpenFile(path, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) return;
  uint32_t tableOffset = 0;
  if (FindNameTable(file, &tableOffset)) ReadFullNames(file, tableOffset, buffer);
  CloseFile(file);
}

void AddFont(const wchar_t* path) {
  wchar_t name[kFontNameChars];
  ReadFontFullName(path, name);
  sysApi.AddFontResourceW(path);
  if (name[0]) {
    if (HKEY key = OpenFontsKey()) {
      AppendSuffix(name);
      const wchar_t* file = FileNamePart(path);
      NoteRegistryValue(HKEY_LOCAL_MACHINE, runControl.isNT ? kFontsKeyNT : kFontsKey9x, name);
      DWORD bytes = DWORD((TextLength(AsText(file)) + 1) * sizeof(wchar_t));
      sysApi.RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(file), bytes);
      RegCloseKey(key);
    }
  }
  BroadcastFontChange();
}

void RemoveFont(const wchar_t* path) {
  wchar_t name[kFontNameChars];
  ReadFontFullName(path, name);
  sysApi.RemoveFontResourceW(path);
  if (name[0]) {
    if (HKEY key = OpenFontsKey()) {
      AppendSuffix(name);
      NoteRegistryValue(HKEY_LOCAL_MACHINE, runControl.isNT ? kFontsKeyNT : kFontsKey9x, name);
      sysApi.RegDeleteValueW(key, name);
      RegCloseKey(key);
    }
  }
  BroadcastFontChange();
}

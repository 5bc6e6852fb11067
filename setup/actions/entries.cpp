// The remembered install folder, the INI entries, registry entries and
// text-file edits of the selected language, the machine write test and the
// deletion of a registry tree.
#include "actions/entries.h"

#include "actions/entrytext.h"
#include "base/fileutil.h"
#include "base/installlog.h"
#include "base/memory.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/variables.h"
#include "engine/plan.h"
#include "format/entries.h"
#include "package/loader.h"
#include "package/messages.h"
#include "services/extension.h"

using namespace qf::format;

namespace {

const wchar_t kTestWriteParent[] = L"Software\\Quillfern";
const wchar_t kTestWriteKey[] = L"Software\\Quillfern\\TestWrite";
constexpr DWORD kSubKeyNameChars = 1024;
constexpr DWORD kIniProbeChars = 20;

// Entry texts sit at any byte address inside their body; the system calls
// get aligned copies. An absent text gives no copy; a copy that cannot be
// had leaves failed set.
struct TextCopy {
  wchar_t* text = nullptr;
  bool failed = false;

  explicit TextCopy(const Utf16Text& t) {
    if (!t.bytes) return;
    text = new wchar_t[t.length + 1];
    if (!text) {
      failed = true;
      return;
    }
    for (size_t i = 0; i < t.length; ++i) text[i] = wchar_t(t.At(i));
    text[t.length] = 0;
  }
  ~TextCopy() { delete[] text; }
  TextCopy(const TextCopy&) = delete;
  TextCopy& operator=(const TextCopy&) = delete;
};

// A buffer of new[] that goes with its scope.
template <typename T>
struct Scratch {
  T* data;
  explicit Scratch(size_t count) : data(new T[count]) {}
  ~Scratch() { delete[] data; }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

// WideCharToMultiByte that, with exact, takes only exact equivalents: no
// best-fit look-alikes, and a failure where the default character would go
// in. UTF-7 and UTF-8 have an exact form of everything and take neither
// the flag nor the question; a few other code pages refuse the flag and are
// asked without it.
int ConvertToCodePage(UINT codePage, bool exact, const wchar_t* text, char* out, int capacity) {
  if (!exact || codePage == CP_UTF7 || codePage == CP_UTF8)
    return WideCharToMultiByte(codePage, 0, text, -1, out, capacity, nullptr, nullptr);
  BOOL usedDefault = FALSE;
  int r = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text, -1, out, capacity, nullptr, &usedDefault);
  if (r <= 0 && GetLastError() == ERROR_INVALID_FLAGS)
    r = WideCharToMultiByte(codePage, 0, text, -1, out, capacity, nullptr, &usedDefault);
  return usedDefault ? 0 : r;
}

// The text in code page codePage, or null when it cannot be converted. Names
// and texts for the narrow profile calls are exact (a full-width dot in a file
// name must not become "."); the content of a text file is not a name.
char* NewNarrowCopy(const wchar_t* text, UINT codePage, bool exact) {
  int bytes = ConvertToCodePage(codePage, exact, text, nullptr, 0);
  if (bytes <= 0) return nullptr;
  char* narrow = new char[size_t(bytes)];
  if (narrow && ConvertToCodePage(codePage, exact, text, narrow, bytes) <= 0) {
    delete[] narrow;
    return nullptr;
  }
  return narrow;
}

struct NarrowCopy {
  char* text;
  NarrowCopy(const wchar_t* wide, UINT codePage, bool exact = true)
      : text(wide ? NewNarrowCopy(wide, codePage, exact) : nullptr) {}
  ~NarrowCopy() { delete[] text; }
  NarrowCopy(const NarrowCopy&) = delete;
  NarrowCopy& operator=(const NarrowCopy&) = delete;
};

// The language the finishing step works for, or null.
LanguageSlot* CurrentSlot() {
  int cur = runControl.currentLanguage;
  if (cur < 0 || unsigned(cur) >= setupPackage.languageCount) return nullptr;
  return &setupPackage.languages[cur];
}

// The loader keeps the list bodies in their stored, scrambled form. A pass
// over a list unscrambles its body in place for as long as it reads it and
// scrambles it back at the end, so that outside a pass the body is always as
// stored and every pass reads it the same way. A body that is not sound
// after unscrambling (the loader refuses such packages) gives no entries.
struct PlainEntryList {
  PackageBody& body;
  EntryListKind kind;
  bool sound = false;

  PlainEntryList(PackageBody& b, EntryListKind k) : body(b), kind(k) {
    if (!body.data || body.size == 0) return;
    ScrambleEntryList(body.data, body.size, kind);
    sound = ValidateEntryList(body.data, body.size, kind).ok();
  }
  ~PlainEntryList() {
    if (body.data && body.size) ScrambleEntryList(body.data, body.size, kind);
  }
  PlainEntryList(const PlainEntryList&) = delete;
  PlainEntryList& operator=(const PlainEntryList&) = delete;

  EntryListReader Reader() const { return EntryListReader(ByteView(body.data, body.size)); }
};

HKEY TableRoot(uint32_t rootIndex) {
  switch (rootIndex) {
    case RootClassesRoot:
      return HKEY_CLASSES_ROOT;
    case RootLocalMachine:
      return HKEY_LOCAL_MACHINE;
    case RootUsers:
      return HKEY_USERS;
    default:
      return HKEY_CURRENT_USER;
  }
}

uint32_t ArgumentOf(const void* block) {
  return uint32_t(reinterpret_cast<uintptr_t>(block));
}

// Creates the key and sets a REG_SZ value there; answers whether the key
// could be created (a value that cannot be set is only that entry undone).
bool CreateKeyAndSetText(HKEY root, const wchar_t* key, const wchar_t* name, const wchar_t* text) {
  HKEY k = nullptr;
  if (sysApi.RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return false;
  sysApi.RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        DWORD((Length(text) + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
  return true;
}

// ---- INI entries -----------------------------------------------------------------

void ApplyIniEntry(const IniEntryView& e, wchar_t* expanded) {
  TextCopy file(e.file), section(e.section), key(e.key), value(e.value);
  if (file.failed || section.failed || key.failed || value.failed || !file.text) return;
  wchar_t path[kPathChars];
  if (!ResolveEntryFilePath(file.text, path, true)) return;
  const wchar_t* sectionText = section.text ? section.text : L"";
  const wchar_t* keyText = key.text ? key.text : L"";

  if (e.codePage == 0) {
    if (e.flags & IniOnlyIfAbsent) {
      wchar_t probe[kIniProbeChars];
      if (sysApi.GetPrivateProfileStringW(sectionText, keyText, L"", probe, kIniProbeChars, path) > 0) return;
    }
    ExpandVariables(expanded, value.text ? value.text : L"", kVariableWorkChars);
    ExtensionIniBlock block{path, sectionText, keyText, expanded};
    CallExtension(ExtensionIniWrite, ArgumentOf(&block), 0);
    sysApi.WritePrivateProfileStringW(sectionText, keyText, expanded, path);
    sysApi.WritePrivateProfileStringW(nullptr, nullptr, nullptr, path);
    LogLine(L"INI entry: %s [%s] %s", path, sectionText, keyText);
    return;
  }

  // Section, key and value in the entry's code page, the file name in the
  // ANSI code page, for the narrow call. The only-if-absent probe reads with
  // the same narrow names, so that it looks for the key exactly as written.
  NarrowCopy narrowPath(path, CP_ACP), narrowSection(sectionText, e.codePage), narrowKey(keyText, e.codePage);
  if (!narrowPath.text || !narrowSection.text || !narrowKey.text) return;
  if (e.flags & IniOnlyIfAbsent) {
    char probe[kIniProbeChars];
    if (GetPrivateProfileStringA(narrowSection.text, narrowKey.text, "", probe, kIniProbeChars,
                                 narrowPath.text) > 0)
      return;
  }
  ExpandVariables(expanded, value.text ? value.text : L"", kVariableWorkChars);
  NarrowCopy narrowValue(expanded, e.codePage);
  if (!narrowValue.text) return;
  ExtensionIniBlock block{path, sectionText, keyText, expanded};
  CallExtension(ExtensionIniWrite, ArgumentOf(&block), 0);
  WritePrivateProfileStringA(narrowSection.text, narrowKey.text, narrowValue.text, narrowPath.text);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, narrowPath.text);
  LogLine(L"INI entry: %s [%s] %s", path, sectionText, keyText);
}

// ---- Registry entries ----------------------------------------------------------------

// An existing value that stops a write-only-if-absent entry. A value that
// exists but cannot be read whole counts as present: nothing is overwritten
// that was not seen.
bool ExistingValuePresent(HKEY root, const wchar_t* key, const wchar_t* name, bool dwordEntry) {
  HKEY k = nullptr;
  if (sysApi.RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool present = false;
  if (sysApi.RegQueryValueExW(k, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) {
    present = true;
    // Values of any length count, so the whole value is read.
    for (int attempt = 0; attempt < 3; ++attempt) {
      Scratch<uint8_t> data(size);
      if (!data.data) break;
      DWORD got = size;
      LONG r = sysApi.RegQueryValueExW(k, name, nullptr, &type, data.data, &got);
      if (r == ERROR_MORE_DATA) {
        size = got > size ? got : 2 * size;
        continue;
      }
      if (r == ERROR_SUCCESS) present = RegistryValuePresent(type, data.data, got, dwordEntry);
      break;
    }
  }
  RegCloseKey(k);
  return present;
}

void DeleteForEntry(HKEY root, const wchar_t* key, const wchar_t* name) {
  if (name && name[0]) {
    HKEY k = nullptr;
    if (sysApi.RegOpenKeyExW(root, key, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return;
    if (sysApi.RegDeleteValueW(k, name) == ERROR_SUCCESS) LogLine(L"Registry value deleted: %s, %s", key, name);
    RegCloseKey(k);
    return;
  }
  // The whole key; never the root itself.
  if (!key[0]) return;
  LogLine(L"Registry key deleted: %s", key);
  if (runControl.isNT)
    DeleteRegistryTree(root, key);
  else
    sysApi.RegDeleteKeyW(root, key);  // the 9x family removes the subkeys with it
}

struct RegistryPass {
  wchar_t* expanded;    // kVariableWorkChars
  int machineWritable;  // -1 until the first entry of root index 4 asks
};

void ApplyRegistryEntry(const RegistryEntryView& e, RegistryPass& pass) {
  TextCopy key(e.key), name(e.valueName), data(e.data);
  if (key.failed || name.failed || data.failed) return;
  const wchar_t* keyText = key.text ? key.text : L"";
  const wchar_t* nameText = name.text ? name.text : L"";

  HKEY root = TableRoot(e.rootIndex);
  if (e.rootIndex == RootMachineIfWritable) {
    if (pass.machineWritable < 0) pass.machineWritable = TestMachineWriteAccess() ? 1 : 0;
    root = pass.machineWritable ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  }

  if (e.flags & RegistryDelete) return DeleteForEntry(root, keyText, nameText);

  bool dword = (e.flags & RegistryDword) != 0;
  if ((e.flags & RegistryOnlyIfAbsent) && ExistingValuePresent(root, keyText, nameText, dword)) return;

  size_t length = ExpandVariables(pass.expanded, data.text ? data.text : L"", kVariableWorkChars);
  if (length > kVariableWorkChars - 1) length = kVariableWorkChars - 1;

  DWORD type = REG_SZ;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(pass.expanded);
  DWORD size = DWORD((length + 1) * sizeof(wchar_t));
  uint32_t number = 0;
  bool hex = !dword && HasHexPrefix(AsText(pass.expanded));
  Scratch<uint8_t> binary(hex ? length + 1 : 0);
  if (dword) {
    char narrow[kDwordTextChars + 1];
    ToNarrowInto(narrow, pass.expanded, sizeof(narrow));
    number = ParseDwordText(narrow);
    type = REG_DWORD;
    bytes = reinterpret_cast<const BYTE*>(&number);
    size = sizeof(number);
  } else if (hex) {
    if (!binary.data) return;
    type = REG_BINARY;
    bytes = binary.data;
    size = DWORD(ParseHexData(AsText(pass.expanded) + kHexPrefixChars, binary.data));
  }

  ExtensionRegistryBlock block{
      uint32_t(reinterpret_cast<uintptr_t>(root)), keyText, nameText, type, bytes, size};
  CallExtension(ExtensionRegistryWrite, ArgumentOf(&block), 0);

  HKEY k = nullptr;
  if (sysApi.RegCreateKeyExW(root, keyText, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
      ERROR_SUCCESS)
    return;
  if (sysApi.RegSetValueExW(k, nameText, 0, type, bytes, size) == ERROR_SUCCESS)
    LogLine(L"Registry value: %s, %s", keyText, nameText);
  RegCloseKey(k);
}

// ---- Text-file edits -------------------------------------------------------------------

size_t ReadFromFile(void* context, uint8_t* buffer, size_t count) {
  DWORD done = 0;
  if (!ReadFile(static_cast<HANDLE>(context), buffer, DWORD(count), &done, nullptr)) return 0;
  return done;
}

// Opens the file of an edit for reading and writing, shared with nobody. An
// append creates a missing file; one that exists is never truncated, even
// when it could not be opened.
HANDLE OpenForEdit(const wchar_t* path, bool append) {
  HANDLE file = OpenFile(path, GENERIC_READ | GENERIC_WRITE);
  if (file == INVALID_HANDLE_VALUE && append)
    file = sysApi.CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  return file;
}

// Where the edit writes, -1 to skip it. An append with a line break writes
// the line break here already.
int64_t WritePosition(HANDLE file, const TextFileEditView& e, uint8_t** window) {
  bool utf16 = (e.flags & TextEditUtf16) != 0;
  if (e.flags & TextEditAppend) {
    int64_t size = GetFileLength(file);
    if (size < 0) return -1;
    size_t tailBytes = LineBreakBytes(utf16);
    if ((e.flags & TextEditLineBreak) && uint64_t(size) >= tailBytes) {
      uint8_t tail[4];
      if (SeekFileFromStart(file, size - int64_t(tailBytes)) < 0) return -1;
      size_t got = ReadFromFile(file, tail, tailBytes);
      if (NeedsLineBreak(tail, got, uint64_t(size), utf16)) {
        static const uint8_t kAnsiBreak[] = {'\r', '\n'};
        static const uint8_t kUtf16Break[] = {'\r', 0, '\n', 0};
        if (SeekFileFromStart(file, size) < 0 ||
            WriteFileExact(file, utf16 ? kUtf16Break : kAnsiBreak, DWORD(tailBytes)) != FileOk)
          return -1;
        size += int64_t(tailBytes);
      }
    }
    return size;
  }
  if (e.position != kTextEditNoPosition) return e.position > uint64_t(INT64_MAX) ? -1 : int64_t(e.position);
  if (e.patternLength == 0) return -1;

  if (!*window) *window = new uint8_t[kPatternWindowBytes];
  int64_t size = GetFileLength(file);
  if (!*window || size < 0 || SeekFileFromStart(file, 0) < 0) return -1;
  uint64_t offset = 0;
  if (!FindPatternInStream(&ReadFromFile, file, uint64_t(size), e.pattern, e.patternLength, *window, &offset))
    return -1;
  return int64_t(offset + e.patternLength);
}

void ApplyTextFileEdit(const TextFileEditView& e, wchar_t* expanded, uint8_t** window) {
  TextCopy file(e.file), text(e.text);
  if (file.failed || text.failed || !file.text) return;
  wchar_t path[kPathChars];
  if (!ResolveEntryFilePath(file.text, path, false)) return;
  size_t length = ExpandVariables(expanded, text.text ? text.text : L"", kVariableWorkChars);
  if (length == 0) return;
  if (length > kVariableWorkChars - 1) length = kVariableWorkChars - 1;

  HANDLE handle = OpenForEdit(path, (e.flags & TextEditAppend) != 0);
  if (handle == INVALID_HANDLE_VALUE) return;
  int64_t position = WritePosition(handle, e, window);
  if (position >= 0) {
    // UTF-16LE is how the text is held already; otherwise the ANSI code
    // page. Neither gets a terminator.
    NarrowCopy narrow((e.flags & TextEditUtf16) ? nullptr : expanded, CP_ACP, false);
    const void* bytes = expanded;
    size_t count = length * sizeof(wchar_t);
    if (!(e.flags & TextEditUtf16)) {
      bytes = narrow.text;
      count = 0;
      if (narrow.text)
        while (narrow.text[count]) ++count;
    }
    if (bytes) {
      ExtensionTextBlock block{path, uint64_t(position), bytes, uint32_t(count)};
      CallExtension(ExtensionTextWrite, ArgumentOf(&block), 0);
      if (count > 0 && SeekFileFromStart(handle, position) >= 0 &&
          WriteFileExact(handle, bytes, DWORD(count)) == FileOk)
        LogLine(L"Text file edited: %s", path);
    }
  }
  CloseFile(handle);
}

}  // namespace

bool ResolveEntryFilePath(const wchar_t* name, wchar_t* path, bool bareNameInWindowsFolder) {
  path[0] = 0;
  if (!name || !name[0]) return false;
  Utf16Text wanted{reinterpret_cast<const uint8_t*>(name), Length(name)};
  FileTable table = CurrentFileTable();
  FileRecord record = table.First();
  for (uint32_t i = 0; i < table.Count(); ++i, record = FileTable::Next(record)) {
    if (!EqualNamesIgnoringCase(record.RelativeName(), wanted)) continue;
    const wchar_t* work = workBuffers.WorkPath;
    if (!work) return false;
    ResolveTargetPath(record, nullptr);
    if (Length(work) >= size_t(kPathChars)) return false;
    CopyText(path, work, kPathChars);
    return path[0] != 0;
  }
  size_t length = ExpandVariables(path, name, kPathChars);
  if (length == 0 || length >= size_t(kPathChars)) {
    path[0] = 0;
    return false;
  }
  // A name that is still relative would be looked up in the current folder:
  // it is taken below the install folder. Only a bare INI file name keeps its
  // meaning for the profile calls (the Windows folder).
  bool bare = true;
  for (size_t i = 0; path[i]; ++i)
    if (path[i] == L'\\' || path[i] == L'/' || path[i] == L':') bare = false;
  if (bare && bareNameInWindowsFolder) return true;
  if (!AnchorBelowFolder(AsText(path), AsText(workBuffers.InstallDir ? workBuffers.InstallDir : L""),
                         kPathChars)) {
    path[0] = 0;
    return false;
  }
  return true;
}

bool TestMachineWriteAccess() {
  HKEY k = nullptr;
  bool parentExisted =
      sysApi.RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTestWriteParent, 0, KEY_READ, &k) == ERROR_SUCCESS;
  if (parentExisted) RegCloseKey(k);
  if (sysApi.RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTestWriteKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                             nullptr) != ERROR_SUCCESS)
    return false;
  RegCloseKey(k);
  sysApi.RegDeleteKeyW(HKEY_LOCAL_MACHINE, kTestWriteKey);
  // Only an empty parent of this test's own making goes with it.
  if (!parentExisted) sysApi.RegDeleteKeyW(HKEY_LOCAL_MACHINE, kTestWriteParent);
  return true;
}

LONG DeleteRegistryTree(HKEY root, const wchar_t* key) {
  if (!key || !key[0]) return ERROR_BADKEY;
  HKEY k = nullptr;
  LONG r = sysApi.RegOpenKeyExW(root, key, 0, DELETE | KEY_ENUMERATE_SUB_KEYS, &k);
  if (r != ERROR_SUCCESS) return r;
  {
    // Each level has a name buffer of its own on the heap: a deep tree would
    // otherwise take 2 KB of stack per level.
    Scratch<wchar_t> name(kSubKeyNameChars);
    if (!name.data) r = ERROR_NOT_ENOUGH_MEMORY;
    while (r == ERROR_SUCCESS) {
      DWORD chars = kSubKeyNameChars;
      r = sysApi.RegEnumKeyExW(k, 0, name.data, &chars, nullptr, nullptr, nullptr, nullptr);
      if (r == ERROR_NO_MORE_ITEMS) {
        r = ERROR_SUCCESS;
        break;
      }
      // A subkey that cannot go ends the walk; index 0 would name it again.
      if (r == ERROR_SUCCESS) r = DeleteRegistryTree(k, name.data);
    }
  }
  RegCloseKey(k);
  if (r != ERROR_SUCCESS) return r;
  return sysApi.RegDeleteKeyW(root, key);
}

void StoreInstallFolder() {
  if (runControl.singlePageMode || !workBuffers.InstallDir) return;
  LanguageBlock block = CurrentLanguageBlock();
  if (!block.body) return;
  wchar_t folder[kPathChars];
  CopyText(folder, workBuffers.InstallDir, kPathChars);
  RemoveBackslash(folder);

  uint8_t flags = block.LanguageFlags();
  if (flags & LanguageFlags::StoreFolderInRegistry) {
    TextCopy key(block.FolderRegistryKey()), value(block.FolderRegistryValue());
    if (key.text && !value.failed) {
      uint32_t rootIndex = block.FolderRegistryRoot();
      if (rootIndex == RootMachineIfWritable) {
        // "machine\user": the part before the first backslash names the
        // value under the local machine, the part after it the one under
        // the current user; a name without one serves both.
        const wchar_t* userName = value.text;
        if (value.text)
          for (wchar_t* c = value.text; *c; ++c)
            if (*c == L'\\') {
              *c = 0;
              userName = c + 1;
              break;
            }
        if (!CreateKeyAndSetText(HKEY_LOCAL_MACHINE, key.text, value.text, folder))
          CreateKeyAndSetText(HKEY_CURRENT_USER, key.text, userName, folder);
      } else {
        CreateKeyAndSetText(TableRoot(rootIndex), key.text, value.text, folder);
      }
    }
  }

  if (flags & LanguageFlags::StoreFolderInIni) {
    TextCopy file(block.FolderIniFile()), section(block.FolderIniSection()), key(block.FolderIniKey());
    if (file.text && section.text && key.text) {
      wchar_t path[kPathChars];
      size_t length = ExpandVariables(path, file.text, kPathChars);
      if (length > 0 && length < size_t(kPathChars)) {
        sysApi.WritePrivateProfileStringW(section.text, key.text, folder, path);
        sysApi.WritePrivateProfileStringW(nullptr, nullptr, nullptr, path);
      }
    }
  }
}

void ApplyIniEntries() {
  LanguageSlot* slot = CurrentSlot();
  if (runControl.singlePageMode || !slot) return;
  PlainEntryList list(slot->iniEntries, EntryListKind::Ini);
  if (!list.sound) return;
  Scratch<wchar_t> expanded(kVariableWorkChars);
  if (!expanded.data) return;
  EntryListReader reader = list.Reader();
  IniEntryView e;
  while (reader.Next(e)) ApplyIniEntry(e, expanded.data);
}

void ApplyRegistryEntries() {
  LanguageSlot* slot = CurrentSlot();
  if (runControl.singlePageMode || !slot) return;
  PlainEntryList list(slot->registryEntries, EntryListKind::Registry);
  if (!list.sound) return;
  Scratch<wchar_t> expanded(kVariableWorkChars);
  if (!expanded.data) return;
  RegistryPass pass{expanded.data, -1};
  EntryListReader reader = list.Reader();
  RegistryEntryView e;
  while (reader.Next(e)) ApplyRegistryEntry(e, pass);
}

void ApplyTextFileEdits() {
  LanguageSlot* slot = CurrentSlot();
  if (runControl.singlePageMode || !slot) return;
  PlainEntryList list(slot->textFileEdits, EntryListKind::TextFile);
  if (!list.sound) return;
  Scratch<wchar_t> expanded(kVariableWorkChars);
  if (!expanded.data) return;
  uint8_t* window = nullptr;  // the pattern search's, made for the first edit that searches
  EntryListReader reader = list.Reader();
  TextFileEditView e;
  while (reader.Next(e)) ApplyTextFileEdit(e, expanded.data, &window);
  delete[] window;
}

// Message lookup, the message-box helpers, the language choice and switch,
// and the default install folder of a language.
#include "package/messages.h"

#include "base/fileutil.h"
#include "base/memory.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/variables.h"
#include "base/varscan.h"
#include "format/entries.h"
#include "format/extras.h"
#include "package/checks.h"
#include "package/foldertext.h"
#include "package/loader.h"

using namespace qf::format;

namespace {

const wchar_t kEmptyText[1] = {0};

// A text inside a loaded body. Texts may sit at any byte address; the
// processor and the system calls read them unaligned.
const wchar_t* AsWideText(const Utf16Text& t) {
  return reinterpret_cast<const wchar_t*>(t.bytes);
}
wchar_t* WritableText(const Utf16Text& t) {
  return const_cast<wchar_t*>(AsWideText(t));
}

bool HasCurrentLanguage() {
  int cur = runControl.currentLanguage;
  return cur >= 0 && unsigned(cur) < setupPackage.languageCount && setupPackage.languages[cur].block.data;
}

// The root of a registry root index (entry lists and the remembered folder).
HKEY RootForIndex(uint32_t index) {
  switch (index) {
    case RootClassesRoot:
      return HKEY_CLASSES_ROOT;
    case RootLocalMachine:
    case RootMachineIfWritable:
      return HKEY_LOCAL_MACHINE;
    case RootUsers:
      return HKEY_USERS;
    default:
      return HKEY_CURRENT_USER;
  }
}

// Reads a text value into found (260 characters, always terminated); false
// when the key does not open or the value cannot be read.
bool ReadRegistryText(HKEY root, const wchar_t* key, const wchar_t* value, wchar_t* found) {
  found[0] = 0;
  HKEY k = nullptr;
  if (sysApi.RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  DWORD bytes = kPathChars * sizeof(wchar_t);
  LONG r = sysApi.RegQueryValueExW(k, value, nullptr, nullptr, reinterpret_cast<BYTE*>(found), &bytes);
  RegCloseKey(k);
  if (r != ERROR_SUCCESS) {
    found[0] = 0;
    return false;
  }
  // Registry data need not be terminated.
  size_t units = bytes / sizeof(wchar_t);
  found[units < size_t(kPathChars) ? units : kPathChars - 1] = 0;
  return true;
}

// The remembered folder from the registry, into found.
void ReadRememberedFolderFromRegistry(const LanguageBlock& block, wchar_t* found) {
  Utf16Text key = block.FolderRegistryKey();
  if (!key.bytes) return;
  uint32_t rootIndex = block.FolderRegistryRoot();
  Utf16Text valueText = block.FolderRegistryValue();
  wchar_t* value = valueText.bytes ? WritableText(valueText) : nullptr;

  // Root index 4 names two values, "machine\user": the first is read under
  // the local machine, the second under the current user. The name is cut in
  // place for the first lookup and restored afterwards.
  wchar_t* split = nullptr;
  if (rootIndex == RootMachineIfWritable && value)
    for (wchar_t* c = value; *c; ++c)
      if (*c == L'\\') {
        split = c;
        break;
      }
  if (split) *split = 0;
  bool read = ReadRegistryText(RootForIndex(rootIndex), AsWideText(key), value, found);
  if (split) *split = L'\\';
  if (!read && rootIndex == RootMachineIfWritable)
    ReadRegistryText(HKEY_CURRENT_USER, AsWideText(key), split ? split + 1 : value, found);
}

// The remembered folder from the INI file, into found.
void ReadRememberedFolderFromIni(const LanguageBlock& block, wchar_t* found) {
  Utf16Text file = block.FolderIniFile(), section = block.FolderIniSection(), key = block.FolderIniKey();
  if (!file.bytes || !section.bytes || !key.bytes) return;
  wchar_t path[kPathChars];
  ExpandVariables(path, AsWideText(file), kPathChars);
  DWORD n = sysApi.GetPrivateProfileStringW(AsWideText(section), AsWideText(key), workBuffers.InstallDir,
                                            found, kPathChars, path);
  if (n == 0) found[0] = 0;
}

}  // namespace

const wchar_t* GetMessageText(unsigned group, unsigned index) {
  if (!HasCurrentLanguage()) return kEmptyText;
  Utf16Text t = LanguageBlockOf(unsigned(runControl.currentLanguage)).Group(group).Message(uint16_t(index));
  return t.bytes ? AsWideText(t) : kEmptyText;
}

const wchar_t* GetExtraText(uint16_t id) {
  const PackageBody& extras = setupPackage.setupExtras;
  Utf16Text t;
  if (!HasCurrentLanguage() ||
      !qf::format::FindExtraText(extras.data, extras.size, unsigned(runControl.currentLanguage), id, &t))
    return nullptr;
  // The chunk keeps every text at an even offset of its body.
  return AsWideText(t);
}

const wchar_t* GetProductText(uint16_t field) {
  const PackageBody& extras = setupPackage.setupExtras;
  Utf16Text t;
  if (!qf::format::FindExtrasProductText(extras.data, extras.size, field, &t)) return nullptr;
  return AsWideText(t);
}

bool HasSetupExtras() { return setupPackage.setupExtras.data != nullptr; }

bool FindPackageId(uint16_t list, const char16_t* id, size_t length, uint16_t* index) {
  const PackageBody& extras = setupPackage.setupExtras;
  return qf::format::FindExtrasId(extras.data, extras.size, list, id, length, index);
}

bool PackageWantsUndo() {
  const PackageBody& extras = setupPackage.setupExtras;
  uint32_t flags = 0;
  return qf::format::FindExtrasSettings(extras.data, extras.size, &flags) &&
         (flags & qf::format::ExtrasSetting::Undo);
}

int ShowMessage(const wchar_t* text, UINT style) {
  if (runControl.suppressMessageBoxes) {
    // No box: the answer that goes on least, as a user who says nothing gives.
    switch (style & MB_TYPEMASK) {
      case MB_OKCANCEL:
      case MB_RETRYCANCEL:
      case MB_YESNOCANCEL:
        return IDCANCEL;
      case MB_YESNO:
        return IDNO;
      case MB_ABORTRETRYIGNORE:
        return IDABORT;
      default:
        return IDOK;
    }
  }
  HWND owner = runControl.pageHostWindow ? runControl.pageHostWindow : runControl.mainWindow;
  return sysApi.MessageBoxW(owner, text, GetMessageText(MessageGroup::General, 0), style);
}

bool ConfirmAndNotify(unsigned question, unsigned notice) {
  const wchar_t* text = GetMessageText(MessageGroup::General, question);
  if (*text && ShowMessage(text, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
  if (notice != 0) {
    text = GetMessageText(MessageGroup::General, notice);
    if (*text) ShowMessage(text, MB_ICONINFORMATION);
  }
  return true;
}

unsigned ChooseLanguageForLangId(uint16_t langId) {
  uint8_t* blocks[kLanguageSlots];
  size_t sizes[kLanguageSlots];
  unsigned n = setupPackage.languageCount;
  for (unsigned i = 0; i < n; ++i) {
    blocks[i] = setupPackage.languages[i].block.data;
    sizes[i] = setupPackage.languages[i].block.size;
  }
  return ChooseLanguageIn(blocks, sizes, n, langId);
}

unsigned ChooseLanguageByUserLanguage() {
  return ChooseLanguageForLangId(GetUserDefaultLangID());
}

bool SelectLanguage(unsigned index) {
  if (index >= setupPackage.languageCount || !setupPackage.languages[index].block.data) return false;
  wchar_t* installDir = workBuffers.InstallDir;
  if (HasCurrentLanguage() && installDir) {
    wchar_t* folder = setupPackage.languages[runControl.currentLanguage].folder;
    if (folder) CopyText(folder, installDir, kPathChars);
  }
  runControl.currentLanguage = int(index);
  if (installDir) CopyText(installDir, setupPackage.languages[index].folder, kPathChars);
  return true;
}

LanguageBlock CurrentLanguageBlock() {
  if (!HasCurrentLanguage()) return LanguageBlock{};
  return LanguageBlockOf(unsigned(runControl.currentLanguage));
}

FileTable CurrentFileTable() {
  if (!HasCurrentLanguage()) return FileTable{};
  return FileTableOf(unsigned(runControl.currentLanguage));
}

void ComputeDefaultInstallDir(const LanguageBlock& block) {
  wchar_t* installDir = workBuffers.InstallDir;
  if (!installDir) return;
  wchar_t found[kPathChars];
  found[0] = 0;
  bool parentMode = false;

  Utf16Text folder = block.DefaultFolder();
  if (folder.bytes) {
    wchar_t text[kPathChars];
    CopyText(text, AsWideText(folder), kPathChars);
    if (IsParentFolderToken(AsText(text)))
      parentMode = true;
    else
      CopyText(installDir, text, kPathChars);
  }

  ReadRememberedFolderFromRegistry(block, found);
  if (!found[0]) ReadRememberedFolderFromIni(block, found);

  if (found[0]) {
    KeepQuotedPart(AsText(found));
    // The remembered text counts only when it names an existing folder, or a
    // file inside one (the folder is then taken).
    bool usable = DirectoryExists(found) || (CutFileNamePart(AsText(found)) && DirectoryExists(found));
    if (usable) {
      if (parentMode) CutAtLastBackslash(AsText(found));
      CopyText(installDir, found, kPathChars);
      if (installDir[0]) NormalizePathCase(installDir);
    }
  }
  // The stored folder may hold variables; a folder from the registry or the
  // INI file is taken as it comes and has none to expand.
  wchar_t expanded[kPathChars];
  ExpandVariables(expanded, installDir, kPathChars);
  CopyText(installDir, expanded, kPathChars);
}

void NormalizePathCase(wchar_t* path) {
  const char16_t* text = AsText(path);
  wchar_t result[kPathChars];
  size_t drive = PathDrivePartLength(text);
  if (drive >= size_t(kPathChars)) return;
  for (size_t i = 0; i < drive; ++i) result[i] = path[i];
  size_t length = drive;
  result[length] = 0;

  size_t start = 0, n = 0, from = drive;
  bool first = true;
  while (NextPathComponent(text, from, &start, &n)) {
    if (!IsPlainComponent(text + start, n)) return;
    // A relative path starts with its first component; every other
    // component follows a backslash.
    bool separator = !(first && drive == 0 && path[0] != L'\\');
    if (length + (separator ? 1 : 0) + n >= size_t(kPathChars)) return;
    if (separator) result[length++] = L'\\';
    size_t componentAt = length;
    for (size_t i = 0; i < n; ++i) result[length++] = path[start + i];
    result[length] = 0;

    WIN32_FIND_DATAW data;
    HANDLE find = sysApi.FindFirstFileW(result, &data);
    if (find == INVALID_HANDLE_VALUE) return;
    FindClose(find);
    size_t nameLength = 0;
    while (nameLength < MAX_PATH && data.cFileName[nameLength]) ++nameLength;
    if (componentAt + nameLength >= size_t(kPathChars)) return;
    for (size_t i = 0; i < nameLength; ++i) result[componentAt + i] = data.cFileName[i];
    length = componentAt + nameLength;
    result[length] = 0;

    from = start + n;
    first = false;
  }
  // A trailing backslash stays.
  size_t total = 0;
  while (path[total]) ++total;
  if (total > drive && path[total - 1] == L'\\' && length + 1 < size_t(kPathChars)) {
    result[length++] = L'\\';
    result[length] = 0;
  }
  CopyText(path, result, kPathChars);
}

// Shortcuts: the pass over the file table, the folders of the folder
// specifications with their fallbacks, the shell link made through COM, and
// the entries of the uninstall log's shortcut section.
#include "actions/shortcuts.h"

#include <objbase.h>
#include <shlobj.h>

#include "actions/entries.h"
#include "base/fileutil.h"
#include "base/installlog.h"
#include "base/memory.h"
#include "base/pathtext.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/variables.h"
#include "base/varscan.h"
#include "engine/plan.h"
#include "format/bytes.h"
#include "format/container.h"
#include "format/filetable.h"
#include "format/uninstlog.h"
#include "package/messages.h"

using qf::format::FileRecord;
using qf::format::FileTable;
using qf::format::Utf16Text;
namespace FileFlags = qf::format::FileFlags;
namespace ShortcutFlags = qf::format::ShortcutFlags;
namespace ShortcutString = qf::format::ShortcutString;

namespace {

constexpr size_t kFolderChars = kPathCapacity;

// The shell's link object and the interfaces asked of it.
const CLSID kShellLinkClass = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kShellLinkWide = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kShellLinkNarrow = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

const wchar_t kQuickLaunchFolder[] = L"Microsoft\\Internet Explorer\\Quick Launch";

ShellLinkFactory shellLinkFactory;

// ---- Text -------------------------------------------------------------------------

// Copies text whole into out (capacity characters); false, and out empty,
// when it does not fit: a cut path would name another file.
bool CopyWhole(wchar_t* out, const wchar_t* text, size_t capacity) {
  size_t n = Length(text);
  if (n + 1 > capacity) {
    out[0] = 0;
    return false;
  }
  for (size_t i = 0; i < n; ++i) out[i] = text[i];
  out[n] = 0;
  return true;
}

bool CopyWhole(wchar_t* out, Utf16Text text, size_t capacity) {
  if (text.length + 1 > capacity) {
    out[0] = 0;
    return false;
  }
  for (size_t i = 0; i < text.length; ++i) out[i] = wchar_t(text.At(i));
  out[text.length] = 0;
  return true;
}

wchar_t* NewText(size_t chars) {
  return static_cast<wchar_t*>(AllocateZeroedBytes(chars * sizeof(wchar_t)));
}

void FreeText(wchar_t*& text) {
  FreeBytes(text);
  text = nullptr;
}

// A zero-terminated copy of a record string on the heap, or null.
wchar_t* DuplicateText(Utf16Text text) {
  wchar_t* copy = NewText(text.length + 1);
  if (copy) CopyWhole(copy, text, text.length + 1);
  return copy;
}

wchar_t FoldAscii(wchar_t c) {
  return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c;
}

// The prefixes of the folder specifications and the extensions are plain
// ASCII, so folding A to Z is all the case rule they need.
bool StartsWithIgnoringCase(const wchar_t* text, const wchar_t* prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (FoldAscii(text[i]) != FoldAscii(prefix[i])) return false;
  return true;
}

bool EqualsIgnoringCase(const wchar_t* text, const wchar_t* other) {
  return StartsWithIgnoringCase(text, other) && text[Length(other)] == 0;
}

// Whole paths as the shell reports them may hold any letter; they are
// compared only on Vista and later, which compares them properly.
bool SamePathIgnoringCase(const wchar_t* a, const wchar_t* b) {
  return lstrcmpiW(a, b) == 0;
}

// The last component of a path (all of it when it has no backslash).
const wchar_t* FileNameOf(const wchar_t* path) {
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p; ++p)
    if (*p == L'\\') name = p + 1;
  return name;
}

// Where the extension of a path starts (its last dot after the last
// backslash), or null when it has none.
wchar_t* ExtensionOf(wchar_t* path) {
  wchar_t* dot = nullptr;
  for (wchar_t* p = path; *p; ++p) {
    if (*p == L'\\') dot = nullptr;
    if (*p == L'.') dot = p;
  }
  return dot;
}

unsigned CountBackslashes(const wchar_t* text) {
  unsigned n = 0;
  for (; *text; ++text)
    if (*text == L'\\') ++n;
  return n;
}

// A path part that stays inside the folder it is appended to: no colon
// (drive or stream), no forward slash and no component made only of dots and
// blanks ("." and ".." and what the file system trims to them). Empty
// components are harmless doubled backslashes. With allowFolders false the
// part must be one non-empty name without backslashes.
bool StaysInside(const wchar_t* part, bool allowFolders) {
  if (!allowFolders && !part[0]) return false;
  size_t start = 0;
  for (size_t i = 0;; ++i) {
    wchar_t c = part[i];
    if (c == L':' || c == L'/') return false;
    if (c == L'\\' || c == 0) {
      if (c == L'\\' && !allowFolders) return false;
      bool onlyDots = i > start;
      for (size_t k = start; k < i; ++k)
        if (part[k] != L'.' && part[k] != L' ') onlyDots = false;
      if (onlyDots) return false;
      if (c == 0) return true;
      start = i + 1;
    }
  }
}

// ---- Folders --------------------------------------------------------------------------

// What one folder specification names: the shell folder for the current
// user and for all users, and the subfolder part below it.
struct FolderChoice {
  int userFolder;
  int commonFolder;
  const wchar_t* subfolder;  // inside the folder entry; empty for none
};

// The rest of a specification after its prefix and one optional backslash.
const wchar_t* AfterPrefix(const wchar_t* spec, const wchar_t* prefix) {
  const wchar_t* rest = spec + Length(prefix);
  return *rest == L'\\' ? rest + 1 : rest;
}

FolderChoice ChooseFolder(const wchar_t* spec) {
  if (StartsWithIgnoringCase(spec, L"#Start Menu#"))
    return FolderChoice{CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU, AfterPrefix(spec, L"#Start Menu#")};
  if (EqualsIgnoringCase(spec, L"#Startup#")) return FolderChoice{CSIDL_STARTUP, CSIDL_COMMON_STARTUP, L""};
  if (EqualsIgnoringCase(spec, L"#QuickLaunch#"))
    return FolderChoice{CSIDL_APPDATA, CSIDL_COMMON_APPDATA, L""};
  if (StartsWithIgnoringCase(spec, L"#Desktop#"))
    return FolderChoice{CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY,
                        AfterPrefix(spec, L"#Desktop#")};
  return FolderChoice{CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, spec};
}

// The base folder of a shell folder number into buffer (260 characters). The
// application-data folders stand for the quick-launch folder below them;
// where the shell has none, the places older systems keep them take over.
bool BaseFolder(int folder, wchar_t* buffer) {
  char16_t* text = AsText(buffer);
  if (!GetShellFolder(buffer, folder)) {
    if (folder == CSIDL_APPDATA) {
      if (runControl.isNT) return false;
      UINT n = sysApi.GetWindowsDirectoryW(buffer, kFolderChars);
      if (n == 0 || n >= kFolderChars || !AppendToFolder(text, u"Application Data", kFolderChars))
        return false;
    } else if (folder == CSIDL_COMMON_APPDATA) {
      // The user's application data lies two levels below the profiles
      // folder, which also holds the shared profile.
      if (!GetShellFolder(buffer, CSIDL_APPDATA)) return false;
      if (CountBackslashes(buffer) < 2) return CopyWhole(buffer, L"c:\\", kFolderChars);
      CutAtLastBackslash(text);
      CutAtLastBackslash(text);
      if (!AppendText(text, u"\\All Users\\Application Data", kFolderChars)) return false;
    } else {
      return false;
    }
  }
  if (folder == CSIDL_APPDATA || folder == CSIDL_COMMON_APPDATA)
    return AppendToFolder(text, AsText(kQuickLaunchFolder), kFolderChars);
  return true;
}

// Makes sure the folder exists, creating it with its missing parents.
bool EnsureFolder(const wchar_t* folder) {
  if (DirectoryExists(folder)) return true;
  wchar_t path[kFolderChars];
  if (!CopyWhole(path, folder, kFolderChars)) return false;
  // CreateDirectories takes what follows the last backslash for a file name.
  AddBackslash(path);
  CreateDirectories(path);
  return DirectoryExists(folder);
}

// ---- The log ----------------------------------------------------------------------------

bool HasLog(HANDLE file) {
  return file && file != INVALID_HANDLE_VALUE;
}

constexpr size_t kSectionStartBytes = qf::format::kChunkHeaderSize + 4;  // header and entry count

void WriteSectionStart(HANDLE file, uint64_t length, uint32_t count) {
  uint8_t bytes[kSectionStartBytes];
  qf::format::StoreU16(bytes, qf::format::LogShortcutSectionId);
  qf::format::StoreU16(bytes + 2, 0);
  qf::format::StoreU32(bytes + 4, uint32_t(length));
  qf::format::StoreU32(bytes + 8, uint32_t(length >> 32));
  qf::format::StoreU32(bytes + 12, count);
  WriteFileExact(file, bytes, sizeof(bytes));
}

// Appends a LogString at out; answers the bytes written.
size_t PutLogString(uint8_t* out, const wchar_t* text) {
  size_t n = Length(text);
  qf::format::StoreU16(out, uint16_t(n));
  for (size_t i = 0; i < n; ++i) qf::format::StoreU16(out + 2 + 2 * i, uint16_t(text[i]));
  return 2 + 2 * n;
}

// One LogShortcutEntry; its texts are paths of at most 260 characters.
void WriteShortcutEntry(HANDLE file, unsigned depth, const wchar_t* folder, const wchar_t* actualFolder,
                        const wchar_t* name) {
  uint8_t bytes[1 + 3 * (2 + 2 * kFolderChars)];
  bytes[0] = uint8_t(depth > 255 ? 255 : depth);
  size_t n = 1;
  n += PutLogString(bytes + n, folder);
  n += PutLogString(bytes + n, actualFolder);
  n += PutLogString(bytes + n, name);
  WriteFileExact(file, bytes, DWORD(n));
}

// The folder of the path the shell reported, when that is where the link
// really went: only Vista and later move files the program may not write
// (virtualisation), and then the reported path differs but keeps the name.
void ActualFolder(const wchar_t* linkPath, const wchar_t* reported, wchar_t* out) {
  out[0] = 0;
  if (!runControl.isVistaOrLater || !reported[0] || SamePathIgnoringCase(reported, linkPath)) return;
  if (!SamePathIgnoringCase(FileNameOf(reported), FileNameOf(linkPath))) return;
  if (!CopyWhole(out, reported, kFolderChars) || !CutAtLastBackslash(AsText(out))) {
    out[0] = 0;
    return;
  }
  RemoveBackslash(out);
}

// ---- The shell link -------------------------------------------------------------------------

struct LinkSettings {
  const wchar_t* target;
  const wchar_t* workingFolder;  // empty: none
  const wchar_t* arguments;      // empty: none
  const wchar_t* icon;           // null: no icon location
  int iconIndex;
  int showCommand;
};

void DescribeWide(IShellLinkW* link, const LinkSettings& s) {
  link->SetPath(s.target);
  if (s.workingFolder[0]) link->SetWorkingDirectory(s.workingFolder);
  if (s.arguments[0]) link->SetArguments(s.arguments);
  if (s.icon) link->SetIconLocation(s.icon, s.iconIndex);
  link->SetShowCmd(s.showCommand);
}

// The narrow interface takes its texts in the ANSI code page.
void DescribeNarrow(IShellLinkA* link, const LinkSettings& s) {
  char* target = ToNarrowCopy(s.target);
  link->SetPath(target ? target : "");
  ReleaseNarrowCopy(target);
  if (s.workingFolder[0]) {
    char* folder = ToNarrowCopy(s.workingFolder);
    if (folder) link->SetWorkingDirectory(folder);
    ReleaseNarrowCopy(folder);
  }
  if (s.arguments[0]) {
    char* arguments = ToNarrowCopy(s.arguments);
    if (arguments) link->SetArguments(arguments);
    ReleaseNarrowCopy(arguments);
  }
  if (s.icon) {
    char* icon = ToNarrowCopy(s.icon);
    if (icon) link->SetIconLocation(icon, s.iconIndex);
    ReleaseNarrowCopy(icon);
  }
  link->SetShowCmd(s.showCommand);
}

// Texts the shell hands out belong to the task allocator.
void FreeShellText(LPOLESTR text) {
  IMalloc* allocator = nullptr;
  if (CoGetMalloc(1, &allocator) == S_OK && allocator) {
    allocator->Free(text);
    allocator->Release();
  }
}

// The shell saved under the reported path: its extension replaces the
// requested one when both have one and it is not longer (".lnk" becomes
// ".pif"), so the replacement always fits.
void TakeReportedExtension(wchar_t* linkPath, const wchar_t* reported) {
  wchar_t* requested = ExtensionOf(linkPath);
  wchar_t copy[kFolderChars];
  if (!requested || !CopyWhole(copy, reported, kFolderChars)) return;
  const wchar_t* actual = ExtensionOf(copy);
  if (!actual || Length(actual) > Length(requested)) return;
  CopyWhole(requested, actual, Length(requested) + 1);
}

}  // namespace

void SetShellLinkFactoryForTests(ShellLinkFactory factory) {
  shellLinkFactory = factory;
}

HRESULT CreateShellLink(const wchar_t* target, wchar_t* linkPath, const wchar_t* arguments,
                        const wchar_t* iconPath, int iconIndex, unsigned windowState, wchar_t* actualPath) {
  if (actualPath) actualPath[0] = 0;
  if (!target || !linkPath) return E_INVALIDARG;
  if (!arguments) arguments = L"";
  if (!iconPath) iconPath = L"";

  ShellLinkFactory create = shellLinkFactory ? shellLinkFactory : CoCreateInstance;
  bool wide = wideApi;
  IUnknown* link = nullptr;
  HRESULT status = create(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER,
                          wide ? kShellLinkWide : kShellLinkNarrow, reinterpret_cast<void**>(&link));
  if (FAILED(status)) return status;
  if (!link) return E_NOINTERFACE;

  // The working folder is the target's own; a root keeps its backslash, as
  // "C:" alone would mean whatever folder is current on that drive.
  wchar_t folder[kFolderChars];
  folder[0] = 0;
  if (CopyWhole(folder, target, kFolderChars)) {
    wchar_t* cut = nullptr;
    for (wchar_t* p = folder; *p; ++p)
      if (*p == L'\\') cut = p;
    if (!cut)
      folder[0] = 0;
    else if (cut > folder && cut[-1] == L':')
      cut[1] = 0;
    else
      *cut = 0;
  }
  LinkSettings settings{target,
                        folder,
                        arguments,
                        (iconIndex != 0 || iconPath[0]) ? (iconPath[0] ? iconPath : target) : nullptr,
                        iconIndex,
                        windowState == ShortcutFlags::Minimized   ? SW_SHOWMINNOACTIVE
                        : windowState == ShortcutFlags::Maximized ? SW_SHOWMAXIMIZED
                                                                  : SW_SHOWNORMAL};
  if (wide)
    DescribeWide(reinterpret_cast<IShellLinkW*>(link), settings);
  else
    DescribeNarrow(reinterpret_cast<IShellLinkA*>(link), settings);

  bool saved = false;
  bool reportedNothing = false;
  IPersistFile* file = nullptr;
  status = link->QueryInterface(kPersistFile, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(status) && !file) status = E_NOINTERFACE;
  if (SUCCEEDED(status)) {
    wchar_t savePath[kFolderChars];
    CopyWhole(savePath, linkPath, kFolderChars);
    status = file->Save(savePath, TRUE);
    if (SUCCEEDED(status)) {
      saved = true;
      LPOLESTR reported = nullptr;
      // S_FALSE means the object has no file and hands out a default name.
      if (file->GetCurFile(&reported) == S_OK && reported && reported[0]) {
        TakeReportedExtension(linkPath, reported);
        if (actualPath) CopyWhole(actualPath, reported, kFolderChars);
      } else {
        reportedNothing = true;
      }
      if (reported) FreeShellText(reported);
    }
    file->Release();
  }
  link->Release();

  // A shell that does not say where it saved may still have written a
  // program-information file in place of the link.
  if (saved && reportedNothing && !FileExists(linkPath)) {
    wchar_t* extension = ExtensionOf(linkPath);
    if (extension && EqualsIgnoringCase(extension, L".lnk")) {
      CopyWhole(extension, L".pif", 5);
      if (!FileExists(linkPath)) CopyWhole(extension, L".lnk", 5);
    }
  }
  return status;
}

bool MakeShortcutInFolder(const wchar_t* target, const wchar_t* folderSpec, const wchar_t* name,
                          const wchar_t* arguments, const wchar_t* iconPath, int iconIndex,
                          unsigned windowState, bool allUsers, HANDLE logFile) {
  if (!target || !target[0] || !folderSpec || !name) return false;
  FolderChoice choice = ChooseFolder(folderSpec);
  if (!StaysInside(choice.subfolder, true) || !StaysInside(name, false)) return false;

  bool common = allUsers && runControl.isNT && TestMachineWriteAccess();
  wchar_t folder[kFolderChars];
  if (!BaseFolder(common ? choice.commonFolder : choice.userFolder, folder)) return false;
  if (choice.subfolder[0] && !AppendToFolder(AsText(folder), AsText(choice.subfolder), kFolderChars))
    return false;
  // The folder test enters the folder. The current folder goes back before
  // the shell saves: a helper the shell starts inherits it, and would keep
  // the folder in use for as long as it runs.
  wchar_t savedFolder[kFolderChars];
  bool folderSaved = GetCurrentFolder(savedFolder) != 0;
  bool folderReady = EnsureFolder(folder);
  if (folderSaved) sysApi.SetCurrentDirectoryW(savedFolder);
  if (!folderReady) return false;

  wchar_t linkPath[kFolderChars];
  CopyWhole(linkPath, folder, kFolderChars);
  if (!AppendToFolder(AsText(linkPath), AsText(name), kFolderChars)) return false;
  wchar_t reported[kFolderChars];
  if (FAILED(CreateShellLink(target, linkPath, arguments, iconPath, iconIndex, windowState, reported))) {
    LogLine(L"Shortcut could not be made: %s", linkPath);
    return false;
  }
  LogLine(L"Shortcut: %s", linkPath);

  if (HasLog(logFile)) {
    wchar_t actualFolder[kFolderChars];
    ActualFolder(linkPath, reported, actualFolder);
    RemoveBackslash(folder);
    WriteShortcutEntry(logFile, CountBackslashes(choice.subfolder), folder, actualFolder,
                       FileNameOf(linkPath));
  }
  return true;
}

namespace {

// The icon of shortcut n: the icon file below the install folder (for a
// source file, below the package file's folder). Empty when the record names
// none; false when the path does not fit.
bool IconPathOf(const FileRecord& record, unsigned n, wchar_t* out) {
  out[0] = 0;
  Utf16Text file = record.ShortcutString(n, ShortcutString::IconFile);
  if (file.Empty()) return true;
  if (record.FileFlags() & FileFlags::SourceFile) {
    FolderOfPath(AsText(workBuffers.packagePath ? workBuffers.packagePath : L""), AsText(out), kFolderChars);
  } else if (!CopyWhole(out, workBuffers.InstallDir ? workBuffers.InstallDir : L"", kFolderChars)) {
    return false;
  }
  wchar_t name[kFolderChars];
  return CopyWhole(name, file, kFolderChars) && AppendToFolder(AsText(out), AsText(name), kFolderChars);
}

// Makes shortcut n of the record in each folder of its list; answers how
// many were made and logged.
uint32_t MakeShortcutsOf(const FileRecord& record, unsigned n, const wchar_t* target, HANDLE logFile) {
  wchar_t name[kFolderChars];
  wchar_t iconPath[kFolderChars];
  if (!CopyWhole(name, record.ShortcutString(n, ShortcutString::Name), kFolderChars) ||
      !IconPathOf(record, n, iconPath))
    return 0;
  uint16_t flags = record.ShortcutFlags(n);
  bool allUsers = (flags & ShortcutFlags::ScopeMask) == ShortcutFlags::AllUsers;
  unsigned windowState = flags & ShortcutFlags::WindowStateMask;
  int iconIndex = record.ShortcutIconIndex(n);

  wchar_t* source = DuplicateText(record.ShortcutString(n, ShortcutString::Arguments));
  wchar_t* folders = DuplicateText(record.ShortcutString(n, ShortcutString::Folders));
  wchar_t* arguments = nullptr;
  if (source) {
    size_t length = ExpandVariables(nullptr, source, kVariableWorkChars);
    if (length > kVariableWorkChars - 1) length = kVariableWorkChars - 1;
    arguments = NewText(length + 1);
    if (arguments) ExpandVariables(arguments, source, length + 1);
  }
  uint32_t logged = 0;
  if (arguments && folders) {
    // Each element of the list is one folder; empty ones (a final ";") name none.
    wchar_t* spec = folders;
    while (*spec) {
      wchar_t* end = spec;
      while (*end && *end != L';') ++end;
      bool last = *end == 0;
      *end = 0;
      if (*spec &&
          MakeShortcutInFolder(target, spec, name, arguments, iconPath, iconIndex, windowState, allUsers,
                               logFile) &&
          HasLog(logFile))
        ++logged;
      if (last) break;
      spec = end + 1;
    }
  }
  FreeText(arguments);
  FreeText(folders);
  FreeText(source);
  return logged;
}

}  // namespace

void CreateShortcuts(HANDLE logFile, ShortcutRecords records) {
  FileTable table = CurrentFileTable();
  uint32_t count = table.Count();
  if (!count || !workBuffers.WorkPath) return;
  bool logging = HasLog(logFile);
  if (records == ShortcutsOfSelectedRecords) ComputeEffective();

  bool sectionStarted = false;
  int64_t sectionStart = -1;
  uint32_t logged = 0;
  wchar_t target[kFolderChars];
  FileRecord record = table.First();
  for (uint32_t i = 0; i < count; ++i, record = FileTable::Next(record)) {
    if (!record.ShortcutCount() || !(record.FileFlags() & runControl.osClass)) continue;
    if (records == ShortcutsOfSelectedRecords && !IsComponentSelected(record.ComponentIndex())) continue;
    ResolveTargetPath(record, nullptr);
    if (!CopyWhole(target, workBuffers.WorkPath, kFolderChars) || !target[0]) continue;
    if (records == ShortcutsOfPresentTargets && !FileExists(target)) continue;

    if (logging && !sectionStarted) {
      sectionStarted = true;
      sectionStart = TellFile(logFile);
      WriteSectionStart(logFile, 0, 0);
    }
    HANDLE recordLog = (logging && !(record.FileFlags() & FileFlags::KeepAtUninstall)) ? logFile : nullptr;
    for (unsigned n = 0; n < record.ShortcutCount(); ++n)
      logged += MakeShortcutsOf(record, n, target, recordLog);
  }

  if (sectionStart >= 0) {
    int64_t end = TellFile(logFile);
    if (end >= sectionStart + int64_t(kSectionStartBytes)) {
      SeekFileFromStart(logFile, sectionStart);
      WriteSectionStart(logFile, uint64_t(end - sectionStart) - qf::format::kChunkHeaderSize, logged);
      SeekFileFromStart(logFile, end);
    }
  }
}

// The run lists, the .NET Framework prerequisites, the deletions at the end
// of the setup, the removal of a previous version, the required-file test and
// the screen-saver step.
#include "actions/runlist.h"

#include "base/fileutil.h"
#include "base/memory.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/uihooks.h"
#include "base/variables.h"
#include "engine/plan.h"
#include "engine/version.h"
#include "format/header.h"
#include "format/language.h"
#include "package/loader.h"
#include "package/messages.h"
#include "services/systools.h"

using qf::format::FileRecord;
using qf::format::FileTable;
using qf::format::Utf16Text;
namespace FileFlags = qf::format::FileFlags;
namespace ModeFlags = qf::format::ModeFlags;

RequiredFileState requiredFileState;

namespace {

// The general message group and the run-list questions in it.
constexpr unsigned kGeneralGroup = 7;
constexpr unsigned kAskRunProgram = 33;
constexpr unsigned kAskOpenDocument = 34;

constexpr wchar_t kUninstallKeyPrefix[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// A key name of at most 255 characters below the prefix, and the terminator.
constexpr size_t kUninstallKeyChars = 320;
// "UninstallString" is read into 720 bytes; the last character always stays
// zero, so the text is terminated whatever the registry holds.
constexpr size_t kUninstallStringChars = 360;

// The .NET Framework detection keys under HKEY_LOCAL_MACHINE, by PrerequisiteKind.
struct DotNetKey {
  const wchar_t* key;
  const wchar_t* value;
};
constexpr DotNetKey kDotNetKeys[] = {
    {L"Software\\Microsoft\\.NETFramework\\policy\\v1.0", L"Install"},
    {L"Software\\Microsoft\\NET Framework Setup\\NDP\\v1.1.4322", L"Install"},
    {L"Software\\Microsoft\\NET Framework Setup\\NDP\\v2.0.50727", L"Install"},
    {L"Software\\Microsoft\\NET Framework Setup\\NDP\\v3.0\\Setup", L"InstallSuccess"},
};

// Appends a record text (which may lie at any byte address).
bool AppendRecordText(wchar_t* out, size_t capacity, size_t* length, Utf16Text text, size_t from = 0) {
  for (size_t i = from; i < text.length; ++i) {
    if (*length + 1 >= capacity) return false;
    out[(*length)++] = wchar_t(text.At(i));
  }
  out[*length] = 0;
  return true;
}

wchar_t Lower(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c;
}

bool IsMsiPackage(const wchar_t* path) {
  size_t n = Length(path);
  return n > 3 && StartsWithNoCase(path + n - 4, L".msi");
}

// True for a full path: a drive root ("C:\...") or a UNC path ("\\server\...").
bool IsAbsolutePath(const wchar_t* path) {
  if (path[0] == L'\\' && path[1] == L'\\') return true;
  wchar_t c = Lower(path[0]);
  return c >= L'a' && c <= L'z' && path[1] == L':' && path[2] == L'\\';
}

bool AppliesToThisSystem(const FileRecord& record) {
  return (record.FileFlags() & runControl.osClass & FileFlags::OsMask) != 0;
}

// The record's main destination path into target (260 characters); false
// when it has none or it does not fit a path buffer.
bool ResolveMainPath(const FileRecord& record, wchar_t* target) {
  target[0] = 0;
  if (!workBuffers.WorkPath) return false;
  ResolveTargetPath(record, nullptr);
  size_t n = Length(workBuffers.WorkPath);
  if (n == 0 || n >= kPathCapacity) return false;
  for (size_t i = 0; i <= n; ++i) target[i] = workBuffers.WorkPath[i];
  return true;
}

bool DeleteFileNow(const wchar_t* path) {
  return sysApi.DeleteFileW(path) != 0;
}

// Deletes a file that has just been run. The program may still be letting
// go of it, so a failed deletion is tried once more after a pause, unless the
// file is already gone.
void DeleteAfterRun(const wchar_t* path) {
  if (DeleteFileNow(path) || !FileExists(path)) return;
  Sleep(kDeleteRetryMs);
  DeleteFileNow(path);
}

// The restart rules of the run lists.
bool PassesRestartRule(uint32_t phase, bool document, uint32_t fileFlags, bool atEnd) {
  bool pending = runControl.restartState != 0;
  if (phase == FileFlags::RunPhase1 || phase == FileFlags::RunPhase2) {
    bool afterRestart = (fileFlags & FileFlags::RunAfterRestart) != 0;
    // In the setup run such a record waits for the restart when one is
    // pending; the resume run takes exactly those records.
    return atEnd ? !(afterRestart && pending) : afterRestart;
  }
  if (phase == FileFlags::RunPhase4 && document) return true;
  return !(atEnd && pending);
}

// Asks message 7/33 (program) or 7/34 (document) with the record's file name.
// A silent install has nobody to answer: there a record that waits for a Yes
// is not run (an empty question still counts as answered yes).
bool UserAgreesToRun(const FileRecord& record, bool document) {
  unsigned question = document ? kAskOpenDocument : kAskRunProgram;
  if (runControl.silentMode) return GetMessageText(7, question)[0] == 0;
  Utf16Text name = record.RelativeName();
  size_t start = 0;
  for (size_t i = 0; i < name.length; ++i)
    if (name.At(i) == u'\\') start = i + 1;
  wchar_t fileName[kPathCapacity];
  size_t length = 0;
  fileName[0] = 0;
  AppendRecordText(fileName, kPathCapacity, &length, name, start);
  return AskWithPath(question, fileName, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The record's arguments with their variables expanded, into buffer
// (kRunArgumentChars characters).
void ExpandArguments(const FileRecord& record, wchar_t* buffer) {
  size_t length = 0;
  buffer[0] = 0;
  AppendRecordText(buffer, kRunArgumentChars, &length, record.String(qf::format::RecordString::Arguments));
  ExpandVariables(buffer, buffer, kRunArgumentChars);
}

// Runs the program of a record whose target path is target.
void RunRecordProgram(const FileRecord& record, const wchar_t* target, wchar_t* arguments) {
  if (workBuffers.InstallDir) sysApi.SetCurrentDirectoryW(workBuffers.InstallDir);
  ExpandArguments(record, arguments);
  bool wait = (record.FileFlags() & FileFlags::RunWait) != 0;
  if (!IsMsiPackage(target)) {
    RunProgram(target, arguments, wait);
    return;
  }
  // An installer package is handed to the system's msiexec, found by its full
  // path: by bare name the search would begin in the setup's own folder.
  wchar_t msiexec[kPathCapacity];
  if (!FindSystemTool(msiexec, L"msiexec")) return;
  wchar_t msiArguments[kRunCommandChars];
  size_t length = 0;
  bool fits = AppendText(msiArguments, kRunCommandChars, &length, L"/i \"") &&
              AppendText(msiArguments, kRunCommandChars, &length, target) &&
              AppendText(msiArguments, kRunCommandChars, &length, L"\"");
  if (fits && arguments[0])
    fits = AppendText(msiArguments, kRunCommandChars, &length, L" ") &&
           AppendText(msiArguments, kRunCommandChars, &length, arguments);
  if (fits) StartProgram(msiexec, msiArguments, wait, false);
}

}  // namespace

void ResetRunListState() {
  runWaitHooks = RunWaitHooks{};
  requiredFileState = RequiredFileState{};
}

void RunPhase(uint32_t phase, int selector, bool atEnd) {
  if (runControl.singlePageMode) return;
  FileTable table = CurrentFileTable();
  uint32_t count = table.Count();
  if (count == 0) return;
  if (atEnd) ComputeEffective();

  wchar_t* arguments = nullptr;  // taken when the first program runs
  FileRecord record = table.First();
  for (uint32_t i = 0; i < count; ++i, record = FileTable::Next(record)) {
    uint32_t flags = record.FileFlags();
    if ((flags & FileFlags::RunPhaseMask) != phase) continue;
    bool document = (flags & FileFlags::RunOpenDocument) != 0;
    if ((document && selector == RunProgramsOnly) || (!document && selector == RunDocumentsOnly)) continue;

    // Nothing is done for what this run did not install: in the setup run a
    // record of a component the user did not choose (or of another system)
    // would run or delete a file of an earlier installation; after the
    // restart, where the choices are not known, the file must be there.
    if (!AppliesToThisSystem(record)) continue;
    wchar_t target[kPathCapacity];
    bool haveTarget = false;
    if (atEnd) {
      if (!IsComponentSelected(record.ComponentIndex())) continue;
    } else {
      if (!ResolveMainPath(record, target) || !FileExists(target)) continue;
      haveTarget = true;
    }

    bool waitAndDelete = (flags & FileFlags::RunWaitAndDelete) == FileFlags::RunWaitAndDelete;
    uint32_t dotNet = record.PrerequisiteKind();
    if (dotNet != 0 && IsDotNetInstalled(dotNet)) {
      // The framework is there already: its installer is not needed.
      if (waitAndDelete && (haveTarget || ResolveMainPath(record, target))) DeleteAfterRun(target);
      continue;
    }

    if (!PassesRestartRule(phase, document, flags, atEnd)) continue;
    if ((flags & FileFlags::RunAskFirst) && !UserAgreesToRun(record, document)) continue;
    if (!haveTarget && !ResolveMainPath(record, target)) continue;

    if (document) {
      if (FileExists(target)) OpenDocument(target);
      continue;
    }
    if (!arguments) {
      arguments = static_cast<wchar_t*>(AllocateBytes(kRunArgumentChars * sizeof(wchar_t)));
      // Without room for its arguments a program is not started: run
      // without them it would do something else.
      if (!arguments) continue;
    }
    RunRecordProgram(record, target, arguments);
    if (waitAndDelete) DeleteAfterRun(target);
  }
  FreeBytes(arguments);
}

bool NeedsResumeAfterRestart() {
  FileTable table = CurrentFileTable();
  uint32_t count = table.Count();
  if (count == 0) return false;
  ComputeEffective();
  FileRecord record = table.First();
  for (uint32_t i = 0; i < count; ++i, record = FileTable::Next(record)) {
    if (!AppliesToThisSystem(record) || !IsComponentSelected(record.ComponentIndex())) continue;
    uint32_t phase = record.RunPhase();
    if (phase >= 3) return true;
    if (phase >= 1 && (record.FileFlags() & FileFlags::RunAfterRestart)) {
      uint32_t dotNet = record.PrerequisiteKind();
      if (dotNet == 0 || !IsDotNetInstalled(dotNet)) return true;
    }
  }
  return false;
}

bool IsDotNetInstalled(uint32_t versionNumber) {
  if (versionNumber < 1 || versionNumber > sizeof(kDotNetKeys) / sizeof(kDotNetKeys[0])) return false;
  const DotNetKey& entry = kDotNetKeys[versionNumber - 1];
  HKEY key = nullptr;
  if (sysApi.RegOpenKeyExW(HKEY_LOCAL_MACHINE, entry.key, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  BYTE value[4];
  DWORD size = sizeof(value);
  LONG result = sysApi.RegQueryValueExW(key, entry.value, nullptr, nullptr, value, &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

void DeleteTemporaryFiles() {
  if (runControl.singlePageMode) return;
  FileTable table = CurrentFileTable();
  uint32_t count = table.Count();
  if (count == 0) return;
  ComputeEffective();
  FileRecord record = table.First();
  for (uint32_t i = 0; i < count; ++i, record = FileTable::Next(record)) {
    if (!(record.ModeFlags() & ModeFlags::DeleteAtEnd)) continue;
    // Only what this run installed: the file of a component that was not
    // chosen may belong to an earlier installation.
    if (!AppliesToThisSystem(record) || !IsComponentSelected(record.ComponentIndex())) continue;
    wchar_t target[kPathCapacity];
    if (ResolveMainPath(record, target)) DeleteFileNow(target);
  }
}

bool RunRegisteredUninstaller(unsigned language, bool interactive) {
  if (language >= setupPackage.languageCount || !setupPackage.languages[language].block.data) return false;
  FileTable table = FileTableOf(language);
  if (table.Count() == 0 || !(table.First().KindBits() & qf::format::RecordKind::Uninstaller)) return false;
  Utf16Text product = LanguageBlockOf(language).ProductName();
  if (!product.bytes || product.Empty()) return false;

  wchar_t keyName[kUninstallKeyChars];
  size_t length = 0;
  if (!AppendText(keyName, kUninstallKeyChars, &length, kUninstallKeyPrefix) ||
      !AppendRecordText(keyName, kUninstallKeyChars, &length, product))
    return false;

  // The machine's entry first, then the user's. The finishing step strips a
  // machine entry of its values when it registers for the user, so a machine
  // key without the value does not end the search.
  wchar_t path[kUninstallStringChars];
  bool found = false;
  const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
  for (HKEY root : roots) {
    HKEY key = nullptr;
    if (sysApi.RegOpenKeyExW(root, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    for (size_t i = 0; i < kUninstallStringChars; ++i) path[i] = 0;
    DWORD size = (kUninstallStringChars - 1) * sizeof(wchar_t);
    found = sysApi.RegQueryValueExW(key, L"UninstallString", nullptr, nullptr, reinterpret_cast<BYTE*>(path),
                                    &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (found) break;
  }
  if (!found) return false;

  // The finishing step writes the path in double quotes.
  size_t n = Length(path);
  if (n >= 2 && path[0] == L'"' && path[n - 1] == L'"') {
    for (size_t i = 0; i + 2 < n; ++i) path[i] = path[i + 1];
    path[n - 2] = 0;
  }
  // Only a full path: a bare or relative name would be looked up from the
  // current folder, where anything could have been put.
  if (!IsAbsolutePath(path)) return false;
  HANDLE file = sysApi.CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);

  DWORD exitCode = STILL_ACTIVE;
  if (!StartProgram(path, interactive ? L"/X" : L"/X /S", true, true, &exitCode)) return false;
  // Only an uninstaller that reports a removal loses its file: after a No, or
  // a removal that did not happen, the installation stays and needs it.
  if (exitCode != 0) return true;

  // The uninstaller cannot remove its own file; it goes as soon as it is free.
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    sysApi.PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    if (DeleteFileNow(path) || GetTickCount() - start >= kUninstallerDeleteMs) break;
    Sleep(20);
  }
  return true;
}

bool UninstallOtherLanguages() {
  if (runControl.singlePageMode) return false;
  bool last = false;
  // The other uninstallers ask the user before they remove anything; in a
  // silent install nobody would answer, so they run silently too.
  bool interactive = !runControl.silentMode;
  for (unsigned i = 0; i < setupPackage.languageCount; ++i)
    if (int(i) != runControl.currentLanguage) last = RunRegisteredUninstaller(i, interactive);
  return last;
}

void UninstallCurrentLanguage() {
  if (runControl.singlePageMode || runControl.currentLanguage < 0) return;
  RunRegisteredUninstaller(unsigned(runControl.currentLanguage), false);
}

bool RequiredFileExists() {
  if (requiredFileState.requiredFileChecked) return true;
  qf::format::SetupHeader header = PackageHeader();
  Utf16Text required = header.body ? header.RequiredFile() : Utf16Text{};
  // No file named (also an empty text): nothing is required.
  if (!required.bytes || required.Empty()) {
    requiredFileState.requiredFileChecked = true;
    return true;
  }
  auto* source = static_cast<wchar_t*>(AllocateBytes((required.length + 1) * sizeof(wchar_t)));
  if (!source) return false;
  size_t length = 0;
  AppendRecordText(source, required.length + 1, &length, required);
  wchar_t path[kPathCapacity];
  // A path cut to fit would name another file.
  bool fits = ExpandVariables(path, source, kPathCapacity) < kPathCapacity;
  FreeBytes(source);
  if (!fits || !FileExists(path)) return false;
  requiredFileState.requiredFileChecked = true;
  return true;
}

bool InstallScreenSaver() {
  if (runControl.singlePageMode || runControl.resultCode != 0 || !runControl.screenSaverRecord) return false;
  FileRecord record{static_cast<const uint8_t*>(runControl.screenSaverRecord)};
  wchar_t target[kPathCapacity];
  if (!ResolveMainPath(record, target)) return false;
  wchar_t rundll32[kPathCapacity];
  if (!FindSystemTool(rundll32, L"rundll32.exe")) return false;
  // The installer entry takes the rest of the line as the path, spaces and
  // all, so the path stands without quotes (quotes would become part of it).
  wchar_t arguments[kRunCommandChars];
  size_t length = 0;
  if (!AppendText(arguments, kRunCommandChars, &length, L"desk.cpl,InstallScreenSaver ") ||
      !AppendText(arguments, kRunCommandChars, &length, target))
    return false;
  return RunProgram(rundll32, arguments, false);
}

// One round of the wizard's messages. Without the wizard the queue is
// drained here; a quit message taken from it is posted again, so the loop
// that waits for it still sees it.

// Undoing a cancelled or failed installation from its journal.
#include "install/undo.h"

#include "base/fileutil.h"
#include "base/installlog.h"
#include "base/memory.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/uihooks.h"
#include "base/undo.h"
#include "engine/ahead.h"
#include "engine/extract.h"
#include "format/extras.h"
#include "package/messages.h"
#include "services/fonts.h"
#include "services/register.h"

namespace {

// The write bit is set first because DeleteFileW refuses a read-only file. A delete that still
// fails is not reported.
void DeleteFileForUndo(const wchar_t* path) {
  SetReadOnlyAttribute(path, FileModeWrite | FileModeRead);
  sysApi.DeleteFileW(path);
}

// Here e.aside is the value's name, not a path. The key is opened, never created, so when it is
// gone nothing is restored. Without HadValue the value did not exist before, and undoing means
// deleting it.
void RestoreRegistryValue(const UndoEntry& e) {
  HKEY key = nullptr;
  if (sysApi.RegOpenKeyExW(e.root, e.path, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  if (e.flags & UndoFlags::HadValue)
    sysApi.RegSetValueExW(key, e.aside, 0, e.valueType, e.data, e.dataSize);
  else
    sysApi.RegDeleteValueW(key, e.aside);
  RegCloseKey(key);
}

void DeleteKeyWhenEmpty(const UndoEntry& e) {
  HKEY key = nullptr;
  if (sysApi.RegOpenKeyExW(e.root, e.path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD subkeys = 1;
  DWORD values = 1;
  // RegDeleteKeyW refuses a key with subkeys but would take one that still holds values, so both
  // counts must be zero. A failed query counts as not empty and keeps the key.
  bool empty = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
               subkeys == 0 && values == 0;
  RegCloseKey(key);
  if (empty) sysApi.RegDeleteKeyW(e.root, e.path);
}

// SelfRegister gets no path argument: the path goes through workBuffers.WorkPath, whose earlier
// text is lost. It ends in two zeros, so the buffer needs room for one character more than the
// usual terminator.
void SelfRegisterPath(const wchar_t* path, bool registerIt) {
  wchar_t* work = workBuffers.WorkPath;
  CopyText(work, path, kPathChars);
  work[Length(work) + 1] = 0;
  SelfRegister(registerIt);
}

// The log's line of one undo step.
void LogUndoStep(const UndoEntry& e) {
  static const wchar_t* const kWhat[] = {L"",
                                         L"file deleted",
                                         L"file restored",
                                         L"file moved back",
                                         L"folder removed when empty",
                                         L"registry value restored",
                                         L"registry key removed when empty",
                                         L"font removed",
                                         L"font added again",
                                         L"component unregistered"};
  // The texts are indexed by kind, so their order must follow the kinds' values. A kind of 10 or
  // more takes the empty text at 0.
  const unsigned kind = e.kind < sizeof kWhat / sizeof kWhat[0] ? e.kind : 0;
  if (e.kind == UndoRegistryValue)
    LogLine(L"Undo: %s: %s, %s", kWhat[kind], e.path, e.aside ? e.aside : L"");
  else
    LogLine(L"Undo: %s: %s", kWhat[kind], e.path);
}

void UndoOne(const UndoEntry& e) {
  LogUndoStep(e);
  switch (e.kind) {
    case UndoFileCreated:
      DeleteFileForUndo(e.path);
      break;
    case UndoFileReplaced:
      DeleteFileForUndo(e.path);
      // MoveFileW does not overwrite, hence the delete before it. The read-only mark returns only
      // once the original is back, so a file that could not be replaced is not marked.
      if (sysApi.MoveFileW(e.aside, e.path) && (e.flags & UndoFlags::ReadOnly))
        SetReadOnlyAttribute(e.path, FileModeRead);
      break;
    case UndoFileMoved:
      sysApi.MoveFileW(e.aside, e.path);
      break;
    case UndoFolderCreated:
      // Fails on a folder that still has content, which keeps files put there by others.
      sysApi.RemoveDirectoryW(e.path);
      break;
    case UndoRegistryValue:
      RestoreRegistryValue(e);
      break;
    case UndoRegistryKeyCreated:
      DeleteKeyWhenEmpty(e);
      break;
    case UndoFontAdded:
      RemoveFont(e.path);
      break;
    case UndoFontRemoved:
      AddFont(e.path);
      break;
    case UndoComponentRegistered:
      SelfRegisterPath(e.path, false);
      break;
  }
}

}  // namespace

void StartInstallJournal() {
  StartUndoJournal(PackageWantsUndo());
}

void UndoInstallation() {
  // Also the guard against a second undo: AbortInstallation and InstallStep can both get here for
  // one cancel.
  if (!undoJournal.recording) return;
  // What follows changes the machine back: none of it is recorded.
  undoJournal.recording = false;
  StopDecodeAhead();
  DiscardDeferredFiles();
  if (undoJournal.newest) {
    if (const wchar_t* text = GetExtraText(qf::format::ExtraUndoing)) SetProgressStatus(text);
    LogLine(L"Undoing the changes of this installation, newest first (%u)", unsigned(undoJournal.count));
    // Newest first, so files go before the folder made for them. The entries must live until the
    // release below, as each leads to the next.
    for (const UndoEntry* e = undoJournal.newest; e; e = e->older) UndoOne(*e);
  }
  ReleaseUndoJournal();
}

void KeepInstallation() {
  DeleteKeptAsideFiles();
}

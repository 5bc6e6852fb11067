// Undoing a cancelled or failed installation from its journal.
#include "install/undo.h"

#include "base/fileutil.h"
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

void DeleteFileForUndo(const wchar_t* path) {
  SetReadOnlyAttribute(path, FileModeWrite | FileModeRead);
  sysApi.DeleteFileW(path);
}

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
  bool empty = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
               subkeys == 0 && values == 0;
  RegCloseKey(key);
  if (empty) sysApi.RegDeleteKeyW(e.root, e.path);
}

void SelfRegisterPath(const wchar_t* path, bool registerIt) {
  wchar_t* work = workBuffers.WorkPath;
  CopyText(work, path, kPathChars);
  work[Length(work) + 1] = 0;
  SelfRegister(registerIt);
}

void UndoOne(const UndoEntry& e) {
  switch (e.kind) {
    case UndoFileCreated:
      DeleteFileForUndo(e.path);
      break;
    case UndoFileReplaced:
      DeleteFileForUndo(e.path);
      if (sysApi.MoveFileW(e.aside, e.path) && (e.flags & UndoFlags::ReadOnly))
        SetReadOnlyAttribute(e.path, FileModeRead);
      break;
    case UndoFileMoved:
      sysApi.MoveFileW(e.aside, e.path);
      break;
    case UndoFolderCreated:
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
  if (!undoJournal.recording) return;
  // What follows changes the machine back: none of it is recorded.
  undoJournal.recording = false;
  StopDecodeAhead();
  DiscardDeferredFiles();
  if (undoJournal.newest) {
    if (const wchar_t* text = GetExtraText(qf::format::ExtraUndoing)) SetProgressStatus(text);
    for (const UndoEntry* e = undoJournal.newest; e; e = e->older) UndoOne(*e);
  }
  ReleaseUndoJournal();
}

void KeepInstallation() {
  DeleteKeptAsideFiles();
}

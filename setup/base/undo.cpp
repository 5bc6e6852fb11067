// The undo journal's entries: recording, walking, and the kept-aside files.
#include "base/undo.h"

#include "base/fileutil.h"
#include "base/memory.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"

UndoJournal undoJournal;

namespace {

constexpr wchar_t kAsideExtension[] = L".$$U";

size_t TextBytes(const wchar_t* text) {
  return text ? (Length(text) + 1) * sizeof(wchar_t) : 0;
}

// A new entry with room for two texts and data in its own block, appended
// as the newest; null (and the journal marked incomplete) when the block
// cannot be had.
UndoEntry* Append(UndoKind kind, const wchar_t* path, const wchar_t* aside, const void* data, DWORD dataSize) {
  const size_t pathBytes = TextBytes(path);
  const size_t asideBytes = TextBytes(aside);
  auto* block = static_cast<uint8_t*>(AllocateBytes(sizeof(UndoEntry) + pathBytes + asideBytes + dataSize));
  if (!block) {
    undoJournal.incomplete = true;
    return nullptr;
  }
  auto* e = reinterpret_cast<UndoEntry*>(block);
  *e = UndoEntry{};
  e->kind = kind;
  uint8_t* at = block + sizeof(UndoEntry);
  if (path) {
    for (size_t i = 0; i < pathBytes; ++i) at[i] = reinterpret_cast<const uint8_t*>(path)[i];
    e->path = reinterpret_cast<const wchar_t*>(at);
    at += pathBytes;
  }
  if (aside) {
    for (size_t i = 0; i < asideBytes; ++i) at[i] = reinterpret_cast<const uint8_t*>(aside)[i];
    e->aside = reinterpret_cast<const wchar_t*>(at);
    at += asideBytes;
  }
  if (dataSize) {
    for (DWORD i = 0; i < dataSize; ++i) at[i] = static_cast<const uint8_t*>(data)[i];
    e->data = at;
    e->dataSize = dataSize;
  }
  e->older = undoJournal.newest;
  if (undoJournal.newest)
    undoJournal.newest->newer = e;
  else
    undoJournal.oldest = e;
  undoJournal.newest = e;
  ++undoJournal.count;
  return e;
}

void DropNewest() {
  UndoEntry* e = undoJournal.newest;
  if (!e) return;
  undoJournal.newest = e->older;
  if (e->older)
    e->older->newer = nullptr;
  else
    undoJournal.oldest = nullptr;
  --undoJournal.count;
  FreeBytes(e);
}

bool SameText(const wchar_t* a, const wchar_t* b) {
  if (!a || !b) return a == b;
  size_t i = 0;
  for (; a[i] && a[i] == b[i]; ++i) {
  }
  return a[i] == b[i];
}

// The first name for the original of path beside it; false when it does
// not fit. Whether it is free shows when the file is moved there.
bool MakeAsideName(wchar_t* buffer, const wchar_t* path) {
  return CopyText(buffer, path, kPathChars) && ReplaceExtension(buffer, kAsideExtension);
}

bool NameTaken(DWORD error) {
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

}  // namespace

void StartUndoJournal(bool on) {
  ReleaseUndoJournal();
  undoJournal.recording = on;
}

void ReleaseUndoJournal() {
  while (undoJournal.newest) DropNewest();
  undoJournal = UndoJournal{};
}

void ForEachUndoEntry(bool (*visit)(const UndoEntry& entry, void* context), void* context) {
  for (const UndoEntry* e = undoJournal.oldest; e; e = e->newer)
    if (!visit(*e, context)) return;
}

void NoteUndo(UndoKind kind, const wchar_t* path) {
  if (undoJournal.recording && path && path[0]) Append(kind, path, nullptr, nullptr, 0);
}

void NoteFileMoved(const wchar_t* from, const wchar_t* to) {
  if (undoJournal.recording) Append(UndoFileMoved, from, to, nullptr, 0);
}

int KeepAsideForUndo(const wchar_t* path, bool readOnly, bool* kept) {
  *kept = false;
  wchar_t aside[kPathChars];
  UndoEntry* e = nullptr;
  if (undoJournal.recording && MakeAsideName(aside, path)) e = Append(UndoFileReplaced, path, aside, nullptr, 0);
  if (!e) {
    int deleted = DeleteFileChecked(path);
    if (deleted == 0 && undoJournal.recording) undoJournal.incomplete = true;
    return deleted;
  }
  if (readOnly) e->flags |= UndoFlags::ReadOnly;
  // The move does not replace a file of that name: the last letter counts
  // up until one is free. Looking first would cost a lookup of a missing
  // name, which on Wine reads the whole folder.
  auto* name = const_cast<wchar_t*>(e->aside);
  const size_t last = Length(name) - 1;
  for (;;) {
    if (sysApi.MoveFileW(path, name)) {
      *kept = true;
      return 0;
    }
    DWORD error = GetLastError();
    if (!NameTaken(error)) {
      int cls = MapLastError();
      DropNewest();
      return cls;
    }
    if (name[last] >= L'Z') break;
    ++name[last];
  }
  // No name is free: the file goes as without undo.
  DropNewest();
  int deleted = DeleteFileChecked(path);
  if (deleted == 0) undoJournal.incomplete = true;
  return deleted;
}

void PutBackNewestKeptAside() {
  UndoEntry* e = undoJournal.newest;
  if (!e || e->kind != UndoFileReplaced) return;
  if (sysApi.MoveFileW(e->aside, e->path) && (e->flags & UndoFlags::ReadOnly))
    SetReadOnlyAttribute(e->path, FileModeRead);
  DropNewest();
}

void NoteRegistryValue(HKEY root, const wchar_t* key, const wchar_t* name) {
  if (!undoJournal.recording) return;
  const wchar_t* valueName = name ? name : L"";
  for (const UndoEntry* e = undoJournal.oldest; e; e = e->newer)
    if (e->kind == UndoRegistryValue && e->root == root && SameText(e->path, key) && SameText(e->aside, valueName))
      return;
  HKEY opened = nullptr;
  DWORD type = 0;
  DWORD size = 0;
  uint8_t* data = nullptr;
  bool had = false;
  if (sysApi.RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &opened) == ERROR_SUCCESS) {
    if (sysApi.RegQueryValueExW(opened, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      data = static_cast<uint8_t*>(AllocateBytes(size ? size : 1));
      had = data && sysApi.RegQueryValueExW(opened, valueName, nullptr, &type, data, &size) == ERROR_SUCCESS;
      if (!data) undoJournal.incomplete = true;
    }
    RegCloseKey(opened);
  }
  UndoEntry* e = Append(UndoRegistryValue, key, valueName, data, had ? size : 0);
  if (e) {
    e->root = root;
    if (had) {
      e->flags |= UndoFlags::HadValue;
      e->valueType = type;
    }
  }
  FreeBytes(data);
}

void NoteRegistryKeyCreated(HKEY root, const wchar_t* key) {
  if (!undoJournal.recording) return;
  if (UndoEntry* e = Append(UndoRegistryKeyCreated, key, nullptr, nullptr, 0)) e->root = root;
}

void DeleteKeptAsideFiles() {
  for (const UndoEntry* e = undoJournal.oldest; e; e = e->newer) {
    if (e->kind != UndoFileReplaced) continue;
    SetReadOnlyAttribute(e->aside, FileModeWrite | FileModeRead);
    if (!sysApi.DeleteFileW(e->aside)) MoveFileExW(e->aside, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
  ReleaseUndoJournal();
}

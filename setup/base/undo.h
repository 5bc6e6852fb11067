// The undo journal: what the running installation has changed on the
// machine, one entry a change, newest last. Every layer that changes
// something appends to it while it records; the install layer
// (install/undo.h) reads it newest first to undo a cancelled or failed
// installation, or keeps what it did and drops the journal after a success.
// The journal is plain data, so that a log can write it out
// (ForEachUndoEntry).
//
// It records only while undo is on for the installation (the package's
// extras chunk asks for it): with it off every call here does nothing, and
// the callers keep their plain behaviour (a replaced file is deleted, not
// kept aside).
#pragma once
#include <windows.h>

#include <cstdint>

enum UndoKind : uint8_t {
  UndoFileCreated = 1,    // path: a file that did not exist; deleted
  UndoFileReplaced = 2,   // path, aside: the original waits under aside; put back, or deleted after success
  UndoFileMoved = 3,      // path, aside: a file moved from path to aside; moved back
  UndoFolderCreated = 4,  // path: removed when empty
  UndoRegistryValue = 5,  // root, key, name and the old value (or none): restored, or deleted
  UndoRegistryKeyCreated = 6,  // root, key: deleted when it holds no value and no key
  UndoFontAdded = 7,           // path: the font goes again
  UndoFontRemoved = 8,         // path: the font of the file (back in place by then) is added again
  UndoComponentRegistered = 9,  // path: unregistered
};

// UndoEntry::flags.
namespace UndoFlags {
inline constexpr uint8_t ReadOnly = 0x1;  // UndoFileReplaced: the original was read-only
inline constexpr uint8_t HadValue = 0x2;  // UndoRegistryValue: the value existed (type and data hold it)
}  // namespace UndoFlags

// One change. The texts and data live in the entry's own block.
struct UndoEntry {
  UndoEntry* older;
  UndoEntry* newer;
  UndoKind kind;
  uint8_t flags;
  HKEY root;               // UndoRegistryValue, UndoRegistryKeyCreated
  DWORD valueType;         // UndoRegistryValue with HadValue
  DWORD dataSize;          // UndoRegistryValue with HadValue: bytes at data
  const wchar_t* path;     // the file or folder; the key for the registry kinds
  const wchar_t* aside;    // UndoFileReplaced, UndoFileMoved; the value name for UndoRegistryValue
  const uint8_t* data;     // UndoRegistryValue: the old data
};

struct UndoJournal {
  bool recording;      // changes are being recorded (undo is on for this installation)
  bool incomplete;     // an entry could not be stored: the journal misses a change
  UndoEntry* oldest;
  UndoEntry* newest;
  uint32_t count;
};
extern UndoJournal undoJournal;

// Drops any journal and starts an empty one; with on false nothing is
// recorded until the next start.
void StartUndoJournal(bool on);

// Drops every entry and stops recording. Kept-aside originals are not
// touched: DeleteKeptAsideFiles does that after a success.
void ReleaseUndoJournal();

// Calls visit(entry, context) for each entry, oldest first, while it answers
// true.
void ForEachUndoEntry(bool (*visit)(const UndoEntry& entry, void* context), void* context);

// ---- Recording ----------------------------------------------------------------

// A file, folder or font this run made at path (kind UndoFileCreated,
// UndoFolderCreated, UndoFontAdded, UndoFontRemoved, UndoComponentRegistered).
void NoteUndo(UndoKind kind, const wchar_t* path);

// The file at `from` was moved to `to`.
void NoteFileMoved(const wchar_t* from, const wchar_t* to);

// Clears path for a replacement: moves the file there aside under a free
// temporary name in its folder (path with the extension ".$$U", its last
// letter counted up while taken) and records it as replaced (*kept true).
// While not recording, or when no name is free or the entry cannot be
// stored, the file is deleted instead, as without undo (the journal is then
// incomplete). Answers 0 when the file is gone from path, else the error
// class of the failed move or deletion (ErrorClassNotFound: no file there).
// readOnly: the original was read-only (its attribute was cleared to
// replace it).
int KeepAsideForUndo(const wchar_t* path, bool readOnly, bool* kept);

// The newest entry is a file kept aside whose replacement did not go
// through: the original goes back under its name and the entry is dropped.
void PutBackNewestKeptAside();

// Before a registry value is written or deleted: its present state (data,
// or none). The first note of a value in a journal counts; later ones of the
// same value are left out.
void NoteRegistryValue(HKEY root, const wchar_t* key, const wchar_t* name);

// A key this run created (RegCreateKeyEx answered REG_CREATED_NEW_KEY).
void NoteRegistryKeyCreated(HKEY root, const wchar_t* key);

// After a success: the kept-aside originals are deleted, and the journal is
// released.
void DeleteKeptAsideFiles();

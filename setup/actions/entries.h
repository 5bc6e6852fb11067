// The settings an installation leaves behind besides its files: the install
// folder remembered in the registry and in an INI file, and the selected
// language's lists of INI entries, registry entries and text-file edits. Also
// two registry operations that other actions use: the test whether the
// machine part of the registry is writable, and the deletion of a key with
// all its subkeys.
//
// None of this is reported to the user or changes the installation's result:
// a call that fails leaves that one entry undone and the next one follows.
// Nothing is done in single-page mode. None of it is recorded in the
// uninstall log; what the uninstaller removes again is described when the
// package is built.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

// Writes InstallDir (without its trailing backslash, which a drive root keeps)
// where the current language block asks for it: under FolderRegistryKey /
// FolderRegistryValue of its root (root index 4: under the local machine with
// the value name before the first backslash, or, when that key cannot be
// created, under the current user with the name after it), and into
// FolderIniFile (variables expanded) under FolderIniSection / FolderIniKey.
void StoreInstallFolder();

// The current language's IniEntries, in order: each value (variables
// expanded) goes into its file (ResolveEntryFilePath), through the wide call,
// or for an entry with a code page through the narrow call with section, key
// and value in that code page. An only-if-absent entry leaves a key that has
// a value. The extension library sees each write first (ordinal 6).
void ApplyIniEntries();

// The current language's RegistryEntries, in order: deletions of a value or
// of a whole key, and writes of REG_SZ, REG_DWORD and ":hex:" REG_BINARY
// values, an only-if-absent entry leaving a value that is present. The
// extension library sees each write first (ordinal 7).
void ApplyRegistryEntries();

// The current language's TextFileEdits, in order: the text (variables
// expanded, ANSI or UTF-16LE) is written over the file's bytes at a fixed
// position, right after the first occurrence of a pattern, or appended (the
// file created when missing, optionally after a line break). The extension
// library sees each write first (ordinal 8).
void ApplyTextFileEdits();

// The file an INI entry or text-file edit names, into path (260
// characters): the target path of the current language's file record whose
// relative name is name (case ignored), else name with its variables
// expanded, taken below the install folder when it is still relative (never
// below the current folder); a bare file name stays as it is when
// bareNameInWindowsFolder is set (INI files: the profile calls look for it in
// the Windows folder). False, with path empty, when the name is empty, the
// record has no destination, or the path would not fit 260 characters: a cut
// path would name another file.
bool ResolveEntryFilePath(const wchar_t* name, wchar_t* path, bool bareNameInWindowsFolder);

// True when the key "Software\Quillfern\TestWrite" can be created under
// HKEY_LOCAL_MACHINE with full access; the key is deleted again (and its
// parent too when the test created it).
bool TestMachineWriteAccess();

// Deletes key below root with all its subkeys, depth first. 0 on success,
// otherwise the first error met (ERROR_BADKEY, touching nothing, for an empty
// or missing name).
LONG DeleteRegistryTree(HKEY root, const wchar_t* key);

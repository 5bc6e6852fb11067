// Starting outside programs and opening documents: the two ways the setup
// starts something (a process, optionally waited for while the wizard stays
// responsive, and the shell's open verb).
#pragma once
#include <windows.h>

#include <cstddef>

// Capacity of a command line that RunProgram builds, terminator included.
constexpr size_t kRunCommandChars = 528;

// Starts program (a full path; quoted on the command line) with arguments
// (may be empty or null) from the program's folder as current folder. With
// wait, the current page is disabled and the wait cursor shown until the
// process has ended, and the wizard's messages are pumped meanwhile. The
// process's current folder is the same afterwards as before. True when the
// process was created; false also when the command line would not fit into
// kRunCommandChars (a cut command line could run something else).
bool RunProgram(const wchar_t* program, const wchar_t* arguments, bool wait);

// RunProgram's work. fromProgramFolder false keeps the current folder for the
// start (msiexec runs from the install folder, where the record's arguments
// may name files). After a wait, *exitCode (when asked for) receives the
// program's exit code, or STILL_ACTIVE when it cannot be had.
bool StartProgram(const wchar_t* program, const wchar_t* arguments, bool wait, bool fromProgramFolder,
                  DWORD* exitCode = nullptr);

// Opens a file or a web address ("http://", "https://") with the shell's
// open verb; a file gets its own folder as working folder. True when the
// shell accepted it.
bool OpenDocument(const wchar_t* path);

// The folder of path (up to its last backslash) into folder (260
// characters); empty when path has none. A drive root keeps its backslash:
// "C:" alone would mean that drive's current folder.
void FolderOf(const wchar_t* path, wchar_t* folder);

// The system's own tools (regsvr32, regedit, regtlib, msiexec, rundll32) by
// their full path. Started by bare name they would be looked up along the
// search path, which begins with the setup's own folder and the current
// folder: a downloads folder holding a planted regsvr32.exe would have it run
// with the setup's rights. So each tool is looked up in the system folder and
// then in the Windows folder, and nowhere else, and is started by that path.
#pragma once
#include <windows.h>

#include <cstddef>

// Capacity of a tool command line: the quoted tool path, its switches and a
// quoted path of 260 characters fit with room to spare.
constexpr size_t kToolCommandChars = 600;

// The full path of the tool into buffer (260 characters): name is a bare file
// name, ".exe" is added when it has no extension; the system folder is tried
// first, then the Windows folder. False, and an empty buffer, when the tool is
// in neither (or name is not a bare file name).
bool FindSystemTool(wchar_t* buffer, const wchar_t* name);

// Writes into command (capacity characters) the tool's full path in double
// quotes, then, when switches is not empty, a blank and switches, then, when
// path is given, a blank and path in double quotes. False (command empty)
// when the tool is not found or the command does not fit.
bool FormatToolCommand(wchar_t* command, size_t capacity, const wchar_t* tool, const wchar_t* switches,
                       const wchar_t* path);

// Starts the tool by its full path with RunProgram, the arguments being
// switches and, when path is given, path in double quotes; with wait, waits
// until it has ended while the wizard stays responsive. False when the tool
// is not found or does not start: a tool that cannot start is skipped like
// any program that cannot start.
bool RunSystemTool(const wchar_t* tool, const wchar_t* switches, const wchar_t* path, bool wait);

// Starts command (a writable buffer; CreateProcessW may change it) with no
// application name, inherited handles and normal priority; with wait, until
// the process has ended (no messages are pumped meanwhile). Answers whether
// it started.
bool StartCommandLine(wchar_t* command, bool wait);

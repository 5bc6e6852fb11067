// Variables in package texts (#InstallDir#, #Desktop#, #Date#, ...): their
// expansion, the value of each name and the resolution of the system's special
// folders, with fallbacks for systems whose shell lacks a folder.
//
// Nothing is cached: every expansion asks the system and the current state
// again, so #InstallDir# always gives the install folder as it stands now.
// The token scanner itself is pure and lives in varscan.h.
#pragma once
#include <windows.h>

#include <cstddef>

#include "base/varscan.h"

// Expands every variable of the zero-terminated source. Answers the length of
// the whole expansion without the terminator, whether or not it fitted. With
// a destination and a capacity above 0, the destination gets the expansion
// cut to capacity - 1 characters and terminated. The destination may be the
// source buffer. Callers that do not know the length call it first without a
// destination and with capacity kVariableWorkChars. An expansion longer than
// the work area (kVariableWorkChars - 1 characters) is cut there. When the work
// area cannot be had, the source is copied unexpanded and the smaller of
// capacity and the source's length is answered.
size_t ExpandVariables(wchar_t* destination, const wchar_t* source, size_t capacity);

// One special folder (a shell folder number or a SpecialFolderId) into buffer,
// which holds 260 characters; false when it cannot be had (buffer empty).
bool GetSpecialFolder(wchar_t* buffer, uint32_t id);

// The shell's path of shell folder number folder into buffer (260
// characters); false when the shell has none (buffer empty).
bool GetShellFolder(wchar_t* buffer, int folder);

// Makes the next work-area allocations of ExpandVariables fail (tests of the
// unexpanded fallback).
void SetVariableWorkAreaFailureForTests(bool fail);

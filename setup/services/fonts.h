// Fonts: reading a TrueType font's full name, adding the font to the system
// with its registry value, and removing the resource of a font that is about
// to be replaced.
#pragma once
#include <windows.h>

constexpr int kFontNameChars = 520;

// Fills buffer (kFontNameChars characters) with the font's full name, cut so
// that " (TrueType)" still fits; empty when the file has none.
void ReadFontFullName(const wchar_t* path, wchar_t* buffer);

// Installs the font file at path: adds the resource, writes its value under
// the Fonts key and tells the running programs.
void AddFont(const wchar_t* path);

// Removes the font resource of an existing file before it is replaced.
void RemoveFont(const wchar_t* path);

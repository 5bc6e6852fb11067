// qfuninst.exe reading an uninstaller file: the whole file into memory, the
// end of its program image, the log behind it (checked as a whole before
// anything is removed), and the texts of its own data stream.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "format/uninstdata.h"
#include "format/uninstlog.h"

// The largest uninstaller file read; a log of a few hundred thousand files
// stays far below it.
constexpr size_t kLargestUninstallerFile = 256u << 20;

struct UninstallerFile {
  uint8_t* bytes = nullptr;  // the whole file, on the process heap
  size_t size = 0;
  size_t imageEnd = 0;  // where the program image ends and the log begins
  bool imageFound = false;
  qf::format::UninstallLogView log;  // valid when LoadUninstallerFile answered true
};

// Reads path whole; false when it cannot be opened or read, or is too large.
bool ReadWholeFile(const wchar_t* path, UninstallerFile& out);
// Reads path and checks its log: a program image, then the uninstaller's
// data and at least one log group, all well formed. Without the log
// nothing may be removed.
bool LoadUninstallerFile(const wchar_t* path, UninstallerFile& out);
void ReleaseUninstallerFile(UninstallerFile& file);

// The two files start with the same program image, byte for byte.
bool SameProgramImage(const UninstallerFile& a, const UninstallerFile& b);

// The texts the uninstaller shows: from the UninstallerTextsId chunk of the
// file's data stream where it has them, else the built-in English ones.
struct UninstallerTexts {
  const wchar_t* text[qf::format::UninstallTextCount];
};
// Works also on a file whose log is damaged, as long as its data stream
// before the damage can be read.
void LoadTexts(const UninstallerFile& file, UninstallerTexts& out);

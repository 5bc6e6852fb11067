// Run-control state: the process-wide record that start-up owns and that the
// install, the pages and the actions read and write, the parsed command line,
// and the work buffers allocated at start-up.
#pragma once
#include <windows.h>

#include <cstdint>

#include "base/cmdline.h"
#include "base/runvalues.h"

struct RunControl {
  int resultCode;            // 0 success; n < 1000: message 7/n; 1000: system error in systemError
  DWORD systemError;         // the system error number kept with resultCode 1000
  uint32_t detailCode;       // decompressor detail code shown after a data error
  int restartState;          // RestartState
  bool setupAborted;         // cancelled by the user, or stopped on an error
  bool silentMode;           // silent package without /V: no questions, default answers
  bool singlePageMode;       // the package carries a fixed-page chunk
  bool suppressMessageBoxes; // silent with /SUPPRESSMSGBOXES: no message box at all
  bool noRestart;            // /NORESTART: the restart question's answer is "later", unasked
  const void* screenSaverRecord;  // file record marked as screen saver, or null
  int screenWidth;           // primary screen size in pixels, taken at start-up
  int screenHeight;
  uint32_t osClass;          // OsClass of the running system
  bool isNT;                 // NT-family platform
  bool isNT4;                // NT family, major version 4
  bool isVistaOrLater;       // NT family, major version above 5
  bool richEdit2;            // RICHED20.DLL could be loaded
  uint32_t instanceToken;    // identity of this executable's path (single-instance answer)
  uint32_t instanceCheck;    // a second digest of the path, for paths of the same token
  HINSTANCE hInstance;       // this executable
  int currentLanguage;       // selected language index; -1 until the package is loaded
  HWND mainWindow;           // the main window, or null
  HWND pageHostWindow;       // the wizard's page host, or null
};

// Work buffers, allocated at start-up and freed at tear-down. Path buffers hold
// kPathChars characters including the terminator.
constexpr int kPathChars = 260;
constexpr int kWorkPathChars = 52000;
constexpr int kUserInfoBytes = 4096;

struct WorkBuffers {
  wchar_t* packagePath;      // file the package is read from (the executable, or /S)
  wchar_t* PackageFilePath;  // the loader's copy of packagePath; renamed for data volumes
  wchar_t* InstallDir;       // install folder of the current language
  wchar_t* WorkPath;         // 52000 characters: target paths, destination lists, long texts
  wchar_t* tempFileName;     // temporary-file names of the install
  wchar_t* currentFileName;  // name of the file being processed (error texts)
  wchar_t* relaunchPath;     // path of the temporary copy of the executable
  wchar_t* folderChoice;     // folder choices of the folder page
  uint8_t* userInfo;         // 4096 bytes for the user-information page
};

extern RunControl runControl;
extern StartupOptions startupOptions;
extern WorkBuffers workBuffers;

// Puts every field back to its start value (currentLanguage -1,
// launchAfterSetup true); buffers are not touched. Used by start-up and tests.
void ResetRunControl();

// Allocates or frees the work buffers; freeing clears each reference.
// Allocation keeps buffers that exist already and answers whether all exist
// afterwards. startupOptions.packagePath follows workBuffers.packagePath.
bool AllocateWorkBuffers();
void FreeWorkBuffers();

// packagePath alone: start-up needs it before the other buffers.
bool AllocatePackagePath();
void FreePackagePath();

// The error file of resultCode (the text that replaces %s in message 7/n):
// path, cut to 260 characters; null or empty makes it empty.
void SetErrorFile(const wchar_t* path);

// resultCode 1000 with the system error of the last failed call, and the error file.
void SetSystemError(const wchar_t* path);

// Start-up and shut-down of the process.
#include "app/startup.h"

#include <commctrl.h>
#include <ole2.h>

#include "app/startrules.h"
#include "base/pathtext.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/syslib.h"
#include "services/download.h"
#include "ui/backdrop/mainwindow.h"

StartupLibraries startupLibraries;

// The size of OSVERSIONINFOA, which every system of both families accepts.
constexpr DWORD kVersionInfoSize = 148;
static_assert(sizeof(OSVERSIONINFOA) == kVersionInfoSize, "the plain version record");

bool WorkBuffersReady() {
  const WorkBuffers& b = workBuffers;
  return b.packagePath && b.PackageFilePath && b.InstallDir && b.WorkPath && b.tempFileName &&
         b.currentFileName && b.relaunchPath && b.folderChoice && b.userInfo;
}

HWND FindRunningInstance(uint32_t token, uint32_t check) {
  HWND window = sysApi.FindWindowW(kMainWindowClass, nullptr);
  if (!window) return nullptr;
  // A window of the class that answers with another token is another setup.
  LRESULT answer =
      sysApi.SendMessageW(window, kInstanceQueryMessage, kInstanceQueryWParam, kInstanceQueryLParam);
  if (uint32_t(answer) != token) return nullptr;
  // The same token from another path: the second digest tells them apart.
  answer = sysApi.SendMessageW(window, kInstanceQueryMessage, kInstanceCheckWParam, kInstanceCheckLParam);
  return uint32_t(answer) == check ? window : nullptr;
}

void DetermineOsClass() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = kVersionInfoSize;
  bool queried = GetVersionExA(&info) != 0;
  OsIdentity id =
      ClassifyOperatingSystem(queried, info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
  runControl.osClass = id.osClass;
  runControl.isNT = id.isNT;
  runControl.isNT4 = id.isNT4;
  runControl.isVistaOrLater = id.isVistaOrLater;
}

bool InitInstance(HINSTANCE hInstance) {
  if (AllocatePackagePath()) {
    DWORD n = sysApi.GetModuleFileNameW(nullptr, workBuffers.packagePath, kPathChars);
    if (n >= DWORD(kPathChars)) n = 0;  // a cut path is no path
    workBuffers.packagePath[n] = 0;
    runControl.instanceToken = ComputeInstanceToken(AsText(workBuffers.packagePath));
    runControl.instanceCheck = ComputeInstanceCheck(AsText(workBuffers.packagePath));

    if (HWND running = FindRunningInstance(runControl.instanceToken, runControl.instanceCheck)) {
      FreePackagePath();
      HWND popup = GetLastActivePopup(running);
      BringWindowToTop(running);
      if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
      if (popup && popup != running) BringWindowToTop(popup);
      return false;
    }
  }

  runControl.currentLanguage = -1;
  runControl.hInstance = hInstance;
  DetermineOsClass();

  HRESULT ole = OleInitialize(nullptr);
  startupLibraries.oleInitialized = SUCCEEDED(ole);

  startupLibraries.uxTheme = LoadSystemLibrary(L"uxtheme.dll");
  if (startupLibraries.uxTheme) {
    FARPROC proc = GetProcAddress(startupLibraries.uxTheme, "SetThemeAppProperties");
    startupLibraries.setThemeAppProperties =
        reinterpret_cast<SetThemeAppPropertiesCall>(reinterpret_cast<void*>(proc));
  }
  InitCommonControls();

  startupLibraries.richEdit = LoadSystemLibrary(L"RICHED20.DLL");
  runControl.richEdit2 = startupLibraries.richEdit != nullptr;
  if (!startupLibraries.richEdit) startupLibraries.richEdit = LoadSystemLibrary(L"RICHED32.DLL");

  AllocateWorkBuffers();
  return true;
}

void ShutdownInstance() {
  // The folder of downloaded data files and its list go first.
  RemoveDownloadFolder();
  FreeWorkBuffers();
  if (startupLibraries.richEdit) FreeLibrary(startupLibraries.richEdit);
  startupLibraries.richEdit = nullptr;
  runControl.richEdit2 = false;
  // The rich-text pages' link tables are released here once those pages exist.
  startupLibraries.setThemeAppProperties = nullptr;
  if (startupLibraries.uxTheme) FreeLibrary(startupLibraries.uxTheme);
  startupLibraries.uxTheme = nullptr;
  // OLE is ended only as often as it was started.
  if (startupLibraries.oleInitialized) OleUninitialize();
  startupLibraries.oleInitialized = false;
}

void RestartMachine() {
  if (runControl.isNT) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // The privilege name is plain ASCII, so the narrow lookup serves both families.
    LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
    // Its result is not checked: ExitWindowsEx tells whether the privilege is held.
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
  }
  ExitWindowsEx(EWX_REBOOT, 0);
}

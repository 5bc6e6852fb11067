// The uninstall entry in the registry: the key under
// "Software\Microsoft\Windows\CurrentVersion\Uninstall" named by the product,
// with the product's name and the quoted command line of its uninstaller, for
// the current user or for the machine as the language block asks.
#pragma once
#include <windows.h>

// The key below the root, without the product name.
constexpr const wchar_t* kUninstallKeyPrefix = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Registers uninstallLog.UninstallerPath when the current language has a
// ProductName and RegisterUninstallEntry. On the NT family the entry goes to
// HKEY_CURRENT_USER unless the language asks for the machine
// (UninstallEntryForMachine), and an older machine entry of the product loses
// its DisplayName and UninstallString; on the 9x family, and for the
// machine, it goes to HKEY_LOCAL_MACHINE, falling back to HKEY_CURRENT_USER
// when that key cannot be created. Failures are silent.
void RegisterUninstallEntry();

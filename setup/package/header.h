// What the runtime does with the SetupHeader beyond reading it in place: the
// fix-up of the page layout references at load, the silent-install rule, and
// the installed-product test of /A.
#pragma once
#include <windows.h>

#include "package/loader.h"

// Turns the 15 PageLayouts offsets of the loaded header into references
// (setupPackage.pageLayouts): a non-zero offset v becomes header + v, an
// offset of 0 stays null. The header has been checked, so every layout lies
// inside it.
void FixUpPageLayouts();

// The SilentInstall rule, applied to a header as it is loaded: with /V
// (forceWizard) the flag is cleared in the loaded header, so that later readers
// of Flags no longer see it; otherwise silentMode follows the flag.
void ApplySilentInstallRule();

// True when InstalledKeyRoot is not 0 and the key InstalledKeyPath under it
// opens with read access: the product is already installed (/A).
bool IsProductInstalled();

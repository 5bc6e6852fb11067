// The wizard's font: the package's WizardFont, and Tahoma where the system
// lacks the face the package names (Segoe UI, the default look's face, came
// with Windows Vista; Tahoma is on every system since Windows 2000, and on
// Wine with its own fonts).
#pragma once
#include <windows.h>

// Creates the font; when the system would draw another face in its place,
// the same font in Tahoma. Null when no font can be made.
HFONT CreateWizardFontFrom(const LOGFONTW& font);

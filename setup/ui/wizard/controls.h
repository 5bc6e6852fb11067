// The controls of a page, the banner or the button bar, made from their
// control records.
#pragma once
#include <windows.h>

#include <cstdint>

#include "format/layout.h"

// Creates the windows of the control records as children of parent; colourA
// is the background of label-like rich text, colourB of editable rich text.
// A record of an unknown kind, or whose window cannot be made, is left out.
void CreateControls(HWND parent, const qf::format::ControlRecordList& records, uint32_t colourA,
                    uint32_t colourB);

// The one place where wizard geometry meets the screen's resolution: every
// layout rectangle, font height and bitmap placement of the wizard goes
// through ScalePixels, which is the identity at 96 DPI.
#pragma once

int ScalePixels(int pixels);

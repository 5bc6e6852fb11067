// The one scaling function of the wizard's geometry.
#include "ui/wizard/scale.h"

#include <windows.h>

namespace {

// The resolution the package's pixels are meant for.
constexpr int kDesignDpi = 96;

// The screen's resolution, read once (0 until then).
int screenDpi;

}  // namespace

int ScalePixels(int pixels) {
  if (screenDpi == 0) {
    screenDpi = kDesignDpi;
    if (HDC screen = GetDC(nullptr)) {
      const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
      if (dpi > 0) screenDpi = dpi;
      ReleaseDC(nullptr, screen);
    }
  }
  if (screenDpi == kDesignDpi) return pixels;
  return MulDiv(pixels, screenDpi, kDesignDpi);
}

// The wizard's font, with Tahoma in place of a face the system lacks.
#include "ui/wizard/wizardfont.h"

#include "actions/entrytext.h"
#include "base/pathtext.h"
#include "base/sysapi.h"

namespace {

// Builds a font from a LOGFONTW, selects it into a screen DC to learn which face is really drawn,
// and builds it again in Tahoma when that face is another one. The comparison ignores case through
// FoldCase. The caller owns the returned font.
bool SameFace(const wchar_t* a, const wchar_t* b) {
  size_t i = 0;
  for (; a[i] && b[i]; ++i)
    if (FoldCase(char16_t(a[i])) != FoldCase(char16_t(b[i]))) return false;
  return a[i] == b[i];
}

// The face the system draws for font.
bool DrawnFace(HFONT font, wchar_t* face) {
  face[0] = 0;
  HDC dc = GetDC(nullptr);
  if (!dc) return false;
  HGDIOBJ old = SelectObject(dc, font);
  int n = sysApi.GetTextFaceW(dc, LF_FACESIZE, face);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  face[LF_FACESIZE - 1] = 0;
  return n > 0 && face[0];
}

}  // namespace

HFONT CreateWizardFontFrom(const LOGFONTW& font) {
  LOGFONTW f = font;
  f.lfFaceName[LF_FACESIZE - 1] = 0;
  HFONT made = sysApi.CreateFontIndirectW(&f);
  // Without a requested face there is nothing to compare the drawn one with.
  if (!made || !f.lfFaceName[0]) return made;
  wchar_t drawn[LF_FACESIZE];
  static const wchar_t kFallback[] = L"Tahoma";
  if (!DrawnFace(made, drawn) || SameFace(drawn, f.lfFaceName) || SameFace(f.lfFaceName, kFallback)) return made;
  for (size_t i = 0; i < sizeof kFallback / sizeof kFallback[0]; ++i) f.lfFaceName[i] = kFallback[i];
  // The first font is deleted only once its replacement exists.
  if (HFONT other = sysApi.CreateFontIndirectW(&f)) {
    DeleteObject(made);
    made = other;
  }
  return made;
}

// The controls of a page, the banner or the button bar, made from their
// control records.
#include "ui/wizard/controls.h"

#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "format/layout.h"
#include "ui/wizard/frame.h"
#include "ui/wizard/richtext.h"

namespace {

// The window class of a control kind; null for a kind that makes no window.
const wchar_t* ClassOfKind(uint16_t kind) {
  using namespace qf::format;
  switch (kind) {
    case ControlKindStatic: return L"STATIC";
    case ControlKindEdit: return L"EDIT";
    case ControlKindPushButton:
    case ControlKindCheckBox:
    case ControlKindRadioButton:
    case ControlKindGroupBox: return L"BUTTON";
    case ControlKindProgressBar: return PROGRESS_CLASSW;
    case ControlKindRichText: return RichTextClassName();
    case ControlKindTreeView: return WC_TREEVIEWW;
    // CreateControls skips a record whose kind ends here, so the remaining records still get their
    // windows.
    default: return nullptr;
  }
}

}  // namespace

void CreateControls(HWND parent, const qf::format::ControlRecordList& records, uint32_t colourA,
                    uint32_t colourB) {
  // Record order becomes creation order, which sets the Tab order among the sibling controls.
  for (uint32_t i = 0; i < records.count; ++i) {
    const qf::format::ControlRecord r = records.At(i);
    const wchar_t* windowClass = ClassOfKind(r.Kind);
    if (!windowClass) continue;
    // Right and Bottom are edges, not sizes. Each edge is scaled before subtracting, so neighbours
    // sharing an edge still meet after rounding: if 10 scales to 15 and 50 to 75, the width is 60.
    const int left = ScalePixels(r.Left), top = ScalePixels(r.Top);
    // For a child window the menu argument carries the control id, by which GetDlgItem finds it
    // later; r.Style must therefore include WS_CHILD.
    HWND control = sysApi.CreateWindowExW(r.ExStyle, windowClass, L"", r.Style, left, top,
                                          ScalePixels(r.Right) - left, ScalePixels(r.Bottom) - top, parent,
                                          reinterpret_cast<HMENU>(uintptr_t(r.Id)), runControl.hInstance, nullptr);
    if (!control) continue;
    // Without a wizard font the control keeps its class's default font.
    if (frameState.wizardFont)
      sysApi.SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(frameState.wizardFont), FALSE);
    if (r.Kind == qf::format::ControlKindRichText) {
      const bool editable = r.Flags & qf::format::RichTextEditable;
      SetUpRichText(control, editable, COLORREF(editable ? colourB : colourA));
    }
  }
}

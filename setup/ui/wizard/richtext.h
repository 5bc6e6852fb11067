// Rich text in the wizard's controls: every text a page puts into a control
// goes through SetRichText, which removes the markup tags (markup.h), sets the
// plain text and, in a rich text control, applies the formats and registers
// the link targets; the set-up of rich text controls; link clicks.
#pragma once
#include <windows.h>

// The class for controls of kind 15 ("RichEdit20W", "RichEdit20A" or
// "RICHEDIT", by the library that could be loaded and the call variant).
const wchar_t* RichTextClassName();

// True when the control's class is one of the three rich text classes
// (ignoring case).
bool IsRichTextControl(HWND control);

// Set-up of a new rich text control (CreateControls calls it for kind 15):
// RichEditSubclassProc in front of it, its background (background
// 0xFFFFFFFF: the button face for a label-like control, the control's own
// for an editable one), address detection and the event mask. A control
// that is not editable is label-like: it never takes the focus and never
// shows a selection.
void SetUpRichText(HWND control, bool editable, COLORREF background);

// The procedure put in front of every rich text control; the control's own
// procedure is kept in its GWLP_USERDATA slot.
LRESULT CALLBACK RichEditSubclassProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

// Parses text, sets the plain text into the control and, when the control is
// rich text, applies the formats, the default text colour of the current
// page's layout and the links. Nothing happens for a null control.
void SetRichText(HWND control, const wchar_t* text);
// SetRichText on the child with that id; nothing when there is none.
void SetItemRichText(HWND parent, int id, const wchar_t* text);

// The default text colour for a control under the current page's layout:
// BannerTextColor when its parent is the banner, PageTextColor when its
// parent is the current page; false when there is none (no layout for the
// page type, another parent, or the colour 0xFFFFFFFF).
bool RichTextDefaultColour(HWND control, COLORREF* colour);

// The default handling of every wizard dialog: WM_NOTIFY from rich text
// controls (selection of label-like text, link clicks); answers 0.
INT_PTR HandleLinkNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The links of one control, in text order: where each link's text begins in
// the control and its target (variables not yet expanded). One block from
// the heap, which the registry owns once registered.
struct LinkEntry {
  LONG start;
  const wchar_t* target;
};
struct LinkTable {
  size_t count;
  LinkEntry* entries;
};

// Most controls whose link tables are kept at one time.
constexpr int kMaxLinkControls = 50;

// Keeps table for control, in place of an earlier one. With kMaxLinkControls
// other controls registered the table is freed and not kept (false): clicks
// on that control's links then open the clicked text.
bool RegisterLinks(HWND control, LinkTable* table);

// The target of the control's link that begins at position, or null.
const wchar_t* FindLink(HWND control, LONG position);

// Frees every registered link table.
void ClearLinks();

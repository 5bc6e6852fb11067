// Rich text in the wizard's controls: every text a page puts into a control
// goes through SetRichText, which removes the markup tags (markup.h), sets the
// plain text and, in a rich text control, applies the formats and registers
// the link targets; the set-up of rich text controls; link clicks.
#pragma once
#include <windows.h>

// The class for controls of kind 15 ("RichEdit20W", "RichEdit20A" or
// "RICHEDIT", by the library that could be loaded and the call variant).
const wchar_t* RichTextClassName();

// Set-up of a new rich text control (CreateControls calls it for kind 15).
void SetUpRichText(HWND control, bool editable, COLORREF background);

void SetRichText(HWND control, const wchar_t* text);
void SetItemRichText(HWND parent, int id, const wchar_t* text);

// The default handling of every wizard dialog: WM_NOTIFY from rich text
// controls (selection of label-like text, link clicks); answers 0.
INT_PTR HandleLinkNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Frees every registered link table.
void ClearLinks();

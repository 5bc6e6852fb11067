// Rich text in the wizard's controls. For now the text is set as it stands;
// the markup, the formats and the links come with the rich text work.
#include "wizard/richtext.h"

#include "sysapi/sysapi.h"

const wchar_t* RichTextClassName() { return L"RichEdit20W"; }

void SetUpRichText(HWND, bool, COLORREF) {}

void SetRichText(HWND control, const wchar_t* text) {
  if (control) sysApi.SetWindowTextW(control, text ? text : L"");
}

void SetItemRichText(HWND parent, int id, const wchar_t* text) {
  if (HWND control = GetDlgItem(parent, id)) SetRichText(control, text);
}

INT_PTR HandleLinkNotify(HWND, UINT, WPARAM, LPARAM) { return 0; }

void ClearLinks() {}

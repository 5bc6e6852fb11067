// Rich text in the wizard's controls: the class of rich text controls, their
// set-up and subclass procedure, SetRichText (markup.h does the parsing), the
// registry of link tables and the WM_NOTIFY handling of link clicks and of
// selections in label-like controls.
#include "ui/wizard/richtext.h"

#include <richedit.h>

#include "actions/runlist.h"
#include "base/memory.h"
#include "base/pathtext.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/variables.h"
#include "ui/wizard/frame.h"
#include "ui/wizard/markup.h"
#include "ui/wizard/wizard.h"

namespace {

// The formats are applied with the 60-byte CHARFORMAT, which every RichEdit
// version takes; no face name is ever set.
static_assert(sizeof(CHARFORMATA) == 60, "the 60-byte CHARFORMAT");

// Room for a link's target once expanded, and for the clicked text of a link
// without one, terminator included.
constexpr size_t kLinkTargetChars = 500;

constexpr wchar_t kRichEdit20Wide[] = L"RichEdit20W";
constexpr wchar_t kRichEdit20Narrow[] = L"RichEdit20A";
constexpr wchar_t kRichEdit10[] = L"RICHEDIT";

// Long enough for every class name compared here.
constexpr int kClassNameChars = 32;

bool SameTextNoCase(const wchar_t* a, const wchar_t* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'A' && x <= L'Z') x = wchar_t(x - L'A' + L'a');
    if (y >= L'A' && y <= L'Z') y = wchar_t(y - L'A' + L'a');
    if (x != y) return false;
    if (!x) return true;
  }
  return true;
}

// The control's class name into name (kClassNameChars); empty when it
// cannot be had.
void ClassOf(HWND control, wchar_t* name) {
  name[0] = 0;
  if (sysApi.GetClassNameW(control, name, kClassNameChars) <= 0) name[0] = 0;
}

enum RichClass { NotRich, RichEdit10, RichEdit20Narrow, RichEdit20Wide };

RichClass RichClassOf(HWND control) {
  wchar_t name[kClassNameChars];
  ClassOf(control, name);
  if (SameTextNoCase(name, kRichEdit20Wide, kClassNameChars)) return RichEdit20Wide;
  if (SameTextNoCase(name, kRichEdit20Narrow, kClassNameChars)) return RichEdit20Narrow;
  if (SameTextNoCase(name, kRichEdit10, kClassNameChars)) return RichEdit10;
  return NotRich;
}

LRESULT Send(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  return sysApi.SendMessageW(control, message, wParam, lParam);
}

// Selects start to end and gives the selection one format: mask with the
// effect bits, colour or height that go with it.
void ApplyRangeFormat(HWND control, LONG start, LONG end, DWORD mask, DWORD effects, COLORREF colour,
                      LONG height) {
  CHARRANGE range = {start, end};
  Send(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  CHARFORMATA format = {};
  format.cbSize = sizeof(format);
  format.dwMask = mask;
  format.dwEffects = effects;
  format.crTextColor = colour;
  format.yHeight = height;
  Send(control, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

// ---------------------------------------------------------------------------
// The registry of link tables: kMaxLinkControls slots, taken from the heap
// with the first table and given back by ClearLinks, and the tables.

struct LinkSlot {
  HWND control;
  LinkTable* table;
};
LinkSlot* linkSlots;
int linkSlotCount;

void FreeLinkTable(LinkTable*& table) {
  FreeBytes(table);
  table = nullptr;
}

int FindSlot(HWND control) {
  for (int i = 0; i < linkSlotCount; ++i)
    if (linkSlots[i].control == control) return i;
  return -1;
}

// Takes the control's table out of the registry, when it has one.
void DropLinks(HWND control) {
  int i = FindSlot(control);
  if (i < 0) return;
  FreeLinkTable(linkSlots[i].table);
  linkSlots[i] = linkSlots[--linkSlotCount];
}

// A new table in one block: the entries, then the terminated targets. start
// of each link is already in the control's positions.
LinkTable* NewLinkTable(const MarkupLinkTarget* links, const LONG* starts, size_t count) {
  size_t chars = 0;
  for (size_t i = 0; i < count; ++i) chars += links[i].targetLength + 1;
  size_t bytes = sizeof(LinkTable) + count * sizeof(LinkEntry) + chars * sizeof(wchar_t);
  auto* table = static_cast<LinkTable*>(AllocateBytes(bytes));
  if (!table) return nullptr;
  table->count = count;
  table->entries = reinterpret_cast<LinkEntry*>(table + 1);
  auto* text = reinterpret_cast<wchar_t*>(table->entries + count);
  for (size_t i = 0; i < count; ++i) {
    table->entries[i].start = starts[i];
    table->entries[i].target = text;
    for (size_t k = 0; k < links[i].targetLength; ++k) *text++ = wchar_t(links[i].target[k]);
    *text++ = 0;
  }
  return table;
}

// ---------------------------------------------------------------------------
// The ES_ and WS_ styles that let a read-only control scroll; without them a
// read-only rich text takes neither clicks nor the focus once disabled.
constexpr LONG kScrollStyles = WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL;

// A read-only control that cannot scroll shows a few lines at most; it gets
// no more of a text than this many characters. Under Wine a rich text
// control took 35 MB and 0.2 s for a text of 100,000 characters, and ten
// times that for ten times the text.
constexpr size_t kLabelTextChars = 32768;

// SetRichText's work areas: the parse, and the control positions of ranges
// and links, in one block.

struct ParseArea {
  MarkupResult result;
  size_t* breaks;  // the "\r\n" positions of the plain text
  LONG* linkStarts;
  void* block;
};

bool ParseInto(const wchar_t* text, size_t length, ParseArea* area) {
  MarkupCapacities room = MarkupCapacitiesFor(length);
  // FindLineBreaks needs room for half the plain text's characters.
  const size_t breakRoom = room.plainChars / 2 + 1;
  size_t bytes = room.ranges * sizeof(FormatRange) + room.links * sizeof(MarkupLinkTarget) +
                 room.links * sizeof(LONG) + breakRoom * sizeof(size_t) + room.plainChars * sizeof(char16_t);
  auto* block = static_cast<uint8_t*>(AllocateBytes(bytes));
  if (!block) return false;
  // Widest alignment first.
  area->block = block;
  area->result.ranges = reinterpret_cast<FormatRange*>(block);
  area->result.links = reinterpret_cast<MarkupLinkTarget*>(area->result.ranges + room.ranges);
  area->breaks = reinterpret_cast<size_t*>(area->result.links + room.links);
  area->linkStarts = reinterpret_cast<LONG*>(area->breaks + breakRoom);
  area->result.plain = reinterpret_cast<char16_t*>(area->linkStarts + room.links);
  ParseMarkup(AsText(text), length, &area->result);
  return true;
}


void ApplyMarkup(HWND control, RichClass richClass, ParseArea* area) {
  MarkupResult& result = area->result;
  // RichEdit 2.0 keeps a line break "\r\n" as one character; RichEdit 1.0
  // keeps both, as the plain text does.
  size_t breakCount = 0;
  if (richClass != RichEdit10) breakCount = FindLineBreaks(result.plain, result.plainLength, area->breaks);
  auto at = [&](size_t position) {
    return LONG(PositionWithoutLineBreaks(position, area->breaks, breakCount));
  };

  LONG style = sysApi.GetWindowLongW(control, GWL_STYLE);
  COLORREF colour = 0;
  bool haveColour = RichTextDefaultColour(control, &colour);
  if (result.rangeCount || haveColour) {
    LRESULT mask = Send(control, EM_GETEVENTMASK, 0, 0);
    // Selecting the ranges must not reach HandleLinkNotify, which would undo
    // the selection of a label-like control.
    bool quiet = (mask & ENM_SELCHANGE) != 0;
    if (quiet) Send(control, EM_SETEVENTMASK, 0, mask & ~LPARAM(ENM_SELCHANGE));
    // Without redrawing between the ranges the control lays the text out
    // once: a text of 200 lines and ranges took nine times as long under
    // Wine. Only for a shown control, as turning redrawing on again shows it.
    bool redraw = (style & WS_VISIBLE) != 0;
    if (redraw) Send(control, WM_SETREDRAW, FALSE, 0);
    if (haveColour) ApplyRangeFormat(control, 0, 0x7FFFFFFF, CFM_COLOR, 0, colour, 0);
    for (size_t i = 0; i < result.rangeCount; ++i) {
      const FormatRange& range = result.ranges[i];
      const MarkupTag& tag = MarkupTags[range.tag];
      // Colours and sizes carry a value; the other tags switch their effect
      // on (effect bits equal to the mask).
      DWORD effects = (tag.mask & (MarkupMaskColour | MarkupMaskSize)) ? 0 : tag.mask;
      ApplyRangeFormat(control, at(range.start), at(range.end), tag.mask, effects, tag.colour,
                       LONG(range.size * 20u));
    }
    // The caret goes back to the start before the selection is removed:
    // where the last range left it, the control would keep a long text
    // scrolled to that place (a licence to its end).
    CHARRANGE start = {0, 0};
    Send(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
    if (quiet) Send(control, EM_SETEVENTMASK, 0, mask);
    Send(control, EM_SETSEL, WPARAM(-1), 0);
    if (redraw) {
      Send(control, WM_SETREDRAW, TRUE, 0);
      InvalidateRect(control, nullptr, TRUE);
    }
  }

  if (result.linkCount) {
    for (size_t i = 0; i < result.linkCount; ++i) area->linkStarts[i] = at(result.links[i].start);
    // Without memory for the table its old one must not stay either.
    if (LinkTable* table = NewLinkTable(result.links, area->linkStarts, result.linkCount))
      RegisterLinks(control, table);
    else
      DropLinks(control);
    EnableWindow(control, TRUE);
    return;
  }
  // A new text without links leaves no stale targets behind for its own
  // detected addresses.
  DropLinks(control);
  if ((style & ES_READONLY) && !(style & kScrollStyles)) EnableWindow(control, FALSE);
}

}  // namespace

const wchar_t* RichTextClassName() {
  if (!runControl.richEdit2) return kRichEdit10;
  return wideApi ? kRichEdit20Wide : kRichEdit20Narrow;
}

bool IsRichTextControl(HWND control) {
  return RichClassOf(control) != NotRich;
}

void SetUpRichText(HWND control, bool editable, COLORREF background) {
  if (!control) return;
  // The old procedure is kept before the new one takes over, so that the new
  // one never runs without it.
  LONG old = sysApi.GetWindowLongW(control, GWL_WNDPROC);
  sysApi.SetWindowLongW(control, GWL_USERDATA, old);
  sysApi.SetWindowLongW(control, GWL_WNDPROC, LONG(reinterpret_cast<LONG_PTR>(&RichEditSubclassProc)));

  if (!editable)
    Send(control, EM_SETBKGNDCOLOR, 0, background == 0xFFFFFFFF ? GetSysColor(COLOR_BTNFACE) : background);
  else if (background != 0xFFFFFFFF)
    Send(control, EM_SETBKGNDCOLOR, 0, background);

  LPARAM mask = 0;
  if (runControl.richEdit2) {
    Send(control, EM_AUTOURLDETECT, TRUE, 0);
    mask |= ENM_LINK;
  }
  if (!editable) mask |= ENM_SELCHANGE;
  Send(control, EM_SETEVENTMASK, 0, mask);
}

LRESULT CALLBACK RichEditSubclassProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  auto old = reinterpret_cast<WNDPROC>(LONG_PTR(sysApi.GetWindowLongW(control, GWL_USERDATA)));
  if (!old) return 0;
  switch (message) {
    case WM_SETFOCUS:
      // A label-like control never takes the focus.
      if (sysApi.CallWindowProcW(old, control, EM_GETEVENTMASK, 0, 0) & ENM_SELCHANGE) return 0;
      break;
    case WM_GETDLGCODE:
      // The dialog manager selects all text of a control that takes the
      // focus from it (the first one of a new page, or by Tab) when the
      // control asks for that; a read-only text such as a licence opens
      // unselected.
      if (sysApi.GetWindowLongW(control, GWL_STYLE) & ES_READONLY)
        return sysApi.CallWindowProcW(old, control, message, wParam, lParam) & ~LRESULT(DLGC_HASSETSEL);
      break;
    case WM_PAINT:
    case WM_ERASEBKGND:
      // A disabled control is drawn exactly like an enabled one.
      if (!IsWindowEnabled(control)) {
        EnableWindow(control, TRUE);
        LRESULT answer = sysApi.CallWindowProcW(old, control, message, wParam, lParam);
        EnableWindow(control, FALSE);
        if (message == WM_PAINT) ValidateRect(control, nullptr);
        return answer;
      }
      break;
  }
  return sysApi.CallWindowProcW(old, control, message, wParam, lParam);
}

void SetRichText(HWND control, const wchar_t* text) {
  if (!control) return;
  if (!text) text = L"";
  size_t length = Length(text);
  LONG style = sysApi.GetWindowLongW(control, GWL_STYLE);
  if ((style & ES_READONLY) && !(style & kScrollStyles) && length > kLabelTextChars) length = kLabelTextChars;
  ParseArea area;
  if (!ParseInto(text, length, &area)) {
    // Without memory for the parse the text is still shown, tags and all.
    sysApi.SetWindowTextW(control, text);
    return;
  }
  sysApi.SetWindowTextW(control, AsWide(area.result.plain));
  RichClass richClass = RichClassOf(control);
  if (richClass != NotRich) ApplyMarkup(control, richClass, &area);
  FreeBytes(area.block);
}

void SetItemRichText(HWND parent, int id, const wchar_t* text) {
  if (!parent) return;
  if (HWND control = GetDlgItem(parent, id)) SetRichText(control, text);
}

bool RichTextDefaultColour(HWND control, COLORREF* colour) {
  qf::format::PageLayoutView layout;
  if (!PageLayoutOf(wizardState.currentPageType, &layout)) return false;
  HWND parent = GetParent(control);
  uint32_t value = qf::format::kNoColor;
  if (parent && parent == frameState.banner)
    value = layout.head.BannerTextColor;
  else if (parent && parent == wizardState.currentPage)
    value = layout.head.PageTextColor;
  if (value == qf::format::kNoColor) return false;
  *colour = value;
  return true;
}

bool RegisterLinks(HWND control, LinkTable* table) {
  if (!table) return false;
  int i = FindSlot(control);
  if (i >= 0) {
    FreeLinkTable(linkSlots[i].table);
    linkSlots[i].table = table;
    return true;
  }
  if (!linkSlots) linkSlots = static_cast<LinkSlot*>(AllocateBytes(kMaxLinkControls * sizeof(LinkSlot)));
  if (!linkSlots || linkSlotCount >= kMaxLinkControls) {
    FreeLinkTable(table);
    return false;
  }
  linkSlots[linkSlotCount++] = {control, table};
  return true;
}

const wchar_t* FindLink(HWND control, LONG position) {
  int i = FindSlot(control);
  if (i < 0) return nullptr;
  const LinkTable* table = linkSlots[i].table;
  for (size_t k = 0; k < table->count; ++k)
    if (table->entries[k].start == position) return table->entries[k].target;
  return nullptr;
}

void ClearLinks() {
  for (int i = 0; i < linkSlotCount; ++i) FreeLinkTable(linkSlots[i].table);
  linkSlotCount = 0;
  FreeBytes(linkSlots);
  linkSlots = nullptr;
}

namespace {

// The clicked text of a link without a target into buffer
// (kLinkTargetChars), cut to fit.
void ClickedText(HWND control, CHARRANGE range, wchar_t* buffer) {
  buffer[0] = 0;
  if (range.cpMin < 0 || range.cpMax <= range.cpMin) return;
  // The control writes the whole range: a long detected address must not
  // run past the buffer.
  if (range.cpMax - range.cpMin > LONG(kLinkTargetChars - 1))
    range.cpMax = range.cpMin + LONG(kLinkTargetChars - 1);
  RichClass richClass = RichClassOf(control);
  if (richClass == RichEdit20Wide) {
    TEXTRANGEW request = {range, buffer};
    Send(control, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&request));
    buffer[kLinkTargetChars - 1] = 0;
    return;
  }
  // The narrow classes answer in the ANSI code page, up to two bytes a
  // character.
  char narrow[2 * kLinkTargetChars];
  narrow[0] = 0;
  TEXTRANGEA request = {range, narrow};
  Send(control, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&request));
  narrow[sizeof(narrow) - 1] = 0;
  ToWideInto(buffer, narrow, kLinkTargetChars);
}

}  // namespace

INT_PTR HandleLinkNotify(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_NOTIFY || !lParam) return 0;
  const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
  HWND control = header->hwndFrom;
  if (!control) return 0;
  wchar_t name[kClassNameChars];
  ClassOf(control, name);
  // Every RichEdit class name begins with "RichEdit".
  if (!SameTextNoCase(name, kRichEdit20Wide, 8)) return 0;

  if (header->code == EN_SELCHANGE) {
    Send(control, EM_SETSEL, WPARAM(-1), 0);
    Send(control, EM_HIDESELECTION, TRUE, 0);
  } else if (header->code == EN_LINK) {
    const ENLINK* link = reinterpret_cast<const ENLINK*>(lParam);
    if (link->msg != WM_LBUTTONUP) return 0;
    wchar_t target[kLinkTargetChars];
    if (const wchar_t* known = FindLink(control, link->chrg.cpMin))
      ExpandVariables(target, known, kLinkTargetChars);
    else
      ClickedText(control, link->chrg, target);
    // What the shell answers is not acted on.
    if (target[0]) OpenDocument(target);
  }
  return 0;
}

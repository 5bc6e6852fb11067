// The frame windows of the wizard: the page host, the banner, the left panel
// and the button bar, their brushes and colours, the decorations they draw,
// and the cancel question of the button bar.
#include "ui/wizard/frame.h"

#include "base/memory.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "engine/extract.h"
#include "format/header.h"
#include "install/driver.h"
#include "package/loader.h"
#include "package/messages.h"
#include "resources/resource_ids.h"
#include "ui/backdrop/gdi.h"
#include "ui/backdrop/mainwindow.h"
#include "ui/wizard/controls.h"
#include "ui/wizard/markup.h"
#include "ui/wizard/richtext.h"
#include "ui/wizard/wizard.h"
#include "ui/wizard/wizardfont.h"

using qf::format::ByteView;
using qf::format::kNoColor;
using qf::format::PackedDib;
using qf::format::PageLayoutView;

// Builds the fixed surroundings of a wizard page and turns clicks, Enter, Escape and the close box
// into a page result. The main window receives PageHostProc through WizardWindowParts; on
// WM_INITDIALOG the host places itself, makes the font and creates the banner, left panel and
// button bar. wizardState.currentPageType must be set before ShowFrameForPage runs, because
// layout, painting and colours are looked up through it. Commands reaching the host are posted to
// the bar, which offers them to the page before setting PageResult. The handles are shared in
// frameState, and a window's WM_NCDESTROY frees its brush and clears its handle.
FrameState frameState;

namespace {

// Etched lines are 2 pixels: a row or column of shadow and one of light.
constexpr int kLineWidth = 2;

// The styles of dialog 113 that its placement is computed for.
constexpr DWORD kPopupHostStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// The messages a frame window answers with its colours and brush.
bool IsControlColourMessage(UINT message) {
  // In these messages wParam is the device context, which is why the window procedures cast it to
  // HDC before answering.
  return message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN || message == WM_CTLCOLORDLG ||
         message == WM_CTLCOLORMSGBOX;
}

// The body of the result may be null, so callers test it before they read a field.
qf::format::SetupHeader Header() { return PackageHeader(); }

// False as well when there is no header body. With several bits in flag, one set bit is enough.
bool HasHeaderFlag(uint32_t flag) {
  const qf::format::SetupHeader header = Header();
  return header.body && (header.Flags() & flag);
}

// Bitmap number of PageBitmaps; false for 0, a missing entry, or no chunk.
bool FindPageBitmap(uint32_t number, PackedDib* out) {
  if (number == 0 || !setupPackage.pageBitmaps.data) return false;
  qf::format::PageBitmapsView view;
  // The chunk is checked again on each call, and a fault in it counts as "no bitmap", so painting
  // goes on without one.
  if (qf::format::ViewPageBitmaps(ByteView(setupPackage.pageBitmaps.data, setupPackage.pageBitmaps.size),
                                  &view) != qf::format::BitmapFault::None)
    return false;
  return view.Find(number, out);
}

// A DIB with a negative height stores its rows top-down. The sign says nothing about size, so
// layout and drawing use the magnitude.
int BitmapHeight(const PackedDib& dib) { return dib.Height < 0 ? -dib.Height : dib.Height; }

// The shades of an etched line or frame on a background of colour.
void Shades(uint32_t colour, COLORREF* shadow, COLORREF* light) {
  // The channels are halved one by one so that no bit slips from one into the next: 0x00C08040
  // gives the shadow 0x00604020.
  if (colour == kNoColor) {
    *shadow = GetSysColor(COLOR_BTNSHADOW);
    *light = GetSysColor(COLOR_BTNHIGHLIGHT);
    return;
  }
  *shadow = RGB(GetRValue(colour) >> 1, GetGValue(colour) >> 1, GetBValue(colour) >> 1);
  *light = RGB(255, 255, 255);
}

// Takes the handle by reference and clears it, so a second call does nothing.
// ResetFrameStateForTests relies on this after the windows have freed their own brushes.
void DeleteBrush(HBRUSH& brush) {
  if (brush) DeleteObject(brush);
  brush = nullptr;
}

void DestroyChildren(HWND window) {
  HWND child = GetWindow(window, GW_CHILD);
  while (child) {
    // The next sibling is read first, because a destroyed window no longer leads to it.
    HWND next = GetWindow(child, GW_HWNDNEXT);
    DestroyWindow(child);
    child = next;
  }
}

// The banner title: as it stands when it begins with "<" (it carries its
// own markup), otherwise in bold; cut at kPageTitleChars characters.
void SetBannerTitle(HWND banner, const wchar_t* title) {
  const size_t whole = Length(title);
  const size_t length = whole < kPageTitleChars ? whole : kPageTitleChars;
  const bool ownMarkup = title[0] == L'<';
  // The 8 extra characters are "<b>" (3), "</b>" (4) and the terminating zero (1).
  const size_t capacity = length + 8;
  wchar_t* text = static_cast<wchar_t*>(AllocateBytes(capacity * sizeof(wchar_t)));
  if (!text) {
    // Without memory a short title is still shown, tags and all.
    SetItemRichText(banner, ItemBannerTitle, length == whole ? title : L"");
    return;
  }
  size_t at = 0;
  text[0] = 0;
  if (!ownMarkup) AppendText(text, capacity, &at, L"<b>");
  // Copying goes on from wherever at stands: 3 after "<b>", 0 for a title with its own markup. A
  // cut title brings no terminator along, so one is written after the loop, before the closing tag
  // is appended.
  for (size_t i = 0; i < length; ++i) text[at++] = title[i];
  text[at] = 0;
  if (!ownMarkup) AppendText(text, capacity, &at, L"</b>");
  SetItemRichText(banner, ItemBannerTitle, text);
  FreeBytes(text);
}

void PlaceAndShow(HWND window, int x, int y, int width, int height) {
  SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER);
  ShowWindow(window, SW_SHOW);
  // Sends any pending WM_PAINT straight to the window, so it is painted before this returns
  // instead of when the message queue runs empty.
  UpdateWindow(window);
}

// A frame window made from dialog template, with its identifier.
HWND CreateFrameWindow(HWND host, int resource, DLGPROC procedure, int id) {
  HWND window =
      sysApi.CreateDialogParamW(runControl.hInstance, MAKEINTRESOURCEW(resource), host, procedure, 0);
  // The identifier is set after creation, so a procedure cannot rely on it during its
  // WM_INITDIALOG.
  if (window) sysApi.SetWindowLongW(window, GWL_ID, LONG(id));
  return window;
}

// Where the page host sits: centred on the screen over the backdrop, but
// inside the main window; at the main window's client origin otherwise.
void PlacePageHost(HWND host) {
  const FrameSize size = WizardFrameSize();
  int x = 0, y = 0, width = size.width, height = size.height;
  if (HasHeaderFlag(qf::format::HeaderFlags::FullScreenBackdrop)) {
    RECT r{0, 0, size.width, size.height};
    // Enlarges the rectangle by caption and borders, so that the client area keeps the full wizard
    // size.
    AdjustWindowRectEx(&r, kPopupHostStyle, FALSE, 0);
    width = r.right - r.left;
    height = r.bottom - r.top;
    RECT main{};
    GetWindowRect(runControl.mainWindow, &main);
    const int mainWidth = main.right - main.left, mainHeight = main.bottom - main.top;
    x = mainWindowState.halfScreenWidth - width / 2;
    y = mainWindowState.halfScreenHeight - height / 2;
    // The right and bottom limits come before the zero limit, so a host larger than the main
    // window starts at 0 and keeps its caption in reach. Example: half screen 960 and width 506
    // give x = 707; in a main window 1000 wide that drops to 494, and in one 400 wide it becomes
    // -106 and then 0.
    if (mainWidth - width < x) x = mainWidth - width;
    if (mainHeight - height < y) y = mainHeight - height;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
  }
  SetWindowPos(host, nullptr, x, y, width, height, SWP_NOZORDER);
}

void CreateWizardFont() {
  const qf::format::SetupHeader header = Header();
  // Without a header wizardFont stays null. A font made here is deleted in the host's
  // WM_NCDESTROY.
  if (!header.body) return;
  LOGFONTW font;
  LogFontFromView(header.WizardFont(), &font);
  font.lfHeight = ScalePixels(font.lfHeight);
  frameState.wizardFont = CreateWizardFontFrom(font);
}

// The cancel of the button bar: at once in a single-page package, never once
// cancelling is barred, otherwise after the question 7/14.
void CancelCommand() {
  // This path sets neither setupAborted nor a result code, unlike a cancel that was confirmed.
  if (wizardState.buttonState & CancelWithoutQuestion) {
    PageResult = PageResultClose;
    return;
  }
  if (extractState.cancelBarred) return;
  // A refused question leaves PageResult untouched, so the wizard stays on its page.
  if (!ConfirmAndNotify(14, 15)) return;
  PageResult = PageResultClose;
  runControl.setupAborted = true;
  // A cancelled setup never ends with 0, which callers read as success.
  if (runControl.resultCode == 0) runControl.resultCode = 15;
}

// The painting of the banner and of the left panel.
void PaintBanner(HWND banner, HDC dc, const PageLayoutView& layout) {
  RECT client;
  GetClientRect(banner, &client);
  const uint32_t flags = layout.head.Flags;
  RECT line = client;
  // The line takes the bottom two rows of the banner.
  line.top = line.bottom - kLineWidth;
  const bool hasLine = flags & qf::format::BannerEtchedLine;
  PackedDib dib;
  const bool hasBitmap = FindPageBitmap(layout.head.BannerBitmap, &dib);
  RECT place{};
  if (hasBitmap) {
    const int width = ScalePixels(dib.Width), height = ScalePixels(BitmapHeight(dib));
    // Centring also sets the margin at the side. In a banner of 500 by 60, a bitmap of 50 by 40
    // gets y = 10 and inset = 10, so x is 10, or 500 - 50 - 10 = 440 when it stands on the right.
    // A bitmap 80 tall gets y = -10 and inset 0, losing as much above as below.
    int y = 0, inset = 0;
    if (flags & qf::format::BannerBitmapCentered) {
      // Negative for a bitmap taller than the banner, which then has no inset.
      y = (client.bottom - height) / 2;
      inset = y > 0 ? y : 0;
    }
    const int x = (flags & qf::format::BannerBitmapRight) ? client.right - width - inset : inset;
    place = RECT{x, y, x + width, y + height};
  }
  DrawDecoration(dc, hasBitmap ? &dib : nullptr, &place, hasLine ? &line : nullptr, layout.head.BannerColor,
                 flags & qf::format::BannerBitmapFramed);
}

void PaintLeftPanel(HWND panel, HDC dc, const PageLayoutView& layout) {
  RECT client;
  GetClientRect(panel, &client);
  const uint32_t flags = layout.head.Flags;
  RECT line = client;
  // Exactly kLineWidth wide, which is how DrawDecoration recognises a vertical line.
  line.left = line.right - kLineWidth;
  const bool hasLine = flags & qf::format::LeftPanelEtchedLine;
  PackedDib dib;
  const bool hasBitmap = FindPageBitmap(layout.head.LeftPanelBitmap, &dib);
  RECT place{};
  if (hasBitmap) {
    const int width = ScalePixels(dib.Width), height = ScalePixels(BitmapHeight(dib));
    if (flags & qf::format::LeftPanelBitmapCentered) {
      // A bitmap larger than the panel gets a negative origin and is cropped evenly: 200 wide in a
      // panel of 150 starts at x = -25.
      const int x = (client.right - width) / 2, y = (client.bottom - height) / 2;
      place = RECT{x, y, x + width, y + height};
    } else {
      // Limiting the rectangle does not shrink the bitmap, which DrawDecoration draws at its own
      // scaled size. It keeps the right and bottom edges of the sunken frame inside the panel.
      place = RECT{0, 0, width < client.right ? width : client.right, height < client.bottom ? height : client.bottom};
    }
  }
  DrawDecoration(dc, hasBitmap ? &dib : nullptr, &place, hasLine ? &line : nullptr, layout.head.LeftPanelColor,
                 flags & qf::format::LeftPanelBitmapFramed);
}

using PaintFunction = void (*)(HWND, HDC, const PageLayoutView&);

// WM_PAINT of the banner and the left panel: nothing is drawn for a page
// type without a layout.
INT_PTR PaintWithLayout(HWND window, PaintFunction paint) {
  PageLayoutView layout;
  // Returning before BeginPaint leaves the message to the default dialog handling, which validates
  // the window; otherwise WM_PAINT would keep coming.
  if (!PageLayoutOf(wizardState.currentPageType, &layout)) return FALSE;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (dc) paint(window, dc, layout);
  EndPaint(window, &ps);
  return TRUE;
}

}  // namespace

FrameSize WizardFrameSize() {
  const qf::format::SetupHeader header = Header();
  // Without a header all sizes are 0, so callers need no error path of their own.
  if (!header.body) return FrameSize{0, 0, 0};
  return FrameSize{ScalePixels(header.WizardWidth()), ScalePixels(header.WizardHeight()),
                   ScalePixels(header.ButtonBarHeight())};
}

void ShowBannerTitle(const wchar_t* title) {
  // IsWindowVisible is also false while a parent is hidden. A title given at such a time is
  // dropped, not kept for later.
  if (frameState.banner && IsWindowVisible(frameState.banner)) SetBannerTitle(frameState.banner, title);
}

MainWindowParts WizardWindowParts() {
  const FrameSize size = WizardFrameSize();
  return MainWindowParts{size.width, size.height, PageHostProc, PostCancelToButtonBar};
}

bool PageLayoutOf(int pageType, PageLayoutView* out) {
  // The range is checked while the type is still signed, so a negative value cannot turn into a
  // large index.
  if (pageType < 0 || pageType >= int(qf::format::kPageTypeCount)) return false;
  const qf::format::SetupHeader header = Header();
  if (!header.body) return false;
  // Offset 0 means that this page type has no layout. The view in out may be used only after a
  // true result.
  const uint32_t offset = header.PageLayoutOffset(unsigned(pageType));
  if (offset == 0) return false;
  return qf::format::ViewPageLayout(ByteView(header.body, header.size), offset, out) ==
         qf::format::LayoutFault::None;
}

HBRUSH CreateLayoutBrush(uint32_t colour, int systemColour) {
  // The caller owns the brush. Even for a system colour a new one is made, so it can be deleted
  // like any other.
  return CreateSolidBrush(colour == kNoColor ? GetSysColor(systemColour) : COLORREF(colour));
}

INT_PTR AnswerControlColour(HDC dc, uint32_t background, uint32_t text, HBRUSH brush) {
  // FALSE makes the dialog manager use its own colours and brush. A null brush at the end has the
  // same effect, since it also comes out as 0.
  if (background == kNoColor && text == kNoColor) return FALSE;
  if (text != kNoColor) SetTextColor(dc, COLORREF(text));
  if (background != kNoColor) SetBkColor(dc, COLORREF(background));
  return reinterpret_cast<INT_PTR>(brush);
}

void DrawDecoration(HDC dc, const PackedDib* bitmap, const RECT* rectangle, const RECT* lineRectangle,
                    uint32_t colour, bool framed) {
  COLORREF shadow, light;
  Shades(colour, &shadow, &light);
  if (bitmap && rectangle) {
    HPALETTE palette = nullptr, previous = nullptr;
    // A palette matters only when a bitmap of at most 256 colours meets a palette display: 1 plane
    // of 8 bits qualifies, 1 plane of 32 bits does not.
    if (bitmap->BitCount <= 8 && GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL) <= 8) {
      const auto* info = reinterpret_cast<const BITMAPINFO*>(bitmap->header);
      if (bitmap->BitCount == 8) palette = CreateDibPalette(dc, info);
      // Serves bitmaps below 8 bits and also 8-bit ones whose own palette could not be created.
      if (!palette) palette = CreateHalftonePalette(dc);
      if (palette) {
        previous = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
      }
    }
    const int height = BitmapHeight(*bitmap);
    // The target size is scaled while the source size is the bitmap's own. The header is passed
    // unchanged, so a negative height in it still tells GDI the row order.
    StretchDIBits(dc, rectangle->left, rectangle->top, ScalePixels(bitmap->Width), ScalePixels(height), 0, 0,
                  bitmap->Width, height, bitmap->pixels, reinterpret_cast<const BITMAPINFO*>(bitmap->header),
                  DIB_RGB_COLORS, SRCCOPY);
    if (framed) {
      const int width = rectangle->right - rectangle->left, tall = rectangle->bottom - rectangle->top;
      // Drawn after the bitmap so that it stays on top. The shadow lines stop one pixel short,
      // leaving the top-right and bottom-left corners to the light lines: at width 10 the top
      // shadow covers columns 0 to 8 and the light column is 9.
      FillSolidRect(dc, rectangle->left, rectangle->top, width - 1, 1, shadow);
      FillSolidRect(dc, rectangle->left, rectangle->top, 1, tall - 1, shadow);
      FillSolidRect(dc, rectangle->left, rectangle->bottom - 1, width, 1, light);
      FillSolidRect(dc, rectangle->right - 1, rectangle->top, 1, tall, light);
    }
    if (palette) {
      // The old palette goes back first, because a palette must not be deleted while it is
      // selected into a device context.
      SelectPalette(dc, previous, TRUE);
      DeleteObject(palette);
    }
  }
  // Comes after the bitmap, so the line stays visible where the two overlap.
  if (lineRectangle) {
    const RECT& r = *lineRectangle;
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width == kLineWidth) {
      FillSolidRect(dc, r.left, r.top, 1, height, shadow);
      FillSolidRect(dc, r.right - 1, r.top, 1, height, light);
    } else {
      FillSolidRect(dc, r.left, r.top, width, 1, shadow);
      FillSolidRect(dc, r.left, r.bottom - 1, width, 1, light);
    }
  }
}

void ShowFrameForPage() {
  const int type = wizardState.currentPageType;
  PageLayoutView layout;
  const bool hasLayout = PageLayoutOf(type, &layout);
  const FrameSize size = WizardFrameSize();
  // Width 0 stands for "no layout" as well as "no panel", so the panel code below can test this
  // value alone before it reads layout.
  const int panelWidth = hasLayout ? ScalePixels(layout.head.LeftPanelWidth) : 0;

  if (HWND banner = frameState.banner) {
    DeleteBrush(frameState.bannerBrush);
    // The old controls go before the new ones are made, so that the texts set by identifier below
    // cannot land in a control of the previous page.
    DestroyChildren(banner);
    if (hasLayout && layout.head.BannerHeight != 0) {
      frameState.bannerBrush = CreateLayoutBrush(layout.head.BannerColor, COLOR_BTNFACE);
      CreateControls(banner, layout.bannerControls, layout.head.BannerColor, kNoColor);
      // Calls SetBannerTitle directly, since ShowBannerTitle would ignore a banner that is still
      // hidden.
      SetBannerTitle(banner, GetMessageText(unsigned(type), 0));
      SetItemRichText(banner, ItemBannerSubtitle, GetMessageText(unsigned(type), 1));
      // The banner begins where the panel ends: with a panel of 160 in a wizard of 500 it sits at
      // x = 160 and is 340 wide.
      PlaceAndShow(banner, panelWidth, 0, size.width - panelWidth, ScalePixels(layout.head.BannerHeight));
    } else {
      ShowWindow(banner, SW_HIDE);
    }
  }

  if (HWND panel = frameState.leftPanel) {
    DeleteBrush(frameState.leftPanelBrush);
    if (panelWidth != 0) {
      frameState.leftPanelBrush = CreateLayoutBrush(layout.head.LeftPanelColor, COLOR_BTNFACE);
      // The panel ends at the top edge of the button bar: 360 high with a bar of 46 leaves 314,
      // the same value at which ButtonBarProc places the bar.
      PlaceAndShow(panel, 0, 0, panelWidth, size.height - size.buttonBarHeight);
    } else {
      ShowWindow(panel, SW_HIDE);
    }
  }

  // A window that keeps its place and size from one page to the next is not repainted by being
  // shown again, so its whole area is invalidated and the old decoration erased.
  const HWND decorated[] = {frameState.banner, frameState.leftPanel};
  for (HWND window : decorated)
    if (window && IsWindowVisible(window)) InvalidateRect(window, nullptr, TRUE);
}

bool PostCancelToButtonBar() {
  HWND bar = frameState.buttonBar;
  if (!bar) return false;
  // Posted, not sent, so the caller returns before the cancel question opens. The parameters are
  // those of a real click: BN_CLICKED and the button's handle.
  sysApi.PostMessageW(bar, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                      reinterpret_cast<LPARAM>(GetDlgItem(bar, IDCANCEL)));
  return true;
}

INT_PTR CALLBACK PageHostProc(HWND host, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      runControl.pageHostWindow = host;
      PlacePageHost(host);
      CreateWizardFont();
      frameState.banner = CreateFrameWindow(host, QF_IDD_HIDDEN_CHILD, BannerProc, FrameWindowBanner);
      frameState.leftPanel = CreateFrameWindow(host, QF_IDD_HIDDEN_CHILD, LeftPanelProc, FrameWindowLeftPanel);
      // The result is not stored here, because ButtonBarProc records its own handle in
      // WM_INITDIALOG. The banner and the panel depend on the assignments above.
      CreateFrameWindow(host, QF_IDD_CHILD, ButtonBarProc, FrameWindowButtonBar);
      // Its caption is drawn active from the start.
      sysApi.PostMessageW(host, WM_NCACTIVATE, TRUE, 0);
      return TRUE;
    case WM_COMMAND:
      // Enter and Escape, which the dialog manager turns into IDOK and
      // IDCANCEL of the host, act as Next and Cancel.
      if (frameState.buttonBar) sysApi.PostMessageW(frameState.buttonBar, WM_COMMAND, wParam, lParam);
      return TRUE;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of wParam internally, so they are masked off before
      // comparing.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        // Without a bar there is nobody to ask the question, so the page result is set at once.
        if (!PostCancelToButtonBar()) PageResult = PageResultClose;
        // A dialog procedure hands back a message's result through DWLP_MSGRESULT; TRUE then tells
        // the dialog manager to skip its default close.
        sysApi.SetWindowLongW(host, DWLP_MSGRESULT, 0);
        return TRUE;
      }
      // The main window is minimised along with the host, whose own minimising follows from the
      // FALSE below.
      if ((wParam & 0xFFF0) == SC_MINIMIZE) ShowWindow(runControl.mainWindow, SW_MINIMIZE);
      return FALSE;
    case WM_NCDESTROY:
      // WM_NCDESTROY arrives after the child windows are gone, so none of their controls still
      // uses the font.
      if (frameState.wizardFont) DeleteObject(frameState.wizardFont);
      frameState.wizardFont = nullptr;
      if (runControl.pageHostWindow == host) runControl.pageHostWindow = nullptr;
      return FALSE;
    default:
      return HandleLinkNotify(host, message, wParam, lParam);
  }
}

INT_PTR CALLBACK ButtonBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  const qf::format::SetupHeader header = Header();
  const uint32_t barColour = header.body ? header.ButtonBarColor() : kNoColor;
  switch (message) {
    case WM_INITDIALOG: {
      frameState.buttonBar = bar;
      frameState.buttonBarBrush = CreateLayoutBrush(barColour, COLOR_BTNFACE);
      qf::format::ControlRecordList buttons;
      // When the records are missing or faulty, the bar still exists without buttons and still
      // takes commands.
      if (header.body && header.ButtonBarControlCount() > 0 &&
          qf::format::ViewControlRecords(ByteView(header.body, header.size), header.ButtonBarControls(),
                                         uint64_t(header.ButtonBarControlCount()),
                                         &buttons) == qf::format::LayoutFault::None)
        CreateControls(bar, buttons, barColour, kNoColor);
      SetButtonCaption(ButtonBack, 0);
      SetButtonCaption(ButtonNext, 1);
      SetButtonCaption(ButtonCancel, 2);
      const FrameSize size = WizardFrameSize();
      SetWindowPos(bar, nullptr, 0, size.height - size.buttonBarHeight, size.width, size.buttonBarHeight,
                   SWP_NOZORDER);
      return TRUE;
    }
    case WM_PAINT: {
      // As in PaintWithLayout, FALSE comes before BeginPaint so that the default handling
      // validates the window.
      if (!header.body || !(header.Flags2() & qf::format::HeaderFlags2::ButtonBarSeparator)) return FALSE;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(bar, &ps);
      RECT line;
      GetClientRect(bar, &line);
      line.bottom = line.top + kLineWidth;
      if (dc) DrawDecoration(dc, nullptr, nullptr, &line, barColour, false);
      EndPaint(bar, &ps);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id != ItemNext && id != ItemBack && id != ItemCancel) return FALSE;
      // Enter, Escape and the close box arrive here as commands of the
      // three buttons; a button that is there but disabled takes none, as
      // it could not be clicked either (Enter on a page whose Next is off).
      HWND button = GetDlgItem(bar, id);
      // A button that does not exist passes this test, so a bar without a Cancel button can still
      // be cancelled.
      if (button && !IsWindowEnabled(button)) return TRUE;
      // The page is asked first, and a nonzero result ends the command. For a page that is a
      // dialog, that result is what it put in DWLP_MSGRESULT, not the TRUE of its procedure.
      if (HWND page = wizardState.currentPage)
        if (sysApi.SendMessageW(page, WM_COMMAND, wParam, lParam)) return TRUE;
      if (id == ItemNext)
        PageResult = PageResultNext;
      else if (id == ItemBack)
        PageResult = PageResultBack;
      else
        CancelCommand();
      return TRUE;
    }
    case WM_NCDESTROY:
      DeleteBrush(frameState.buttonBarBrush);
      // From here on PostCancelToButtonBar returns false and the host closes without the bar.
      if (frameState.buttonBar == bar) frameState.buttonBar = nullptr;
      return FALSE;
    default:
      if (IsControlColourMessage(message))
        return AnswerControlColour(HDC(wParam), barColour, kNoColor, frameState.buttonBarBrush);
      return HandleLinkNotify(bar, message, wParam, lParam);
  }
}

INT_PTR CALLBACK BannerProc(HWND banner, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // Stays hidden until ShowFrameForPage finds a layout with a banner height.
      ShowWindow(banner, SW_HIDE);
      return TRUE;
    case WM_PAINT:
      return PaintWithLayout(banner, PaintBanner);
    case WM_NCDESTROY:
      DeleteBrush(frameState.bannerBrush);
      if (frameState.banner == banner) frameState.banner = nullptr;
      return FALSE;
    default:
      if (IsControlColourMessage(message)) {
        PageLayoutView layout;
        // The colours come from the current page type but the brush from the last
        // ShowFrameForPage, so the two match only once that has run for the new page.
        if (!PageLayoutOf(wizardState.currentPageType, &layout)) return FALSE;
        return AnswerControlColour(HDC(wParam), layout.head.BannerColor, layout.head.BannerTextColor,
                                   frameState.bannerBrush);
      }
      return HandleLinkNotify(banner, message, wParam, lParam);
  }
}

INT_PTR CALLBACK LeftPanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      ShowWindow(panel, SW_HIDE);
      return TRUE;
    case WM_PAINT:
      return PaintWithLayout(panel, PaintLeftPanel);
    case WM_NCDESTROY:
      DeleteBrush(frameState.leftPanelBrush);
      if (frameState.leftPanel == panel) frameState.leftPanel = nullptr;
      return FALSE;
    default:
      if (IsControlColourMessage(message)) {
        // Follows the same rule as the banner, but a left panel has no text colour of its own.
        PageLayoutView layout;
        if (!PageLayoutOf(wizardState.currentPageType, &layout)) return FALSE;
        return AnswerControlColour(HDC(wParam), layout.head.LeftPanelColor, kNoColor, frameState.leftPanelBrush);
      }
      return HandleLinkNotify(panel, message, wParam, lParam);
  }
}

void ResetFrameStateForTests() {
  // The handles are copied first, because destroying a window clears its member of frameState
  // through WM_NCDESTROY.
  HWND windows[] = {frameState.banner, frameState.leftPanel, frameState.buttonBar};
  for (HWND window : windows)
    if (window && IsWindow(window)) DestroyWindow(window);
  // The font belongs to the page host, which is not destroyed here, so it may still be left over.
  if (frameState.wizardFont) DeleteObject(frameState.wizardFont);
  DeleteBrush(frameState.bannerBrush);
  DeleteBrush(frameState.leftPanelBrush);
  DeleteBrush(frameState.buttonBarBrush);
  frameState = FrameState{};
}

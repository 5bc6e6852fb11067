// A look at the resources and the default layouts on screen, for a person to
// judge (not a test): a wizard frame built from the default layout of one
// page type, with the component tree drawn from bitmap 158 through an image
// list, and the restart prompt made from dialog 131. It ends by itself after
// a few seconds.
//
//   preview_resources.exe PATH-OF-QFSETUP.EXE [PAGE-TYPE] [SECONDS]
//
// Under Xvfb: wine explorer /desktop=shot,1024x768 preview_resources.exe ...,
// then import -window root shot.png.
#include <windows.h>
// after <windows.h>:
#include <commctrl.h>
#include <richedit.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "builder/layouts/default_layouts.h"
#include "resource_ids.h"

namespace {

using qf::format::ControlRecord;
using qf::format::kNoColor;

// Set once in main, before any window exists. FillTree, the frame icon and the restart dialog all
// load from this handle, so it stays open until the process ends.
HMODULE image;
// Created in main before the first CreateControls call, which hands them to the controls by
// WM_SETFONT. A control doesn't copy the font, so both must outlive the windows.
HFONT font, boldFont;

// A pane of the frame: a plain window filled with its colour, with an
// optional etched line (bottom for the banner, top for the button bar).
struct Pane {
  COLORREF color;
  int line;  // 0 none, 1 bottom, 2 top
};

// Finds its Pane through GWLP_USERDATA, which MakePane fills only after CreateWindowExW returns.
// Painting never meets a missing record because the frame stays hidden until main has built all
// the panes.
LRESULT CALLBACK PaneProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  Pane* p = reinterpret_cast<Pane*>(GetWindowLongPtrW(w, GWLP_USERDATA));
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(w, &r);
      HBRUSH b = CreateSolidBrush(p->color == kNoColor ? GetSysColor(COLOR_BTNFACE) : p->color);
      FillRect(HDC(wp), &r, b);
      DeleteObject(b);
      if (p->line) {
        // Halves the three colour channels at once. The shift pushes the low bit of one channel
        // into the top of the next, and the mask clears it: 0xC08040 becomes 0x604020. A pane
        // without its own colour takes the system shadow instead.
        COLORREF shadow = p->color == kNoColor ? GetSysColor(COLOR_BTNSHADOW) : ((p->color >> 1) & 0x7F7F7F);
        COLORREF light = p->color == kNoColor ? GetSysColor(COLOR_BTNHIGHLIGHT) : 0xFFFFFF;
        // The etched line is two rows, dark above light. In a pane 60 pixels high, a bottom line
        // fills rows 58 and 59, and a top line rows 0 and 1.
        int y = p->line == 1 ? r.bottom - 2 : 0;
        RECT a{0, y, r.right, y + 1}, c{0, y + 1, r.right, y + 2};
        HBRUSH s = CreateSolidBrush(shadow), l = CreateSolidBrush(light);
        FillRect(HDC(wp), &a, s);
        FillRect(HDC(wp), &c, l);
        DeleteObject(s);
        DeleteObject(l);
      }
      // Nonzero tells Windows that the background is done, so DefWindowProcW doesn't erase over
      // it.
      return 1;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // Static controls and buttons ask their parent pane for colours. A pane with kNoColor falls
      // through to DefWindowProcW and so gets the system colours.
      if (p->color != kNoColor) {
        SetBkColor(HDC(wp), p->color);
        // Made once and shared by all panes. Windows doesn't delete a brush returned from this
        // message, so creating one per call would use up GDI handles.
        static HBRUSH white = CreateSolidBrush(0xFFFFFF);
        return LRESULT(white);
      }
      break;
  }
  return DefWindowProcW(w, msg, wp, lp);
}

HWND MakePane(HWND parent, int x, int y, int cx, int cy, COLORREF color, int line) {
  HWND w = CreateWindowExW(0, L"QfPreviewPane", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, x, y, cx, cy,
                           parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  // The record has to live as long as the window, since PaneProc reads it while painting and when
  // controls ask for colours.
  SetWindowLongPtrW(w, GWLP_USERDATA, LONG_PTR(new Pane{color, line}));
  return w;
}

// Maps a record's Kind to a window class. Kinds 3 to 6 share BUTTON and are told apart by the
// style bits in the record. A null result makes CreateControls skip the record.
const wchar_t* ClassOf(uint16_t kind) {
  switch (kind) {
    case 1:
      return L"STATIC";
    case 2:
      return L"EDIT";
    case 3:
    case 4:
    case 5:
    case 6:
      return L"BUTTON";
    case 12:
      return PROGRESS_CLASSW;
    case 15:
      return L"RichEdit20W";
    case 16:
      return WC_TREEVIEWW;
  }
  return nullptr;
}

// Sample texts, so that the page looks like a real one.
const wchar_t* SampleText(int type, uint16_t id) {
  // The same identifiers recur on different page types, so the texts that depend on the page are
  // chosen by type: 0 gets the welcome wording, any other type the folder and component wording.
  switch (id) {
    case 1046:
      return type == 0 ? L"Welcome to the Quillfern Demo Setup" : L"Choose the folder and the components";
    case 1047:
      return type == 0 ? L"" : L"Where should Quillfern Demo be installed, and with which parts?";
    case 1000:
      return type == 0 ? L"This will install Quillfern Demo 2.4 on your computer."
                       : L"Setup will install Quillfern Demo into the following folder.";
    case 1001:
      return type == 0 ? L"It is recommended that you close all other applications before continuing."
                       : L"Tick the components you want to install:";
    case 1002:
      return type == 0 ? L"" : L"The program itself, with its help and samples.";
    case 1003:
      return type == 0 ? L"Click Next to continue, or Cancel to exit Setup." : L"Needs 12 MB of 38 MB";
    case 1004:
      return L"C:\\Program Files\\Quillfern Demo";
    case 1005:
      return L"...";
    case 1017:
      return L"Space required: 12 MB / Space available: 20480 MB";
    case 1045:
      return L"< Back";
    case 1:
      return L"Next >";
    case 2:
      return L"Cancel";
  }
  return nullptr;
}

// Any other control shows its identifier, so that the layout can be read.
std::wstring TextFor(int type, uint16_t id) {
  // Types 0 and 14 have sample texts of their own. On other types the identifiers 1000 to 1044
  // mostly mean something else, so only the frame's buttons and titles pass here. On type 5, for
  // example, control 1017 ends up as "Control 1017", while 1004 still gets the sample folder from
  // the second test.
  if (const wchar_t* t =
          (type == 0 || type == 14 || id < 1000 || id == 1045 || id >= 1046) ? SampleText(type, id) : nullptr)
    return t;
  if (const wchar_t* t = SampleText(type, id); t && (id == 1046 || id == 1047 || id == 1004 || id == 1005))
    return t;
  return L"Control " + std::to_wstring(id);
}

void CreateControls(HWND parent, int type, const std::vector<ControlRecord>& records, COLORREF background) {
  for (const ControlRecord& r : records) {
    const wchar_t* cls = ClassOf(r.Kind);
    if (!cls) continue;
    // Records hold edges, so the size is the difference. The menu argument carries the child
    // identifier, by which FillTree later finds the tree.
    HWND c = CreateWindowExW(r.ExStyle, cls, L"", r.Style, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top,
                             parent, HMENU(uintptr_t(r.Id)), GetModuleHandleW(nullptr), nullptr);
    if (!c) continue;
    SendMessageW(c, WM_SETFONT, WPARAM(r.Id == 1046 ? boldFont : font), FALSE);
    if (r.Kind == 15) {
      // A rich edit control doesn't ask its parent for colours, so its background is set directly:
      // the window colour when bit 0 of Flags is set, otherwise that of the pane.
      COLORREF bk = (r.Flags & 1) ? GetSysColor(COLOR_WINDOW) : background;
      SendMessageW(c, EM_SETBKGNDCOLOR, 0, bk == kNoColor ? GetSysColor(COLOR_BTNFACE) : bk);
    }
    SetWindowTextW(c, TextFor(type, r.Id).c_str());
  }
}

void FillTree(HWND page) {
  // Most page types may have no such control, and then there is nothing to fill.
  HWND tree = GetDlgItem(page, 1138);
  if (!tree) return;
  // The bitmap is cut into pictures of the given width, and pixels of the mask colour become
  // transparent. Setting QF_DIBSECTION in the environment loads it as a DIB section, so that both
  // ways can be compared on screen.
  HIMAGELIST list = ImageList_LoadImageW(image, MAKEINTRESOURCEW(QF_IDB_TREE_PICTURES), QF_TREE_PICTURE_SIZE,
                                         1, QF_TREE_PICTURE_TRANSPARENT, IMAGE_BITMAP,
                                         std::getenv("QF_DIBSECTION") ? LR_CREATEDIBSECTION : 0);
  std::printf("image list %p with %d pictures\n", static_cast<void*>(list),
              list ? ImageList_GetImageCount(list) : 0);
  SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(list));
  struct Item {
    int depth;
    const wchar_t* name;
    int picture;
  } items[] = {
      {0, L"Program files", 1}, {1, L"Help", 1},  {1, L"Samples", 0},        {0, L"Extras", 0},
      {1, L"Templates", 4},     {1, L"Fonts", 3}, {0, L"Language packs", 2}, {1, L"German", 5},
  };
  // Slot 0 stays the root and slot 1 holds the latest top-level item, so each parent must come
  // before its children in items: "Fonts" lands under "Extras".
  HTREEITEM parents[2] = {TVI_ROOT, nullptr};
  for (const Item& it : items) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = parents[it.depth];
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.pszText = const_cast<wchar_t*>(it.name);
    // Without the same index for both, an item would change its picture when selected.
    ins.item.iImage = ins.item.iSelectedImage = it.picture;
    HTREEITEM h = HTREEITEM(SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&ins)));
    if (it.depth == 0) parents[1] = h;
  }
  // Expanding has to wait until the children exist. Walking the top-level siblings is enough, as
  // the tree has only two levels.
  for (HTREEITEM h = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); h;
       h = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(h))))
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(h));
}

// Only fills in the captions, which the template leaves empty. Clicks on the buttons have no
// effect here.
INT_PTR CALLBACK PromptProc(HWND w, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SetWindowTextW(w, L"Quillfern Demo Setup");
    SetDlgItemTextW(w, QF_IDC_RESTART_NOW, L"Restart now");
    SetDlgItemTextW(w, QF_IDC_RESTART_LATER, L"Later");
    SetDlgItemTextW(w, QF_IDC_RESTART_TEXT,
                    L"Setup must restart your computer to finish installing Quillfern Demo. "
                    L"Do you want to restart now?");
    return TRUE;
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH-OF-QFSETUP.EXE [PAGE-TYPE] [SECONDS]\n", argv[0]);
    return 2;
  }
  std::wstring path;
  // An absolute Unix path is reached through Wine's drive Z:, so /tmp/qfsetup.exe becomes
  // Z:\tmp\qfsetup.exe.
  if (argv[1][0] == '/') path = L"Z:";
  for (const char* c = argv[1]; *c; ++c) path += *c == '/' ? L'\\' : wchar_t(*c);
  int type = argc > 2 ? std::atoi(argv[2]) : 14;
  int seconds = argc > 3 ? std::atoi(argv[3]) : 6;

  // As a data file the program is mapped for its resources only, and none of its code runs.
  image = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!image) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  // Loading this library registers RichEdit20W. Without it, creating those controls fails and
  // CreateControls passes over them.
  LoadLibraryW(L"riched20.dll");

  qf::builder::DefaultLayoutOptions options;
  qf::builder::DefaultWizardFrame frame = qf::builder::DefaultFrame(options);
  auto layouts = qf::builder::DefaultPageLayouts(options);
  const qf::format::PageLayoutModel& layout = *layouts[type];

  LOGFONTW lf{};
  lf.lfHeight = frame.wizardFont.height;
  lf.lfWeight = frame.wizardFont.weight;
  lf.lfCharSet = frame.wizardFont.charSet;
  lf.lfPitchAndFamily = frame.wizardFont.pitchAndFamily;
  for (size_t i = 0; i < frame.wizardFont.faceName.size(); ++i)
    lf.lfFaceName[i] = frame.wizardFont.faceName[i];
  font = CreateFontIndirectW(&lf);
  lf.lfWeight = 700;
  boldFont = CreateFontIndirectW(&lf);

  WNDCLASSW wc{};
  wc.lpfnWndProc = PaneProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"QfPreviewPane";
  RegisterClassW(&wc);
  // The frame reuses the same structure with another procedure, name and icon. It needs no
  // background brush because the panes cover its whole client area.
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"QfPreviewFrame";
  wc.hIcon = LoadIconW(image, MAKEINTRESOURCEW(QF_IDI_SETUP));
  RegisterClassW(&wc);

  const int W = frame.wizardWidth, H = frame.wizardHeight, B = frame.buttonBarHeight;
  RECT r{0, 0, W, H};
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  // Grows the client rectangle by the caption and borders, which makes left and top negative;
  // hence the differences in the call below.
  AdjustWindowRect(&r, style, FALSE);
  HWND main = CreateWindowExW(0, L"QfPreviewFrame", L"Quillfern Demo Setup", style, 8, 8, r.right - r.left,
                              r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
  const int P = layout.LeftPanelWidth, BH = layout.BannerHeight;
  // The panes tile the client area without overlap. With W 500, H 360, B 46, P 164 and BH 60, the
  // page pane is 336 by 254 at (164, 60).
  if (P) MakePane(main, 0, 0, P, H - B, layout.LeftPanelColor, 0);
  HWND banner = MakePane(main, P, 0, W - P, BH, layout.BannerColor,
                         (layout.Flags & qf::format::BannerEtchedLine) ? 1 : 0);
  CreateControls(banner, type, layout.BannerControls, layout.BannerColor);
  HWND page = MakePane(main, P, BH, W - P, H - B - BH, layout.PageColor, 0);
  CreateControls(page, type, layout.PageControls, layout.PageColor);
  FillTree(page);
  HWND bar = MakePane(main, 0, H - B, W, B, frame.buttonBarColor, frame.buttonBarSeparator ? 2 : 0);
  CreateControls(bar, type, frame.buttonBarControls, frame.buttonBarColor);
  ShowWindow(main, SW_SHOW);

  HWND prompt = CreateDialogParamW(image, MAKEINTRESOURCEW(QF_IDD_RESTART), nullptr, PromptProc, 0);
  std::printf("restart prompt %p\n", static_cast<void*>(prompt));
  if (prompt) {
    RECT pr;
    GetWindowRect(prompt, &pr);
    // Puts the prompt near the lower right corner of a 1024 x 768 desktop, clear of the frame's
    // corner. Its pixel size is known only once it exists: a width of 450 gives x = 558.
    SetWindowPos(prompt, nullptr, 1024 - (pr.right - pr.left) - 16, 768 - (pr.bottom - pr.top) - 48, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(prompt, SW_SHOW);
  }
  std::fflush(stdout);

  // A timer without a window posts WM_TIMER with a null hwnd, which the loop uses to tell it from
  // timers owned by controls.
  SetTimer(nullptr, 0, UINT(seconds * 1000), nullptr);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER && !m.hwnd) break;
    // Handles Tab and the other dialog keys for the prompt. A message it has processed must not be
    // dispatched again.
    if (prompt && IsDialogMessageW(prompt, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return 0;
}

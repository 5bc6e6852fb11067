// Rich text under Wine, in real RichEdit controls hosted by the test's own
// window: the formats the control reports back for a table of texts, page
// titles as the control draws them, the same texts in a "STATIC" control,
// label-like and editable controls, the link tables and link clicks
// (EN_LINK sent to the host window in this process, with the shell's open
// replaced by a recorder), the default text colour of a page layout, and the
// narrow and RichEdit 1.0 variants.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h.
#include <richedit.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/build.h"
#include "builder/project.h"
#include "package/loader.h"
#include "setup/base/wine_fixtures.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "base/syslib.h"
#include "ui/wizard/frame.h"
#include "ui/wizard/richtext.h"
#include "ui/wizard/wizard.h"
#include "support/runtime_state.h"

namespace {

struct Opened {
  std::wstring verb, file;
  bool parameters;
};
std::vector<Opened> opened;

HINSTANCE WINAPI RecordShellExecute(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, INT) {
  opened.push_back({verb ? verb : L"", file ? file : L"", parameters != nullptr});
  return reinterpret_cast<HINSTANCE>(INT_PTR(42));
}

// Controls that told the host they took the focus.
std::vector<HWND> focusNotices;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) return HandleLinkNotify(window, message, wParam, lParam);
  if (message == WM_COMMAND && HIWORD(wParam) == EN_SETFOCUS) focusNotices.push_back(HWND(lParam));
  return DefWindowProcW(window, message, wParam, lParam);
}

constexpr DWORD kLabelStyle = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY;

class RichTextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    richEdit20 = LoadSystemLibrary(L"RICHED20.DLL");
    richEdit10 = LoadSystemLibrary(L"RICHED32.DLL");
    WNDCLASSW c = {};
    c.lpfnWndProc = HostProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"QfRichTextHost";
    RegisterClassW(&c);
    // The wizard gives every control its font; the control's own is bold.
    font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
    // One host for all tests: without a window manager, Wine waits two
    // seconds for a visible top-level window to go.
    host_ = CreateWindowExW(0, L"QfRichTextHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  static void TearDownTestSuite() { DestroyWindow(host_); }

  void SetUp() override {
    ASSERT_NE(richEdit20, nullptr);
    ResetRuntimeForTests();
    runControl.richEdit2 = true;
    opened.clear();
    sysApi.ShellExecuteW = RecordShellExecute;
    ASSERT_NE(host_, nullptr);
  }

  void TearDown() override {
    ClearLinks();
    while (HWND child = GetWindow(host_, GW_CHILD)) DestroyWindow(child);
    ResetRuntimeForTests();
  }

  HWND Control(const wchar_t* className, DWORD style, int id = 100) {
    HWND control =
        sysApi.CreateWindowExW(0, className, L"", style, 10, 10, 400, 100, host_,
                               reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(control, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
  }
  HWND Rich(bool editable = false, DWORD style = kLabelStyle, int id = 100) {
    HWND control = Control(RichTextClassName(), style, id);
    SetUpRichText(control, editable, 0xFFFFFFFF);
    return control;
  }

  static std::wstring Text(HWND control) {
    wchar_t buffer[512];
    GetWindowTextW(control, buffer, 512);
    return buffer;
  }

  // Characters the control holds (a line break counts once in RichEdit 2.0).
  static LONG Length(HWND control) {
    GETTEXTLENGTHEX request = {GTL_NUMCHARS | GTL_PRECISE, 1200};
    return LONG(SendMessageW(control, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&request), 0));
  }

  // The format of the character at position, as the control reports it:
  // the effects "biusl", the colour (by name, unless automatic) and the
  // height in points (unless the control's default); "-" for none of them.
  static std::string FormatAt(HWND control, LONG position, LONG defaultHeight) {
    CHARRANGE range = {position, position + 1};
    SendMessageW(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMAT2W format = {};
    format.cbSize = sizeof(format);
    SendMessageW(control, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    std::string out;
    const struct {
      DWORD effect;
      char letter;
    } kEffects[] = {
        {CFE_BOLD, 'b'}, {CFE_ITALIC, 'i'}, {CFE_UNDERLINE, 'u'}, {CFE_STRIKEOUT, 's'}, {CFE_LINK, 'l'}};
    for (const auto& e : kEffects)
      if (format.dwEffects & e.effect) out += e.letter;
    if (!(format.dwEffects & CFE_AUTOCOLOR)) {
      switch (format.crTextColor) {
        case 0x000000:
          out += "black";
          break;
        case 0xFFFFFF:
          out += "white";
          break;
        case 0x0000FF:
          out += "red";
          break;
        case 0x00FF00:
          out += "green";
          break;
        case 0xFF0000:
          out += "blue";
          break;
        default: {
          char hex[16];
          snprintf(hex, sizeof hex, "#%06lX", static_cast<unsigned long>(format.crTextColor));
          out += hex;
        }
      }
    }
    if (format.yHeight != defaultHeight) {
      out += '@';
      out += std::to_string(format.yHeight / 20);
    }
    return out.empty() ? "-" : out;
  }

  // The formats of the whole text as runs: "2:- 4:b 5:-".
  static std::string Runs(HWND control, LONG defaultHeight) {
    // Reading moves the selection; the host must not undo it meanwhile.
    LRESULT mask = SendMessageW(control, EM_GETEVENTMASK, 0, 0);
    SendMessageW(control, EM_SETEVENTMASK, 0, 0);
    std::string out, run;
    int count = 0;
    auto flush = [&] {
      if (!count) return;
      if (!out.empty()) out += ' ';
      out += std::to_string(count);
      out += ':';
      out += run;
    };
    LONG length = Length(control);
    for (LONG i = 0; i < length; ++i) {
      std::string f = FormatAt(control, i, defaultHeight);
      if (f != run) {
        flush();
        count = 0;
      }
      run = f;
      ++count;
    }
    flush();
    SendMessageW(control, EM_SETEVENTMASK, 0, mask);
    return out;
  }

  static LONG DefaultHeight(HWND control) {
    CHARFORMAT2W format = {};
    format.cbSize = sizeof(format);
    SendMessageW(control, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    return format.yHeight;
  }

  // A left click on the link range that starts at start, as the control
  // reports it to its parent.
  void Click(HWND control, LONG start, LONG end, UINT mouse = WM_LBUTTONUP) {
    ENLINK link = {};
    link.nmhdr.hwndFrom = control;
    link.nmhdr.idFrom = UINT_PTR(GetDlgCtrlID(control));
    link.nmhdr.code = EN_LINK;
    link.msg = mouse;
    link.chrg = {start, end};
    EXPECT_EQ(SendMessageW(host_, WM_NOTIFY, link.nmhdr.idFrom, reinterpret_cast<LPARAM>(&link)), 0);
  }

  qftest::SysApiGuard guard_;
  static HWND host_;
  static HMODULE richEdit20, richEdit10;
  static HFONT font;
};
HFONT RichTextTest::font = nullptr;
HWND RichTextTest::host_ = nullptr;
HMODULE RichTextTest::richEdit20 = nullptr;
HMODULE RichTextTest::richEdit10 = nullptr;

struct FormatCase {
  const wchar_t* text;
  const wchar_t* plain;  // what the control shows
  const char* runs;      // its formats
};

const FormatCase kFormatCases[] = {
    {L"a <b>bold</b> word", L"a bold word", "2:- 4:b 5:-"},
    {L"<i>x</i><u>y</u><s>z</s>", L"xyz", "1:i 1:u 1:s"},
    {L"<red>r</red><green>g</green><blue>b</blue><black>k</black><white>w</"
     L"white>",
     L"rgbkw", "1:red 1:green 1:blue 1:black 1:white"},
    {L"<fontsize=14>big</font> small", L"big small", "3:@14 6:-"},
    {L"<fontsize=x1y2>t</font>", L"t", "1:@12"},
    {L"<link=https://example.com/>site</link>.", L"site.", "4:l 1:-"},
    // Nesting; a colour closed later wins over one inside it.
    {L"<b>a<i>b</i>c</b>", L"abc", "1:b 1:bi 1:b"},
    {L"<red>r<blue>b</blue>r</red>", L"rbr", "3:red"},
    {L"<blue>b<red>r</red>b</blue>", L"brb", "3:blue"},
    // Unclosed tags run to the end.
    {L"<u>x<b>to end", L"xto end", "1:u 6:bu"},
    // A stray "<" and a closing tag without its opening one stay as text.
    {L"a < b</b>", L"a < b</b>", "9:-"},
    // Capital tags.
    {L"<B>x</b><RED>y</Red><FONTSIZE=20>z</FONT>", L"xyz", "1:b 1:red 1:@20"},
    // A line break before a format: the control keeps it as one character.
    {L"one\r\ntwo <b>bold</b>\r\n<i>it</i>", L"one\r\ntwo bold\r\nit", "8:- 4:b 1:- 2:i"},
};

TEST_F(RichTextTest, TheControlReportsTheFormatsOfTheMarkup) {
  for (const FormatCase& c : kFormatCases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    HWND control = Rich();
    LONG height = DefaultHeight(control);
    SetRichText(control, c.text);
    // No selection is left behind.
    CHARRANGE selection = {};
    SendMessageW(control, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    EXPECT_EQ(selection.cpMin, selection.cpMax);
    EXPECT_EQ(Text(control), c.plain);
    EXPECT_EQ(Runs(control, height), c.runs);
    DestroyWindow(control);
  }
}

// What a control shows, read from its window: how much darker than the
// background its text is in all (the sum over the pixels), and the columns
// from its first to its last inked one.
struct Ink {
  long darkness;
  int left, right;
};

Ink DrawnInk(HWND control) {
  UpdateWindow(control);
  RECT client{};
  GetClientRect(control, &client);
  const int width = client.right, height = client.bottom;
  HDC window = GetDC(control);
  HDC memory = CreateCompatibleDC(window);
  HBITMAP bitmap = CreateCompatibleBitmap(window, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, window, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info = {};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
  std::vector<DWORD> pixels(size_t(width) * height);
  GetDIBits(memory, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(control, window);
  auto light = [](DWORD p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); };
  const int background = light(pixels[0]);
  Ink ink = {0, width, -1};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int dark = background - light(pixels[size_t(y) * width + x]);
      if (dark <= 0) continue;
      ink.darkness += dark;
      if (dark >= 3 * 64) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
      }
    }
  return ink;
}

// The page titles of the default texts, drawn: bold (far more ink than the
// same text at the same size without bold) and as wide as the wizard's face
// in bold at that size lays them out. A bold face of the system that only
// widens its letters showed as thin text with wide gaps.
TEST_F(RichTextTest, TitlesAreDrawnInTheFaceInBoldAtTheirSize) {
  const wchar_t kTitle[] = L"Licence Agreement";
  for (int points : {12, 14}) {
    SCOPED_TRACE(points);
    const std::wstring size = L"<fontsize=" + std::to_wstring(points) + L">";
    HWND bold = Rich(false, kLabelStyle, 101);
    HWND plain = Rich(false, kLabelStyle, 102);
    SetWindowPos(plain, nullptr, 10, 120, 400, 100, SWP_NOZORDER);
    SetRichText(bold, (L"<b>" + size + kTitle + L"</font></b>").c_str());
    SetRichText(plain, (size + kTitle + L"</font>").c_str());
    const Ink drawn = DrawnInk(bold), thin = DrawnInk(plain);

    // The control takes the pixel height that the points give at 96 dots
    // per inch, rounded down or up (14 points: 18.7 pixels).
    LOGFONTW face = {};
    GetObjectW(font, sizeof face, &face);
    face.lfWeight = FW_BOLD;
    HDC dc = GetDC(bold);
    LONG extents[2];
    for (int i = 0; i < 2; ++i) {
      face.lfHeight = -(points * 96 + i * 71) / 72;
      HFONT measure = CreateFontIndirectW(&face);
      HGDIOBJ old = SelectObject(dc, measure);
      SIZE extent{};
      GetTextExtentPoint32W(dc, kTitle, int(wcslen(kTitle)), &extent);
      extents[i] = extent.cx;
      SelectObject(dc, old);
      DeleteObject(measure);
    }
    ReleaseDC(bold, dc);

    EXPECT_GT(drawn.darkness * 10, thin.darkness * 13) << drawn.darkness << " against " << thin.darkness;
    // The ink leaves out the first letter's and the last one's bearings.
    const LONG inked = drawn.right - drawn.left + 1;
    EXPECT_GE(inked, extents[0] - 4);
    EXPECT_LE(inked, extents[1] + 2);
    DestroyWindow(bold);
    DestroyWindow(plain);
  }
}

TEST_F(RichTextTest, StaticAndOtherControlsGetThePlainText) {
  HWND label = Control(L"STATIC", WS_CHILD | WS_VISIBLE, 101);
  HWND button = Control(L"BUTTON", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 102);
  SetItemRichText(host_, 101, L"a <b>bold</b> <link=x>link</link> and 1 < 2");
  SetItemRichText(host_, 102, L"<B>Next</b>");
  SetItemRichText(host_, 999, L"no such control");  // nothing happens
  SetRichText(nullptr, L"<b>x</b>");
  EXPECT_EQ(Text(label), L"a bold link and 1 < 2");
  EXPECT_EQ(Text(button), L"Next");
  EXPECT_FALSE(IsRichTextControl(label));
  EXPECT_EQ(FindLink(label, 7), nullptr);  // no link table outside rich text
  EXPECT_TRUE(IsWindowEnabled(label));
}

TEST_F(RichTextTest, TwoLinksInOneControlOpenTheirOwnTargets) {
  qftest::UseWorkBuffers();
  lstrcpyW(workBuffers.InstallDir, L"C:\\Program Files\\Fern\\");
  HWND control = Rich();
  SetRichText(control,
              L"Read <link=#InstallDir#\\readme.txt>the readme</link> or "
              L"<link=https://example.com/fern>the site</link>.");
  ASSERT_EQ(Text(control), L"Read the readme or the site.");
  EXPECT_EQ(Runs(control, DefaultHeight(control)), "5:- 10:l 4:- 8:l 1:-");
  // A read-only control with links stays enabled, so they can be clicked.
  EXPECT_TRUE(IsWindowEnabled(control));

  Click(control, 19, 27);
  Click(control, 5, 15);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].file, L"https://example.com/fern");
  EXPECT_EQ(opened[1].file, L"C:\\Program Files\\Fern\\readme.txt");
  for (const Opened& o : opened) {
    EXPECT_EQ(o.verb, L"open");
    EXPECT_FALSE(o.parameters);
  }

  // Only the button's release opens; other notifications do nothing.
  Click(control, 5, 15, WM_LBUTTONDOWN);
  Click(control, 5, 15, WM_MOUSEMOVE);
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(RichTextTest, AddressesInPlainTextAreDetectedAndOpenAsWritten) {
  HWND control = Rich();
  SetRichText(control, L"See http://example.org/fern now, or <link=>this</link>.");
  ASSERT_EQ(Text(control), L"See http://example.org/fern now, or this.");
  // The control marks the address as a link by itself.
  std::string runs = Runs(control, DefaultHeight(control));
  EXPECT_EQ(runs.substr(0, 9), "4:- 23:l ") << runs;
  // A detected address and a link without target open the clicked text.
  Click(control, 4, 27);
  Click(control, 36, 40);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].file, L"http://example.org/fern");
  EXPECT_EQ(opened[1].file, L"this");

  // A range longer than the target buffer is cut, not overrun.
  std::wstring longText = L"http://example.org/" + std::wstring(700, L'a');
  SetRichText(control, longText.c_str());
  Click(control, 0, LONG(longText.size()));
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[2].file, longText.substr(0, 499));
}

TEST_F(RichTextTest, LinkTablesOfFiftyControls) {
  std::vector<HWND> controls;
  for (int i = 0; i < kMaxLinkControls + 1; ++i) {
    HWND control = Rich(false, kLabelStyle, 200 + i);
    std::wstring text = L"go <link=target" + std::to_wstring(i) + L">there</link>";
    SetRichText(control, text.c_str());
    controls.push_back(control);
  }
  for (int i = 0; i < kMaxLinkControls; ++i) {
    const wchar_t* target = FindLink(controls[i], 3);
    ASSERT_NE(target, nullptr) << i;
    EXPECT_EQ(std::wstring(target), L"target" + std::to_wstring(i));
    EXPECT_EQ(FindLink(controls[i], 4), nullptr);  // only the link's start
  }
  // The 51st is formatted but not kept: a click opens the clicked text.
  EXPECT_EQ(FindLink(controls[kMaxLinkControls], 3), nullptr);
  Click(controls[kMaxLinkControls], 3, 8);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].file, L"there");

  // A new text replaces the control's table; one without links drops it.
  SetRichText(controls[0], L"<link=new>x</link>");
  EXPECT_EQ(std::wstring(FindLink(controls[0], 0)), L"new");
  EXPECT_EQ(FindLink(controls[0], 3), nullptr);
  SetRichText(controls[1], L"no links");
  EXPECT_EQ(FindLink(controls[1], 3), nullptr);
  // That freed a place.
  SetRichText(controls[kMaxLinkControls], L"go <link=last>there</link>");
  EXPECT_EQ(std::wstring(FindLink(controls[kMaxLinkControls], 3)), L"last");

  ClearLinks();
  for (HWND control : controls) EXPECT_EQ(FindLink(control, 3), nullptr);
}

TEST_F(RichTextTest, LabelLikeTextTakesNoFocusAndNoSelection) {
  HWND label = Rich(false, kLabelStyle, 101);
  HWND editable = Rich(true, WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_TABSTOP, 102);
  HWND scrolling = Rich(false, kLabelStyle | ES_AUTOVSCROLL, 103);
  for (HWND control : {label, editable, scrolling}) SetRichText(control, L"Some <b>text</b> to select");

  // The label's event mask marks it; the editable one has only links.
  EXPECT_TRUE(SendMessageW(label, EM_GETEVENTMASK, 0, 0) & ENM_SELCHANGE);
  EXPECT_EQ(SendMessageW(editable, EM_GETEVENTMASK, 0, 0), LRESULT(ENM_LINK));

  // A read-only label that cannot scroll is disabled: no clicks, no focus.
  EXPECT_FALSE(IsWindowEnabled(label));
  EXPECT_TRUE(IsWindowEnabled(editable));
  EXPECT_TRUE(IsWindowEnabled(scrolling));

  // Focus: label-like text, even enabled and asked directly, never takes it
  // up (no caret, no EN_SETFOCUS to its parent); editable text does.
  auto caretIn = [] {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    GetGUIThreadInfo(GetCurrentThreadId(), &info);
    return info.hwndCaret;
  };
  focusNotices.clear();
  SetFocus(host_);
  SetFocus(scrolling);
  EXPECT_NE(caretIn(), scrolling);
  EXPECT_TRUE(focusNotices.empty());
  SetFocus(editable);
  EXPECT_EQ(caretIn(), editable);
  EXPECT_EQ(focusNotices, std::vector<HWND>{editable});

  // Selection: the host's link handling undoes it in label-like text.
  for (HWND control : {scrolling, editable}) SendMessageW(control, EM_SETSEL, 0, 4);
  CHARRANGE range = {};
  SendMessageW(scrolling, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.cpMin, range.cpMax);
  SendMessageW(editable, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.cpMin, 0);
  EXPECT_EQ(range.cpMax, 4);

  // A control that its page keeps hidden stays hidden with formatted text.
  HWND hidden = Rich(false, kLabelStyle & ~WS_VISIBLE, 105);
  SetRichText(hidden, L"<b>not yet</b> shown");
  EXPECT_FALSE(sysApi.GetWindowLongW(hidden, GWL_STYLE) & WS_VISIBLE);

  // Backgrounds: the button face for a label without a colour of its own.
  HWND coloured = Control(RichTextClassName(), kLabelStyle, 104);
  SetUpRichText(coloured, false, 0x00336699);
  EXPECT_EQ(COLORREF(SendMessageW(label, EM_SETBKGNDCOLOR, 0, 0)), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(COLORREF(SendMessageW(coloured, EM_SETBKGNDCOLOR, 0, 0)), 0x00336699u);
}

// A page-like dialog whose first tab stop is a read-only text box, as a
// licence page has it.
INT_PTR CALLBACK BoxPageProc(HWND page, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  HWND box = sysApi.CreateWindowExW(
      WS_EX_CLIENTEDGE, RichTextClassName(), L"",
      WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 10, 10,
      300, 100, page, reinterpret_cast<HMENU>(INT_PTR(1001)), GetModuleHandleW(nullptr), nullptr);
  SetUpRichText(box, true, 0xFFFFFFFF);
  SetRichText(box, L"<b>Licence</b>\r\nYou may use this freely.");
  return TRUE;  // the dialog manager gives the first tab stop the focus
}

TEST_F(RichTextTest, AReadOnlyTextBoxOpensUnselected) {
  struct {
    DLGTEMPLATE head;
    WORD menu, windowClass, title;
  } dialog = {};
  dialog.head.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
  dialog.head.cx = 200;
  dialog.head.cy = 100;
  HWND page = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &dialog.head, host_, BoxPageProc, 0);
  ASSERT_NE(page, nullptr);
  HWND box = GetDlgItem(page, 1001);
  EXPECT_EQ(GetFocus(), box);  // editable text takes the focus
  CHARRANGE range = {};
  SendMessageW(box, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.cpMin, range.cpMax);
  // A long text shows from its first line.
  std::wstring longText = L"<b>Licence</b>\r\n";
  for (int i = 0; i < 200; ++i) longText += L"Line " + std::to_wstring(i) + L" of the <i>terms</i>.\r\n";
  SetRichText(box, longText.c_str());
  UpdateWindow(page);
  EXPECT_EQ(SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // The user can still select in it.
  SendMessageW(box, EM_SETSEL, 0, 7);
  SendMessageW(box, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.cpMax - range.cpMin, 7);
}

TEST_F(RichTextTest, DefaultTextColourOfThePageWithARedRange) {
  // A package whose welcome page has a text colour and whose banner has one
  // of its own.
  qf::builder::Project project;
  project.product.name = "Fern";
  project.setup.silent = true;
  qf::builder::LayoutSpec layout;
  layout.pageTextColor = 0x00808000;
  layout.bannerHeight = 50;
  layout.bannerTextColor = 0x00008080;
  project.setup.layouts[PageWelcome] = layout;
  project.setup.layouts[7] = qf::builder::LayoutSpec{};  // no text colours
  qf::builder::BuildOptions options;
  options.runtimeImage = qf::builder::ByteVector(4096, 0);
  (*options.runtimeImage)[0] = 'M';
  (*options.runtimeImage)[1] = 'Z';
  qf::builder::InMemorySetup setup = qf::builder::BuildSetupInMemory(project, options);
  qftest::FreshFolder folder(L"richtext");
  std::wstring path = folder.path() + L"\\setup.exe";
  std::string narrowPath(path.begin(), path.end());
  qf::builder::WriteSetupFiles(setup, narrowPath);
  qftest::UseWorkBuffers();
  lstrcpynW(workBuffers.packagePath, path.c_str(), MAX_PATH);
  ASSERT_TRUE(LoadSetupPackage()) << (setupPackage.fault ? setupPackage.fault : "");

  HWND page = CreateWindowExW(0, L"QfRichTextHost", L"", WS_CHILD | WS_VISIBLE, 0, 0, 500, 300, host_,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  HWND banner = CreateWindowExW(0, L"QfRichTextHost", L"", WS_CHILD | WS_VISIBLE, 0, 0, 500, 50, host_,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  auto richIn = [&](HWND parent) {
    HWND control = CreateWindowExW(0, RichTextClassName(), L"", kLabelStyle, 0, 0, 400, 40, parent, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetUpRichText(control, false, 0xFFFFFFFF);
    return control;
  };
  HWND onPage = richIn(page), onBanner = richIn(banner), elsewhere = richIn(host_);
  wizardState.currentPageType = PageWelcome;
  wizardState.currentPage = page;
  frameState.banner = banner;

  const wchar_t* text = L"all <red>red</red> text";
  for (HWND control : {onPage, onBanner, elsewhere}) SetRichText(control, text);
  EXPECT_EQ(Runs(onPage, DefaultHeight(onPage)), "4:#808000 3:red 5:#808000");
  EXPECT_EQ(Runs(onBanner, DefaultHeight(onBanner)), "4:#008080 3:red 5:#008080");
  EXPECT_EQ(Runs(elsewhere, DefaultHeight(elsewhere)), "4:- 3:red 5:-");

  // A layout without a text colour, and a page type without a layout: the
  // control's own colour.
  for (int type : {7, 8}) {
    wizardState.currentPageType = type;
    HWND control = richIn(page);
    SetRichText(control, text);
    EXPECT_EQ(Runs(control, DefaultHeight(control)), "4:- 3:red 5:-") << type;
  }
}

TEST_F(RichTextTest, ClassesByLibraryAndCallVariant) {
  EXPECT_STREQ(RichTextClassName(), L"RichEdit20W");
  runControl.richEdit2 = false;
  EXPECT_STREQ(RichTextClassName(), L"RICHEDIT");
  runControl.richEdit2 = true;
  SelectNarrowSysApiForTests();
  EXPECT_STREQ(RichTextClassName(), L"RichEdit20A");
}

TEST_F(RichTextTest, NarrowControlsFormatAndOpenTheirAddresses) {
  SelectNarrowSysApiForTests();
  sysApi.ShellExecuteW = RecordShellExecute;
  HWND control = Rich();
  ASSERT_TRUE(IsRichTextControl(control));
  SetRichText(control, L"<b>Fern</b> at http://example.org/fern");
  EXPECT_EQ(Text(control), L"Fern at http://example.org/fern");
  EXPECT_EQ(Runs(control, DefaultHeight(control)), "4:b 4:- 23:l");
  Click(control, 8, 31);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].file, L"http://example.org/fern");
}

TEST_F(RichTextTest, RichEdit10FormatsButAsksForNoLinkNotifications) {
  ASSERT_NE(richEdit10, nullptr);
  runControl.richEdit2 = false;
  HWND control = Rich();
  ASSERT_TRUE(IsRichTextControl(control));
  EXPECT_EQ(SendMessageW(control, EM_GETEVENTMASK, 0, 0), LRESULT(ENM_SELCHANGE));
  // RichEdit 1.0 keeps both characters of a line break.
  SetRichText(control, L"a\r\n<b>b</b> <link=x>c</link>");
  EXPECT_EQ(Runs(control, DefaultHeight(control)), "3:- 1:b 1:- 1:l");
}

}  // namespace

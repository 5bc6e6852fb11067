// The default look of real setups at 96 dots per inch, read back from the
// windows: the frame's geometry (banner, left panel, button bar and their
// pictures, the buttons' rectangles) on the welcome, folder, components,
// progress and finish pages in English and German; and on every page of the
// three built-in languages, no text cut: each control's text, measured with
// the control's own font (DrawText with DT_CALCRECT and word breaks), fits
// its rectangle.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "builder/catalogue/catalogue.h"
#include "builder/layouts/default_layouts.h"
#include "builder/text.h"
#include "e2e_fixture.h"
#include "ui/wizard/wizardfont.h"
#include "wizard_driver.h"

namespace {

using qfdrive::Control;
using qfdrive::Outcome;
using qfdrive::Where;

constexpr COLORREF kWhite = RGB(255, 255, 255);

class DefaultLook : public e2e::E2ETest {
 protected:
  // A project that shows every page with a default layout, in one language.
  void MakeProject(const std::string& language) {
    project_.setup.silent = false;
    qf::builder::LanguageSpec l;
    l.id = language;
    l.licence.bytes = e2e::Text("Licence terms.\r\nSecond line.");
    l.information.bytes = e2e::Text("Information.");
    l.notice.bytes = e2e::Text("A notice.");
    project_.languages = {l};
    qf::builder::ComponentSpec program, help;
    program.id = "program";
    program.name = "Fernpad";
    program.description = "The notebook program, with everything it needs to run.";
    help.id = "help";
    help.parent = "program";
    help.name = "Help";
    project_.components = {program, help};
    project_.files.clear();
    AddFile("fernpad.exe", e2e::Text("program")).component = "program";
    AddFile("help.txt", e2e::Text("help")).component = "help";
    // A script that keeps the progress page up for a few seconds while the
    // install finishes, so that the page can be looked at.
    qf::builder::FileSpec& wait = AddFile("wait.cmd", e2e::Text("@echo off\r\nfor /L %%i in (1,1,40000) do rem\r\n"));
    wait.component = "program";
    wait.run.phase = 1;
    wait.run.wait = true;
    project_.product.name = "Fernpad";
    project_.setup.pages = {0, 1, 2, 13, 12, 3, 14, 4, 5, 6};
    CreateDirectoryW(app_.c_str(), nullptr);
  }

  // The rectangle of a window in the page host's client area.
  static RECT InHost(HWND window, HWND host) {
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  static std::string Name(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
  }

  // The package's wizard font: the default look's.
  static LOGFONTW WizardFont() {
    const qf::format::LogFontModel m = qf::builder::DefaultFrame().wizardFont;
    LOGFONTW lf{};
    lf.lfHeight = m.height;
    lf.lfWeight = m.weight;
    lf.lfCharSet = m.charSet;
    lf.lfPitchAndFamily = m.pitchAndFamily;
    for (size_t i = 0; i < m.faceName.size() && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = wchar_t(m.faceName[i]);
    return lf;
  }

  // Texts of the page shown that do not fit their controls.
  static std::vector<std::string> CutTexts(const qfdrive::Wizard& w, int pageType) {
    std::vector<std::string> cuts;
    HDC dc = GetDC(nullptr);
    for (const Control& c : w.AllControls()) {
      if (c.text.empty()) continue;
      const std::wstring& k = c.className;
      bool rich = k.find(L"RichEdit") != std::wstring::npos || k == L"RICHEDIT";
      bool button = k == L"Button";
      if (!rich && !button && k != L"Static") continue;  // edits scroll, trees and bars have no text
      LONG style = GetWindowLongW(c.window, GWL_STYLE);
      bool editable = rich && (style & WS_VSCROLL);  // the boxes scroll their long texts
      if (editable) continue;
      // The control's own font: the wizard font that the frame gives every
      // control (a font handle means nothing in another process under Wine,
      // so it is made here as the setup makes it, from the package's
      // LOGFONT); the banner's title in the bold and the size its markup
      // gives it.
      LOGFONTW lf = WizardFont();
      if (c.where == Where::Banner && c.id == qfdrive::kBannerTitle) {
        lf.lfWeight = FW_BOLD;
        lf.lfHeight = -MulDiv(pageType == 0 || pageType == 6 ? 14 : 12, 96, 72);
      }
      HFONT measure = CreateWizardFontFrom(lf);
      HGDIOBJ old = SelectObject(dc, measure);
      RECT client{};
      GetClientRect(c.window, &client);
      int width = client.right;
      UINT format = DT_CALCRECT | DT_WORDBREAK;
      if (button) {
        LONG type = style & BS_TYPEMASK;
        bool box = type == BS_AUTOCHECKBOX || type == BS_CHECKBOX || type == BS_AUTORADIOBUTTON ||
                   type == BS_RADIOBUTTON;
        width -= box ? 20 : 8;  // the box and its gap, or the push button's edges
        format = DT_CALCRECT | DT_SINGLELINE;
      } else {
        format |= DT_NOPREFIX;
        width -= 2;  // the rich text's inset
      }
      RECT need{0, 0, width, 0};
      DrawTextW(dc, c.text.c_str(), int(c.text.size()), &need, format);
      SelectObject(dc, old);
      DeleteObject(measure);
      if (need.right > width || need.bottom > client.bottom)
        cuts.push_back(std::string(qfdrive::WhereName(c.where)) + " control " + std::to_string(c.id) + " \"" +
                       e2e::Narrow(c.text) + "\" needs " + std::to_string(need.right) + " x " +
                       std::to_string(need.bottom) + ", has " + std::to_string(width) + " x " +
                       std::to_string(client.bottom));
    }
    ReleaseDC(nullptr, dc);
    return cuts;
  }

  // Walks the wizard with Next (accepting the licence, typing a name),
  // calling look(page type) on every page.
  template <class Look>
  void Walk(Look look) {
    Build();
    qfdrive::Wizard w = qfdrive::Wizard::Start(Setup());
    ASSERT_TRUE(w.WaitForPage());
    std::vector<int> seen;
    const DWORD start = GetTickCount();
    while (w.Running() && GetTickCount() - start < 120000) {
      int type = w.PageType();
      if (type < 0) {  // between two pages
        Sleep(50);
        continue;
      }
      if (seen.empty() || seen.back() != type) {
        seen.push_back(type);
        look(w, type);
      }
      if (type == 2) w.Click(Where::Page, 1002);
      if (type == 12) w.Type(Where::Page, 1028, L"Ada Fern");
      if (type == 5 && !w.Find(Where::ButtonBar, qfdrive::kNext).enabled) {
        // The progress page moves on by itself when the install ends.
        for (int i = 0; i < 600 && w.PageType() == 5; ++i) Sleep(100);
        if (w.PageType() == 5) ADD_FAILURE() << "the progress page did not end";
        continue;
      }
      HWND before = w.Page();
      Outcome o = type == 6 ? w.Advance() : w.Next();
      if (o == Outcome::Box) {
        w.AnswerBox(IDYES);
        w.WaitForChange(before);
      }
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 13, 12, 3, 14, 4, 5, 6}));
    w.WaitForExit();
  }
};

}  // namespace

TEST_F(DefaultLook, EveryTextFitsItsControlInEveryBuiltInLanguage) {
  for (const char* language : {"en", "de", "fr"}) {
    SCOPED_TRACE(language);
    MakeProject(language);
    Walk([&](qfdrive::Wizard& w, int type) {
      for (const std::string& cut : CutTexts(w, type)) ADD_FAILURE() << "page " << type << ": " << cut;
    });
  }
}

TEST_F(DefaultLook, TheFrameHasItsFiguresOnThePagesThatShowIt) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  if (dpi != 96) GTEST_SKIP() << "the figures are those of 96 dots per inch";
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    MakeProject(language);
    // The buttons' width follows the captions of the package's language.
    std::vector<std::u16string> captions;
    const auto& group = qf::builder::FindBuiltinLanguage(language)->groups[8];
    for (size_t i : {0, 1, 2, 3, 5}) {
      std::u16string caption;
      qf::builder::Utf8ToUtf16(group[i], caption);
      captions.push_back(caption);
    }
    const int bw = qf::builder::DefaultButtonWidth(captions);
    Walk([&](qfdrive::Wizard& w, int type) {
      if (type != 0 && type != 3 && type != 14 && type != 5 && type != 6) return;
      SCOPED_TRACE(type);
      HWND host = w.PageHost();
      RECT client{};
      GetClientRect(host, &client);
      EXPECT_EQ(Name(client), Name(RECT{0, 0, 600, 448}));
      const bool panel = type == 0 || type == 6;
      HWND banner = w.Frame(Where::Banner), left = w.Frame(Where::LeftPanel), bar = w.Frame(Where::ButtonBar);
      EXPECT_EQ(Name(InHost(bar, host)), Name(RECT{0, 400, 600, 448}));
      EXPECT_EQ(Name(InHost(w.Page(), host)), panel ? Name(RECT{200, 112, 600, 400}) : Name(RECT{0, 64, 600, 400}));
      EXPECT_EQ(Name(InHost(banner, host)), panel ? Name(RECT{200, 0, 600, 112}) : Name(RECT{0, 0, 600, 64}));
      EXPECT_EQ(IsWindowVisible(left) != FALSE, panel);
      if (panel) EXPECT_EQ(Name(InHost(left, host)), Name(RECT{0, 0, 200, 400}));
      // Back, Next and Cancel: bw x 24, Cancel 12 from the edge and from Next, Back 4 from Next.
      const int top = 400 + 12, cancel = 600 - 12 - bw, next = cancel - 12 - bw, back = next - 4 - bw;
      EXPECT_EQ(Name(InHost(w.Find(Where::ButtonBar, qfdrive::kCancel).window, host)),
                Name(RECT{cancel, top, cancel + bw, top + 24}));
      EXPECT_EQ(Name(InHost(w.Find(Where::ButtonBar, qfdrive::kNext).window, host)),
                Name(RECT{next, top, next + bw, top + 24}));
      EXPECT_EQ(Name(InHost(w.Find(Where::ButtonBar, qfdrive::kBack).window, host)),
                Name(RECT{back, top, back + bw, top + 24}));
      // The pictures: the panel's over its whole height, the banner's at (540, 8).
      qfdrive::Capture shot = w.Grab(host);
      if (panel) {
        EXPECT_NE(shot.At(100, 300), kWhite) << "the panel picture";
        EXPECT_NE(shot.At(300, 60), shot.At(100, 60)) << "the white title box beside the panel";
      } else {
        EXPECT_NE(shot.At(540 + 24, 8 + 24), kWhite) << "the banner picture";
        EXPECT_EQ(shot.At(540 - 2, 32), kWhite) << "left of the banner picture";
        EXPECT_NE(shot.At(300, 62), kWhite) << "the line under the banner";
      }
      EXPECT_NE(shot.At(300, 400), shot.At(300, 420)) << "the separator on top of the bar";
    });
  }
}

// The default wizard frame and page layouts. The pages follow one grid: a
// white page under a white banner with a thin etched line, texts indented
// from the banner title, the button bar in the system's dialog colour; the
// welcome and finish pages trade the banner line for a fern-green panel on
// the left. Everything is computed from the wizard size, so a project that
// only changes the size keeps a tidy wizard.
#include "builder/layouts/default_layouts.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qf::builder {

namespace {

using format::ControlRecord;
using format::PageLayoutModel;

// Window and control styles, named after their Windows constants (the
// builder does not include <windows.h>, and must not clash with its macros).
constexpr uint32_t kWsChild = 0x40000000, kWsVisible = 0x10000000, kWsTabstop = 0x00010000,
                   kWsGroup = 0x00020000, kWsVscroll = 0x00200000, kWsExClientedge = 0x00000200;
constexpr uint32_t kEsRight = 0x2, kEsMultiline = 0x4, kEsAutovscroll = 0x40, kEsAutohscroll = 0x80,
                   kEsReadonly = 0x800;
constexpr uint32_t kBsPushbutton = 0x0, kBsDefpushbutton = 0x1, kBsAutocheckbox = 0x3,
                   kBsAutoradiobutton = 0x9;
constexpr uint32_t kTvsHasbuttons = 0x1, kTvsLinesatroot = 0x4, kTvsShowselalways = 0x20;
constexpr uint32_t kPbsSmooth = 0x1;
constexpr uint32_t kChild = kWsChild | kWsVisible;

// Colours (COLORREF, 0x00BBGGRR).
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kText = 0x00202020;       // near-black body text on the white page
constexpr uint32_t kFernGreen = 0x003F6B2E;  // RGB(46, 107, 63): the left panel of welcome and finish

// The grid, in pixels.
constexpr int32_t kBannerHeight = 72;       // standard pages
constexpr int32_t kPanelBannerHeight = 92;  // welcome and finish, right of the panel
constexpr int32_t kPanelWidth = 164;        // left panel of welcome and finish
constexpr int32_t kIndent = 36;             // page texts, from the page area's sides
constexpr int32_t kPanelIndent = 24;        // page texts right of the panel
constexpr int32_t kLine = 20;               // one line of text
constexpr int32_t kTwoLines = 36;           // two lines of text
constexpr int32_t kEditHeight = 24;
constexpr int32_t kButtonWidth = 88;
constexpr int32_t kButtonHeight = 28;

ControlRecord Make(uint16_t kind, uint16_t id, uint32_t style, uint32_t exStyle, uint32_t flags, int32_t left,
                   int32_t top, int32_t right, int32_t bottom) {
  ControlRecord r;
  r.Kind = kind;
  r.Id = id;
  r.Style = style;
  r.ExStyle = exStyle;
  r.Flags = flags;
  r.Left = left;
  r.Top = top;
  r.Right = right;
  r.Bottom = bottom;
  return r;
}

// A label-like rich text: read-only, never focused, drawn on the page colour.
ControlRecord Label(uint16_t id, int32_t l, int32_t t, int32_t r, int32_t b, uint32_t extra = 0) {
  return Make(format::ControlKindRichText, id, kChild | kEsMultiline | kEsReadonly | extra, 0, 0, l, t, r, b);
}
// A scrolling box for long texts (licence, information, summary): can be
// focused and selected, drawn on the edit colour with a sunken edge.
ControlRecord Box(uint16_t id, int32_t l, int32_t t, int32_t r, int32_t b) {
  return Make(format::ControlKindRichText, id,
              kChild | kWsTabstop | kWsVscroll | kEsMultiline | kEsReadonly | kEsAutovscroll, kWsExClientedge,
              format::RichTextEditable, l, t, r, b);
}
ControlRecord Edit(uint16_t id, int32_t l, int32_t t, int32_t r, int32_t b) {
  return Make(format::ControlKindEdit, id, kChild | kWsTabstop | kEsAutohscroll, kWsExClientedge, 0, l, t, r,
              b);
}
ControlRecord Push(uint16_t id, int32_t l, int32_t t, int32_t r, int32_t b, uint32_t extra = kBsPushbutton) {
  return Make(format::ControlKindPushButton, id, kChild | kWsTabstop | extra, 0, 0, l, t, r, b);
}
ControlRecord Radio(uint16_t id, bool first, int32_t l, int32_t t, int32_t r, int32_t b) {
  return Make(format::ControlKindRadioButton, id,
              kChild | kBsAutoradiobutton | (first ? kWsGroup | kWsTabstop : 0), 0, 0, l, t, r, b);
}
ControlRecord Check(uint16_t id, int32_t l, int32_t t, int32_t r, int32_t b) {
  return Make(format::ControlKindCheckBox, id, kChild | kWsTabstop | kWsGroup | kBsAutocheckbox, 0, 0, l, t,
              r, b);
}
ControlRecord Tree(uint16_t id, int32_t l, int32_t t, int32_t r, int32_t b) {
  return Make(format::ControlKindTreeView, id,
              kChild | kWsTabstop | kTvsHasbuttons | kTvsLinesatroot | kTvsShowselalways, kWsExClientedge, 0,
              l, t, r, b);
}
ControlRecord Progress(uint16_t id, int32_t l, int32_t t, int32_t r, int32_t b) {
  return Make(format::ControlKindProgressBar, id, kChild | kPbsSmooth, 0, 0, l, t, r, b);
}

// Sizes of the page area and of the banner for one kind of page.
struct Area {
  int32_t width;        // page area width
  int32_t height;       // page area height
  int32_t left, right;  // text column
  int32_t bannerWidth;  // banner width
};

PageLayoutModel StandardPage(const DefaultLayoutOptions& o, Area& a) {
  PageLayoutModel m;
  m.Flags = format::BannerEtchedLine;
  m.PageColor = kWhite;
  m.PageTextColor = kText;
  m.BannerHeight = kBannerHeight;
  m.BannerColor = kWhite;
  m.BannerTextColor = kText;
  a.width = o.wizardWidth;
  a.height = o.wizardHeight - o.buttonBarHeight - kBannerHeight;
  a.left = kIndent;
  a.right = a.width - kIndent;
  a.bannerWidth = o.wizardWidth;
  // The title left, the subtitle indented under it; room on the right for a
  // banner bitmap of up to 56 pixels that a project may add.
  int32_t textRight = a.bannerWidth - 88;
  m.BannerControls = {Label(1046, 24, 12, textRight, 12 + kLine),
                      Label(1047, kIndent + 4, 34, textRight, 34 + kTwoLines)};
  return m;
}

PageLayoutModel PanelPage(const DefaultLayoutOptions& o, Area& a) {
  PageLayoutModel m;
  m.PageColor = kWhite;
  m.PageTextColor = kText;
  m.LeftPanelWidth = kPanelWidth;
  m.LeftPanelColor = kFernGreen;
  m.BannerHeight = kPanelBannerHeight;
  m.BannerColor = kWhite;
  m.BannerTextColor = kText;
  a.width = o.wizardWidth - kPanelWidth;
  a.height = o.wizardHeight - o.buttonBarHeight - kPanelBannerHeight;
  a.left = kPanelIndent;
  a.right = a.width - kPanelIndent;
  a.bannerWidth = a.width;
  // Room for a title and a subtitle of two lines each.
  m.BannerControls = {Label(1046, kPanelIndent, 20, a.bannerWidth - kPanelIndent, 20 + kTwoLines),
                      Label(1047, kPanelIndent, 58, a.bannerWidth - kPanelIndent, 58 + kTwoLines - 4)};
  return m;
}

PageLayoutModel Welcome(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = PanelPage(o, a);
  m.PageControls = {
      Label(1000, a.left, 8, a.right, 8 + 3 * 18),
      Label(1001, a.left, 72, a.right, 72 + 3 * 18),
      Label(1002, a.left, 136, a.right, 136 + 3 * 18),
      Label(1003, a.left, a.height - 12 - kTwoLines, a.right, a.height - 12),
  };
  return m;
}

PageLayoutModel Information(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = StandardPage(o, a);
  m.PageControls = {
      Label(1000, a.left, 16, a.right, 16 + kTwoLines),
      Box(1002, a.left, 60, a.right, a.height - 48),
      Label(1003, a.left, a.height - 40, a.right, a.height - 12),
  };
  return m;
}

PageLayoutModel Licence(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = StandardPage(o, a);
  m.PageControls = {
      Label(1000, a.left, 16, a.right, 16 + kTwoLines),
      Box(1001, a.left, 60, a.right, a.height - 70),
      Radio(1002, true, a.left, a.height - 60, a.right, a.height - 60 + kLine),
      Radio(1003, false, a.left, a.height - 34, a.right, a.height - 34 + kLine),
  };
  return m;
}

// The folder row shared by both folder pages: the edit and its browse button.
void FolderRow(std::vector<ControlRecord>& c, const Area& a, int32_t top) {
  c.push_back(Edit(1004, a.left, top, a.right - kButtonWidth - 8, top + kEditHeight));
  c.push_back(Push(1005, a.right - kButtonWidth, top - 2, a.right, top - 2 + kButtonHeight));
}

PageLayoutModel Folder(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = StandardPage(o, a);
  auto& c = m.PageControls;
  const int32_t labelRight = a.left + 180;
  if (!o.folderPageTree) {
    c.push_back(Label(1000, a.left, 16, a.right, 16 + kTwoLines));
    c.push_back(Label(1001, a.left, 60, a.right, 60 + kLine));
    FolderRow(c, a, 88);
    c.push_back(Label(1002, a.left, 128, a.right, 128 + kTwoLines));
    c.push_back(Label(1003, a.left, 168, a.right, 168 + kTwoLines));
  } else {
    // The tree takes the left part, its description and figures and the disk
    // space figures the right column.
    const int32_t treeRight = a.left + (a.right - a.left) * 11 / 20;
    const int32_t col = treeRight + 12;
    const int32_t treeBottom = a.height - 60;
    c.push_back(Label(1000, a.left, 12, a.right, 12 + kTwoLines));
    FolderRow(c, a, 52);
    c.push_back(Tree(1138, a.left, 88, treeRight, treeBottom));
    c.push_back(Label(1002, col, 88, a.right, treeBottom - 96));
    c.push_back(Label(1003, col, treeBottom - 92, a.right, treeBottom - 56));
    c.push_back(Label(1017, col, treeBottom - 46, a.right - 64, treeBottom - 46 + kLine));
    c.push_back(Label(1016, a.right - 64, treeBottom - 46, a.right, treeBottom - 46 + kLine, kEsRight));
    c.push_back(Label(1018, col, treeBottom - kLine, a.right - 64, treeBottom));
    c.push_back(Label(1019, a.right - 64, treeBottom - kLine, a.right, treeBottom, kEsRight));
    c.push_back(Label(1001, a.left, treeBottom + 12, a.right, a.height - 8));
    return m;
  }
  c.push_back(Label(1017, a.left, a.height - 56, labelRight, a.height - 56 + kLine));
  c.push_back(Label(1016, labelRight, a.height - 56, a.right, a.height - 56 + kLine));
  c.push_back(Label(1018, a.left, a.height - 32, labelRight, a.height - 32 + kLine));
  c.push_back(Label(1019, labelRight, a.height - 32, a.right, a.height - 32 + kLine));
  return m;
}

PageLayoutModel Ready(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = StandardPage(o, a);
  m.PageControls = {
      Label(1000, a.left, 16, a.right, 16 + kTwoLines),
      Box(1001, a.left, 60, a.right, a.height - 84),
      Label(1002, a.left, a.height - 76, a.right, a.height - 76 + kTwoLines),
      Label(1003, a.left, a.height - 36, a.right, a.height - 12),
  };
  return m;
}

PageLayoutModel ProgressPage(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = StandardPage(o, a);
  const int32_t nameLeft = a.left + 96;
  const int32_t percentLeft = a.right - 44;
  m.PageControls = {
      Label(1001, a.left, 16, a.right, 16 + kTwoLines),
      Label(1000, a.left, 76, nameLeft - 4, 76 + kLine),
      Label(1008, nameLeft, 76, a.right, 76 + kLine),
      Progress(1009, a.left, 102, percentLeft - 8, 102 + 18),
      Label(1010, percentLeft, 101, a.right, 101 + kLine, kEsRight),
      Label(1002, a.left, 140, a.right, 140 + kTwoLines),
      Label(1003, a.left, 180, a.right, 180 + kTwoLines),
  };
  return m;
}

PageLayoutModel Finish(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = PanelPage(o, a);
  // 1014 sits right above 1015: when only the check box is offered, the page
  // moves it up into the run button's place.
  m.PageControls = {
      Label(1000, a.left, 8, a.right, 8 + 3 * 18),
      Label(1001, a.left, 68, a.right, 68 + 3 * 18),
      Label(1002, a.left, 128, a.right, 128 + kTwoLines),
      Push(1014, a.left, 172, a.left + 200, 172 + kButtonHeight),
      Check(1015, a.left, 208, a.right, 208 + kLine + 2),
      Label(1003, a.left, a.height - 36, a.right, a.height - 12),
  };
  return m;
}

PageLayoutModel BannerOnly(const DefaultLayoutOptions& o) {
  Area a;
  return StandardPage(o, a);
}

PageLayoutModel LanguageChoice(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = StandardPage(o, a);
  auto& c = m.PageControls;
  c.push_back(Label(1000, a.left, 16, a.right, 16 + kTwoLines));
  // Eight buttons to a column; a second column when there are more.
  const int32_t columnWidth = (a.right - a.left) / 2;
  for (int i = 0; i < o.languageCount; ++i) {
    int32_t left = a.left + (i / 8) * columnWidth;
    int32_t top = 64 + (i % 8) * 22;
    c.push_back(Radio(uint16_t(1021 + i), i == 0, left, top, left + columnWidth - 12, top + kLine));
  }
  c.push_back(Label(1001, a.left, a.height - 36, a.right, a.height - 12, kWsGroup));
  return m;
}

PageLayoutModel UserInfo(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = StandardPage(o, a);
  const int32_t fieldRight = std::min(a.right, a.left + 360);
  m.PageControls = {
      Label(1000, a.left, 16, a.right, 16 + kTwoLines),
      Label(1001, a.left, 68, fieldRight, 68 + kLine),
      Edit(1028, a.left, 90, fieldRight, 90 + kEditHeight),
      Label(1002, a.left, 128, fieldRight, 128 + kLine),
      Edit(1029, a.left, 150, fieldRight, 150 + kEditHeight),
      Label(1003, a.left, a.height - 40, a.right, a.height - 12),
  };
  return m;
}

PageLayoutModel Notice(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = StandardPage(o, a);
  m.PageControls = {
      Label(1000, a.left, 16, a.right, 16 + kTwoLines),
      Box(1001, a.left, 60, a.right, a.height - 48),
      Label(1002, a.left, a.height - 40, a.right, a.height - 12),
  };
  return m;
}

PageLayoutModel FolderAndComponents(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = StandardPage(o, a);
  auto& c = m.PageControls;
  const int32_t treeRight = a.left + (a.right - a.left) * 11 / 20;
  const int32_t col = treeRight + 12;
  const int32_t treeBottom = a.height - 40;
  c.push_back(Label(1000, a.left, 12, a.right, 12 + kTwoLines));
  FolderRow(c, a, 52);
  c.push_back(Label(1001, a.left, 84, a.right, 84 + kLine));
  c.push_back(Tree(1138, a.left, 108, treeRight, treeBottom));
  c.push_back(Label(1002, col, 108, a.right, treeBottom - 44));
  c.push_back(Label(1003, col, treeBottom - 40, a.right, treeBottom));
  c.push_back(Label(1017, a.left, treeBottom + 10, a.right, treeBottom + 10 + kLine));
  return m;
}

void CheckOptions(const DefaultLayoutOptions& o) {
  if (o.buttonBarHeight < 40 || o.buttonBarHeight > 80)
    throw std::invalid_argument("the default button bar needs a height of 40 to 80 pixels");
  // The pages need their room above the button bar, whatever its height.
  if (o.wizardWidth < kMinimumWizardWidth ||
      o.wizardHeight - o.buttonBarHeight < kMinimumWizardHeight - kDefaultButtonBarHeight)
    throw std::invalid_argument(
        "the default page layouts need a wizard of at least " + std::to_string(kMinimumWizardWidth) + " x " +
        std::to_string(kMinimumWizardHeight - kDefaultButtonBarHeight + o.buttonBarHeight) +
        " pixels with this button bar");
  if (o.wizardWidth > 4000 || o.wizardHeight > 3000)
    throw std::invalid_argument("the wizard is larger than 4000 x 3000 pixels");
  if (o.languageCount < 1 || o.languageCount > 16)
    throw std::invalid_argument("the language page has room for 1 to 16 languages");
}

}  // namespace

DefaultWizardFrame DefaultFrame(const DefaultLayoutOptions& o) {
  CheckOptions(o);
  DefaultWizardFrame f;
  f.wizardWidth = o.wizardWidth;
  f.wizardHeight = o.wizardHeight;
  f.wizardFont.height = -12;  // 9 points at 96 dots per inch
  f.wizardFont.weight = 400;
  f.wizardFont.charSet = 1;            // DEFAULT_CHARSET
  f.wizardFont.pitchAndFamily = 0x22;  // VARIABLE_PITCH | FF_SWISS: a sans-serif where the face is missing
  f.wizardFont.faceName = u"Segoe UI";
  f.buttonBarColor = format::kNoColor;
  f.buttonBarHeight = o.buttonBarHeight;
  f.buttonBarSeparator = true;
  // Back and Next side by side, Cancel apart at the right edge.
  const int32_t top = (o.buttonBarHeight - kButtonHeight) / 2;
  const int32_t cancel = o.wizardWidth - 16 - kButtonWidth;
  const int32_t next = cancel - 12 - kButtonWidth;
  const int32_t back = next - 6 - kButtonWidth;
  f.buttonBarControls = {
      Push(1045, back, top, back + kButtonWidth, top + kButtonHeight),
      Push(1, next, top, next + kButtonWidth, top + kButtonHeight, kBsDefpushbutton),
      Push(2, cancel, top, cancel + kButtonWidth, top + kButtonHeight),
  };
  return f;
}

std::array<std::optional<PageLayoutModel>, format::kPageTypeCount> DefaultPageLayouts(
    const DefaultLayoutOptions& o) {
  CheckOptions(o);
  std::array<std::optional<PageLayoutModel>, format::kPageTypeCount> pages;
  pages[0] = Welcome(o);
  pages[1] = Information(o);
  pages[2] = Licence(o);
  pages[3] = Folder(o);
  pages[4] = Ready(o);
  pages[5] = ProgressPage(o);
  pages[6] = Finish(o);
  pages[7] = pages[8] = pages[9] = pages[11] = BannerOnly(o);
  pages[10] = LanguageChoice(o);
  pages[12] = UserInfo(o);
  pages[13] = Notice(o);
  pages[14] = FolderAndComponents(o);
  return pages;
}

}  // namespace qf::builder

// The default wizard frame and page layouts. Everything is computed from the
// wizard size, so a project that only changes the size keeps a tidy wizard:
// texts hang from the top of the page area, closing lines and the space
// figures from its bottom, and the boxes and the tree take what is between.
#include "builder/layouts/default_layouts.h"

#include "builder/layouts/textwidth.h"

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
constexpr uint32_t kText = 0x00202020;      // near-black body text on the white page
constexpr uint32_t kPanelColor = 0x00584A12;  // RGB(18, 74, 88): the panel picture's lower end, below it

// The grid, in pixels.
constexpr int32_t kBannerHeight = 64;       // standard pages
constexpr int32_t kPanelBannerHeight = 112;  // welcome and finish, right of the panel: the title box
constexpr int32_t kPanelWidth = 200;        // left panel of welcome and finish
constexpr int32_t kMargin = 24;             // page texts, from the page area's sides
constexpr int32_t kLabel = 16;              // one line of text
constexpr int32_t kEditHeight = 24;
constexpr int32_t kChoiceHeight = 20;       // radio buttons and check boxes
constexpr int32_t kRelated = 8;             // between controls that belong together
constexpr int32_t kApart = 12;              // between the others
constexpr int32_t kBrowseWidth = 40;        // the "..." button beside the folder
constexpr int32_t kBannerPicture = 48;      // the banner picture, 8 from the top and the right
constexpr int32_t kTextBox = 16 * 5;        // five lines: a component's description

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

// Rounds up to the grid of 4.
int32_t OnGrid(int32_t pixels) { return (pixels + 3) / 4 * 4; }

// Sizes of the page area for one kind of page.
struct Area {
  int32_t width;        // page area width
  int32_t height;       // page area height
  int32_t left, right;  // text column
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
  a.left = kMargin;
  a.right = a.width - kMargin;
  // The picture sits 8 pixels from the top and the right: the bitmap is 4
  // pixels wider than the picture and centred vertically, so its inset from
  // the right is 8 as well.
  if (o.bannerBitmap) {
    m.BannerBitmap = o.bannerBitmap;
    m.Flags |= format::BannerBitmapCentered | format::BannerBitmapRight;
  }
  const int32_t textRight = a.width - 12 - kBannerPicture - 12;
  m.BannerControls = {Label(1046, kMargin, 12, textRight, 12 + 20),
                      Label(1047, kMargin, 36, textRight, 36 + kLabel)};
  return m;
}

PageLayoutModel PanelPage(const DefaultLayoutOptions& o, Area& a) {
  PageLayoutModel m;
  m.PageColor = kWhite;
  m.PageTextColor = kText;
  m.LeftPanelWidth = kPanelWidth;
  m.LeftPanelColor = kPanelColor;
  m.LeftPanelBitmap = o.panelBitmap;
  m.BannerHeight = kPanelBannerHeight;
  m.BannerColor = kWhite;
  m.BannerTextColor = kText;
  a.width = o.wizardWidth - kPanelWidth;
  a.height = o.wizardHeight - o.buttonBarHeight - kPanelBannerHeight;
  a.left = kMargin;
  a.right = a.width - kMargin;
  // The title in a box of three lines at 14 points; these pages show no
  // subtitle, their texts say it.
  m.BannerControls = {Label(1046, kMargin, 24, a.right, 100)};
  return m;
}

PageLayoutModel Welcome(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = PanelPage(o, a);
  m.PageControls = {
      Label(1000, a.left, 0, a.right, 3 * kLabel),
      Label(1001, a.left, 60, a.right, 60 + 3 * kLabel),
      Label(1002, a.left, 120, a.right, 120 + 3 * kLabel),
      Label(1003, a.left, a.height - 16 - 2 * kLabel, a.right, a.height - 16),
  };
  return m;
}

// An introduction at the top and a box under it, with room below the box.
void IntroAndBox(std::vector<ControlRecord>& c, const Area& a, uint16_t boxId, int32_t boxBottom) {
  c.push_back(Label(1000, a.left, 12, a.right, 12 + 2 * kLabel));
  c.push_back(Box(boxId, a.left, 52, a.right, boxBottom));
}

PageLayoutModel Information(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = StandardPage(o, a);
  IntroAndBox(m.PageControls, a, 1002, a.height - 40);
  m.PageControls.push_back(Label(1003, a.left, a.height - 28, a.right, a.height - 12));
  return m;
}

PageLayoutModel Licence(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = StandardPage(o, a);
  auto& c = m.PageControls;
  IntroAndBox(c, a, 1001, a.height - 76);
  c.push_back(Radio(1002, true, a.left, a.height - 64, a.right, a.height - 64 + kChoiceHeight));
  c.push_back(Radio(1003, false, a.left, a.height - 36, a.right, a.height - 36 + kChoiceHeight));
  return m;
}

// The folder row shared by both folder pages: the edit and its browse button.
void FolderRow(std::vector<ControlRecord>& c, const Area& a, int32_t top) {
  c.push_back(Edit(1004, a.left, top, a.right - kBrowseWidth - kRelated, top + kEditHeight));
  c.push_back(Push(1005, a.right - kBrowseWidth, top, a.right, top + kEditHeight));
}

// The component tree takes a little more than half of the text column.
int32_t TreeRight(const Area& a) { return OnGrid(a.left + (a.right - a.left) * 11 / 20); }

PageLayoutModel Folder(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = StandardPage(o, a);
  auto& c = m.PageControls;
  // Three lines of introduction: it names the "..." button too.
  c.push_back(Label(1000, a.left, 12, a.right, 12 + 3 * kLabel));
  FolderRow(c, a, 72);
  if (!o.folderPageTree) {
    const int32_t labelRight = a.left + 160;
    c.push_back(Label(1001, a.left, 108, a.right, 108 + kLabel));
    c.push_back(Label(1002, a.left, 136, a.right, 136 + 2 * kLabel));
    c.push_back(Label(1003, a.left, 176, a.right, 176 + 2 * kLabel));
    c.push_back(Label(1017, a.left, a.height - 52, labelRight, a.height - 36));
    c.push_back(Label(1016, labelRight + 4, a.height - 52, a.right, a.height - 36));
    c.push_back(Label(1018, a.left, a.height - 28, labelRight, a.height - 12));
    c.push_back(Label(1019, labelRight + 4, a.height - 28, a.right, a.height - 12));
    return m;
  }
  // The tree on the left; the description, the figures and the disk space
  // on the right, the space at the tree's lower edge.
  const int32_t treeRight = TreeRight(a);
  const int32_t col = treeRight + kApart;
  const int32_t treeBottom = a.height - 56;
  const int32_t figures = col + 164;  // the labels take German's "Verfügbarer Speicherplatz:"
  c.push_back(Tree(1138, a.left, 108, treeRight, treeBottom));
  c.push_back(Label(1002, col, 108, a.right, 108 + kTextBox));
  c.push_back(Label(1003, col, 196, a.right, 196 + kLabel));
  c.push_back(Label(1017, col, treeBottom - 40, figures - 4, treeBottom - 24));
  c.push_back(Label(1016, figures, treeBottom - 40, a.right, treeBottom - 24));
  c.push_back(Label(1018, col, treeBottom - kLabel, figures - 4, treeBottom));
  c.push_back(Label(1019, figures, treeBottom - kLabel, a.right, treeBottom));
  c.push_back(Label(1001, a.left, a.height - 28, a.right, a.height - 12));
  return m;
}

PageLayoutModel Ready(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = StandardPage(o, a);
  auto& c = m.PageControls;
  IntroAndBox(c, a, 1001, a.height - 80);
  c.push_back(Label(1002, a.left, a.height - 68, a.right, a.height - 68 + 2 * kLabel));
  c.push_back(Label(1003, a.left, a.height - 28, a.right, a.height - 12));
  return m;
}

PageLayoutModel ProgressPage(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = StandardPage(o, a);
  const int32_t nameLeft = a.left + 128;
  const int32_t percentLeft = a.right - 48;
  m.PageControls = {
      Label(1001, a.left, 12, a.right, 12 + 2 * kLabel),
      Label(1000, a.left, 56, nameLeft - kRelated, 56 + kLabel),
      Label(1008, nameLeft, 56, a.right, 56 + kLabel),
      Progress(1009, a.left, 80, percentLeft - kRelated, 80 + 16),
      Label(1010, percentLeft, 80, a.right, 80 + kLabel, kEsRight),
  };
  // No 1002 and 1003: messages 5/4 and 5/5, which the common texts would put
  // there, are the banner's and 1001's texts of the download phase.
  return m;
}

PageLayoutModel Finish(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = PanelPage(o, a);
  // 1014 sits right above 1015: when only the check box is offered, the page
  // moves it up into the run button's place.
  const int32_t runWidth = std::max(o.buttonWidth, int32_t(160));
  m.PageControls = {
      Label(1000, a.left, 0, a.right, 3 * kLabel),
      Label(1001, a.left, 60, a.right, 60 + 3 * kLabel),
      Label(1002, a.left, 120, a.right, 120 + 2 * kLabel),
      Push(1014, a.left, 164, a.left + runWidth, 164 + kEditHeight),
      Check(1015, a.left, 196, a.right, 196 + kChoiceHeight),
      Label(1003, a.left, a.height - 16 - kLabel, a.right, a.height - 16),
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
  c.push_back(Label(1000, a.left, 12, a.right, 12 + 2 * kLabel));
  // Eight buttons to a column; a second column when there are more.
  const int32_t columnWidth = (a.right - a.left) / 2;
  for (int i = 0; i < o.languageCount; ++i) {
    int32_t left = a.left + (i / 8) * columnWidth;
    int32_t top = 56 + (i % 8) * (kChoiceHeight + 4);
    c.push_back(Radio(uint16_t(1021 + i), i == 0, left, top, left + columnWidth - kApart, top + kChoiceHeight));
  }
  c.push_back(Label(1001, a.left, a.height - 28, a.right, a.height - 12, kWsGroup));
  return m;
}

PageLayoutModel UserInfo(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = StandardPage(o, a);
  const int32_t fieldRight = std::min(a.right, a.left + 360);
  m.PageControls = {
      Label(1000, a.left, 12, a.right, 12 + 2 * kLabel),
      Label(1001, a.left, 56, fieldRight, 56 + kLabel),
      Edit(1028, a.left, 80, fieldRight, 80 + kEditHeight),
      Label(1002, a.left, 116, fieldRight, 116 + kLabel),
      Edit(1029, a.left, 140, fieldRight, 140 + kEditHeight),
      Label(1003, a.left, 176, a.right, 176 + 2 * kLabel),
  };
  return m;
}

PageLayoutModel Notice(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = StandardPage(o, a);
  IntroAndBox(m.PageControls, a, 1001, a.height - 40);
  m.PageControls.push_back(Label(1002, a.left, a.height - 28, a.right, a.height - 12));
  return m;
}

PageLayoutModel FolderAndComponents(const DefaultLayoutOptions& o) {
  Area a;
  PageLayoutModel m = StandardPage(o, a);
  auto& c = m.PageControls;
  const int32_t treeRight = TreeRight(a);
  const int32_t col = treeRight + kApart;
  const int32_t treeBottom = a.height - 80;
  c.push_back(Label(1000, a.left, 12, a.right, 12 + 3 * kLabel));
  FolderRow(c, a, 72);
  c.push_back(Tree(1138, a.left, 108, treeRight, treeBottom));
  c.push_back(Label(1002, col, 108, a.right, 108 + kTextBox));
  c.push_back(Label(1003, col, 196, a.right, 196 + kLabel));
  c.push_back(Label(1017, a.left, treeBottom + kRelated, a.right, treeBottom + kRelated + kLabel));
  c.push_back(Label(1001, a.left, a.height - 28, a.right, a.height - 12));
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
  // Three buttons and their gaps within the bar.
  if (o.buttonWidth < kMinimumButtonWidth || 3 * o.buttonWidth + 4 + 12 + 12 + 12 > o.wizardWidth)
    throw std::invalid_argument("the button captions are too wide for the button bar: the widest needs " +
                                std::to_string(o.buttonWidth) + " pixels");
}

}  // namespace

int32_t DefaultButtonWidth(const std::vector<std::u16string>& captions) {
  int32_t widest = 0;
  for (const std::u16string& c : captions) widest = std::max(widest, EstimateTextWidth(c));
  return std::max(kMinimumButtonWidth, OnGrid(widest + 20));
}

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
  // Cancel 12 from the right edge, Next 12 left of it, Back 4 left of Next.
  const int32_t w = o.buttonWidth;
  const int32_t top = (o.buttonBarHeight - kButtonHeight) / 2;
  const int32_t cancel = o.wizardWidth - 12 - w;
  const int32_t next = cancel - 12 - w;
  const int32_t back = next - 4 - w;
  f.buttonBarControls = {
      Push(1045, back, top, back + w, top + kButtonHeight),
      Push(1, next, top, next + w, top + kButtonHeight, kBsDefpushbutton),
      Push(2, cancel, top, cancel + w, top + kButtonHeight),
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

// The default wizard frame and page layouts: every page type has a layout
// that carries the controls its page addresses, every control lies inside its
// window without covering another, and each layout survives the format.
#include "builder/layouts/default_layouts.h"

#include "builder/layouts/textwidth.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

using namespace qf;
using namespace qf::builder;
using format::ControlRecord;
using format::PageLayoutModel;

namespace {

constexpr uint32_t kWsGroup = 0x00020000;
constexpr uint32_t kBsTypeMask = 0xF, kBsDefPushButton = 0x1;

std::string Where(int type, const ControlRecord& c) {
  std::string s = "page type ";  // built piece by piece: GCC 12 warns wrongly about "literal" + std::string
  s += std::to_string(type);
  s += ", control ";
  s += std::to_string(c.Id);
  return s;
}

// Controls inside a width x height window, with distinct ids, none covering another.
void ExpectTidy(int type, const std::vector<ControlRecord>& controls, int32_t width, int32_t height) {
  std::set<uint16_t> ids;
  for (size_t i = 0; i < controls.size(); ++i) {
    const ControlRecord& c = controls[i];
    EXPECT_TRUE(ids.insert(c.Id).second) << Where(type, c) << " twice";
    EXPECT_TRUE(0 <= c.Left && c.Left < c.Right && c.Right <= width)
        << Where(type, c) << " outside horizontally";
    EXPECT_TRUE(0 <= c.Top && c.Top < c.Bottom && c.Bottom <= height)
        << Where(type, c) << " outside vertically";
    for (size_t j = 0; j < i; ++j) {
      const ControlRecord& d = controls[j];
      bool apart = c.Right <= d.Left || d.Right <= c.Left || c.Bottom <= d.Top || d.Bottom <= c.Top;
      EXPECT_TRUE(apart) << Where(type, c) << " covers control " << d.Id;
    }
  }
}

const ControlRecord* Find(const std::vector<ControlRecord>& controls, uint16_t id) {
  for (const ControlRecord& c : controls)
    if (c.Id == id) return &c;
  return nullptr;
}

struct Needs {
  int type;
  std::vector<std::pair<uint16_t, uint16_t>> controls;  // id, kind
};

}  // namespace

TEST(DefaultLayouts, EveryPageCarriesTheControlsItsPageAddresses) {
  DefaultLayoutOptions o;
  o.languageCount = 3;
  auto pages = DefaultPageLayouts(o);
  const uint16_t R = format::ControlKindRichText;
  const std::vector<Needs> needs = {
      {0, {{1000, R}, {1001, R}, {1002, R}, {1003, R}}},
      {1, {{1000, R}, {1002, R}, {1003, R}}},
      {2,
       {{1000, R},
        {1001, R},
        {1002, format::ControlKindRadioButton},
        {1003, format::ControlKindRadioButton}}},
      {3,
       {{1000, R},
        {1001, R},
        {1002, R},
        {1003, R},
        {1004, format::ControlKindEdit},
        {1005, format::ControlKindPushButton},
        {1016, R},
        {1017, R},
        {1018, R},
        {1019, R}}},
      {4, {{1000, R}, {1001, R}, {1002, R}, {1003, R}}},
      {5, {{1000, R}, {1001, R}, {1008, R}, {1009, format::ControlKindProgressBar}, {1010, R}}},
      {6,
       {{1000, R},
        {1001, R},
        {1002, R},
        {1003, R},
        {1014, format::ControlKindPushButton},
        {1015, format::ControlKindCheckBox}}},
      {7, {}},
      {8, {}},
      {9, {}},
      {11, {}},
      {10,
       {{1000, R},
        {1021, format::ControlKindRadioButton},
        {1022, format::ControlKindRadioButton},
        {1023, format::ControlKindRadioButton}}},
      {12,
       {{1000, R},
        {1001, R},
        {1002, R},
        {1003, R},
        {1028, format::ControlKindEdit},
        {1029, format::ControlKindEdit}}},
      {13, {{1000, R}, {1001, R}, {1002, R}}},
      {14,
       {{1000, R},
        {1001, R},
        {1002, R},
        {1003, R},
        {1004, format::ControlKindEdit},
        {1005, format::ControlKindPushButton},
        {1017, R},
        {1138, format::ControlKindTreeView}}},
  };
  for (const Needs& n : needs) {
    SCOPED_TRACE(n.type);
    ASSERT_TRUE(pages[n.type].has_value());
    const PageLayoutModel& m = *pages[n.type];
    for (auto [id, kind] : n.controls) {
      const ControlRecord* c = Find(m.PageControls, id);
      ASSERT_NE(c, nullptr) << "control " << id;
      EXPECT_EQ(c->Kind, kind) << "control " << id;
    }
    if (n.controls.empty()) {
      EXPECT_TRUE(m.PageControls.empty());
    }
    // Every page shows its title in the banner, and all but those with the
    // left panel a subtitle under it.
    ASSERT_GT(m.BannerHeight, 0);
    EXPECT_NE(Find(m.BannerControls, 1046), nullptr);
    EXPECT_EQ(Find(m.BannerControls, 1047) != nullptr, m.LeftPanelWidth == 0);
  }
  // The information page leaves out 1001: message 1/3 is also the caption of Next.
  EXPECT_EQ(Find(pages[1]->PageControls, 1001), nullptr);
  // Exactly one radio button per language, the first opening the group.
  EXPECT_EQ(Find(pages[10]->PageControls, 1024), nullptr);
  EXPECT_TRUE(Find(pages[10]->PageControls, 1021)->Style & kWsGroup);
  EXPECT_TRUE(Find(pages[2]->PageControls, 1002)->Style & kWsGroup);
  // The long texts are boxes that can be scrolled and selected.
  for (auto [type, id] : {std::pair{1, 1002}, {2, 1001}, {4, 1001}, {13, 1001}})
    EXPECT_TRUE(Find(pages[type]->PageControls, uint16_t(id))->Flags & format::RichTextEditable) << type;

  // The folder page shows the tree on request.
  o.folderPageTree = true;
  auto withTree = DefaultPageLayouts(o);
  EXPECT_NE(Find(withTree[3]->PageControls, 1138), nullptr);
  EXPECT_EQ(Find(pages[3]->PageControls, 1138), nullptr);
}

// Checked at the smallest wizard the layouts allow, the default one and a big one.
TEST(DefaultLayouts, ControlsStayInsideTheirWindowsAtEverySize) {
  struct Size {
    int32_t width, height, bar;
  } sizes[] = {{kMinimumWizardWidth, kMinimumWizardHeight, kDefaultButtonBarHeight},
               {kMinimumWizardWidth, kMinimumWizardHeight + 32, 80},
               {kDefaultWizardWidth, kDefaultWizardHeight, kDefaultButtonBarHeight},
               {1000, 700, 60}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + ", bar " +
                 std::to_string(s.bar));
    for (bool tree : {false, true}) {
      DefaultLayoutOptions o{s.width, s.height, s.bar, 16, tree, 120};
      auto pages = DefaultPageLayouts(o);
      for (int t = 0; t < int(format::kPageTypeCount); ++t) {
        const PageLayoutModel& m = *pages[t];
        int32_t pageWidth = s.width - m.LeftPanelWidth;
        int32_t pageHeight = s.height - s.bar - m.BannerHeight;
        ExpectTidy(t, m.PageControls, pageWidth, pageHeight);
        ExpectTidy(t, m.BannerControls, pageWidth, m.BannerHeight);
        // The layout survives the format.
        format::Bytes b = format::EncodePageLayout(m);
        EXPECT_EQ(format::DecodePageLayout(format::ByteView(b.data(), b.size()), 0), m);
      }
    }
    DefaultWizardFrame f = DefaultFrame(DefaultLayoutOptions{s.width, s.height, s.bar, 16, false, 120});
    EXPECT_EQ(f.wizardWidth, s.width);
    EXPECT_EQ(f.buttonBarHeight, s.bar);
    ExpectTidy(-1, f.buttonBarControls, s.width, s.bar);
  }
}

TEST(DefaultLayouts, ButtonBarHasBackNextCancelInThatOrder) {
  DefaultWizardFrame f = DefaultFrame();
  ASSERT_EQ(f.buttonBarControls.size(), 3u);
  EXPECT_EQ(f.buttonBarControls[0].Id, 1045);
  EXPECT_EQ(f.buttonBarControls[1].Id, 1);
  EXPECT_EQ(f.buttonBarControls[2].Id, 2);
  EXPECT_LT(f.buttonBarControls[0].Right, f.buttonBarControls[1].Left);
  EXPECT_LT(f.buttonBarControls[1].Right, f.buttonBarControls[2].Left);
  EXPECT_EQ(f.buttonBarControls[1].Style & kBsTypeMask, kBsDefPushButton) << "Enter means Next";
  EXPECT_FALSE(f.wizardFont.faceName.empty());
}

TEST(DefaultLayouts, RefusesSizesTheyDoNotFit) {
  const DefaultLayoutOptions bad[] = {
      {kMinimumWizardWidth - 1, kDefaultWizardHeight, kDefaultButtonBarHeight},
      {kDefaultWizardWidth, kMinimumWizardHeight - 1, kDefaultButtonBarHeight},
      {kDefaultWizardWidth, kMinimumWizardHeight, 80},  // the taller bar eats the pages' room
      {kDefaultWizardWidth, kDefaultWizardHeight, 20},
      {kDefaultWizardWidth, kDefaultWizardHeight, kDefaultButtonBarHeight, 0},
      {kDefaultWizardWidth, kDefaultWizardHeight, kDefaultButtonBarHeight, 17},
      {kDefaultWizardWidth, kDefaultWizardHeight, kDefaultButtonBarHeight, 16, false, kMinimumButtonWidth - 1},
      {kMinimumWizardWidth, kDefaultWizardHeight, kDefaultButtonBarHeight, 16, false, 160},  // no room for three
  };
  for (const DefaultLayoutOptions& o : bad) {
    EXPECT_THROW(DefaultPageLayouts(o), std::invalid_argument);
    EXPECT_THROW(DefaultFrame(o), std::invalid_argument);
  }
}

// The figures of the default look at 96 dots per inch, on the grid of 4.
TEST(DefaultLayouts, TheDefaultLookHasItsFigures) {
  DefaultWizardFrame f = DefaultFrame();
  EXPECT_EQ(f.wizardWidth, 600);
  EXPECT_EQ(f.wizardHeight, 448);
  EXPECT_EQ(f.buttonBarHeight, 48);
  EXPECT_EQ(f.buttonBarColor, format::kNoColor);
  EXPECT_TRUE(f.buttonBarSeparator);
  EXPECT_EQ(f.wizardFont.faceName, u"Segoe UI");
  EXPECT_EQ(f.wizardFont.height, -12);
  // Back, Next, Cancel: 80 x 24, centred in the bar, Cancel 12 from the right
  // edge and 12 from Next, Back 4 from Next.
  const ControlRecord& back = f.buttonBarControls[0];
  const ControlRecord& next = f.buttonBarControls[1];
  const ControlRecord& cancel = f.buttonBarControls[2];
  EXPECT_EQ(std::vector<int32_t>({cancel.Left, cancel.Top, cancel.Right, cancel.Bottom}),
            std::vector<int32_t>({508, 12, 588, 36}));
  EXPECT_EQ(std::vector<int32_t>({next.Left, next.Right}), std::vector<int32_t>({416, 496}));
  EXPECT_EQ(std::vector<int32_t>({back.Left, back.Right}), std::vector<int32_t>({332, 412}));

  auto pages = DefaultPageLayouts();
  for (int t : {1, 2, 3, 4, 5, 10, 12, 13, 14}) {
    SCOPED_TRACE(t);
    const PageLayoutModel& m = *pages[t];
    EXPECT_EQ(m.BannerHeight, 64);
    EXPECT_EQ(m.BannerColor, 0xFFFFFFu);
    EXPECT_EQ(m.LeftPanelWidth, 0);
    EXPECT_EQ(m.BannerBitmap, kDefaultBannerBitmap);
    EXPECT_EQ(m.Flags, uint32_t(format::BannerEtchedLine | format::BannerBitmapCentered | format::BannerBitmapRight));
    const ControlRecord* title = Find(m.BannerControls, 1046);
    const ControlRecord* subtitle = Find(m.BannerControls, 1047);
    EXPECT_EQ(std::pair(title->Left, title->Top), std::pair(24, 12));
    EXPECT_EQ(std::pair(subtitle->Left, subtitle->Top), std::pair(24, 36));
    EXPECT_LE(title->Right, 540 - 8) << "clear of the banner picture";
    for (const ControlRecord& c : m.PageControls) {
      EXPECT_GE(c.Left, 24) << c.Id;
      EXPECT_LE(c.Right, 576) << c.Id;
      if (c.Kind == format::ControlKindEdit) {
        EXPECT_EQ(c.Bottom - c.Top, 24) << c.Id;
      }
      if (c.Kind == format::ControlKindProgressBar) {
        EXPECT_EQ(c.Bottom - c.Top, 16) << c.Id;
      }
    }
  }
  for (int t : {0, 6}) {
    SCOPED_TRACE(t);
    const PageLayoutModel& m = *pages[t];
    EXPECT_EQ(m.LeftPanelWidth, 200);
    EXPECT_EQ(m.LeftPanelBitmap, kDefaultPanelBitmap);
    const ControlRecord* title = Find(m.BannerControls, 1046);
    // In wizard coordinates: (224, 24) to (576, 100); the body from y 112.
    EXPECT_EQ(std::vector<int32_t>({200 + title->Left, title->Top, 200 + title->Right, title->Bottom}),
              std::vector<int32_t>({224, 24, 576, 100}));
    EXPECT_EQ(m.BannerHeight, 112);
    for (const ControlRecord& c : m.PageControls) EXPECT_LE(200 + c.Right, 576) << c.Id;
  }
  // Every figure of every layout lies on the grid of 4.
  for (int t = 0; t < int(format::kPageTypeCount); ++t)
    for (const auto* list : {&pages[t]->PageControls, &pages[t]->BannerControls})
      for (const ControlRecord& c : *list)
        for (int32_t v : {c.Left, c.Top, c.Right, c.Bottom}) EXPECT_EQ(v % 4, 0) << Where(t, c);
  // The component tree shows at least five rows of 16-pixel pictures.
  const ControlRecord* tree = Find(pages[14]->PageControls, 1138);
  EXPECT_GE(tree->Bottom - tree->Top, 5 * 18 + 4);
  const ControlRecord* space = Find(pages[14]->PageControls, 1017);
  EXPECT_GE(space->Top, tree->Bottom) << "the space text under the tree";
}

// The buttons grow with the widest caption of any language, and no caption
// of the built-in languages needs more than the least width.
TEST(DefaultLayouts, ButtonsAreAsWideAsTheWidestCaptionNeeds) {
  EXPECT_EQ(DefaultButtonWidth({u"< &Back", u"&Next >", u"Close", u"&Install", u"Cancel"}), kMinimumButtonWidth);
  const int32_t wide = DefaultButtonWidth({u"Next", u"Installation starten"});
  EXPECT_GT(wide, kMinimumButtonWidth);
  EXPECT_EQ(wide % 4, 0);
  EXPECT_GE(wide, EstimateTextWidth(u"Installation starten") + 20);
  EXPECT_LT(wide, EstimateTextWidth(u"Installation starten") + 24);
  // An access key takes no room; "&&" shows one "&".
  EXPECT_EQ(EstimateTextWidth(u"&Next"), EstimateTextWidth(u"Next"));
  EXPECT_GT(EstimateTextWidth(u"A&&B"), EstimateTextWidth(u"AB"));
  // Tahoma's widths: "Installieren" is 58.7 pixels at 12 by its outlines and
  // drawn 63 wide; the estimate covers that with little to spare.
  EXPECT_GE(EstimateTextWidth(u"Installieren"), 63);
  EXPECT_LE(EstimateTextWidth(u"Installieren"), 66);
  DefaultLayoutOptions o;
  o.buttonWidth = wide;
  DefaultWizardFrame f = DefaultFrame(o);
  for (const ControlRecord& c : f.buttonBarControls) EXPECT_EQ(c.Right - c.Left, wide);
  EXPECT_EQ(f.buttonBarControls[2].Right, 588);
}

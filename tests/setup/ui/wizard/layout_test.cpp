// The frame windows as the package lays them out: the places of the banner,
// the left panel, the page and the button bar, their colours, their etched
// lines and the placement of their bitmaps, read back from the screen of a
// real setup.exe built here. Page types without a procedure of their own
// (7, 8, 9, 11) carry the layouts, so that nothing but the frame draws.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <iterator>

#include "e2e_fixture.h"
#include "format/layout.h"
#include "wizard_driver.h"

namespace {

using qf::builder::ControlSpec;
using qf::builder::LayoutSpec;
using qfdrive::Outcome;
using qfdrive::Where;
namespace F = qf::format;

constexpr int kWidth = 520, kHeight = 440, kBarHeight = 50;

constexpr COLORREF kRed = RGB(200, 0, 0), kGreen = RGB(0, 160, 0), kBlue = RGB(0, 0, 220);
constexpr COLORREF kGrey = RGB(128, 128, 128), kWhite = RGB(255, 255, 255);
constexpr COLORREF kYellow = RGB(250, 230, 0), kCyan = RGB(0, 230, 250);

COLORREF Halved(COLORREF c) { return RGB(GetRValue(c) >> 1, GetGValue(c) >> 1, GetBValue(c) >> 1); }

// A 24-bit .bmp file, bottom-up: the top `split` rows in `top`, the rest in
// `bottom`.
e2e::ByteVector Bitmap(int width, int height, COLORREF top, COLORREF bottom, int split) {
  const int stride = (width * 3 + 3) & ~3;
  const uint32_t pixels = uint32_t(stride * height), size = 54 + pixels;
  e2e::ByteVector b(size, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  b[26] = 1;
  b[28] = 24;
  put32(34, pixels);
  for (int row = 0; row < height; ++row) {
    const int y = height - 1 - row;  // rows are stored from the bottom
    const COLORREF c = y < split ? top : bottom;
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &b[54 + size_t(row) * stride + size_t(x) * 3];
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  }
  return b;
}

ControlSpec Button(int id, int left, bool isDefault = false) {
  ControlSpec c;
  c.kind = 3;
  c.id = uint16_t(id);
  c.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
  c.left = left;
  c.top = 12;
  c.right = left + 80;
  c.bottom = 38;
  return c;
}

// The bounding box of the pixels of one colour in a capture.
RECT BoxOf(const qfdrive::Capture& c, COLORREF colour) {
  RECT r{INT_MAX, INT_MAX, -1, -1};
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (c.At(x, y) == colour) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
  return r;
}

std::string Hex(COLORREF c) {
  char text[16];
  snprintf(text, sizeof text, "%06lX", static_cast<unsigned long>(c));
  return text;
}

#define EXPECT_COLOUR(capture, x, y, colour) \
  EXPECT_EQ(Hex((capture).At(x, y)), Hex(colour)) << "at (" << (x) << ", " << (y) << ")"

#define EXPECT_RECT(actual, l, t, r, b)                                                              \
  EXPECT_EQ((std::vector<long>{(actual).left, (actual).top, (actual).right, (actual).bottom}), \
            (std::vector<long>{(l), (t), (r), (b)}))

class WizardLayout : public e2e::E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    project_.setup.silent = false;
    project_.setup.wizardWidth = kWidth;
    project_.setup.wizardHeight = kHeight;
    project_.setup.buttonBarHeight = kBarHeight;
    project_.setup.buttonBarControls =
        std::vector<ControlSpec>{Button(1045, 240), Button(1, 330, true), Button(2, 425)};
  }

  // One layout for each page type of the sequence, then the wizard, up on
  // its first page.
  qfdrive::Wizard Start(const std::vector<std::pair<int, LayoutSpec>>& layouts) {
    project_.setup.pages.clear();
    for (const auto& [type, layout] : layouts) {
      project_.setup.pages.push_back(uint8_t(type));
      project_.setup.layouts[type] = layout;
    }
    Build();
    qfdrive::Wizard w = qfdrive::Wizard::Start(Setup());
    EXPECT_TRUE(w.WaitForPage());
    return w;
  }

  // The rectangle of a frame window in the page host's client area.
  static RECT PlaceOf(const qfdrive::Wizard& w, Where where) {
    RECT r{};
    GetWindowRect(w.Frame(where), &r);
    MapWindowPoints(nullptr, w.PageHost(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
};

TEST_F(WizardLayout, FrameWindowsTheirColoursAndLines) {
  LayoutSpec full;
  full.flags = F::BannerEtchedLine | F::LeftPanelEtchedLine;
  full.leftPanelWidth = 120;
  full.leftPanelColor = kRed;
  full.bannerHeight = 70;
  full.bannerColor = kGreen;
  full.pageColor = kBlue;
  ControlSpec text;
  text.kind = 1;
  text.id = 1000;
  text.style = WS_CHILD | WS_VISIBLE;
  text.left = 10;
  text.top = 20;
  text.right = 210;
  text.bottom = 40;
  full.pageControls = {text};
  LayoutSpec bare;  // no banner, no panel, the system's colours
  project_.setup.buttonBarColor = kGrey;
  project_.setup.buttonBarSeparator = true;
  project_.languages.resize(1);
  project_.languages[0].id = "en";
  project_.languages[0].messages[{11, 2}] = "Page text";

  qfdrive::Wizard w = Start({{11, full}, {9, bare}});
  ASSERT_EQ(w.PageType(), 11);
  RECT host{};
  GetClientRect(w.PageHost(), &host);
  EXPECT_RECT(host, 0, 0, kWidth, kHeight);
  EXPECT_RECT(PlaceOf(w, Where::Banner), 120, 0, kWidth, 70);
  EXPECT_RECT(PlaceOf(w, Where::LeftPanel), 0, 0, 120, kHeight - kBarHeight);
  EXPECT_RECT(PlaceOf(w, Where::Page), 120, 70, kWidth, kHeight - kBarHeight);
  EXPECT_RECT(PlaceOf(w, Where::ButtonBar), 0, kHeight - kBarHeight, kWidth, kHeight);
  qfdrive::Control label = w.Find(Where::Page, 1000);
  EXPECT_RECT(label.rect, 130, 90, 330, 110);
  EXPECT_EQ(label.text, L"Page text");

  qfdrive::Capture c = w.Grab(w.PageHost());
  ASSERT_EQ(c.width, kWidth);
  EXPECT_COLOUR(c, 300, 30, kGreen);
  EXPECT_COLOUR(c, 300, 68, Halved(kGreen)) << "the banner's line: shadow, then light";
  EXPECT_COLOUR(c, 300, 69, kWhite);
  EXPECT_COLOUR(c, 60, 200, kRed);
  EXPECT_COLOUR(c, 118, 200, Halved(kRed)) << "the panel's line";
  EXPECT_COLOUR(c, 119, 200, kWhite);
  EXPECT_COLOUR(c, 400, 300, kBlue);
  EXPECT_COLOUR(c, 20, kHeight - 20, kGrey);
  EXPECT_COLOUR(c, 20, kHeight - kBarHeight, Halved(kGrey)) << "the bar's separator";
  EXPECT_COLOUR(c, 20, kHeight - kBarHeight + 1, kWhite);

  // The next page has neither banner nor panel: the page fills the area.
  ASSERT_EQ(w.Next(), Outcome::NewPage);
  EXPECT_FALSE(IsWindowVisible(w.Frame(Where::Banner)));
  EXPECT_FALSE(IsWindowVisible(w.Frame(Where::LeftPanel)));
  EXPECT_RECT(PlaceOf(w, Where::Page), 0, 0, kWidth, kHeight - kBarHeight);
  c = w.Grab(w.PageHost());
  EXPECT_COLOUR(c, 300, 200, GetSysColor(COLOR_BTNFACE));
}

TEST_F(WizardLayout, BarWithoutColourUsesTheSystemColours) {
  project_.setup.buttonBarColor = F::kNoColor;
  project_.setup.buttonBarSeparator = true;
  qfdrive::Wizard w = Start({{8, LayoutSpec{}}});
  qfdrive::Capture c = w.Grab(w.Frame(Where::ButtonBar));
  EXPECT_COLOUR(c, 20, 20, GetSysColor(COLOR_BTNFACE));
  EXPECT_COLOUR(c, 20, 0, GetSysColor(COLOR_BTNSHADOW));
  EXPECT_COLOUR(c, 20, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(WizardLayout, BitmapPlacement) {
  // Bitmap 1: 40 x 30, yellow. Bitmap 2: 40 x 100, the top half yellow and
  // the bottom half cyan, taller than the 70-pixel banner.
  project_.setup.pageBitmaps.resize(2);
  project_.setup.pageBitmaps[0].bytes = Bitmap(40, 30, kYellow, kYellow, 30);
  project_.setup.pageBitmaps[1].bytes = Bitmap(40, 100, kYellow, kCyan, 50);
  const int bannerWidth = kWidth - 100;
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t bitmap;
    bool inPanel;
    RECT yellow;  // where the yellow pixels are, in the banner or the panel
  };
  const Case cases[] = {
      {"banner, left", 0, 1, false, {0, 0, 40, 30}},
      {"banner, right", F::BannerBitmapRight, 1, false, {bannerWidth - 40, 0, bannerWidth, 30}},
      {"banner, centred", F::BannerBitmapCentered, 1, false, {20, 20, 60, 50}},
      {"banner, centred right", F::BannerBitmapCentered | F::BannerBitmapRight, 1, false,
       {bannerWidth - 60, 20, bannerWidth - 20, 50}},
      // (70 - 100) / 2 = -15: the first 15 rows lie above the banner.
      {"banner, taller, centred", F::BannerBitmapCentered, 2, false, {0, 0, 40, 35}},
      {"panel, corner", 0, 1, true, {0, 0, 40, 30}},
      {"panel, centred", F::LeftPanelBitmapCentered, 1, true, {30, 180, 70, 210}},
  };
  std::vector<std::pair<int, LayoutSpec>> layouts;
  const int types[] = {7, 8, 9, 11, 7, 8, 9};
  for (size_t i = 0; i < std::size(cases); ++i) {
    LayoutSpec l;
    l.flags = cases[i].flags;
    l.bannerHeight = 70;
    l.bannerColor = kBlue;
    l.leftPanelWidth = 100;
    l.leftPanelColor = kRed;
    (cases[i].inPanel ? l.leftPanelBitmap : l.bannerBitmap) = cases[i].bitmap;
    layouts.push_back({types[i], l});
  }
  // A page type has one layout: the first four cases, then the rest.
  for (size_t from : {size_t(0), size_t(4)}) {
    std::vector<std::pair<int, LayoutSpec>> batch;
    for (size_t i = from; i < std::min(from + 4, std::size(cases)); ++i) batch.push_back(layouts[i]);
    qfdrive::Wizard w = Start(batch);
    for (size_t i = from; i < from + batch.size(); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.name);
      if (i > from) {
        ASSERT_EQ(w.Next(), Outcome::NewPage);
      }
      qfdrive::Capture shot = w.Grab(w.Frame(c.inPanel ? Where::LeftPanel : Where::Banner));
      EXPECT_RECT(BoxOf(shot, kYellow), c.yellow.left, c.yellow.top, c.yellow.right, c.yellow.bottom);
      if (c.bitmap == 2) {
        EXPECT_RECT(BoxOf(shot, kCyan), 0, 35, 40, 70) << "the bitmap's lower half, cut at the bottom";
      }
    }
  }
}

TEST_F(WizardLayout, FramedBitmaps) {
  project_.setup.pageBitmaps.resize(1);
  project_.setup.pageBitmaps[0].bytes = Bitmap(40, 30, kYellow, kYellow, 30);
  LayoutSpec l;
  l.flags = F::BannerBitmapFramed | F::LeftPanelBitmapFramed;
  l.bannerHeight = 70;
  l.bannerColor = kBlue;
  l.bannerBitmap = 1;
  l.leftPanelWidth = 100;
  l.leftPanelColor = kRed;
  l.leftPanelBitmap = 1;
  qfdrive::Wizard w = Start({{8, l}});
  struct Frame {
    Where where;
    COLORREF background;
  };
  for (const Frame& f : {Frame{Where::Banner, kBlue}, Frame{Where::LeftPanel, kRed}}) {
    SCOPED_TRACE(qfdrive::WhereName(f.where));
    qfdrive::Capture c = w.Grab(w.Frame(f.where));
    // Shadow along the top and the left, light along the bottom and the
    // right, on the bitmap's own border pixels.
    EXPECT_COLOUR(c, 10, 0, Halved(f.background));
    EXPECT_COLOUR(c, 0, 10, Halved(f.background));
    EXPECT_COLOUR(c, 10, 29, kWhite);
    EXPECT_COLOUR(c, 39, 10, kWhite);
    EXPECT_COLOUR(c, 39, 0, kWhite) << "the right column is light over its full height";
    EXPECT_COLOUR(c, 20, 15, kYellow);
    EXPECT_COLOUR(c, 45, 15, f.background);
  }
}

TEST_F(WizardLayout, HostOverTheBackdropIsCentredWithItsCloseBox) {
  project_.backdrop.fullScreen = true;
  project_.languages.resize(1);
  project_.languages[0].id = "en";
  project_.languages[0].messages[{7, 14}] = "Really cancel?";
  qfdrive::Wizard w = Start({{8, LayoutSpec{}}});
  HWND host = w.PageHost();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(GetAncestor(host, GA_PARENT), GetDesktopWindow()) << "a pop-up over the backdrop";
  EXPECT_EQ(GetWindow(host, GW_OWNER), w.MainWindow());
  RECT client{}, window{};
  GetClientRect(host, &client);
  GetWindowRect(host, &window);
  EXPECT_RECT(client, 0, 0, kWidth, kHeight);
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(window.left, screenWidth / 2 - (window.right - window.left) / 2);
  EXPECT_EQ(window.top, screenHeight / 2 - (window.bottom - window.top) / 2);
  // The host's close box acts as Cancel.
  ASSERT_TRUE(w.SysCommand(SC_CLOSE, host));
  std::optional<qfdrive::Box> box = w.WaitForBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, L"Really cancel?");
  w.AnswerBox(IDNO);
  EXPECT_TRUE(w.Sync());
  EXPECT_TRUE(w.Running());
}

}  // namespace

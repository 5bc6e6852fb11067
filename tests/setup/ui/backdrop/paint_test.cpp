// The backdrop as it is painted: a package built with libqfpack is loaded, a
// full-screen main window is shown on the display, and its pixels are read
// back: the dithered gradient bands and the gradient rows, a 32-bit bitmap
// without colour table placed, tiled and stretched, and the title with its
// shadow, left and right aligned. Also the two drawing helpers shared with
// the wizard's frame: the palette of an 8-bit bitmap and the solid fill.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ui/backdrop/backdropmath.h"
#include "ui/backdrop/gdi.h"
#include "ui/backdrop/mainwindow.h"
#include "builder/build.h"
#include "format/header.h"
#include "package/loader.h"
#include "setup/app/setup_runner.h"
#include "setup/base/wine_fixtures.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "support/runtime_state.h"

namespace {

namespace B = qf::builder;
namespace HeaderFlags = qf::format::HeaderFlags;

int WINAPI NoBox(HWND, LPCWSTR, LPCWSTR, UINT) {
  return IDOK;
}

void PutU16(B::ByteVector& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void PutU32(B::ByteVector& v, uint32_t x) {
  PutU16(v, x);
  PutU16(v, x >> 16);
}

// The four quarters of the test bitmap (0x00BBGGRR), as seen on screen.
constexpr COLORREF kTopLeft = RGB(200, 30, 30), kTopRight = RGB(30, 200, 30), kBottomLeft = RGB(30, 30, 200),
                   kBottomRight = RGB(220, 220, 40);

COLORREF QuarterAt(int x, int y, int width, int height) {
  const bool right = x >= width / 2, bottom = y >= height / 2;
  return bottom ? (right ? kBottomRight : kBottomLeft) : (right ? kTopRight : kTopLeft);
}

// A .bmp file of 32 bits per pixel with no colour table (the pixels follow
// the 40-byte header), rows bottom-up, in four coloured quarters.
B::ByteVector QuarterBitmap(int width, int height) {
  B::ByteVector f = {'B', 'M'};
  const uint32_t pixelBytes = uint32_t(width) * height * 4;
  PutU32(f, 14 + 40 + pixelBytes);
  PutU32(f, 0);
  PutU32(f, 14 + 40);
  PutU32(f, 40);
  PutU32(f, uint32_t(width));
  PutU32(f, uint32_t(height));
  PutU16(f, 1);
  PutU16(f, 32);
  for (int i = 0; i < 6; ++i) PutU32(f, 0);  // BI_RGB, size, resolution, no colours used or important
  for (int row = height - 1; row >= 0; --row)
    for (int x = 0; x < width; ++x) {
      const COLORREF c = QuarterAt(x, row, width, height);
      f.push_back(GetBValue(c));
      f.push_back(GetGValue(c));
      f.push_back(GetRValue(c));
      f.push_back(0);
    }
  return f;
}

// The window's pixels as 0x00BBGGRR, rows top first.
class Capture {
 public:
  explicit Capture(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    width_ = r.right;
    height_ = r.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, width_, height_, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bits);
    pixels_.resize(size_t(width_) * height_);
    for (size_t i = 0; i < pixels_.size(); ++i) {
      const uint32_t q = p[i];  // 0x00RRGGBB in a 32-bit DIB
      pixels_[i] = RGB((q >> 16) & 0xFF, (q >> 8) & 0xFF, q & 0xFF);
    }
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(window, screen);
  }
  int width() const { return width_; }
  int height() const { return height_; }
  COLORREF At(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }

  // The bounding box of the pixels of exactly this colour inside area, or an
  // empty rectangle.
  RECT BoxOf(COLORREF colour, const RECT& area) const {
    RECT box{area.right, area.bottom, area.left - 1, area.top - 1};
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (At(x, y) == colour) {
          if (x < box.left) box.left = x;
          if (y < box.top) box.top = y;
          if (x > box.right) box.right = x;
          if (y > box.bottom) box.bottom = y;
        }
    return box;
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<COLORREF> pixels_;
};

class BackdropPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRuntimeForTests();
    runControl.hInstance = GetModuleHandleW(nullptr);
    qftest::UseWorkBuffers();
    sysApi.MessageBoxW = NoBox;
    static bool registered = RegisterMainWindowClass();
    ASSERT_TRUE(registered);
    screenWidth_ = GetSystemMetrics(SM_CXSCREEN);
    screenHeight_ = GetSystemMetrics(SM_CYSCREEN);
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    ResetRuntimeForTests();
  }

  // A full-screen backdrop project whose bitmap (when given) is meant for
  // this screen.
  B::Project Backdrop(bool gradient, uint32_t color1, uint32_t color2) {
    B::Project p;
    p.product.name = "Backdrop Test";
    p.backdrop.fullScreen = true;
    p.backdrop.gradient = gradient;
    p.backdrop.color1 = color1;
    p.backdrop.color2 = color2;
    return p;
  }
  static void AddBitmap(B::Project& p, int width, int height, uint32_t imageFlags) {
    B::BackdropBitmapSpec b;
    b.width = GetSystemMetrics(SM_CXSCREEN);
    b.height = GetSystemMetrics(SM_CYSCREEN);
    b.bitmap.bytes = QuarterBitmap(width, height);
    p.backdrop.bitmaps.push_back(b);
    p.backdrop.imageFlags = imageFlags;
  }
  static void AddTitle(B::Project& p, bool rightAligned) {
    p.backdrop.title = "Quillfern Test";
    p.backdrop.titleStyleSet = true;
    p.backdrop.titleTextColor = kTitle;
    p.backdrop.titleShadowColor = kShadow;
    p.backdrop.titleRightAligned = rightAligned;
    p.backdrop.titleFont = B::FontSpec{};
    p.backdrop.titleFont.height = -40;
    p.backdrop.titleFont.weight = 700;
    p.backdrop.titleFont.quality = NONANTIALIASED_QUALITY;
  }

  // Builds and loads the package, then shows the main window over the whole
  // screen, as a backdrop setup does, and lets it paint; a window already
  // shown paints again.
  void Show(const B::Project& p) {
    B::BuildOptions o;
    o.runtimeImage = B::ByteVector{'M', 'Z'};
    o.sourceDateEpoch = 1700000000;
    B::InMemorySetup s = B::BuildSetupInMemory(p, o);
    const std::wstring path = folder_ / L"setup.exe";
    ASSERT_TRUE(qftest::WriteWholeFile(path, s.setup));
    lstrcpynW(workBuffers.packagePath, path.c_str(), MAX_PATH);
    ASSERT_TRUE(LoadSetupPackage()) << (setupPackage.fault ? setupPackage.fault : "");
    ASSERT_TRUE(PackageHeader().Flags() & HeaderFlags::FullScreenBackdrop);
    if (window_) {
      // The next package on the same window: painted afresh from it.
      InvalidateRect(window_, nullptr, FALSE);
      UpdateWindow(window_);
      return;
    }
    window_ = sysApi.CreateWindowExW(0, kMainWindowClass, L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, screenWidth_,
                                     screenHeight_, nullptr, nullptr, runControl.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  static constexpr COLORREF kTitle = RGB(255, 0, 255), kShadow = RGB(255, 255, 0);

  qftest::FreshFolder folder_{L"backdrop"};
  HWND window_ = nullptr;
  int screenWidth_ = 0, screenHeight_ = 0;
};

TEST_F(BackdropPaint, DitheredGradientPlacedBitmapAndTitle) {
  B::Project p = Backdrop(true, RGB(0, 0, 0), RGB(255, 255, 255));
  // CenterX with Right: the right edge wins; Bottom likewise.
  AddBitmap(
      p, 64, 48,
      HeaderFlags::BackdropImageCenterX | HeaderFlags::BackdropImageRight | HeaderFlags::BackdropImageBottom);
  AddTitle(p, false);
  ASSERT_NO_FATAL_FAILURE(Show(p));
  Capture c(window_);
  ASSERT_EQ(c.width(), screenWidth_);
  ASSERT_EQ(c.height(), screenHeight_);
  const int W = c.width(), H = c.height();

  HDC dc = GetDC(window_);
  const int bits = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
  ReleaseDC(window_, dc);
  ASSERT_GE(bits, 16) << "the display dithers";
  // Every band of 8 rows is the pattern of its eight colours; the pattern
  // bitmap is bottom-up, so its first table row is the band's lowest row.
  // The left edge is free of bitmap and title.
  int wrong = 0;
  for (int top = 0; top < H; top += 8) {
    uint32_t colours[8];
    DitherBandColours(RGB(0, 0, 0), RGB(255, 255, 255), top, H, colours);
    for (int y = top; y < top + 8 && y < H; ++y)
      for (int x = 0; x < 8; ++x) {
        const COLORREF expected = colours[kDitherTable[7 - (y - top)][x]];
        if (c.At(x, y) != expected && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << c.At(x, y) << " instead of "
                        << expected;
      }
  }
  EXPECT_EQ(wrong, 0);

  // The bitmap in the bottom-right corner, upright, and the gradient beside it.
  const int left = W - 64, top = H - 48;
  const struct {
    int x, y;
    COLORREF colour;
  } probes[] = {
      {left, top, kTopLeft},        {W - 1, top, kTopRight},         {left, H - 1, kBottomLeft},
      {W - 1, H - 1, kBottomRight}, {left + 31, top + 23, kTopLeft}, {left + 32, top + 24, kBottomRight},
  };
  for (const auto& probe : probes)
    EXPECT_EQ(c.At(probe.x, probe.y), probe.colour) << probe.x << "," << probe.y;
  EXPECT_NE(c.At(left - 1, H - 1), kBottomLeft);
  EXPECT_NE(c.At(W - 1, top - 1), kTopRight);

  // The title from (10, 10), its shadow 4 pixels right and below: the shadow's
  // lower right edge is never covered by the title.
  const RECT area{0, 0, W / 2, 120};
  const RECT title = c.BoxOf(kTitle, area), shadow = c.BoxOf(kShadow, area);
  ASSERT_LE(title.left, title.right) << "the title is drawn in its colour";
  ASSERT_LE(shadow.left, shadow.right) << "the shadow is drawn in its colour";
  EXPECT_GE(title.left, 10);
  EXPECT_LT(title.left, 20);
  EXPECT_GE(title.top, 10);
  EXPECT_EQ(shadow.right, title.right + 4);
  EXPECT_EQ(shadow.bottom, title.bottom + 4);
}

TEST_F(BackdropPaint, GradientRowsOnNT4AndRightAlignedTitle) {
  runControl.isNT4 = true;
  B::Project p = Backdrop(true, RGB(0, 0, 0), RGB(255, 255, 255));
  AddTitle(p, true);
  ASSERT_NO_FATAL_FAILURE(Show(p));
  Capture c(window_);
  const int W = c.width(), H = c.height();
  // Each row has its own solid colour; half way down is a quarter grey.
  EXPECT_EQ(c.At(0, H / 2), RGB(63, 63, 63));
  int wrong = 0;
  for (int y = 0; y < H; ++y) {
    const COLORREF expected = GradientRowColour(RGB(0, 0, 0), RGB(255, 255, 255), y, H);
    for (int x : {0, 5, W / 2, W - 1})
      if (c.At(x, y) != expected && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << c.At(x, y) << " instead of "
                      << expected;
  }
  EXPECT_EQ(wrong, 0);

  // Right aligned, both copies end at the same right edge, 14 pixels from
  // the screen's; the shadow lies only 4 pixels lower. The bold title is
  // Tahoma emboldened by Wine, whose ink reaches up to 2 pixels past the
  // text's advance at this size.
  const RECT area{W / 2, 0, W, 120};
  const RECT title = c.BoxOf(kTitle, area), shadow = c.BoxOf(kShadow, area);
  ASSERT_LE(title.left, title.right);
  ASSERT_LE(shadow.left, shadow.right);
  EXPECT_LE(title.right, screenWidth_ - 15 + 2);
  EXPECT_GT(title.right, screenWidth_ - 30);
  EXPECT_EQ(shadow.right, title.right);
  EXPECT_EQ(shadow.bottom, title.bottom + 4);
}

TEST_F(BackdropPaint, SolidColourAndBitmapFits) {
  const COLORREF solid = RGB(0, 0, 128);
  struct Probe {
    int x, y;
    COLORREF colour;
  };
  struct Case {
    const char* name;
    uint32_t flags;
    int width, height;
    std::vector<Probe> probes;
  };
  // The test display's size, which the tiles below are counted for.
  ASSERT_EQ(screenWidth_, 1024);
  ASSERT_EQ(screenHeight_, 768);
  const int W = screenWidth_, H = screenHeight_;
  const int cx = (W - 100) / 2, cy = (H - 80) / 2;
  const Case cases[] = {
      {"centred",
       HeaderFlags::BackdropImageCenterX | HeaderFlags::BackdropImageCenterY,
       100,
       80,
       {{cx, cy, kTopLeft},
        {cx + 99, cy + 79, kBottomRight},
        {cx - 1, cy, solid},
        {cx, cy + 80, solid},
        {0, 0, solid},
        {W - 1, H - 1, solid}}},
      // 100 x 80 copies from the top left; the last ones are cut.
      {"tiled",
       HeaderFlags::BackdropImageTile | HeaderFlags::BackdropImageStretch,
       100,
       80,
       {{0, 0, kTopLeft},
        {149, 0, kTopLeft},
        {150, 0, kTopRight},
        {550, 360, kBottomRight},
        {999, 719, kBottomRight},
        {1000, 720, kTopLeft},
        {1023, 767, kBottomLeft}}},
      // Stretched over the window: the middle of each quarter keeps its colour.
      {"stretched",
       HeaderFlags::BackdropImageStretch,
       64,
       48,
       {{W / 4, H / 4, kTopLeft},
        {3 * W / 4, H / 4, kTopRight},
        {W / 4, 3 * H / 4, kBottomLeft},
        {3 * W / 4, 3 * H / 4, kBottomRight}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    B::Project p = Backdrop(false, solid, RGB(255, 255, 255));
    AddBitmap(p, k.width, k.height, k.flags);
    ASSERT_NO_FATAL_FAILURE(Show(p));
    Capture c(window_);
    for (const Probe& probe : k.probes)
      EXPECT_EQ(c.At(probe.x, probe.y), probe.colour) << probe.x << "," << probe.y;
    ResetSetupPackageForTests();
  }
}

TEST(BackdropGdi, PaletteOfAnEightBitBitmap) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = 4;
  info.header.biHeight = 4;
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  for (int i = 0; i < 256; ++i) info.colours[i] = RGBQUAD{BYTE(i / 2), BYTE(255 - i), BYTE(i), 0};
  const BITMAPINFO* bitmap = reinterpret_cast<const BITMAPINFO*>(&info);
  // A memory device of the display's depth is no palette device: the system
  // entries stay the bitmap's.
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_FALSE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);

  struct Case {
    DWORD used;   // biClrUsed
    int colours;  // entries taken from the table
  };
  for (const Case& k : {Case{0, 256}, Case{16, 16}}) {
    info.header.biClrUsed = k.used;
    HPALETTE palette = CreateDibPalette(dc, bitmap);
    ASSERT_NE(palette, nullptr) << k.used;
    PALETTEENTRY entries[256];
    ASSERT_EQ(GetPaletteEntries(palette, 0, 256, entries), 256u);
    for (int i = 0; i < 256; ++i) {
      const bool fromTable = i < k.colours;
      EXPECT_EQ(entries[i].peRed, fromTable ? i : 0) << i;
      EXPECT_EQ(entries[i].peGreen, fromTable ? 255 - i : 0) << i;
      EXPECT_EQ(entries[i].peBlue, fromTable ? i / 2 : 0) << i;
      EXPECT_EQ(entries[i].peFlags, (i < 10 || i >= 246) ? PC_NOCOLLAPSE : 0) << i;
    }
    DeleteObject(palette);
  }
  info.header.biBitCount = 24;
  EXPECT_EQ(CreateDibPalette(dc, bitmap), nullptr) << "only 8-bit bitmaps have a palette of their own";
  DeleteDC(dc);
}

TEST(BackdropGdi, SolidFillLeavesTheBackgroundColour) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 16;
  info.bmiHeader.biHeight = -16;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  SetBkColor(dc, RGB(1, 2, 3));
  FillSolidRect(dc, 2, 3, 4, 5, RGB(10, 20, 30));
  GdiFlush();
  const uint32_t* p = static_cast<const uint32_t*>(bits);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
      EXPECT_EQ(p[y * 16 + x], inside ? 0x000A141Eu : 0u) << x << "," << y;
    }
  EXPECT_EQ(GetBkColor(dc), RGB(1, 2, 3));
  SelectObject(dc, old);
  DeleteObject(dib);
  DeleteDC(dc);
}

}  // namespace

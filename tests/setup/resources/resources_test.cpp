// Reads the resources back from the built qfsetup.exe (its path is the first
// argument): the dialog templates of the wizard frame and the restart prompt,
// the tree pictures, the icon and the manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "resource_ids.h"

namespace {

std::wstring imagePath;

// Wine maps the Unix root to drive Z:, so a Unix path from CMake becomes
// "Z:" followed by the path with backslashes.
std::wstring WindowsPath(const char* arg) {
  std::wstring p;
  if (arg[0] == '/') p = L"Z:";
  for (const char* c = arg; *c; ++c) p += *c == '/' ? L'\\' : wchar_t(*c);
  return p;
}

struct Image {
  HMODULE module = LoadLibraryExW(imagePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ~Image() {
    if (module) FreeLibrary(module);
  }
};

// The bytes of one resource; empty when it is missing.
std::vector<uint8_t> Resource(HMODULE module, LPCWSTR type, LPCWSTR name) {
  HRSRC r = FindResourceW(module, name, type);
  if (!r) return {};
  HGLOBAL g = LoadResource(module, r);
  const uint8_t* p = static_cast<const uint8_t*>(LockResource(g));
  if (!p) return {};
  return std::vector<uint8_t>(p, p + SizeofResource(module, r));
}

// A bounds-checked reader of a classic DLGTEMPLATE and its items.
struct Reader {
  const std::vector<uint8_t>& b;
  size_t pos = 0;
  bool bad = false;

  uint16_t U16() {
    if (pos + 2 > b.size()) {
      bad = true;
      return 0;
    }
    uint16_t v = uint16_t(b[pos] | (b[pos + 1] << 8));
    pos += 2;
    return v;
  }
  uint32_t U32() {
    uint32_t lo = U16();
    return lo | (uint32_t(U16()) << 16);
  }
  // sz_Or_Ord: 0 = none, 0xFFFF then an ordinal, else a zero-terminated text.
  std::wstring Name() {
    uint16_t first = U16();
    if (first == 0xFFFF) return L"#" + std::to_wstring(U16());
    std::wstring s;
    for (uint16_t c = first; c != 0 && !bad; c = U16()) s += wchar_t(c);
    return s;
  }
  void AlignDword() { pos = (pos + 3) & ~size_t(3); }
};

struct Item {
  uint32_t style, exStyle;
  int16_t x, y, cx, cy;
  uint16_t id;
  std::wstring cls, title;
};

struct Dialog {
  uint32_t style = 0, exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::wstring menu, cls, title, face;
  uint16_t points = 0;
  std::vector<Item> items;
};

bool ParseDialog(const std::vector<uint8_t>& bytes, Dialog& d) {
  Reader r{bytes};
  d.style = r.U32();
  d.exStyle = r.U32();
  uint16_t count = r.U16();
  d.x = int16_t(r.U16());
  d.y = int16_t(r.U16());
  d.cx = int16_t(r.U16());
  d.cy = int16_t(r.U16());
  d.menu = r.Name();
  d.cls = r.Name();
  d.title = r.Name();
  if (d.style & DS_SETFONT) {
    d.points = r.U16();
    d.face = r.Name();
  }
  for (uint16_t i = 0; i < count && !r.bad; ++i) {
    r.AlignDword();
    Item it;
    it.style = r.U32();
    it.exStyle = r.U32();
    it.x = int16_t(r.U16());
    it.y = int16_t(r.U16());
    it.cx = int16_t(r.U16());
    it.cy = int16_t(r.U16());
    it.id = r.U16();
    it.cls = r.Name();
    // The predefined classes may be written by ordinal or by name.
    if (it.cls == L"#128") it.cls = L"BUTTON";
    if (it.cls == L"#130") it.cls = L"STATIC";
    it.title = r.Name();
    r.pos += r.U16();  // creation data
    d.items.push_back(it);
  }
  return !r.bad && r.pos <= bytes.size();
}

}  // namespace

TEST(ResourcesInImage, FrameDialogsAreEmptyTahomaTemplates) {
  Image image;
  ASSERT_NE(image.module, nullptr) << "cannot load the image, error " << GetLastError();
  struct Case {
    int id;
    uint32_t style;
  } cases[] = {
      {QF_IDD_CHILD, WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT},
      {QF_IDD_POPUP_HOST, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT},
      {QF_IDD_HIDDEN_CHILD, WS_CHILD | DS_CONTROL | DS_SETFONT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Dialog d;
    std::vector<uint8_t> bytes = Resource(image.module, RT_DIALOG, MAKEINTRESOURCEW(c.id));
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(ParseDialog(bytes, d));
    EXPECT_EQ(d.style, c.style);
    EXPECT_EQ(d.exStyle, 0u);
    EXPECT_EQ(d.cx, 186);
    EXPECT_EQ(d.cy, 95);
    EXPECT_EQ(d.points, 8);
    EXPECT_EQ(d.face, L"Tahoma");
    EXPECT_TRUE(d.menu.empty() && d.cls.empty() && d.title.empty());
    EXPECT_TRUE(d.items.empty());
  }
}

TEST(ResourcesInImage, RestartPromptHasItsThreeControls) {
  Image image;
  ASSERT_NE(image.module, nullptr);
  Dialog d;
  ASSERT_TRUE(ParseDialog(Resource(image.module, RT_DIALOG, MAKEINTRESOURCEW(QF_IDD_RESTART)), d));
  EXPECT_EQ(d.style, uint32_t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME | DS_SETFONT));
  EXPECT_EQ(d.cx, 293);
  EXPECT_EQ(d.cy, 71);
  EXPECT_EQ(d.points, 8);
  EXPECT_EQ(d.face, L"Tahoma");
  EXPECT_TRUE(d.title.empty()) << "captions are set at run time";

  struct Expected {
    uint16_t id;
    const wchar_t* cls;
    uint32_t style;
    int16_t x, y, cx, cy;
  } expected[] = {
      {1, L"BUTTON", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 63, 50, 80, 14},
      {2, L"BUTTON", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 180, 50, 50, 14},
      {1000, L"STATIC", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 7, 7, 279, 32},
  };
  ASSERT_EQ(d.items.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].id);
    const Item& it = d.items[i];
    EXPECT_EQ(it.id, expected[i].id);
    EXPECT_EQ(it.cls, expected[i].cls);
    EXPECT_EQ(it.style, expected[i].style);
    EXPECT_EQ(it.exStyle, 0u);
    EXPECT_EQ(it.x, expected[i].x);
    EXPECT_EQ(it.y, expected[i].y);
    EXPECT_EQ(it.cx, expected[i].cx);
    EXPECT_EQ(it.cy, expected[i].cy);
    EXPECT_TRUE(it.title.empty());
  }
}

TEST(ResourcesInImage, TreePicturesAreSixBoxesWithGreyTwins) {
  Image image;
  ASSERT_NE(image.module, nullptr);
  std::vector<uint8_t> b = Resource(image.module, RT_BITMAP, MAKEINTRESOURCEW(QF_IDB_TREE_PICTURES));
  ASSERT_GE(b.size(), sizeof(BITMAPINFOHEADER));
  BITMAPINFOHEADER h;
  std::memcpy(&h, b.data(), sizeof h);
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 96);
  EXPECT_EQ(h.biHeight, 16);
  EXPECT_EQ(h.biBitCount, 4);
  EXPECT_EQ(h.biCompression, DWORD(BI_RGB));
  uint32_t colors = h.biClrUsed ? h.biClrUsed : 16;
  const size_t stride = 48;
  ASSERT_EQ(b.size(), 40 + 4 * colors + stride * 16);

  std::vector<RGBQUAD> table(colors);
  std::memcpy(table.data(), b.data() + 40, 4 * colors);
  // The colour of the pixel at (x, y), y counted from the top, as 0xRRGGBB.
  auto pixel = [&](int x, int y) {
    uint8_t byte = b[40 + 4 * colors + stride * (15 - y) + x / 2];
    RGBQUAD q = table[x % 2 ? byte & 0xF : byte >> 4];
    return (uint32_t(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
  };
  auto opaque = [&](int picture, int x, int y) { return pixel(16 * picture + x, y) != 0xFF00FF; };

  // An image list made from a 4-bit bitmap keeps its pictures in the 16
  // standard colours and changes any other colour to the nearest of them
  // (an accent blue turns teal), so only those may be used.
  const uint32_t standard[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                 0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 96; ++x) {
      uint32_t c = pixel(x, y);
      EXPECT_NE(std::find(std::begin(standard), std::end(standard), c), std::end(standard))
          << "colour " << std::hex << c << std::dec << " at " << x << "," << y;
    }

  for (int p = 0; p < 6; ++p) {
    SCOPED_TRACE(p);
    int count = 0;
    for (int y = 0; y < 16; ++y) {
      // Each picture keeps a transparent column on its left, so neighbours never touch.
      EXPECT_FALSE(opaque(p, 0, y));
      for (int x = 0; x < 16; ++x) {
        count += opaque(p, x, y);
        // Every picture is the same box shape.
        EXPECT_EQ(opaque(p, x, y), opaque(0, x, y)) << x << "," << y;
        uint32_t c = pixel(16 * p + x, y);
        if (p >= 3 && opaque(p, x, y)) {
          EXPECT_TRUE((c >> 16) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 8) & 0xFF))
              << "greyed picture has colour " << std::hex << c << " at " << std::dec << x << "," << y;
        }
      }
    }
    EXPECT_GT(count, 100) << "a box of about 13 x 13 pixels";
  }
  // The pictures differ where they should: the tick, the grey ground, the greying.
  auto differ = [&](int a, int c) {
    int n = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) n += pixel(16 * a + x, y) != pixel(16 * c + x, y);
    return n;
  };
  EXPECT_GT(differ(0, 1), 10);
  EXPECT_GT(differ(1, 2), 10);
  for (int p = 0; p < 3; ++p) EXPECT_GT(differ(p, p + 3), 10) << p;
  // The ticked pictures carry a tick drawn in a third colour (not border, not fill).
  for (int p : {1, 2, 4, 5}) {
    uint32_t fill = pixel(16 * p + 3, 4), border = pixel(16 * p + 7, 2);
    int tick = 0;
    for (int y = 3; y < 13; ++y)
      for (int x = 3; x < 13; ++x) tick += pixel(16 * p + x, y) != fill && pixel(16 * p + x, y) != border;
    EXPECT_GE(tick, 12) << p;
  }
}

TEST(ResourcesInImage, IconAndManifest) {
  Image image;
  ASSERT_NE(image.module, nullptr);
  std::vector<uint8_t> group = Resource(image.module, RT_GROUP_ICON, MAKEINTRESOURCEW(QF_IDI_SETUP));
  ASSERT_GE(group.size(), 6u);
  uint16_t count = uint16_t(group[4] | (group[5] << 8));
  ASSERT_EQ(group.size(), 6u + 14u * count);
  std::vector<int> sizes;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* e = group.data() + 6 + 14 * i;
    int size = e[0] ? e[0] : 256;
    uint16_t id = uint16_t(e[12] | (e[13] << 8));
    std::vector<uint8_t> icon = Resource(image.module, RT_ICON, MAKEINTRESOURCEW(id));
    ASSERT_GE(icon.size(), 40u) << "icon image " << id;
    BITMAPINFOHEADER h;
    std::memcpy(&h, icon.data(), sizeof h);
    EXPECT_EQ(h.biWidth, size);
    EXPECT_EQ(h.biHeight, 2 * size) << "colour rows and mask rows";
    EXPECT_EQ(h.biBitCount, 32);
    sizes.push_back(size);
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 32}));

  std::vector<uint8_t> m = Resource(image.module, RT_MANIFEST, MAKEINTRESOURCEW(1));
  std::string manifest(m.begin(), m.end());
  EXPECT_NE(manifest.find("requestedExecutionLevel level=\"requireAdministrator\""), std::string::npos);
  size_t cc = manifest.find("name=\"Microsoft.Windows.Common-Controls\"");
  ASSERT_NE(cc, std::string::npos);
  size_t end = manifest.find("/>", cc);
  EXPECT_NE(manifest.substr(cc, end - cc).find("version=\"6.0.0.0\""), std::string::npos);
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    fprintf(stderr, "usage: %s PATH-OF-QFSETUP.EXE\n", argv[0]);
    return 2;
  }
  imagePath = WindowsPath(argv[1]);
  return RUN_ALL_TESTS();
}

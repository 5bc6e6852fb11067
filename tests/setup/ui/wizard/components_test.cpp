// The component tree against the real tree control, in this process: the
// tree is made the way the folder page makes it (the package's component
// tree, the pictures of bitmap 158 from qfsetup.exe), clicked with the real
// mouse (the tree hit-tests the cursor's position, so posted clicks would
// miss) and read back item by item. The disk space texts and the figures of
// the selected component are read from the page's controls.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <commctrl.h>

#include <string>
#include <vector>

#include "setup/engine/plan_fixture.h"
#include "setup/app/setup_runner.h"
#include "ui/wizard/components.h"
#include "ui/wizard/wizard.h"

namespace {

using plantest::File;
using qf::format::ComponentChosen;
using qf::format::ComponentExpanded;
using qf::format::ComponentModel;



// Index: 1 A (ticked, expanded) over 2 B (ticked) and 3 C (not); 4 E (not
// ticked, expanded) over 5 F (ticked).
qf::format::ComponentTreeModel PartTree() {
  qf::format::ComponentTreeModel t;
  t.components = {
      ComponentModel{0, 1, 0, u"", u""},
      ComponentModel{ComponentChosen | ComponentExpanded, 2, 4, u"Program", u"The program itself."},
      ComponentModel{ComponentChosen, 0, 3, u"Help", u"The help files."},
      ComponentModel{0, 0, 0, u"Samples", u"Sample documents."},
      ComponentModel{ComponentExpanded, 5, 0, u"Extras", u"Things to try."},
      ComponentModel{ComponentChosen, 0, 0, u"Themes", u"More colours."},
  };
  return t;
}

qf::format::FileRecordModel In(uint16_t component, const std::u16string& name, uint64_t size) {
  qf::format::FileRecordModel r = File(name, size);
  r.componentIndex = component;
  return r;
}

// A volume of 4 KB clusters with 8 MB free.
BOOL WINAPI FourKbClusters(LPCWSTR, LPDWORD sectors, LPDWORD bytes, LPDWORD free, LPDWORD total) {
  *sectors = 8;
  *bytes = 512;
  *free = 2048;
  *total = 4096;
  return TRUE;
}
BOOL WINAPI NoExtendedQuery(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER) { return FALSE; }
BOOL WINAPI NoClusters(LPCWSTR, LPDWORD, LPDWORD, LPDWORD, LPDWORD) { return FALSE; }

LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->idFrom == ItemComponentTree)
    return OnTreeNotify(window, reinterpret_cast<NMHDR*>(lParam));
  return DefWindowProcW(window, message, wParam, lParam);
}

void Pump(DWORD ms = 150) {
  DWORD end = GetTickCount() + ms;
  do {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    Sleep(10);
  } while (int(end - GetTickCount()) > 0);
}

class ComponentTreeTest : public plantest::PlanTest {
 protected:
  void SetUp() override {
    PlanTest::SetUp();
    pictures_ = LoadLibraryExW(qftest::WinePath(QF_SETUP_EXE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(pictures_, nullptr);
    SetTreePictureModuleForTests(pictures_);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSW c = {};
    c.lpfnWndProc = PageProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"QfComponentsTestPage";
    c.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
    RegisterClassW(&c);
  }
  void TearDown() override {
    if (page_) DestroyWindow(page_);
    // The reset destroys the tree pictures before their module goes.
    PlanTest::TearDown();
    if (pictures_) FreeLibrary(pictures_);
  }

  // The language with the texts the tree and the space display use.
  static qf::format::LanguageBlockModel Texts() {
    qf::format::LanguageBlockModel m = Language();
    m.messageGroups[3] = qf::format::MessageGroupModel{u"", u"", u"", u"", u"", u"", u"Needed:", u"Free:", u"%d MB"};
    m.messageGroups[14] = qf::format::MessageGroupModel{u"", u"", u"", u"", u"", u"%d MB of %d MB selected"};
    return m;
  }

  // A page of the given type with the tree and the text controls of the
  // default layout of the folder pages, and the tree set up in it.
  void MakePage(int type) {
    wizardState.currentPageType = type;
    if (page_) DestroyWindow(page_);
    page_ = CreateWindowExW(WS_EX_TOPMOST, L"QfComponentsTestPage", L"components", WS_POPUP | WS_VISIBLE, 40,
                            40, 600, 340, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(page_, nullptr);
    tree_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_LINESATROOT |
                                TVS_SHOWSELALWAYS | TVS_CHECKBOXES,
                            24, 92, 328, 256, page_, HMENU(ItemComponentTree), nullptr, nullptr);
    for (int id : {ItemDescription, ItemFigures, ItemSpaceLabel, ItemSpaceNeeded, ItemSpaceFreeLabel, ItemSpaceFree})
      CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 340, 92 + (id - 1002) * 20, 576,
                      112 + (id - 1002) * 20, page_, HMENU(INT_PTR(id)), nullptr, nullptr);
    SetForegroundWindow(page_);
    SetUpComponentTree(page_);
    UpdateSpaceDisplay(page_);
    Pump(50);
  }

  // Items in tree order (depth first), whether shown or not.
  std::vector<HTREEITEM> Items() {
    std::vector<HTREEITEM> out;
    std::vector<HTREEITEM> stack;
    for (HTREEITEM i = TreeView_GetRoot(tree_); i; i = TreeView_GetNextSibling(tree_, i)) {
      out.push_back(i);
      for (HTREEITEM c = TreeView_GetChild(tree_, i); c; c = TreeView_GetNextSibling(tree_, c)) out.push_back(c);
    }
    return out;
  }
  int Picture(HTREEITEM item) {
    TVITEMW it = {};
    it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    it.hItem = item;
    TreeView_GetItem(tree_, &it);
    EXPECT_EQ(it.iImage, it.iSelectedImage);
    return it.iImage;
  }
  std::vector<int> Pictures() {
    std::vector<int> p;
    for (HTREEITEM i : Items()) p.push_back(Picture(i));
    return p;
  }
  std::wstring Text(int id) {
    wchar_t b[512] = {};
    GetDlgItemTextW(page_, id, b, 512);
    return b;
  }
  uint16_t Flags(unsigned index) { return CurrentComponentTree().Flags(uint16_t(index)); }

  // A real click of the left button at a point of the tree.
  void ClickAt(POINT p) {
    ClientToScreen(tree_, &p);
    SetCursorPos(p.x, p.y);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
    Pump();
  }
  RECT LabelRect(HTREEITEM item) {
    RECT r;
    TreeView_GetItemRect(tree_, item, &r, TRUE);
    return r;
  }
  // A point of the item's row where the tree's own hit test finds `part`.
  POINT PointOn(HTREEITEM item, UINT part) {
    RECT r = LabelRect(item);
    for (int x = 0; x < r.left; ++x) {
      TVHITTESTINFO hit = {};
      hit.pt = POINT{x, (r.top + r.bottom) / 2};
      if (TreeView_HitTest(tree_, &hit) == item && (hit.flags & part)) return hit.pt;
    }
    ADD_FAILURE() << "no such part of the item";
    return POINT{r.left, r.top};
  }
  void ClickPicture(HTREEITEM item) { ClickAt(PointOn(item, TVHT_ONITEMICON)); }
  void ClickLabel(HTREEITEM item) {
    RECT r = LabelRect(item);
    ClickAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }

  HMODULE pictures_ = nullptr;
  HWND page_ = nullptr;
  HWND tree_ = nullptr;
};

}  // namespace

// The tree of the example: a parent A (ticked) with B (ticked) and C (not).
TEST_F(ComponentTreeTest, PicturesTicksAndGreyedChildrenFollowTheParent) {
  auto tree = PartTree();
  // B: 3 files of 1 byte; C, A, F: one each.
  Load({In(2, u"b1", 1), In(2, u"b2", 1), In(2, u"b3", 1), In(3, u"c", 1), In(1, u"a", 1), In(5, u"f", 1)}, Texts(),
       &tree);
  SetFreeSpaceSourceForTests(FreeSpaceSource{NoExtendedQuery, FourKbClusters});
  MakePage(PageFolderAndComponents);
  std::vector<HTREEITEM> items = Items();  // A, B, C, E, F
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(Pictures(), (std::vector<int>{1, 1, 0, 0, 4})) << "F is ticked under an unticked parent: greyed";
  EXPECT_FALSE(TreeView_GetItemState(tree_, items[0], TVIS_EXPANDED) == 0) << "A is expanded";
  EXPECT_EQ(GetWindowLongW(tree_, GWL_STYLE) & TVS_CHECKBOXES, 0) << "the boxes are the pictures";
  // A's and B's four files of 1 byte on 4 KB clusters: 16 KB, 1 MB; 8 MB free.
  EXPECT_EQ(Text(ItemSpaceLabel), L"Needed: 1 MB / Free: 8 MB");
  EXPECT_TRUE(IsComponentSelected(2));
  EXPECT_FALSE(IsComponentSelected(5)) << "F is not installed while E is not ticked";
  EXPECT_EQ(ComponentSize(2, true), 12u * 1024) << "3 files of 1 byte on 4 KB clusters";
  EXPECT_EQ(ComponentSize(1, true), 16u * 1024);
  EXPECT_EQ(ComponentSize(1, false), 20u * 1024);

  // Unticking A: B and C greyed, B keeps its tick but its files leave the count.
  ClickPicture(items[0]);
  EXPECT_EQ(Pictures(), (std::vector<int>{0, 4, 3, 0, 4}));
  EXPECT_FALSE(Flags(1) & ComponentChosen);
  EXPECT_TRUE(Flags(2) & ComponentChosen) << "B keeps its own tick";
  EXPECT_FALSE(IsComponentSelected(2));
  EXPECT_EQ(Text(ItemFigures), L"0 MB of 1 MB selected") << "the clicked component's figures";
  // A's own file and B's files leave the count, and F stays out.
  EXPECT_EQ(Text(ItemSpaceLabel), L"Needed: 0 MB / Free: 8 MB");

  // A greyed component cannot be clicked.
  ClickPicture(items[1]);
  EXPECT_EQ(Pictures(), (std::vector<int>{0, 4, 3, 0, 4}));
  EXPECT_TRUE(Flags(2) & ComponentChosen);

  // Ticking A restores B and C as they were.
  ClickPicture(items[0]);
  EXPECT_EQ(Pictures(), (std::vector<int>{1, 1, 0, 0, 4}));
  EXPECT_TRUE(IsComponentSelected(2));
  EXPECT_EQ(Text(ItemSpaceLabel), L"Needed: 1 MB / Free: 8 MB");

  // Ticking E brings F back, ticked.
  ClickPicture(items[3]);
  EXPECT_EQ(Pictures(), (std::vector<int>{1, 1, 0, 1, 1}));
  EXPECT_TRUE(IsComponentSelected(5));
}

TEST_F(ComponentTreeTest, ANameClickSelectsWithoutTogglingAndTheStateSurvivesANewPage) {
  auto tree = PartTree();
  Load({In(2, u"b1", 1), In(2, u"b2", 1), In(2, u"b3", 1), In(3, u"c", 1)}, Texts(), &tree);
  SetFreeSpaceSourceForTests(FreeSpaceSource{NoExtendedQuery, FourKbClusters});
  MakePage(PageFolderAndComponents);
  std::vector<HTREEITEM> items = Items();
  ASSERT_EQ(items.size(), 5u);

  ClickLabel(items[2]);  // C's name
  EXPECT_EQ(TreeView_GetSelection(tree_), items[2]);
  EXPECT_EQ(Pictures(), (std::vector<int>{1, 1, 0, 0, 4})) << "no tick changed";
  EXPECT_EQ(Text(ItemDescription), L"Sample documents.");
  EXPECT_EQ(Text(ItemFigures), L"0 MB of 1 MB selected");
  ClickLabel(items[1]);
  EXPECT_EQ(Text(ItemDescription), L"The help files.");
  EXPECT_EQ(Text(ItemFigures), L"1 MB of 1 MB selected");

  // Collapse A with its button; a new page shows it collapsed, E still expanded.
  ClickAt(PointOn(items[0], TVHT_ONITEMBUTTON));
  EXPECT_EQ(TreeView_GetItemState(tree_, items[0], TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
  EXPECT_FALSE(Flags(1) & ComponentExpanded);
  // A click beside every item clears the selection.
  ClickAt(POINT{250, 140});
  EXPECT_EQ(TreeView_GetSelection(tree_), nullptr);
  EXPECT_EQ(Text(ItemDescription), L"");

  MakePage(PageFolderAndComponents);
  items = Items();
  EXPECT_EQ(TreeView_GetItemState(tree_, items[0], TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
  EXPECT_NE(TreeView_GetItemState(tree_, items[3], TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
  EXPECT_EQ(Pictures(), (std::vector<int>{1, 1, 0, 0, 4}));
}

// Page type 3 shows the figures in two controls; 1 byte needs 1 MB, and a
// volume whose free space cannot be read shows 0 MB available.
TEST_F(ComponentTreeTest, FolderPageFiguresRoundUpAndUnknownSpaceIsNone) {
  Load({File(u"one", 1)}, Texts());
  SetFreeSpaceSourceForTests(FreeSpaceSource{NoExtendedQuery, NoClusters});
  MakePage(PageFolder);
  EXPECT_EQ(Text(ItemSpaceNeeded), L"1 MB");
  EXPECT_EQ(Text(ItemSpaceFree), L"0 MB");
  EXPECT_EQ(TreeView_GetCount(tree_), 0u) << "no component tree: no items";
}

// The component tree of the folder pages: the tree control and its pictures,
// the ticking rules, the size figures and the disk space texts.
//
// A click on a component's box picture toggles it; a click on the name only
// selects it (the tree's own handling). Components under an unticked parent
// are drawn greyed and cannot be toggled; they keep their own tick, which
// counts again once the parent is ticked.
#include "ui/wizard/components.h"

#include "base/memory.h"
#include "base/pathtext.h"
#include "base/runcontrol.h"
#include "base/sysapi.h"
#include "engine/plan.h"
#include "format/components.h"
#include "package/loader.h"
#include "package/messages.h"
#include "resources/resource_ids.h"
#include "ui/wizard/choosing.h"
#include "ui/wizard/richtext.h"
#include "ui/wizard/wizard.h"

namespace {

using qf::format::ComponentTreeRef;

HINSTANCE pictureModule;
HIMAGELIST treePictures;  // made once, kept for the run: the tree does not own it

constexpr size_t kFigureChars = 64;
constexpr size_t kLineChars = 512;

// The name and description of component index of the current language.
bool ReadComponent(unsigned index, qf::format::ComponentRecordView* out) {
  int language = runControl.currentLanguage;
  if (language < 0 || unsigned(language) >= kLanguageSlots) return false;
  const LanguageSlot& slot = setupPackage.languages[language];
  if (!slot.componentTree.data || !slot.componentIndex || index >= slot.componentCount) return false;
  return qf::format::ReadComponentRecord(slot.componentTree.data, slot.componentTree.size,
                                         slot.componentIndex[index], *out);
}

// A new zero-terminated copy of text (FreeBytes), null without memory.
wchar_t* CopyOf(qf::format::Utf16Text text) {
  auto* copy = static_cast<wchar_t*>(AllocateBytes((text.length + 1) * sizeof(wchar_t)));
  if (!copy) return nullptr;
  for (size_t i = 0; i < text.length; ++i) copy[i] = wchar_t(text.At(i));
  copy[text.length] = 0;
  return copy;
}

uint64_t ClusterBytes(uint64_t* freeKB) {
  uint32_t clusterKB = 1;
  uint64_t free = GetFreeSpaceKB(workBuffers.InstallDir, &clusterKB);
  if (freeKB) *freeKB = free == kFreeSpaceUnknown ? 0 : free;
  return uint64_t(clusterKB ? clusterKB : 1) * 1024;
}

// The picture and component of a tree item.
bool ItemPicture(HWND tree, HTREEITEM item, int* picture, unsigned* component) {
  TVITEMW it = {};
  it.mask = TVIF_IMAGE | TVIF_PARAM;
  it.hItem = item;
  // Without texts the wide and narrow items are alike.
  if (!sysApi.SendMessageW(tree, wideApi ? TVM_GETITEMW : TVM_GETITEMA, 0, LPARAM(&it))) return false;
  if (picture) *picture = it.iImage;
  if (component) *component = unsigned(it.lParam);
  return true;
}

void SetItemPicture(HWND tree, HTREEITEM item, int picture) {
  TVITEMW it = {};
  it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  it.hItem = item;
  it.iImage = it.iSelectedImage = picture;
  sysApi.SendMessageW(tree, wideApi ? TVM_SETITEMW : TVM_SETITEMA, 0, LPARAM(&it));
}

HTREEITEM NextItem(HWND tree, HTREEITEM item, WPARAM relation) {
  return HTREEITEM(sysApi.SendMessageW(tree, TVM_GETNEXTITEM, relation, LPARAM(item)));
}

void SetItemLook(HWND tree, HTREEITEM item, bool enable) {
  int picture = 0;
  if (!ItemPicture(tree, item, &picture, nullptr)) return;
  int look = PictureWithLook(picture, enable);
  if (look != picture) SetItemPicture(tree, item, look);
}

// The item takes its own look again; its children follow while it is ticked.
void EnableSubtree(HWND tree, HTREEITEM item) {
  SetItemLook(tree, item, true);
  int picture = 0;
  if (!ItemPicture(tree, item, &picture, nullptr) || picture == PictureUnticked) return;
  for (HTREEITEM child = NextItem(tree, item, TVGN_CHILD); child; child = NextItem(tree, child, TVGN_NEXT))
    EnableSubtree(tree, child);
}

void DisableSubtree(HWND tree, HTREEITEM item) {
  for (HTREEITEM child = NextItem(tree, item, TVGN_CHILD); child; child = NextItem(tree, child, TVGN_NEXT)) {
    SetItemLook(tree, child, false);
    DisableSubtree(tree, child);
  }
}

// Control 1003 (and with description 1002) for the component with the
// selection; emptied for none, or when the texts cannot be had.
void ShowComponentTexts(HWND page, bool selected, unsigned index, bool withDescription = true) {
  qf::format::ComponentRecordView record;
  wchar_t* description = nullptr;
  char16_t figures[kFigureChars] = {};
  if (selected && ReadComponent(index, &record)) {
    if (withDescription) description = CopyOf(record.description);
    uint32_t values[2] = {MegabytesUp(ComponentSize(index, true)), MegabytesUp(ComponentSize(index, false))};
    FormatFigures(figures, kFigureChars, AsText(GetMessageText(14, 5)), values, 2);
  }
  if (withDescription) SetItemRichText(page, ItemDescription, description ? description : L"");
  SetItemRichText(page, ItemFigures, AsWide(figures));
  FreeBytes(description);
}

void ShowFiguresOf(HWND page, HWND tree, HTREEITEM item) {
  unsigned component = 0;
  bool found = item && ItemPicture(tree, item, nullptr, &component);
  ShowComponentTexts(page, found, component);
}

}  // namespace

void SetTreePictureModuleForTests(HINSTANCE module) {
  pictureModule = module;
  if (treePictures) ImageList_Destroy(treePictures);
  treePictures = nullptr;
}

uint64_t ComponentSize(unsigned index, bool tickedOnly) {
  ComponentTreeRef tree = CurrentComponentTree();
  if (index >= tree.count) return 0;
  uint64_t cluster = ClusterBytes(nullptr);
  auto* member = static_cast<bool*>(AllocateBytes(tree.count * sizeof(bool)));
  if (!member) return 0;
  uint64_t bytes = ComponentBytes(CurrentFileTable(), tree, uint16_t(index), tickedOnly, cluster, member);
  FreeBytes(member);
  return bytes;
}

namespace {

// The tree is filled in slices of this many items, the first while the page
// is made and each further one from a timer, which comes only when no other
// message waits: a tree of 65,534 items took 2 s to fill under Wine, and the
// page answers between the slices.
constexpr unsigned kFillSlice = 4000;
constexpr UINT_PTR kFillTimer = 0x51F;

// Where the depth-first fill stands: for each level from the root, the item
// its components go under, the next component to insert there (0 = the level
// is done), whether they are enabled, and the item to expand once the level
// is done (null = none).
struct FillLevel {
  HTREEITEM parent;
  uint16_t next;
  bool enabled;
  HTREEITEM expand;
};
struct TreeFill {
  HWND tree;
  unsigned levels;
  FillLevel level[qf::format::kMaxComponentDepth + 2];
} treeFill;

HTREEITEM InsertComponent(HWND tree, HTREEITEM parentItem, unsigned index, bool chosen, bool enabled,
                          const qf::format::ComponentRecordView& record) {
  wchar_t name[kPathChars];
  size_t n = record.name.length < size_t(kPathChars) - 1 ? record.name.length : size_t(kPathChars) - 1;
  for (size_t i = 0; i < n; ++i) name[i] = wchar_t(record.name.At(i));
  name[n] = 0;
  TVINSERTSTRUCTW insert = {};
  insert.hParent = parentItem;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  insert.item.iImage = insert.item.iSelectedImage = ComponentPicture(chosen, enabled);
  insert.item.lParam = LPARAM(index);
  if (wideApi) {
    insert.item.pszText = name;
    return HTREEITEM(sysApi.SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&insert)));
  }
  // A narrow tree takes its texts in the ANSI code page.
  char narrow[2 * kPathChars];
  ToNarrowInto(narrow, name, sizeof narrow);
  insert.item.pszText = reinterpret_cast<wchar_t*>(narrow);
  return HTREEITEM(sysApi.SendMessageW(tree, TVM_INSERTITEMA, 0, LPARAM(&insert)));
}

void CALLBACK FillTimerProc(HWND tree, UINT, UINT_PTR, DWORD);

// Inserts up to kFillSlice items where the fill stands; a fill that is not
// done asks for its next slice. Each component goes under its parent's item,
// greyed when not enabled or under an unchosen component; an item marked
// expanded is expanded once its children are in.
void FillSlice() {
  TreeFill& f = treeFill;
  HWND tree = f.tree;
  ComponentTreeRef components = CurrentComponentTree();
  sysApi.SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
  for (unsigned done = 0; f.levels && done < kFillSlice;) {
    FillLevel& at = f.level[f.levels - 1];
    qf::format::ComponentRecordView record;
    if (!at.next || at.next >= components.count || !ReadComponent(at.next, &record)) {
      if (at.expand) sysApi.SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(at.expand));
      --f.levels;
      continue;
    }
    const uint16_t index = at.next;
    at.next = components.NextSibling(index);
    const bool chosen = record.flags & qf::format::ComponentChosen;
    HTREEITEM item = InsertComponent(tree, at.parent, index, chosen, at.enabled, record);
    ++done;
    // The validated tree is no deeper than the levels hold.
    if (item && components.FirstChild(index) && f.levels < sizeof f.level / sizeof f.level[0])
      f.level[f.levels++] = {item, components.FirstChild(index), at.enabled && chosen,
                             (record.flags & qf::format::ComponentExpanded) ? item : nullptr};
    else if (item && (record.flags & qf::format::ComponentExpanded))
      sysApi.SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(item));
  }
  sysApi.SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
  if (f.levels)
    SetTimer(tree, kFillTimer, USER_TIMER_MINIMUM, FillTimerProc);
  else
    KillTimer(tree, kFillTimer);
}

void CALLBACK FillTimerProc(HWND tree, UINT, UINT_PTR, DWORD) {
  if (tree != treeFill.tree || !treeFill.levels) {
    KillTimer(tree, kFillTimer);
    return;
  }
  FillSlice();
}

}  // namespace

void SetUpComponentTree(HWND page) {
  if (CurrentComponentTree().count == 0) return;
  HWND tree = GetDlgItem(page, ItemComponentTree);
  if (!tree) return;
  if (!treePictures)
    treePictures = sysApi.ImageList_LoadImageW(pictureModule ? pictureModule : GetModuleHandleW(nullptr),
                                               MAKEINTRESOURCEW(QF_IDB_TREE_PICTURES), 16, 1, RGB(255, 0, 255),
                                               IMAGE_BITMAP, 0);
  if (treePictures) sysApi.SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(treePictures));
  // The boxes are the pictures, not the tree's own check boxes.
  LONG style = sysApi.GetWindowLongW(tree, GWL_STYLE);
  if (style & TVS_CHECKBOXES) sysApi.SetWindowLongW(tree, GWL_STYLE, style & ~LONG(TVS_CHECKBOXES));
  if (treeFill.tree && treeFill.tree != tree) KillTimer(treeFill.tree, kFillTimer);
  treeFill.tree = tree;
  treeFill.levels = 1;
  treeFill.level[0] = {TVI_ROOT, CurrentComponentTree().FirstChild(0), true, nullptr};
  FillSlice();
  if (HTREEITEM first = NextItem(tree, nullptr, TVGN_ROOT))
    sysApi.SendMessageW(tree, TVM_ENSUREVISIBLE, 0, LPARAM(first));
}

void UpdateSpaceDisplay(HWND page) {
  uint64_t freeKB = 0;
  uint64_t cluster = ClusterBytes(&freeKB);
  ComputeEffective();
  uint64_t needed = 0;
  qf::format::FileTable table = CurrentFileTable();
  qf::format::FileRecord record = table.First();
  for (uint32_t i = 0; i < table.Count(); ++i, record = qf::format::FileTable::Next(record)) {
    if (!IsComponentSelected(record.ComponentIndex())) continue;
    uint64_t size = RoundUpToClusters(record.Size(), cluster);
    needed = needed > ~uint64_t(0) - size ? ~uint64_t(0) : needed + size;
  }
  const uint64_t freeMB = freeKB / 1024 + (freeKB % 1024 ? 1 : 0);
  const char16_t* format = AsText(GetMessageText(3, 8));
  char16_t neededText[kFigureChars], freeText[kFigureChars];
  uint32_t neededValue = MegabytesUp(needed);
  uint32_t freeValue = freeMB > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(freeMB);
  FormatFigures(neededText, kFigureChars, format, &neededValue, 1);
  FormatFigures(freeText, kFigureChars, format, &freeValue, 1);

  if (wizardState.currentPageType == PageFolder) {
    SetItemRichText(page, ItemSpaceNeeded, AsWide(neededText));
    SetItemRichText(page, ItemSpaceFree, AsWide(freeText));
  } else if (wizardState.currentPageType == PageFolderAndComponents) {
    wchar_t line[kLineChars];
    size_t length = 0;
    line[0] = 0;
    const wchar_t* parts[] = {GetMessageText(3, 6), L" ", AsWide(neededText), L" / ",
                              GetMessageText(3, 7), L" ", AsWide(freeText)};
    for (const wchar_t* part : parts)
      if (!AppendText(line, kLineChars, &length, part)) break;
    SetItemRichText(page, ItemSpaceLabel, line);
  }
}

INT_PTR OnTreeNotify(HWND page, const NMHDR* notification) {
  HWND tree = notification->hwndFrom;
  const auto* view = reinterpret_cast<const NMTREEVIEWW*>(notification);
  switch (notification->code) {
    case TVN_ITEMEXPANDEDW:
    case TVN_ITEMEXPANDEDA: {
      // The wide and narrow notifications agree in everything read here.
      ComponentTreeRef components = CurrentComponentTree();
      unsigned index = unsigned(view->itemNew.lParam);
      if (index == 0 || index >= components.count) break;
      uint16_t flags = components.Flags(uint16_t(index));
      UINT action = view->action & 0x3;  // TVE_ACTIONMASK: expand, collapse or toggle
      if (action == TVE_COLLAPSE) components.SetFlags(uint16_t(index), flags & ~qf::format::ComponentExpanded);
      if (action == TVE_EXPAND) components.SetFlags(uint16_t(index), flags | qf::format::ComponentExpanded);
      break;
    }
    case TVN_SELCHANGEDW:
    case TVN_SELCHANGEDA:
      ShowFiguresOf(page, tree, view->itemNew.hItem);
      break;
    case NM_CLICK: {
      // Where the mouse was when the click was posted.
      DWORD position = GetMessagePos();
      TVHITTESTINFO hit = {};
      hit.pt.x = short(LOWORD(position));
      hit.pt.y = short(HIWORD(position));
      ScreenToClient(tree, &hit.pt);
      HTREEITEM item = HTREEITEM(sysApi.SendMessageW(tree, TVM_HITTEST, 0, LPARAM(&hit)));
      if (item && (hit.flags & TVHT_ONITEMICON)) {
        int picture = 0;
        unsigned index = 0;
        ComponentTreeRef components = CurrentComponentTree();
        if (!ItemPicture(tree, item, &picture, &index) || picture >= PictureGreyed || index == 0 ||
            index >= components.count)
          break;
        uint16_t flags = components.Flags(uint16_t(index)) ^ qf::format::ComponentChosen;
        components.SetFlags(uint16_t(index), flags);
        const bool chosen = flags & qf::format::ComponentChosen;
        SetItemPicture(tree, item, ComponentPicture(chosen, true));
        if (chosen)
          EnableSubtree(tree, item);
        else
          DisableSubtree(tree, item);
        UpdateSpaceDisplay(page);
        ShowComponentTexts(page, true, index, false);
      } else if (!(hit.flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON))) {
        sysApi.SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, 0);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

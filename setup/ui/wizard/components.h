// The component tree of the folder pages (types 3 and 14): which components
// are chosen, the tree control with its pictures, the size figures of a
// component and the disk space texts. The choices live in the loaded
// ComponentTree of each language (flags changed in place), so the tree shows
// the same ticks and expansions whenever the page is created again.
#pragma once
#include <windows.h>
// After windows.h:
#include <commctrl.h>

#include <cstdint>

// Ids of the controls the component tree and the disk space texts use.
enum ComponentControlId : int {
  ItemComponentTree = 1138,
  ItemDescription = 1002,    // description of the component with the selection
  ItemFigures = 1003,        // its figures (message 14/5)
  ItemSpaceNeeded = 1016,    // type 3: the needed figure
  ItemSpaceLabel = 1017,     // type 3: label of the needed figure; type 14: the whole disk space line
  ItemSpaceFreeLabel = 1018, // type 3: label of the available figure
  ItemSpaceFree = 1019,      // type 3: the available figure
};

// Bytes of the files of component index and everything below it on the
// install folder's volume, each file rounded up to whole clusters; with
// tickedOnly only the chosen part (an unchosen component counts 0).
uint64_t ComponentSize(unsigned index, bool tickedOnly);

// The tree of the page's control 1138 from the current language's
// ComponentTree, with the picture list; nothing without a tree. Components
// go in depth first, greyed when under an unchosen component, and the items
// marked expanded are expanded. A large tree is filled in slices: the first
// here, the others from a timer of the tree between the page's messages.
void SetUpComponentTree(HWND page);

// The disk space texts of page types 3 and 14 for the current choices.
void UpdateSpaceDisplay(HWND page);

// WM_NOTIFY from the tree: expansion kept in the flags, the description and
// figures of the selected component, a click on the box picture toggling.
// Answers the dialog result (always 0: the tree's own handling goes on).
INT_PTR OnTreeNotify(HWND page, const NMHDR* notification);

// Where the tree pictures (bitmap 158) come from; null: the program itself.
void SetTreePictureModuleForTests(HINSTANCE module);

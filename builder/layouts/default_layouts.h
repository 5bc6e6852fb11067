// The default look of the wizard: the frame (wizard size, font, button bar)
// and one page layout for every page type, which a project gets unless it
// sets its own, page by page. All positions are pixels at 96 dots per inch in
// the client area of the window a control belongs to (page area, banner,
// button bar), on a grid of 4 so that they stay whole when the wizard is
// scaled by 125 to 200 per cent.
//
// The look: a white page under a white banner 64 high with an etched line
// under it; the title (24, 12) bold at 12 points, the subtitle (24, 36), and
// the banner picture (bitmap 2) at the right; the welcome and finish pages
// have instead a left panel 200 wide with its picture (bitmap 1) and the
// title, bold at 14 points, in a box of three lines at the top right. The
// button bar is 48 high in the system's dialog colour with a separator line.
//
// Controls each page type carries (1046/1047 are the banner's title and
// subtitle, 1000 to 1003 the page's standard texts; "box" is an editable,
// scrolling rich text, every other text a label-like rich text):
//   0 Welcome              left panel, no subtitle; 1000-1003 texts
//   1 Information          1000 intro, 1002 box with the information, 1003 closing line; no 1001,
//                          because message 1/3 is also the caption of Next
//   2 Licence              1000 intro, 1001 box with the licence, 1002/1003 radio buttons accept/decline
//   3 Folder               1000-1003 texts, 1004 folder edit, 1005 browse button, 1017/1016 space
//                          needed (label, figure), 1018/1019 space available; with a component tree
//                          also 1138 tree, where 1002 shows the description and 1003 the figures
//   4 Ready                1000 intro, 1001 box with the summary, 1002/1003 texts
//   5 Progress             1001 text, 1000 label and 1008 file name, 1009 progress bar, 1010 percentage;
//                          no 1002/1003, as messages 5/4 and 5/5 are the download phase's texts
//   6 Finish               left panel, no subtitle; 1000-1003 texts, 1014 run button, 1015 launch
//                          check box
//   7, 8, 9, 11            banner only (those types have no page procedure)
//   10 LanguageChoice      1000 intro, 1021.. one radio button per language, 1001 text
//   12 UserInfo            1000 intro, 1001 label and 1028 name edit, 1002 label and 1029 company edit,
//                          1003 text
//   13 Notice              1000 intro, 1001 box with the notice, 1002 closing line
//   14 FolderAndComponents 1000 intro, 1004/1005 folder, 1138 tree (at least five rows), 1002
//                          description, 1003 figures, 1017 the one-line disk space text, 1001 text
// The button bar carries 1045 Back, 1 Next (the default button) and 2 Cancel.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <string>

#include "format/bytes_write.h"
#include "format/layout_write.h"

namespace qf::builder {

// The wizard size the default layouts are drawn for, and the smallest one
// they still fit (with the default button bar; a taller bar needs as many
// more pixels of height).
constexpr int32_t kDefaultWizardWidth = 600;
constexpr int32_t kDefaultWizardHeight = 448;
constexpr int32_t kDefaultButtonBarHeight = 48;
constexpr int32_t kMinimumWizardWidth = 500;
constexpr int32_t kMinimumWizardHeight = 420;
// The buttons of the bar: at least this size, all as wide as the widest
// caption with 10 pixels on either side.
constexpr int32_t kMinimumButtonWidth = 80;
constexpr int32_t kButtonHeight = 24;
// The numbers in PageBitmaps of the default pictures: the left panel's of
// the welcome and finish pages, and the banner's of the other pages.
constexpr uint32_t kDefaultPanelBitmap = 1;
constexpr uint32_t kDefaultBannerBitmap = 2;

struct DefaultLayoutOptions {
  int32_t wizardWidth = kDefaultWizardWidth;          // pixels, at least kMinimumWizardWidth
  int32_t wizardHeight = kDefaultWizardHeight;        // pixels, see kMinimumWizardHeight
  int32_t buttonBarHeight = kDefaultButtonBarHeight;  // pixels, 40 to 80
  int languageCount = 16;                             // radio buttons on the language page, 1 to 16
  bool folderPageTree = false;                        // the folder page (type 3) shows the component tree too
  int32_t buttonWidth = kMinimumButtonWidth;          // pixels, at least kMinimumButtonWidth
  uint32_t panelBitmap = kDefaultPanelBitmap;         // PageBitmaps number of the left panel's picture; 0 = none
  uint32_t bannerBitmap = kDefaultBannerBitmap;       // PageBitmaps number of the banner's picture; 0 = none
};

// The width of the bar's buttons for these captions (any language): the
// widest caption's estimated width + 20, rounded up to the grid, at least
// kMinimumButtonWidth.
int32_t DefaultButtonWidth(const std::vector<std::u16string>& captions);

// The frame that goes with the layouts: the SetupHeader settings of the wizard.
struct DefaultWizardFrame {
  int32_t wizardWidth = 0;          // pixels
  int32_t wizardHeight = 0;         // pixels
  format::LogFontModel wizardFont;  // "Segoe UI" 9 points; the setup takes Tahoma where it is missing
  uint32_t buttonBarColor = 0;      // COLORREF; kNoColor = the system's dialog colour
  int32_t buttonBarHeight = 0;      // pixels
  bool buttonBarSeparator = false;  // Flags2 bit 0: etched line along the bar's top edge
  std::vector<format::ControlRecord> buttonBarControls;  // Back, Next, Cancel
};

// Both throw std::invalid_argument when the options are out of range.
DefaultWizardFrame DefaultFrame(const DefaultLayoutOptions& options = {});
// One layout for each page type 0..14; every entry is set.
std::array<std::optional<format::PageLayoutModel>, format::kPageTypeCount> DefaultPageLayouts(
    const DefaultLayoutOptions& options = {});

// The default pictures as .bmp files (drawn at build time by pictures.py):
// the left panel's, 200 x 400, and the banner's, 52 x 48 with the picture in
// its left 48 columns.
extern const unsigned char kDefaultPanelPicture[];
extern const unsigned long kDefaultPanelPictureSize;
extern const unsigned char kDefaultBannerPicture[];
extern const unsigned long kDefaultBannerPictureSize;

}  // namespace qf::builder

// The SetupHeader record, the body of chunk 0x1435: the settings of the setup
// that are the same in every language, the behaviour flags, and the offsets of
// the 15 page layouts. Plain C++ for the runtime.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/bytes.h"
#include "format/layout.h"

namespace qf::format {

// Every page has a type 0..14 (kPageTypeCount, layout.h); one layout per type.
inline constexpr unsigned kMaxPageType = kPageTypeCount - 1;

// Field offsets from the first byte of the body. An offset field is a u32
// position relative to the body start, 0 meaning absent.
namespace SetupHeaderOffset {
enum : size_t {
  Flags = 0,                    // u32 HeaderFlags
  BackdropColor1 = 4,           // u32 0x00BBGGRR: backdrop colour, gradient start
  BackdropColor2 = 8,           // u32 0x00BBGGRR: gradient end
  WizardWidth = 12,             // i32 pixels: width of the wizard area (pages, banner, button bar)
  WizardHeight = 16,            // i32 pixels: height of the wizard area
  Flags2 = 20,                  // u32 HeaderFlags2
  WizardFont = 24,              // 92 bytes: a LOGFONTW, the font of the wizard and its controls
  ButtonBarColor = 116,         // u32 0x00BBGGRR: button bar background; 0xFFFFFFFF = none of its own
  ButtonBarHeight = 120,        // i32 pixels: height of the button bar
  ButtonBarControlCount = 124,  // i32: number of control records of the button bar
  ButtonBarControls = 128,      // offset: the first of ButtonBarControlCount 32-byte control records
  InstalledKeyRoot = 132,       // u32 registry root value (0x80000002 local machine); 0 = no installed test
  InstalledKeyPath = 136,       // offset: text, key path under InstalledKeyRoot
  RequiredFile = 140,           // offset: text, path with variables that must exist before installing
  DownloadBase = 144,           // offset: text put in front of "%s%d.bin" names of external data files
  IntegrityData = 148,          // 10 bytes of the integrity mechanism; ignored
  PageLayouts = 158,            // 15 x offset: the PageLayout record of page types 0..14, 0 = none
  FixedPartEnd = 218,           // the variable part (texts and records) starts here
};
}
inline constexpr size_t kSetupHeaderFixedSize = SetupHeaderOffset::FixedPartEnd;

// `Flags` (offset 0).
namespace HeaderFlags {
enum : uint32_t {
  RemoveOtherLanguageVersions = 0x1,  // run the uninstallers registered for the other languages ("/X") first
  FullScreenBackdrop = 0x2,  // full-screen main window with backdrop; wizard in a centred frame (dialog 113)
  BackdropGradient = 0x4,    // gradient from BackdropColor1 to BackdropColor2 instead of a plain fill
  BackdropMaximized = 0x8,   // the full-screen main window is created maximised
  BackdropFramed = 0x10,     // the full-screen main window has a caption and a sizing frame
  BackdropImageStretch = 0x20,      // the backdrop bitmap is stretched over the window
  BackdropImageTile = 0x40,         // the backdrop bitmap is tiled (wins over stretch)
  BackdropImageCenterX = 0x100,     // the bitmap is centred horizontally
  BackdropImageRight = 0x200,       // the bitmap is aligned right (wins over centre)
  BackdropImageCenterY = 0x1000,    // the bitmap is centred vertically
  BackdropImageBottom = 0x2000,     // the bitmap is aligned to the bottom (wins over centre)
  SilentInstall = 0x4000,           // install without wizard unless /V; the loader then clears this bit
  AskRestartWhenSilent = 0x8000,    // a silent install still asks about a needed restart
  RemovePreviousVersion = 0x10000,  // run this language's registered uninstaller ("/X /S") first
};
}

// `Flags2` (offset 20).
namespace HeaderFlags2 {
enum : uint32_t {
  ButtonBarSeparator = 0x1,  // a 2-pixel separator line along the top edge of the button bar
  ThemedControls = 0x2,      // controls are themed; clear: visual styles only for the non-client area
};
}

// A view over a validated SetupHeader body, read in place.
struct SetupHeader {
  const uint8_t* body = nullptr;  // first byte of the body
  size_t size = 0;                // bytes in the body

  uint32_t U32(size_t at) const { return LoadU32(body + at); }
  int32_t I32(size_t at) const { return int32_t(LoadU32(body + at)); }

  uint32_t Flags() const { return U32(SetupHeaderOffset::Flags); }
  uint32_t BackdropColor1() const { return U32(SetupHeaderOffset::BackdropColor1); }
  uint32_t BackdropColor2() const { return U32(SetupHeaderOffset::BackdropColor2); }
  int32_t WizardWidth() const { return I32(SetupHeaderOffset::WizardWidth); }
  int32_t WizardHeight() const { return I32(SetupHeaderOffset::WizardHeight); }
  uint32_t Flags2() const { return U32(SetupHeaderOffset::Flags2); }
  // The LOGFONTW of the wizard (kLogFontSize bytes at WizardFont).
  LogFontView WizardFont() const {
    ByteView v(body, size);
    v.pos = SetupHeaderOffset::WizardFont;
    LogFontView f;
    ReadLogFont(v, f);
    return f;
  }
  uint32_t ButtonBarColor() const { return U32(SetupHeaderOffset::ButtonBarColor); }
  int32_t ButtonBarHeight() const { return I32(SetupHeaderOffset::ButtonBarHeight); }
  int32_t ButtonBarControlCount() const { return I32(SetupHeaderOffset::ButtonBarControlCount); }
  // Offset of the first button bar control record (0 when there are none).
  uint32_t ButtonBarControls() const { return U32(SetupHeaderOffset::ButtonBarControls); }
  uint32_t InstalledKeyRoot() const { return U32(SetupHeaderOffset::InstalledKeyRoot); }
  Utf16Text InstalledKeyPath() const { return Text(SetupHeaderOffset::InstalledKeyPath); }
  Utf16Text RequiredFile() const { return Text(SetupHeaderOffset::RequiredFile); }
  Utf16Text DownloadBase() const { return Text(SetupHeaderOffset::DownloadBase); }
  // Offset of the layout record of a page type (0..14), 0 when there is none.
  uint32_t PageLayoutOffset(unsigned type) const {
    return U32(SetupHeaderOffset::PageLayouts + 4 * size_t(type));
  }

  // The text an offset field names (bytes == nullptr when absent).
  Utf16Text Text(size_t field) const {
    Utf16Text t;
    TextAtOffset(body, size, U32(field), &t);
    return t;
  }
};

// Checks the whole body: the fixed part is present; every text field names a
// zero-terminated text inside the body; the button bar control records lie
// inside the body (a negative count is refused); every page layout lies
// inside the body with both of its control lists (ViewPageLayout, layout.h).
Validation ValidateSetupHeader(const uint8_t* body, size_t size);

// The page type has a layout record (type 0..14 and a non-zero offset).
bool HeaderHasLayoutFor(const SetupHeader& header, unsigned pageType);

}  // namespace qf::format

// Page layouts, control records and page bitmaps: the records that give every
// wizard page its colours, bitmaps and controls, and the bitmaps they name.
//
// A PageLayout lies in the setup header's variable part, where the header's
// PageLayouts entry for its page type points; its ControlRecords lie wherever
// its two offsets say, counted from the first byte of the layout itself. The
// button bar's ControlRecords are reached from the header in the same way.
// PageBitmaps is a chunk body of its own: a table of offsets, then packed
// device-independent bitmaps.
//
// Readers here take the span that holds the records (the header body, or any
// span with the record at a given offset), check that everything the record
// points to lies inside it, and hand out in-place views. No exceptions, no
// standard containers: this half is linked into the runtime.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/bytes.h"

namespace qf::format {

// Colour value meaning "this part has no colour of its own" (COLORREF fields
// are 0x00BBGGRR otherwise).
constexpr uint32_t kNoColor = 0xFFFFFFFF;

// Number of page types, 0 to 14; the header has one layout entry for each.
constexpr uint32_t kPageTypeCount = 15;

// ---------------------------------------------------------------------------
// ControlRecord: one control of a page, the banner or the button bar.

constexpr size_t kControlRecordSize = 32;

// Kind of a ControlRecord: the window class the control is created with.
// Kinds 3 to 6 all create a "BUTTON"; its Style makes it a push button, check
// box, radio button or group box, and the builder writes the kind that
// matches the style. Any other kind creates no window.
enum ControlKind : uint16_t {
  ControlKindStatic = 1,        // "STATIC"
  ControlKindEdit = 2,          // "EDIT"
  ControlKindPushButton = 3,    // "BUTTON", a push button
  ControlKindCheckBox = 4,      // "BUTTON", a check box
  ControlKindRadioButton = 5,   // "BUTTON", a radio button
  ControlKindGroupBox = 6,      // "BUTTON", a group box
  ControlKindProgressBar = 12,  // "msctls_progress32"
  ControlKindRichText = 15,     // a rich text control; the wizard picks the RichEdit class
  ControlKindTreeView = 16,     // "SysTreeView32"
};

// Flags of a ControlRecord.
enum ControlRecordFlags : uint32_t {
  // Rich text only: editable look (background EditColor, text can be selected
  // and focused). Clear: label look (background PageColor, no visible
  // selection, never takes the focus).
  RichTextEditable = 0x1,
};

struct ControlRecord {
  uint16_t Kind = 0;     // control class, a ControlKind
  uint16_t Id = 0;       // control identifier within its parent window
  uint32_t Style = 0;    // window style (WS_... and class styles), used as given
  uint32_t ExStyle = 0;  // extended window style (WS_EX_...), used as given
  uint32_t Flags = 0;    // ControlRecordFlags
  int32_t Left = 0;      // left edge, pixels in the parent's client area
  int32_t Top = 0;       // top edge, pixels in the parent's client area
  int32_t Right = 0;     // right edge, pixels; the width is Right - Left
  int32_t Bottom = 0;    // bottom edge, pixels; the height is Bottom - Top

  bool operator==(const ControlRecord&) const = default;
};

// Reads the 32 bytes at p, which the caller has checked to be there.
ControlRecord ReadControlRecord(const uint8_t* p);

// Consecutive ControlRecords that have been checked to lie inside their span.
struct ControlRecordList {
  const uint8_t* first = nullptr;  // first byte of the first record
  uint32_t count = 0;              // number of records

  ControlRecord At(uint32_t i) const { return ReadControlRecord(first + size_t(i) * kControlRecordSize); }
};

// ---------------------------------------------------------------------------
// PageLayout: the look and the controls of one page type.

constexpr size_t kPageLayoutHeadSize = 56;

// Flags of a PageLayout: how the left panel and the banner are decorated.
// Other bits have no effect.
enum PageLayoutFlags : uint32_t {
  LeftPanelEtchedLine = 0x10,      // etched vertical line, 2 pixels wide, along the panel's right edge
  LeftPanelBitmapCentered = 0x20,  // panel bitmap centred in the panel (else at its top-left corner)
  LeftPanelBitmapFramed = 0x40,    // panel bitmap drawn with a 1-pixel sunken frame
  BannerEtchedLine = 0x100,        // etched horizontal line, 2 pixels high, along the banner's bottom edge
  BannerBitmapCentered = 0x200,    // banner bitmap centred vertically, with the same inset from the side
  BannerBitmapFramed = 0x400,      // banner bitmap drawn with a 1-pixel sunken frame
  BannerBitmapRight = 0x800,       // banner bitmap at the right end of the banner (else at the left)
};

// The 56-byte head of a PageLayout. Colours are COLORREF (0x00BBGGRR);
// kNoColor means the part has no colour of its own.
struct PageLayout {
  uint32_t Flags = 0;                 // PageLayoutFlags
  uint32_t PageColor = kNoColor;      // page area and label-like rich text background; none: button face
  uint32_t PageTextColor = kNoColor;  // text of the page's statics, buttons and rich text; none: unchanged
  uint32_t EditColor = kNoColor;  // edits and editable rich text; none: window colour, rich text unchanged
  int32_t LeftPanelWidth = 0;     // left panel width, pixels; 0 = no panel; also the page area's x
  uint32_t LeftPanelColor = kNoColor;   // left panel background; none: button face
  uint32_t LeftPanelBitmap = 0;         // bitmap number in PageBitmaps; 0 = none
  int32_t BannerHeight = 0;             // banner height, pixels; 0 = no banner; also the page area's y
  uint32_t BannerColor = kNoColor;      // banner background; none: button face
  uint32_t BannerTextColor = kNoColor;  // text of the banner's controls; none: unchanged
  uint32_t BannerBitmap = 0;            // bitmap number in PageBitmaps; 0 = none
  uint16_t PageControlCount = 0;        // number of ControlRecords of the page area
  uint16_t BannerControlCount = 0;      // number of ControlRecords of the banner
  uint32_t PageControls = 0;            // page area's ControlRecords: bytes from the layout's first byte
  uint32_t BannerControls = 0;          // banner's ControlRecords: bytes from the layout's first byte

  bool operator==(const PageLayout&) const = default;
};

// Reads the 56-byte head at p, which the caller has checked to be there.
PageLayout ReadPageLayout(const uint8_t* p);

// A checked PageLayout: its head and both control lists.
struct PageLayoutView {
  const uint8_t* record = nullptr;   // first byte of the layout
  PageLayout head;                   // the fields of the head
  ControlRecordList pageControls;    // PageControlCount records of the page area
  ControlRecordList bannerControls;  // BannerControlCount records of the banner
};

// What is wrong with a layout or control list; None when it is sound.
enum class LayoutFault : uint8_t {
  None,
  HeadPastEnd,            // the 56-byte head does not fit in the span
  PageControlsPastEnd,    // the page area's records run past the end of the span
  BannerControlsPastEnd,  // the banner's records run past the end of the span
  ControlsPastEnd,        // a control list (the button bar's) runs past the end of the span
};

// A short English description of the fault, for messages.
const char* LayoutFaultText(LayoutFault fault);

// Checks count ControlRecords at offset within body and, when they fit, sets
// *out (which may be null). A count of 0 fits at any offset.
LayoutFault ViewControlRecords(ByteView body, uint64_t offset, uint64_t count, ControlRecordList* out);

// Checks the PageLayout at offset within body (its head and both control
// lists, whose offsets count from offset) and, when sound, sets *out (which
// may be null). Unknown control kinds and flag bits are not faults: the
// wizard simply creates no window for them.
LayoutFault ViewPageLayout(ByteView body, uint64_t offset, PageLayoutView* out);
inline LayoutFault ValidatePageLayout(ByteView body, uint64_t offset) {
  return ViewPageLayout(body, offset, nullptr);
}

// ---------------------------------------------------------------------------
// PageBitmaps: the bitmaps that layouts name by number.
//
// The body starts with a table of u32 entries: the entry at byte 4 * n holds
// the offset, from the start of the body, of bitmap number n (n >= 1); 0
// means bitmap n does not exist. Entry 0 is never used (number 0 means "no
// bitmap"); the table ends where the first bitmap begins. Each bitmap is a
// packed device-independent bitmap: a 40-byte BITMAPINFOHEADER, its colour
// table, then the pixel rows.

constexpr size_t kBitmapInfoHeaderSize = 40;

// Compression values a packed bitmap may carry.
enum BitmapCompression : uint32_t {
  BitmapRgb = 0,   // BI_RGB: uncompressed rows, each padded to 4 bytes
  BitmapRle8 = 1,  // BI_RLE8: run-length coded, 8 bits per pixel, biSizeImage bytes
  BitmapRle4 = 2,  // BI_RLE4: run-length coded, 4 bits per pixel, biSizeImage bytes
};

// A checked packed bitmap, in place.
struct PackedDib {
  const uint8_t* header = nullptr;  // the BITMAPINFOHEADER: what GDI takes as the BITMAPINFO
  const uint8_t* pixels = nullptr;  // the first pixel row (after the colour table)
  int32_t Width = 0;                // width in pixels, above 0
  int32_t Height = 0;               // height in pixels; negative for rows stored top first
  uint16_t BitCount = 0;            // bits per pixel: 1, 4, 8, 16, 24 or 32
  uint32_t Compression = 0;         // a BitmapCompression
  uint32_t ColorCount = 0;          // entries of 4 bytes in the colour table
  uint32_t PixelBytes = 0;          // bytes of pixel data
  uint32_t TotalBytes = 0;          // bytes from the header to the end of the pixel data
};

enum class BitmapFault : uint8_t {
  None,
  EntryInsideTable,   // a table entry points into the table itself
  OffsetPastEnd,      // a table entry points past the end of the body
  HeaderPastEnd,      // the 40-byte header does not fit
  HeaderSize,         // biSize is not 40
  Planes,             // biPlanes is not 1
  BitCount,           // bits per pixel other than 1, 4, 8, 16, 24, 32
  Compression,        // compression other than BI_RGB, or RLE with the wrong depth or top-down rows
  Dimensions,         // width not above 0, or height 0
  ColorTablePastEnd,  // the colour table runs past the end
  PixelsPastEnd,      // the pixel rows run past the end (or RLE data without its size)
};

// A short English description of the fault, for messages.
const char* BitmapFaultText(BitmapFault fault);

// Checks the packed bitmap at offset within span and, when sound, sets *out
// (which may be null).
BitmapFault ViewPackedDib(ByteView span, uint64_t offset, PackedDib* out);

// A checked PageBitmaps body.
struct PageBitmapsView {
  ByteView body;            // the whole body
  uint32_t entryCount = 0;  // table entries, entry 0 included: bitmap numbers run 1..entryCount-1

  // The bitmap with that number; false when the number is 0, beyond the
  // table or its entry is 0 (a layout then draws no bitmap).
  bool Find(uint32_t number, PackedDib* out) const;
};

// Checks the table and every bitmap it names; sets *out (which may be null)
// when the body is sound. An empty body holds no bitmaps. When a fault is
// found and faultNumber is not null, it receives the bitmap number at fault.
BitmapFault ViewPageBitmaps(ByteView body, PageBitmapsView* out, uint32_t* faultNumber = nullptr);
inline BitmapFault ValidatePageBitmaps(ByteView body) {
  return ViewPageBitmaps(body, nullptr);
}
// The same check in the form the package loader uses for every body: the
// fault text and the offset of the table entry of the bitmap at fault.
Validation ValidatePageBitmaps(const uint8_t* body, size_t size);

}  // namespace qf::format

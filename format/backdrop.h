// The backdrop chunks: BackdropSizes (0x1444), which chooses one of the
// BackdropBitmap chunks (0x1437) that follow it; the bitmap itself, a complete
// bitmap file image; BackdropTitle (0x1438), a zero-terminated UTF-16 text;
// and BackdropTitleStyle (0x143D), the title's colours, alignment and font.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/bytes.h"
#include "format/layout.h"  // PackedDib: the bitmap information and pixels inside the file image

namespace qf::format {

// Faults of the backdrop checks (compare Validation::fault with these; faults
// inside the bitmap information are BitmapFaultText's phrases).
namespace BackdropFault {
inline constexpr char SizesNoCount[] = "BackdropSizes body has no count";
inline constexpr char SizesNegative[] = "BackdropSizes count is negative";
inline constexpr char SizesPastEnd[] = "BackdropSizes pairs run past the end of the body";
inline constexpr char SizesTrailing[] = "BackdropSizes body has bytes after its last pair";
inline constexpr char NotBitmapFile[] = "BackdropBitmap does not start with a bitmap file header (\"BM\")";
inline constexpr char TopDown[] = "BackdropBitmap is stored top-down; the backdrop takes bottom-up bitmaps";
inline constexpr char PixelOffsetMismatch[] =
    "BackdropBitmap pixel offset does not point right after the colour table";
inline constexpr char TitlePastEnd[] = "BackdropTitle has no terminator inside the body";
inline constexpr char StyleTruncated[] = "BackdropTitleStyle body is shorter than its 104 bytes";
inline constexpr char FaceNotTerminated[] = "BackdropTitleStyle font face name has no terminator";
}  // namespace BackdropFault

// ---- BackdropSizes -------------------------------------------------------------
// i32 count, then count pairs of i32 width, i32 height (pixels): the screen
// sizes for which a BackdropBitmap exists, in the order of the 0x1437 chunks
// that follow.
constexpr size_t kBackdropSizesHeaderSize = 4;  // the count
constexpr size_t kBackdropSizeEntrySize = 8;    // one width, height pair

struct BackdropSizes {
  const uint8_t* body = nullptr;  // a validated body

  int32_t Count() const { return int32_t(LoadU32(body)); }
  int32_t Width(int32_t i) const { return int32_t(LoadU32(body + 4 + 8 * size_t(i))); }
  int32_t Height(int32_t i) const { return int32_t(LoadU32(body + 8 + 8 * size_t(i))); }
};

// The count is not negative and exactly count pairs follow it.
Validation ValidateBackdropSizes(const uint8_t* body, size_t size);

// The position (among the BackdropBitmap chunks that follow BackdropSizes) of
// the bitmap to load for a screen of screenWidth x screenHeight, or -1 when the
// body lists no size. The sizes are walked in order: one equal to the screen
// is chosen at once; the first is taken when nothing is chosen yet; one smaller
// than the screen in both directions replaces the chosen one only when it is
// larger than it in both; any other replaces it when it is smaller than it in
// both, or when the chosen one is smaller than the screen in both.
int32_t ChooseBackdropBitmap(const BackdropSizes& sizes, int32_t screenWidth, int32_t screenHeight);

// ---- BackdropBitmap -------------------------------------------------------------
// A bitmap file image: the 14-byte file header ("BM", u32 file size, u32
// reserved, u32 pixel offset), then a packed bitmap (PackedDib: 40-byte
// BITMAPINFOHEADER, colour table, pixel rows) whose rows are stored bottom-up.
constexpr size_t kBitmapFileHeaderSize = 14;
constexpr size_t kBitmapFilePixelOffsetField = 10;  // u32: file offset of the pixel data

// Checks the whole image: the file header, the packed bitmap inside the body
// (header size, dimensions, depth, colour table and pixel data; ViewPackedDib),
// positive height, and the file header's pixel offset right after the colour
// table, so that every reader finds the pixels at the same place. Bytes after
// the pixel data are allowed. On success *out (when given) describes the
// bitmap; its header is what GDI takes as the BITMAPINFO.
Validation ValidateBackdropBitmap(const uint8_t* body, size_t size, PackedDib* out = nullptr);

// ---- BackdropTitle ----------------------------------------------------------------
// Checks that the body holds a terminated UTF-16 text and reads it.
Validation ReadBackdropTitle(const uint8_t* body, size_t size, Utf16Text& title);

// ---- BackdropTitleStyle ------------------------------------------------------------
// u32 shadowColor, u32 textColor, u32 rightAligned, LOGFONTW (92 bytes).
constexpr size_t kBackdropTitleStyleSize = 12 + kLogFontSize;

struct BackdropTitleStyleView {
  uint32_t shadowColor = 0;   // colour of the shadow copy of the title, 0x00BBGGRR
  uint32_t textColor = 0;     // colour of the title, 0x00BBGGRR
  uint32_t rightAligned = 0;  // non-zero: the title is aligned to the right edge
  LogFontView font;           // font of the title
};

// Checks the body (at least the record's 104 bytes, the face name terminated,
// as the font call expects) and reads it.
Validation ReadBackdropTitleStyle(const uint8_t* body, size_t size, BackdropTitleStyleView& out);

}  // namespace qf::format

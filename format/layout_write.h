// Writers and decoders of page layouts, control records and page bitmaps for
// the builder, `qfpack inspect` and the tests. The models are plain records
// with standard types; the encoders append the little-endian fields one by
// one, the decoders go through the readers of layout.h and throw
// LayoutFormatError, naming what is wrong and where, on malformed input.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "format/bytes_write.h"
#include "format/layout.h"

namespace qf::format {

// What the layout decoders and encoders throw; a FormatError like every
// decoder's, so callers may catch either.
struct LayoutFormatError : FormatError {
  using FormatError::FormatError;
};

// One page type's layout. The fields mean what they mean in PageLayout; the
// control counts and offsets are implied by the two lists.
struct PageLayoutModel {
  uint32_t Flags = 0;                         // PageLayoutFlags
  uint32_t PageColor = kNoColor;              // page area background (COLORREF); kNoColor = button face
  uint32_t PageTextColor = kNoColor;          // page text colour; kNoColor = unchanged
  uint32_t EditColor = kNoColor;              // edit background; kNoColor = system default
  int32_t LeftPanelWidth = 0;                 // pixels; 0 = no left panel
  uint32_t LeftPanelColor = kNoColor;         // left panel background; kNoColor = button face
  uint32_t LeftPanelBitmap = 0;               // bitmap number in PageBitmaps; 0 = none
  int32_t BannerHeight = 0;                   // pixels; 0 = no banner
  uint32_t BannerColor = kNoColor;            // banner background; kNoColor = button face
  uint32_t BannerTextColor = kNoColor;        // banner text colour; kNoColor = unchanged
  uint32_t BannerBitmap = 0;                  // bitmap number in PageBitmaps; 0 = none
  std::vector<ControlRecord> PageControls;    // controls of the page area, in creation (tab) order
  std::vector<ControlRecord> BannerControls;  // controls of the banner, in creation order

  bool operator==(const PageLayoutModel&) const = default;
};

// The layout as a self-contained record: the head, the page controls right
// after it, the banner controls after them. Its offsets count from its own
// first byte, so the bytes may be placed anywhere in the header's variable
// part. An empty control list is written with offset 0.
Bytes EncodePageLayout(const PageLayoutModel& model);
// The layout at offset within body (offsets inside it count from offset).
PageLayoutModel DecodePageLayout(ByteView body, uint64_t offset);

void AppendControlRecord(Bytes& out, const ControlRecord& record);
Bytes EncodeControlRecords(const std::vector<ControlRecord>& records);
std::vector<ControlRecord> DecodeControlRecords(ByteView body, uint64_t offset, uint64_t count);

// The bitmaps that layouts name by number.
struct PageBitmapsModel {
  // Bitmaps[n - 1] is the packed bitmap (BITMAPINFOHEADER, colour table,
  // pixel rows) of bitmap number n; an empty entry means no bitmap n.
  std::vector<Bytes> Bitmaps;

  bool operator==(const PageBitmapsModel&) const = default;
};

// The table, then each bitmap once (identical bitmaps share their bytes),
// each starting on a 4-byte boundary. Throws when a bitmap is not a sound
// packed bitmap or has bytes after its pixel rows.
Bytes EncodePageBitmaps(const PageBitmapsModel& model);
PageBitmapsModel DecodePageBitmaps(ByteView body);

// The packed bitmap of a .bmp file: the file header is dropped and a
// BITMAPV4HEADER or BITMAPV5HEADER, or BI_BITFIELDS with the standard masks,
// is rewritten to the plain 40-byte BI_RGB form the wizard draws. `what`
// names the file in messages.
Bytes PackedDibFromBmpFile(const Bytes& file, const std::string& what);

// Names for `qfpack inspect`: the kind's enumerator name without its
// prefix ("RichText"), or "Kind<n>" for a kind that creates no window; the
// documented names of the set flag bits, unknown bits as one hex value.
std::string ControlKindName(uint16_t kind);
std::vector<std::string> PageLayoutFlagNames(uint32_t flags);

}  // namespace qf::format

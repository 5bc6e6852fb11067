// Readers of page layouts, control records and page bitmaps. All sizes are
// computed in 64 bits, so offsets and counts near the top of their range are
// refused instead of wrapping around into the span.
#include "format/layout.h"

namespace qf::format {

namespace {

int32_t LoadI32(const uint8_t* p) {
  return int32_t(LoadU32(p));
}

// True when [offset, offset + bytes) lies inside a span of size bytes.
bool Fits(uint64_t size, uint64_t offset, uint64_t bytes) {
  // Subtracting after the first comparison avoids offset + bytes, which could wrap. With size 100
  // and offset 90, 10 bytes fit and 11 do not.
  return offset <= size && bytes <= size - offset;
}

}  // namespace

// Decodes 32 bytes field by field, without a bounds check. The caller must know that the whole
// record is inside its data, as ViewControlRecords establishes for a list.
ControlRecord ReadControlRecord(const uint8_t* p) {
  ControlRecord r;
  r.Kind = LoadU16(p + 0);
  r.Id = LoadU16(p + 2);
  r.Style = LoadU32(p + 4);
  r.ExStyle = LoadU32(p + 8);
  r.Flags = LoadU32(p + 12);
  r.Left = LoadI32(p + 16);
  r.Top = LoadI32(p + 20);
  r.Right = LoadI32(p + 24);
  r.Bottom = LoadI32(p + 28);
  return r;
}

// Reads 56 bytes unchecked, so ViewPageLayout tests the head's range before calling it. The
// offsets and counts are returned as stored and are not yet verified.
PageLayout ReadPageLayout(const uint8_t* p) {
  PageLayout l;
  l.Flags = LoadU32(p + 0);
  l.PageColor = LoadU32(p + 4);
  l.PageTextColor = LoadU32(p + 8);
  l.EditColor = LoadU32(p + 12);
  l.LeftPanelWidth = LoadI32(p + 16);
  l.LeftPanelColor = LoadU32(p + 20);
  l.LeftPanelBitmap = LoadU32(p + 24);
  l.BannerHeight = LoadI32(p + 28);
  l.BannerColor = LoadU32(p + 32);
  l.BannerTextColor = LoadU32(p + 36);
  l.BannerBitmap = LoadU32(p + 40);
  l.PageControlCount = LoadU16(p + 44);
  l.BannerControlCount = LoadU16(p + 46);
  l.PageControls = LoadU32(p + 48);
  l.BannerControls = LoadU32(p + 52);
  return l;
}

const char* LayoutFaultText(LayoutFault fault) {
  switch (fault) {
    case LayoutFault::None:
      return "sound";
    case LayoutFault::HeadPastEnd:
      return "the page layout runs past the end of its data";
    case LayoutFault::PageControlsPastEnd:
      return "the page controls of the layout run past the end of its data";
    case LayoutFault::BannerControlsPastEnd:
      return "the banner controls of the layout run past the end of its data";
    case LayoutFault::ControlsPastEnd:
      return "the control records run past the end of their data";
  }
  // Reached when the value is none of the enumerators above.
  return "unknown fault";
}

// Checks the range of the records without looking at their contents. With a null out it is a pure
// check.
LayoutFault ViewControlRecords(ByteView body, uint64_t offset, uint64_t count, ControlRecordList* out) {
  // The count is bounded first, so that the byte count cannot wrap around.
  if (count > 0xFFFFFFFFu) return LayoutFault::ControlsPastEnd;
  // An empty list is accepted whatever its offset is, since nothing will be read through it.
  if (count != 0 && !Fits(body.size, offset, count * kControlRecordSize)) return LayoutFault::ControlsPastEnd;
  if (out) {
    // An empty list gets a null pointer, so its unchecked offset does not turn into an address.
    out->first = count ? body.data + offset : nullptr;
    out->count = uint32_t(count);
  }
  return LayoutFault::None;
}

LayoutFault ViewPageLayout(ByteView body, uint64_t offset, PageLayoutView* out) {
  if (!Fits(body.size, offset, kPageLayoutHeadSize)) return LayoutFault::HeadPastEnd;
  const uint8_t* record = body.data + offset;
  PageLayout head = ReadPageLayout(record);
  ControlRecordList page, banner;
  // The control offsets count from the start of the layout record, not of the span: a layout at
  // 1000 with PageControls 56 has its records at 1056. The sum is made in 64 bits, so a large
  // 32-bit offset is refused, not wrapped.
  if (ViewControlRecords(body, offset + head.PageControls, head.PageControlCount, &page) != LayoutFault::None)
    return LayoutFault::PageControlsPastEnd;
  if (ViewControlRecords(body, offset + head.BannerControls, head.BannerControlCount, &banner) !=
      LayoutFault::None)
    return LayoutFault::BannerControlsPastEnd;
  // Filled after all checks have passed, so a fault leaves the caller's view as it was.
  if (out) {
    out->record = record;
    out->head = head;
    out->pageControls = page;
    out->bannerControls = banner;
  }
  return LayoutFault::None;
}

const char* BitmapFaultText(BitmapFault fault) {
  switch (fault) {
    case BitmapFault::None:
      return "sound";
    case BitmapFault::EntryInsideTable:
      return "a bitmap table entry points into the table itself";
    case BitmapFault::OffsetPastEnd:
      return "a bitmap table entry points past the end of the data";
    case BitmapFault::HeaderPastEnd:
      return "the bitmap header runs past the end of the data";
    case BitmapFault::HeaderSize:
      return "the bitmap header is not a 40-byte BITMAPINFOHEADER";
    case BitmapFault::Planes:
      return "the bitmap does not have exactly one plane";
    case BitmapFault::BitCount:
      return "the bitmap has an unsupported number of bits per pixel";
    case BitmapFault::Compression:
      return "the bitmap has an unsupported compression";
    case BitmapFault::Dimensions:
      return "the bitmap has no pixels (width or height is 0 or negative)";
    case BitmapFault::ColorTablePastEnd:
      return "the bitmap's colour table runs past the end of the data";
    case BitmapFault::PixelsPastEnd:
      return "the bitmap's pixel rows run past the end of the data";
  }
  return "unknown fault";
}

// Checks a header, its colour table and its pixels, which must lie back to back from offset. Each
// step proves the range that the next one reads or computes from, so the order matters. On a fault
// out is left untouched.
BitmapFault ViewPackedDib(ByteView span, uint64_t offset, PackedDib* out) {
  if (!Fits(span.size, offset, kBitmapInfoHeaderSize)) return BitmapFault::HeaderPastEnd;
  const uint8_t* h = span.data + offset;
  uint32_t headerSize = LoadU32(h + 0);
  int32_t width = LoadI32(h + 4);
  int32_t height = LoadI32(h + 8);
  uint16_t planes = LoadU16(h + 12);
  uint16_t bitCount = LoadU16(h + 14);
  uint32_t compression = LoadU32(h + 16);
  uint32_t sizeImage = LoadU32(h + 20);
  uint32_t colorsUsed = LoadU32(h + 32);

  // GDI reads the colour table right after biSize bytes; only the plain
  // header puts it where this format says it is.
  if (headerSize != kBitmapInfoHeaderSize) return BitmapFault::HeaderSize;
  if (planes != 1) return BitmapFault::Planes;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return BitmapFault::BitCount;
  // A negative height is allowed here and means that the rows are stored top-down.
  if (width <= 0 || height == 0) return BitmapFault::Dimensions;
  bool rle = compression == BitmapRle8 || compression == BitmapRle4;
  if (compression != BitmapRgb && !rle) return BitmapFault::Compression;
  // Run-length data is always stored bottom-up, with the depth its code is for.
  if (rle && (height < 0 || bitCount != (compression == BitmapRle8 ? 8 : 4))) return BitmapFault::Compression;

  // A colour count of 0 stands for the full table of the depth: 256 entries, or 1024 bytes, at 8
  // bits, and none above 8 bits. A count other than 0 is taken as it is and limited just by the
  // data that must hold it.
  uint64_t colors = colorsUsed ? colorsUsed : (bitCount <= 8 ? (uint64_t(1) << bitCount) : 0);
  uint64_t pos = offset + kBitmapInfoHeaderSize;
  if (!Fits(span.size, pos, colors * 4)) return BitmapFault::ColorTablePastEnd;
  pos += colors * 4;

  uint64_t pixelBytes;
  if (rle) {
    // GDI decodes run-length data only up to biSizeImage bytes.
    if (sizeImage == 0) return BitmapFault::PixelsPastEnd;
    pixelBytes = sizeImage;
  } else {
    // Widened before the negation, because the smallest 32-bit height has no positive counterpart
    // in 32 bits.
    uint64_t rows = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
    // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, which gives 3 units
    // or 12 bytes.
    uint64_t stride = ((uint64_t(width) * bitCount + 31) / 32) * 4;
    // Dividing the room left avoids the product rows * stride, which could overflow. The positive
    // width makes stride at least 4, and the colour table check has shown that pos is not beyond
    // the size.
    if (rows > (span.size - pos) / stride) return BitmapFault::PixelsPastEnd;
    pixelBytes = rows * stride;
  }
  if (!Fits(span.size, pos, pixelBytes)) return BitmapFault::PixelsPastEnd;
  uint64_t total = pos + pixelBytes - offset;
  // The sizes are handed out as 32-bit values, so a bitmap too large for them is refused before
  // the casts below.
  if (total > 0xFFFFFFFFu) return BitmapFault::PixelsPastEnd;

  if (out) {
    out->header = h;
    out->pixels = span.data + pos;
    out->Width = width;
    // Keeps its sign, so users of the view must handle negative heights.
    out->Height = height;
    out->BitCount = bitCount;
    out->Compression = compression;
    out->ColorCount = uint32_t(colors);
    out->PixelBytes = uint32_t(pixelBytes);
    out->TotalBytes = uint32_t(total);
  }
  return BitmapFault::None;
}

bool PageBitmapsView::Find(uint32_t number, PackedDib* out) const {
  // Number 0 names no bitmap, and entryCount includes its slot, so the valid numbers end at
  // entryCount - 1.
  if (number == 0 || number >= entryCount) return false;
  uint32_t offset = LoadU32(body.data + size_t(number) * 4);
  if (offset == 0) return false;
  // The bitmap is checked again on each lookup, which is also what fills out.
  return ViewPackedDib(body, offset, out) == BitmapFault::None;
}

BitmapFault ViewPageBitmaps(ByteView body, PageBitmapsView* out, uint32_t* faultNumber) {
  // The table has no count of its own: it runs up to the first bitmap, so
  // the smallest offset seen so far bounds the entries still to read.
  uint64_t limit = body.size;
  uint64_t n = 1;
  // An entry is read while it ends at or before the limit. If entry 1 holds 12, the limit drops to
  // 12, entry 2 in bytes 8 to 11 is still read, and the loop stops with n = 3, so the bitmaps are
  // numbers 1 and 2.
  for (; (n + 1) * 4 <= limit; ++n) {
    uint32_t entry = LoadU32(body.data + n * 4);
    if (entry == 0) continue;
    BitmapFault fault = BitmapFault::None;
    // Refuses an offset into the slots read so far, this one included. An entry equal to (n + 1) *
    // 4 is fine and makes this slot the last.
    if (entry < (n + 1) * 4)
      fault = BitmapFault::EntryInsideTable;
    else if (entry >= body.size)
      fault = BitmapFault::OffsetPastEnd;
    if (fault != BitmapFault::None) {
      if (faultNumber) *faultNumber = uint32_t(n);
      return fault;
    }
    if (entry < limit) limit = entry;
  }
  // A body too short for slot 0 has no entries. One of 4 to 7 bytes has slot 0 alone and so no
  // bitmaps.
  uint32_t entryCount = body.size >= 4 ? uint32_t(n) : 0;
  // The bitmaps are checked in a second pass, once the end of the table is settled. The null out
  // asks for the check alone.
  for (uint32_t k = 1; k < entryCount; ++k) {
    uint32_t entry = LoadU32(body.data + size_t(k) * 4);
    if (entry == 0) continue;
    BitmapFault fault = ViewPackedDib(body, entry, nullptr);
    if (fault != BitmapFault::None) {
      if (faultNumber) *faultNumber = k;
      return fault;
    }
  }
  if (out) {
    out->body = body;
    // Table entries count from the first byte of the body, so the stored view starts there
    // whatever position the caller's had.
    out->body.pos = 0;
    out->body.failed = false;
    out->entryCount = entryCount;
  }
  return BitmapFault::None;
}

Validation ValidatePageBitmaps(const uint8_t* body, size_t size) {
  uint32_t number = 0;
  BitmapFault fault = ViewPageBitmaps(ByteView(body, size), nullptr, &number);
  if (fault == BitmapFault::None) return Sound();
  // Points at the table entry of the bad bitmap, not at the bitmap: number 3 gives byte 12.
  return Fault(BitmapFaultText(fault), size_t(number) * 4);
}

}  // namespace qf::format

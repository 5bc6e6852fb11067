// Encoders and decoders of page layouts, control records and page bitmaps.
#include "format/layout_write.h"

#include <cstdio>

namespace qf::format {

namespace {

// Twenty-four bytes hold the longest result: "0x", 16 digits and the terminating zero make 19.
std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

// The conversion keeps the two's complement bits, so -1 is stored as FF FF FF FF.
void PutI32(Bytes& b, int32_t v) {
  PutU32(b, uint32_t(v));
}

}  // namespace

// The order and widths here are the stored format: two 16-bit fields and seven 32-bit ones make 32
// bytes, which must stay equal to kControlRecordSize, because At() and the banner offset in
// EncodePageLayout step by that constant.
void AppendControlRecord(Bytes& out, const ControlRecord& r) {
  PutU16(out, r.Kind);
  PutU16(out, r.Id);
  PutU32(out, r.Style);
  PutU32(out, r.ExStyle);
  PutU32(out, r.Flags);
  PutI32(out, r.Left);
  PutI32(out, r.Top);
  PutI32(out, r.Right);
  PutI32(out, r.Bottom);
}

Bytes EncodeControlRecords(const std::vector<ControlRecord>& records) {
  Bytes out;
  for (const ControlRecord& r : records) AppendControlRecord(out, r);
  return out;
}

// The range check comes before any record is read, so a count too large for body throws instead of
// reading past the end. A count of 0 gives an empty vector at any offset.
std::vector<ControlRecord> DecodeControlRecords(ByteView body, uint64_t offset, uint64_t count) {
  ControlRecordList list;
  LayoutFault fault = ViewControlRecords(body, offset, count, &list);
  if (fault != LayoutFault::None)
    throw LayoutFormatError(std::to_string(count) + " control records at offset " + Hex(offset) + ": " +
                            LayoutFaultText(fault) + " (" + std::to_string(body.size) + " bytes)");
  std::vector<ControlRecord> out;
  for (uint32_t i = 0; i < list.count; ++i) out.push_back(list.At(i));
  return out;
}

Bytes EncodePageLayout(const PageLayoutModel& m) {
  // The head stores both counts in 16 bits; without this check 65536 controls would be written as
  // a count of 0.
  if (m.PageControls.size() > 0xFFFF || m.BannerControls.size() > 0xFFFF)
    throw LayoutFormatError("a page layout holds more than 65535 controls in one list");
  uint32_t pageAt = m.PageControls.empty() ? 0 : uint32_t(kPageLayoutHeadSize);
  // The banner records follow the page records, so their offset depends on the page list. With two
  // page controls it is 56 + 2 * 32 = 120; with none it is 56.
  uint32_t bannerAt = m.BannerControls.empty()
                          ? 0
                          : uint32_t(kPageLayoutHeadSize + m.PageControls.size() * kControlRecordSize);
  Bytes out;
  // Eleven 32-bit fields, two 16-bit counts and two 32-bit offsets make the 56 bytes that both
  // offsets above assume. A field added here needs kPageLayoutHeadSize and the reader changed with
  // it.
  PutU32(out, m.Flags);
  PutU32(out, m.PageColor);
  PutU32(out, m.PageTextColor);
  PutU32(out, m.EditColor);
  PutI32(out, m.LeftPanelWidth);
  PutU32(out, m.LeftPanelColor);
  PutU32(out, m.LeftPanelBitmap);
  PutI32(out, m.BannerHeight);
  PutU32(out, m.BannerColor);
  PutU32(out, m.BannerTextColor);
  PutU32(out, m.BannerBitmap);
  PutU16(out, uint16_t(m.PageControls.size()));
  PutU16(out, uint16_t(m.BannerControls.size()));
  PutU32(out, pageAt);
  PutU32(out, bannerAt);
  // Page controls must be appended first, since bannerAt was computed on that order.
  for (const ControlRecord& r : m.PageControls) AppendControlRecord(out, r);
  for (const ControlRecord& r : m.BannerControls) AppendControlRecord(out, r);
  return out;
}

// Counts and offsets are not copied, as the two vectors imply them. Encoding the result again
// packs the lists right behind the head, so the bytes can differ from a source that placed its
// lists elsewhere.
PageLayoutModel DecodePageLayout(ByteView body, uint64_t offset) {
  PageLayoutView v;
  LayoutFault fault = ViewPageLayout(body, offset, &v);
  if (fault != LayoutFault::None)
    throw LayoutFormatError("page layout at offset " + Hex(offset) + ": " + LayoutFaultText(fault) + " (" +
                            std::to_string(body.size) + " bytes)");
  PageLayoutModel m;
  m.Flags = v.head.Flags;
  m.PageColor = v.head.PageColor;
  m.PageTextColor = v.head.PageTextColor;
  m.EditColor = v.head.EditColor;
  m.LeftPanelWidth = v.head.LeftPanelWidth;
  m.LeftPanelColor = v.head.LeftPanelColor;
  m.LeftPanelBitmap = v.head.LeftPanelBitmap;
  m.BannerHeight = v.head.BannerHeight;
  m.BannerColor = v.head.BannerColor;
  m.BannerTextColor = v.head.BannerTextColor;
  m.BannerBitmap = v.head.BannerBitmap;
  for (uint32_t i = 0; i < v.pageControls.count; ++i) m.PageControls.push_back(v.pageControls.At(i));
  for (uint32_t i = 0; i < v.bannerControls.count; ++i) m.BannerControls.push_back(v.bannerControls.At(i));
  return m;
}

// Works in two passes: the first checks every bitmap, the second places them and fills in the
// table. Two equal bitmaps of 44 bytes give a 12-byte table, one copy at offset 12, and 12 in both
// entries.
Bytes EncodePageBitmaps(const PageBitmapsModel& model) {
  // Keeps the table, one entry longer than the list, within 32-bit offsets: 0x3FFFFFFE bitmaps
  // need 0xFFFFFFFC bytes.
  if (model.Bitmaps.size() >= 0x3FFFFFFF) throw LayoutFormatError("too many page bitmaps");
  for (size_t i = 0; i < model.Bitmaps.size(); ++i) {
    const Bytes& dib = model.Bitmaps[i];
    if (dib.empty()) continue;
    PackedDib view;
    BitmapFault fault = ViewPackedDib(ByteView(dib.data(), dib.size()), 0, &view);
    std::string name = "page bitmap " + std::to_string(i + 1);
    if (fault != BitmapFault::None) throw LayoutFormatError(name + ": " + BitmapFaultText(fault));
    // Surplus bytes are refused because DecodePageBitmaps copies just TotalBytes and would lose
    // them.
    if (view.TotalBytes != dib.size())
      throw LayoutFormatError(name + ": " + std::to_string(dib.size() - view.TotalBytes) +
                              " bytes after its pixel rows");
  }
  Bytes out;
  PutU32(out, 0);  // entry 0: number 0 means "no bitmap"
  // The table is reserved at full length before any bitmap, so later offsets are final. Entries of
  // empty bitmaps keep this 0.
  for (size_t i = 0; i < model.Bitmaps.size(); ++i) PutU32(out, 0);
  // A package names few bitmaps, so a plain search finds the copies.
  std::vector<uint32_t> at(model.Bitmaps.size(), 0);
  for (size_t i = 0; i < model.Bitmaps.size(); ++i) {
    const Bytes& dib = model.Bitmaps[i];
    if (dib.empty()) continue;
    // An offset of 0 in at means "not placed", which no real offset can equal because the table
    // comes first. The search skips empty bitmaps that way and stops at the first match.
    for (size_t j = 0; j < i && !at[i]; ++j)
      if (at[j] && model.Bitmaps[j] == dib) at[i] = at[j];
    if (!at[i]) {
      while (out.size() % 4) out.push_back(0);
      // Written as a subtraction so that the sum cannot overflow. The first pass made dib.size()
      // equal to a 32-bit TotalBytes, so the subtraction cannot wrap either.
      if (out.size() > 0xFFFFFFFFu - dib.size()) throw LayoutFormatError("page bitmaps exceed 4 GiB");
      at[i] = uint32_t(out.size());
      PutBytes(out, dib);
    }
    PatchU32(out, (i + 1) * 4, at[i]);
  }
  return out;
}

PageBitmapsModel DecodePageBitmaps(ByteView body) {
  PageBitmapsView view;
  uint32_t number = 0;
  BitmapFault fault = ViewPageBitmaps(body, &view, &number);
  if (fault != BitmapFault::None)
    throw LayoutFormatError("page bitmap " + std::to_string(number) + ": " + BitmapFaultText(fault) + " (" +
                            std::to_string(body.size) + " bytes)");
  PageBitmapsModel m;
  // Entry 0 is no bitmap, hence one less. The test keeps an entryCount of 0 from wrapping round to
  // a huge size.
  if (view.entryCount > 1) m.Bitmaps.resize(view.entryCount - 1);
  for (uint32_t n = 1; n < view.entryCount; ++n) {
    PackedDib dib;
    // A number without a bitmap stays an empty entry, which keeps the numbering. Shared bytes
    // become separate copies here, and EncodePageBitmaps merges them again.
    if (view.Find(n, &dib)) m.Bitmaps[n - 1].assign(dib.header, dib.header + dib.TotalBytes);
  }
  return m;
}

Bytes PackedDibFromBmpFile(const Bytes& file, const std::string& what) {
  auto fail = [&](const std::string& why) { return LayoutFormatError(what + ": " + why); };
  // The 14-byte file header and the 4-byte size field after it must be present before they are
  // read below.
  if (file.size() < 14 + 4 || file[0] != 'B' || file[1] != 'M') throw fail("not a .bmp file");
  const uint8_t* f = file.data();
  uint32_t pixelsAt = LoadU32(f + 10);
  uint32_t headerSize = LoadU32(f + 14);
  if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
    throw fail("unsupported bitmap header of " + std::to_string(headerSize) + " bytes");
  // From here the first 40 header bytes can be read, and in the larger headers also the masks at
  // bytes 40 to 51.
  if (file.size() < 14 + uint64_t(headerSize)) throw fail("the bitmap header is cut off");
  const uint8_t* h = f + 14;
  int32_t width = int32_t(LoadU32(h + 4));
  int32_t height = int32_t(LoadU32(h + 8));
  uint16_t planes = LoadU16(h + 12);
  uint16_t bitCount = LoadU16(h + 14);
  uint32_t compression = LoadU32(h + 16);
  uint32_t sizeImage = LoadU32(h + 20);
  uint32_t colorsUsed = LoadU32(h + 32);

  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    throw fail(std::to_string(bitCount) + " bits per pixel are not supported");

  uint64_t tableAt = 14 + uint64_t(headerSize);
  if (compression == 3) {  // BI_BITFIELDS: the masks follow a plain header, or sit inside a larger one
    const uint8_t* masks = h + 40;
    // With a plain header the masks stand between header and colour table, moving the table from
    // byte 54 to 66.
    if (headerSize == 40) {
      if (file.size() < tableAt + 12) throw fail("the colour masks are cut off");
      tableAt += 12;
    }
    uint32_t r = LoadU32(masks), g = LoadU32(masks + 4), b = LoadU32(masks + 8);
    // These masks describe the channel layout that BI_RGB already implies at 32 and 16 bits, so
    // they can be dropped without changing a pixel. Others, such as 5-6-5, would show wrong
    // colours.
    bool standard = (bitCount == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) ||
                    (bitCount == 16 && r == 0x7C00 && g == 0x3E0 && b == 0x1F);
    if (!standard) throw fail("colour masks other than the standard ones are not supported");
    compression = BitmapRgb;
  }
  // A used count of 0 means the full table, 256 entries at 8 bits. Above 8 bits the pixels need no
  // table, so one present in the file is left out.
  uint64_t colors = bitCount <= 8 ? (colorsUsed ? colorsUsed : (uint64_t(1) << bitCount)) : 0;
  if (tableAt + colors * 4 > file.size()) throw fail("the colour table is cut off");

  Bytes out;
  PutU32(out, 40);
  PutU32(out, uint32_t(width));
  PutU32(out, uint32_t(height));
  PutU16(out, planes);
  PutU16(out, bitCount);
  PutU32(out, compression);
  size_t sizeImageAt = out.size();
  PutU32(out, sizeImage);
  PutU32(out, LoadU32(h + 24));  // horizontal resolution, pixels per metre
  PutU32(out, LoadU32(h + 28));  // vertical resolution, pixels per metre
  // A full table is written as 0, the usual short form; a shorter one keeps its count.
  PutU32(out, uint32_t(colors == (uint64_t(1) << bitCount) ? 0 : colors));
  PutU32(out, 0);  // all colours are important
  PutBytes(out, f + tableAt, size_t(colors * 4));

  // The pixel size follows from the header alone; the view below checks it
  // against what the file really holds.
  uint64_t pixelBytes = sizeImage;
  // Uncompressed rows are measured from the header, not from sizeImage, which may be 0 there. RLE
  // data has no fixed row size and relies on sizeImage.
  if (compression == BitmapRgb && width > 0) {
    uint64_t rows = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, so (120 + 31) / 32 = 4 words,
    // or 16 bytes.
    pixelBytes = ((uint64_t(width) * bitCount + 31) / 32) * 4 * rows;
  }
  uint64_t from = pixelsAt ? pixelsAt : tableAt + colors * 4;
  // The first test must come first, as it keeps the subtraction from wrapping.
  if (from > file.size() || pixelBytes > file.size() - from) throw fail("the pixel rows are cut off");
  if (compression == BitmapRgb) PatchU32(out, sizeImageAt, uint32_t(pixelBytes));
  PutBytes(out, f + from, size_t(pixelBytes));

  // Planes, dimensions and compression values not tested above are caught here, on the finished
  // bytes.
  BitmapFault fault = ViewPackedDib(ByteView(out.data(), out.size()), 0, nullptr);
  if (fault != BitmapFault::None) throw fail(BitmapFaultText(fault));
  return out;
}

std::string ControlKindName(uint16_t kind) {
  switch (kind) {
    case ControlKindStatic:
      return "Static";
    case ControlKindEdit:
      return "Edit";
    case ControlKindPushButton:
      return "PushButton";
    case ControlKindCheckBox:
      return "CheckBox";
    case ControlKindRadioButton:
      return "RadioButton";
    case ControlKindGroupBox:
      return "GroupBox";
    case ControlKindProgressBar:
      return "ProgressBar";
    case ControlKindRichText:
      return "RichText";
    case ControlKindTreeView:
      return "TreeView";
  }
  // Kind 7, for example, gives "Kind7".
  return "Kind" + std::to_string(kind);
}

std::vector<std::string> PageLayoutFlagNames(uint32_t flags) {
  static const std::pair<uint32_t, const char*> names[] = {
      {LeftPanelEtchedLine, "LeftPanelEtchedLine"},     {LeftPanelBitmapCentered, "LeftPanelBitmapCentered"},
      {LeftPanelBitmapFramed, "LeftPanelBitmapFramed"}, {BannerEtchedLine, "BannerEtchedLine"},
      {BannerBitmapCentered, "BannerBitmapCentered"},   {BannerBitmapFramed, "BannerBitmapFramed"},
      {BannerBitmapRight, "BannerBitmapRight"},
  };
  std::vector<std::string> out;
  for (const auto& [bit, name] : names) {
    if (flags & bit) out.push_back(name);
    // Clearing each known bit leaves just the unknown ones for the hex value: 0x90 gives
    // "LeftPanelEtchedLine" and "0x80".
    flags &= ~bit;
  }
  if (flags) out.push_back(Hex(flags));
  return out;
}

}  // namespace qf::format

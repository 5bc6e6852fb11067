// The SetupHeader body for the builder, `qfpack inspect` and the tests.
#include "format/header_write.h"

namespace qf::format {

namespace {

// Pads with zero bytes up to a multiple of `to`, counted from the start of the buffer: a size of
// 218 becomes 220 for 4.
void Align(Bytes& b, size_t to) {
  while (b.size() % to) b.push_back(0);
}

// Appends the text and stores its position in the offset field. An absent text leaves the field at
// 0, while an empty one is still written and gets an offset, so the two stay distinct when
// decoded.
void PutOffsetText(Bytes& b, size_t field, const std::optional<std::u16string>& text) {
  if (!text) return;
  Align(b, 2);
  PatchU32(b, field, uint32_t(b.size()));
  PutText(b, *text);
}

std::optional<std::u16string> OptionalText(const Utf16Text& t) {
  if (!t.bytes) return std::nullopt;
  return TextToString(t);
}

}  // namespace

// Writes the fixed part first with its offset fields at zero, then appends records and texts and
// patches each offset once its position is known.
Bytes EncodeSetupHeader(const SetupHeaderModel& m) {
  Bytes b;
  PutU32(b, m.flags);
  PutU32(b, m.backdropColor1);
  PutU32(b, m.backdropColor2);
  PutU32(b, uint32_t(m.wizardWidth));
  PutU32(b, uint32_t(m.wizardHeight));
  PutU32(b, m.flags2);
  PutLogFont(b, m.wizardFont);
  PutU32(b, m.buttonBarColor);
  PutU32(b, uint32_t(m.buttonBarHeight));
  PutU32(b, uint32_t(m.buttonBarControls.size()));
  // Must precede the patches and appends below, which need the full fixed part in place.
  b.resize(kSetupHeaderFixedSize, 0);  // offset fields, integrity data and PageLayouts are filled below

  PatchU32(b, SetupHeaderOffset::InstalledKeyRoot, m.installedKeyRoot);
  if (!m.buttonBarControls.empty()) {
    Align(b, 4);
    PatchU32(b, SetupHeaderOffset::ButtonBarControls, uint32_t(b.size()));
    PutBytes(b, EncodeControlRecords(m.buttonBarControls));
  }
  // Holds the offset written for each type. 0 can stand for "not placed" because records start
  // behind the fixed part, at 218 or later.
  uint32_t placed[kPageTypeCount] = {};  // equal layouts share one record
  for (unsigned t = 0; t < kPageTypeCount; ++t) {
    if (!m.pageLayouts[t]) continue;
    // Looks for an equal layout among the earlier types and takes over its offset: if types 0 and
    // 3 match, both entries name the record written for type 0. Testing placed[e] first also keeps
    // an absent layout from being dereferenced.
    for (unsigned e = 0; e < t && !placed[t]; ++e)
      if (placed[e] && *m.pageLayouts[e] == *m.pageLayouts[t]) placed[t] = placed[e];
    if (!placed[t]) {
      Align(b, 4);
      placed[t] = uint32_t(b.size());
      PutBytes(b, EncodePageLayout(*m.pageLayouts[t]));
    }
    PatchU32(b, SetupHeaderOffset::PageLayouts + 4 * t, placed[t]);
  }
  PutOffsetText(b, SetupHeaderOffset::InstalledKeyPath, m.installedKeyPath);
  PutOffsetText(b, SetupHeaderOffset::RequiredFile, m.requiredFile);
  PutOffsetText(b, SetupHeaderOffset::DownloadBase, m.downloadBase);
  // Checking once at the end is enough: the body only grows, so offsets already narrowed to 32
  // bits were exact if the final size fits.
  if (b.size() > 0xFFFFFFFFu) throw FormatError("SetupHeader: body larger than 4 GiB");
  return b;
}

// Validation comes first because the view reads unchecked. It has also refused negative control
// counts, which makes the conversion to uint64_t below harmless.
SetupHeaderModel DecodeSetupHeader(std::span<const uint8_t> body) {
  Validation v = ValidateSetupHeader(body.data(), body.size());
  if (!v.ok())
    throw FormatError(std::string("SetupHeader: ") + v.fault + " (byte " + std::to_string(v.at) + ")");
  SetupHeader h{body.data(), body.size()};
  ByteView whole(body.data(), body.size());
  SetupHeaderModel m;
  m.flags = h.Flags();
  m.backdropColor1 = h.BackdropColor1();
  m.backdropColor2 = h.BackdropColor2();
  m.wizardWidth = h.WizardWidth();
  m.wizardHeight = h.WizardHeight();
  m.flags2 = h.Flags2();
  m.wizardFont = LogFontFromView(h.WizardFont());
  m.buttonBarColor = h.ButtonBarColor();
  m.buttonBarHeight = h.ButtonBarHeight();
  m.buttonBarControls =
      DecodeControlRecords(whole, h.ButtonBarControls(), uint64_t(h.ButtonBarControlCount()));
  m.installedKeyRoot = h.InstalledKeyRoot();
  m.installedKeyPath = OptionalText(h.InstalledKeyPath());
  m.requiredFile = OptionalText(h.RequiredFile());
  m.downloadBase = OptionalText(h.DownloadBase());
  // Types that share one record each get their own copy of the layout, and encoding the model
  // again merges them.
  for (unsigned t = 0; t < kPageTypeCount; ++t)
    if (uint32_t offset = h.PageLayoutOffset(t)) m.pageLayouts[t] = DecodePageLayout(whole, offset);
  return m;
}

}  // namespace qf::format

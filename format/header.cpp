// Checks of the SetupHeader body.
#include "format/header.h"

namespace qf::format {

namespace {

// One row per text field: the position of its offset field and the complete message for each way
// the check can fail.
struct TextField {
  size_t at;
  const char* outside;       // the offset lies outside the body
  const char* unterminated;  // the text has no terminator inside the body
};

constexpr TextField kTextFields[] = {
    {SetupHeaderOffset::InstalledKeyPath, "SetupHeader InstalledKeyPath offset lies outside the body",
     "SetupHeader InstalledKeyPath text has no terminator inside the body"},
    {SetupHeaderOffset::RequiredFile, "SetupHeader RequiredFile offset lies outside the body",
     "SetupHeader RequiredFile text has no terminator inside the body"},
    {SetupHeaderOffset::DownloadBase, "SetupHeader DownloadBase offset lies outside the body",
     "SetupHeader DownloadBase text has no terminator inside the body"},
};

}  // namespace

// Stops at the first fault. The position reported is that of the header field at fault, not of the
// data it points to. The size test must stay first, because the view's accessors read without
// checking bounds.
Validation ValidateSetupHeader(const uint8_t* body, size_t size) {
  if (size < kSetupHeaderFixedSize) return Fault("SetupHeader body is shorter than its fixed part", 0);
  SetupHeader h{body, size};
  for (const TextField& f : kTextFields) {
    uint32_t offset = h.U32(f.at);
    Utf16Text t;
    // 0 means absent and is no fault. In a body of 300 bytes, 300 is the first offset refused
    // here.
    if (offset != 0 && offset >= size) return Fault(f.outside, f.at);
    if (!TextAtOffset(body, size, offset, &t)) return Fault(f.unterminated, f.at);
  }
  int32_t count = h.ButtonBarControlCount();
  // Has to precede the conversion to uint64_t below, which would turn -1 into 2^64 - 1 records.
  if (count < 0)
    return Fault("SetupHeader ButtonBarControlCount is negative", SetupHeaderOffset::ButtonBarControlCount);
  uint32_t controls = h.ButtonBarControls();
  // Offset 0 would otherwise place the records on top of the fixed part.
  if (count > 0 && controls == 0)
    return Fault("SetupHeader ButtonBarControls is absent for a non-zero count",
                 SetupHeaderOffset::ButtonBarControls);
  ByteView whole(body, size);
  if (ViewControlRecords(whole, controls, uint64_t(count), nullptr) != LayoutFault::None)
    return Fault("SetupHeader button bar control records run past the end of the body",
                 SetupHeaderOffset::ButtonBarControls);
  for (unsigned t = 0; t < kPageTypeCount; ++t) {
    uint32_t offset = h.PageLayoutOffset(t);
    if (offset == 0) continue;
    // Position of this type's entry, used to report faults: type 3 gives 158 + 4 * 3 = 170.
    size_t field = SetupHeaderOffset::PageLayouts + 4 * size_t(t);
    if (offset >= size) return Fault("SetupHeader PageLayouts entry points outside the body", field);
    LayoutFault f = ValidatePageLayout(whole, offset);
    if (f != LayoutFault::None) return Fault(LayoutFaultText(f), field);
  }
  return Sound();
}

// The range test comes first and guards the read: type 15 would take its offset from byte 218,
// where the variable part begins.
bool HeaderHasLayoutFor(const SetupHeader& header, unsigned pageType) {
  return pageType <= kMaxPageType && header.PageLayoutOffset(pageType) != 0;
}

}  // namespace qf::format

// The SetupHeader body: a full round trip, the shared storage of equal
// layouts, and a table of bodies whose offsets point outside themselves.
#include "format/header.h"

#include <gtest/gtest.h>

#include "format/header_write.h"

namespace qf::format {
namespace {

// Encodes a sample setup header and checks that it reads back equal, both as a decoded model and
// through the SetupHeader view over the same bytes. The fixed part holds offsets to texts,
// controls and page layouts further on in the body, with 0 standing for an absent part. The damage
// table bends these offsets and counts, or cuts the body, and expects the validator to name the
// field at fault and the decoder to throw.
ControlRecord Control(uint16_t kind, uint16_t id, int32_t left) {
  ControlRecord c;
  c.Kind = kind;
  c.Id = id;
  c.Style = 0x50010000;
  c.Left = left;
  c.Top = 4;
  // Right and Bottom are edges, not sizes: a control at 250 ends at 325, which leaves 5 units
  // before the next button at 330.
  c.Right = left + 75;
  c.Bottom = 27;
  return c;
}

SetupHeaderModel Sample() {
  SetupHeaderModel m;
  m.flags = HeaderFlags::FullScreenBackdrop | HeaderFlags::BackdropGradient | HeaderFlags::SilentInstall;
  m.backdropColor1 = 0x00800000;
  m.backdropColor2 = 0x00000000;
  m.wizardWidth = 497;
  m.wizardHeight = 360;
  m.flags2 = HeaderFlags2::ButtonBarSeparator | HeaderFlags2::ThemedControls;
  m.wizardFont.height = -11;
  m.wizardFont.faceName = u"Tahoma";
  m.buttonBarColor = 0xFFFFFFFF;
  m.buttonBarHeight = 46;
  m.buttonBarControls = {Control(3, 1045, 250), Control(3, 1, 330), Control(3, 2, 410)};
  m.installedKeyRoot = 0x80000002;
  m.installedKeyPath = u"Software\\Quillfern\\Sample";
  m.requiredFile = u"";  // present but empty is not the same as absent
  m.downloadBase = u"https://example.invalid/data/";
  PageLayoutModel text;
  text.BannerHeight = 58;
  text.BannerControls = {Control(1, 1046, 10), Control(1, 1047, 20)};
  text.PageControls = {Control(1, 1000, 40)};
  // The copy differs from the text layout by one page control only. That is enough to give it a
  // record of its own, while the equal layouts in slots 0 and 6 share an offset.
  PageLayoutModel progress = text;
  progress.PageControls.push_back(Control(12, 1010, 40));
  m.pageLayouts[0] = text;
  m.pageLayouts[6] = text;  // equal layouts share one record
  m.pageLayouts[5] = progress;
  return m;
}

TEST(SetupHeader, RoundTripThroughTheReaders) {
  SetupHeaderModel m = Sample();
  Bytes b = EncodeSetupHeader(m);
  ASSERT_TRUE(ValidateSetupHeader(b.data(), b.size()).ok());
  EXPECT_EQ(DecodeSetupHeader(b), m);

  SetupHeader h{b.data(), b.size()};
  EXPECT_EQ(h.Flags() & HeaderFlags::SilentInstall, HeaderFlags::SilentInstall);
  // The face length leaves out the terminator: "Tahoma" is 6.
  EXPECT_EQ(h.WizardFont().faceLength, 6u);
  EXPECT_NE(h.PageLayoutOffset(0), 0u);
  EXPECT_EQ(h.PageLayoutOffset(0), h.PageLayoutOffset(6));
  EXPECT_NE(h.PageLayoutOffset(0), h.PageLayoutOffset(5));
  EXPECT_EQ(h.PageLayoutOffset(1), 0u);
  EXPECT_TRUE(HeaderHasLayoutFor(h, 5));
  EXPECT_FALSE(HeaderHasLayoutFor(h, 1));
  // Page type 15 lies past the last layout slot and has to give false, just like an empty slot.
  EXPECT_FALSE(HeaderHasLayoutFor(h, 15));
  // A text that is present but empty has a non-null pointer and length 0. An absent one would have
  // a null pointer, so Empty alone cannot tell the two apart.
  ASSERT_NE(h.RequiredFile().bytes, nullptr);
  EXPECT_TRUE(h.RequiredFile().Empty());
  EXPECT_EQ(TextToString(h.DownloadBase()), u"https://example.invalid/data/");

  // The loader clears SilentInstall in place.
  StoreU32(b.data() + SetupHeaderOffset::Flags, h.Flags() & ~uint32_t(HeaderFlags::SilentInstall));
  EXPECT_EQ(DecodeSetupHeader(b).flags, HeaderFlags::FullScreenBackdrop | HeaderFlags::BackdropGradient);
}

TEST(SetupHeader, MinimalHeaderHasNoOffsets) {
  Bytes b = EncodeSetupHeader(SetupHeaderModel{});
  // Default values add no texts, controls or layouts, so nothing follows the fixed part.
  EXPECT_EQ(b.size(), kSetupHeaderFixedSize);
  EXPECT_TRUE(ValidateSetupHeader(b.data(), b.size()).ok());
  EXPECT_EQ(DecodeSetupHeader(b), SetupHeaderModel{});
}

TEST(SetupHeader, BodiesPointingOutsideThemselvesAreRefused) {
  const Bytes good = EncodeSetupHeader(Sample());
  const SetupHeader gh{good.data(), good.size()};
  const uint32_t size = uint32_t(good.size());
  struct Case {
    const char* what;
    size_t field;  // u32 field to patch, or SIZE_MAX for none
    uint32_t value;
    size_t truncate;  // new size, or 0 to keep
    size_t faultAt;   // expected Validation::at
  };
  // Taken from the good body, since the place of a layout depends on what the encoder wrote before
  // it. The field 44 bytes into it is the page control count, so a layout head needs at least 46
  // bytes and an offset of size - 8 cannot hold one.
  const uint32_t layout5 = gh.PageLayoutOffset(5);
  Case cases[] = {
      {"shorter than the fixed part", SIZE_MAX, 0, kSetupHeaderFixedSize - 1, 0},
      {"text offset at the end", SetupHeaderOffset::InstalledKeyPath, size, 0,
       SetupHeaderOffset::InstalledKeyPath},
      {"text without terminator", SetupHeaderOffset::DownloadBase, size - 1, 0,
       SetupHeaderOffset::DownloadBase},
      {"text cut by the end", SIZE_MAX, 0, size - 2, SetupHeaderOffset::DownloadBase},
      {"negative control count", SetupHeaderOffset::ButtonBarControlCount, uint32_t(-1), 0,
       SetupHeaderOffset::ButtonBarControlCount},
      {"controls absent for a count", SetupHeaderOffset::ButtonBarControls, 0, 0,
       SetupHeaderOffset::ButtonBarControls},
      {"controls past the end", SetupHeaderOffset::ButtonBarControlCount, size / 32, 0,
       SetupHeaderOffset::ButtonBarControls},
      {"layout offset past the end", SetupHeaderOffset::PageLayouts + 4 * 3, size + 100, 0,
       SetupHeaderOffset::PageLayouts + 12},
      {"layout head past the end", SetupHeaderOffset::PageLayouts + 4 * 3, size - 8, 0,
       SetupHeaderOffset::PageLayouts + 12},
      {"layout controls past the end", layout5 + 44, 0x7FFF, 0, SetupHeaderOffset::PageLayouts + 20},
  };
  // Faults inside a layout are reported at the header slot that points to it: slot 5 gives
  // PageLayouts + 20. A text offset of size - 1 is inside the body but leaves one byte, less than
  // the two a terminator needs.
  for (const Case& c : cases) {
    Bytes b = good;
    if (c.field != SIZE_MAX) {
      // This count is 16 bits wide. A 32-bit patch would also overwrite the two bytes after it and
      // add a second change to the case.
      if (c.field == layout5 + 44) {
        StoreU16(b.data() + c.field, uint16_t(c.value));  // PageControlCount of the progress layout
      } else {
        PatchU32(b, c.field, c.value);
      }
    }
    if (c.truncate) b.resize(c.truncate);
    Validation v = ValidateSetupHeader(b.data(), b.size());
    EXPECT_FALSE(v.ok()) << c.what;
    if (!v.ok()) {
      EXPECT_EQ(v.at, c.faultAt) << c.what << ": " << v.fault;
    }
    EXPECT_THROW(DecodeSetupHeader(b), FormatError) << c.what;
  }
}

TEST(SetupHeader, EncoderRefusesWhatCannotBeWritten) {
  SetupHeaderModel m;
  // The rest of the model is at its defaults, which the minimal header test encodes without error,
  // so the throw can only come from the face name.
  m.wizardFont.faceName = std::u16string(32, u'x');  // no room for the terminator
  EXPECT_THROW(EncodeSetupHeader(m), FormatError);
}

}  // namespace
}  // namespace qf::format

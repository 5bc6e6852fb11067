// Model, writer and decoder of the SetupHeader body (chunk 0x1435).
// Builder and tests only.
#pragma once
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/bytes_write.h"
#include "format/header.h"
#include "format/layout_write.h"

namespace qf::format {

struct SetupHeaderModel {
  uint32_t flags = 0;                            // HeaderFlags bits
  uint32_t backdropColor1 = 0;                   // 0x00BBGGRR, backdrop fill / gradient start
  uint32_t backdropColor2 = 0;                   // 0x00BBGGRR, gradient end
  int32_t wizardWidth = 0;                       // pixels
  int32_t wizardHeight = 0;                      // pixels
  uint32_t flags2 = 0;                           // HeaderFlags2 bits
  LogFontModel wizardFont;                       // font of the wizard and its controls
  uint32_t buttonBarColor = 0xFFFFFFFF;          // 0x00BBGGRR, 0xFFFFFFFF = no colour of its own
  int32_t buttonBarHeight = 0;                   // pixels
  std::vector<ControlRecord> buttonBarControls;  // controls of the button bar, in creation order
  uint32_t installedKeyRoot = 0;  // registry root value (0x80000002 = local machine); 0 = no test
  std::optional<std::u16string> installedKeyPath;  // key under installedKeyRoot
  std::optional<std::u16string> requiredFile;      // path with variables that must exist
  std::optional<std::u16string> downloadBase;      // put in front of "%d.bin" names
  // Layout of each page type 0..14; nullopt = the package has none for that
  // type. Equal layouts are stored once.
  std::array<std::optional<PageLayoutModel>, kPageTypeCount> pageLayouts;

  bool operator==(const SetupHeaderModel&) const = default;
};

// Throws FormatError when the model cannot be written (a face name of more
// than 31 characters, a body beyond 4 GiB).
Bytes EncodeSetupHeader(const SetupHeaderModel& m);
// Throws FormatError naming the faulty field.
SetupHeaderModel DecodeSetupHeader(std::span<const uint8_t> body);

}  // namespace qf::format

// Model, writer and decoder of the SetupExtras body (chunk 0x1449).
// Builder and tests only.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "format/bytes_write.h"
#include "format/extras.h"

namespace qf::format {

// The texts of one language, by ExtraText id.
struct ExtrasTextsModel {
  uint16_t language = 0;                                  // index of the LanguageBlock
  std::vector<std::pair<uint16_t, std::u16string>> texts;  // id and text, in the order written

  bool operator==(const ExtrasTextsModel&) const = default;
};

// The ids of one list (ExtrasIdList): the index each stands for, and the id.
struct ExtrasIdsModel {
  uint16_t list = 0;
  std::vector<std::pair<uint16_t, std::u16string>> ids;

  bool operator==(const ExtrasIdsModel&) const = default;
};

// A record of a kind this writer does not know, kept as it stands.
struct ExtrasOtherRecordModel {
  uint16_t kind = 0;
  uint16_t version = 0;
  Bytes bytes;

  bool operator==(const ExtrasOtherRecordModel&) const = default;
};

struct SetupExtrasModel {
  uint16_t version = kExtrasVersion;
  std::vector<ExtrasTextsModel> languages;     // one ExtrasTexts record each
  std::vector<ExtrasIdsModel> idLists;         // one ExtrasIds record each
  std::vector<std::pair<uint16_t, std::u16string>> product;  // the ExtrasProduct record, when not empty
  std::vector<ExtrasOtherRecordModel> others;  // written after them
  std::optional<uint32_t> settings;            // the ExtrasSettings flags, written first when present

  bool operator==(const SetupExtrasModel&) const = default;
};

// Throws FormatError on a text with a zero unit or of more than 65535 units,
// and on a language index beyond the last slot.
Bytes EncodeSetupExtras(const SetupExtrasModel& m);
SetupExtrasModel DecodeSetupExtras(std::span<const uint8_t> body);

}  // namespace qf::format

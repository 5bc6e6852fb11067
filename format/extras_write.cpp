// The SetupExtras body for the builder and the tests.
#include "format/extras_write.h"

#include "format/container.h"

namespace qf::format {

namespace {

// The entries of a texts or ids record: id, units, the text and a 0 unit.
void PutEntries(Bytes& r, uint16_t head, const std::vector<std::pair<uint16_t, std::u16string>>& entries) {
  // The count and the unit lengths are stored as u16, so larger values would be cut off by the
  // casts below and the record would no longer match its own count.
  if (entries.size() > 0xFFFF) throw FormatError("SetupExtras: too many entries in one record");
  PutU16(r, head);
  PutU16(r, uint16_t(entries.size()));
  for (const auto& [id, text] : entries) {
    if (text.size() > 0xFFFF) throw FormatError("SetupExtras: text " + std::to_string(id) + " is too long");
    // A u16string can hold zeros within its length, but TextWalk rejects such an entry, so the
    // body would not pass ValidateSetupExtras.
    if (text.find(u'\0') != std::u16string::npos)
      throw FormatError("SetupExtras: text " + std::to_string(id) + " holds a zero unit");
    PutU16(r, id);
    PutU16(r, uint16_t(text.size()));
    PutText(r, text);
  }
}

// Has no bounds checks and relies on DecodeSetupExtras having validated the body first.
std::vector<std::pair<uint16_t, std::u16string>> ReadEntries(const ExtrasRecord& r) {
  std::vector<std::pair<uint16_t, std::u16string>> entries;
  size_t pos = 4;
  for (uint32_t i = 0, n = LoadU16(r.body + 2); i < n; ++i) {
    uint16_t id = LoadU16(r.body + pos);
    uint16_t units = LoadU16(r.body + pos + 2);
    std::u16string text;
    for (uint16_t u = 0; u < units; ++u) text.push_back(char16_t(LoadU16(r.body + pos + 4 + 2 * size_t(u))));
    entries.push_back({id, text});
    // Skips the id, the units field, the text and its terminator: a text of 2 units takes 4 + 6 =
    // 10 bytes.
    pos += 4 + 2 * (size_t(units) + 1);
  }
  return entries;
}

// The stored length leaves out the padding. The padding is counted on the whole of b, which works
// because b starts with the 4-byte header: a 14-byte record adds 8 + 14 + 2 = 24 bytes, and the
// next one again starts at a multiple of 4.
void PutRecord(Bytes& b, uint16_t kind, uint16_t version, const Bytes& body) {
  if (body.size() > 0xFFFFFFFFu) throw FormatError("SetupExtras: a record is too large");
  PutU16(b, kind);
  PutU16(b, version);
  PutU32(b, uint32_t(body.size()));
  PutBytes(b, body);
  while (b.size() % 4) PutU8(b, 0);
}

}  // namespace

Bytes EncodeSetupExtras(const SetupExtrasModel& m) {
  Bytes b;
  PutU16(b, m.version);
  PutU16(b, 0);
  if (m.settings) {
    Bytes r;
    PutU32(r, *m.settings);
    PutRecord(b, ExtrasSettings, 1, r);
  }
  for (const ExtrasTextsModel& l : m.languages) {
    if (l.language >= kMaxLanguages)
      throw FormatError("SetupExtras: language " + std::to_string(l.language) + " is beyond the last slot");
    Bytes r;
    PutEntries(r, l.language, l.texts);
    PutRecord(b, ExtrasTexts, 1, r);
  }
  for (const ExtrasIdsModel& l : m.idLists) {
    Bytes r;
    PutEntries(r, l.list, l.ids);
    PutRecord(b, ExtrasIds, 1, r);
  }
  if (!m.product.empty()) {
    Bytes r;
    PutEntries(r, 0, m.product);
    PutRecord(b, ExtrasProduct, 1, r);
  }
  // Written with the kind and version they came with; their contents are not checked here.
  for (const ExtrasOtherRecordModel& o : m.others) PutRecord(b, o.kind, o.version, o.bytes);
  return b;
}

SetupExtrasModel DecodeSetupExtras(std::span<const uint8_t> body) {
  // Everything below reads in place without further checks, so a faulty body has to be refused
  // before the walk.
  Validation v = ValidateSetupExtras(body.data(), body.size());
  if (!v.ok()) throw FormatError(std::string("SetupExtras: ") + v.fault + " (byte " + std::to_string(v.at) + ")");
  SetupExtrasModel m;
  m.version = LoadU16(body.data());
  ExtrasWalk walk{body.data(), body.size()};
  ExtrasRecord r;
  while (walk.Next(&r)) {
    // Only a version 1 record of exactly the known size fits the model's single flags value. A
    // longer, newer or second settings record falls through to others, where its bytes are kept
    // whole.
    if (r.kind == ExtrasSettings && r.version == 1 && r.size == kExtrasSettingsSize && !m.settings) {
      m.settings = LoadU32(r.body);
      continue;
    }
    if (r.kind == ExtrasTexts) {
      m.languages.push_back({LoadU16(r.body), ReadEntries(r)});
    } else if (r.kind == ExtrasIds) {
      m.idLists.push_back({LoadU16(r.body), ReadEntries(r)});
    } else if (r.kind == ExtrasProduct) {
      m.product = ReadEntries(r);
    } else {
      m.others.push_back({r.kind, r.version, Bytes(r.body, r.body + r.size)});
    }
  }
  return m;
}

}  // namespace qf::format

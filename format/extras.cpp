// Checks of and look-ups in the SetupExtras body.
#include "format/extras.h"

#include "format/container.h"

namespace qf::format {

namespace {

constexpr size_t kTextsHeaderSize = 4;  // language, count
constexpr size_t kTextEntryHeaderSize = 4;  // id, units

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
size_t Padded(size_t n) { return (n + 3) & ~size_t(3); }

// Walks the entries of an ExtrasTexts record; false at its end or on a fault.
struct TextWalk {
  const uint8_t* p;
  size_t size;
  size_t pos = kTextsHeaderSize;
  uint32_t left;
  // Tells the two false results of Next apart: still null once all counted entries are read, set
  // when an entry is malformed.
  const char* fault = nullptr;

  // The caller must have checked that n covers the 4-byte head: the count is read here, and pos
  // starts at 4, so a smaller size would make the unsigned size - pos wrap.
  TextWalk(const uint8_t* body, size_t n) : p(body), size(n), left(LoadU16(body + 2)) {}

  bool Next(uint16_t* id, Utf16Text* text) {
    if (left == 0) return false;
    if (size - pos < kTextEntryHeaderSize) {
      fault = "SetupExtras text entry is cut short";
      return false;
    }
    *id = LoadU16(p + pos);
    uint32_t units = LoadU16(p + pos + 2);
    // The added unit is the terminator, which the stored count leaves out: 3 units take 8 bytes.
    size_t bytes = 2 * (size_t(units) + 1);
    if (size - pos - kTextEntryHeaderSize < bytes) {
      fault = "SetupExtras text runs past its record";
      return false;
    }
    const uint8_t* start = p + pos + kTextEntryHeaderSize;
    if (LoadU16(start + 2 * size_t(units)) != 0) {
      fault = "SetupExtras text is not terminated where its length says";
      return false;
    }
    // A zero inside the text would make a reader that goes by the terminator see a shorter text
    // than one that goes by the length.
    for (uint32_t i = 0; i < units; ++i)
      if (LoadU16(start + 2 * size_t(i)) == 0) {
        fault = "SetupExtras text holds a zero unit";
        return false;
      }
    *text = Utf16Text{start, units};
    // Moves on only after both length checks have passed, so pos never exceeds size.
    pos += kTextEntryHeaderSize + bytes;
    --left;
    return true;
  }
};

}  // namespace

// Reports damage and the end of the body alike as false; ValidateSetupExtras is what tells them
// apart. The version is handed out untested, so callers decide which versions they read.
bool ExtrasWalk::Next(ExtrasRecord* out) {
  if (pos > size || size - pos < kExtrasRecordHeaderSize) return false;
  const uint8_t* h = body + pos;
  uint32_t length = LoadU32(h + 4);
  if (size - pos - kExtrasRecordHeaderSize < length) return false;
  *out = ExtrasRecord{LoadU16(h), LoadU16(h + 2), h + kExtrasRecordHeaderSize, length};
  size_t next = pos + kExtrasRecordHeaderSize + Padded(length);
  // The last record may lack its padding. In a 17-byte body with one record of length 5, next is 4
  // + 8 + 8 = 20; pos is held at 17, and the following call finds no room for a header.
  pos = next > size ? size : next;
  return true;
}

// Stops at the first fault. Faults inside a record are reported at the start of that record, not
// at the entry concerned. Records of unknown kinds are checked for their bounds only.
Validation ValidateSetupExtras(const uint8_t* body, size_t size) {
  if (size < kExtrasHeaderSize) return Fault("SetupExtras body has no header", 0);
  if (LoadU16(body) == 0) return Fault("SetupExtras version is 0", 0);
  size_t pos = kExtrasHeaderSize;
  while (pos < size) {
    if (size - pos < kExtrasRecordHeaderSize) return Fault("SetupExtras record header is cut short", pos);
    const uint8_t* h = body + pos;
    uint32_t length = LoadU32(h + 4);
    if (size - pos - kExtrasRecordHeaderSize < length) return Fault("SetupExtras record runs past the body", pos);
    if (LoadU16(h) == ExtrasTexts) {
      // Must come before the language is read and before TextWalk, which loads the count without a
      // check of its own.
      if (length < kTextsHeaderSize) return Fault("SetupExtras texts record is cut short", pos);
      if (LoadU16(h + kExtrasRecordHeaderSize) >= kMaxLanguages)
        return Fault("SetupExtras texts record names a language beyond the last slot", pos);
      TextWalk walk(h + kExtrasRecordHeaderSize, length);
      uint16_t id;
      Utf16Text text;
      // The texts are not needed here; the loop runs only so that each entry gets checked.
      while (walk.Next(&id, &text)) {
      }
      if (walk.fault) return Fault(walk.fault, pos);
    } else if (LoadU16(h) == ExtrasIds || LoadU16(h) == ExtrasProduct) {
      if (length < kTextsHeaderSize) return Fault("SetupExtras ids record is cut short", pos);
      TextWalk walk(h + kExtrasRecordHeaderSize, length);
      uint16_t id;
      Utf16Text text;
      while (walk.Next(&id, &text)) {
      }
      if (walk.fault) return Fault(walk.fault, pos);
    } else if (LoadU16(h) == ExtrasSettings && LoadU16(h + 2) >= 1 && length < kExtrasSettingsSize) {
      return Fault("SetupExtras settings record is cut short", pos);
    }
    size_t padded = Padded(length);
    // Compares before adding, so pos cannot step past the body.
    if (size - pos - kExtrasRecordHeaderSize < padded) break;  // the last record needs no padding
    pos += kExtrasRecordHeaderSize + padded;
  }
  return Sound();
}

bool FindExtrasSettings(const uint8_t* body, size_t size, uint32_t* flags) {
  *flags = 0;
  if (!body) return false;
  ExtrasWalk walk{body, size};
  ExtrasRecord r;
  while (walk.Next(&r)) {
    // Accepts longer records and higher versions, since later versions only append fields; the
    // flags stay in front.
    if (r.kind != ExtrasSettings || r.version < 1 || r.size < kExtrasSettingsSize) continue;
    *flags = LoadU32(r.body);
    return true;
  }
  return false;
}

namespace {

// Entry id of the first record of kind whose head (its first u16) is head.
bool FindEntry(const uint8_t* body, size_t size, uint16_t kind, unsigned head, uint16_t id, Utf16Text* out) {
  if (!body) return false;
  ExtrasWalk walk{body, size};
  ExtrasRecord r;
  while (walk.Next(&r)) {
    // The size test has to precede the load of the head. A matching record that lacks the id does
    // not end the search, so a later record with the same head is tried too.
    if (r.kind != kind || r.size < kTextsHeaderSize || LoadU16(r.body) != head) continue;
    TextWalk texts(r.body, r.size);
    uint16_t found;
    Utf16Text text;
    while (texts.Next(&found, &text))
      if (found == id) {
        *out = text;
        return true;
      }
  }
  return false;
}

}  // namespace

bool FindExtraText(const uint8_t* body, size_t size, unsigned language, uint16_t id, Utf16Text* out) {
  return FindEntry(body, size, ExtrasTexts, language, id, out);
}

bool FindExtrasProductText(const uint8_t* body, size_t size, uint16_t id, Utf16Text* out) {
  // Product records are not split by language, so their head is the fixed value 0.
  return FindEntry(body, size, ExtrasProduct, 0, id, out);
}

bool FindExtrasId(const uint8_t* body, size_t size, uint16_t list, const char16_t* id, size_t length,
                  uint16_t* index) {
  if (!body) return false;
  // Folds ASCII letters only, so the result does not depend on the user's locale; other characters
  // must match exactly.
  auto upper = [](uint32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  ExtrasWalk walk{body, size};
  ExtrasRecord r;
  while (walk.Next(&r)) {
    if (r.kind != ExtrasIds || r.size < kTextsHeaderSize || LoadU16(r.body) != list) continue;
    TextWalk ids(r.body, r.size);
    uint16_t found;
    Utf16Text text;
    while (ids.Next(&found, &text)) {
      // Equal lengths let the loop below index both strings with one counter, and id needs no
      // terminator.
      if (text.length != length) continue;
      size_t i = 0;
      while (i < length && upper(LoadU16(text.bytes + 2 * i)) == upper(id[i])) ++i;
      if (i == length) {
        *index = found;
        return true;
      }
    }
  }
  return false;
}

}  // namespace qf::format

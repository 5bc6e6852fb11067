// Encoders and decoders of the three entry lists.
#include "format/entries_write.h"

#include <string>

namespace qf::format {

namespace {

// Writes the three entry lists in their stored form and reads them back. Each encoder puts the
// count, then the entries in the field order that EntryListReader::Next expects, and scrambles
// last through Finish. Each decoder gets an unscrambled, validated copy from Open and turns the
// reader's views into models that own their data.
void PutEntryText(Bytes& b, const std::u16string& s, const char* list, const char* field) {
  // Texts end at their first zero, so an embedded one would cut the text short and make its
  // remainder read as the next field.
  if (s.find(u'\0') != std::u16string::npos)
    throw FormatError(std::string(list) + ": the " + field + " text contains a zero character");
  PutText(b, s);
}

void PutCount(Bytes& b, size_t n, const char* list) {
  // The count is a u16; 65536 entries would be stored as 0.
  if (n > 0xFFFF) throw FormatError(std::string(list) + ": more than 65535 entries");
  PutU16(b, uint16_t(n));
}

Bytes Finish(Bytes b, EntryListKind kind) {
  // Must follow the last write, since the mask depends on each byte's position in the finished
  // body, count included.
  ScrambleEntryList(b.data(), b.size(), kind);
  return b;
}

// Unscrambles a copy of the stored body and validates it.
Bytes Open(std::span<const uint8_t> stored, EntryListKind kind, const char* list) {
  // The stored span is read-only and unscrambling works in place, hence the copy.
  Bytes b(stored.begin(), stored.end());
  ScrambleEntryList(b.data(), b.size(), kind);
  Validation v = ValidateEntryList(b.data(), b.size(), kind);
  if (!v.ok())
    throw FormatError(std::string(list) + ": " + v.fault + " (at byte " + std::to_string(v.at) + ")");
  return b;
}

}  // namespace

Bytes EncodeIniEntries(const std::vector<IniEntryModel>& entries) {
  const char* list = "INI entries";
  Bytes b;
  PutCount(b, entries.size(), list);
  for (const IniEntryModel& e : entries) {
    PutU16(b, e.flags);
    PutU16(b, 0);
    PutU16(b, e.codePage);
    PutU16(b, 0);
    PutEntryText(b, e.file, list, "file");
    PutEntryText(b, e.section, list, "section");
    PutEntryText(b, e.key, list, "key");
    PutEntryText(b, e.value, list, "value");
  }
  return Finish(std::move(b), EntryListKind::Ini);
}

Bytes EncodeRegistryEntries(const std::vector<RegistryEntryModel>& entries) {
  const char* list = "registry entries";
  Bytes b;
  PutCount(b, entries.size(), list);
  for (const RegistryEntryModel& e : entries) {
    PutU32(b, e.rootIndex);
    PutU16(b, e.flags);
    PutEntryText(b, e.key, list, "key");
    PutEntryText(b, e.valueName, list, "value name");
    PutEntryText(b, e.data, list, "data");
  }
  return Finish(std::move(b), EntryListKind::Registry);
}

Bytes EncodeTextFileEdits(const std::vector<TextFileEditModel>& entries) {
  const char* list = "text-file edits";
  Bytes b;
  PutCount(b, entries.size(), list);
  for (const TextFileEditModel& e : entries) {
    // The same limit makes Next and ValidateEntryList refuse an entry; it also keeps the size
    // within the u32 written below.
    if (e.pattern.size() > kTextEditMaxPattern)
      throw FormatError(std::string(list) + ": a search pattern is longer than 16384 bytes");
    PutU64(b, e.position);
    PutU32(b, uint32_t(e.pattern.size()));
    PutU32(b, 0);
    PutU16(b, e.flags);
    PutEntryText(b, e.file, list, "file");
    PutEntryText(b, e.text, list, "text");
    // The pattern comes after the texts although its length stands in the fixed part; it has no
    // terminator, so its zero bytes are allowed.
    PutBytes(b, e.pattern);
  }
  return Finish(std::move(b), EntryListKind::TextFile);
}

std::vector<IniEntryModel> DecodeIniEntries(std::span<const uint8_t> stored) {
  Bytes b = Open(stored, EntryListKind::Ini, "INI entries");
  std::vector<IniEntryModel> out;
  // The views point into b, so b must outlive the loop, which copies each text into the model.
  EntryListReader r(ByteView(b.data(), b.size()));
  IniEntryView v;
  while (r.Next(v))
    out.push_back({v.flags, v.codePage, TextToString(v.file), TextToString(v.section), TextToString(v.key),
                   TextToString(v.value)});
  return out;
}

std::vector<RegistryEntryModel> DecodeRegistryEntries(std::span<const uint8_t> stored) {
  Bytes b = Open(stored, EntryListKind::Registry, "registry entries");
  std::vector<RegistryEntryModel> out;
  EntryListReader r(ByteView(b.data(), b.size()));
  RegistryEntryView v;
  // Open has validated the body, so the loop ends after the last entry. For an empty body the
  // reader fails on the count and the result is empty.
  while (r.Next(v))
    out.push_back(
        {v.rootIndex, v.flags, TextToString(v.key), TextToString(v.valueName), TextToString(v.data)});
  return out;
}

std::vector<TextFileEditModel> DecodeTextFileEdits(std::span<const uint8_t> stored) {
  Bytes b = Open(stored, EntryListKind::TextFile, "text-file edits");
  std::vector<TextFileEditModel> out;
  EntryListReader r(ByteView(b.data(), b.size()));
  TextFileEditView v;
  while (r.Next(v))
    out.push_back({v.position, v.flags, TextToString(v.file), TextToString(v.text),
                   Bytes(v.pattern, v.pattern + v.patternLength)});
  return out;
}

}  // namespace qf::format

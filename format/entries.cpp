// Scrambler and bounds-checked readers of the three entry lists.
#include "format/entries.h"

namespace qf::format {

// Scrambles entry lists, walks them entry by entry and checks whole bodies. The readers expect an
// unscrambled body, so ScrambleEntryList has to run before ValidateEntryList or Next. Next and
// CheckEntry follow the same field layout and must change together; only CheckEntry tells which
// part did not fit.
void ScrambleEntryList(uint8_t* body, size_t size, EntryListKind kind) {
  const uint8_t k = EntryListAddend(kind);
  // The mask repeats every 256 bytes: an INI list has byte 0 XORed with 0x3B, byte 1 with 0x3C and
  // byte 197 with 0.
  for (size_t i = 0; i < size; ++i) body[i] ^= uint8_t(i + k);
}

// On false, out may be partly filled and index does not count the entry.
bool EntryListReader::Next(IniEntryView& out) {
  if (index >= count || view.failed) return false;
  out.flags = view.U16();
  view.U16();  // reserved
  out.codePage = view.U16();
  view.U16();  // reserved
  out.file = ReadUtf16Text(view);
  out.section = ReadUtf16Text(view);
  out.key = ReadUtf16Text(view);
  out.value = ReadUtf16Text(view);
  if (view.failed) return false;
  ++index;
  return true;
}

bool EntryListReader::Next(RegistryEntryView& out) {
  if (index >= count || view.failed) return false;
  out.rootIndex = view.U32();
  out.flags = view.U16();
  out.key = ReadUtf16Text(view);
  out.valueName = ReadUtf16Text(view);
  out.data = ReadUtf16Text(view);
  if (view.failed) return false;
  ++index;
  return true;
}

bool EntryListReader::Next(TextFileEditView& out) {
  if (index >= count || view.failed) return false;
  out.position = view.U64();
  out.patternLength = view.U32();
  view.U32();  // reserved
  out.flags = view.U16();
  out.file = ReadUtf16Text(view);
  out.text = ReadUtf16Text(view);
  if (out.patternLength > kTextEditMaxPattern) {
    // Marks the view as failed so that later calls also stop, as the cursor now stands inside an
    // entry.
    view.failed = true;
    return false;
  }
  out.pattern = view.Bytes(out.patternLength);
  if (view.failed) return false;
  ++index;
  return true;
}

namespace {

// Reads one entry field by field to tell which part of it did not fit.
const char* CheckEntry(ByteView& v, EntryListKind kind) {
  size_t fixed = kind == EntryListKind::Ini        ? kIniEntryFixedSize
                 : kind == EntryListKind::Registry ? kRegistryEntryFixedSize
                                                   : kTextFileEditFixedSize;
  if (!v.Has(fixed)) return EntryFault::Truncated;
  uint32_t patternLength = 0;
  if (kind == EntryListKind::TextFile) {
    v.Skip(8);
    patternLength = v.U32();
    // Skips the reserved u32 and the u16 flags, which completes the 18 fixed bytes: 8 + 4 + 6.
    v.Skip(6);
  } else {
    v.Skip(fixed);
  }
  int texts = kind == EntryListKind::Ini ? 4 : kind == EntryListKind::Registry ? 3 : 2;
  for (int t = 0; t < texts; ++t) {
    ReadUtf16Text(v);
    if (v.failed) return EntryFault::TextPastEnd;
  }
  if (kind == EntryListKind::TextFile) {
    // Tested before the skip, so an oversized length is reported as such even when it also passes
    // the end.
    if (patternLength > kTextEditMaxPattern) return EntryFault::PatternTooLong;
    if (!v.Skip(patternLength)) return EntryFault::PatternPastEnd;
  }
  return nullptr;
}

}  // namespace

Validation ValidateEntryList(const uint8_t* body, size_t size, EntryListKind kind) {
  if (size == 0) return Sound();
  ByteView v(body, size);
  uint16_t count = v.U16();
  // A body of one byte ends here; only a body of zero bytes may lack the count.
  if (v.failed) return Fault(EntryFault::Truncated, 0);
  for (uint32_t i = 0; i < count; ++i) {
    size_t start = v.pos;
    if (const char* fault = CheckEntry(v, kind)) return Fault(fault, start);
  }
  if (v.Remaining() != 0) return Fault(EntryFault::TrailingBytes, v.pos);
  return Sound();
}

}  // namespace qf::format

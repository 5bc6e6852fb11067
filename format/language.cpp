// Checks of the LanguageBlock body, message lookup inside a group, the page
// sequence, and the `#Lang=` name syntax.
#include "format/language.h"

namespace qf::format {

namespace {

// Each row pairs the position of a text field's offset in the fixed part with the two faults
// ValidateLanguageBlock can report for it.
struct TextField {
  size_t at;
  const char* outside;
  const char* unterminated;
};

#define QF_TEXT_FIELD(name)                                                             \
  {                                                                                     \
    LanguageBlockOffset::name, "LanguageBlock " #name " offset lies outside the block", \
        "LanguageBlock " #name " text has no terminator inside the block"               \
  }

// A text field needs a row here to be checked at all. LanguageBlock::Text drops the result of
// TextAtOffset, so a bad offset has to be refused before the accessors are used.
constexpr TextField kTextFields[] = {
    QF_TEXT_FIELD(ProductName),       QF_TEXT_FIELD(LanguageName),        QF_TEXT_FIELD(DefaultFolder),
    QF_TEXT_FIELD(FolderRegistryKey), QF_TEXT_FIELD(FolderRegistryValue), QF_TEXT_FIELD(FolderIniFile),
    QF_TEXT_FIELD(FolderIniSection),  QF_TEXT_FIELD(FolderIniKey),
};
#undef QF_TEXT_FIELD

// Folds ASCII capitals alone, without any locale, which is enough for comparing with "#lang=".
inline char16_t Lower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// The -1 for any other character is what ends the digit loop in ForEachLangId.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Walks the identifier list of a prefixed name; calls f(value) for each.
template <typename F>
void ForEachLangId(Utf16Text name, F f) {
  if (!HasLangPrefix(name)) return;
  size_t i = kLangPrefixUnits;
  const size_t n = name.length;
  // One round reads one identifier and the separators behind it. For "0x409,;0x809#English" f gets
  // 0x409, then 0x809, and the hash sign ends the walk.
  for (;;) {
    if (i >= n || name.At(i) == u'#') return;
    if (i + 1 >= n || name.At(i) != u'0' || name.At(i + 1) != u'x') return;
    i += 2;
    uint32_t value = 0;
    bool overflow = false;
    int d;
    // No digit is required: a bare "0x" is passed on as the value 0.
    while (i < n && (d = HexValue(name.At(i))) >= 0) {
      // Above 0x0FFFFFFF the next shift would push out the top digit. The test looks at the value,
      // not at the number of digits, so 0x000000409 is still 0x409 while 0x100000409 is marked as
      // overflowing.
      if (value > 0x0FFFFFFFu) overflow = true;
      value = (value << 4) | uint32_t(d);
      ++i;
    }
    if (overflow) value = 0xFFFFFFFFu;  // never equal to a 16-bit language identifier
    while (i < n && (name.At(i) == u',' || name.At(i) == u';')) ++i;
    if (!f(value)) return;
  }
}

}  // namespace

Utf16Text MessageGroupView::Message(uint16_t index) const {
  if (!offset || index >= Count()) return Utf16Text{};
  ByteView v(body, size);
  // Skips the u16 count that precedes the first text.
  v.pos = size_t(offset) + 2;
  // The texts have no index of their own, so each earlier one must be read to find where the next
  // begins. The cost grows with index.
  for (uint16_t i = 0; i < index; ++i) ReadUtf16Text(v);
  Utf16Text t = ReadUtf16Text(v);
  return v.failed ? Utf16Text{} : t;
}

size_t LanguageBlock::PageCount() const {
  const uint8_t* s = PageSequence();
  size_t n = 0;
  while (n < kPageSequenceSize && s[n] != kPageSequenceEnd) ++n;
  return n;
}

MessageGroupView LanguageBlock::Group(unsigned group) const {
  MessageGroupView g;
  g.body = body;
  g.size = size;
  // The bound matters because group 15 would read at 100 + 4 * 15 = 160, which is already text
  // data behind the fixed part.
  g.offset = group < kMessageGroupCount ? MessageGroupOffset(group) : 0;
  return g;
}

Validation ValidateLanguageBlock(const uint8_t* body, size_t size) {
  // Must come first: the loads from the fixed part below do no size check of their own.
  if (size < kLanguageBlockFixedSize) return Fault("LanguageBlock body is shorter than its fixed part", 0);
  for (const TextField& f : kTextFields) {
    uint32_t offset = LoadU32(body + f.at);
    Utf16Text t;
    if (offset != 0 && offset >= size) return Fault(f.outside, f.at);
    if (!TextAtOffset(body, size, offset, &t)) return Fault(f.unterminated, f.at);
  }

  const uint8_t* seq = body + LanguageBlockOffset::PageSequence;
  if (seq[0] == kPageSequenceEnd)
    return Fault("LanguageBlock PageSequence is empty", LanguageBlockOffset::PageSequence);
  size_t i = 0;
  for (; i < kPageSequenceSize && seq[i] != kPageSequenceEnd; ++i) {
    if (seq[i] > kMaxPageType)
      return Fault("LanguageBlock PageSequence names a page type above 14",
                   LanguageBlockOffset::PageSequence + i);
  }
  if (i == kPageSequenceSize)
    return Fault("LanguageBlock PageSequence has no 0xFF end within its 20 bytes",
                 LanguageBlockOffset::PageSequence);

  for (unsigned g = 0; g < kMessageGroupCount; ++g) {
    size_t field = LanguageBlockOffset::MessageGroups + 4 * size_t(g);
    uint32_t offset = LoadU32(body + field);
    if (offset == 0) continue;
    // The order keeps the subtraction from wrapping, and the 2 bytes are the group's count.
    if (offset >= size || size - offset < 2)
      return Fault("LanguageBlock message group offset lies outside the block", field);
    ByteView v(body, size);
    v.pos = offset;
    uint16_t count = v.U16();
    for (uint16_t k = 0; k < count; ++k) {
      // Kept before the read so that the fault points at the text that breaks, not at the start of
      // its group.
      size_t at = v.pos;
      ReadUtf16Text(v);
      if (v.failed) return Fault("LanguageBlock message group runs past the end of the block", at);
    }
  }
  return Sound();
}

Validation ValidatePageLayoutsFor(const LanguageBlock& block, const SetupHeader& header) {
  const uint8_t* seq = block.PageSequence();
  size_t n = block.PageCount();
  for (size_t i = 0; i < n; ++i) {
    if (!HeaderHasLayoutFor(header, seq[i]))
      return Fault("a page type of the PageSequence has no page layout",
                   LanguageBlockOffset::PageSequence + i);
  }
  return Sound();
}

bool ReadMessageOfDamagedBlock(const uint8_t* body, size_t size, unsigned group, uint16_t index,
                               Utf16Text* out) {
  *out = Utf16Text{};
  if (size < kLanguageBlockFixedSize || group >= kMessageGroupCount) return false;
  uint32_t offset = LoadU32(body + LanguageBlockOffset::MessageGroups + 4 * size_t(group));
  if (offset == 0) return true;
  if (offset >= size || size - offset < 2) return false;
  ByteView v(body, size);
  v.pos = offset;
  uint16_t count = v.U16();
  // The walk goes on past index on purpose, as a damaged later text also makes the result false.
  // The text found earlier is then cleared again.
  for (uint16_t k = 0; k < count && !v.failed; ++k) {
    Utf16Text t = ReadUtf16Text(v);
    if (k == index) *out = t;
  }
  if (v.failed) *out = Utf16Text{};
  return !v.failed;
}

bool HasLangPrefix(Utf16Text name) {
  static constexpr char16_t kPrefix[] = u"#lang=";
  if (!name.bytes || name.length < kLangPrefixUnits) return false;
  for (size_t i = 0; i < kLangPrefixUnits; ++i)
    if (Lower(name.At(i)) != kPrefix[i]) return false;
  return true;
}

size_t ParseLangIds(Utf16Text name, uint32_t* ids, size_t capacity) {
  size_t n = 0;
  // Counts past capacity without storing, so a call with capacity 0 and null ids measures the
  // list.
  ForEachLangId(name, [&](uint32_t v) {
    if (n < capacity) ids[n] = v;
    ++n;
    return true;
  });
  return n;
}

bool LangNameMatches(Utf16Text name, uint16_t want) {
  bool found = false;
  ForEachLangId(name, [&](uint32_t v) {
    // Stopping at the first hit keeps a later identifier from overwriting found. The comparison is
    // made in 32 bits, so 0x10409 does not match 0x409.
    found = v == want;
    return !found;
  });
  return found;
}

size_t LangDisplayNameStart(Utf16Text name) {
  if (!HasLangPrefix(name)) return 0;
  // Starts at 1 to pass the hash sign of the prefix itself. In "#Lang=0x409#English" the next one
  // is at 11, so the result is 12. The list is not parsed here, so a malformed one does not hide
  // the name.
  for (size_t i = 1; i < name.length; ++i)
    if (name.At(i) == u'#') return i + 1;
  return 0;
}

}  // namespace qf::format

// The LanguageBlock body and `#Lang=` names for the builder, `qfpack inspect`
// and the tests.
#include "format/language_write.h"

#include <cstdio>

namespace qf::format {

namespace {

void Align2(Bytes& b) {
  if (b.size() % 2) b.push_back(0);
}

// Appends the text and stores its position in the field. The fixed part is already in b, so a
// stored offset is at least 160 and cannot be mistaken for the 0 of an absent text. The offset is
// taken after the padding and before the text is appended.
void PutOffsetText(Bytes& b, size_t field, const std::optional<std::u16string>& text) {
  if (!text) return;
  Align2(b);
  PatchU32(b, field, uint32_t(b.size()));
  PutText(b, *text);
}

// Null bytes mean an absent field, whereas an empty text that is present stays an empty string.
// Encoding and decoding keep the two apart.
std::optional<std::u16string> OptionalText(const Utf16Text& t) {
  if (!t.bytes) return std::nullopt;
  return TextToString(t);
}

// The UTF-16LE bytes of a host string, so the readers can look at it.
Bytes Utf16Bytes(const std::u16string& s) {
  Bytes b;
  PutText(b, s);
  return b;
}

}  // namespace

Bytes EncodeLanguageBlock(const LanguageBlockModel& m) {
  if (m.pageSequence.size() > kMaxPages)
    throw FormatError("LanguageBlock: the page sequence holds " + std::to_string(m.pageSequence.size()) +
                      " pages, at most " + std::to_string(kMaxPages) + " fit");
  // The final validation would not catch this: 1, 0xFF, 2 would pass as a sequence of one page and
  // lose the rest.
  for (uint8_t t : m.pageSequence)
    if (t == kPageSequenceEnd) throw FormatError("LanguageBlock: the page sequence holds the end mark 0xFF");
  // Zero filling makes each text and group absent until its offset is patched in, and leaves the
  // fields not set here at 0.
  Bytes b(kLanguageBlockFixedSize, 0);
  b[LanguageBlockOffset::LanguageFlags] = m.languageFlags;
  b[LanguageBlockOffset::LanguageFlags2] = m.languageFlags2;
  PatchU32(b, LanguageBlockOffset::PageFlags, m.pageFlags);
  PatchU32(b, LanguageBlockOffset::FolderRegistryRoot, m.folderRegistryRoot);
  // The unused tail is filled with the end mark. With at most 19 pages there is room for at least
  // one.
  for (size_t i = 0; i < kPageSequenceSize; ++i)
    b[LanguageBlockOffset::PageSequence + i] =
        i < m.pageSequence.size() ? m.pageSequence[i] : kPageSequenceEnd;

  PutOffsetText(b, LanguageBlockOffset::ProductName, m.productName);
  PutOffsetText(b, LanguageBlockOffset::LanguageName, m.languageName);
  PutOffsetText(b, LanguageBlockOffset::DefaultFolder, m.defaultFolder);
  PutOffsetText(b, LanguageBlockOffset::FolderRegistryKey, m.folderRegistryKey);
  PutOffsetText(b, LanguageBlockOffset::FolderRegistryValue, m.folderRegistryValue);
  PutOffsetText(b, LanguageBlockOffset::FolderIniFile, m.folderIniFile);
  PutOffsetText(b, LanguageBlockOffset::FolderIniSection, m.folderIniSection);
  PutOffsetText(b, LanguageBlockOffset::FolderIniKey, m.folderIniKey);
  for (unsigned g = 0; g < kMessageGroupCount; ++g) {
    const auto& group = m.messageGroups[g];
    if (!group) continue;
    // The count is stored as a u16, so 65536 messages would be written as 0.
    if (group->size() > 0xFFFF)
      throw FormatError("LanguageBlock: message group " + std::to_string(g) +
                        " holds more than 65535 messages");
    Align2(b);
    PatchU32(b, LanguageBlockOffset::MessageGroups + 4 * g, uint32_t(b.size()));
    PutU16(b, uint16_t(group->size()));
    // The texts follow each other without padding, because readers take the next one to start
    // right behind the previous terminator.
    for (const std::u16string& text : *group) PutText(b, text);
  }
  // Offsets were narrowed to 32 bits along the way. As b only grows, an offset that did not fit
  // implies a final size refused here.
  if (b.size() > 0xFFFFFFFFu) throw FormatError("LanguageBlock: body larger than 4 GiB");
  // What the loader would refuse is not written (an empty sequence, a page
  // type above 14).
  Validation v = ValidateLanguageBlock(b.data(), b.size());
  if (!v.ok()) throw FormatError(std::string("LanguageBlock: ") + v.fault);
  return b;
}

LanguageBlockModel DecodeLanguageBlock(std::span<const uint8_t> body) {
  // The LanguageBlock accessors below rely on this check for their bounds.
  Validation v = ValidateLanguageBlock(body.data(), body.size());
  if (!v.ok())
    throw FormatError(std::string("LanguageBlock: ") + v.fault + " (byte " + std::to_string(v.at) + ")");
  LanguageBlock l{body.data(), body.size()};
  LanguageBlockModel m;
  m.languageFlags = l.LanguageFlags();
  m.languageFlags2 = l.LanguageFlags2();
  m.pageFlags = l.PageFlags();
  m.productName = OptionalText(l.ProductName());
  m.languageName = OptionalText(l.LanguageName());
  m.defaultFolder = OptionalText(l.DefaultFolder());
  m.folderRegistryRoot = l.FolderRegistryRoot();
  m.folderRegistryKey = OptionalText(l.FolderRegistryKey());
  m.folderRegistryValue = OptionalText(l.FolderRegistryValue());
  m.folderIniFile = OptionalText(l.FolderIniFile());
  m.folderIniSection = OptionalText(l.FolderIniSection());
  m.folderIniKey = OptionalText(l.FolderIniKey());
  m.pageSequence.assign(l.PageSequence(), l.PageSequence() + l.PageCount());
  for (unsigned g = 0; g < kMessageGroupCount; ++g) {
    MessageGroupView group = l.Group(g);
    // An absent group stays nullopt, while a present group with a count of 0 becomes an empty
    // list.
    if (!group.Present()) continue;
    // One pass over the group: looking each message up from the start would
    // take quadratic time on a group of 65535 messages.
    MessageGroupModel texts;
    ByteView v(body.data(), body.size());
    // Starts behind the u16 count, as MessageGroupView::Message does.
    v.pos = size_t(group.offset) + 2;
    for (uint16_t i = 0; i < group.Count(); ++i) texts.push_back(TextToString(ReadUtf16Text(v)));
    m.messageGroups[g] = std::move(texts);
  }
  return m;
}

std::u16string ComposeLanguageName(const std::vector<uint16_t>& languageIds,
                                   const std::u16string& displayName) {
  if (languageIds.empty()) return displayName;
  std::u16string s = u"#Lang=";
  for (size_t i = 0; i < languageIds.size(); ++i) {
    // The longest result, "0xffff", takes 7 bytes with its terminator.
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%x", unsigned(languageIds[i]));
    if (i) s += u',';
    for (const char* p = hex; *p; ++p) s += char16_t(*p);
  }
  s += u'#';
  return s + displayName;
}

LanguageNameModel ParseLanguageName(const std::u16string& name) {
  Bytes bytes = Utf16Bytes(name);
  // The view points into bytes, which has to outlive each use of t. Its length is that of the host
  // string, without a terminator.
  Utf16Text t{bytes.data(), name.size()};
  LanguageNameModel m;
  m.hasPrefix = HasLangPrefix(t);
  // The first call counts, the second fills the list sized to that count.
  size_t n = ParseLangIds(t, nullptr, 0);
  m.languageIds.resize(n);
  ParseLangIds(t, m.languageIds.data(), n);
  // A start of 0 keeps the whole string, which covers names without the prefix and those like
  // "#Lang=0x409" with no second hash sign. The start is at most name.size(), so substr does not
  // throw.
  m.displayName = name.substr(LangDisplayNameStart(t));
  return m;
}

}  // namespace qf::format

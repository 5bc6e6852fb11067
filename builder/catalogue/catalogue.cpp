// Lookup of the built-in catalogues, the product-name substitution and the
// checks of message texts (placeholders, UTF-8, markup).
#include "builder/catalogue/catalogue.h"

#include <array>
#include <stdexcept>

namespace qf::builder {

// Defined in messages_en.cpp, messages_de.cpp and messages_fr.cpp.
const BuiltinLanguage& EnglishCatalogue();
const BuiltinLanguage& GermanCatalogue();
const BuiltinLanguage& FrenchCatalogue();

namespace {

const std::array<const BuiltinLanguage*, 3>& AllLanguages() {
  static const std::array<const BuiltinLanguage*, 3> all{&EnglishCatalogue(), &GermanCatalogue(),
                                                         &FrenchCatalogue()};
  return all;
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool StartsWithIgnoringCase(std::string_view text, size_t pos, std::string_view prefix) {
  return text.size() - pos >= prefix.size() && EqualIgnoringCase(text.substr(pos, prefix.size()), prefix);
}

// The tags of the page markup, in the order the runtime tries them.
struct MarkupTag {
  std::string_view open;
  std::string_view close;
  bool hasArgument;  // "<link=target>", "<fontsize=digits>"
};
constexpr std::array<MarkupTag, 11> kMarkupTags{{
    {"<b>", "</b>", false},
    {"<i>", "</i>", false},
    {"<u>", "</u>", false},
    {"<s>", "</s>", false},
    {"<link=", "</link>", true},
    {"<fontsize=", "</font>", true},
    {"<black>", "</black>", false},
    {"<white>", "</white>", false},
    {"<red>", "</red>", false},
    {"<green>", "</green>", false},
    {"<blue>", "</blue>", false},
}};

// Walks the markup as the runtime does; reports what would show raw tag
// characters or format the rest of the text by accident.
std::string CheckMarkup(std::string_view text) {
  std::array<bool, kMarkupTags.size()> open{};
  size_t pos = 0;
  while ((pos = text.find('<', pos)) != std::string_view::npos) {
    bool matched = false;
    for (size_t t = 0; t < kMarkupTags.size() && !matched; ++t) {
      const MarkupTag& tag = kMarkupTags[t];
      if (StartsWithIgnoringCase(text, pos, tag.open)) {
        matched = true;
        if (open[t])
          return "tag " + std::string(tag.open) + " is opened again before " + std::string(tag.close);
        open[t] = true;
        pos += tag.open.size();
        if (tag.hasArgument) {
          size_t end = text.find('>', pos);
          if (end == std::string_view::npos)
            return "tag " + std::string(tag.open) + " has no closing '>'; it swallows the rest of the text";
          if (tag.open == "<fontsize=" &&
              text.substr(pos, end - pos).find_first_of("0123456789") == std::string_view::npos)
            return "tag <fontsize=> has no point size";
          pos = end + 1;
        }
      } else if (StartsWithIgnoringCase(text, pos, tag.close)) {
        matched = true;
        if (!open[t])
          return "closing tag " + std::string(tag.close) + " without " + std::string(tag.open) +
                 "; it would be shown as text";
        open[t] = false;
        pos += tag.close.size();
      }
    }
    if (!matched) ++pos;  // an ordinary "<", shown as it is
  }
  for (size_t t = 0; t < kMarkupTags.size(); ++t)
    if (open[t])
      return "tag " + std::string(kMarkupTags[t].open) + " is never closed with " +
             std::string(kMarkupTags[t].close);
  return {};
}

// "U+000C".
std::string CodePointName(uint32_t cp) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "U+";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
  return out;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF; and
// no characters that a message cannot carry (NUL ends the stored text early).
std::string CheckEncoding(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    uint32_t cp;
    size_t len;
    if (b < 0x80) {
      cp = b, len = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      cp = b & 0x1F, len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      cp = b & 0x0F, len = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      cp = b & 0x07, len = 4;
    } else {
      return "invalid UTF-8 at byte " + std::to_string(i);
    }
    if (text.size() - i < len) return "UTF-8 sequence cut short at byte " + std::to_string(i);
    for (size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return "invalid UTF-8 at byte " + std::to_string(i);
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return "invalid UTF-8 at byte " + std::to_string(i);
    if (cp == 0) return "the text contains a NUL character, which would end it early";
    if ((cp < 0x20 && cp != '\t' && cp != '\r' && cp != '\n') || (cp >= 0x7F && cp <= 0x9F))
      return "the text contains the control character " + CodePointName(cp);
    i += len;
  }
  return {};
}

// "nothing", or the conversions in order: "%d, %d".
std::string DescribePlaceholders(std::string_view kinds) {
  if (kinds.empty()) return "nothing";
  std::string out;
  for (char kind : kinds) {
    if (!out.empty()) out += ", ";
    out += '%';
    out += kind;
  }
  return out;
}

}  // namespace

const BuiltinLanguage* FindBuiltinLanguage(std::string_view code) {
  for (const BuiltinLanguage* language : AllLanguages())
    if (EqualIgnoringCase(language->code, code)) return language;
  return nullptr;
}

std::vector<std::string_view> BuiltinLanguageCodes() {
  std::vector<std::string_view> codes;
  for (const BuiltinLanguage* language : AllLanguages()) codes.emplace_back(language->code);
  return codes;
}

std::string SubstituteProductName(std::string_view text, std::string_view productName) {
  if (productName.empty() && text.find(kProductToken) != std::string_view::npos)
    throw std::invalid_argument("the text needs a product name to put in for " + std::string(kProductToken));
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = text.find(kProductToken, pos)) != std::string_view::npos;
       pos = hit + kProductToken.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(productName);
  }
  out.append(text.substr(pos));
  return out;
}

std::string_view MessagePlaceholders(int group, int index) {
  switch (group) {
    case 3:
      return index == 8 ? "d" : "";  // one megabyte figure
    case 4:
      return index == 3 ? "s" : "";  // the install folder on the ready page
    case 6:
      return index == 5 ? "s" : "";  // the reason of a failure
    case 14:
      return index == 5 ? "dd" : "";  // a component's ticked and whole megabytes
    case 7:
      switch (index) {
        case 28:  // the number of the data volume to insert
          return "d";
        // Shown as they stand: captions, questions and notices that are
        // passed to a message box unformatted, and failure texts whose code
        // never names a file.
        case 0:
        case 1:
        case 4:
        case 5:
        case 6:
        case 7:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 31:
        case 35:
          return "";
        default:
          // Failure texts (the finish page fills in the file concerned) and
          // the file questions; a code that an extension library returns
          // lands here too.
          return "s";
      }
    default:
      return "";
  }
}

std::string CheckMessageText(int group, int index, std::string_view text) {
  if (std::string problem = CheckEncoding(text); !problem.empty()) return problem;

  const std::string_view expected = MessagePlaceholders(group, index);
  std::string found;
  for (size_t pos = 0; (pos = text.find('%', pos)) != std::string_view::npos;) {
    const char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
    if (next == '%') {
      pos += 2;
    } else if (next == 's' || next == 'd') {
      found.push_back(next);
      pos += 2;
    } else if (expected.empty()) {
      ++pos;  // the text is shown as it is: a lone percent sign is just text
    } else {
      return "a '%' that is not %s, %d or %% in a text the setup formats (write %% for a percent sign)";
    }
  }
  if (found.size() > expected.size() || expected.substr(0, found.size()) != found)
    return "the setup fills in " + DescribePlaceholders(expected) + ", but the text has " +
           DescribePlaceholders(found);

  return CheckMarkup(text);
}

}  // namespace qf::builder

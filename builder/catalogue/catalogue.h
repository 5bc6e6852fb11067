// The builder's built-in message catalogues (English, German, French) and the
// checks that every message text must pass before it goes into a package:
// the placeholders the runtime fills into each message, well-formed UTF-8 and
// balanced page markup. docs/messages.md lists every message with its role.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qf::builder {

// Message groups of a language block: 0-6 and 10-14 belong to the page of that
// type, 7 holds the general texts, 8 the button captions, 9 is unused.
inline constexpr int kCatalogueGroupCount = 15;

struct BuiltinLanguage {
  const char* code;               // "en", "de", "fr"
  const char* name;               // shown on the language page, e.g. "Deutsch"
  std::vector<uint16_t> langIds;  // Windows language ids this catalogue is meant for, base id first
  uint16_t codePage;              // ANSI code page every text fits into
  // groups[g][i] = UTF-8 text of message g/i; kCatalogueGroupCount groups.
  // An empty text is a deliberately empty message (nothing shown); a group
  // without messages (9, 11) is written as absent.
  std::vector<std::vector<std::string>> groups;
  // The texts of qfuninst.exe in format::UninstallerText order (UTF-8, with
  // kProductToken; "%s" only in the in-use text, where the uninstaller puts
  // the file's path).
  std::vector<std::string> uninstallerTexts;
  // The texts of the extras chunk (format::ExtraText id, UTF-8 text).
  std::vector<std::pair<uint16_t, std::string>> extraTexts;
};

// Null when the code names no built-in catalogue.
const BuiltinLanguage* FindBuiltinLanguage(std::string_view code);
// "en", "de", "fr", in this order.
std::vector<std::string_view> BuiltinLanguageCodes();

// The built-in texts write the product name as this token. The runtime has no
// variable for it, so the builder puts the language's product name in at
// build time. The token stands only in texts the runtime shows as they are,
// never in one it formats, so a "%" in a product name cannot be taken for a
// placeholder.
inline constexpr std::string_view kProductToken = "{product}";

// The text with every kProductToken replaced by productName (inserted as it
// is, not scanned again). Throws std::invalid_argument when the text has the
// token and the name is empty: the sentence would lose its subject.
std::string SubstituteProductName(std::string_view text, std::string_view productName);

// Messages whose text comes from the vendor's files rather than from a
// catalogue; the built-in catalogues leave them empty. Each is shown in the
// scrolling text box of its page (control 1002 on the information page,
// 1001 on the licence and notice pages, as the default layouts place them).
inline constexpr std::pair<int, int> kInformationTextMessage{1, 4};
inline constexpr std::pair<int, int> kLicenceTextMessage{2, 3};
inline constexpr std::pair<int, int> kNoticeTextMessage{13, 3};

// The conversions the runtime supplies to message g/i, in order: "" (the text
// is shown as it is), "s" (one text: a path or a reason), "d" (one integer) or
// "dd" (two integers).
std::string_view MessagePlaceholders(int group, int index);

// Empty when text may be used as message g/i; otherwise a one-line reason
// (without the message's number, which the caller names).
// The text must be valid UTF-8 without NUL or control characters other than
// tab, CR and LF; its conversions must be the start of what the runtime
// supplies ("%s", "%d" only; "%%" for a percent sign in a text that is
// formatted), and markup tags must be balanced: no tag left open, no closing
// tag without its opening one, no "<link=" or "<fontsize=" without ">".
std::string CheckMessageText(int group, int index, std::string_view text);

}  // namespace qf::builder

// The built-in message catalogues: the three languages carry the same
// messages with the same placeholders, every text can be shown by a 9x system
// in its code page, markup and button names are right, the switches that
// change the setup's behaviour stay empty, and docs/messages.md matches the
// English texts. Also the text check that vendors' overrides go through.
#include "builder/catalogue/catalogue.h"

#include <gtest/gtest.h>

#include "format/extras.h"
#include "format/uninstdata.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qf::builder {
namespace {

using MessageId = std::pair<int, int>;

std::vector<const BuiltinLanguage*> Languages() {
  std::vector<const BuiltinLanguage*> all;
  for (std::string_view code : BuiltinLanguageCodes()) all.push_back(FindBuiltinLanguage(code));
  return all;
}

const BuiltinLanguage& English() {
  return *FindBuiltinLanguage("en");
}

// Message g/i of a language, or nullopt when the group has no such index.
std::optional<std::string> Message(const BuiltinLanguage& language, MessageId id) {
  const auto& group = language.groups.at(id.first);
  if (id.second >= static_cast<int>(group.size())) return std::nullopt;
  return group[id.second];
}

std::string Name(MessageId id) {
  return std::to_string(id.first) + "/" + std::to_string(id.second);
}

// Calls f(id, text) for every message of the language.
template <typename F>
void ForEachMessage(const BuiltinLanguage& language, F f) {
  for (int g = 0; g < static_cast<int>(language.groups.size()); ++g)
    for (int i = 0; i < static_cast<int>(language.groups[g].size()); ++i)
      f(MessageId{g, i}, language.groups[g][i]);
}

// The conversions of a text in order ("%%" is a literal percent sign).
std::string Placeholders(const std::string& text) {
  std::string kinds;
  for (size_t p = 0; (p = text.find('%', p)) != std::string::npos; p += 2)
    if (p + 1 < text.size() && text[p + 1] != '%') kinds.push_back(text[p + 1]);
  return kinds;
}

// Strict UTF-8 decoding; nullopt for anything malformed.
std::optional<std::u32string> DecodeUtf8(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > text.size()) return std::nullopt;
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Whether Windows code page 1252 has a character for cp.
bool InCodePage1252(char32_t cp) {
  static const std::set<char32_t> kHighHalf = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x017D, 0x2018,
                                               0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
                                               0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
  return cp == 0x0A || (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF) || kHighHalf.count(cp) != 0;
}

TEST(BuiltinCatalogue, LooksUpTheThreeLanguages) {
  EXPECT_EQ(BuiltinLanguageCodes(), (std::vector<std::string_view>{"en", "de", "fr"}));
  const std::map<std::string, std::pair<std::string, uint16_t>> expected = {{"en", {"English", 0x09}},
                                                                            {"de", {"Deutsch", 0x07}},
                                                                            {"fr",
                                                                             {"Fran\xC3\xA7"
                                                                              "ais",
                                                                              0x0C}}};
  std::set<uint16_t> seenIds;
  for (const auto& [code, nameAndPrimary] : expected) {
    const BuiltinLanguage* language = FindBuiltinLanguage(code);
    ASSERT_NE(language, nullptr) << code;
    EXPECT_EQ(language->code, code);
    EXPECT_EQ(language->name, nameAndPrimary.first);
    EXPECT_EQ(language->codePage, 1252) << code;
    // The base language id first (sublanguage 1), every id of the same
    // primary language, and no id claimed by two catalogues: the runtime
    // takes the first catalogue that lists the user's language.
    ASSERT_FALSE(language->langIds.empty()) << code;
    EXPECT_EQ(language->langIds.front(), 0x0400 | nameAndPrimary.second) << code;
    for (uint16_t id : language->langIds) {
      EXPECT_EQ(id & 0x3FF, nameAndPrimary.second) << code << " lists 0x" << std::hex << id;
      EXPECT_TRUE(seenIds.insert(id).second) << "0x" << std::hex << id << " listed twice";
    }
  }
  EXPECT_EQ(FindBuiltinLanguage("DE"), FindBuiltinLanguage("de"));
  EXPECT_EQ(FindBuiltinLanguage("es"), nullptr);
  EXPECT_EQ(FindBuiltinLanguage(""), nullptr);
}

TEST(BuiltinCatalogue, EveryLanguageHasTheSameMessages) {
  const BuiltinLanguage& en = English();
  ASSERT_EQ(en.groups.size(), static_cast<size_t>(kCatalogueGroupCount));
  EXPECT_TRUE(en.groups[9].empty()) << "group 9 is not used";
  EXPECT_TRUE(en.groups[11].empty()) << "page type 11 has no page";
  for (const BuiltinLanguage* language : Languages()) {
    ASSERT_EQ(language->groups.size(), en.groups.size()) << language->code;
    for (size_t g = 0; g < en.groups.size(); ++g) {
      ASSERT_EQ(language->groups[g].size(), en.groups[g].size()) << language->code << " group " << g;
      for (size_t i = 0; i < en.groups[g].size(); ++i)
        EXPECT_EQ(language->groups[g][i].empty(), en.groups[g][i].empty())
            << language->code << " " << g << "/" << i << ": text present in one language only";
    }
  }
}

TEST(BuiltinCatalogue, TextsFitWhatTheRuntimeDoesWithThem) {
  for (const BuiltinLanguage* language : Languages()) {
    ForEachMessage(*language, [&](MessageId id, const std::string& text) {
      const std::string where = std::string(language->code) + " " + Name(id);
      EXPECT_EQ(CheckMessageText(id.first, id.second, text), "") << where;
      // Exactly the runtime's conversions, not just a safe prefix of them.
      if (!text.empty()) {
        EXPECT_EQ(Placeholders(text), MessagePlaceholders(id.first, id.second)) << where << ": " << text;
      }
      // A product name goes in only where the text is shown as it is, so
      // nothing in the name can act as a conversion or break the markup.
      const std::string named = SubstituteProductName(text, "Acme 100% Pro");
      EXPECT_EQ(CheckMessageText(id.first, id.second, named), "")
          << where << " with a product name: " << named;
      // Single-line texts: the runtime's static and label controls are laid
      // out for one paragraph each.
      EXPECT_EQ(text.find_first_of("\r\n\t"), std::string::npos) << where;
    });
  }
}

// qfuninst.exe shows its texts as they stand, except the in-use text, where it
// puts the file's path for the one "%s".
TEST(BuiltinCatalogue, UninstallerTextsAreCompleteAndFillOnlyTheFileName) {
  for (const BuiltinLanguage* language : Languages()) {
    ASSERT_EQ(language->uninstallerTexts.size(), size_t(qf::format::UninstallTextCount)) << language->code;
    for (size_t i = 0; i < language->uninstallerTexts.size(); ++i) {
      const std::string& text = language->uninstallerTexts[i];
      const std::string where = std::string(language->code) + " uninstaller text " + std::to_string(i);
      EXPECT_FALSE(text.empty()) << where;
      EXPECT_EQ(Placeholders(text), i == qf::format::UninstallInUse ? "s" : "") << where << ": " << text;
      EXPECT_EQ(text.find(kProductToken) != std::string::npos, i != qf::format::UninstallInUse) << where;
    }
  }
}

// The texts of the extras chunk: every id once, none empty; the folder
// texts that name a folder fill in one path.
TEST(BuiltinCatalogue, ExtraTextsAreCompleteAndFillOnlyAPath) {
  using namespace qf::format;
  for (const BuiltinLanguage* language : Languages()) {
    std::vector<uint16_t> ids;
    for (const auto& [id, text] : language->extraTexts) {
      const std::string where = std::string(language->code) + " extra text " + std::to_string(id);
      ids.push_back(id);
      EXPECT_FALSE(text.empty()) << where;
      const bool namesFolder = id == ExtraFolderNoDrive || id == ExtraFolderNotWritable ||
                               id == ExtraFolderDriveRoot || id == ExtraBadCommandLine || id == ExtraLogNotWritten;
      EXPECT_EQ(Placeholders(text), namesFolder ? "s" : "") << where;
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{ExtraFailureTitle, ExtraCancelledTitle, ExtraFolderNotFull,
                                          ExtraFolderReservedCharacter, ExtraFolderReservedName, ExtraFolderTooLong,
                                          ExtraFolderNoDrive, ExtraFolderNotWritable, ExtraFolderDriveRoot,
                                          ExtraUndoing, ExtraBadCommandLine, ExtraCommandHelp,
                                          ExtraLogNotWritten, ExtraOpenLog}))
        << language->code;
  }
}

TEST(BuiltinCatalogue, TextsFitTheLanguagesCodePage) {
  for (const BuiltinLanguage* language : Languages()) {
    ASSERT_EQ(language->codePage, 1252) << "the test knows code page 1252 only";
    auto check = [&](const std::string& where, const std::string& text) {
      std::optional<std::u32string> decoded = DecodeUtf8(text);
      ASSERT_TRUE(decoded) << where << ": not UTF-8";
      for (char32_t cp : *decoded)
        EXPECT_TRUE(InCodePage1252(cp)) << where << ": U+" << std::hex << static_cast<uint32_t>(cp)
                                        << " cannot be shown in code page 1252";
    };
    check(std::string(language->code) + " name", language->name);
    ForEachMessage(*language, [&](MessageId id, const std::string& text) {
      check(std::string(language->code) + " " + Name(id), text);
    });
    for (const auto& [id, text] : language->extraTexts)
      check(std::string(language->code) + " extra text " + std::to_string(id), text);
  }
}

TEST(BuiltinCatalogue, MarkupUsesOnlyTheRuntimesTags) {
  // Every "<" opens or closes a tag the rich text control knows, or stands
  // before a blank ("< Back"), where it is plain text. "<br>" or "<bold>"
  // would show up as they are.
  static const std::vector<std::string> kTags = {
      "<b>",    "</b>",    "<i>",        "</i>",     "<u>",     "</u>",     "<s>",     "</s>",
      "<link=", "</link>", "<fontsize=", "</font>",  "<black>", "</black>", "<white>", "</white>",
      "<red>",  "</red>",  "<green>",    "</green>", "<blue>",  "</blue>"};
  for (const BuiltinLanguage* language : Languages()) {
    ForEachMessage(*language, [&](MessageId id, const std::string& text) {
      for (size_t p = 0; (p = text.find('<', p)) != std::string::npos; ++p) {
        const bool known = std::any_of(kTags.begin(), kTags.end(), [&](const std::string& tag) {
          return text.compare(p, tag.size(), tag) == 0;
        });
        EXPECT_TRUE(known || (p + 1 < text.size() && text[p + 1] == ' '))
            << language->code << " " << Name(id) << ": unknown tag in " << text;
      }
    });
  }
}

// The caption as it reads on screen: no mnemonic marker, no arrows.
std::string CaptionText(const std::string& caption) {
  std::string out;
  for (char c : caption)
    if (c != '&' && c != '<' && c != '>') out.push_back(c);
  const size_t first = out.find_first_not_of(' ');
  const size_t last = out.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
}

TEST(BuiltinCatalogue, TextsNameTheButtonsByTheirCaptions) {
  // Which texts tell the user to click which button.
  const std::vector<std::pair<MessageId, std::vector<MessageId>>> kMentions = {
      {{8, 0}, {{4, 4}}},                                    // Back
      {{8, 1}, {{0, 4}, {1, 5}, {3, 3}, {13, 4}, {14, 3}}},  // Next
      {{8, 2}, {{0, 4}, {6, 4}, {6, 8}}},                    // Close (finish page, restart prompt)
      {{8, 3}, {{4, 4}}},                                    // Next of the ready page
      {{8, 6}, {{6, 8}}},                                    // restart now
  };
  for (const BuiltinLanguage* language : Languages()) {
    for (const auto& [button, texts] : kMentions) {
      const std::string caption = CaptionText(*Message(*language, button));
      ASSERT_FALSE(caption.empty()) << language->code << " " << Name(button);
      for (MessageId text : texts)
        EXPECT_NE(Message(*language, text)->find(caption), std::string::npos)
            << language->code << " " << Name(text) << " should name the button \"" << caption << "\"";
    }
  }
}

TEST(BuiltinCatalogue, MnemonicsAreUniqueAmongButtonsShownTogether) {
  // "&" marks the access key of a button; plain static text (the restart
  // prompt's 6/8) would eat it, and rich text shows it as it is.
  const std::vector<std::vector<MessageId>> kShownTogether = {
      {{8, 0}, {8, 1}, {8, 2}},                  // the button bar
      {{8, 0}, {8, 3}, {8, 2}},                  // the ready page
      {{8, 0}, {8, 1}, {8, 2}, {2, 4}, {2, 5}},  // the licence page
      {{8, 2}, {6, 6}, {6, 7}},                  // the finish page
      {{8, 6}, {8, 2}},                          // the restart prompt
      {{8, 5}},                                  // the progress page
  };
  for (const BuiltinLanguage* language : Languages()) {
    for (const auto& set : kShownTogether) {
      std::map<char32_t, MessageId> keys;
      for (MessageId id : set) {
        const std::string text = *Message(*language, id);
        const size_t amp = text.find('&');
        if (amp == std::string::npos) continue;
        EXPECT_EQ(text.find('&', amp + 1), std::string::npos)
            << language->code << " " << Name(id) << ": two '&'";
        ASSERT_LT(amp + 1, text.size()) << language->code << " " << Name(id);
        std::optional<std::u32string> rest = DecodeUtf8(text.substr(amp + 1));
        ASSERT_TRUE(rest && !rest->empty());
        char32_t key = rest->front();
        if (key < 0x80) key = std::tolower(static_cast<int>(key));
        if (key == 0xC9) key = 0xE9;  // É and é are one key
        auto [it, fresh] = keys.emplace(key, id);
        EXPECT_TRUE(fresh) << language->code << ": " << Name(id) << " and " << Name(it->second)
                           << " share an access key";
      }
    }
    EXPECT_EQ(Message(*language, {6, 8})->find('&'), std::string::npos) << language->code;
  }
}

TEST(BuiltinCatalogue, ShownMessagesHaveTextAndSwitchesStayEmpty) {
  const BuiltinLanguage& en = English();
  // Messages the runtime shows whenever their page or situation comes up.
  std::vector<MessageId> shown = {{3, 6}, {3, 7}, {3, 8}, {4, 3}, {5, 2},  {5, 3},  {5, 6},  {6, 2},
                                  {6, 4}, {6, 5}, {6, 6}, {6, 7}, {6, 8},  {6, 10}, {7, 0},  {7, 1},
                                  {7, 4}, {7, 5}, {7, 6}, {7, 7}, {7, 13}, {7, 14}, {7, 15}, {14, 5}};
  for (int page : {0, 1, 2, 3, 4, 5, 6, 10, 12, 13, 14}) shown.push_back({page, 0});
  // The text of every result code the install can end with, and of the
  // questions about single files.
  for (int code : {5, 10, 11, 12, 15, 16, 17, 18, 19, 20, 21, 22, 27, 28, 29, 30, 31, 32, 33, 34, 35})
    shown.push_back({7, code});
  for (int caption : {0, 1, 2, 3, 5, 6}) shown.push_back({8, caption});
  for (MessageId id : shown) {
    std::optional<std::string> text = Message(en, id);
    EXPECT_TRUE(text && !text->empty()) << Name(id) << " must have a text";
  }
  // Texts whose mere presence changes what the setup does, and the slots of
  // the vendor's own texts.
  const std::vector<std::pair<MessageId, const char*>> empty = {
      {{6, 9}, "any text makes every installation ask for a restart"},
      {{1, 3}, "any text replaces the Next caption of the information page"},
      {kInformationTextMessage, "the information text comes from the vendor"},
      {kLicenceTextMessage, "the licence text comes from the vendor"},
      {kNoticeTextMessage, "the notice text comes from the vendor"},
  };
  for (const BuiltinLanguage* language : Languages())
    for (const auto& [id, why] : empty) {
      std::optional<std::string> text = Message(*language, id);
      ASSERT_TRUE(text) << language->code << " " << Name(id) << " must exist";
      EXPECT_EQ(*text, "") << language->code << " " << Name(id) << ": " << why;
    }
}

TEST(BuiltinCatalogue, ProductNameGoesWhereTheRuntimeShowsTextsUnformatted) {
  EXPECT_EQ(SubstituteProductName("{product} Setup: welcome to {product}", "Acme"),
            "Acme Setup: welcome to Acme");
  // The name is inserted as it is and not scanned again.
  EXPECT_EQ(SubstituteProductName("{product}!", "A{product}%s#InstallDir#"), "A{product}%s#InstallDir#!");
  EXPECT_EQ(SubstituteProductName("no token", "Acme"), "no token");
  EXPECT_THROW(SubstituteProductName("Welcome to {product}", ""), std::invalid_argument);
  EXPECT_EQ(SubstituteProductName("Welcome", ""), "Welcome");

  // Group 7 texts double as result-code texts, which the finish page may
  // format; only those that are never formatted may carry the name.
  const std::set<int> kGeneralTextsWithName = {0, 6, 7, 13, 14, 15};
  for (const BuiltinLanguage* language : Languages()) {
    EXPECT_NE(Message(*language, {7, 0})->find(kProductToken), std::string::npos)
        << language->code << ": the window caption names the product";
    ForEachMessage(*language, [&](MessageId id, const std::string& text) {
      if (text.find(kProductToken) == std::string::npos) return;
      EXPECT_TRUE(id.first != 7 || kGeneralTextsWithName.count(id.second))
          << language->code << " " << Name(id);
      EXPECT_EQ(MessagePlaceholders(id.first, id.second), "") << language->code << " " << Name(id);
    });
  }
}

TEST(MessageText, CheckCatchesWhatWouldBreakAtRunTime) {
  struct Case {
    int group, index;
    std::string text;
    const char* problem;  // part of the reason, or nullptr when the text is fine
  };
  const std::vector<Case> cases = {
      // Conversions: the runtime's own, or the start of them, nothing else.
      {7, 28, "Insert disk %d.", nullptr},
      {7, 28, "Insert disk %s.", "fills in %d, but the text has %s"},
      {14, 5, "%d of %d MB", nullptr},
      {14, 5, "%d MB", nullptr},
      {14, 5, "%d %d %d", "fills in %d, %d, but"},
      {7, 10, "A file is in use.", nullptr},
      {7, 40, "An extension failed on %s.", nullptr},
      {7, 40, "Code %d", "has %d"},
      {7, 0, "%s Setup", "fills in nothing, but the text has %s"},
      {7, 0, "100% sure", nullptr},
      {4, 3, "50% into %s", "write %% for a percent sign"},
      {4, 3, "50%% into %s", nullptr},
      {3, 8, "%d MB %", "write %%"},
      // Markup.
      {0, 2, "<B>Bold</b> and <i>italic</i>", nullptr},
      {0, 2, "a < b and c > d", nullptr},
      {0, 2, "<link=#InstallDir#\\readme.txt>Readme</link>", nullptr},
      {0, 2, "<b>never closed", "never closed"},
      {0, 2, "closed</b> without opening", "without <b>"},
      {0, 2, "<b>twice <b>opened</b>", "opened again"},
      {0, 2, "<link=http://example.com", "no closing '>'"},
      {0, 2, "<fontsize=>big</font>", "no point size"},
      // Encoding.
      {0, 2,
       "Fran\xC3\xA7"
       "ais",
       nullptr},
      {0, 2,
       "Fran\xE7"
       "ais",
       "invalid UTF-8"},
      {0, 2, "\xE0\x80\xAF", "invalid UTF-8"},  // overlong "/"
      {0, 2, "\xED\xA0\x80", "invalid UTF-8"},  // a surrogate
      {0, 2, "cut \xC3", "cut short"},
      {0, 2, std::string("a\0b", 3), "NUL"},
      {0, 2, "bell\a", "control character U+0007"},
      {2, 2, "Licence\r\n\tline two", nullptr},
  };
  for (const Case& c : cases) {
    const std::string reason = CheckMessageText(c.group, c.index, c.text);
    if (c.problem == nullptr) {
      EXPECT_EQ(reason, "") << c.text;
    } else {
      EXPECT_NE(reason.find(c.problem), std::string::npos) << c.text << " gave: " << reason;
    }
  }
}

// One row of the table in docs/messages.md: "| g/i | role | `text` |", the
// text "(empty)" for an empty message.
std::map<MessageId, std::string> DocumentedTexts(std::istream& doc, std::vector<std::string>& problems) {
  std::map<MessageId, std::string> rows;
  std::string line;
  while (std::getline(doc, line)) {
    int g, i;
    char slash;
    std::istringstream cells(line);
    std::string bar;
    if (!(cells >> bar) || bar != "|" || !(cells >> g >> slash >> i) || slash != '/') continue;
    const size_t textCell = line.rfind(" | ");
    const size_t end = line.rfind(" |");
    if (textCell == std::string::npos || end <= textCell) {
      problems.push_back("malformed row: " + line);
      continue;
    }
    std::string text = line.substr(textCell + 3, end - textCell - 3);
    if (text == "(empty)") {
      text.clear();
    } else if (text.size() >= 2 && text.front() == '`' && text.back() == '`') {
      text = text.substr(1, text.size() - 2);
    } else {
      problems.push_back("text not in backticks: " + line);
    }
    if (!rows.emplace(MessageId{g, i}, text).second) problems.push_back("documented twice: " + line);
  }
  return rows;
}

TEST(MessagesDocumentation, ListsEveryEnglishMessageWithItsText) {
  std::ifstream doc(QF_MESSAGES_DOC);
  ASSERT_TRUE(doc) << "cannot open " << QF_MESSAGES_DOC;
  std::vector<std::string> problems;
  std::map<MessageId, std::string> documented = DocumentedTexts(doc, problems);
  for (const std::string& problem : problems) ADD_FAILURE() << problem;
  ForEachMessage(English(), [&](MessageId id, const std::string& text) {
    auto it = documented.find(id);
    if (it == documented.end()) {
      ADD_FAILURE() << Name(id) << " is not documented";
      return;
    }
    EXPECT_EQ(it->second, text) << Name(id);
    documented.erase(it);
  });
  for (const auto& [id, text] : documented) ADD_FAILURE() << Name(id) << " is documented but does not exist";
}

}  // namespace
}  // namespace qf::builder

// Reads a TOML project file into the Project model. Every value is checked
// for its type and range here, and every key that the reader does not know
// is refused, so that a typo does not silently fall back to a default. The
// deeper checks (what the runtime would refuse) are BuildSetup's; they use
// the origins recorded here to name file, line and key.
#define TOML_HEADER_ONLY 1
// Both macros have to stand before the include below, because the library reads them while it is
// being included. The loader only parses, so the code that writes TOML is left out.
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <fstream>
#include <set>
#include <sstream>

#include "builder/names.h"
#include "builder/project.h"
#include "builder/text.h"

namespace qf::builder {
namespace {

// A table of the project file with the keys read from it.
class Table {
 public:
  // The caller passes the origin of the key that holds this table, which supplies the file name
  // and a fallback line. A reader constructs a Table, reads each key it knows and then calls
  // Finish, which refuses whatever was left unread.
  Table(const toml::table& t, Origin origin) : t_(t), origin_(std::move(origin)) {
    // A line of 0 means that the node has no position; the caller's line then stays.
    if (t.source().begin.line) origin_.line = int(t.source().begin.line);
    // Key lines that came along with the caller's origin belong to another table. Left in, they
    // could give a key of this table the line of a key with the same name elsewhere.
    origin_.keyLines.clear();
    CollectLines(t, "");
  }

  const Origin& origin() const { return origin_; }

  // The origin of a key: its own line when it is present, the table's otherwise.
  Origin At(const std::string& key) const {
    Origin o = origin_.At(key);
    if (const toml::node* n = t_.get(key)) {
      if (n->source().begin.line) o.line = int(n->source().begin.line);
    }
    return o;
  }

  // Callers dereference a pointer or optional right after a check that ends in Fail, so it must
  // always throw. The attribute tells the compiler the same, which spares those callers an else
  // branch.
  [[noreturn]] void Fail(const std::string& key, const std::string& message) const {
    throw ProjectError(At(key), message);
  }

  // The typed readers go through here, and this is what marks a key as known to Finish. The mark
  // is set even when the key is absent, which does no harm because Finish only walks the keys that
  // are present.
  const toml::node* Get(const std::string& key) {
    used_.insert(key);
    return t_.get(key);
  }
  // Does not mark the key as read. A caller that finds a key this way must still read it, or
  // Finish refuses it as unknown.
  bool Has(const std::string& key) const { return t_.get(key) != nullptr; }

  // The optional readers share one contract: nullopt means that the key is absent, and a value of
  // the wrong type is an error rather than a reason to use the default.
  std::optional<std::string> String(const std::string& key) {
    const toml::node* n = Get(key);
    if (!n) return std::nullopt;
    if (!n->is_string()) Fail(key, "expected a text in quotes");
    return std::string(n->as_string()->get());
  }
  // The default applies to an absent key only; an empty text in the file is kept as it is.
  std::string String(const std::string& key, const std::string& def) { return String(key).value_or(def); }
  // Presence is all that is demanded: key = "" passes and returns an empty text.
  std::string Required(const std::string& key) {
    auto s = String(key);
    if (!s) Fail(key, "is missing");
    return *s;
  }

  std::optional<bool> Bool(const std::string& key) {
    const toml::node* n = Get(key);
    if (!n) return std::nullopt;
    if (!n->is_boolean()) Fail(key, "expected true or false");
    return n->as_boolean()->get();
  }
  bool Bool(const std::string& key, bool def) { return Bool(key).value_or(def); }
  // Leaves `out` alone when the key is absent, so the member initialisers in project.h remain the
  // one place where these defaults are set.
  void Flag(const std::string& key, bool& out) { out = Bool(key).value_or(out); }

  // Both limits are inclusive. Callers choose them to fit the field they fill, for example 0 to
  // 255 for a uint8_t, and rely on that when they cast the result without another check.
  std::optional<int64_t> Int(const std::string& key, int64_t lo, int64_t hi) {
    const toml::node* n = Get(key);
    if (!n) return std::nullopt;
    if (!n->is_integer()) Fail(key, "expected a whole number");
    int64_t v = n->as_integer()->get();
    if (v < lo || v > hi) Fail(key, "must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    return v;
  }

  // `missing` completes the message for an absent key, such as "is missing: the screen width this
  // bitmap is for".
  int64_t RequiredInt(const std::string& key, int64_t lo, int64_t hi, const std::string& missing) {
    auto v = Int(key, lo, hi);
    if (!v) Fail(key, "is missing: " + missing);
    return *v;
  }

  // A colour: "#RRGGBB", "none" (no colour of its own) or a COLORREF number.
  std::optional<uint32_t> Colour(const std::string& key) {
    const toml::node* n = Get(key);
    if (!n) return std::nullopt;
    // A number is taken as a finished COLORREF and its bytes are not swapped, unlike the "#RRGGBB"
    // form below.
    if (n->is_integer()) {
      int64_t v = n->as_integer()->get();
      if (v < 0 || v > 0xFFFFFFFFLL) Fail(key, "a colour number must fit in 32 bits");
      return uint32_t(v);
    }
    if (!n->is_string()) Fail(key, "expected a colour like \"#1E3C78\" or \"none\"");
    std::string s(n->as_string()->get());
    // The same value that the colour fields of LayoutSpec start with, so "none" in a layout equals
    // leaving the key out.
    if (EqualsIgnoreCase(s, "none") || EqualsIgnoreCase(s, "default")) return 0xFFFFFFFFu;
    // The length is tested first, so s[0] exists. Exactly six hexadecimal digits remain after the
    // check, so stoul can neither throw nor exceed 24 bits.
    if (s.size() != 7 || s[0] != '#' || s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
      Fail(key, "expected a colour like \"#1E3C78\" or \"none\", not '" + s + "'");
    // "#1E3C78" gives 0x1E3C78. Red 0x1E moves to the low byte, green 0x3C stays in the middle and
    // blue 0x78 moves up, which makes 0x00783C1E.
    uint32_t rgb = uint32_t(std::stoul(s.substr(1), nullptr, 16));
    // Stored as 0x00BBGGRR.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  }

  // A name from a table, or a plain number when `numbers` allows it.
  std::optional<uint32_t> Named(const std::string& key, const std::vector<NamedValue>& names,
                                const char* what, bool numbers = false) {
    // Returns nullopt only for an absent key; an unknown name fails with the list of known ones.
    // Callers cast the result straight to an enum, so the numbers in a name table must equal the
    // enumerators.
    const toml::node* n = Get(key);
    if (!n) return std::nullopt;
    // Numbers are passed on without a look at the name table. A caller that sets `numbers` has to
    // check the range itself, as ParseRun does for the phase and ParseFiles for "dotnet".
    if (numbers && n->is_integer()) {
      int64_t v = n->as_integer()->get();
      if (v < 0 || v > 0xFFFFFFFFLL) Fail(key, std::string("unknown ") + what + " " + std::to_string(v));
      return uint32_t(v);
    }
    if (!n->is_string()) Fail(key, std::string("expected the name of a ") + what);
    std::string s(n->as_string()->get());
    auto v = FindName(names, s);
    if (!v) Fail(key, std::string("unknown ") + what + " '" + s + "' (known: " + NameList(names) + ")");
    return v;
  }

  const toml::table* SubTable(const std::string& key) {
    const toml::node* n = Get(key);
    if (!n) return nullptr;
    if (!n->is_table()) Fail(key, "expected a table");
    return n->as_table();
  }

  const toml::array* Array(const std::string& key) {
    const toml::node* n = Get(key);
    if (!n) return nullptr;
    if (!n->is_array()) Fail(key, "expected a list in [ ]");
    return n->as_array();
  }

  std::vector<std::string> StringList(const std::string& key) {
    std::vector<std::string> out;
    // Looks without marking the key, since both branches below read it again through String or
    // Array and those mark it. A single text counts as a list of one; an absent key gives an empty
    // list, the same as [ ].
    const toml::node* n = t_.get(key);
    if (n && n->is_string()) {
      out.push_back(*String(key));
      return out;
    }
    const toml::array* a = Array(key);
    if (!a) return out;
    for (const auto& e : *a) {
      if (!e.is_string()) Fail(key, "expected a list of texts");
      out.emplace_back(e.as_string()->get());
    }
    return out;
  }

  // A text that may differ by language: "text" or { en = "...", de = "..." }.
  // In the table form the key "all" stands for every other language.
  std::optional<Localized> Texts(const std::string& key) {
    const toml::node* n = Get(key);
    if (!n) return std::nullopt;
    // Without an "all" key the common text stays empty. With { de = "Werkzeug" }, For("de") finds
    // its entry and For("en") returns an empty text. The language ids are stored as written;
    // whether the project has such a language is not looked up here.
    Localized l;
    if (n->is_string()) {
      l.all = std::string(n->as_string()->get());
      return l;
    }
    if (!n->is_table()) Fail(key, "expected a text, or a table of texts by language id");
    for (const auto& [k, v] : *n->as_table()) {
      if (!v.is_string()) Fail(key, "expected a text for language '" + std::string(k.str()) + "'");
      if (k.str() == "all")
        l.all = std::string(v.as_string()->get());
      else
        l.perLanguage[std::string(k.str())] = std::string(v.as_string()->get());
    }
    return l;
  }

  // Refuses every key that was not read.
  void Finish() const {
    // Call it after the last read, because a key that is read later would be refused here. It
    // stops at the first unread key, so a table with two misspelt keys reports one per run.
    for (const auto& [k, v] : t_) {
      std::string key(k.str());
      if (!used_.count(key)) {
        Origin o = origin_.At(key);
        if (v.source().begin.line) o.line = int(v.source().begin.line);
        throw ProjectError(o, "unknown key");
      }
    }
  }

 private:
  // Records lines for keys of nested tables under a dotted path, so "key" inside
  // [product.remember_folder] is stored in the product's origin as "remember_folder.key". Arrays
  // are not entered; the tables in them get a Table and key lines of their own.
  void CollectLines(const toml::table& t, const std::string& prefix) {
    for (const auto& [k, v] : t) {
      std::string key = prefix + std::string(k.str());
      if (v.source().begin.line) origin_.keyLines[key] = int(v.source().begin.line);
      if (const toml::table* sub = v.as_table()) CollectLines(*sub, key + ".");
    }
  }

  // A reference, not a copy: the parsed document must outlive each Table made from it.
  // LoadProjectText keeps the document alive until the last reader is done.
  const toml::table& t_;
  Origin origin_;
  // The keys asked for so far, present or not; Finish compares the table with this set.
  std::set<std::string> used_;
};

// The tables of an array of tables ([[files]]).
std::vector<const toml::table*> TablesOf(Table& parent, const std::string& key) {
  // The pointers lead into the parsed document and are not owned. An absent key gives an empty
  // list, so the callers' loops simply do not run. Inline tables in a list, key = [{ ... }], are
  // accepted as well as [[key]].
  std::vector<const toml::table*> out;
  const toml::array* a = parent.Array(key);
  if (!a) return out;
  for (const auto& e : *a) {
    if (!e.is_table()) parent.Fail(key, "expected tables, written [[" + key + "]]");
    out.push_back(e.as_table());
  }
  return out;
}

// Returns a number of bytes, 0 when the key is absent, which for the volume size means one file.
// "700 MiB" is split into 700 and "mib" and gives 700 * 1048576 = 734003200.
uint64_t ParseSize(Table& t, const std::string& key) {
  const toml::node* n = t.Get(key);
  if (!n) return 0;
  if (n->is_integer()) {
    int64_t v = n->as_integer()->get();
    if (v < 0) t.Fail(key, "a size cannot be negative");
    return uint64_t(v);
  }
  if (!n->is_string()) t.Fail(key, "expected a size such as 734003200 or \"700 MiB\"");
  std::string s(n->as_string()->get());
  size_t pos = 0;
  double number = 0;
  // stod throws both for text without a number and for a number out of range; either becomes a
  // project error with its line. `pos` receives the index where the number ended, so the rest is
  // the unit.
  try {
    number = std::stod(s, &pos);
  } catch (...) {
    t.Fail(key, "expected a size such as \"700 MiB\", not '" + s + "'");
  }
  std::string unit = s.substr(pos);
  while (!unit.empty() && unit.front() == ' ') unit.erase(unit.begin());
  unit = ToLowerAscii(unit);
  double scale;
  // KB and KiB mean the same 1024 here, and likewise for M and G. The scale is a double so that
  // fractions work: "1.5 GiB" gives 1610612736. A fraction of a byte is cut off.
  if (unit.empty() || unit == "b")
    scale = 1;
  else if (unit == "k" || unit == "kb" || unit == "kib")
    scale = 1024.0;
  else if (unit == "m" || unit == "mb" || unit == "mib")
    scale = 1024.0 * 1024;
  else if (unit == "g" || unit == "gb" || unit == "gib")
    scale = 1024.0 * 1024 * 1024;
  else
    t.Fail(key, "unknown size unit '" + unit + "' (use B, KiB, MiB or GiB)");
  if (number < 0) t.Fail(key, "a size cannot be negative");
  return uint64_t(number * scale);
}

// `font` comes in by value and holds the defaults: only the keys present in the table change it.
// That is how the wizard font starts from FontSpec's own values and the backdrop title from its
// large bold italic one.
FontSpec ParseFont(const toml::table& tt, const Origin& origin, FontSpec font) {
  Table t(tt, origin);
  font.face = t.String("face", font.face);
  if (auto v = t.Int("height", -1000, 1000)) font.height = int32_t(*v);
  if (auto v = t.Int("width", 0, 1000)) font.width = int32_t(*v);
  if (auto v = t.Int("weight", 0, 1000)) font.weight = int32_t(*v);
  // Read after "weight", so "bold" decides when both are given: weight = 600 with bold = false
  // ends as 400.
  if (auto v = t.Bool("bold")) font.weight = *v ? 700 : 400;
  if (auto v = t.Bool("italic")) font.italic = *v;
  if (auto v = t.Bool("underline")) font.underline = *v;
  if (auto v = t.Int("charset", 0, 255)) font.charSet = uint8_t(*v);
  if (auto v = t.Int("quality", 0, 255)) font.quality = uint8_t(*v);
  if (auto v = t.Int("pitch_and_family", 0, 255)) font.pitchAndFamily = uint8_t(*v);
  t.Finish();
  return font;
}

std::vector<uint8_t> ParsePages(Table& t, const std::string& key) {
  // An empty result means that the key is absent, since an empty list is refused at the end.
  // ParseSetup depends on this, because empty pages there stand for the default sequence.
  std::vector<uint8_t> pages;
  const toml::array* a = t.Array(key);
  if (!a) return pages;
  for (const auto& e : *a) {
    if (e.is_integer()) {
      // This only makes sure that the cast to uint8_t loses nothing.
      int64_t v = e.as_integer()->get();
      if (v < 0 || v > 255) t.Fail(key, "a page type is a number from 0 to 14");
      pages.push_back(uint8_t(v));  // the range check is BuildSetup's, with the runtime's rules
    } else if (e.is_string()) {
      std::string s(e.as_string()->get());
      auto v = FindName(PageTypeNames(), s);
      if (!v) t.Fail(key, "unknown page '" + s + "' (known: " + NameList(PageTypeNames()) + ")");
      pages.push_back(uint8_t(*v));
    } else {
      t.Fail(key, "expected page names such as \"welcome\"");
    }
  }
  if (pages.empty()) t.Fail(key, "the page sequence is empty");
  return pages;
}

// Takes down the path without opening the file, so a missing file does not show up here. The
// loader fills only `path`; `bytes` is for projects built directly in code.
Content ParseContent(Table& t, const std::string& key) {
  Content c;
  if (auto s = t.String(key)) c.path = *s;
  return c;
}

ControlSpec ParseControl(const toml::table& tt, const Origin& origin) {
  Table t(tt, origin);
  ControlSpec c;
  auto kind = t.Named("kind", ControlKindNames(), "control kind", true);
  if (!kind || *kind > 65535)
    t.Fail("kind", "is missing: static, edit, button, checkbox, radio, group, progress, richtext or tree");
  c.kind = uint16_t(*kind);
  // The limits are those of the unsigned target fields. Int works in 64 bits, so a style with its
  // top bit set, such as 0x80000000, passes and keeps that bit.
  if (auto v = t.Int("id", 0, 65535)) c.id = uint16_t(*v);
  if (auto v = t.Int("style", 0, 0xFFFFFFFFLL)) c.style = uint32_t(*v);
  if (auto v = t.Int("ex_style", 0, 0xFFFFFFFFLL)) c.exStyle = uint32_t(*v);
  if (t.Bool("editable", false)) c.flags |= 1;
  const toml::array* r = t.Array("rect");
  // The list must exist and have four entries before the loop indexes it.
  if (!r || r->size() != 4) t.Fail("rect", "expected [left, top, right, bottom] in pixels");
  int32_t v[4];
  for (int i = 0; i < 4; ++i) {
    if (!(*r)[i].is_integer()) t.Fail("rect", "expected [left, top, right, bottom] in pixels");
    v[i] = int32_t((*r)[i].as_integer()->get());
  }
  c.left = v[0];
  c.top = v[1];
  c.right = v[2];
  c.bottom = v[3];
  t.Finish();
  return c;
}

std::vector<ControlSpec> ParseControls(Table& t, const std::string& key) {
  std::vector<ControlSpec> out;
  // Each control gets the position of the whole list as its fallback; the Table that ParseControl
  // makes replaces the line with the control's own.
  for (const toml::table* c : TablesOf(t, key)) out.push_back(ParseControl(*c, t.At(key)));
  return out;
}

LayoutSpec ParseLayout(const toml::table& tt, const Origin& origin) {
  Table t(tt, origin);
  LayoutSpec l;
  l.origin = t.origin();
  // The names are combined by OR, so their order does not matter and a repeated name changes
  // nothing. Without the key, flags stays 0.
  if (const toml::array* flags = t.Array("flags")) {
    for (const auto& e : *flags) {
      if (!e.is_string()) t.Fail("flags", "expected decoration names such as \"banner-line\"");
      std::string s(e.as_string()->get());
      auto v = FindName(LayoutFlagNames(), s);
      if (!v) t.Fail("flags", "unknown decoration '" + s + "' (known: " + NameList(LayoutFlagNames()) + ")");
      l.flags |= *v;
    }
  }
  if (auto v = t.Colour("page_color")) l.pageColor = *v;
  if (auto v = t.Colour("page_text_color")) l.pageTextColor = *v;
  if (auto v = t.Colour("edit_color")) l.editColor = *v;
  if (auto v = t.Int("left_panel_width", 0, 10000)) l.leftPanelWidth = int32_t(*v);
  if (auto v = t.Colour("left_panel_color")) l.leftPanelColor = *v;
  if (auto v = t.Int("left_panel_bitmap", 0, 65535)) l.leftPanelBitmap = uint32_t(*v);
  if (auto v = t.Int("banner_height", 0, 10000)) l.bannerHeight = int32_t(*v);
  if (auto v = t.Colour("banner_color")) l.bannerColor = *v;
  if (auto v = t.Colour("banner_text_color")) l.bannerTextColor = *v;
  if (auto v = t.Int("banner_bitmap", 0, 65535)) l.bannerBitmap = uint32_t(*v);
  l.pageControls = ParseControls(t, "controls");
  l.bannerControls = ParseControls(t, "banner_controls");
  t.Finish();
  return l;
}

void ParseProduct(Table& root, Project& p) {
  // SubTable also marks "product" as read on the root. Each section reader does this for its
  // section, which is what lets root.Finish at the end refuse unknown sections.
  const toml::table* tt = root.SubTable("product");
  if (!tt) root.Fail("product", "is missing: every project needs [product] with at least name = \"...\"");
  Table t(*tt, root.At("product"));
  ProductSettings& s = p.product;
  s.origin = t.origin();
  auto name = t.Texts("name");
  if (!name) t.Fail("name", "is missing: the product needs a name");
  s.name = *name;
  // Left empty when absent; the folder then follows from the product name, as ProductSettings
  // describes.
  if (auto v = t.Texts("folder")) s.defaultFolder = *v;
  t.Flag("folder_editable", s.folderEditable);
  t.Flag("append_name_on_browse", s.appendNameOnBrowse);
  t.Flag("full_size_space_estimate", s.fullSizeSpaceEstimate);
  s.version = t.String("version", "");
  s.publisher = t.String("publisher", "");
  s.url = t.String("url", "");
  s.supportUrl = t.String("support_url", "");
  s.description = t.String("description", "");
  // The presence of the table turns the feature on, which is why "key" is required inside it: an
  // empty key in the model means that the folder is not remembered. The value name "InstallDir" is
  // a default only once the table exists.
  if (const toml::table* r = t.SubTable("remember_folder")) {
    Table rt(*r, t.At("remember_folder"));
    s.folderRegistry.root =
        RegistryRootIndex(rt.Named("root", RegistryRootIndexNames(), "registry root").value_or(4));
    s.folderRegistry.key = rt.Required("key");
    s.folderRegistry.value = rt.String("value", "InstallDir");
    rt.Flag("store", s.folderRegistry.store);
    rt.Finish();
  }
  if (const toml::table* r = t.SubTable("remember_folder_ini")) {
    Table rt(*r, t.At("remember_folder_ini"));
    s.folderIni.file = rt.Required("file");
    s.folderIni.section = rt.Required("section");
    s.folderIni.key = rt.Required("key");
    rt.Flag("store", s.folderIni.store);
    rt.Finish();
  }
  // Uses the table of HKEY values, not the root indexes used elsewhere in the project. Since 0 in
  // installedKeyRoot means no test, the default of 0x80000002 makes a table with only "key" test
  // under HKEY_LOCAL_MACHINE.
  if (const toml::table* r = t.SubTable("installed_key")) {
    Table rt(*r, t.At("installed_key"));
    s.installedKeyRoot = rt.Named("root", RegistryRootKeyNames(), "registry root").value_or(0x80000002);
    s.installedKeyPath = rt.Required("key");
    rt.Finish();
  }
  t.Flag("uninstall_entry", s.uninstallEntry);
  t.Flag("uninstall_entry_for_machine", s.uninstallForMachine);
  t.Flag("append_to_uninstaller", s.appendToUninstaller);
  // Stored only when given. Unset has a meaning of its own here: the default then depends on
  // whether the project has a phase-4 document or program.
  if (auto v = t.Bool("finish_run_button")) s.finishRunButton = *v;
  if (auto v = t.Bool("finish_launch_checkbox")) s.finishLaunchCheckbox = *v;
  t.Finish();
}

void ParseSetup(Table& root, Project& p) {
  SetupSettings& s = p.setup;
  const toml::table* tt = root.SubTable("setup");
  if (!tt) {
    // All settings keep their defaults, but the origin is still recorded so that later messages
    // about them can name the project file.
    s.origin = root.At("setup");
    return;
  }
  Table t(*tt, root.At("setup"));
  s.origin = t.origin();
  t.Flag("silent", s.silent);
  t.Flag("ask_restart_when_silent", s.askRestartWhenSilent);
  t.Flag("always_restart", s.alwaysRestart);
  t.Flag("remove_previous_version", s.removePreviousVersion);
  t.Flag("remove_other_language_versions", s.removeOtherLanguageVersions);
  s.pages = ParsePages(t, "pages");
  // These keys only ever set bits; false equals leaving the key out. The first two together give
  // 0x60.
  if (t.Bool("install_before_finish", false)) s.pageFlags |= 0x20;
  if (t.Bool("no_finish_on_success", false)) s.pageFlags |= 0x40;
  if (t.Bool("title_in_caption", false)) s.pageFlags |= 0x20000000;
  s.requiredFile = t.String("required_file", "");
  s.downloadBase = t.String("download_base", "");
  s.volumeSize = ParseSize(t, "volume_size");
  // Numbers are not accepted here, only the two names, and their values are those of the
  // Compression enumerators.
  if (auto v = t.Named("compression", {{"zlib", 1}, {"bzip2", 2}}, "compression method"))
    s.compression = Compression(*v);
  if (auto v = t.Int("level", 0, 9)) s.level = int(*v);
  if (auto v = t.Bool("file_times")) s.fileTimes = *v;
  t.Flag("themed_controls", s.themedControls);
  t.Flag("extras", s.extras);
  t.Flag("rollback", s.rollback);
  if (const toml::table* w = t.SubTable("wizard")) {
    Table wt(*w, t.At("wizard"));
    if (auto v = wt.Int("width", 100, 10000)) s.wizardWidth = int32_t(*v);
    if (auto v = wt.Int("height", 100, 10000)) s.wizardHeight = int32_t(*v);
    if (const toml::table* f = wt.SubTable("font")) s.wizardFont = ParseFont(*f, wt.At("font"), FontSpec{});
    wt.Finish();
  }
  if (const toml::table* b = t.SubTable("button_bar")) {
    Table bt(*b, t.At("button_bar"));
    if (auto v = bt.Colour("color")) s.buttonBarColor = *v;
    if (auto v = bt.Int("height", 0, 10000)) s.buttonBarHeight = int32_t(*v);
    if (auto v = bt.Bool("separator")) s.buttonBarSeparator = *v;
    // Has tells an absent list from an empty one. Without the key the optional stays unset and the
    // default buttons apply; controls = [] sets it to an empty list.
    if (bt.Has("controls")) s.buttonBarControls = ParseControls(bt, "controls");
    bt.Finish();
  }
  if (const toml::table* sp = t.SubTable("single_page")) {
    Table st(*sp, t.At("single_page"));
    SinglePageSpec spec;
    spec.origin = st.origin();
    // "page" takes a number or a name. The node is looked at first because the two forms are read
    // differently; reading the key a second time through Named is harmless.
    const toml::node* pn = st.Get("page");
    if (!pn) st.Fail("page", "is missing: name the page to show alone");
    if (pn->is_integer()) {
      int64_t v = pn->as_integer()->get();
      if (v < 0 || v > 255) st.Fail("page", "a page type is a number from 0 to 14");
      spec.page = uint8_t(v);
    } else {
      // The dereference holds because the key is known to exist: Named returns a value for it or
      // throws.
      spec.page = uint8_t(*st.Named("page", PageTypeNames(), "page"));
    }
    spec.language = st.String("language", "");
    st.Finish();
    s.singlePage = spec;
  }
  // The order of the list gives the bitmap numbers, the first being 1, so inserting an entry
  // shifts the numbers of those after it.
  for (const std::string& b : t.StringList("page_bitmaps")) s.pageBitmaps.push_back(Content{b, std::nullopt});
  t.Finish();
}

void ParseLayouts(Table& root, Project& p) {
  const toml::table* tt = root.SubTable("layouts");
  if (!tt) return;
  Table t(*tt, root.At("layouts"));
  // The keys of this table are page names, not fixed words, so the loop walks the table itself and
  // resolves each one to its page type.
  for (const auto& [k, v] : *tt) {
    std::string key(k.str());
    auto type = FindName(PageTypeNames(), key);
    if (!type) t.Fail(key, "unknown page '" + key + "' (known: " + NameList(PageTypeNames()) + ")");
    // Reads the key through the Table to mark it and to check that it holds a table. It cannot be
    // null here, as the key comes from the loop.
    const toml::table* lt = t.SubTable(key);
    p.setup.layouts[int(*type)] = ParseLayout(*lt, t.At(key));
  }
  t.Finish();
}

MessageKey ParseMessageKey(Table& t, const std::string& key) {
  // "7/0" has its separator at index 1, only digits before and after it, and gives group 7, index
  // 0. "7/0/1" fails because the second slash is not a digit. Such a key needs quotes in TOML: a
  // slash is not allowed in a bare key, and a bare 7.0 would be read as a key 0 inside a table 7.
  size_t sep = key.find_first_of("/.");
  int g = -1, i = -1;
  // The tests leave only digits for stoi, which can still throw when the number is too large for
  // an int. That case then falls through to the same message as a malformed name.
  try {
    if (sep != std::string::npos && sep > 0 && sep + 1 < key.size() &&
        key.find_first_not_of("0123456789", 0) == sep &&
        key.find_first_not_of("0123456789", sep + 1) == std::string::npos) {
      g = std::stoi(key.substr(0, sep));
      i = std::stoi(key.substr(sep + 1));
    }
  } catch (...) {
    g = -1;
  }
  // Stands outside the try block on purpose: inside it, the catch would swallow the exception that
  // Fail throws.
  if (g < 0 || i < 0) t.Fail(key, "a message is named \"group/index\", for example \"7/0\"");
  if (g > 14) t.Fail(key, "there are message groups 0 to 14 only");
  if (i > 65534) t.Fail(key, "message index too large");
  return {g, i};
}

void ParseLanguages(Table& root, Project& p) {
  for (const toml::table* lt : TablesOf(root, "languages")) {
    Table t(*lt, root.At("languages"));
    LanguageSpec l;
    l.origin = t.origin();
    l.id = t.Required("id");
    l.catalogue = t.String("catalogue", "");
    l.name = t.String("name", "");
    // With the key absent, langIds stays unset and the catalogue's ids apply. Each id must be 1 to
    // 65535; the type is tested before the value is read.
    if (const toml::array* ids = t.Array("lang_ids")) {
      std::vector<uint16_t> v;
      for (const auto& e : *ids) {
        if (!e.is_integer() || e.as_integer()->get() <= 0 || e.as_integer()->get() > 0xFFFF)
          t.Fail("lang_ids", "expected Windows language identifiers such as 0x0409");
        v.push_back(uint16_t(e.as_integer()->get()));
      }
      l.langIds = v;
    }
    l.licence = ParseContent(t, "licence");
    l.information = ParseContent(t, "information");
    l.notice = ParseContent(t, "notice");
    // Guarded by Has so that the optional stays unset without the key; ParsePages would return an
    // empty sequence. Once set, the sequence is never empty.
    if (t.Has("pages")) l.pages = ParsePages(t, "pages");
    if (const toml::table* m = t.SubTable("messages")) {
      Table mt(*m, t.At("messages"));
      // The message names are data, so each is parsed and then read with Required, which marks it
      // and insists on a text. "7/0" and "7.0" lead to the same map key, and the one visited later
      // replaces the other.
      for (const auto& [k, v] : *m) {
        std::string key(k.str());
        MessageKey mk = ParseMessageKey(mt, key);
        l.messages[mk] = mt.Required(key);
      }
      mt.Finish();
    }
    t.Finish();
    p.languages.push_back(std::move(l));
  }
}

void ParseComponents(Table& root, Project& p) {
  for (const toml::table* ct : TablesOf(root, "components")) {
    Table t(*ct, root.At("components"));
    ComponentSpec c;
    c.origin = t.origin();
    c.id = t.Required("id");
    // Kept as an id and not looked up, so a child may stand before its parent in the file.
    c.parent = t.String("parent", "");
    auto name = t.Texts("name");
    if (!name) t.Fail("name", "is missing: the component tree shows it");
    c.name = *name;
    if (auto v = t.Texts("description")) c.description = *v;
    t.Flag("selected", c.chosen);
    t.Flag("expanded", c.expanded);
    t.Finish();
    p.components.push_back(std::move(c));
  }
}

// Without the table the result has phase 0, which means that the file is not run. The parent's key
// is marked as read here, so call this before the parent's Finish.
RunSpec ParseRun(Table& parent, const std::string& key) {
  RunSpec r;
  const toml::table* rt = parent.SubTable(key);
  if (!rt) return r;
  Table t(*rt, parent.At(key));
  static const std::vector<NamedValue> phases = {
      {"end-of-install", 1}, {"finish-page", 2}, {"after-wizard", 3}, {"launch", 4}};
  auto phase = t.Named("when", phases, "run phase", true);
  if (!phase) t.Fail("when", "is missing: end-of-install, finish-page, after-wizard or launch");
  r.phase = int(*phase);
  // Needed because "when" also takes plain numbers. 0 is refused as well: a file that is not to be
  // run has no run table.
  if (r.phase < 1 || r.phase > 4) t.Fail("when", "a run phase is 1 to 4");
  t.Flag("document", r.document);
  t.Flag("wait", r.wait);
  t.Flag("delete_after", r.deleteAfter);
  t.Flag("ask", r.ask);
  t.Flag("after_restart", r.afterRestart);
  r.arguments = t.String("arguments", "");
  t.Finish();
  return r;
}

ShortcutSpec ParseShortcut(const toml::table& st, const Origin& origin) {
  Table t(st, origin);
  ShortcutSpec s;
  s.origin = t.origin();
  // One text or a list, so a single shortcut entry can be placed in several folders. An empty list
  // is treated like a missing key.
  s.folders = t.StringList("folder");
  if (s.folders.empty())
    t.Fail("folder", "is missing: for example \"#Start Menu#\\\\Product\" or \"#Desktop#\"");
  auto name = t.Texts("name");
  if (!name) t.Fail("name", "is missing: the shortcut's name");
  s.name = *name;
  s.arguments = t.String("arguments", "");
  s.iconFile = t.String("icon", "");
  if (auto v = t.Int("icon_index", 0, 65535)) s.iconIndex = uint16_t(*v);
  if (auto v = t.Named("window", {{"normal", 0}, {"minimized", 1}, {"maximized", 2}}, "window state"))
    s.windowState = int(*v);
  t.Flag("all_users", s.allUsers);
  t.Finish();
  return s;
}

// The keys that [[files]] and [[folders]] have in common. It does not call Finish: the caller does
// that after reading its own keys from the same Table.
void ParseFileCommon(Table& t, FileSpec& f) {
  if (auto v = t.Named("dest", DestinationKindNames(), "destination kind")) f.dest = DestinationKind(*v);
  f.destFolder = t.String("dest_folder", "");
  f.component = t.String("component", "");
  f.languages = t.StringList("languages");
  t.Flag("keep_at_uninstall", f.keepAtUninstall);
  if (const toml::array* os = t.Array("os")) {
    for (const auto& e : *os) {
      if (!e.is_string()) t.Fail("os", "expected system names such as \"winxp\"");
      std::string s(e.as_string()->get());
      auto v = FindName(OsClassNames(), s);
      if (!v) t.Fail("os", "unknown system '" + s + "' (known: " + NameList(OsClassNames()) + ")");
      // One bit set per listed system; 0 stays reserved for "every system".
      f.osMask |= *v;
    }
    // Without this check os = [] would leave the mask at 0, and the file would go to every system
    // instead of none.
    if (f.osMask == 0) t.Fail("os", "the list is empty: the file would never be installed");
  }
}

void ParseFiles(Table& root, Project& p) {
  for (const toml::table* ft : TablesOf(root, "files")) {
    Table t(*ft, root.At("files"));
    FileSpec f;
    f.origin = t.origin();
    f.content.path = t.String("source", "");
    f.name = t.String("name", "");
    f.into = t.String("into", "");
    f.base = t.String("base", "");
    ParseFileCommon(t, f);
    t.Flag("check_version", f.checkVersion);
    t.Flag("check_language", f.checkLanguage);
    if (auto v = t.Bool("file_times")) f.fileTimes = *v;
    t.Flag("no_cancel_after", f.noCancelAfter);
    t.Flag("from_source_folder", f.fromSourceFolder);
    t.Flag("only_if_absent", f.onlyIfAbsent);
    t.Flag("source_file", f.sourceFile);
    t.Flag("shared", f.shared);
    t.Flag("screen_saver", f.screenSaver);
    // The numbers here and for "overwrite" below are the enumerators' values and go straight into
    // the casts; change an enum and its list together.
    if (auto v = t.Named("register", {{"com", 1}, {"regscript", 2}, {"typelib", 3}}, "registration kind"))
      f.registration = Registration(*v);
    t.Flag("read_only", f.readOnly);
    t.Flag("delete_at_end", f.deleteAtEnd);
    if (auto v =
            t.Named("overwrite", {{"replace-at-restart", 0}, {"move-aside", 1}, {"must-not-be-in-use", 2}},
                    "overwrite mode"))
      f.overwrite = OverwriteMode(*v);
    t.Flag("external", f.external);
    f.run = ParseRun(t, "run");
    if (auto v = t.Named("dotnet", {{"1.0", 1}, {"1.1", 2}, {"2.0", 3}, {"3.0", 4}}, ".NET version", true)) {
      // The names cover kinds 1 to 4; 5 to 7 can only be given as numbers, and this check bounds
      // them.
      if (*v < 1 || *v > 7) t.Fail("dotnet", "a .NET prerequisite kind is 1 to 7");
      f.dotNet = int(*v);
    }
    if (auto v = t.Named("compression", {{"zlib", 1}, {"bzip2", 2}}, "compression method"))
      f.compression = Compression(*v);
    if (auto v = t.Int("level", 0, 9)) f.level = int(*v);
    if (const toml::array* ev = t.Array("extension_values")) {
      for (const auto& e : *ev) {
        if (!e.is_integer() || e.as_integer()->get() < 0 || e.as_integer()->get() > 0xFFFFFFFFLL)
          t.Fail("extension_values", "expected 32-bit numbers");
        f.extensionValues.push_back(uint32_t(e.as_integer()->get()));
      }
    }
    // Given here, the version is no longer read from the file's resource, and it replaces all of
    // it: with only "file" set, the product version and the language are 0.
    if (const toml::table* vt = t.SubTable("version")) {
      Table v(*vt, t.At("version"));
      VersionSpec vs;
      auto parseVersion = [&](const std::string& key, uint32_t& hi, uint32_t& lo) {
        auto s = v.String(key);
        if (!s) return;
        auto parts = Split(*s, '.');
        uint32_t n[4] = {0, 0, 0, 0};
        // Must come before the loop, which writes one element of n per part.
        if (parts.size() > 4) v.Fail(key, "expected a version such as \"1.2.3.4\"");
        for (size_t i = 0; i < parts.size(); ++i) {
          // The tests run from left to right, so stoul sees only one to five digits and cannot
          // throw.
          if (parts[i].empty() || parts[i].find_first_not_of("0123456789") != std::string::npos ||
              parts[i].size() > 5 || std::stoul(parts[i]) > 65535)
            v.Fail(key, "expected a version such as \"1.2.3.4\" with parts up to 65535");
          n[i] = uint32_t(std::stoul(parts[i]));
        }
        hi = n[0] << 16 | n[1];
        lo = n[2] << 16 | n[3];
      };
      parseVersion("file", vs.fileVersionHigh, vs.fileVersionLow);
      parseVersion("product", vs.productVersionHigh, vs.productVersionLow);
      if (auto l = v.Int("language", 0, 0xFFFF)) vs.languageId = uint32_t(*l);
      v.Finish();
      f.version = vs;
    }
    f.deltaBase = t.String("delta_base", "");
    for (const toml::table* st : TablesOf(t, "shortcuts"))
      f.shortcuts.push_back(ParseShortcut(*st, t.At("shortcuts")));
    t.Finish();
    // Comes after Finish so that a misspelt "source" is reported as an unknown key at its own
    // line, not as a missing one.
    if (f.content.path.empty() && !f.fromSourceFolder && !f.sourceFile)
      throw ProjectError(f.origin.At("source"), "is missing: name the file to install");
    p.files.push_back(std::move(f));
  }
  // Folder records go into the same list as the files, behind all of them whatever the order in
  // the project file. Only "name" and the common keys are read, so a key such as "source" is
  // refused.
  for (const toml::table* ft : TablesOf(root, "folders")) {
    Table t(*ft, root.At("folders"));
    FileSpec f;
    f.origin = t.origin();
    f.folder = true;
    f.name = t.Required("name");
    ParseFileCommon(t, f);
    t.Finish();
    p.files.push_back(std::move(f));
  }
}

std::vector<std::string> ParseLanguageList(Table& t) {
  return t.StringList("languages");
}

void ParseEntries(Table& root, Project& p) {
  for (const toml::table* rt : TablesOf(root, "registry")) {
    Table t(*rt, root.At("registry"));
    RegistryEntrySpec r;
    r.origin = t.origin();
    r.root = RegistryRootIndex(t.Named("root", RegistryRootIndexNames(), "registry root").value_or(4));
    r.key = t.Required("key");
    r.name = t.String("name", "");
    // Has to be read before "data", because a removal is the one case in which "data" may be
    // missing.
    t.Flag("remove", r.remove);
    if (auto v = t.Named("type", {{"string", 0}, {"dword", 1}, {"binary", 2}}, "value type"))
      r.type = RegistryValueType(*v);
    const toml::node* d = t.Get("data");
    if (d) {
      if (d->is_integer()) {
        // Numbers become decimal text, the form that the model uses for a Dword: data = 5 gives
        // "5" and the type Dword. With type = "string" the same line writes the text "5", as a
        // given type is never overridden.
        r.data = std::to_string(d->as_integer()->get());
        if (!t.Has("type")) r.type = RegistryValueType::Dword;
      } else if (d->is_string()) {
        r.data = std::string(d->as_string()->get());
      } else {
        t.Fail("data", "expected a text or a number");
      }
    } else if (!r.remove) {
      t.Fail("data", "is missing: the value to write");
    }
    t.Flag("only_if_absent", r.onlyIfAbsent);
    r.languages = ParseLanguageList(t);
    t.Finish();
    p.registry.push_back(std::move(r));
  }
  for (const toml::table* it : TablesOf(root, "ini")) {
    Table t(*it, root.At("ini"));
    IniEntrySpec e;
    e.origin = t.origin();
    e.file = t.Required("file");
    e.section = t.Required("section");
    e.key = t.Required("key");
    e.value = t.Required("value");
    t.Flag("only_if_absent", e.onlyIfAbsent);
    if (auto v = t.Int("code_page", 0, 65535)) e.codePage = uint16_t(*v);
    e.languages = ParseLanguageList(t);
    t.Finish();
    p.ini.push_back(std::move(e));
  }
  for (const toml::table* et : TablesOf(root, "text_edits")) {
    Table t(*et, root.At("text_edits"));
    TextEditSpec e;
    e.origin = t.origin();
    e.file = t.Required("file");
    e.text = t.Required("text");
    // Optional so that position = 0, the start of the file, differs from no position at all.
    if (const toml::node* pn = t.Get("position")) {
      if (!pn->is_integer() || pn->as_integer()->get() < 0) t.Fail("position", "expected a byte offset");
      e.position = uint64_t(pn->as_integer()->get());
    }
    t.Flag("append", e.append);
    t.Flag("ensure_line_break", e.ensureLineBreak);
    // Read before "pattern", since it decides how the pattern is turned into bytes.
    t.Flag("utf16", e.utf16);
    if (auto s = t.String("pattern")) {
      if (e.utf16) {
        std::u16string w;
        if (!Utf8ToUtf16(*s, w)) t.Fail("pattern", "is not valid UTF-8");
        // Low byte first, as in UTF-16LE: "A" becomes 41 00. A character outside the basic plane
        // is two units and so four bytes.
        for (char16_t c : w) {
          e.pattern.push_back(uint8_t(c));
          e.pattern.push_back(uint8_t(c >> 8));
        }
      } else {
        // The bytes of a character above 0x7F depend on the code page, so only ASCII is taken over
        // as it stands.
        for (char c : *s)
          if (uint8_t(c) >= 0x80)
            t.Fail(
                "pattern",
                "must be plain ASCII for a file in the ANSI code page; write other bytes with pattern_hex");
        e.pattern.assign(s->begin(), s->end());
      }
    }
    // Raw bytes, used as given even when "utf16" is set. "0D 0A" loses its space and becomes the
    // two bytes 0x0D and 0x0A; spaces are the only separators allowed.
    if (auto s = t.String("pattern_hex")) {
      if (!e.pattern.empty()) t.Fail("pattern_hex", "give either pattern or pattern_hex");
      std::string h;
      for (char c : *s)
        if (c != ' ') h += c;
      // An even count of pure hexadecimal digits is what lets the loop below take pairs without a
      // check of its own.
      if (h.size() % 2 || h.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        t.Fail("pattern_hex", "expected pairs of hexadecimal digits");
      for (size_t i = 0; i < h.size(); i += 2)
        e.pattern.push_back(uint8_t(std::stoul(h.substr(i, 2), nullptr, 16)));
    }
    e.languages = ParseLanguageList(t);
    t.Finish();
    p.textEdits.push_back(std::move(e));
  }
}

void ParseContentTexts(Table& t, const std::string& key, Content& all, std::map<std::string, Content>& per) {
  // The counterpart of Table::Texts for files: one path for all languages, or a table by language
  // id in which "all" covers the rest. When the key is absent, both outputs stay as they were.
  const toml::node* n = t.Get(key);
  if (!n) return;
  if (n->is_string()) {
    all.path = std::string(n->as_string()->get());
    return;
  }
  if (!n->is_table()) t.Fail(key, "expected a file name, or a table of file names by language id");
  for (const auto& [k, v] : *n->as_table()) {
    if (!v.is_string()) t.Fail(key, "expected a file name for language '" + std::string(k.str()) + "'");
    if (k.str() == "all")
      all.path = std::string(v.as_string()->get());
    else
      per[std::string(k.str())].path = std::string(v.as_string()->get());
  }
}

void ParseUninstallerAndExtension(Table& root, Project& p) {
  if (const toml::table* ut = root.SubTable("uninstaller")) {
    Table t(*ut, root.At("uninstaller"));
    UninstallerSpec& u = p.uninstaller;
    u.origin = t.origin();
    // The table alone is enough: an empty [uninstaller] asks for the default program under the
    // default name.
    u.present = true;
    u.program.path = t.String("program", "");
    u.name = t.String("name", u.name);
    if (auto v = t.Named("dest", DestinationKindNames(), "destination kind")) u.dest = DestinationKind(*v);
    ParseContentTexts(t, "data", u.recordDataAll, u.recordData);
    ParseContentTexts(t, "uninstall_data", u.uninstallDataAll, u.uninstallData);
    for (const toml::table* rt : TablesOf(t, "remove_registry")) {
      Table r(*rt, t.At("remove_registry"));
      RegistryRemovalSpec item;
      item.origin = r.origin();
      item.rootIndex =
          RegistryRootIndex(r.Named("root", RegistryRootIndexNames(), "registry root").value_or(4));
      item.key = r.Required("key");
      // Uses the reader without a default, because absent and empty differ here: without "name"
      // the whole key is removed, with name = "" only its default value.
      item.name = r.String("name");
      r.Finish();
      u.removeRegistry.push_back(std::move(item));
    }
    // The patterns are plain texts without a table of their own, so each one gets the position of
    // the list.
    for (const std::string& f : t.StringList("remove_files"))
      u.removeFiles.push_back(FileRemovalSpec{f, t.At("remove_files")});
    t.Finish();
  }
  if (const toml::table* et = root.SubTable("extension")) {
    Table t(*et, root.At("extension"));
    p.extension.origin = t.origin();
    p.extension.library.path = t.Required("library");
    p.extension.data = ParseContent(t, "data");
    t.Finish();
  }
}

void ParseBackdrop(Table& root, Project& p) {
  const toml::table* bt = root.SubTable("backdrop");
  if (!bt) return;
  Table t(*bt, root.At("backdrop"));
  BackdropSpec& b = p.backdrop;
  b.origin = t.origin();
  // The model starts with false; a [backdrop] table means full screen unless full_screen = false
  // follows.
  b.fullScreen = true;
  t.Flag("full_screen", b.fullScreen);
  t.Flag("gradient", b.gradient);
  t.Flag("maximized", b.maximized);
  t.Flag("framed", b.framed);
  if (auto v = t.Colour("color")) b.color1 = *v;
  if (auto v = t.Colour("color2")) b.color2 = *v;
  // Fit, horizontal and vertical placement use separate bits, so the three OR together without
  // clashing: stretch, right and bottom give 0x20 | 0x200 | 0x2000 = 0x2220. The names with value
  // 0 add nothing.
  if (auto v = t.Named("image_fit", {{"none", 0}, {"stretch", 0x20}, {"tile", 0x40}}, "image fit"))
    b.imageFlags |= *v;
  if (auto v = t.Named("image_x", {{"left", 0}, {"center", 0x100}, {"centre", 0x100}, {"right", 0x200}},
                       "horizontal placement"))
    b.imageFlags |= *v;
  if (auto v = t.Named("image_y", {{"top", 0}, {"center", 0x1000}, {"centre", 0x1000}, {"bottom", 0x2000}},
                       "vertical placement"))
    b.imageFlags |= *v;
  b.title = t.String("title", "");
  if (const toml::table* st = t.SubTable("title_style")) {
    Table s(*st, t.At("title_style"));
    // Records that the table was there, even when it is empty or repeats the defaults.
    b.titleStyleSet = true;
    if (auto v = s.Colour("shadow_color")) b.titleShadowColor = *v;
    if (auto v = s.Colour("text_color")) b.titleTextColor = *v;
    s.Flag("right_aligned", b.titleRightAligned);
    if (const toml::table* f = s.SubTable("font")) b.titleFont = ParseFont(*f, s.At("font"), b.titleFont);
    s.Finish();
  }
  for (const toml::table* it : TablesOf(t, "bitmaps")) {
    Table i(*it, t.At("bitmaps"));
    BackdropBitmapSpec bs;
    bs.origin = i.origin();
    bs.width = int32_t(i.RequiredInt("width", 1, 100000, "the screen width this bitmap is for"));
    bs.height = int32_t(i.RequiredInt("height", 1, 100000, "the screen height this bitmap is for"));
    bs.bitmap.path = i.Required("file");
    i.Finish();
    b.bitmaps.push_back(std::move(bs));
  }
  t.Finish();
}

}  // namespace

Project LoadProjectText(const std::string& text, const std::string& name, const std::string& folder) {
  toml::table doc;
  // Syntax errors arrive as the library's own exception and leave as ProjectError with file and
  // line, like the errors the readers raise.
  try {
    doc = toml::parse(std::string_view(text), std::string_view(name));
  } catch (const toml::parse_error& e) {
    Origin o;
    o.file = name;
    o.line = int(e.source().begin.line);
    throw ProjectError(o, std::string(e.description()));
  }
  Project p;
  p.file = name;
  p.folder = folder;
  // The fallback position for messages about the whole file, such as a missing [product].
  Origin top;
  top.file = name;
  top.line = 1;
  // `root` and the Tables made from it point into `doc`, while the project holds copies, so `p`
  // can be returned after `doc` is gone.
  Table root(doc, top);
  // Each reader fills its own part of the project and needs nothing from the others; the order
  // only decides which of several errors is reported first.
  ParseProduct(root, p);
  ParseSetup(root, p);
  ParseLayouts(root, p);
  ParseLanguages(root, p);
  ParseComponents(root, p);
  ParseFiles(root, p);
  ParseEntries(root, p);
  ParseUninstallerAndExtension(root, p);
  ParseBackdrop(root, p);
  // Last, because each reader above marks its sections as read. A new section needs its reader
  // before this line, or its name is refused as unknown.
  root.Finish();
  return p;
}

Project LoadProject(const std::string& path) {
  // Opened in binary mode so that the parser gets the bytes exactly as they are in the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError("cannot open the project file '" + path + "'");
  std::stringstream ss;
  // An empty file gives an empty text, which parses as an empty document and then fails for lack
  // of [product].
  ss << in.rdbuf();
  std::string folder;
  // Accepts both kinds of separator: "proj/setup.toml" gives the folder "proj", and a bare
  // "setup.toml" gives ".".
  size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos) folder = path.substr(0, slash);
  return LoadProjectText(ss.str(), path, folder.empty() ? "." : folder);
}

}  // namespace qf::builder

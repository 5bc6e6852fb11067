// The chunk walk over a setup file and `qfpack inspect`: every chunk is
// decoded through the format decoders and written out with its flags by name.
#include "builder/inspect.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

#include "builder/build.h"
#include "builder/compress.h"
#include "builder/names.h"
#include "builder/setup_reader.h"
#include "builder/sha256.h"
#include "builder/text.h"
#include "format/backdrop_write.h"
#include "format/components_write.h"
#include "format/container.h"
#include "format/digests_write.h"
#include "format/extras_write.h"
#include "format/entries_write.h"
#include "format/extension_write.h"
#include "format/filetable_write.h"
#include "format/header_write.h"
#include "format/language_write.h"
#include "format/layout_write.h"
#include "format/uninstdata_write.h"
#include "format/uninstlog_write.h"

namespace qf::builder {
namespace {

namespace F = qf::format;

// The name of an extras text id in inspect's output.
std::string ExtraTextName(uint16_t id) {
  // An id without a case here keeps its number in the name, so its text still shows up in the
  // output and stays apart from the others.
  switch (id) {
    case F::ExtraFailureTitle:
      return "failure_title";
    case F::ExtraCancelledTitle:
      return "cancelled_title";
    case F::ExtraUndoing:
      return "undoing";
    default:
      return "text_" + std::to_string(id);
  }
}

std::string U8(const std::u16string& s) {
  return Utf16ToUtf8(s);
}
// Absent and empty text both come out as an empty string here; OptText is the form that keeps them
// apart.
std::string U8(const std::optional<std::u16string>& s) {
  return s ? Utf16ToUtf8(*s) : std::string();
}
Json OptText(const std::optional<std::u16string>& s) {
  return s ? Json(Utf16ToUtf8(*s)) : Json();
}

// Red sits in the lowest byte, so 0x00332211 gives "#112233". All 32 bits set means no colour; for
// other values the top byte is dropped.
std::string ColourText(uint32_t c) {
  if (c == 0xFFFFFFFFu) return "none";
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return buf;
}

std::string VersionText(uint32_t hi, uint32_t lo) {
  return std::to_string(hi >> 16) + "." + std::to_string(hi & 0xFFFF) + "." + std::to_string(lo >> 16) + "." +
         std::to_string(lo & 0xFFFF);
}

// Width, italic, underline and strike-out are written only when nonzero, so a missing key means
// zero or off.
Json FontJson(const F::LogFontModel& f) {
  Json j = Json::Object();
  j.Set("face", U8(f.faceName));
  j.Set("height", f.height);
  j.Set("weight", f.weight);
  if (f.width) j.Set("width", f.width);
  if (f.italic) j.Set("italic", true);
  if (f.underline) j.Set("underline", true);
  if (f.strikeOut) j.Set("strike_out", true);
  j.Set("charset", unsigned(f.charSet));
  return j;
}

// Extended style and flags are left out when zero. The rectangle goes out as four edges, left,
// top, right, bottom, not as a position and a size.
Json ControlJson(const F::ControlRecord& c) {
  Json j = Json::Object();
  j.Set("kind", F::ControlKindName(c.Kind));
  j.Set("id", unsigned(c.Id));
  j.Set("style", Hex(c.Style, 8));
  if (c.ExStyle) j.Set("ex_style", Hex(c.ExStyle, 8));
  if (c.Flags) j.Set("flags", Hex(c.Flags));
  Json r = Json::Array();
  r.Add(c.Left);
  r.Add(c.Top);
  r.Add(c.Right);
  r.Add(c.Bottom);
  j.Set("rect", r);
  return j;
}

Json LayoutJson(const F::PageLayoutModel& l) {
  Json j = Json::Object();
  j.Set("flags", F::PageLayoutFlagNames(l.Flags));
  j.Set("page_color", ColourText(l.PageColor));
  j.Set("page_text_color", ColourText(l.PageTextColor));
  j.Set("edit_color", ColourText(l.EditColor));
  j.Set("left_panel_width", l.LeftPanelWidth);
  j.Set("left_panel_color", ColourText(l.LeftPanelColor));
  j.Set("left_panel_bitmap", l.LeftPanelBitmap);
  j.Set("banner_height", l.BannerHeight);
  j.Set("banner_color", ColourText(l.BannerColor));
  j.Set("banner_text_color", ColourText(l.BannerTextColor));
  j.Set("banner_bitmap", l.BannerBitmap);
  Json pc = Json::Array();
  for (const auto& c : l.PageControls) pc.Add(ControlJson(c));
  j.Set("controls", pc);
  Json bc = Json::Array();
  for (const auto& c : l.BannerControls) bc.Add(ControlJson(c));
  j.Set("banner_controls", bc);
  return j;
}

// The record does not hold its own position, so the caller passes the index. Parts that apply only
// to some records, such as the base, version and times, are written only when the record's bits
// call for them.
Json RecordJson(const F::FileRecordModel& r, size_t index) {
  Json j = Json::Object();
  j.Set("index", index);
  j.Set("name", U8(r.relativeName));
  std::vector<std::string> kind;
  if (r.kindBits & F::RecordKind::Delta) kind.push_back("Delta");
  if (r.kindBits & F::RecordKind::Uninstaller) kind.push_back("Uninstaller");
  // Bits above the lowest two have no name here and go out together as one hex value: kindBits
  // 0x15 adds an entry for 0x14.
  if (r.kindBits & ~3u) kind.push_back(Hex(r.kindBits & ~3u));
  j.Set("kind", kind);
  j.Set("destination", DestinationKindName(r.destinationKind));
  if (!r.destinationFolder.empty()) j.Set("destination_folder", U8(r.destinationFolder));
  j.Set("data_offset", (unsigned long long)r.dataOffset);
  j.Set("stored_size", (unsigned long long)r.storedSize);
  j.Set("size", (unsigned long long)r.size);
  j.Set("checksum", Hex(r.checksum, 8));
  j.Set("file_flags", FileFlagList(r.fileFlags));
  j.Set("mode_flags", ModeFlagList(r.modeFlags));
  j.Set("component", unsigned(r.componentIndex));
  // The base reference is written for delta records only; for others the two fields are left out
  // instead of being shown as a misleading zero.
  if (r.kindBits & F::RecordKind::Delta) {
    j.Set("base_table", unsigned(r.baseTable));
    j.Set("base_record", r.baseRecord);
  }
  if (!r.arguments.empty()) j.Set("arguments", U8(r.arguments));
  // Either compare flag is enough to show the whole version block, language included.
  if (r.fileFlags & (F::FileFlags::CompareVersion | F::FileFlags::CompareLanguage)) {
    Json v = Json::Object();
    v.Set("file", VersionText(r.version.fileVersionHigh, r.version.fileVersionLow));
    v.Set("product", VersionText(r.version.productVersionHigh, r.version.productVersionLow));
    v.Set("language", Hex(r.version.languageId, 4));
    j.Set("version", v);
  }
  // The three times are written as the stored 64-bit numbers, not as dates.
  if (r.fileFlags & F::FileFlags::HasFileTimes) {
    Json t = Json::Object();
    t.Set("creation", (unsigned long long)r.times.creation);
    t.Set("last_access", (unsigned long long)r.times.lastAccess);
    t.Set("last_write", (unsigned long long)r.times.lastWrite);
    j.Set("times", t);
  }
  Json sc = Json::Array();
  for (const auto& s : r.shortcuts) {
    Json o = Json::Object();
    o.Set("folders", U8(s.folders));
    o.Set("name", U8(s.name));
    o.Set("arguments", U8(s.arguments));
    o.Set("icon", U8(s.iconFile));
    o.Set("icon_index", unsigned(s.iconIndex));
    std::vector<std::string> flags;
    // The window state is a masked field, not a set of separate bits: 1 is Minimized, 2 is
    // Maximized, and whatever else the mask lets through reads as Normal.
    uint16_t state = s.flags & F::ShortcutFlags::WindowStateMask;
    flags.push_back(state == 1 ? "Minimized" : state == 2 ? "Maximized" : "Normal");
    // The scope is compared as a whole field after masking; a scope other than AllUsers adds no
    // name to the list.
    if ((s.flags & F::ShortcutFlags::ScopeMask) == F::ShortcutFlags::AllUsers) flags.push_back("AllUsers");
    o.Set("flags", flags);
    sc.Add(o);
  }
  j.Set("shortcuts", sc);
  if (!r.extensionValues.empty()) {
    Json ev = Json::Array();
    for (uint32_t v : r.extensionValues) ev.Add(v);
    j.Set("extension_values", ev);
  }
  return j;
}

// Runs one section's decoder and turns a std::exception into an entry "what: message" in errors.
// The caller then gets a default Json and stores it under the section's key, so one damaged
// section does not stop the sections after it.
template <typename Fn>
Json Decoded(std::vector<std::string>& errors, const std::string& what, Fn fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    errors.push_back(what + ": " + e.what());
    return Json();
  }
}

}  // namespace

namespace {

// Uninstallers are small; a larger file without a package is not one.
constexpr uint64_t kLargestUninstaller = 256ull << 20;

// The file as an installed uninstaller, when it is a program image with
// something behind it (a plain program has nothing there).
bool ReadAsUninstaller(Source& src, const std::string& name, SetupFile& out) {
  // The size is checked before the buffer is allocated, because the whole file is read into
  // memory. The limit is 268,435,456 bytes, and a file of exactly that size still passes.
  uint64_t size = src.Size();
  if (size > kLargestUninstaller) return false;
  ByteVector bytes(size_t(size), 0);
  if (!src.Read(0, bytes.data(), bytes.size())) return false;
  size_t end = 0;
  // An image that ends exactly at the end of the file has nothing behind it and is refused. Until
  // this test has passed, out is left untouched.
  if (!F::UninstallerImageEnd(bytes.data(), bytes.size(), end) || end == bytes.size()) return false;
  // Starting from a fresh SetupFile leaves no chunks in the result; the uninstaller flag then
  // sends InspectSetup down its other path.
  out = SetupFile{};
  out.path = name;
  out.fileSize = size;
  out.uninstaller = true;
  out.uninstallerFile = std::move(bytes);
  return true;
}

}  // namespace

// The walk for a package comes first, and the uninstaller reading is tried only after it fails
// with a BuildError. Other exceptions pass straight through.
SetupFile ReadSetupFile(const std::string& path) {
  FileSource src(path);
  try {
    return WalkSetup(src, path);
  } catch (const BuildError&) {
    SetupFile u;
    if (ReadAsUninstaller(src, path, u)) return u;
    // The bare throw passes on the walk's own error, so a file that is neither kind is reported
    // with the reason the package walk gave.
    throw;
  }
}

// The same two attempts as ReadSetupFile, over bytes in memory. The name serves as a label and,
// for an uninstaller, as the path of the result; nothing here opens it as a file.
SetupFile ReadSetupBytes(const ByteVector& bytes, const std::string& name) {
  MemorySource src(bytes);
  try {
    return WalkSetup(src, name);
  } catch (const BuildError&) {
    SetupFile u;
    if (ReadAsUninstaller(src, name, u)) return u;
    throw;
  }
}

namespace {

// A root without a case is shown as its hex value, so the key path built from it in ChunkList
// still has a first part.
std::string RegistryRootName(uint32_t root) {
  switch (root) {
    case F::UninstallRootClasses: return "HKCR";
    case F::UninstallRootCurrentUser: return "HKCU";
    case F::UninstallRootMachine: return "HKLM";
    case F::UninstallRootUsers: return "HKU";
  }
  return Hex(root, 8);
}

// The chunks of an uninstaller's data or of a group's uninstall data, with
// what qfuninst.exe makes of those it knows.
Json ChunkList(const std::vector<F::LogChunkModel>& chunks) {
  Json a = Json::Array();
  for (const auto& c : chunks) {
    Json j = Json::Object();
    j.Set("id", Hex(c.id, 4));
    j.Set("length", c.body.size());
    // Each chunk has its own try, entered after id and length are set. A chunk that fails with a
    // FormatError keeps those two keys and gains "error", and the loop goes on. Such errors stay
    // on the chunk and are not added to the errors list of the inspection.
    try {
      if (c.id == F::UninstallerTextsId) {
        std::vector<std::string> texts;
        for (const auto& t : F::DecodeUninstallerTexts(c)) texts.push_back(U8(t));
        j.Set("texts", Json(texts));
      }
      // An item with neither a registry nor a files part adds no keys, which leaves the chunk with
      // what was set before.
      F::RemovalItemModel item = F::DecodeRemovalItem(c);
      if (item.registry) {
        const F::RemoveRegistryModel& r = *item.registry;
        // Whether the item has a value decides its meaning: with one, a single registry value is
        // removed; without one, the key is.
        j.Set("remove", r.value ? "registry value" : "registry key");
        j.Set("key", RegistryRootName(r.root) + "\\" + U8(r.key));
        if (r.value) j.Set("name", U8(r.valueName));
      } else if (item.files) {
        j.Set("remove", "files");
        j.Set("path", U8(item.files->folder) + "\\" + U8(item.files->mask));
      }
    } catch (const F::FormatError& e) {
      j.Set("error", e.what());
    }
    a.Add(j);
  }
  return a;
}

std::vector<std::string> LogFileFlagNames(uint8_t flags) {
  std::vector<std::string> names;
  if (flags & F::LogFileShared) names.push_back("Shared");
  if (flags & F::LogFileFont) names.push_back("Font");
  if (flags & F::LogFileComServer) names.push_back("ComServer");
  if (flags & F::LogFileOverwriteMode2) names.push_back("OverwriteMode2");
  // The low four bits belong to the named flags. What remains is shown as one hex value, so flags
  // of 0x25 leave 0x20 here, and a zero rest adds nothing.
  if (uint8_t rest = flags & ~uint8_t(0x0F)) names.push_back(Hex(rest, 2));
  return names;
}

// The uninstaller file: what each logged installation left for the
// uninstall. Relative folders stand for the folder the uninstaller lies in.
Json InspectUninstaller(const SetupFile& s, std::vector<std::string>& errors) {
  Json root = Json::Object();
  root.Set("file", s.path);
  root.Set("kind", "uninstaller");
  root.Set("size", (unsigned long long)s.fileSize);
  // ReadAsUninstaller looked for the end of the image but did not keep it, so it is worked out
  // again. The file size minus this value is the length of the data behind the program.
  size_t imageEnd = 0;
  F::UninstallerImageEnd(s.uninstallerFile.data(), s.uninstallerFile.size(), imageEnd);
  root.Set("program_size", imageEnd);
  // One try covers the whole log. Keys set before a failure stay in root, but "groups" is set only
  // after the last group is done, so a failure inside any group leaves the key out entirely.
  try {
    F::UninstallLogModel log = F::DecodeUninstallerFile(
        std::span<const uint8_t>(s.uninstallerFile.data(), s.uninstallerFile.size()));
    root.Set("uninstaller_data", ChunkList(log.uninstallerData));
    root.Set("completed", log.completed);
    Json groups = Json::Array();
    for (const F::LogGroupModel& g : log.groups) {
      Json group = Json::Object();
      Json files = Json::Array();
      for (const auto& f : g.files) {
        Json j = Json::Object();
        std::string folder = U8(f.folder), name = U8(f.name);
        // A file without a folder is shown by its name alone, so that no leading backslash
        // appears; "bin" and "a.dll" give "bin\a.dll". Folder and name also go out separately,
        // because the joined path no longer tells where one ends.
        j.Set("path", folder.empty() ? name : folder == "." ? ".\\" + name : folder + "\\" + name);
        j.Set("folder", folder);
        j.Set("name", name);
        j.Set("flags", LogFileFlagNames(f.flags));
        files.Add(j);
      }
      group.Set("files", files);
      Json shortcuts = Json::Array();
      for (const auto& c : g.shortcuts) {
        Json j = Json::Object();
        j.Set("path", U8(c.folder) + "\\" + U8(c.name));
        j.Set("depth", unsigned(c.depth));
        j.Set("folder", U8(c.folder));
        // Written only when the log holds one, so a missing key means that no separate actual
        // folder was recorded.
        if (!c.actualFolder.empty()) j.Set("actual_folder", U8(c.actualFolder));
        j.Set("name", U8(c.name));
        shortcuts.Add(j);
      }
      group.Set("shortcuts", shortcuts);
      group.Set("uninstall_data", ChunkList(g.uninstallData));
      groups.Add(group);
    }
    root.Set("groups", groups);
  } catch (const std::exception& e) {
    errors.push_back(std::string("uninstaller: ") + e.what());
  }
  // Set after the try, so that a log that failed to decode is already in the list.
  root.Set("errors", Json(errors));
  return root;
}

// The chunks of the languages, one decoder each.

Json LanguageBlockJson(std::span<const uint8_t> sp) {
  // Like the chunk functions after it, this one has no try of its own: a decoder's exception
  // leaves it and is caught by Decoded in Languages, which adds the chunk's label and the language
  // number.
  F::LanguageBlockModel b = F::DecodeLanguageBlock(sp);
  Json j = Json::Object();
  // A missing name is parsed as an empty one. The raw text goes out next to the display name and
  // the language ids taken from it, so the two can be compared.
  std::u16string raw = b.languageName.value_or(u"");
  F::LanguageNameModel n = F::ParseLanguageName(raw);
  j.Set("language_name", U8(raw));
  j.Set("display_name", U8(n.displayName));
  Json ids = Json::Array();
  for (uint32_t id : n.languageIds) ids.Add(Hex(id, 4));
  j.Set("lang_ids", ids);
  j.Set("product_name", OptText(b.productName));
  j.Set("default_folder", OptText(b.defaultFolder));
  j.Set("flags", FlagNames(b.languageFlags, LanguageFlagNames()));
  j.Set("flags2", FlagNames(b.languageFlags2, LanguageFlags2Names()));
  j.Set("page_flags", FlagNames(b.pageFlags, PageFlagNames()));
  // The pages keep the order of the stored sequence.
  std::vector<std::string> pages;
  for (uint8_t t : b.pageSequence) pages.push_back(PageTypeName(t));
  j.Set("pages", pages);
  // The key decides whether this block is written. A missing value name then appears as an empty
  // string, and the root goes out as the stored number, not as a name.
  if (b.folderRegistryKey) {
    Json r = Json::Object();
    r.Set("root", b.folderRegistryRoot);
    r.Set("key", U8(b.folderRegistryKey));
    r.Set("value", U8(b.folderRegistryValue));
    j.Set("folder_registry", r);
  }
  // Present only when an ini file is named; a missing section or key appears as an empty string.
  if (b.folderIniFile) {
    Json r = Json::Object();
    r.Set("file", U8(b.folderIniFile));
    r.Set("section", U8(b.folderIniSection));
    r.Set("key", U8(b.folderIniKey));
    j.Set("folder_ini", r);
  }
  // The groups form an object keyed by group number, because absent groups are skipped and an
  // array would shift the later ones. Within a group the texts stay in stored order.
  Json groups = Json::Object();
  for (unsigned g = 0; g < F::kMessageGroupCount; ++g) {
    if (!b.messageGroups[g]) continue;
    Json m = Json::Array();
    for (const auto& t : *b.messageGroups[g]) m.Add(U8(t));
    groups.Set(std::to_string(g), m);
  }
  j.Set("messages", groups);
  return j;
}

Json FileTableJson(std::span<const uint8_t> sp) {
  F::FileTableModel t = F::DecodeFileTable(sp);
  Json a = Json::Array();
  for (size_t i = 0; i < t.records.size(); ++i) a.Add(RecordJson(t.records[i], i));
  return a;
}

// The tree is not nested in the output. The components are listed flat in stored order, and the
// first child and next sibling go out as the stored numbers.
Json ComponentTreeJson(std::span<const uint8_t> sp) {
  F::ComponentTreeModel t = F::DecodeComponentTree(sp);
  Json a = Json::Array();
  for (size_t i = 0; i < t.components.size(); ++i) {
    const auto& m = t.components[i];
    Json j = Json::Object();
    j.Set("index", i);
    j.Set("name", U8(m.name));
    j.Set("description", U8(m.description));
    j.Set("flags", FlagNames(m.flags, ComponentFlagNames()));
    j.Set("first_child", unsigned(m.firstChild));
    j.Set("next_sibling", unsigned(m.nextSibling));
    a.Add(j);
  }
  return a;
}

// Of the entry's flags only the "only if absent" bit is shown; other bits do not appear.
Json IniEntriesJson(std::span<const uint8_t> sp) {
  Json a = Json::Array();
  for (const auto& e : F::DecodeIniEntries(sp)) {
    Json j = Json::Object();
    j.Set("file", U8(e.file));
    j.Set("section", U8(e.section));
    j.Set("key", U8(e.key));
    j.Set("value", U8(e.value));
    j.Set("only_if_absent", (e.flags & F::IniOnlyIfAbsent) != 0);
    j.Set("code_page", unsigned(e.codePage));
    a.Add(j);
  }
  return a;
}

Json RegistryEntriesJson(std::span<const uint8_t> sp) {
  Json a = Json::Array();
  for (const auto& e : F::DecodeRegistryEntries(sp)) {
    Json j = Json::Object();
    // The root starts out as its number and is replaced when the name table has an entry for it,
    // so an unlisted root stays readable as a number.
    std::string root = std::to_string(e.rootIndex);
    for (const auto& n : RegistryRootIndexNames())
      if (n.value == e.rootIndex) {
        root = n.name;
        break;
      }
    j.Set("root", root);
    j.Set("key", U8(e.key));
    j.Set("name", U8(e.valueName));
    j.Set("data", U8(e.data));
    std::vector<std::string> flags;
    if (e.flags & F::RegistryOnlyIfAbsent) flags.push_back("OnlyIfAbsent");
    if (e.flags & F::RegistryDword) flags.push_back("Dword");
    if (e.flags & F::RegistryDelete) flags.push_back("Delete");
    j.Set("flags", flags);
    a.Add(j);
  }
  return a;
}

Json TextFileEditsJson(std::span<const uint8_t> sp) {
  Json a = Json::Array();
  for (const auto& e : F::DecodeTextFileEdits(sp)) {
    Json j = Json::Object();
    j.Set("file", U8(e.file));
    j.Set("text", U8(e.text));
    // The "no position" value becomes an empty Json, which keeps it apart from position 0 and from
    // a real, very large offset.
    j.Set("position", e.position == F::kTextEditNoPosition ? Json() : Json((unsigned long long)e.position));
    std::string hex;
    // Hex puts a two-character prefix before the digits; cutting it off each byte gives one
    // continuous string, so 0x12 and 0x34 become "1234".
    for (uint8_t b : e.pattern) hex += Hex(b, 2).substr(2);
    j.Set("pattern_hex", hex);
    std::vector<std::string> flags;
    if (e.flags & F::TextEditAppend) flags.push_back("Append");
    if (e.flags & F::TextEditLineBreak) flags.push_back("EnsureLineBreak");
    if (e.flags & F::TextEditUtf16) flags.push_back("Utf16");
    j.Set("flags", flags);
    a.Add(j);
  }
  return a;
}

// Only id and length are listed here. The bodies are not interpreted, unlike in ChunkList, which
// decodes the chunks of an installed uninstaller.
Json UninstallDataJson(std::span<const uint8_t> sp) {
  Json a = Json::Array();
  for (const auto& c2 : F::DecodeUninstallData(sp)) {
    Json j = Json::Object();
    j.Set("id", Hex(c2.id, 4));
    j.Set("length", c2.body.size());
    a.Add(j);
  }
  return a;
}

// A setup file's package, read section by section into `root`; what cannot
// be decoded goes to `errors`, in the order of the sections.
struct SetupInspection {
  // All three members are references: the setup file, the output and the error list belong to the
  // caller and must outlive this object.
  const SetupFile& s;
  Json& root;
  std::vector<std::string>& errors;

  // The last chunk of that id whose body could be read.
  const ChunkEntry* Find(F::ChunkId id) const {
    // Chunks with an error are passed over, so a damaged later chunk does not hide a readable
    // earlier one. The result is null when none is left, and it points into s.chunks.
    const ChunkEntry* last = nullptr;
    for (const auto& c : s.chunks)
      if (c.id == uint16_t(id) && c.error.empty()) last = &c;
    return last;
  }
  // The pointer must not be null, so callers test the result of Find first. The span only borrows
  // the payload, which stays owned by the chunk.
  static std::span<const uint8_t> Span(const ChunkEntry* c) {
    return std::span<const uint8_t>(c->payload.data(), c->payload.size());
  }

  void Catalogue();
  void HeaderAndLayouts();
  void SinglePage();
  void PageBitmaps();
  void Backdrop();
  void ExtensionAndUninstaller();
  void Extras();
  void Languages();
  void FileData();
};

void SetupInspection::Catalogue() {
  root.Set("file", s.path);
  root.Set("size", (unsigned long long)s.fileSize);
  root.Set("marker_offset", (unsigned long long)s.markerOffset);

  Json chunks = Json::Array();
  // Every chunk is listed, including those of unknown id and those whose body could not be read;
  // the later sections pick from the readable ones.
  for (const ChunkEntry& c : s.chunks) {
    Json j = Json::Object();
    j.Set("id", Hex(c.id, 4));
    const char* name = F::ChunkName(c.id);
    j.Set("name", name ? name : "unknown");
    j.Set("offset", (unsigned long long)c.headerOffset);
    j.Set("length", (unsigned long long)c.length);
    // For SinglePageSettings the flag bit does not count as compression: the entry says false even
    // when the bit is set.
    j.Set("compressed",
          (c.flags & F::ChunkFlags::Compressed) != 0 && c.id != uint16_t(F::ChunkId::SinglePageSettings));
    j.Set("payload_size", (unsigned long long)c.payload.size());
    // A negative number marks a chunk that belongs to no language; the key is then left out, and
    // Languages skips the chunk.
    if (c.language >= 0) j.Set("language", c.language);
    // A body error goes both onto the chunk's entry and into the common list, with the offset to
    // tell chunks of one id apart. This is the one place that reports it: the later sections skip
    // such chunks silently.
    if (!c.error.empty()) {
      j.Set("error", c.error);
      errors.push_back(F::ChunkLabel(c.id) + " at offset " + std::to_string(c.headerOffset) + ": " + c.error);
    }
    chunks.Add(j);
  }
  root.Set("chunks", chunks);
  // A walk that ended with an error still leaves the chunks found up to then, so they are listed
  // above and the error is added after theirs.
  if (!s.walkError.empty()) errors.push_back("package: " + s.walkError);
}

// --- the header and its layouts
void SetupInspection::HeaderAndLayouts() {
  // The layouts are stored in the header chunk but shown as a section of their own. The lambda
  // below fills this object by reference while it builds the header, and it is set on root
  // afterwards, empty when there is no readable header.
  Json layouts = Json::Object();
  if (const ChunkEntry* c = Find(F::ChunkId::SetupHeader)) {
    root.Set("header", Decoded(errors, "SetupHeader", [&] {
               F::SetupHeaderModel h = F::DecodeSetupHeader(Span(c));
               Json j = Json::Object();
               j.Set("flags", FlagNames(h.flags, HeaderFlagNames()));
               j.Set("flags_value", Hex(h.flags, 8));
               j.Set("flags2", FlagNames(h.flags2, HeaderFlags2Names()));
               j.Set("backdrop_color1", ColourText(h.backdropColor1));
               j.Set("backdrop_color2", ColourText(h.backdropColor2));
               j.Set("wizard_width", h.wizardWidth);
               j.Set("wizard_height", h.wizardHeight);
               j.Set("wizard_font", FontJson(h.wizardFont));
               j.Set("button_bar_color", ColourText(h.buttonBarColor));
               j.Set("button_bar_height", h.buttonBarHeight);
               Json bar = Json::Array();
               for (const auto& c : h.buttonBarControls) bar.Add(ControlJson(c));
               j.Set("button_bar_controls", bar);
               // A root of zero means that none is set and gives an empty Json instead of a hex
               // zero.
               j.Set("installed_key_root", h.installedKeyRoot ? Json(Hex(h.installedKeyRoot, 8)) : Json());
               j.Set("installed_key_path", OptText(h.installedKeyPath));
               j.Set("required_file", OptText(h.requiredFile));
               j.Set("download_base", OptText(h.downloadBase));
               // The layouts are keyed by page type name. A type without a layout of its own is
               // left out.
               for (unsigned t = 0; t < F::kPageTypeCount; ++t) {
                 if (h.pageLayouts[t]) layouts.Set(PageTypeName(t), LayoutJson(*h.pageLayouts[t]));
               }
               return j;
             }));
  }
  root.Set("layouts", layouts);
}

void SetupInspection::SinglePage() {
  if (const ChunkEntry* c = Find(F::ChunkId::SinglePageSettings)) {
    root.Set("single_page", Decoded(errors, "SinglePageSettings", [&] {
               F::SinglePageSettingsModel m = F::DecodeSinglePageSettings(Span(c));
               Json j = Json::Object();
               // The "no page" value is tested first, so that it is not looked up as a page type.
               j.Set("page",
                     m.fixedPage == F::kNoFixedPage ? std::string("none") : PageTypeName(m.fixedPage));
               j.Set("language_index", unsigned(m.languageIndex));
               return j;
             }));
  }
}

void SetupInspection::PageBitmaps() {
  if (const ChunkEntry* c = Find(F::ChunkId::PageBitmaps)) {
    root.Set("page_bitmaps", Decoded(errors, "PageBitmaps", [&] {
               F::PageBitmapsModel m =
                   F::DecodePageBitmaps(F::ByteView(c->payload.data(), c->payload.size()));
               Json a = Json::Array();
               for (size_t i = 0; i < m.Bitmaps.size(); ++i) {
                 Json b = Json::Object();
                 // Bitmaps are numbered from 1, so the first entry of the array is number 1.
                 b.Set("number", i + 1);
                 b.Set("bytes", m.Bitmaps[i].size());
                 // Width and height are read from bytes 4 to 11, where a Windows BITMAPINFOHEADER
                 // has them, so the size is tested first; a shorter bitmap shows only its number
                 // and byte count. They are signed, because a negative height there marks a
                 // top-down bitmap.
                 if (m.Bitmaps[i].size() >= 16) {
                   b.Set("width", int32_t(F::LoadU32(m.Bitmaps[i].data() + 4)));
                   b.Set("height", int32_t(F::LoadU32(m.Bitmaps[i].data() + 8)));
                 }
                 a.Add(b);
               }
               return a;
             }));
  }
}

// --- backdrop
void SetupInspection::Backdrop() {
  Json b = Json::Object();
  if (const ChunkEntry* c = Find(F::ChunkId::BackdropSizes)) {
    b.Set("sizes", Decoded(errors, "BackdropSizes", [&] {
            F::ByteView v(c->payload.data(), c->payload.size());
            // The body starts with a count, followed by that many pairs of 32-bit values. The
            // count is not trusted for an allocation: the loop also stops as soon as a read runs
            // past the body, so a huge count ends early.
            int32_t n = int32_t(v.U32());
            Json a = Json::Array();
            for (int32_t i = 0; i < n && !v.failed; ++i) {
              Json p = Json::Array();
              p.Add(int32_t(v.U32()));
              p.Add(int32_t(v.U32()));
              a.Add(p);
            }
            // A negative count skips the loop and is refused here, as is a short body. With a
            // count of 3 and a body of 20 bytes, two pairs fit behind the count and the third read
            // fails; the throw then discards the pairs already collected.
            if (v.failed || n < 0) throw std::runtime_error("the size list runs past the body");
            return a;
          }));
  }
  Json bitmaps = Json::Array();
  for (const auto& c : s.chunks) {
    // Find would return only the last chunk, but a package can hold several backdrop bitmaps, so
    // the list is walked directly. Unreadable bodies are skipped because Catalogue has reported
    // them.
    if (c.id != uint16_t(F::ChunkId::BackdropBitmap) || !c.error.empty()) continue;
    // A bitmap that fails to decode still adds an empty entry, so the ones after it keep their
    // place in the array.
    bitmaps.Add(Decoded(errors, "BackdropBitmap", [&] {
      F::BackdropBitmapModel m =
          F::DecodeBackdropBitmap(std::span<const uint8_t>(c.payload.data(), c.payload.size()));
      Json j = Json::Object();
      j.Set("width", m.width);
      j.Set("height", m.height);
      j.Set("bits", unsigned(m.bitCount));
      return j;
    }));
  }
  if (!bitmaps.items().empty()) b.Set("bitmaps", bitmaps);
  if (const ChunkEntry* c = Find(F::ChunkId::BackdropTitle))
    b.Set("title",
          Decoded(errors, "BackdropTitle", [&] { return Json(U8(F::DecodeBackdropTitle(Span(c)))); }));
  if (const ChunkEntry* c = Find(F::ChunkId::BackdropTitleStyle))
    b.Set("title_style", Decoded(errors, "BackdropTitleStyle", [&] {
            F::BackdropTitleStyleModel m = F::DecodeBackdropTitleStyle(Span(c));
            Json j = Json::Object();
            j.Set("shadow_color", ColourText(m.shadowColor));
            j.Set("text_color", ColourText(m.textColor));
            j.Set("right_aligned", m.rightAligned != 0);
            j.Set("font", FontJson(m.font));
            return j;
          }));
  // Set even when no backdrop chunk was found; the object is then empty.
  root.Set("backdrop", b);
}

void SetupInspection::ExtensionAndUninstaller() {
  if (const ChunkEntry* c = Find(F::ChunkId::ExtensionLibrary)) {
    Json e = Json::Object();
    e.Set("library_size", F::DecodeExtensionLibrary(Span(c)).image.size());
    // The data chunk is looked up only next to a library, and only its size is shown.
    if (const ChunkEntry* d = Find(F::ChunkId::ExtensionData)) e.Set("data_size", d->payload.size());
    root.Set("extension", e);
  }
  if (const ChunkEntry* c = Find(F::ChunkId::UninstallerProgram)) {
    Json u = Json::Object();
    u.Set("program_size", c->payload.size());
    // The digest covers the chunk's payload, the same bytes that program_size counts, so it can be
    // compared with the digest of an uninstaller program on disk.
    u.Set("program_sha256", DigestHex(ComputeSha256(c->payload.data(), c->payload.size())));
    root.Set("uninstaller", u);
  }
}

// What Quillfern Setup adds to the format: the texts by language and id, and
// any record of a kind this qfpack does not know.
void SetupInspection::Extras() {
  const ChunkEntry* c = Find(F::ChunkId::SetupExtras);
  // Without this chunk the "extras" key is left out altogether, unlike "backdrop" and "layouts",
  // which appear empty.
  if (!c) return;
  root.Set("extras", Decoded(errors, "SetupExtras", [&] {
             F::SetupExtrasModel m = F::DecodeSetupExtras(Span(c));
             Json e = Json::Object();
             e.Set("version", (unsigned long long)m.version);
             // The settings record is optional. Its whole value goes out next to the rollback bit,
             // so that bits without a name here can still be seen.
             if (m.settings) {
               Json settings = Json::Object();
               settings.Set("rollback", (*m.settings & F::ExtrasSetting::Undo) != 0);
               settings.Set("flags", (unsigned long long)*m.settings);
               e.Set("settings", settings);
             }
             Json texts = Json::Array();
             for (const auto& l : m.languages) {
               Json j = Json::Object();
               j.Set("language", (unsigned long long)l.language);
               // The texts become keys of the same object as "language", named through
               // ExtraTextName.
               for (const auto& [id, text] : l.texts) j.Set(ExtraTextName(id), U8(text));
               texts.Add(j);
             }
             e.Set("texts", texts);
             if (!m.product.empty()) {
               // The field id is the index into this table: 1 gives "version", 5 gives
               // "description", and 6 falls through to "field_6". A new name needs the bound of 6
               // in the loop below raised with it.
               static const char* const kNames[] = {"", "version", "publisher", "url", "support_url",
                                                    "description"};
               Json product = Json::Object();
               for (const auto& [id, text] : m.product)
                 product.Set(id < 6 ? std::string(kNames[id]) : "field_" + std::to_string(id), U8(text));
               e.Set("product", product);
             }
             for (const auto& l : m.idLists) {
               Json ids = Json::Object();
               // The id text is the key and the index its value, so a reader can look up the
               // number that belongs to an id.
               for (const auto& [index, id] : l.ids) ids.Set(U8(id), (unsigned long long)index);
               e.Set(l.list == F::ExtrasLanguageIds    ? "language_ids"
                     : l.list == F::ExtrasComponentIds ? "component_ids"
                                                       : "ids_" + std::to_string(l.list),
                     ids);
             }
             // Records of other kinds are described by kind, version and size; their bytes are not
             // shown.
             if (!m.others.empty()) {
               Json others = Json::Array();
               for (const auto& o : m.others) {
                 Json j = Json::Object();
                 j.Set("kind", (unsigned long long)o.kind);
                 j.Set("version", (unsigned long long)o.version);
                 j.Set("size", o.bytes.size());
                 others.Add(j);
               }
               e.Set("unknown_records", others);
             }
             return e;
           }));
}

// --- languages
void SetupInspection::Languages() {
  Json languages = Json::Array();
  // No listed language has the number -1, because negative ones are skipped, so the first language
  // chunk always opens an object.
  int current = -1;
  Json* lang = nullptr;
  std::vector<Json> langs;
  for (const ChunkEntry& c : s.chunks) {
    if (c.language < 0) continue;
    // A new object starts whenever the number changes, so the chunks of one language must lie next
    // to each other: 0, 0, 1 gives two objects, while 0, 1, 0 would give three.
    if (c.language != current) {
      current = c.language;
      langs.push_back(Json::Object());
      langs.back().Set("index", current);
    }
    // The pointer is taken afresh on each pass, because push_back may move the vector's elements
    // and leave an older pointer dangling.
    lang = &langs.back();
    // Tested only after the object exists, so a language whose chunks are all unreadable is still
    // listed with its index.
    if (!c.error.empty()) continue;
    auto sp = std::span<const uint8_t>(c.payload.data(), c.payload.size());
    std::string where = F::ChunkLabel(c.id) + " of language " + std::to_string(current);
    switch (F::ChunkId(c.id)) {
      case F::ChunkId::LanguageBlock: {
        Json block = Decoded(errors, where, [&] { return LanguageBlockJson(sp); });
        lang->Set("block", block);
        break;
      }
      case F::ChunkId::FileTable:
        lang->Set("files", Decoded(errors, where, [&] { return FileTableJson(sp); }));
        break;
      case F::ChunkId::ComponentTree:
        lang->Set("components", Decoded(errors, where, [&] { return ComponentTreeJson(sp); }));
        break;
      case F::ChunkId::IniEntries:
        lang->Set("ini", Decoded(errors, where, [&] { return IniEntriesJson(sp); }));
        break;
      case F::ChunkId::RegistryEntries:
        lang->Set("registry", Decoded(errors, where, [&] { return RegistryEntriesJson(sp); }));
        break;
      case F::ChunkId::TextFileEdits:
        lang->Set("text_edits", Decoded(errors, where, [&] { return TextFileEditsJson(sp); }));
        break;
      case F::ChunkId::UninstallData:
        lang->Set("uninstall_data", Decoded(errors, where, [&] { return UninstallDataJson(sp); }));
        break;
      // Other chunks of a language get no section of their own; they are seen in the chunk list of
      // Catalogue.
      default:
        break;
    }
  }
  for (auto& l : langs) languages.Add(std::move(l));
  root.Set("languages", languages);
}

// --- file data
void SetupInspection::FileData() {
  Json data = Json::Object();
  data.Set("data_area_position", (unsigned long long)s.dataAreaPosition);
  data.Set("data_size", (unsigned long long)s.dataSize);
  if (const ChunkEntry* c = Find(F::ChunkId::DataFileDigests)) {
    data.Set("external_files", Decoded(errors, "DataFileDigests", [&] {
               Json a = Json::Array();
               for (const auto& d : F::DecodeDataFileDigests(Span(c)).files) {
                 Json j = Json::Object();
                 j.Set("data_offset", (unsigned long long)d.dataOffset);
                 // The name of an external file is derived from its data offset, which ties the
                 // digest to a file on disk.
                 j.Set("file", ExternalDataFileName(d.dataOffset));
                 // DigestHex is given a Sha256Digest, so the decoded bytes are copied over first;
                 // the source must not be longer than that array.
                 Sha256Digest dg;
                 std::copy(d.digest.begin(), d.digest.end(), dg.begin());
                 j.Set("sha256", DigestHex(dg));
                 a.Add(j);
               }
               return a;
             }));
  }
  root.Set("data", data);
}

}  // namespace

Json InspectSetup(const SetupFile& s, std::vector<std::string>* errorList) {
  std::vector<std::string> errors;
  // An uninstaller has no chunks to inspect and takes its own path, which sets "errors" on the
  // result itself.
  if (s.uninstaller) {
    Json u = InspectUninstaller(s, errors);
    if (errorList) *errorList = errors;
    return u;
  }
  Json root = Json::Object();
  // The object works directly on the local root and errors. Catalogue runs first, so damaged
  // bodies and a walk error come before the decoding errors in the list.
  SetupInspection in{s, root, errors};
  in.Catalogue();
  in.HeaderAndLayouts();
  in.SinglePage();
  in.PageBitmaps();
  in.Backdrop();
  in.ExtensionAndUninstaller();
  in.Extras();
  in.Languages();
  in.FileData();
  // The caller may pass null for the list; the same errors are in the result either way.
  if (errorList) *errorList = errors;
  root.Set("errors", Json(errors));
  return root;
}

namespace {

bool AllScalars(const Json& j) {
  // An empty array counts as all scalars, which makes Outline print it as "[]".
  for (const auto& i : j.items())
    if (!i.IsScalar()) return false;
  return true;
}

// One "key: value" per line; lists of plain values on one line; list items
// that are tables start with "- ".
void Outline(const Json& j, int indent, std::string& out) {
  // A scalar passed in directly matches neither branch below and prints nothing; scalars are
  // written by the object or array that holds them.
  std::string pad(size_t(indent), ' ');
  if (j.kind() == Json::Kind::Object) {
    for (const auto& [k, v] : j.members()) {
      if (v.IsScalar()) {
        out += pad + k + ": " + v.ScalarText() + "\n";
      } else if (v.kind() == Json::Kind::Array && AllScalars(v)) {
        std::string line;
        // The separator goes before an item once the line has text, so 1, 2 and 3 give "1, 2, 3"
        // without a trailing comma.
        for (const auto& i : v.items()) line += (line.empty() ? "" : ", ") + i.ScalarText();
        out += pad + k + ": [" + line + "]\n";
      } else if (v.members().empty() && v.items().empty()) {
        // Reached by empty objects; an empty array has already been printed as "[]" by the branch
        // above.
        out += pad + k + ": -\n";
      } else {
        out += pad + k + ":\n";
        Outline(v, indent + 2, out);
      }
    }
  } else if (j.kind() == Json::Kind::Array) {
    for (const auto& i : j.items()) {
      if (i.IsScalar()) {
        out += pad + "- " + i.ScalarText() + "\n";
        continue;
      }
      // The item is written two columns deeper into its own string, so the two spaces before its
      // first key can be replaced by the dash. At indent 2, an item with id 5 gives "    id: 5",
      // which becomes "  - id: 5", and its other keys line up below. An empty item leaves the
      // string too short, and the size test skips the replacement.
      std::string sub;
      Outline(i, indent + 2, sub);
      // The first line of the item carries the dash.
      if (sub.size() >= size_t(indent) + 2) sub.replace(size_t(indent), 2, "- ");
      out += sub;
    }
  }
}

}  // namespace

// Works on the finished Json alone, so the text holds the same sections and errors as the
// structured output.
std::string InspectText(const Json& inspected) {
  std::string out;
  Outline(inspected, 0, out);
  return out;
}

}  // namespace qf::builder

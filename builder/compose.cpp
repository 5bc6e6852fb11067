// ComposePackage: checks a Project against everything the runtime refuses and
// turns it into the package's chunks and file data.
//
// The order of work: languages and their texts, the component tree, the
// concrete file entries (globs expanded), a parallel scan of their contents
// (size, checksum, SHA-256, version resource), one data stream per distinct
// content, a parallel compression of the streams, then the records, lists and
// blocks of every language and the single chunks. Every step that runs on
// several threads writes only its own slot, and everything is ordered by the
// project, never by thread timing, so the same inputs give the same bytes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "builder/build.h"
#include "builder/catalogue/catalogue.h"
#include "builder/collect.h"
#include "builder/compress.h"
#include "builder/delta_encode.h"
#include "builder/layouts/default_layouts.h"
#include "builder/names.h"
#include "builder/pe_version.h"
#include "builder/sha256.h"
#include "builder/spool.h"
#include "builder/stream_pipeline.h"
#include "builder/text.h"
#include "format/backdrop_write.h"
#include "format/components_write.h"
#include "format/container_write.h"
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

// Builds the parts of a package from a project, with the file data kept in memory or in a spool.
// Composer::Run drives the steps, which pass their results on through members: languages, entries,
// streams, layouts and a list of pending chunks. Entries point to the project's file specs and
// name their stream by index. The file records come late, because offsets, stored sizes and some
// checksums are known only after compression. Bad settings raise an error that names the place in
// the project, and Or supplies the project file when a spec has no origin of its own.
std::u16string U16(const std::string& s, const Origin& where) {
  std::u16string out;
  if (!Utf8ToUtf16(s, out)) throw ProjectError(where, "is not valid UTF-8");
  if (out.find(u'\0') != std::u16string::npos) throw ProjectError(where, "contains a zero character");
  return out;
}

// An empty setting becomes no value at all, so a header field left out in the project is kept
// apart from a text that was given.
std::optional<std::u16string> OptU16(const std::string& s, const Origin& where) {
  if (s.empty()) return std::nullopt;
  return U16(s, where);
}

// Runs a format encoder; its refusal becomes the project's error at `where`.
template <typename Fn>
auto Encode(const Origin& where, Fn fn) -> decltype(fn()) {
  // The return type follows fn, so the same wrapper serves encoders whose bytes are kept and trial
  // runs whose result is dropped, made to learn whether a record can be written. Exceptions of
  // other types pass through unchanged.
  try {
    return fn();
  } catch (const F::FormatError& e) {  // LayoutFormatError too
    throw ProjectError(where, e.what());
  }
}

// Copies a font into the form the format stores. The face name is the one field that can fail: it
// is measured in UTF-16 units and has to stay below kLogFontFaceUnits, so a character outside the
// basic plane counts twice.
F::LogFontModel FontModel(const FontSpec& f, const Origin& where) {
  F::LogFontModel m;
  m.height = f.height;
  m.width = f.width;
  m.escapement = f.escapement;
  m.orientation = f.orientation;
  m.weight = f.weight;
  m.italic = f.italic;
  m.underline = f.underline;
  m.strikeOut = f.strikeOut;
  m.charSet = f.charSet;
  m.outPrecision = f.outPrecision;
  m.clipPrecision = f.clipPrecision;
  m.quality = f.quality;
  m.pitchAndFamily = f.pitchAndFamily;
  m.faceName = U16(f.face, where.At("face"));
  if (m.faceName.size() >= F::kLogFontFaceUnits)
    throw ProjectError(where.At("face"), "a font face name has at most 31 characters");
  return m;
}

// Takes the values over as they are. If the format refuses one, that shows up later, when the
// layout or the header that holds the control is encoded.
F::ControlRecord ControlModel(const ControlSpec& c) {
  F::ControlRecord r;
  r.Kind = c.kind;
  r.Id = c.id;
  r.Style = c.style;
  r.ExStyle = c.exStyle;
  r.Flags = c.flags;
  r.Left = c.left;
  r.Top = c.top;
  r.Right = c.right;
  r.Bottom = c.bottom;
  return r;
}

// The bitmap fields hold numbers counted from 1, with 0 for no bitmap. They are not checked here
// but in AddPageBitmaps, where the number of bitmaps is known. Controls keep the order of the
// project.
F::PageLayoutModel LayoutModel(const LayoutSpec& l) {
  F::PageLayoutModel m;
  m.Flags = l.flags;
  m.PageColor = l.pageColor;
  m.PageTextColor = l.pageTextColor;
  m.EditColor = l.editColor;
  m.LeftPanelWidth = l.leftPanelWidth;
  m.LeftPanelColor = l.leftPanelColor;
  m.LeftPanelBitmap = l.leftPanelBitmap;
  m.BannerHeight = l.bannerHeight;
  m.BannerColor = l.bannerColor;
  m.BannerTextColor = l.bannerTextColor;
  m.BannerBitmap = l.bannerBitmap;
  for (const auto& c : l.pageControls) m.PageControls.push_back(ControlModel(c));
  for (const auto& c : l.bannerControls) m.BannerControls.push_back(ControlModel(c));
  return m;
}

// A text file of the vendor (licence, information): UTF-8 (with or without
// byte order mark) or UTF-16 with its byte order mark; line breaks become CR LF.
std::string DecodeTextFile(const ByteVector& bytes, const Origin& where) {
  std::u16string w;
  if (bytes.size() >= 2 &&
      ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    // FF FE means that the low byte comes first: the bytes 41 00 after it give 0x0041. After FE FF
    // the same character is stored as 00 41.
    bool le = bytes[0] == 0xFF;
    if (bytes.size() % 2) throw ProjectError(where, "is a UTF-16 file with an odd number of bytes");
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      w += char16_t(le ? (bytes[i] | bytes[i + 1] << 8) : (bytes[i] << 8 | bytes[i + 1]));
  } else {
    // Skips the three bytes of a UTF-8 byte order mark, which would otherwise become a character
    // at the start of the text.
    size_t start = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    std::string s(bytes.begin() + long(start), bytes.end());
    if (!Utf8ToUtf16(s, w))
      throw ProjectError(where, "is not a UTF-8 text file (save it as UTF-8 or UTF-16)");
  }
  std::u16string out;
  // A lone CR, a lone LF and a CR LF pair give one CR LF each, the pair by stepping over its
  // second unit. Line breaks at the end are dropped afterwards: "a", CR, "b", LF, LF comes out as
  // "a", CR LF, "b".
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i] == u'\r') {
      out += u"\r\n";
      if (i + 1 < w.size() && w[i + 1] == u'\n') ++i;
    } else if (w[i] == u'\n') {
      out += u"\r\n";
    } else if (w[i] == 0) {
      throw ProjectError(where, "contains a zero character");
    } else {
      out += w[i];
    }
  }
  while (out.size() >= 2 && out.substr(out.size() - 2) == u"\r\n") out.resize(out.size() - 2);
  return Utf16ToUtf8(out);
}

// Gives the form used in project keys and errors: group 6, text 9 is "6/9".
std::string MessageName(MessageKey k) {
  return std::to_string(k.first) + "/" + std::to_string(k.second);
}

// Looks for control characters and the characters Windows forbids in file names. The cast to
// uint8_t matters: where char is signed, the bytes of a non-ASCII UTF-8 letter are negative and
// would count as below 32.
bool HasInvalidFolderChars(const std::string& s) {
  for (char c : s)
    if (uint8_t(c) < 32 || std::string("<>:\"/\\|?*").find(c) != std::string::npos) return true;
  return false;
}

// ---------------------------------------------------------------------------

struct Lang {
  LanguageSpec spec;  // copy, so that the default English language needs no special case
  const BuiltinLanguage* catalogue = nullptr;
  // Starts as the catalogue's texts, then takes the project's messages, its text files and at last
  // the title markup. Text i of group g is message g/i; an empty group is left out of the language
  // block.
  std::vector<std::vector<std::string>> groups;  // UTF-8 texts, group 0..14
  std::vector<uint8_t> pages;
  std::string productName;
  // Position in langs_, and the number by which delta records, the extras and the single page
  // refer to this language.
  int index = 0;
};

// One file or folder of the project after patterns are expanded. spec and bytes point into the
// Project, which must outlive the Composer. Entries refer to each other by index, so entries_ must
// be neither reordered nor shortened once ExpandEntries has filled it.
struct Entry {
  const FileSpec* spec = nullptr;
  Origin origin;
  std::string relativeName;           // package name, backslash separated
  std::string sourcePath;             // file on the build machine; empty with in-memory content
  const ByteVector* bytes = nullptr;  // in-memory content
  bool stored = false;                // the package carries data for it
  // From the scan:
  uint64_t size = 0;
  uint32_t checksum = 0;
  bool checksumKnown = true;  // else it comes from compressing the file
  Sha256Digest digest{};      // for files that another one may equal
  std::optional<VersionSpec> version;
  std::optional<uint64_t> writeTime;
  // Index into streams_, or -1 for an entry without data in the package. Identical files with the
  // same storage settings hold the same index.
  int stream = -1;
  int deltaBase = -1;  // entry index of the delta base
};

// One piece of stored data. It comes from an entry's content, from a delta of that entry against
// another, or from content held here for the uninstaller's record, in which case entry stays -1.
// AssignStreams describes it, CompressStreams produces the stored form and LayOutData gives it its
// place.
struct Stream {
  int entry = -1;           // content of this entry, or
  ByteVector content;       // this content (uninstaller data)
  int deltaBaseEntry = -1;  // >= 0: the stored data is a delta against this entry's content
  Compression method = Compression::Zlib;
  int level = 9;
  bool external = false;
  ByteVector stored;     // method byte and compressed data, or the delta blocks (in memory)
  bool spooled = false;  // or they lie in the spool from spoolOffset on
  uint64_t spoolOffset = 0;
  uint64_t storedSize = 0;
  Sha256Digest digest{};  // of the stored bytes, for external data
  // Place in the package's data. For an external file it lies behind the stored data and serves to
  // form the file's name.
  uint64_t dataOffset = 0;
  uint64_t contentSize = 0;
  uint32_t checksum = 0;
};

// Holds the state of one composition. The project and the options are kept by reference, so both
// must live until Run returns. Run hands its result out by move and the steps append to members,
// so one object serves for one call.
class Composer {
 public:
  Composer(const Project& p, const BuildOptions& o, std::shared_ptr<DataSpool> spool)
      : p_(p), o_(o), spool_(std::move(spool)) {}
  ComposedPackage Run();

 private:
  Origin ProjectOrigin(const std::string& key) const {
    Origin o;
    o.file = p_.file;
    o.key = key;
    return o;
  }
  // An origin that has a file or a line is used as it is. One that has neither gets the project's
  // file but keeps its own key, to which `key` is then added, so an error still says where to
  // look.
  Origin Or(const Origin& o, const std::string& key) const {
    if (!o.file.empty() || o.line) return o.At(key);
    Origin d = ProjectOrigin(o.key);
    return d.At(key);
  }

  void ReadSourceDateEpoch();
  void LoadRuntimeImage();
  void ResolveUninstaller();
  ByteVector BuiltInUninstallerImage() const;
  F::LogChunkModel UninstallerTexts(const Lang& l) const;
  void BuildRemovalItems();
  void ResolveLanguages();
  void ResolveComponents();
  void ExpandEntries();
  void ExpandFileSpec(const FileSpec& f);
  std::vector<std::pair<std::string, std::string>> PatternMatches(const FileSpec& f) const;
  void CheckEntry(const Entry& e) const;
  void CheckShortcut(const ShortcutSpec& s, const Origin& o) const;
  void ResolveDeltaBases();
  void CheckUninstallerName() const;
  void ResolveTexts();
  std::vector<uint8_t> DefaultPageSequence() const;
  void ResolveMessages(Lang& l) const;
  void ResolvePages(Lang& l, const std::vector<uint8_t>& defaultPages);
  void DrawDefaultLayouts();
  void MarkUpPageTitles();
  std::string PageTitleMarkup(unsigned pageType, const std::string& text) const;
  void BuildSetupExtras();
  void ResolveLayouts();
  // How an entry's data is stored: method and level in one number.
  int StorageOf(const Entry& e) const {
    Compression method = e.spec->compression.value_or(p_.setup.compression);
    int level = e.spec->level.value_or(p_.setup.level);
    // bzip2 has levels 1 to 9, so 0 is raised to 1. AssignStreams does the same for the stream
    // itself; doing it here too lets files set to 0 and to 1 share a stream.
    if (method == Compression::Bzip2 && level == 0) level = 1;
    // Levels lie between 0 and 9, so sixteen steps per method keep the pairs apart: a method of
    // value 2 at level 9 gives 2 * 16 + 9 = 41.
    return int(method) * 16 + level;
  }
  void ScanEntries();
  void AssignStreams();
  void CompressStreams();
  void LayOutData();
  uint32_t FileFlagsOf(const Entry& e) const;
  uint32_t ModeFlagsOf(const Entry& e) const;
  F::FileRecordModel RecordOf(const Entry& e, const Lang& l, uint32_t position,
                              const std::vector<int>& table);
  void CheckDestinations(const Lang& l, const std::vector<int>& table);
  void BuildLanguageChunks(const Lang& l);
  ByteVector FileTableOf(const Lang& l, bool& phase4Program, bool& phase4Document);
  F::FileRecordModel UninstallerRecord(const Lang& l) const;
  ByteVector LanguageBlockOf(const Lang& l, bool phase4Program, bool phase4Document) const;
  void AddComponentTree(const Lang& l);
  void AddIniEntries(const Lang& l);
  void AddRegistryEntries(const Lang& l);
  void AddTextFileEdits(const Lang& l);
  void AddUninstallData(const Lang& l);
  void BuildSingleChunks();
  void AddSetupHeader();
  void AddPageBitmaps();
  void AddBackdrop();
  void AddExtension();
  void AddUninstallerProgram();
  void AddSinglePageSettings();
  void AddChunk(F::ChunkId id, const ByteVector& payload, bool compress = true);
  void CompressChunks();
  // An empty list means no restriction. Ids are compared exactly, upper and lower case included.
  bool AppliesTo(const std::vector<std::string>& langs, const Lang& l) const {
    return langs.empty() || std::find(langs.begin(), langs.end(), l.spec.id) != langs.end();
  }
  void CheckLanguageList(const std::vector<std::string>& langs, const Origin& where) const;
  void Warn(const std::string& w) { out_.warnings.push_back(w); }

  const Project& p_;
  const BuildOptions& o_;
  std::shared_ptr<DataSpool> spool_;
  ComposedPackage out_;
  std::vector<Lang> langs_;
  // Component id to record number, counted from 1, as 0 stands for the tree's root and for files
  // without a component.
  std::map<std::string, uint16_t> componentIndex_;
  std::vector<Entry> entries_;
  std::vector<Stream> streams_;
  std::vector<int> uninstallerStream_;  // per language
  // Upper limit for file times, in Unix seconds; unset when neither the options nor the
  // environment give one.
  std::optional<int64_t> epoch_;
  DefaultWizardFrame frame_;
  // What DefaultPageLayouts draws, per page type; a type can be without one. layouts_ below holds
  // what is written to the header, where a layout of the project comes before the drawn one.
  std::array<std::optional<F::PageLayoutModel>, F::kPageTypeCount> defaultPages_;
  std::array<std::optional<F::PageLayoutModel>, F::kPageTypeCount> layouts_;
  // Union of the languages' page sequences and the single page. ResolveLayouts goes through it, so
  // a page type shown by several languages gets its layout once.
  std::set<uint8_t> usedPages_;
  bool hasUninstaller_ = false;
  bool builtInUninstaller_ = false;               // qfuninst.exe, as the project names no program
  std::vector<F::LogChunkModel> removalItems_;  // qfuninst.exe's items, for every language
  uint64_t bytesIn_ = 0;
  // Chunks in writing order, still uncompressed. pendingCompress_ runs parallel to it, slot for
  // slot, so both must grow together, as they do in AddChunk.
  std::vector<std::pair<F::ChunkId, ByteVector>> pendingChunks_;
  // This body and extrasBody_ are encoded well before Run queues them, behind the single chunks
  // and ahead of the languages. An empty body means that no such chunk is written.
  ByteVector digestsBody_;
  ByteVector extrasBody_;
  std::vector<bool> pendingCompress_;
};

// An image given in memory comes before a path. The path stems from the options and not from the
// project, so a failed read is turned from a ProjectError without a place into a BuildError that
// names the image.
void Composer::LoadRuntimeImage() {
  if (o_.runtimeImage) {
    out_.runtimeImage = *o_.runtimeImage;
    CheckRuntimeImage(out_.runtimeImage, "the runtime image");
  } else if (!o_.runtimeImagePath.empty()) {
    Origin none;
    try {
      out_.runtimeImage = ReadFileBytes(o_.runtimeImagePath, none);
    } catch (const ProjectError&) {
      throw BuildError("cannot read the runtime image '" + o_.runtimeImagePath + "'");
    }
    CheckRuntimeImage(out_.runtimeImage, "the runtime image '" + o_.runtimeImagePath + "'");
  } else {
    throw BuildError("no runtime image: name qfsetup.exe with --runtime or QFPACK_RUNTIME");
  }
  // The marker must not lie in the reserved bytes or before them.
  if (out_.runtimeImage.size() < F::kMarkerSearchStart) out_.runtimeImage.resize(F::kMarkerSearchStart, 0);
}

// qfuninst.exe, for a project whose [uninstaller] names no program.
ByteVector Composer::BuiltInUninstallerImage() const {
  // Takes the same order as the runtime image: the image in memory first, then the path. Without
  // both the build stops, as the project relies on a program it does not name.
  if (o_.uninstallerImage) return *o_.uninstallerImage;
  if (o_.uninstallerImagePath.empty())
    throw BuildError("the project's [uninstaller] names no program, and no qfuninst.exe was given: "
                     "name it with --uninstaller or QFPACK_UNINSTALLER, or give [uninstaller] program");
  Origin none;
  try {
    return ReadFileBytes(o_.uninstallerImagePath, none);
  } catch (const ProjectError&) {
    throw BuildError("cannot read the uninstaller program '" + o_.uninstallerImagePath + "'");
  }
}

// The texts qfuninst.exe shows, in the language's catalogue with its product name.
F::LogChunkModel Composer::UninstallerTexts(const Lang& l) const {
  const Origin where = Or(p_.uninstaller.origin, "program");
  std::vector<std::u16string> texts;
  // A text that cannot be filled in with the product name becomes an error at the uninstaller's
  // entry. The catalogue's order has to stay, since the texts are passed on as a bare list without
  // ids.
  for (const std::string& t : l.catalogue->uninstallerTexts) {
    std::string text;
    try {
      text = SubstituteProductName(t, l.productName);
    } catch (const std::invalid_argument&) {
      throw ProjectError(where, "the uninstaller's texts of language '" + l.spec.id + "' need the product name");
    }
    texts.push_back(U16(text, where));
  }
  return Encode(where, [&] { return F::EncodeUninstallerTexts(texts); });
}

// remove_registry and remove_files as the chunks qfuninst.exe reads; the same
// for every language.
void Composer::BuildRemovalItems() {
  const UninstallerSpec& u = p_.uninstaller;
  // With nothing to remove, removalItems_ stays empty and AddUninstallData writes no chunk on its
  // account.
  if (u.removeRegistry.empty() && u.removeFiles.empty()) return;
  if (!u.uninstallData.empty() || !u.uninstallDataAll.Empty())
    throw ProjectError(Or(u.origin, "uninstall_data"),
                       "give either uninstall_data or remove_registry and remove_files, not both");
  static const uint32_t kRoots[] = {F::UninstallRootClasses, F::UninstallRootCurrentUser, F::UninstallRootMachine,
                                    F::UninstallRootUsers};
  for (const RegistryRemovalSpec& r : u.removeRegistry) {
    const Origin where = Or(r.origin, "key");
    std::string key = r.key;
    while (!key.empty() && key.back() == '\\') key.pop_back();
    while (!key.empty() && key.front() == '\\') key.erase(key.begin());
    F::RemoveRegistryModel m;
    // Leading and trailing backslashes are gone by now: "\Software\Demo\" is stored as
    // "Software\Demo".
    m.key = U16(key, where);
    // A name that is given but empty still counts as given, so the flag is taken from the optional
    // and not from the text.
    m.value = r.name.has_value();
    if (r.name) m.valueName = U16(*r.name, Or(r.origin, "name"));
    std::vector<uint32_t> roots;
    // The cast turns a negative number into a large one, so one test covers both ends. Root 1
    // gives a single item under the current user; a number outside 0 to 3 gives two items, one for
    // the machine and one for the current user.
    if (uint32_t(r.rootIndex) < 4)
      roots.push_back(kRoots[uint32_t(r.rootIndex)]);
    else
      roots = {F::UninstallRootMachine, F::UninstallRootCurrentUser};
    for (uint32_t root : roots) {
      m.root = root;
      removalItems_.push_back(Encode(where, [&] { return F::EncodeRemoveRegistry(m); }));
    }
  }
  for (const FileRemovalSpec& f : u.removeFiles) {
    const Origin where = Or(f.origin, "");
    // Splits at the last backslash: "logs\*.txt" gives folder ".\logs" and mask "*.txt", while
    // "*.tmp" gives folder "." and the whole pattern as mask. The folder is checked before ".\" is
    // put in front, as the check is meant for the name the project wrote.
    size_t cut = f.pattern.rfind('\\');
    std::string folder = cut == std::string::npos ? std::string() : f.pattern.substr(0, cut);
    std::string mask = cut == std::string::npos ? f.pattern : f.pattern.substr(cut + 1);
    if (!folder.empty()) {
      std::string why = UnsafeRelativeNameReason(folder);
      if (!why.empty())
        throw ProjectError(where, "unsafe folder in '" + f.pattern + "': " + why +
                                      " (patterns lie below the uninstaller's folder)");
    }
    F::RemoveFilesModel m;
    m.folder = U16(folder.empty() ? std::string(".") : ".\\" + folder, where);
    m.mask = U16(mask, where);
    removalItems_.push_back(Encode(where, [&] { return F::EncodeRemoveFiles(m); }));
  }
}

// Looks the ids up in langs_, so a call before ResolveLanguages has filled it would refuse every
// id. Case counts. An empty list passes.
void Composer::CheckLanguageList(const std::vector<std::string>& list, const Origin& where) const {
  for (const auto& id : list) {
    bool found = false;
    for (const auto& l : langs_) found = found || l.spec.id == id;
    if (!found) throw ProjectError(where, "names language '" + id + "', which the project does not have");
  }
}

void Composer::ResolveLanguages() {
  // Works on a copy, so that a project without languages can be given one English entry here while
  // the project itself, which is held const, stays as it is.
  std::vector<LanguageSpec> specs = p_.languages;
  if (specs.empty()) {
    LanguageSpec en;
    en.id = "en";
    en.origin = ProjectOrigin("languages");
    specs.push_back(en);
  }
  // Index kMaxLanguages is the first language too many, so its origin marks the place where the
  // list has to be shortened.
  if (specs.size() > F::kMaxLanguages)
    throw ProjectError(
        Or(specs[F::kMaxLanguages].origin, ""),
        "a setup holds at most 16 languages; this is language " + std::to_string(F::kMaxLanguages + 1));
  std::set<std::string> ids;
  for (size_t i = 0; i < specs.size(); ++i) {
    Lang l;
    l.spec = specs[i];
    l.index = int(i);
    const Origin& o = l.spec.origin;
    if (l.spec.id.empty()) throw ProjectError(Or(o, "id"), "is empty");
    if (!ids.insert(l.spec.id).second)
      throw ProjectError(Or(o, "id"), "language '" + l.spec.id + "' is listed twice");
    // The id doubles as the catalogue's name when none is given. The error below points to
    // whichever of the two keys supplied the name.
    std::string cat = l.spec.catalogue.empty() ? l.spec.id : l.spec.catalogue;
    l.catalogue = FindBuiltinLanguage(cat);
    if (!l.catalogue) {
      std::string known;
      for (auto c : BuiltinLanguageCodes()) known += (known.empty() ? "" : ", ") + std::string(c);
      throw ProjectError(Or(o, l.spec.catalogue.empty() ? "id" : "catalogue"),
                         "no built-in catalogue '" + cat + "' (built in: " + known +
                             "); for another language write catalogue = \"en\" and override the messages");
    }
    // The name is fetched now because texts, titles and the default folder are built from it
    // later. A language left without a name stops the build here.
    l.productName = p_.product.name.For(l.spec.id);
    if (l.productName.empty())
      throw ProjectError(Or(p_.product.origin, "name"), p_.product.name.perLanguage.empty()
                                                            ? std::string("the product name is empty")
                                                            : "has no name for language '" + l.spec.id + "'");
    langs_.push_back(std::move(l));
  }
  // Runs after the loop because the check needs the complete langs_; inside the loop, a name for a
  // language further down the list would be refused.
  for (const auto& entry : p_.product.name.perLanguage)
    CheckLanguageList({entry.first}, Or(p_.product.origin, "name"));
  for (const auto& entry : p_.product.defaultFolder.perLanguage)
    CheckLanguageList({entry.first}, Or(p_.product.origin, "folder"));
}

// Numbers the components. A parent has to be declared before its child, which rules out cycles and
// gives the parent the smaller index. AddComponentTree relies on both when it appends the
// components in the same order.
void Composer::ResolveComponents() {
  std::set<std::string> seen;
  for (const auto& c : p_.components) {
    if (c.id.empty()) throw ProjectError(Or(c.origin, "id"), "is empty");
    if (!seen.insert(c.id).second)
      throw ProjectError(Or(c.origin, "id"), "component '" + c.id + "' is declared twice");
    if (!c.parent.empty() && !componentIndex_.count(c.parent))
      throw ProjectError(Or(c.origin, "parent"),
                         "names component '" + c.parent + "', which is not declared before this one");
    // Indices follow the order of declaration; the root record is index 0.
    componentIndex_[c.id] = uint16_t(componentIndex_.size() + 1);
    // The right side of the assignment above is evaluated before the key is inserted, so the first
    // component gets 0 + 1 = 1. With at most 65534 components the highest index still fits in 16
    // bits.
    if (componentIndex_.size() > 65534) throw ProjectError(Or(c.origin, "id"), "too many components");
  }
}

void Composer::ExpandEntries() {
  // Expansion is finished for the whole project first, since a delta may name a base that is
  // listed after it.
  for (const FileSpec& f : p_.files) ExpandFileSpec(f);
  // Checks of each entry that do not need its content.
  for (const Entry& e : entries_) CheckEntry(e);
  ResolveDeltaBases();
}

// The entries of one file of the project: a folder to create, in-memory
// content, a file next to setup.exe, the matches of a pattern, or one file.
void Composer::ExpandFileSpec(const FileSpec& f) {
  const Origin& o = f.origin;
  // `stored` is false for the three kinds that bring no data: a folder, a file taken from beside
  // setup.exe and a source_file record. AssignStreams passes them over. The entry keeps a pointer
  // to f, which is an element of the project's own list and not a copy.
  auto addEntry = [&](std::string rel, std::string source, const ByteVector* bytes) {
    Entry e;
    e.spec = &f;
    e.origin = o;
    e.relativeName = std::move(rel);
    e.sourcePath = std::move(source);
    e.bytes = bytes;
    e.stored = !f.folder && !f.fromSourceFolder && !f.sourceFile;
    entries_.push_back(std::move(e));
  };
  // "bin/x64/" becomes "bin\x64", and joined("a.dll") then gives "bin\x64\a.dll". An empty `into`
  // adds nothing, not even a backslash, which would make the name start at a root.
  std::string into = f.into;
  std::replace(into.begin(), into.end(), '/', '\\');
  while (!into.empty() && into.back() == '\\') into.pop_back();
  auto joined = [&](const std::string& name) { return into.empty() ? name : into + "\\" + name; };
  // The cases are tried in this order and the first that fits returns, so a folder is settled
  // before content or source are looked at.
  if (f.folder) {
    if (f.name.empty()) throw ProjectError(Or(o, "name"), "is missing: the folder to create");
    addEntry(joined(f.name), "", nullptr);
    return;
  }
  if (f.content.bytes) {
    if (f.name.empty())
      throw ProjectError(Or(o, "name"), "is missing: in-memory content needs a relative name");
    addEntry(joined(f.name), "", &*f.content.bytes);
    return;
  }
  const std::string& src = f.content.path;
  // Without a source there is nothing to read on the build machine. The entry then has neither
  // path nor bytes, the scan passes over it and its size stays 0.
  if (src.empty()) {
    if (!f.fromSourceFolder && !f.sourceFile)
      throw ProjectError(Or(o, "source"), "is missing: name the file to install");
    if (f.name.empty()) throw ProjectError(Or(o, "name"), "is missing: the file's name next to setup.exe");
    addEntry(joined(f.name), "", nullptr);
    return;
  }
  if (IsGlob(src)) {
    // One entry per match, in the sorted order that ExpandGlob returns. They share one spec and
    // differ in name and source path.
    for (const auto& [rel, m] : PatternMatches(f)) addEntry(joined(rel), ProjectPath(p_, m), nullptr);
    return;
  }
  // "out/app.exe" is installed as "app.exe" when no name is given. Both kinds of slash separate
  // folders here.
  std::string name = f.name;
  if (name.empty()) {
    std::string s = src;
    std::replace(s.begin(), s.end(), '\\', '/');
    size_t slash = s.rfind('/');
    name = slash == std::string::npos ? s : s.substr(slash + 1);
  }
  addEntry(joined(name), ProjectPath(p_, src), nullptr);
}

// The files that the pattern of `f` matches: each one's name below the base
// folder (backslash separated), and the match.
std::vector<std::pair<std::string, std::string>> Composer::PatternMatches(const FileSpec& f) const {
  const Origin& o = f.origin;
  const std::string& src = f.content.path;
  if (!f.name.empty()) throw ProjectError(Or(o, "name"), "cannot rename the matches of a pattern; use into");
  // An empty result is an error, so a pattern with a typing mistake does not quietly leave files
  // out of the package.
  std::vector<std::string> matches = ExpandGlob(p_.folder.empty() ? "." : p_.folder, src);
  if (matches.empty()) throw ProjectError(Or(o, "source"), "no file matches '" + src + "'");
  std::string base = f.base;
  if (base.empty()) {
    std::string pat = src;
    std::replace(pat.begin(), pat.end(), '\\', '/');
    size_t wild = pat.find_first_of("*?");
    size_t slash = pat.rfind('/', wild);
    base = slash == std::string::npos ? "" : pat.substr(0, slash);
  }
  std::replace(base.begin(), base.end(), '\\', '/');
  while (!base.empty() && base.back() == '/') base.pop_back();
  while (base.rfind("./", 0) == 0) base = base.substr(2);
  std::vector<std::pair<std::string, std::string>> named;
  for (const std::string& m : matches) {
    std::string rel = m;
    while (rel.rfind("./", 0) == 0) rel = rel.substr(2);
    if (!base.empty()) {
      // The slash is part of the comparison, so the base "out" does not accept "output/a.txt".
      if (rel.rfind(base + "/", 0) != 0)
        throw ProjectError(Or(o, "base"), "'" + base + "' is not a folder above the match '" + m + "'");
      rel = rel.substr(base.size() + 1);
    }
    std::replace(rel.begin(), rel.end(), '/', '\\');
    named.emplace_back(rel, m);
  }
  return named;
}

// Refuses settings of one entry that are out of range or do not go together. It looks into
// componentIndex_ and langs_, so both have to be complete, and it opens no file. The spec behind a
// pattern is checked again for each match, because the relative name differs.
void Composer::CheckEntry(const Entry& e) const {
  const FileSpec& f = *e.spec;
  const Origin& o = e.origin;
  std::string why = UnsafeRelativeNameReason(e.relativeName);
  if (!why.empty())
    throw ProjectError(Or(o, f.folder ? "name" : (f.name.empty() ? "source" : "name")),
                       "unsafe relative name '" + e.relativeName + "': " + why);
  if (f.dest == DestinationKind::Folder && f.destFolder.empty())
    throw ProjectError(Or(o, "dest_folder"), "is missing: dest = \"folder\" needs the folder");
  if (f.dest != DestinationKind::Folder && !f.destFolder.empty())
    throw ProjectError(Or(o, "dest_folder"), "is only used with dest = \"folder\"");
  if (uint32_t(f.dest) > 10)
    throw ProjectError(Or(o, "dest"), "unknown destination kind " + std::to_string(uint32_t(f.dest)));
  if (!f.component.empty() && !componentIndex_.count(f.component))
    throw ProjectError(Or(o, "component"), "names component '" + f.component + "', which is not declared");
  CheckLanguageList(f.languages, Or(o, "languages"));
  // Each of the three flags makes a record without stored data, and they exclude each other. An
  // ordinary file has none of them and gives 0.
  int kinds = int(f.folder) + int(f.fromSourceFolder) + int(f.sourceFile);
  if (kinds > 1)
    throw ProjectError(Or(o, "source_file"),
                       "a record is at most one of: folder, from_source_folder, source_file");
  if (f.external && !e.stored)
    throw ProjectError(Or(o, "external"), "only files stored in the package can have external data");
  if (f.external && p_.setup.downloadBase.empty())
    throw ProjectError(Or(o, "external"),
                       "external data needs [setup] download_base, the place the setup fetches it from");
  // Phase 0 stands for a file that is not run. Options that speak about the run are refused with
  // it instead of being dropped, as FileFlagsOf writes them only inside its phase branch.
  if (f.run.phase < 0 || f.run.phase > 4) throw ProjectError(Or(o, "run.when"), "a run phase is 1 to 4");
  if (f.run.phase == 0 && (f.run.document || f.run.wait || f.run.deleteAfter || f.run.ask ||
                           f.run.afterRestart || !f.run.arguments.empty()))
    throw ProjectError(Or(o, "run"), "run options need a phase (when = ...)");
  if (f.run.afterRestart && f.run.phase > 2)
    throw ProjectError(Or(o, "run.after_restart"),
                       "only phases end-of-install and finish-page can wait for a restart");
  if (f.dotNet < 0 || f.dotNet > 7) throw ProjectError(Or(o, "dotnet"), "a .NET prerequisite kind is 1 to 7");
  if (f.dotNet && f.run.phase == 0) throw ProjectError(Or(o, "dotnet"), "a .NET installer needs a run phase");
  if (f.osMask & ~kAllOsClasses) throw ProjectError(Or(o, "os"), "unknown operating-system bits");
  if (f.extensionValues.size() > 16383) throw ProjectError(Or(o, "extension_values"), "too many values");
  // StorageOf adds the level to a multiple of 16, so a level of 16 or more would read as another
  // method. An unset level falls back to the setup's, which Run checks.
  if (f.level && (*f.level < 0 || *f.level > 9))
    throw ProjectError(Or(o, "level"), "must be between 0 and 9");
  if (f.shortcuts.size() > 255) throw ProjectError(Or(o, "shortcuts"), "a file has at most 255 shortcuts");
  for (const ShortcutSpec& s : f.shortcuts) CheckShortcut(s, o);
}

// Tests the folders, the window state and the names. A general name serves every language; without
// one, langs_ is walked to find a language that has no name of its own.
void Composer::CheckShortcut(const ShortcutSpec& s, const Origin& o) const {
  const Origin& so = s.origin.file.empty() && !s.origin.line ? o.At("shortcuts") : s.origin;
  if (s.folders.empty()) throw ProjectError(Or(so, "folder"), "is missing");
  for (const auto& folder : s.folders) {
    if (folder.empty()) throw ProjectError(Or(so, "folder"), "a shortcut folder is empty");
    // RecordOf joins the folders with ';', so a folder that held a semicolon would be stored as
    // two.
    if (folder.find(';') != std::string::npos)
      throw ProjectError(Or(so, "folder"), "give several folders as a list, not joined by ';'");
  }
  if (s.windowState < 0 || s.windowState > 2) throw ProjectError(Or(so, "window"), "unknown window state");
  // The name becomes the name of a .lnk file, which is why the rules for file names apply. The
  // cast to uint8_t keeps UTF-8 bytes above 127 from looking like control characters.
  auto checkName = [&](const std::string& name) {
    if (name.empty()) throw ProjectError(Or(so, "name"), "is empty");
    for (char c : name)
      if (uint8_t(c) < 32 || std::string("<>:\"/\\|?*").find(c) != std::string::npos)
        throw ProjectError(Or(so, "name"), "a shortcut name is a file name: '" + std::string(1, c) +
                                               "' is not allowed in '" + name + "'");
    if (name == "." || name == "..") throw ProjectError(Or(so, "name"), "is not a file name");
  };
  if (!s.name.all.empty()) checkName(s.name.all);
  for (const auto& [lang, n] : s.name.perLanguage) {
    CheckLanguageList({lang}, Or(so, "name"));
    checkName(n);
  }
  if (s.name.all.empty())
    for (const auto& l : langs_)
      if (!s.name.perLanguage.count(l.spec.id))
        throw ProjectError(Or(so, "name"), "has no name for language '" + l.spec.id + "'");
}

// Delta bases, by relative name. A base that every language of the file
// also installs is taken from the same file table; otherwise the builder
// takes a file of that name from another language's table (the common case
// of one file per language, each named alike).
void Composer::ResolveDeltaBases() {
  // A base needs content that the builder can read: stored in the package, or copied from beside
  // setup.exe with its source at hand. A file that is a delta itself does not qualify, so there
  // are no chains of deltas.
  auto validBase = [&](const Entry& b) {
    return (b.stored || (b.spec->fromSourceFolder && (b.bytes || !b.sourcePath.empty()))) &&
           b.spec->deltaBase.empty();
  };
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    const FileSpec& f = *e.spec;
    if (f.deltaBase.empty()) continue;
    if (!e.stored)
      throw ProjectError(Or(e.origin, "delta_base"), "only a file stored in the package can be a delta");
    // `named` remembers the first file of that name even if it is unfit, to tell a wrong name from
    // an unsuitable file in the errors below. The other two remember the first fit base that is in
    // the table of each language the delta has, and the first one that is in some table.
    int named = -1, sameTables = -1, otherTables = -1;
    for (size_t j = 0; j < entries_.size(); ++j) {
      const Entry& b = entries_[j];
      if (j == i || !EqualsIgnoreCase(b.relativeName, f.deltaBase)) continue;
      if (named < 0) named = int(j);
      if (!validBase(b)) continue;
      // Take a delta for en and de. A base for both leaves `everywhere` true and is preferred. A
      // base for en alone turns it false at de but sets `somewhere`, so it is kept as the second
      // choice.
      bool everywhere = true, somewhere = false;
      for (const auto& l : langs_) {
        if (!AppliesTo(b.spec->languages, l)) {
          if (AppliesTo(f.languages, l)) everywhere = false;
        } else {
          somewhere = true;
        }
      }
      if (everywhere && sameTables < 0) sameTables = int(j);
      if (somewhere && otherTables < 0) otherTables = int(j);
    }
    e.deltaBase = sameTables >= 0 ? sameTables : otherTables;
    if (named < 0)
      throw ProjectError(Or(e.origin, "delta_base"),
                         "names '" + f.deltaBase + "', which is no file of the project");
    if (e.deltaBase < 0)
      throw ProjectError(Or(e.origin, "delta_base"),
                         "the base '" + f.deltaBase +
                             "' must be a file stored in the package or copied from the setup's folder with "
                             "its source given, not a delta itself");
    const Entry& b = entries_[size_t(e.deltaBase)];
    // The setup copies a base from its own folder under the delta file's name.
    if (b.spec->fromSourceFolder && !EqualsIgnoreCase(b.relativeName, e.relativeName))
      throw ProjectError(Or(e.origin, "delta_base"),
                         "the base '" + f.deltaBase +
                             "' is copied from the setup's folder, so it must have the name '" +
                             e.relativeName + "' of the delta file: the setup copies the file of that name");
  }
}

void Composer::ScanEntries() {
  bool timesDefault = p_.setup.fileTimes.value_or(true);
  // Deltas and their bases are read whole when the delta is made, checked
  // against the scan.
  std::vector<bool> inDelta(entries_.size());
  // Marked before the threads start: the bits of a vector<bool> share words, so setting them from
  // several threads would be a data race, while reading them side by side is not.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].deltaBase >= 0) inDelta[i] = inDelta[size_t(entries_[i].deltaBase)] = true;
  // Read a piece at a time: files can be larger than memory.
  auto ReadWhole = [&](Entry& e) {
    Sha256 sha;
    uint64_t size = 0;
    uint32_t checksum = 0;
    // Size, checksum and digest come from the same pass. The checksum of one piece is the start
    // value for the next, so the result is that of the whole file.
    ReadFilePieces(e.sourcePath, Or(e.origin, "source"), [&](const uint8_t* data, size_t n) {
      size += n;
      checksum = ContentChecksum(data, n, checksum);
      sha.Update(data, n);
    });
    e.size = size;
    e.checksum = checksum;
    e.checksumKnown = true;
    e.digest = sha.Final();
  };
  ParallelFor(
      entries_.size(),
      [&](size_t i) {
        Entry& e = entries_[i];
        const FileSpec& f = *e.spec;
        bool needVersion = (f.checkVersion || f.checkLanguage) && !f.version;
        // The size of a file copied from beside setup.exe counts for the disk
        // space estimate when the vendor has it at hand; a delta against it
        // needs its content.
        if (e.stored || (f.fromSourceFolder && (e.bytes || !e.sourcePath.empty()))) {
          if (e.bytes) {
            const ByteVector& data = *e.bytes;
            e.size = data.size();
            e.checksum = ContentChecksum(data.data(), data.size());
            e.digest = ComputeSha256(data.data(), data.size());
            if (needVersion) e.version = ReadPeVersion(data);
          } else if (needVersion) {
            ReadWhole(e);
            e.version = ReadPeVersionOfFile(e.sourcePath);
          } else if (e.stored && !inDelta[i]) {
            // Its checksum comes from its compression, which reads it anyway;
            // its digest only matters when another file has its size.
            e.size = SourceFileSize(e.sourcePath, Or(e.origin, "source"));
            e.checksumKnown = false;
          } else {
            ReadWhole(e);
          }
        }
        if (f.version) e.version = f.version;
        // A file's own setting comes before the project's. In-memory content has no path and
        // therefore no time.
        if (!e.sourcePath.empty() && f.fileTimes.value_or(timesDefault) && e.stored) {
          e.writeTime = FileWriteTime(e.sourcePath);
          // Lowers times and does not raise them: with epoch_ at 1000, a file written at second
          // 2000 is recorded with 1000, while one written at 500 keeps its time. Files generated
          // anew for each build thus stop changing the package.
          if (e.writeTime && epoch_) e.writeTime = std::min(*e.writeTime, UnixToFileTime(*epoch_));
        }
      },
      o_.threads);
  // Files that may be the same as another (the same size and storage) are
  // read now for their digest, so that identical files share one stream.
  std::map<std::tuple<uint64_t, int, bool>, std::vector<size_t>> sameSize;
  // Three files of 500 bytes with equal storage form one group, and those not read yet are read
  // below. A file alone in its group is spared the extra pass. Deltas are left out because the
  // scan has already taken their digest.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.stored && e.deltaBase < 0) sameSize[std::make_tuple(e.size, StorageOf(e), e.spec->external)].push_back(i);
  }
  std::vector<size_t> unread;
  for (const auto& group : sameSize)
    if (group.second.size() > 1)
      for (size_t i : group.second)
        if (!entries_[i].checksumKnown) unread.push_back(i);
  // Back to project order, since the map has sorted the groups by size.
  std::sort(unread.begin(), unread.end());
  ParallelFor(unread.size(), [&](size_t k) { ReadWhole(entries_[unread[k]]); }, o_.threads);
  // Done after the threads and in project order, so which file without a version is reported first
  // does not depend on their timing.
  for (const Entry& e : entries_) {
    const FileSpec& f = *e.spec;
    if ((f.checkVersion || f.checkLanguage) && !e.version)
      throw ProjectError(
          Or(e.origin, f.checkVersion ? "check_version" : "check_language"),
          "'" + e.relativeName + "' has no version resource to compare; give the version in [files.version]");
    bytesIn_ += e.size;
  }
}

void Composer::AssignStreams() {
  // One stream per distinct (content, compression, place); identical files
  // share it. A delta is keyed by its target and its base together.
  std::map<std::tuple<Sha256Digest, uint64_t, int, bool, bool>, int> byKey;
  // Streams get their numbers in the order of first use, and LayOutData follows that order when it
  // places the data. A key met again hands out the earlier number and adds no stream.
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (!e.stored) continue;
    const FileSpec& f = *e.spec;
    Compression method = f.compression.value_or(p_.setup.compression);
    int level = f.level.value_or(p_.setup.level);
    if (method == Compression::Bzip2 && level == 0) level = 1;
    // A file of a size no other file has was not read for its digest: the
    // size in the key keeps it apart.
    Sha256Digest id = e.digest;
    if (e.deltaBase >= 0) {
      const Entry& b = entries_[size_t(e.deltaBase)];
      // Both digests are there, as ScanEntries reads deltas and their bases whole. Hashing one
      // after the other gives a key that changes when either file does.
      Sha256 h;
      h.Update(e.digest.data(), e.digest.size());
      h.Update(b.digest.data(), b.digest.size());
      id = h.Final();
    }
    // The last part keeps a delta apart from a file stored plainly. For a delta the size is set to
    // 0, as the hash already covers its target. Storage and place belong to the key because the
    // same content at another level, or in an external file, is different stored data.
    auto key = std::make_tuple(id, e.deltaBase >= 0 ? 0 : e.size, StorageOf(e), f.external, e.deltaBase >= 0);
    auto it = byKey.find(key);
    if (it != byKey.end()) {
      e.stream = it->second;
      continue;
    }
    Stream s;
    s.entry = int(i);
    s.deltaBaseEntry = e.deltaBase;
    s.method = method;
    s.level = level;
    s.external = f.external;
    s.contentSize = e.size;
    s.checksum = e.checksum;
    e.stream = int(streams_.size());
    byKey[key] = e.stream;
    streams_.push_back(std::move(s));
  }
  // The uninstaller record's data differs by language.
  uninstallerStream_.assign(langs_.size(), -1);
  if (!hasUninstaller_) return;
  const UninstallerSpec& u = p_.uninstaller;
  std::map<Sha256Digest, int> byContent;
  for (const Lang& l : langs_) {
    ByteVector data;
    auto it = u.recordData.find(l.spec.id);
    // The sources in order: data for this language, data for all languages, the texts of the
    // built-in uninstaller, and at last an empty set of data.
    const Content* c =
        it != u.recordData.end() ? &it->second : (u.recordDataAll.Empty() ? nullptr : &u.recordDataAll);
    if (c)
      data = ReadContent(p_, *c, Or(u.origin, "data"));
    else if (builtInUninstaller_)
      data = F::EncodeUninstallerData({UninstallerTexts(l)});
    else
      data = F::EncodeUninstallerData({});
    Sha256Digest digest = ComputeSha256(data.data(), data.size());
    // Languages with equal data share one stream, while each keeps a record of its own in its file
    // table. These streams follow those of the files and stay inside the package.
    auto found = byContent.find(digest);
    if (found != byContent.end()) {
      uninstallerStream_[size_t(l.index)] = found->second;
      continue;
    }
    Stream s;
    s.content = data;
    s.method = p_.setup.compression;
    s.level = p_.setup.level;
    if (s.method == Compression::Bzip2 && s.level == 0) s.level = 1;
    s.contentSize = data.size();
    s.checksum = ContentChecksum(data.data(), data.size());
    bytesIn_ += data.size();
    int index = int(streams_.size());
    byContent[digest] = index;
    uninstallerStream_[size_t(l.index)] = index;
    streams_.push_back(std::move(s));
  }
}

// Gives the pipeline one input per stream and takes the results back through callbacks. The inputs
// hold references and pointers into streams_, entries_ and the project, so none of these may grow
// or move before CompressStreamsInOrder returns.
void Composer::CompressStreams() {
  std::vector<StreamInput> inputs(streams_.size());
  for (size_t i = 0; i < streams_.size(); ++i) {
    const Stream& s = streams_[i];
    StreamInput& in = inputs[i];
    in.method = s.method;
    in.level = s.level;
    in.size = s.contentSize;
    if (s.deltaBaseEntry >= 0) {
      in.make = [this, &s] {
        const Entry& e = entries_[size_t(s.entry)];
        ByteVector local;
        // Points to the project's bytes or to `local`, which is declared outside the branch so
        // that it lives until the delta is encoded.
        const ByteVector* content = e.bytes;
        if (!content) {
          local = ReadFileBytes(e.sourcePath, Or(e.origin, "source"));
          content = &local;
        }
        // The file may have changed since it was scanned; the record would then lie.
        if (content->size() != e.size || ContentChecksum(content->data(), content->size()) != e.checksum)
          throw ProjectError(Or(e.origin, "source"),
                             "'" + e.sourcePath + "' changed while the setup was built");
        const Entry& b = entries_[size_t(s.deltaBaseEntry)];
        ByteVector base = b.bytes ? *b.bytes : ReadFileBytes(b.sourcePath, Or(b.origin, "source"));
        return EncodeDeltaData(base, *content, s.method, s.level);
      };
    } else if (s.entry >= 0) {
      const Entry& e = entries_[size_t(s.entry)];
      if (e.bytes) {
        in.data = e.bytes->data();
      } else {
        // The pipeline reads this file itself. When the scan took the size alone, checksumKnown is
        // false and the checksum comes back through `done`.
        in.path = e.sourcePath;
        in.origin = Or(e.origin, "source");
        in.checksum = e.checksum;
        in.checksumKnown = e.checksumKnown;
      }
    } else {
      in.data = s.content.data();
    }
  }
  BuildProgress progress;
  progress.total = streams_.size();
  for (const Stream& s : streams_) progress.bytesTotal += s.contentSize;
  std::vector<Sha256> digests(streams_.size());
  PipelineOptions po;
  po.threads = o_.threads;
  // Receives a stream's stored bytes piece by piece. In the spool the offset is noted at the first
  // piece and the rest is described by a length, so the pieces of one stream have to arrive
  // without another's in between. Without a spool they collect in `stored`.
  po.sink = [&](size_t i, const uint8_t* data, size_t size) {
    Stream& s = streams_[i];
    if (spool_) {
      if (!s.spooled) {
        s.spooled = true;
        s.spoolOffset = spool_->size();
      }
      spool_->Append(data, size);
    } else {
      s.stored.insert(s.stored.end(), data, data + size);
    }
    s.storedSize += size;
    // Covers the bytes as stored, after compression, and is wanted for external files alone, as
    // LayOutData lists those with their digests.
    if (s.external) digests[i].Update(data, size);
  };
  // The pipeline's checksum replaces the one from the scan, which may be missing. The digest is
  // closed here, so no piece of stream i may follow.
  po.done = [&](size_t i, uint32_t checksum) {
    streams_[i].checksum = checksum;
    if (streams_[i].external) streams_[i].digest = digests[i].Final();
    progress.done++;
    if (o_.progress) o_.progress(progress);
  };
  po.progress = [&](uint64_t bytes) {
    progress.bytesDone += bytes;
    // Reports stop once the last stream is done, so the final call is the one made by `done`, with
    // the complete count.
    if (o_.progress && progress.done < progress.total) o_.progress(progress);
  };
  CompressStreamsInOrder(inputs, po);
  // Entries that were only measured get their checksum from the stream. RecordOf writes it into
  // the file table, so this has to happen before any table is built.
  for (Entry& e : entries_)
    if (!e.checksumKnown && e.stream >= 0) e.checksum = streams_[size_t(e.stream)].checksum;
}

void Composer::LayOutData() {
  // Moves the bytes out of the stream. Sizes, offsets and checksum stay behind, as the file
  // records still need them.
  auto stored = [](Stream& s) {
    StoredData d;
    d.bytes = std::move(s.stored);
    d.spooled = s.spooled;
    d.spoolOffset = s.spoolOffset;
    d.spoolSize = s.storedSize;
    return d;
  };
  // Stored data is laid end to end from 0. Streams of 100 and 50 bytes get the offsets 0 and 100,
  // and the total of 150 is where the external offsets begin. out_.data has to be filled in the
  // same order, or the offsets would point at other data.
  uint64_t offset = 0;
  for (Stream& s : streams_) {
    if (s.external) continue;
    s.dataOffset = offset;
    offset += s.storedSize;
    out_.data.push_back(stored(s));
  }
  out_.stats.dataSize = offset;
  // External data lies past the end of the stored data, so that its "%d.bin"
  // names never meet an offset the package itself uses.
  std::set<std::string> names;
  F::DataFileDigestsModel digests;
  for (Stream& s : streams_) {
    if (!s.external) continue;
    s.dataOffset = offset;
    // An empty external file still takes up one offset, so the next one gets another number. From
    // 150, stored sizes of 0 and 20 give the offsets 150 and 151, and a third file would get 171.
    offset += std::max<uint64_t>(s.storedSize, 1);
    std::string name = ExternalDataFileName(s.dataOffset);
    // A name that comes up twice would let one data file overwrite the other, so it stops the
    // build.
    if (!names.insert(name).second)
      throw ProjectError(ProjectOrigin("files"), "two external data files would both be named " + name);
    F::DataFileDigestModel d;
    d.dataOffset = s.dataOffset;
    out_.externalFiles.emplace_back(name, stored(s));
    std::copy(s.digest.begin(), s.digest.end(), d.digest.begin());
    digests.files.push_back(d);
  }
  // Kept as a body for Run to queue. Without external files it stays empty and the chunk is left
  // out.
  if (!digests.files.empty())
    digestsBody_ = Encode(ProjectOrigin("files"), [&] { return F::EncodeDataFileDigests(digests); });
}

// Translates an entry's settings into the record's bits. HasFileTimes follows the write time that
// the scan found and not the setting, so the bit agrees with the times RecordOf writes.
// ScanEntries therefore has to run first.
uint32_t Composer::FileFlagsOf(const Entry& e) const {
  const FileSpec& f = *e.spec;
  uint32_t v = 0;
  if (f.checkVersion) v |= F::FileFlags::CompareVersion;
  if (f.checkLanguage) v |= F::FileFlags::CompareLanguage;
  if (e.writeTime) v |= F::FileFlags::HasFileTimes;
  if (f.noCancelAfter) v |= F::FileFlags::NoCancelAfter;
  if (f.fromSourceFolder) v |= F::FileFlags::FromSourceFolder;
  if (f.onlyIfAbsent) v |= F::FileFlags::OnlyIfAbsent;
  if (f.keepAtUninstall) v |= F::FileFlags::KeepAtUninstall;
  if (f.sourceFile) v |= F::FileFlags::SourceFile;
  if (f.folder) v |= F::FileFlags::FolderRecord;
  if (f.shared) v |= F::FileFlags::SharedFile;
  if (f.screenSaver) v |= F::FileFlags::ScreenSaver;
  if (f.registration != Registration::None) v |= F::FileFlags::RegisterAfterInstall;
  // No class chosen means no restriction and sets the full mask, the same value that the
  // uninstaller's record gets.
  v |= f.osMask ? f.osMask : F::FileFlags::OsMask;
  if (f.external) v |= F::FileFlags::ExternalData;
  if (f.run.phase) {
    // The phase is a number and not a bit: phase 3 is stored as 3 shifted to its place. CheckEntry
    // has limited it to at most 4. The options that follow have a meaning only together with a
    // phase.
    v |= uint32_t(f.run.phase) << F::kRunPhaseShift;
    if (f.run.document) v |= F::FileFlags::RunOpenDocument;
    if (f.run.wait) v |= F::FileFlags::RunWait;
    if (f.run.deleteAfter) v |= F::FileFlags::RunWaitAndDelete;
    if (f.run.ask) v |= F::FileFlags::RunAskFirst;
    if (f.run.afterRestart) v |= F::FileFlags::RunAfterRestart;
  }
  return v;
}

// Registration is spread over two words: FileFlagsOf sets the general bit for each kind but None,
// and the two bits here single out registry scripts and type libraries. The overwrite mode and the
// prerequisite are numbers shifted into place.
uint32_t Composer::ModeFlagsOf(const Entry& e) const {
  const FileSpec& f = *e.spec;
  uint32_t v = 0;
  if (f.readOnly) v |= F::ModeFlags::ReadOnly;
  if (f.registration == Registration::RegistryScript) v |= F::ModeFlags::RegisterRegistryScript;
  if (f.registration == Registration::TypeLibrary) v |= F::ModeFlags::RegisterTypeLibrary;
  if (f.deleteAtEnd) v |= F::ModeFlags::DeleteAtEnd;
  v |= uint32_t(f.overwrite) << F::kOverwriteModeShift;
  v |= uint32_t(f.dotNet) << F::kPrerequisiteShift;
  return v;
}

// Builds the record of one entry for one language's table. `position` is the record's own number,
// with the uninstaller's record counted, and `table` lists the language's entries in order. It
// uses the offsets from LayOutData and the sizes and checksums from CompressStreams, so it cannot
// run before them.
F::FileRecordModel Composer::RecordOf(const Entry& e, const Lang& l, uint32_t position,
                                      const std::vector<int>& table) {
  const FileSpec& f = *e.spec;
  F::FileRecordModel r;
  r.fileFlags = FileFlagsOf(e);
  r.modeFlags = ModeFlagsOf(e);
  r.destinationKind = uint32_t(f.dest);
  r.componentIndex = f.component.empty() ? 0 : componentIndex_.at(f.component);
  // An ordinary record names itself as its base; a delta replaces this further down.
  r.baseRecord = position;
  r.size = e.size;
  r.checksum = e.checksum;
  if (e.stream >= 0) {
    const Stream& s = streams_[size_t(e.stream)];
    r.dataOffset = s.dataOffset;
    r.storedSize = s.storedSize;
  }
  if (e.deltaBase >= 0) {
    r.kindBits |= F::RecordKind::Delta;
    // The base from this language's own table when it has it, else from the
    // first language that installs it.
    const Lang* baseLang = &l;
    std::vector<int> baseTable;
    const std::vector<int>* inTable = &table;
    if (!AppliesTo(entries_[size_t(e.deltaBase)].spec->languages, l)) {
      for (const Lang& other : langs_)
        if (AppliesTo(entries_[size_t(e.deltaBase)].spec->languages, other)) {
          baseLang = &other;
          break;
        }
      // Rebuilds the other language's table by the same rule as FileTableOf, because the position
      // of the base there can differ from its position here. The two rules must stay alike, or the
      // record would point at another file.
      for (size_t i = 0; i < entries_.size(); ++i)
        if (AppliesTo(entries_[i].spec->languages, *baseLang)) baseTable.push_back(int(i));
      inTable = &baseTable;
    }
    r.baseTable = uint8_t(baseLang->index);
    auto it = std::find(inTable->begin(), inTable->end(), e.deltaBase);
    // With table {0, 2, 5} and base entry 2 the position is 1; the uninstaller's record, if there
    // is one, stands in front and makes it 2. The search finds the base, as the table belongs to a
    // language that installs it.
    r.baseRecord = uint32_t(it - inTable->begin()) + (hasUninstaller_ ? 1 : 0);
  }
  if (e.version) {
    r.version.fileVersionHigh = e.version->fileVersionHigh;
    r.version.fileVersionLow = e.version->fileVersionLow;
    r.version.productVersionHigh = e.version->productVersionHigh;
    r.version.productVersionLow = e.version->productVersionLow;
    r.version.languageId = e.version->languageId;
  }
  // One write time stands for all three times of the record.
  if (e.writeTime) r.times = {*e.writeTime, *e.writeTime, *e.writeTime};
  for (const ShortcutSpec& s : f.shortcuts) {
    const Origin& so = s.origin.file.empty() && !s.origin.line ? e.origin.At("shortcuts") : s.origin;
    F::ShortcutModel m;
    // The window state, a number from 0 to 2, fills the low bits and the AllUsers flag is added to
    // it.
    m.flags = uint16_t(s.windowState) | (s.allUsers ? F::ShortcutFlags::AllUsers : 0);
    m.iconIndex = s.iconIndex;
    std::string folders;
    for (const auto& folder : s.folders) folders += (folders.empty() ? "" : ";") + folder;
    m.folders = U16(folders, Or(so, "folder"));
    std::string name = s.name.For(l.spec.id);
    // "Demo" becomes "Demo.lnk", while "Demo.LNK" stays as it is. The length is tested first
    // because for a shorter name the subtraction would wrap around.
    if (name.size() < 4 || !EqualsIgnoreCase(name.substr(name.size() - 4), ".lnk")) name += ".lnk";
    m.name = U16(name, Or(so, "name"));
    m.arguments = U16(s.arguments, Or(so, "arguments"));
    m.iconFile = U16(s.iconFile, Or(so, "icon"));
    r.shortcuts.push_back(std::move(m));
  }
  r.extensionValues = f.extensionValues;
  r.relativeName = U16(e.relativeName, Or(e.origin, "name"));
  r.arguments = U16(f.run.arguments, Or(e.origin, "run.arguments"));
  r.destinationFolder = U16(f.destFolder, Or(e.origin, "dest_folder"));
  return r;
}

void Composer::CheckDestinations(const Lang& l, const std::vector<int>& table) {
  // Two records for one destination: the second would silently replace the first.
  std::map<std::string, const Entry*> seen;
  for (int i : table) {
    const Entry& e = entries_[size_t(i)];
    const FileSpec& f = *e.spec;
    if (f.sourceFile) continue;
    std::string name = e.relativeName;
    // Where the destination does not keep subfolders, "x\a.dll" and "y\a.dll" meet in one place,
    // so the last part of the name alone is compared.
    if (!F::KeepsSubfolders(uint32_t(f.dest))) {
      size_t slash = name.rfind('\\');
      if (slash != std::string::npos) name = name.substr(slash + 1);
    }
    std::string key =
        std::to_string(uint32_t(f.dest)) + "|" + ToLowerAscii(f.destFolder) + "|" + ToLowerAscii(name);
    // A flat file shares the key of kind 0 without a folder: "sub\a.dll" installed flat gives
    // "0||a.dll" and clashes with a plain "a.dll" of kind 0.
    if (f.dest == DestinationKind::InstallFlat) key = "0||" + ToLowerAscii(name);
    // Two folder records may share a place, as several parts of a project can ask for one folder.
    // A folder and a file of the same name may not.
    auto [it, fresh] = seen.emplace(key, &e);
    if (!fresh && !(f.folder && it->second->spec->folder))
      throw ProjectError(Or(e.origin, f.folder ? "name" : "source"),
                         "'" + e.relativeName + "' goes to the same place as '" + it->second->relativeName +
                             "' in language '" + l.spec.id + "'");
  }
}

// Queues a chunk. The order of the calls is the order in the package. Compression waits for
// CompressChunks, which can then treat the chunks in parallel.
void Composer::AddChunk(F::ChunkId id, const ByteVector& payload, bool compress) {
  pendingChunks_.emplace_back(id, payload);
  pendingCompress_.push_back(compress);
}

// The file table is built first, since it finds out the defaults for the finish page that the
// language block stores, but it is queued after the block. A language's chunks therefore stand
// together, led by its LanguageBlock.
void Composer::BuildLanguageChunks(const Lang& l) {
  bool phase4Program = false, phase4Document = false;
  ByteVector fileTable = FileTableOf(l, phase4Program, phase4Document);
  ByteVector block = LanguageBlockOf(l, phase4Program, phase4Document);

  AddChunk(F::ChunkId::LanguageBlock, block);
  AddChunk(F::ChunkId::FileTable, fileTable);
  AddComponentTree(l);
  // --- the entry lists
  AddIniEntries(l);
  AddRegistryEntries(l);
  AddTextFileEdits(l);
  AddUninstallData(l);
}

// --- the file table; tells whether a file runs at launch as a program or as
// a document (the finish page's defaults).
ByteVector Composer::FileTableOf(const Lang& l, bool& phase4Program, bool& phase4Document) {
  std::vector<int> table;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (AppliesTo(entries_[i].spec->languages, l)) table.push_back(int(i));
  CheckDestinations(l, table);
  F::FileTableModel ft;
  // The uninstaller record comes first: the removal of a previous version
  // looks for it there.
  if (hasUninstaller_) ft.records.push_back(UninstallerRecord(l));
  for (int i : table) {
    const Entry& e = entries_[size_t(i)];
    // Counted from the records already there, so an uninstaller's record shifts the files by one,
    // in step with the sum in RecordOf.
    uint32_t position = uint32_t(ft.records.size());
    ft.records.push_back(RecordOf(e, l, position, table));
    // The conditional picks one of the two variables and sets it. Both start as false in the
    // caller and are not cleared again, so one file of a kind is enough.
    if (e.spec->run.phase == 4) (e.spec->run.document ? phase4Document : phase4Program) = true;
    // A trial run: the bytes are dropped, but a refusal names this file instead of the table as a
    // whole.
    Encode(Or(e.origin, "name"), [&] { return F::EncodeFileRecord(ft.records.back()); });
  }
  // The count of the largest table and not the sum over the languages; the uninstaller's record is
  // included.
  out_.stats.files = std::max(out_.stats.files, ft.records.size());
  return Encode(ProjectOrigin("files"), [&] { return F::EncodeFileTable(ft); });
}

// Describes the language's uninstaller data as a file record. The program itself is not part of
// it: AddUninstallerProgram stores that once for the whole package.
F::FileRecordModel Composer::UninstallerRecord(const Lang& l) const {
  const Stream& s = streams_[size_t(uninstallerStream_[size_t(l.index)])];
  F::FileRecordModel r;
  r.kindBits = F::RecordKind::Uninstaller;
  r.dataOffset = s.dataOffset;
  r.storedSize = s.storedSize;
  r.size = s.contentSize;
  r.checksum = s.checksum;
  r.fileFlags = F::FileFlags::OsMask;
  r.destinationKind = uint32_t(p_.uninstaller.dest);
  r.relativeName = U16(p_.uninstaller.name, Or(p_.uninstaller.origin, "name"));
  return r;
}

// --- the language block
ByteVector Composer::LanguageBlockOf(const Lang& l, bool phase4Program, bool phase4Document) const {
  const ProductSettings& prod = p_.product;
  const Origin& lo = l.spec.origin;
  F::LanguageBlockModel b;
  b.productName = U16(l.productName, Or(prod.origin, "name"));
  // For the display name and the Windows language ids, the project's own values come before those
  // of the catalogue.
  std::string displayName = l.spec.name.empty() ? l.catalogue->name : l.spec.name;
  std::vector<uint16_t> ids = l.spec.langIds ? *l.spec.langIds : l.catalogue->langIds;
  b.languageName = F::ComposeLanguageName(ids, U16(displayName, Or(lo, "name")));
  std::string folder = prod.defaultFolder.For(l.spec.id);
  // The product "Demo" gives "#Program Files#\Demo". The product name has to pass as a folder name
  // here, which it need not when the project gives a folder.
  if (folder.empty()) {
    if (HasInvalidFolderChars(l.productName))
      throw ProjectError(Or(prod.origin, "folder"), "is needed: the product name '" + l.productName +
                                                        "' cannot be used as a folder name");
    folder = "#Program Files#\\" + l.productName;
  }
  b.defaultFolder = U16(folder, Or(prod.origin, "folder"));
  if (prod.folderEditable) b.languageFlags |= F::LanguageFlags::FolderEditable;
  if (prod.fullSizeSpaceEstimate) b.languageFlags |= F::LanguageFlags::FullSizeSpaceEstimate;
  if (!prod.folderRegistry.key.empty()) {
    b.folderRegistryRoot = uint32_t(prod.folderRegistry.root);
    b.folderRegistryKey = U16(prod.folderRegistry.key, Or(prod.origin, "remember_folder.key"));
    b.folderRegistryValue = U16(prod.folderRegistry.value, Or(prod.origin, "remember_folder.value"));
    if (prod.folderRegistry.store) b.languageFlags |= F::LanguageFlags::StoreFolderInRegistry;
  }
  if (!prod.folderIni.file.empty()) {
    b.folderIniFile = U16(prod.folderIni.file, Or(prod.origin, "remember_folder_ini.file"));
    b.folderIniSection = U16(prod.folderIni.section, Or(prod.origin, "remember_folder_ini.section"));
    b.folderIniKey = U16(prod.folderIni.key, Or(prod.origin, "remember_folder_ini.key"));
    if (prod.folderIni.store) b.languageFlags |= F::LanguageFlags::StoreFolderInIni;
  }
  if (prod.appendToUninstaller) b.languageFlags |= F::LanguageFlags::AppendToUninstaller;
  // The setting alone does not set the bit: without an uninstaller in the package there is nothing
  // that an uninstall entry could start.
  if (hasUninstaller_ && prod.uninstallEntry) b.languageFlags |= F::LanguageFlags::RegisterUninstallEntry;
  // The project's setting counts if there is one. Otherwise the button is on when a phase 4 file
  // of this language is opened as a document, and the check box below when one is run as a
  // program.
  if (prod.finishRunButton.value_or(phase4Document)) b.languageFlags |= 0x40;
  if (prod.finishLaunchCheckbox.value_or(phase4Program)) b.languageFlags |= 0x80;
  if (prod.appendNameOnBrowse) b.languageFlags2 |= 0x20;
  if (prod.uninstallForMachine) b.languageFlags2 |= 0x40;
  b.pageFlags = p_.setup.pageFlags;
  b.pageSequence = l.pages;
  for (int g = 0; g < int(F::kMessageGroupCount); ++g) {
    // An empty group stays unset in the block, which is not the same as a group whose texts are
    // empty.
    if (l.groups[size_t(g)].empty()) continue;
    F::MessageGroupModel group;
    for (size_t i = 0; i < l.groups[size_t(g)].size(); ++i)
      group.push_back(
          U16(l.groups[size_t(g)][i], Or(lo, "messages." + std::to_string(g) + "/" + std::to_string(i))));
    b.messageGroups[size_t(g)] = std::move(group);
  }
  return Encode(lo, [&] { return F::EncodeLanguageBlock(b); });
}

// --- the component tree
void Composer::AddComponentTree(const Lang& l) {
  // Without components there is no chunk, in line with DefaultPageSequence, which then takes page
  // 3 in place of 14.
  if (p_.components.empty()) return;
  F::ComponentTreeModel tree;
  for (const ComponentSpec& c : p_.components) {
    F::ComponentModel m;
    m.flags = uint16_t((c.chosen ? F::ComponentChosen : 0) | (c.expanded ? F::ComponentExpanded : 0));
    m.name = U16(c.name.For(l.spec.id), Or(c.origin, "name"));
    m.description = U16(c.description.For(l.spec.id), Or(c.origin, "description"));
    if (m.name.empty()) throw ProjectError(Or(c.origin, "name"), "is empty for language '" + l.spec.id + "'");
    // Parents stand earlier in the list, so the record that `parent` names is already in the tree.
    // The components are added in the order in which ResolveComponents numbered them, which the
    // component indices in the file records depend on.
    uint16_t parent = c.parent.empty() ? 0 : componentIndex_.at(c.parent);
    Encode(Or(c.origin, "id"), [&] { return F::AppendComponent(tree, parent, m); });
  }
  AddChunk(F::ChunkId::ComponentTree,
           Encode(ProjectOrigin("components"), [&] { return F::EncodeComponentTree(tree); }));
}

// Collects the entries meant for this language, in project order. File, section and key must hold
// text, whereas an empty value is accepted. Without entries the chunk is left out.
void Composer::AddIniEntries(const Lang& l) {
  std::vector<F::IniEntryModel> ini;
  for (const IniEntrySpec& s : p_.ini) {
    if (!AppliesTo(s.languages, l)) continue;
    F::IniEntryModel m;
    m.flags = s.onlyIfAbsent ? F::IniOnlyIfAbsent : 0;
    m.codePage = s.codePage;
    m.file = U16(s.file, Or(s.origin, "file"));
    m.section = U16(s.section, Or(s.origin, "section"));
    m.key = U16(s.key, Or(s.origin, "key"));
    m.value = U16(s.value, Or(s.origin, "value"));
    if (m.file.empty()) throw ProjectError(Or(s.origin, "file"), "is empty");
    if (m.section.empty()) throw ProjectError(Or(s.origin, "section"), "is empty");
    if (m.key.empty()) throw ProjectError(Or(s.origin, "key"), "is empty");
    ini.push_back(std::move(m));
  }
  if (!ini.empty())
    AddChunk(F::ChunkId::IniEntries, Encode(ProjectOrigin("ini"), [&] { return F::EncodeIniEntries(ini); }));
}

// Turns the registry settings into entries whose data is text throughout: a dword stays the number
// as it was written, and binary data becomes a ":hex:" list. A removal comes first in the chain
// and so skips the checks on the data.
void Composer::AddRegistryEntries(const Lang& l) {
  std::vector<F::RegistryEntryModel> reg;
  for (const RegistryEntrySpec& s : p_.registry) {
    if (!AppliesTo(s.languages, l)) continue;
    F::RegistryEntryModel m;
    m.rootIndex = uint32_t(s.root);
    if (m.rootIndex > 4) throw ProjectError(Or(s.origin, "root"), "unknown registry root");
    m.key = U16(s.key, Or(s.origin, "key"));
    if (m.key.empty()) throw ProjectError(Or(s.origin, "key"), "is empty");
    m.valueName = U16(s.name, Or(s.origin, "name"));
    std::string data = s.data;
    if (s.remove) {
      m.flags |= F::RegistryDelete;
      if (s.onlyIfAbsent) throw ProjectError(Or(s.origin, "only_if_absent"), "does not go with remove");
    } else if (s.type == RegistryValueType::Dword) {
      m.flags |= F::RegistryDword;
      size_t pos = 0;
      long long v = 0;
      try {
        // `pos` tells how much of the text was a number. "12x" stops after 2 of 3 characters and
        // is refused; a text without a number, or one too large to convert, lands in the handler.
        // The limits admit signed and unsigned values, so -1 passes as well as 4294967295.
        v = std::stoll(data, &pos, 10);
      } catch (...) {
        pos = 0;
      }
      if (data.empty() || pos != data.size() || v < -2147483648LL || v > 4294967295LL)
        throw ProjectError(Or(s.origin, "data"),
                           "a dword value is a whole number that fits in 32 bits, not '" + data + "'");
    } else if (s.type == RegistryValueType::Binary) {
      std::string hex;
      // Blanks and commas are dropped first, so "01 02,ff" and "0102ff" both end as
      // ":hex:01,02,ff". An odd number of digits would leave half a byte and is refused.
      for (char c : data)
        if (c != ' ' && c != ',') hex += c;
      if (hex.size() % 2 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw ProjectError(Or(s.origin, "data"),
                           "binary data is written as hexadecimal bytes, for example \"01,02,ff\"");
      std::string bytes;
      for (size_t i = 0; i < hex.size(); i += 2) bytes += (bytes.empty() ? "" : ",") + hex.substr(i, 2);
      data = ":hex:" + bytes;
    } else if (data.size() >= 5 && EqualsIgnoreCase(data.substr(0, 5), ":hex:")) {
      throw ProjectError(Or(s.origin, "data"),
                         "a text value cannot start with \":hex:\" (the setup would write binary data); use "
                         "type = \"binary\"");
    }
    if (s.onlyIfAbsent) m.flags |= F::RegistryOnlyIfAbsent;
    m.data = U16(data, Or(s.origin, "data"));
    reg.push_back(std::move(m));
  }
  if (!reg.empty())
    AddChunk(F::ChunkId::RegistryEntries,
             Encode(ProjectOrigin("registry"), [&] { return F::EncodeRegistryEntries(reg); }));
}

void Composer::AddTextFileEdits(const Lang& l) {
  std::vector<F::TextFileEditModel> edits;
  for (const TextEditSpec& s : p_.textEdits) {
    if (!AppliesTo(s.languages, l)) continue;
    F::TextFileEditModel m;
    m.file = U16(s.file, Or(s.origin, "file"));
    m.text = U16(s.text, Or(s.origin, "text"));
    if (m.file.empty()) throw ProjectError(Or(s.origin, "file"), "is empty");
    if (m.text.empty()) throw ProjectError(Or(s.origin, "text"), "is empty: the setup skips an empty edit");
    // Counts the ways that are given. `position` is tested for being present and not for its
    // value, so position 0 counts as one.
    int ways = int(s.append) + int(bool(s.position)) + int(!s.pattern.empty());
    if (ways != 1)
      throw ProjectError(Or(s.origin, "append"), "give exactly one of append = true, position or pattern");
    if (s.ensureLineBreak && !s.append)
      throw ProjectError(Or(s.origin, "ensure_line_break"), "only goes with append = true");
    // The format reserves this value as the mark for having no position, so it cannot be given as
    // a real one.
    if (s.position && *s.position == F::kTextEditNoPosition)
      throw ProjectError(Or(s.origin, "position"), "is too large");
    if (s.pattern.size() > F::kTextEditMaxPattern)
      throw ProjectError(Or(s.origin, "pattern"), "a pattern has at most 16384 bytes");
    if (s.position) m.position = *s.position;
    // The pattern stays a string of bytes, unlike file and text, which become UTF-16. Its limit is
    // therefore one of bytes too.
    m.pattern = s.pattern;
    if (s.append) m.flags |= F::TextEditAppend;
    if (s.ensureLineBreak) m.flags |= F::TextEditLineBreak;
    if (s.utf16) m.flags |= F::TextEditUtf16;
    edits.push_back(std::move(m));
  }
  if (!edits.empty())
    AddChunk(F::ChunkId::TextFileEdits,
             Encode(ProjectOrigin("text_edits"), [&] { return F::EncodeTextFileEdits(edits); }));
}

// --- removal data for the uninstaller
void Composer::AddUninstallData(const Lang& l) {
  if (!hasUninstaller_) return;
  const UninstallerSpec& u = p_.uninstaller;
  // The language's own data comes before the shared data, and the removal items are used when
  // there is neither. The two ways do not meet, as BuildRemovalItems refuses a project that gives
  // both.
  auto it = u.uninstallData.find(l.spec.id);
  const Content* c = it != u.uninstallData.end()
                         ? &it->second
                         : (u.uninstallDataAll.Empty() ? nullptr : &u.uninstallDataAll);
  if (c) {
    ByteVector body = ReadContent(p_, *c, Or(u.origin, "uninstall_data"));
    // Decoded to find errors while the setup is built; the result is dropped and the bytes are
    // written unchanged.
    Encode(Or(u.origin, "uninstall_data"), [&] { return F::DecodeUninstallData(body); });
    AddChunk(F::ChunkId::UninstallData, body);
  } else if (!removalItems_.empty()) {
    AddChunk(F::ChunkId::UninstallData, F::EncodeUninstallData(removalItems_));
  }
}

// Queues the chunks that belong to the package as a whole. The layouts have to be resolved by
// then, as the header stores them and the bitmap check reads them.
void Composer::BuildSingleChunks() {
  AddSetupHeader();
  AddPageBitmaps();
  AddBackdrop();
  AddExtension();
  AddUninstallerProgram();
  AddSinglePageSettings();
}

void Composer::AddSetupHeader() {
  const SetupSettings& s = p_.setup;
  const BackdropSpec& bd = p_.backdrop;
  F::SetupHeaderModel h;
  if (s.silent) h.flags |= F::HeaderFlags::SilentInstall;
  if (s.askRestartWhenSilent) h.flags |= F::HeaderFlags::AskRestartWhenSilent;
  if (s.removePreviousVersion) h.flags |= F::HeaderFlags::RemovePreviousVersion;
  if (s.removeOtherLanguageVersions) h.flags |= F::HeaderFlags::RemoveOtherLanguageVersions;
  if ((s.removePreviousVersion || s.removeOtherLanguageVersions) && !hasUninstaller_)
    throw ProjectError(
        Or(s.origin, s.removePreviousVersion ? "remove_previous_version" : "remove_other_language_versions"),
        "removing an earlier version needs an [uninstaller]: the setup finds the earlier version through it");
  if (bd.fullScreen) h.flags |= F::HeaderFlags::FullScreenBackdrop;
  if (bd.gradient) h.flags |= F::HeaderFlags::BackdropGradient;
  if (bd.maximized) h.flags |= F::HeaderFlags::BackdropMaximized;
  if (bd.framed) h.flags |= F::HeaderFlags::BackdropFramed;
  // The mask lets the image bits through and holds back the others, so a backdrop cannot switch on
  // header flags outside it.
  h.flags |= bd.imageFlags & 0x3360;
  h.backdropColor1 = bd.color1;
  h.backdropColor2 = bd.color2;
  // From here on, what the project leaves out comes from frame_, which DrawDefaultLayouts must
  // have filled for the same wizard size.
  h.wizardWidth = s.wizardWidth.value_or(frame_.wizardWidth);
  h.wizardHeight = s.wizardHeight.value_or(frame_.wizardHeight);
  if (s.buttonBarSeparator.value_or(frame_.buttonBarSeparator))
    h.flags2 |= F::HeaderFlags2::ButtonBarSeparator;
  if (s.themedControls) h.flags2 |= F::HeaderFlags2::ThemedControls;
  h.wizardFont = s.wizardFont ? FontModel(*s.wizardFont, Or(s.origin, "wizard.font")) : frame_.wizardFont;
  h.buttonBarColor = s.buttonBarColor.value_or(frame_.buttonBarColor);
  h.buttonBarHeight = s.buttonBarHeight.value_or(frame_.buttonBarHeight);
  std::vector<F::ControlRecord> bar = frame_.buttonBarControls;
  // A list from the project replaces the default controls as a whole, even when it is empty.
  if (s.buttonBarControls) {
    bar.clear();
    for (const auto& c : *s.buttonBarControls) bar.push_back(ControlModel(c));
  }
  h.buttonBarControls = bar;
  h.installedKeyRoot = p_.product.installedKeyRoot;
  // With root 0 the path is neither converted nor written.
  if (h.installedKeyRoot)
    h.installedKeyPath = U16(p_.product.installedKeyPath, Or(p_.product.origin, "installed_key.key"));
  h.requiredFile = OptU16(s.requiredFile, Or(s.origin, "required_file"));
  h.downloadBase = OptU16(s.downloadBase, Or(s.origin, "download_base"));
  for (unsigned t = 0; t < F::kPageTypeCount; ++t)
    if (layouts_[t]) {
      // Encoded here once to name the page when a layout cannot be written.
      Encode(Or(s.origin, "layouts." + PageTypeName(t)), [&] { return F::EncodePageLayout(*layouts_[t]); });
      h.pageLayouts[t] = layouts_[t];
    }
  AddChunk(F::ChunkId::SetupHeader, Encode(s.origin, [&] { return F::EncodeSetupHeader(h); }));
}

// Bitmaps of the layouts: the project's, or the default pictures when the
// project lists none and a layout names them.
void Composer::AddPageBitmaps() {
  const SetupSettings& s = p_.setup;
  // Limit for the numbers checked at the end. It follows the list that is really written: the
  // project's, the default pictures, or 0 when there is none.
  size_t bitmapCount = s.pageBitmaps.size();
  if (!s.pageBitmaps.empty()) {
    F::PageBitmapsModel pb;
    for (size_t i = 0; i < s.pageBitmaps.size(); ++i) {
      Origin where = Or(s.origin, "page_bitmaps");
      ByteVector file = ReadContent(p_, s.pageBitmaps[i], where);
      std::string what =
          s.pageBitmaps[i].path.empty() ? "bitmap " + std::to_string(i + 1) : s.pageBitmaps[i].path;
      // The place in the list is the bitmap's number minus 1, so the order of the project must be
      // kept.
      pb.Bitmaps.push_back(Encode(where, [&] { return F::PackedDibFromBmpFile(file, what); }));
    }
    AddChunk(F::ChunkId::PageBitmaps,
             Encode(Or(s.origin, "page_bitmaps"), [&] { return F::EncodePageBitmaps(pb); }));
  } else {
    bool named = false;
    for (unsigned t = 0; t < F::kPageTypeCount; ++t)
      named = named || (layouts_[t] && (layouts_[t]->BannerBitmap || layouts_[t]->LeftPanelBitmap));
    if (named) {
      F::PageBitmapsModel pb;
      // The two default pictures have fixed numbers counted from 1; the list is made long enough
      // for the larger one, and each picture goes to its number minus 1.
      pb.Bitmaps.resize(std::max(kDefaultPanelBitmap, kDefaultBannerBitmap));
      pb.Bitmaps[kDefaultPanelBitmap - 1] = F::PackedDibFromBmpFile(
          ByteVector(kDefaultPanelPicture, kDefaultPanelPicture + kDefaultPanelPictureSize), "panel picture");
      pb.Bitmaps[kDefaultBannerBitmap - 1] = F::PackedDibFromBmpFile(
          ByteVector(kDefaultBannerPicture, kDefaultBannerPicture + kDefaultBannerPictureSize), "banner picture");
      AddChunk(F::ChunkId::PageBitmaps, F::EncodePageBitmaps(pb));
      bitmapCount = pb.Bitmaps.size();
    }
  }
  // Catches layouts that name a bitmap beyond the list. The number 0 means no bitmap and passes,
  // as it cannot be above the count.
  for (unsigned t = 0; t < F::kPageTypeCount; ++t) {
    if (!layouts_[t]) continue;
    for (uint32_t n : {layouts_[t]->BannerBitmap, layouts_[t]->LeftPanelBitmap})
      if (n > bitmapCount)
        throw ProjectError(Or(s.origin, "layouts." + PageTypeName(t)),
                           "names bitmap " + std::to_string(n) + ", but page_bitmaps lists " +
                               std::to_string(s.pageBitmaps.size()));
  }
}

// The backdrop.
void Composer::AddBackdrop() {
  const BackdropSpec& bd = p_.backdrop;
  // Size i belongs to bitmap i: one chunk with all sizes comes first, then one chunk per bitmap in
  // the same order. The bitmaps are encoded before anything is queued, since the sizes are
  // collected on the way.
  if (!bd.bitmaps.empty()) {
    std::vector<F::BackdropSizeModel> sizes;
    std::vector<ByteVector> bitmaps;
    for (const BackdropBitmapSpec& b : bd.bitmaps) {
      Origin where = Or(b.origin, "file");
      ByteVector file = ReadContent(p_, b.bitmap, where);
      F::BackdropBitmapModel m = Encode(where, [&] { return F::ReadBmpFile(file); });
      bitmaps.push_back(Encode(where, [&] { return F::EncodeBackdropBitmap(m); }));
      sizes.push_back({b.width, b.height});
    }
    AddChunk(F::ChunkId::BackdropSizes, F::EncodeBackdropSizes(sizes));
    for (auto& b : bitmaps) AddChunk(F::ChunkId::BackdropBitmap, b);
    if (!bd.fullScreen) Warn("backdrop bitmaps are only shown with full_screen = true");
  }
  if (!bd.title.empty())
    AddChunk(F::ChunkId::BackdropTitle, F::EncodeBackdropTitle(U16(bd.title, Or(bd.origin, "title"))));
  // A title brings a style chunk even if the project sets no style, filled with the values the
  // spec holds by itself. A style that is set without a title is written too.
  if (!bd.title.empty() || bd.titleStyleSet) {
    F::BackdropTitleStyleModel st;
    st.shadowColor = bd.titleShadowColor;
    st.textColor = bd.titleTextColor;
    st.rightAligned = bd.titleRightAligned ? 1 : 0;
    st.font = FontModel(bd.titleFont, Or(bd.origin, "title_style.font"));
    AddChunk(F::ChunkId::BackdropTitleStyle, F::EncodeBackdropTitleStyle(st));
  }
}

// Extension library and its data.
void Composer::AddExtension() {
  const ExtensionSpec& x = p_.extension;
  // The library may stand alone, its data may not. With neither, no chunk is written.
  if (!x.library.Empty()) {
    F::ExtensionLibraryModel lib;
    lib.image = ReadContent(p_, x.library, Or(x.origin, "library"));
    AddChunk(F::ChunkId::ExtensionLibrary, F::EncodeExtensionLibrary(lib));
  }
  if (!x.data.Empty()) {
    if (x.library.Empty())
      throw ProjectError(Or(x.origin, "data"), "extension data needs an extension library");
    F::ExtensionDataModel d;
    d.data = ReadContent(p_, x.data, Or(x.origin, "data"));
    AddChunk(F::ChunkId::ExtensionData, F::EncodeExtensionData(d));
  }
}

// The uninstaller's program image.
void Composer::AddUninstallerProgram() {
  if (!hasUninstaller_) return;
  ByteVector image = builtInUninstaller_
                         ? BuiltInUninstallerImage()
                         : ReadContent(p_, p_.uninstaller.program, Or(p_.uninstaller.origin, "program"));
  if (image.empty())
    throw ProjectError(Or(p_.uninstaller.origin, "program"), "the uninstaller program is empty");
  AddChunk(F::ChunkId::UninstallerProgram, image);
}

void Composer::AddSinglePageSettings() {
  const SetupSettings& s = p_.setup;
  // The page number was already checked in ResolveTexts. Index 0 leaves the choice of the language
  // to the setup, so the first of several languages cannot be forced and is refused; in a project
  // with one language 0 is accepted.
  if (!s.singlePage) return;
  const SinglePageSpec& sp = *s.singlePage;
  F::SinglePageSettingsModel m;
  m.fixedPage = sp.page;
  m.languageIndex = 0;
  if (!sp.language.empty()) {
    int index = -1;
    for (const Lang& l : langs_)
      if (l.spec.id == sp.language) index = l.index;
    if (index < 0)
      throw ProjectError(Or(sp.origin, "language"),
                         "names language '" + sp.language + "', which the project does not have");
    if (index == 0 && langs_.size() > 1)
      throw ProjectError(
          Or(sp.origin, "language"),
          "the first language cannot be forced (index 0 means: choose by the user's language); "
          "leave language out, or list this language later");
    m.languageIndex = uint16_t(index);
  }
  // Queued with compress = false, so CompressChunks takes this body over as it is.
  AddChunk(F::ChunkId::SinglePageSettings, F::EncodeSinglePageSettings(m), false);
}

// The order matters. The epoch is read before ScanEntries limits the file times. Languages come
// before files and texts, whose checks look ids up in langs_. The default layouts are drawn before
// the titles are marked up, because the panel decides the font size. The file tables follow
// LayOutData, which sets the offsets they store.
ComposedPackage Composer::Run() {
  ReadSourceDateEpoch();
  LoadRuntimeImage();
  ResolveUninstaller();
  BuildRemovalItems();
  // This level is the fallback for files without one of their own and serves the uninstaller data
  // and the chunks, so it is checked once here, before anything uses it.
  if (p_.setup.level < 0 || p_.setup.level > 9)
    throw ProjectError(Or(p_.setup.origin, "level"), "must be between 0 and 9");
  ResolveLanguages();
  ResolveComponents();
  ExpandEntries();
  CheckUninstallerName();
  ResolveTexts();
  DrawDefaultLayouts();
  // Has to stay before MarkUpPageTitles: it compares the finish title with the catalogue's, and
  // added markup would make an unchanged title look like the project's own.
  BuildSetupExtras();
  MarkUpPageTitles();
  ResolveLayouts();

  ScanEntries();
  AssignStreams();
  CompressStreams();
  LayOutData();
  BuildSingleChunks();
  if (!digestsBody_.empty()) AddChunk(F::ChunkId::DataFileDigests, digestsBody_);
  if (!extrasBody_.empty()) AddChunk(F::ChunkId::SetupExtras, extrasBody_);
  for (const Lang& l : langs_) BuildLanguageChunks(l);
  CompressChunks();
  // Adds the chunks' sizes before compression to the file sizes and the uninstaller data counted
  // earlier.
  for (const auto& c : pendingChunks_) bytesIn_ += c.second.size();
  out_.stats.streams = streams_.size();
  out_.stats.externalFiles = out_.externalFiles.size();
  out_.stats.languages = langs_.size();
  out_.stats.bytesIn = bytesIn_;
  out_.spool = spool_;
  // out_ is a member, so returning it by name would copy it; the move leaves the Composer spent.
  return std::move(out_);
}

void Composer::ReadSourceDateEpoch() {
  // The option comes before the environment variable, which is then not even read.
  if (o_.sourceDateEpoch) {
    epoch_ = o_.sourceDateEpoch;
  } else if (const char* e = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    long long v = std::strtoll(e, &end, 10);
    // An empty variable, characters after the number and a negative value are errors, so a
    // mistyped variable is not taken for an unset one.
    if (!*e || *end || v < 0)
      throw BuildError("SOURCE_DATE_EPOCH is not a number of seconds: '" + std::string(e) + "'");
    epoch_ = v;
  }
}

// An [uninstaller] without a program asks for the built-in one, so hasUninstaller_ is true in both
// cases and builtInUninstaller_ tells them apart. Data without an uninstaller is refused, as there
// would be no record to carry it.
void Composer::ResolveUninstaller() {
  hasUninstaller_ = p_.uninstaller.present || !p_.uninstaller.program.Empty();
  builtInUninstaller_ = hasUninstaller_ && p_.uninstaller.program.Empty();
  if (!hasUninstaller_ && (!p_.uninstaller.recordData.empty() || !p_.uninstaller.recordDataAll.Empty() ||
                           !p_.uninstaller.uninstallData.empty() || !p_.uninstaller.uninstallDataAll.Empty()))
    throw ProjectError(Or(p_.uninstaller.origin, "program"),
                       "uninstaller data needs the uninstaller program");
}

// CheckDestinations compares entries, and the uninstaller's record is not one of them, so a clash
// between it and a file is looked for here. The entries have to be expanded by then, since a
// pattern can bring in the same name.
void Composer::CheckUninstallerName() const {
  if (!hasUninstaller_) return;
  std::string why = UnsafeRelativeNameReason(p_.uninstaller.name);
  if (!why.empty())
    throw ProjectError(Or(p_.uninstaller.origin, "name"),
                       "unsafe relative name '" + p_.uninstaller.name + "': " + why);
  for (const Entry& e : entries_)
    if (EqualsIgnoreCase(e.relativeName, p_.uninstaller.name) && e.spec->dest == p_.uninstaller.dest &&
        !e.spec->sourceFile)
      throw ProjectError(Or(e.origin, "name"),
                         "'" + e.relativeName + "' goes to the same place as the uninstaller");
}

// Texts and page sequences of every language.
void Composer::ResolveTexts() {
  // Worked out once, since it depends on the whole set of languages and not on the one being
  // resolved.
  std::vector<uint8_t> defaultPages = DefaultPageSequence();
  for (Lang& l : langs_) {
    ResolveMessages(l);
    ResolvePages(l, defaultPages);
  }
  if (p_.setup.singlePage) {
    uint8_t t = p_.setup.singlePage->page;
    if (t > F::kMaxPageType)
      throw ProjectError(Or(p_.setup.singlePage->origin, "page"),
                         "page type " + std::to_string(t) + " does not exist (0 to 14)");
    // The single page needs a layout even when no language's sequence contains it.
    usedPages_.insert(t);
  }
}

// Lists page types in the order of showing. A licence and no components give 0, 2, 3, 4, 5, 6;
// with components, 14 takes the place of 3. One language with a licence puts the page into the
// default for the others too, and ResolvePages then refuses a language that has no licence text.
std::vector<uint8_t> Composer::DefaultPageSequence() const {
  bool anyLicence = false, anyInformation = false, anyNotice = false;
  for (const Lang& l : langs_) {
    anyLicence = anyLicence || !l.spec.licence.Empty();
    anyInformation = anyInformation || !l.spec.information.Empty();
    anyNotice = anyNotice || !l.spec.notice.Empty();
  }
  std::vector<uint8_t> defaultPages;
  defaultPages.push_back(0);
  if (anyLicence) defaultPages.push_back(2);
  if (anyInformation) defaultPages.push_back(1);
  if (anyNotice) defaultPages.push_back(13);
  defaultPages.push_back(p_.components.empty() ? 3 : 14);
  defaultPages.push_back(4);
  defaultPages.push_back(5);
  defaultPages.push_back(6);
  return defaultPages;
}

// The catalogue's texts with the project's messages and text files over them.
void Composer::ResolveMessages(Lang& l) const {
  const Origin& lo = l.spec.origin;
  // Later sources replace earlier ones: the catalogue, then the project's messages, then its text
  // files. A licence file thus wins over a licence text among the messages. The groups are a copy,
  // so the built-in catalogue stays unchanged.
  l.groups = l.catalogue->groups;
  l.groups.resize(F::kMessageGroupCount);
  for (auto& group : l.groups)
    for (auto& text : group) text = SubstituteProductName(text, l.productName);
  if (p_.setup.alwaysRestart) {
    // Any text in 6/9 makes the finish page ask for a restart.
    if (l.groups[6].size() < 10) l.groups[6].resize(10);
    if (l.groups[6][9].empty()) l.groups[6][9] = "restart";
  }
  // Grows the group when the number lies beyond it, which leaves the texts between empty. The
  // group number is used as an index, so the caller has to check it before.
  auto put = [&](MessageKey k, const std::string& text, const Origin& where) {
    std::string why = CheckMessageText(k.first, k.second, text);
    if (!why.empty()) throw ProjectError(where, "message " + MessageName(k) + ": " + why);
    auto& group = l.groups[size_t(k.first)];
    if (group.size() <= size_t(k.second)) group.resize(size_t(k.second) + 1);
    group[size_t(k.second)] = text;
  };
  for (const auto& [k, text] : l.spec.messages) {
    Origin where = Or(lo, "messages." + MessageName(k));
    if (k.first < 0 || k.first >= int(F::kMessageGroupCount) || k.second < 0 || k.second > 65534)
      throw ProjectError(where, "there are message groups 0 to 14 only");
    std::string t = text;
    // The product name is filled in here, once. A message with placeholders is formatted again by
    // the setup, and a name put into it would take part in that, so the token is refused there.
    if (t.find(kProductToken) != std::string::npos) {
      if (!MessagePlaceholders(k.first, k.second).empty())
        throw ProjectError(where, std::string(kProductToken) + " cannot stand in message " + MessageName(k) +
                                      ", which the setup formats; write the product name out");
      t = SubstituteProductName(t, l.productName);
    }
    put(k, t, where);
  }
  // A text file that is not given leaves the message as it stands. A given one goes through `put`
  // and so meets the same check as a message written in the project.
  auto putFile = [&](const Content& c, std::pair<int, int> k, const char* key) {
    if (c.Empty()) return;
    Origin where = Or(lo, key);
    put(k, DecodeTextFile(ReadContent(p_, c, where), where), where);
  };
  putFile(l.spec.licence, kLicenceTextMessage, "licence");
  putFile(l.spec.information, kInformationTextMessage, "information");
  putFile(l.spec.notice, kNoticeTextMessage, "notice");
}

void Composer::ResolvePages(Lang& l, const std::vector<uint8_t>& defaultPages) {
  const Origin& lo = l.spec.origin;
  // The language's own sequence comes first, then the setup's, then the default. pagesAt follows
  // the same choice, so an error points at the key that has to be changed.
  const std::vector<uint8_t>* pages =
      l.spec.pages ? &*l.spec.pages : (p_.setup.pages.empty() ? nullptr : &p_.setup.pages);
  Origin pagesAt = l.spec.pages ? Or(lo, "pages") : Or(p_.setup.origin, "pages");
  l.pages = pages ? *pages : defaultPages;
  if (l.pages.empty()) throw ProjectError(pagesAt, "the page sequence is empty");
  if (l.pages.size() > F::kMaxPages) throw ProjectError(pagesAt, "a page sequence holds at most 19 pages");
  for (uint8_t t : l.pages) {
    if (t > F::kMaxPageType)
      throw ProjectError(pagesAt, "page type " + std::to_string(t) + " does not exist (0 to 14)");
    usedPages_.insert(t);
  }
  // A text page without its text would show an empty box.
  for (auto [type, message, what] : {std::tuple{2, kLicenceTextMessage, "licence"},
                                     std::tuple{1, kInformationTextMessage, "information"},
                                     std::tuple{13, kNoticeTextMessage, "notice"}}) {
    if (std::find(l.pages.begin(), l.pages.end(), uint8_t(type)) == l.pages.end()) continue;
    // The finished group is looked at, so it does not matter whether the text came from a file or
    // from a message. ResolveMessages has to run before this.
    const auto& group = l.groups[size_t(message.first)];
    if (group.size() <= size_t(message.second) || group[size_t(message.second)].empty())
      throw ProjectError(pagesAt, std::string("the ") + what + " page is shown, but language '" + l.spec.id +
                                      "' has no " + what + " text");
  }
}

// The default look, drawn for the project's wizard size.
void Composer::DrawDefaultLayouts() {
  DefaultLayoutOptions opts;
  const SetupSettings& st = p_.setup;
  opts.wizardWidth = st.wizardWidth.value_or(kDefaultWizardWidth);
  opts.wizardHeight = st.wizardHeight.value_or(kDefaultWizardHeight);
  opts.buttonBarHeight = st.buttonBarHeight.value_or(kDefaultButtonBarHeight);
  opts.languageCount = int(langs_.size());
  opts.folderPageTree = !p_.components.empty();
  // The buttons are as wide as the widest caption of any language needs.
  std::vector<std::u16string> captions;
  // The captions are read from the finished messages, so a caption that the project changes widens
  // the buttons too. A number beyond a language's list is passed over.
  for (const Lang& l : langs_)
    for (size_t i : {0, 1, 2, 3, 5})
      if (l.groups[8].size() > i) captions.push_back(U16(l.groups[8][i], Or(st.origin, "button_bar")));
  opts.buttonWidth = DefaultButtonWidth(captions);
  // The default pictures, or the project's bitmaps 1 and 2 in their places.
  const size_t own = st.pageBitmaps.size();
  // A picture is used when the project lists no bitmaps, so that the defaults serve, or when its
  // own list is long enough to reach that number. With a single bitmap, the picture numbered 2 is
  // turned off with 0 instead of naming one that is not there.
  opts.panelBitmap = own == 0 || own >= kDefaultPanelBitmap ? kDefaultPanelBitmap : 0;
  opts.bannerBitmap = own == 0 || own >= kDefaultBannerBitmap ? kDefaultBannerBitmap : 0;
  try {
    frame_ = DefaultFrame(opts);
    defaultPages_ = DefaultPageLayouts(opts);
  } catch (const std::invalid_argument& e) {
    throw ProjectError(Or(st.origin, "wizard"), std::string("the default layouts do not fit: ") + e.what());
  }
}

// The default layouts show the page titles larger: 14 points on the pages
// with the left panel, 12 on the others. A title that begins with "<"
// brings its own markup and stays as it is. Titles that the window caption
// shows too stay plain, as a caption shows the text as it stands.
void Composer::MarkUpPageTitles() {
  for (Lang& l : langs_)
    for (unsigned t : {0, 1, 2, 3, 4, 5, 6, 10, 12, 13, 14}) {  // the groups of pages with a procedure
      // Text 0 of a group is the page's title. A group without texts has no title to mark up.
      if (l.groups[t].empty()) continue;
      l.groups[t][0] = PageTitleMarkup(t, l.groups[t][0]);
    }
}

std::string Composer::PageTitleMarkup(unsigned pageType, const std::string& text) const {
  const bool titlesInCaption = p_.setup.pageFlags & F::PageFlags::TitleInCaption;
  // A page whose layout comes from the project keeps its plain title too, since the larger size is
  // made for the default layouts.
  if (titlesInCaption || p_.setup.layouts.count(int(pageType)) || text.empty() || text[0] == '<') return text;
  // A panel width of 0, or a page type without a default layout, gives 12.
  const char* size = defaultPages_[pageType] && defaultPages_[pageType]->LeftPanelWidth ? "14" : "12";
  return std::string("<b><fontsize=") + size + ">" + text + "</font></b>";
}

// The extras chunk: the texts of each language's catalogue. The finish
// page's titles after a failure and a cancel stand beside its own title 6/0,
// so a language whose project gives 6/0 a text of its own keeps that title
// for every outcome, rather than mixing the project's words with the
// catalogue's. Called before the page titles are marked up.
void Composer::BuildSetupExtras() {
  if (!p_.setup.extras) return;
  F::SetupExtrasModel extras;
  extras.settings = p_.setup.rollback ? F::ExtrasSetting::Undo : 0u;
  for (const Lang& l : langs_) {
    // When one side has no finish title to compare, the language counts as having its own, and the
    // titles for failure and cancel are left out. The size tests also guard the two accesses to
    // text 0.
    const bool ownFinishTitle = l.groups[6].empty() || l.catalogue->groups[6].empty() ||
                                l.groups[6][0] != l.catalogue->groups[6][0];
    F::ExtrasTextsModel texts;
    texts.language = uint16_t(l.index);
    for (const auto& [id, text] : l.catalogue->extraTexts) {
      // These two titles get the markup of page type 6 here, because MarkUpPageTitles goes through
      // the message groups and does not reach the extras.
      const bool finishTitle = id == F::ExtraFailureTitle || id == F::ExtraCancelledTitle;
      if (finishTitle && ownFinishTitle) continue;
      const Origin where = Or(p_.setup.origin, "extras");
      std::string filled;
      try {
        filled = SubstituteProductName(text, l.productName);
      } catch (const std::invalid_argument&) {
        throw ProjectError(where, "the texts of language '" + l.spec.id + "' need the product name");
      }
      texts.texts.push_back({id, U16(finishTitle ? PageTitleMarkup(6, filled) : filled, where)});
    }
    // A language left without texts is skipped, so the stored index and not the position in the
    // list tells whose texts these are.
    if (!texts.texts.empty()) extras.languages.push_back(std::move(texts));
  }
  // What the uninstall entry tells of the product.
  const ProductSettings& product = p_.product;
  const std::pair<uint16_t, const std::string*> fields[] = {{F::ProductVersion, &product.version},
                                                            {F::ProductPublisher, &product.publisher},
                                                            {F::ProductUrl, &product.url},
                                                            {F::ProductSupportUrl, &product.supportUrl},
                                                            {F::ProductDescription, &product.description}};
  for (const auto& [id, text] : fields)
    if (!text->empty()) extras.product.push_back({id, U16(*text, Or(product.origin, "version"))});

  // The ids by which the command line names a language or a component.
  const Origin where = Or(p_.setup.origin, "extras");
  F::ExtrasIdsModel languages{F::ExtrasLanguageIds, {}};
  for (const Lang& l : langs_) {
    // A language can be listed several times under one index: index 1 with the id "de" and the
    // Windows id 0x0407 gives the pairs 1, "de" and 1, "0x0407".
    languages.ids.push_back({uint16_t(l.index), U16(l.spec.id, where)});
    // Windows language ids as 0x0407: four hexadecimal digits, upper case.
    for (uint16_t id : l.spec.langIds ? *l.spec.langIds : l.catalogue->langIds) {
      // "0x", four digits and the closing zero take 7 of the 8 bytes; a 16-bit id has no more than
      // four digits.
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%04X", unsigned(id));
      languages.ids.push_back({uint16_t(l.index), U16(hex, where)});
    }
  }
  extras.idLists.push_back(std::move(languages));
  if (!p_.components.empty()) {
    F::ExtrasIdsModel components{F::ExtrasComponentIds, {}};
    for (const ComponentSpec& c : p_.components)
      components.ids.push_back({componentIndex_.at(c.id), U16(c.id, Or(c.origin, "id"))});
    extras.idLists.push_back(std::move(components));
  }
  extrasBody_ = Encode(Or(p_.setup.origin, "extras"), [&] { return F::EncodeSetupExtras(extras); });
}

// Layouts: the defaults of the pages in use, and every layout the project gives.
void Composer::ResolveLayouts() {
  // The project's layouts go in first, so the loop below puts in a default only where there is
  // still a gap.
  for (const auto& [t, l] : p_.setup.layouts) {
    if (t < 0 || t > int(F::kMaxPageType))
      throw ProjectError(Or(l.origin, ""), "page type " + std::to_string(t) + " does not exist (0 to 14)");
    layouts_[size_t(t)] = LayoutModel(l);
  }
  for (uint8_t t : usedPages_) {
    if (!layouts_[t]) layouts_[t] = defaultPages_[t];
    // A page type can be without a drawn default. If it is shown, its layout has to come from the
    // project.
    if (!layouts_[t])
      throw ProjectError(
          Or(p_.setup.origin, "pages"),
          "page '" + PageTypeName(t) + "' has no layout: give one in [layouts." + PageTypeName(t) + "]");
  }
}

// Chunk bodies are compressed when that makes them smaller.
void Composer::CompressChunks() {
  // Sized before the threads start, so that each of them fills its own slot and the order of
  // pendingChunks_ is kept.
  out_.chunks.resize(pendingChunks_.size());
  ParallelFor(
      pendingChunks_.size(),
      [&](size_t i) {
        const auto& [id, payload] = pendingChunks_[i];
        F::ChunkModel& c = out_.chunks[i];
        c.id = uint16_t(id);
        c.body = payload;
        // Bodies below 64 bytes go in as they are, as do those queued with compress = false.
        // c.body already holds the plain payload at this point, so returning leaves a complete
        // chunk.
        if (!o_.compressChunks || !pendingCompress_[i] || payload.size() < 64) return;
        Compression method = p_.setup.compression;
        int level = p_.setup.level;
        if (method == Compression::Bzip2 && level == 0) level = 1;
        ByteVector stream = CompressStream(method, level, payload);
        // The prefix counts against the gain: a compressed body starts with the payload's plain
        // size. When the result is not smaller, the body keeps the plain payload and the flag
        // stays clear.
        if (stream.size() + F::kCompressedBodyPrefix < payload.size()) {
          ByteVector body;
          F::PutU32(body, uint32_t(payload.size()));
          F::PutBytes(body, stream);
          c.body = std::move(body);
          c.flags = F::ChunkFlags::Compressed;
        }
      },
      o_.threads);
}

}  // namespace

// Without a spool the stored data stays in memory, as byte vectors inside the result.
ComposedPackage ComposePackage(const Project& project, const BuildOptions& options) {
  return Composer(project, options, nullptr).Run();
}

// With a spool the stored data is appended to it while it is compressed. The result holds the
// spool as well, because its data is then described by offsets into it.
ComposedPackage ComposePackage(const Project& project, const BuildOptions& options,
                               std::shared_ptr<DataSpool> spool) {
  return Composer(project, options, std::move(spool)).Run();
}

}  // namespace qf::builder

// The loader's pure decisions and checks: the catalogue walk, the body checks
// the loader applies to every kind, the checks across bodies, the language
// choice by `#Lang=` lists, and the folder text steps. Runs in both trees (the
// host tree under the sanitizers).
#include "package/checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/varscan.h"
#include "format/backdrop_write.h"
#include "format/digests_write.h"
#include "format/entries_write.h"
#include "format/uninstlog_write.h"
#include "package/foldertext.h"
#include "setup/package/package_fixture.h"

using namespace qf::format;
using namespace pkgtest;

namespace {

// ---- The catalogue walk ----------------------------------------------------------

struct Step {
  // One chunk of a walk as its header announces it: id and body length, with the action the walk
  // must answer. No body is needed, because the decision rests on these two values and the state
  // left by earlier chunks.
  ChunkId id;
  uint64_t length;
  ChunkAction action;
};

// A whole walk in file order. The order of the steps is part of the case, since an earlier chunk
// can change the answer for a later one.
struct WalkCase {
  const char* name;
  bool resume;
  std::vector<Step> steps;
};

// GoogleTest prints the parameter of a failing case through this operator; without it the message
// would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const WalkCase& c) {
  return os << c.name;
}

class CatalogueWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(CatalogueWalk, DecidesEachChunk) {
  // One state lives through the whole walk. A fresh state per step would lose the language count,
  // the backdrop countdown and the memory of a library already loaded.
  CatalogueState state;
  state.resume = GetParam().resume;
  int n = 0;
  // With the countdown at 1, the first bitmap after BackdropSizes is passed over, the second is
  // loaded and the third is skipped again. A sizes chunk that the case expects to be skipped, as
  // in a resume walk, leaves the countdown untouched.
  for (const Step& s : GetParam().steps) {
    // BackdropSizes: the loader sets the countdown to the chosen position.
    if (s.id == ChunkId::BackdropSizes && s.action == ChunkAction::Load) state.backdropCountdown = 1;
    // The enum values are compared as ints so that a failure prints numbers. The expected action
    // comes first, and the step number tells which chunk of the sequence went wrong.
    EXPECT_EQ(int(s.action), int(ClassifyChunk(state, IdOf(s.id), s.length))) << "step " << n;
    ++n;
  }
}

// Short names that keep the step tables below readable; they stand for the same enum values.
const ChunkAction Skip = ChunkAction::Skip, Load = ChunkAction::Load, Open = ChunkAction::OpenLanguage,
                  Refuse = ChunkAction::Refuse, End = ChunkAction::DataArea;

// The last argument turns the case name into the test name, so names must be unique and hold
// nothing but letters, digits and underscores. A length of 0 appears in the table on purpose: an
// empty chunk is skipped, yet an empty FileDataArea still ends the walk.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueWalk,
    ::testing::Values(
        WalkCase{"SecondExtensionLibraryIgnored",
                 false,
                 {{ChunkId::ExtensionLibrary, 10, Load}, {ChunkId::ExtensionLibrary, 10, Skip}}},
        WalkCase{"SecondHeaderLoadedToReplace",
                 false,
                 {{ChunkId::SetupHeader, 300, Load}, {ChunkId::SetupHeader, 300, Load}}},
        WalkCase{"BitmapsBeforeSizesAreSkipped",
                 false,
                 {{ChunkId::BackdropBitmap, 100, Skip},
                  {ChunkId::BackdropSizes, 20, Load},
                  {ChunkId::BackdropBitmap, 100, Skip},
                  {ChunkId::BackdropBitmap, 100, Load},
                  {ChunkId::BackdropBitmap, 100, Skip}}},
        WalkCase{"ResumeSkipsWhatItDoesNotUse",
                 true,
                 {{ChunkId::PageBitmaps, 10, Skip},
                  {ChunkId::BackdropSizes, 20, Skip},
                  {ChunkId::BackdropBitmap, 100, Skip},
                  {ChunkId::ExtensionLibrary, 10, Skip},
                  {ChunkId::DataFileDigests, 44, Skip},
                  {ChunkId::SetupHeader, 300, Load},
                  {ChunkId::LanguageBlock, 300, Open}}},
        WalkCase{"EmptyChunksAreSkippedButNotTheDataArea",
                 false,
                 {{ChunkId::LanguageBlock, 0, Skip},
                  {ChunkId::FileTable, 0, Skip},
                  {ChunkId::FileDataArea, 0, End}}},
        WalkCase{"PerLanguageBeforeFirstLanguageRefused", false, {{ChunkId::FileTable, 10, Refuse}}},
        WalkCase{
            "UnknownAndIgnoredIdsSkipped", false, {{ChunkId(0x143C), 10, Skip}, {ChunkId(0x2222), 10, Skip}}},
        // The digests of the external data files, which the download step checks.
        WalkCase{"DataFileDigestsLoaded", false, {{ChunkId::DataFileDigests, 44, Load}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the upper limit of the language count, which needs more steps than a readable table row.
TEST(CatalogueWalk, SeventeenthLanguageRefused) {
  CatalogueState state;
  // ASSERT rather than EXPECT: if one of the sixteen blocks were not opened, the checks that
  // follow would test a different state.
  for (int i = 0; i < 16; ++i)
    ASSERT_EQ(int(Open), int(ClassifyChunk(state, IdOf(ChunkId::LanguageBlock), 200)));
  // The index counts from 0, so sixteen opened languages leave it at 15.
  EXPECT_EQ(15, state.language);
  // Reaching the limit does not end the walk: chunks that belong to the sixteenth language are
  // still loaded. Only one more LanguageBlock is refused, and the reason is then left in the
  // state.
  EXPECT_EQ(int(Load), int(ClassifyChunk(state, IdOf(ChunkId::FileTable), 10)));
  EXPECT_EQ(int(Refuse), int(ClassifyChunk(state, IdOf(ChunkId::LanguageBlock), 200)));
  EXPECT_STREQ(PackageFault::TooManyLanguages, state.fault);
}

// ---- Body checks -------------------------------------------------------------------

struct BodyCase {
  // A chunk body and the verdict expected for it. Most unsound bodies are a sound one with a
  // single thing changed, so that a refusal can be traced to that change.
  const char* name;
  ChunkId id;
  Bytes body;
  bool sound;
};

std::ostream& operator<<(std::ostream& os, const BodyCase& c) {
  return os << c.name;
}

// Takes the body by value, so the patch lands in a copy and the caller's sound body can serve for
// further cases.
Bytes WithU32(Bytes b, size_t at, uint32_t v) {
  PatchU32(b, at, v);
  return b;
}
// The index is not checked; callers pass offsets that lie within the encoded body.
Bytes WithByte(Bytes b, size_t at, uint8_t v) {
  b[at] = v;
  return b;
}
// Drops bytes from the end. n must not exceed the size of the body, as the subtraction is unsigned
// and would wrap to a huge length.
Bytes Cut(Bytes b, size_t n) {
  b.resize(b.size() - n);
  return b;
}
// The table is encoded with a harmless name and the bad one is written over it afterwards, so the
// rest of the record is what the encoder makes for a sound table.
Bytes UnsafeTable(const std::u16string& name) {
  Bytes t = Table({Record(u"readme.txt")});
  PatchFirstName(t, name);
  return t;
}
// Two equal entries, so that cutting six bytes from the end damages the second while the first
// stays whole. The check therefore has to walk past the first entry to notice.
Bytes Registry() {
  RegistryEntryModel e;
  e.rootIndex = 1;
  e.key = u"Software\\Fern";
  e.valueName = u"Folder";
  e.data = u"#InstallDir#";
  return EncodeRegistryEntries({e, e});
}
// Rows are three bytes per pixel, padded to a multiple of four: two pixels take 6 bytes, padded to
// 8, and two rows make the 16 bytes given here. Cutting 4 of them leaves the last row incomplete.
Bytes Bitmap() {
  BackdropBitmapModel m;
  m.width = 2;
  m.height = 2;
  m.pixels = Bytes(16, 0x40);
  return EncodeBackdropBitmap(m);
}

// Two entries are encoded, so a count patched to 3 announces one more than the body holds.
Bytes Digests() {
  DataFileDigestsModel m;
  m.files.resize(2);
  m.files[0].dataOffset = 512;
  m.files[1].dataOffset = 4096;
  return EncodeDataFileDigests(m);
}

// The offsets are picked near the limits where that matters. A product name offset equal to the
// block size points at the first byte after it, and a message group at size - 1 starts inside but
// has no room. PageLayouts + 8 is the entry for type 2, and MessageGroups + 4 * 7 that for group
// 7, at four bytes an entry.
std::vector<BodyCase> BodyCases() {
  Bytes header = Header();
  Bytes language = Language();
  Bytes registry = Registry();
  return {
      {"SoundHeader", ChunkId::SetupHeader, header, true},
      {"HeaderTextOutside", ChunkId::SetupHeader,
       WithU32(header, SetupHeaderOffset::InstalledKeyPath, 0x10000), false},
      {"HeaderLayoutOutside", ChunkId::SetupHeader,
       WithU32(header, SetupHeaderOffset::PageLayouts + 8, 0xFFFF0), false},
      {"HeaderCut", ChunkId::SetupHeader, Bytes(header.begin(), header.begin() + 100), false},
      {"SoundLanguage", ChunkId::LanguageBlock, language, true},
      {"LanguageTextOutside", ChunkId::LanguageBlock,
       WithU32(language, LanguageBlockOffset::ProductName, uint32_t(language.size())), false},
      {"MessageGroupOutside", ChunkId::LanguageBlock,
       WithU32(language, LanguageBlockOffset::MessageGroups + 4 * 7, uint32_t(language.size() - 1)), false},
      {"PageTypeAbove14", ChunkId::LanguageBlock,
       WithByte(language, LanguageBlockOffset::PageSequence + 1, 15), false},
      {"SequenceStartsWithEnd", ChunkId::LanguageBlock,
       WithByte(language, LanguageBlockOffset::PageSequence, 0xFF), false},
      {"SoundTable", ChunkId::FileTable, Table(), true},
      {"RecordLengthPastEnd", ChunkId::FileTable, Cut(Table(), 2), false},
      {"DotDotName", ChunkId::FileTable, UnsafeTable(u"..\\dme.txt"), false},
      {"RootedName", ChunkId::FileTable, UnsafeTable(u"\\eadme.txt"), false},
      {"DriveName", ChunkId::FileTable, UnsafeTable(u"C:eadme.txt"), false},
      {"SlashName", ChunkId::FileTable, UnsafeTable(u"a/readme.t"), false},
      {"SoundRegistryList", ChunkId::RegistryEntries, registry, true},
      {"RegistryListCut", ChunkId::RegistryEntries, Cut(registry, 6), false},
      {"SoundUninstallData", ChunkId::UninstallData,
       EncodeUninstallData({LogChunkModel{0x3001, 0, Bytes{1, 2, 3}}}), true},
      {"UninstallDataCut", ChunkId::UninstallData,
       Cut(EncodeUninstallData({LogChunkModel{0x3001, 0, Bytes{1, 2, 3}}}), 1), false},
      {"SoundBackdropBitmap", ChunkId::BackdropBitmap, Bitmap(), true},
      {"BackdropBitmapPixelsCut", ChunkId::BackdropBitmap, Cut(Bitmap(), 4), false},
      {"BackdropSizesCountTooLarge", ChunkId::BackdropSizes, WithU32(EncodeBackdropSizes({{800, 600}}), 0, 2),
       false},
      {"TitleWithoutTerminator", ChunkId::BackdropTitle, Bytes{'A', 0, 'B', 0}, false},
      {"ExtensionDataTakenAsItIs", ChunkId::ExtensionData, Bytes{1}, true},
      {"SoundDataFileDigests", ChunkId::DataFileDigests, Digests(), true},
      {"DataFileDigestsCut", ChunkId::DataFileDigests, Cut(Digests(), 1), false},
      {"DataFileDigestsCountTooLarge", ChunkId::DataFileDigests, WithU32(Digests(), 0, 3), false},
  };
}

class BodyChecks : public ::testing::TestWithParam<BodyCase> {};

// Runs a body through the same entry point the loader uses for chunks of that id. A body is sound
// exactly when no fault is reported.
TEST_P(BodyChecks, RefuseWhatPointsOutsideTheBody) {
  // The check works on this copy, so the parameter still holds the original bytes for the
  // comparison at the end.
  Bytes body = GetParam().body;
  Validation v = ValidateChunkBody(IdOf(GetParam().id), body.data(), body.size());
  EXPECT_EQ(GetParam().sound, v.ok()) << (v.fault ? v.fault : "sound");
  EXPECT_EQ(GetParam().body, body) << "the check leaves the body as stored";
}

INSTANTIATE_TEST_SUITE_P(Cases, BodyChecks, ::testing::ValuesIn(BodyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Checks across bodies ----------------------------------------------------------

struct Bodies {
  // The default values form a sound package with two languages. A case changes what it needs and
  // leaves the rest valid, so the expected fault is the one that change brings about.
  Bytes header = Header();
  std::vector<Bytes> blocks = {Language(), Language(u"Deutsch")};
  // Runs parallel to blocks: the table at index i belongs to the language at index i, and Input()
  // relies on there being at least as many tables as blocks.
  std::vector<Bytes> tables = {Table(), Table()};
  bool single = false;
  SinglePageSettings page;
  bool program = false;

  // The result points into the vectors of this object and owns nothing. It is valid only while the
  // object lives and its bodies are not replaced, so Input() is called after the case has made its
  // change.
  PackageCheckInput Input() {
    PackageCheckInput in;
    // An absent header is passed as a null pointer, because data() of an empty vector need not be
    // null. Empty file tables are treated the same way below.
    in.header = {header.empty() ? nullptr : header.data(), header.size()};
    in.languageCount = unsigned(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
      in.blocks[i] = {blocks[i].data(), blocks[i].size()};
      in.fileTables[i] = {tables[i].empty() ? nullptr : tables[i].data(), tables[i].size()};
    }
    in.hasSinglePage = single;
    in.singlePage = page;
    in.hasUninstallerProgram = program;
    return in;
  }
};

TEST(PackageChecks, RefuseInconsistentPackages) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas capture nothing and get the object to
    // change as an argument.
    void (*change)(Bodies&);
    const char* fault;  // null: sound
  };
  const Case cases[] = {
      {"Sound", [](Bodies&) {}, nullptr},
      {"NoHeader", [](Bodies& b) { b.header.clear(); }, PackageFault::NoSetupHeader},
      {"NoLanguage", [](Bodies& b) { b.blocks.clear(); }, PackageFault::NoLanguage},
      {"SequencePageWithoutLayout",
       [](Bodies& b) {
         // Leaves out the layout for type 5, which the sound set {0, 3, 5, 6} has. The page
         // sequence of the language then names a page without a layout.
         b.header = EncodeSetupHeader(HeaderModel({0, 3, 6}));
       },
       PackageFault::SequenceLayout},
      {"SinglePageSecondLanguage",
       [](Bodies& b) {
         b.single = true;
         b.page.fixedPage = 3;
         // Language indexes count from 0, so 1 is the last valid one in a package of two languages
         // and 2, in the next case, is the first outside.
         b.page.languageIndex = 1;
       },
       nullptr},
      {"SinglePageLanguageOutOfRange",
       [](Bodies& b) {
         b.single = true;
         b.page.languageIndex = 2;
       },
       PackageFault::SinglePageLanguage},
      {"FixedPageAbove14",
       [](Bodies& b) {
         b.single = true;
         // Page types end at 14, so 15 is the nearest value that must be refused.
         b.page.fixedPage = 15;
       },
       PackageFault::FixedPageType},
      {"FixedPageWithoutLayout",
       [](Bodies& b) {
         b.header = EncodeSetupHeader(HeaderModel({0, 3, 5, 6}));
         b.single = true;
         // Type 4 is within range but not among the layouts {0, 3, 5, 6}, so the range check
         // passes and the missing layout is what gets reported.
         b.page.fixedPage = 4;
       },
       PackageFault::FixedPageLayout},
      {"UninstallerRecordWithoutProgram",
       [](Bodies& b) {
         FileRecordModel r = Record(u"uninst.exe");
         r.kindBits = RecordKind::Uninstaller;
         // The uninstaller record sits second in the table of the second language, so a check that
         // looked at the first record or the first language alone would miss it.
         b.tables[1] = Table({Record(u"a.txt"), r});
       },
       PackageFault::UninstallerWithoutProgram},
      {"UninstallerRecordWithProgram",
       [](Bodies& b) {
         FileRecordModel r = Record(u"uninst.exe");
         r.kindBits = RecordKind::Uninstaller;
         b.tables[1] = Table({r});
         b.program = true;
       },
       nullptr},
      {"DeltaBaseInOtherLanguage",
       [](Bodies& b) {
         FileRecordModel r = Record(u"a.txt");
         r.kindBits = RecordKind::Delta;
         // The base table is a language index: the delta is in language 0 and its base is the
         // first record of language 1. A base in another language is allowed as long as it exists.
         r.baseTable = 1;
         r.baseRecord = 0;
         b.tables[0] = Table({r});
       },
       nullptr},
      {"DeltaBaseLanguageMissing",
       [](Bodies& b) {
         FileRecordModel r = Record(u"a.txt");
         r.kindBits = RecordKind::Delta;
         // Two languages give tables 0 and 1, so 2 names a language that is not there. The case
         // below keeps the language valid and goes one past its records instead.
         r.baseTable = 2;
         b.tables[0] = Table({r});
       },
       PackageFault::DeltaBaseLanguage},
      {"DeltaBaseRecordMissing",
       [](Bodies& b) {
         FileRecordModel r = Record(u"a.txt");
         r.kindBits = RecordKind::Delta;
         r.baseTable = 1;
         r.baseRecord = 1;
         b.tables[0] = Table({r});
       },
       PackageFault::DeltaBaseRecord},
  };
  for (const Case& c : cases) {
    // A new object for each case, so the changes of one do not reach the next.
    Bodies b;
    c.change(b);
    Validation v = ValidatePackage(b.Input());
    // EXPECT_STREQ compares the text and takes two null pointers as equal, so sound cases need no
    // branch of their own.
    EXPECT_STREQ(c.fault, v.fault) << c.name;
  }
}

// ---- Language choice -----------------------------------------------------------------

struct Blocks {
  // Owns the language bodies and keeps the two parallel arrays ChooseLanguageIn takes. The
  // pointers refer to the buffers in bodies, so a copy of this object would still point into the
  // original.
  std::vector<Bytes> bodies;
  std::vector<uint8_t*> pointers;
  std::vector<size_t> sizes;

  explicit Blocks(std::vector<std::u16string> names) {
    for (const auto& n : names) bodies.push_back(Language(n));
    // Iterates by reference; with a copy of each body the stored pointers would dangle after the
    // loop step.
    for (Bytes& b : bodies) {
      pointers.push_back(b.data());
      sizes.push_back(b.size());
    }
  }
  // Not a pure query: the choice also cuts the language lists from the names inside the bodies, so
  // Name() gives a different text before and after it.
  unsigned Choose(uint16_t want) {
    return ChooseLanguageIn(pointers.data(), sizes.data(), unsigned(bodies.size()), want);
  }
  std::u16string Name(size_t i) {
    return TextToString(LanguageBlock{bodies[i].data(), bodies[i].size()}.LanguageName());
  }
};

TEST(LanguageChoice, FirstListedLanguageWinsAndNamesLoseTheirLists) {
  // The second name mixes what a list may contain: a prefix in capitals, a leading zero and an
  // empty item between two semicolons. The third uses a comma and also lists 0x409, so the result
  // shows that order decides.
  Blocks b({u"English", u"#LANG=0x0409;;0x0809#English (US)", u"#lang=0x407,0x409#Deutsch"});
  EXPECT_EQ(1u, b.Choose(0x409)) << "the earlier block listing the identifier wins";
  EXPECT_EQ(u"English", b.Name(0));
  EXPECT_EQ(u"English (US)", b.Name(1));
  EXPECT_EQ(u"Deutsch", b.Name(2)) << "names are cut in every language, also after the match";
}

TEST(LanguageChoice, UnlistedOrMiswrittenIdentifiersChooseTheFirstLanguage) {
  // None of the three matches 0x409. The third is the trap: 0x10409 cut to 16 bits would be
  // 0x0409, so the value must be compared before it is narrowed.
  Blocks b({u"#Lang=0x407#Deutsch", u"#Lang=0X409#English", u"#Lang=0x10409#Other"});
  EXPECT_EQ(0u, b.Choose(0x409)) << "a capital X ends the list; a longer value is no 16-bit match";
  EXPECT_EQ(u"English", b.Name(1)) << "the prefix is still cut";
  Blocks plain({u"Deutsch", u"#Lang=0x409"});
  EXPECT_EQ(1u, plain.Choose(0x409));
  EXPECT_EQ(u"#Lang=0x409", plain.Name(1)) << "without a hash sign the name stays";
  // With no languages the answer is 0, and the null arrays must not be read. The caller cannot
  // tell this from a real choice of language 0 without knowing the count.
  EXPECT_EQ(0u, ChooseLanguageIn(nullptr, nullptr, 0, 0x409));
}

// ---- Folder text steps -------------------------------------------------------------------

std::u16string Apply(void (*step)(char16_t*), std::u16string s) {
  // The steps edit a zero-terminated buffer in place. The terminator is added as an element of the
  // string, and reading back through c_str() stops at whichever zero the step has left first.
  // There is no room for a step that lengthens the text.
  s.push_back(0);
  step(s.data());
  return std::u16string(s.c_str());
}

TEST(FolderText, QuotesFileNamesAndParents) {
  EXPECT_EQ(u"C:\\Fern", Apply(KeepQuotedPart, u"\"C:\\Fern\" /S"));
  EXPECT_EQ(u"\"C:\\Fern", Apply(KeepQuotedPart, u"\"C:\\Fern")) << "no closing quote: kept as it is";
  // A quote counts only at the very start, so text with quotes further on is left alone.
  EXPECT_EQ(u"C:\\Fern\"x\"", Apply(KeepQuotedPart, u"C:\\Fern\"x\""));
  EXPECT_EQ(u"", Apply(KeepQuotedPart, u"\"\""));

  std::u16string file = u"C:\\Fern\\fern.exe";
  file.push_back(0);
  // The cut removes the backslash along with the file name, so the folder comes out without a
  // trailing separator.
  EXPECT_TRUE(CutFileNamePart(file.data()));
  EXPECT_EQ(u"C:\\Fern", std::u16string(file.c_str()));
  std::u16string folder = u"C:\\Fern.d\\bin";
  folder.push_back(0);
  EXPECT_FALSE(CutFileNamePart(folder.data())) << "a dot in a folder further up does not count";
  std::u16string bare = u"fern.exe";
  bare.push_back(0);
  // A name with a dot but no backslash has no folder to cut back to.
  EXPECT_FALSE(CutFileNamePart(bare.data()));

  // The token must be the whole text: something after it, or a missing closing sign, makes it an
  // ordinary folder.
  EXPECT_TRUE(IsParentFolderToken(u"#PARENT#"));
  EXPECT_FALSE(IsParentFolderToken(u"#parent#\\x"));
  EXPECT_FALSE(IsParentFolderToken(u"#paren"));
}

TEST(FolderText, PathSplitForCaseNormalisation) {
  EXPECT_EQ(2u, PathDrivePartLength(u"c:\\program files"));
  // For a network path the drive part covers server and share: 2 + 6 + 1 + 5 = 14 characters for
  // \\server\share. With the server alone it is the whole text, 8 characters.
  EXPECT_EQ(14u, PathDrivePartLength(u"\\\\server\\share\\folder"));
  EXPECT_EQ(8u, PathDrivePartLength(u"\\\\server"));
  EXPECT_EQ(0u, PathDrivePartLength(u"\\folder"));
  EXPECT_EQ(0u, PathDrivePartLength(u"folder"));

  const char16_t* path = u"C:\\\\Fern\\bin\\";
  std::vector<std::u16string> parts;
  // Starts at 2, behind the drive part "C:". The first call skips both backslashes and gives start
  // 4 and length 4, the next start 9 and length 3. From 12 on just the closing backslash remains,
  // so the walk ends without an empty component.
  size_t start = 0, n = 0, from = 2;
  while (NextPathComponent(path, from, &start, &n)) {
    parts.emplace_back(path + start, n);
    from = start + n;
  }
  EXPECT_EQ((std::vector<std::u16string>{u"Fern", u"bin"}), parts);
  // Star and question mark are wildcards in a Windows file search, so such a component could match
  // some other name.
  EXPECT_FALSE(IsPlainComponent(u"f*n", 3));
  EXPECT_FALSE(IsPlainComponent(u"f?n", 3));
  EXPECT_TRUE(IsPlainComponent(u"fern", 4));
}

}  // namespace

// The package loader against real setup files under Wine: what a sound
// package leaves in memory, the marker window, the catalogue rules, the
// backdrop choice, the cut download and its notice, the refusal of damaged
// packages, compressed bodies, the component index, the language the package
// prescribes, the release, and the installed-product test.
#include "package/loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/backdrop_write.h"
#include "format/components_write.h"
#include "format/extension_write.h"
#include "package/header.h"
#include "package/messages.h"
#include "setup/package/compress_fixture.h"
#include "setup/package/wine_package_fixture.h"

using namespace qf::format;
using namespace pkgtest;

namespace {

class Loader : public PackageTest {};

// Encodes a text as a chunk body. The terminator has to be part of it, since a BackdropTitle
// without one is refused by the body check.
Bytes Text(const std::u16string& s) {
  Bytes b;
  PutText(b, s);
  return b;
}

// Follows one small package from file to memory and back to the empty state. The title stands
// before the first LanguageBlock and the extension data after it, so both package-wide and
// per-language chunks are covered.
TEST_F(Loader, SoundPackageIsKeptInMemory) {
  SetupHeaderModel header = HeaderModel({0, 3, 5, 6});
  Bytes headerBody = EncodeSetupHeader(header);
  SetupFile f;
  f.Marker()
      .Chunk(ChunkId::SetupHeader, headerBody)
      .Chunk(ChunkId::BackdropTitle, Text(u"Fern"))
      .Chunk(ChunkId::LanguageBlock, Language())
      .Chunk(ChunkId::FileTable, Table({Record(u"readme.txt"), Record(u"bin\\fern.exe")}))
      .Chunk(ChunkId::ExtensionData, Bytes{9, 8, 7})
      .Chunk(ChunkId::UninstallerProgram, Bytes(100, 0x4D))
      .Chunk(ChunkId(0x2345), Bytes{1, 2, 3});  // unknown ids are skipped
  // Has to be taken before Data() appends the last chunk: the size so far plus one chunk header is
  // where the body of the data area will begin.
  size_t dataAreaPosition = f.size() + kChunkHeaderSize;
  f.Data(Bytes{1, 2, 3, 4});
  ASSERT_TRUE(Load(f)) << (setupPackage.fault ? setupPackage.fault : "");

  // A reference, so the checks after FreeSetupPackage() look at the same object and see it
  // cleared.
  const SetupPackage& p = setupPackage;
  EXPECT_TRUE(p.loaded);
  EXPECT_FALSE(runControl.silentMode);
  EXPECT_FALSE(runControl.singlePageMode);
  // The kept header is byte for byte the encoded one, as no forced wizard run asks for a flag to
  // be taken out.
  EXPECT_EQ(headerBody, Span(p.header));
  EXPECT_EQ(1u, p.languageCount);
  EXPECT_EQ(0, runControl.currentLanguage);
  EXPECT_EQ(2u, CurrentFileTable().Count());
  // The working folder is filled from the language in effect, and the language slot keeps its own
  // expanded copy.
  EXPECT_STREQ(L"C:\\Program Files\\Fern", workBuffers.InstallDir);
  EXPECT_STREQ(L"C:\\Program Files\\Fern", p.languages[0].folder);
  EXPECT_STREQ(L"Fern Setup (English)", GetMessageText(7, 0));
  // No SinglePageSettings chunk is present, so the value that stands for no fixed page remains.
  EXPECT_EQ(kNoFixedPage, p.fixedPage);
  EXPECT_EQ(Bytes({9, 8, 7}), Span(p.extensionData));
  EXPECT_EQ(100u, p.uninstallerProgram.size);
  EXPECT_EQ(Text(u"Fern"), Span(p.backdropTitle));
  EXPECT_EQ(nullptr, p.backdropBitmap.data);

  // Page layouts: references into the header for the types that have one.
  SetupHeader view = PackageHeader();
  // An offset of 0 means that the type has no layout and must give a null pointer, not the start
  // of the header. The header was made with types 0, 3, 5 and 6, so 5 has a reference and 4 has
  // none.
  for (unsigned type = 0; type < kPageLayoutCount; ++type) {
    uint32_t offset = view.PageLayoutOffset(type);
    EXPECT_EQ(offset ? p.header.data + offset : nullptr, p.pageLayouts[type]) << "page type " << type;
  }
  EXPECT_NE(nullptr, p.pageLayouts[5]);
  EXPECT_EQ(nullptr, p.pageLayouts[4]);

  EXPECT_EQ(uint64_t(dataAreaPosition), p.dataAreaPosition);
  // The file data begins 8 bytes into the data area body. The volume counters cover the four
  // payload bytes alone, not those 8.
  EXPECT_EQ(uint32_t(dataAreaPosition + 8), p.dataStart);
  EXPECT_EQ(4u, p.volumeSize);
  EXPECT_EQ(4u, p.volumeRemaining);
  EXPECT_EQ(0u, p.volumeBase);
  EXPECT_EQ(0u, p.volumeIndex);
  EXPECT_TRUE(boxes.empty());

  // Releasing must clear the pointers as well as free the memory; the page layouts point into the
  // header and would otherwise dangle.
  FreeSetupPackage();
  EXPECT_FALSE(p.loaded);
  EXPECT_EQ(nullptr, p.header.data);
  EXPECT_EQ(nullptr, p.languages[0].block.data);
  EXPECT_EQ(nullptr, p.languages[0].folder);
  EXPECT_EQ(nullptr, p.extensionData.data);
  EXPECT_EQ(nullptr, p.markerBuffer);
  EXPECT_EQ(nullptr, p.pageLayouts[5]);
  // -1 means no language. GetMessageText has to cope with that and return an empty text.
  EXPECT_EQ(-1, runControl.currentLanguage);
  EXPECT_STREQ(L"", GetMessageText(7, 0)) << "no block is left to read from";
  FreeSetupPackage();  // twice is harmless
}

// The search for the marker covers a fixed window at the start of the file. The cases sit on both
// sides of its two edges, where an error of one byte would show.
TEST_F(Loader, MarkerWindowEdges) {
  struct Case {
    size_t markerAt;
    bool found;
  };
  // The marker is six bytes long. At 1020 it is the first candidate after the reserved bytes; at
  // 299994 it occupies 299994 to 299999 and just fits, while one byte further its end falls on
  // 300000.
  const Case cases[] = {
      {1012, false},    // inside the reserved bytes
      {1016, false},    // starts inside them
      {1020, true},     // the first place searched
      {299994, true},   // its six bytes end at 299999
      {299995, false},  // its last byte lies beyond the window
      {310000, false},
  };
  for (const Case& c : cases) {
    // The filler before and after the marker uses two different byte values, neither of which
    // could be taken for a marker by itself.
    Bytes file(c.markerAt, 0x11);
    AppendMarker(file);
    file.resize(file.size() + 64, 0x22);
    std::wstring path = Place(file);
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_EQ(c.found, FindPackageStart(h)) << "marker at " << c.markerAt;
    if (c.found) {
      // Chunks start directly behind the six marker bytes, so a marker at 1020 gives 1026.
      EXPECT_EQ(int64_t(c.markerAt + 6), setupPackage.firstChunkPosition);
    }
    CloseHandle(h);
  }

  // A marker in the reserved bytes is passed over, not taken.
  Bytes file(1012, 0);
  AppendMarker(file);
  file.resize(2000, 0);
  AppendMarker(file);
  std::wstring path = Place(file);
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_TRUE(FindPackageStart(h));
  EXPECT_EQ(2006, setupPackage.firstChunkPosition);
  CloseHandle(h);

  // A whole package behind an image that fills the window up to its edge.
  SetupFile edge(299994);
  edge.Basic().Data(Bytes{5});
  EXPECT_TRUE(Load(edge));
}

// Rules about repeated or misplaced chunks, checked through a full load. Each block releases its
// package so that the next one starts from an empty state.
TEST_F(Loader, CatalogueRules) {
  {
    SCOPED_TRACE("a second ExtensionLibrary is ignored; the check word is removed");
    SetupFile f;
    f.Basic()
        .Chunk(ChunkId::ExtensionLibrary, EncodeExtensionLibrary({Bytes{'F', 'I', 'R', 'S', 'T'}}))
        .Chunk(ChunkId::ExtensionLibrary, EncodeExtensionLibrary({Bytes{'S', 'E', 'C', 'O', 'N', 'D'}}))
        .Data({});
    ASSERT_TRUE(Load(f));
    // The two libraries differ in content and length, so a replacement or an append would be seen.
    // The bytes also show that the check word has been removed from the kept body.
    EXPECT_EQ(Bytes({'F', 'I', 'R', 'S', 'T'}), Span(setupPackage.extensionLibrary));
    FreeSetupPackage();
  }
  {
    SCOPED_TRACE("a body shorter than the check word is kept as it is");
    SetupFile f;
    f.Basic().Chunk(ChunkId::ExtensionLibrary, Bytes{1, 2, 3}).Data({});
    ASSERT_TRUE(Load(f));
    // There is no complete check word to remove, and subtracting its size from 3 would wrap
    // around.
    EXPECT_EQ(Bytes({1, 2, 3}), Span(setupPackage.extensionLibrary));
    FreeSetupPackage();
  }
  {
    SCOPED_TRACE("a second SetupHeader replaces the first");
    SetupFile f;
    f.Basic(HeaderFlags::SilentInstall)
        .Chunk(ChunkId::SetupHeader, Header(HeaderFlags::RemovePreviousVersion))
        .Data({});
    ASSERT_TRUE(Load(f));
    // The whole flags value is compared: nothing of the first header, here its SilentInstall, may
    // be carried over into the second.
    EXPECT_EQ(uint32_t(HeaderFlags::RemovePreviousVersion), PackageHeader().Flags());
    EXPECT_FALSE(runControl.silentMode) << "the header in effect decides";
    FreeSetupPackage();
  }
  {
    SCOPED_TRACE("BackdropBitmap chunks before BackdropSizes show no backdrop");
    BackdropBitmapModel bitmap;
    bitmap.width = bitmap.height = 1;
    // One pixel takes three bytes, and a row is padded to four.
    bitmap.pixels = Bytes(4, 0);
    SetupFile f;
    f.Basic()
        .Chunk(ChunkId::BackdropBitmap, EncodeBackdropBitmap(bitmap))
        .Chunk(ChunkId::BackdropSizes, EncodeBackdropSizes({}))
        .Data({});
    // The bitmap comes before any sizes, and the sizes chunk that follows lists none, so no
    // countdown ever selects it. The package still loads, as a missing backdrop is no fault.
    ASSERT_TRUE(Load(f));
    EXPECT_EQ(nullptr, setupPackage.backdropBitmap.data);
    FreeSetupPackage();
  }
}

// A resume copy is the package without its file data. The same chunks are loaded three ways: as a
// proper copy, as a copy that wrongly carries data, and as a normal start.
TEST_F(Loader, ResumeCopySkipsTheWizardPartsAndCarriesNoData) {
  BackdropBitmapModel bitmap;
  bitmap.width = bitmap.height = 1;
  bitmap.pixels = Bytes(4, 0);
  SetupFile f;
  f.Basic()
      .Chunk(ChunkId::PageBitmaps, Bytes{0, 0, 0, 0})
      .Chunk(ChunkId::BackdropSizes, EncodeBackdropSizes({{1, 1}}))
      .Chunk(ChunkId::BackdropBitmap, EncodeBackdropBitmap(bitmap))
      .Chunk(ChunkId::ExtensionLibrary, EncodeExtensionLibrary({Bytes{'D', 'L', 'L'}}));
  // The copy is taken before either file gets its data area, so the two differ in that part alone.
  SetupFile copy = f;
  copy.Data({}, 5000);  // the copy ends where the file data would begin
  f.Data(Bytes(10, 1));

  // Any value other than 0 starts the loader in resume mode. That mode leaves out the page
  // bitmaps, backdrop and extension library but still needs the file table.
  startupOptions.resumeLanguage = 1;
  ASSERT_TRUE(Load(copy));
  EXPECT_EQ(nullptr, setupPackage.pageBitmaps.data);
  EXPECT_EQ(nullptr, setupPackage.backdropBitmap.data);
  EXPECT_EQ(nullptr, setupPackage.extensionLibrary.data);
  EXPECT_NE(nullptr, setupPackage.languages[0].fileTable.data);
  FreeSetupPackage();

  // f has ten bytes of file data behind the same chunks, which is enough to be refused in resume
  // mode, with one notice.
  EXPECT_FALSE(Load(f)) << "a resume copy with file data is not the copy that was registered";
  EXPECT_EQ(1u, boxes.size());

  // With resume mode off the very same file loads, and the parts skipped before are now present.
  startupOptions.resumeLanguage = 0;
  boxes.clear();
  ASSERT_TRUE(Load(f));
  EXPECT_NE(nullptr, setupPackage.backdropBitmap.data);
  EXPECT_EQ(Bytes({'D', 'L', 'L'}), Span(setupPackage.extensionLibrary));
}

// Checks which backdrop is picked for the current screen. The sizes are derived from the real
// screen, so the result does not depend on the machine.
TEST_F(Loader, BackdropSizeChoice) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  // On a very small screen the fractions below could round to equal sizes and the cases would lose
  // their meaning.
  ASSERT_GT(w, 100);
  struct Case {
    const char* name;
    std::vector<BackdropSizeModel> sizes;
    int chosen;  // -1: none
  };
  // An exact match wins; otherwise the smallest size above the screen, and failing that the
  // largest below it. On a 1024 by 768 screen the first case offers 768 by 576, 1280 by 1024 and
  // 2048 by 1536, and the middle one is taken.
  const Case cases[] = {
      {"smaller, larger, larger still: the larger",
       {{w * 3 / 4, h * 3 / 4}, {w * 5 / 4, h * 4 / 3}, {w * 2, h * 2}},
       1},
      {"two smaller: the larger of them", {{w / 2, h / 2}, {w * 3 / 4, h * 3 / 4}}, 1},
      {"the screen size wins at once", {{w * 2, h * 2}, {w, h}, {w * 5 / 4, h * 5 / 4}}, 1},
      {"of two larger ones the smaller", {{w * 2, h * 2}, {w * 5 / 4, h * 5 / 4}}, 1},
      {"a larger one after a smaller", {{w / 2, h / 2}, {w * 2, h * 2}}, 1},
      {"only one", {{w / 2, h / 2}}, 0},
      {"no sizes", {}, -1},
  };
  for (const Case& c : cases) {
    SetupFile f;
    f.Basic().Chunk(ChunkId::BackdropSizes, EncodeBackdropSizes(c.sizes));
    // One bitmap per size, told apart by their widths.
    for (size_t i = 0; i < c.sizes.size() + 1; ++i) {
      // There is one bitmap more than there are sizes, so a countdown that runs one too far picks
      // a wrong bitmap instead of finding none. With no sizes there is still one bitmap that must
      // stay unused.
      BackdropBitmapModel bitmap;
      bitmap.width = int32_t(i + 1);
      bitmap.height = 1;
      // Row length in bytes, padded to a multiple of four: width 2 gives 6, padded to 8, and width
      // 3 gives 9, padded to 12. The height is 1, so this is the whole pixel block.
      bitmap.pixels = Bytes(((3 * (i + 1) + 3) / 4) * 4, 0);
      f.Chunk(ChunkId::BackdropBitmap, EncodeBackdropBitmap(bitmap));
    }
    f.Data({});
    ASSERT_TRUE(Load(f)) << c.name;
    if (c.chosen < 0) {
      EXPECT_EQ(nullptr, setupPackage.backdropBitmap.data) << c.name;
    } else {
      ASSERT_NE(nullptr, setupPackage.backdropBitmap.data) << c.name;
      // Bitmap i was made i + 1 wide, so index 1 shows up as width 2.
      EXPECT_EQ(c.chosen + 1, DecodeBackdropBitmap(Span(setupPackage.backdropBitmap)).width) << c.name;
    }
    FreeSetupPackage();
  }
}

// A data area that announces more bytes than the file holds marks a download that broke off.
TEST_F(Loader, CutDownloadShowsTheDamagedNoticeUnlessSilent) {
  SetupFile cut;
  // The second argument is the announced size: 100 bytes are present, 5000 are promised.
  cut.Basic().Data(Bytes(100, 7), 5000);

  EXPECT_FALSE(Load(cut));
  ASSERT_EQ(1u, boxes.size());
  // Text and caption come from the package's own language, so the notice must be shown before the
  // language blocks are released. Afterwards nothing may be left in memory.
  EXPECT_EQ(L"The package is damaged (English)", boxes[0].text);
  EXPECT_EQ(L"Fern Setup (English)", boxes[0].caption);
  EXPECT_EQ(UINT(MB_ICONINFORMATION), boxes[0].style);
  EXPECT_EQ(nullptr, boxes[0].owner);
  EXPECT_FALSE(setupPackage.loaded);
  EXPECT_EQ(nullptr, setupPackage.header.data) << "nothing stays loaded";
  EXPECT_EQ(nullptr, setupPackage.languages[0].block.data);

  boxes.clear();
  SetupFile silent;
  silent.Basic(HeaderFlags::SilentInstall).Data(Bytes(100, 7), 5000);
  EXPECT_FALSE(Load(silent));
  EXPECT_TRUE(boxes.empty()) << "a silent setup stays silent";
  // The silent setting outlives the failed load, unlike the package itself.
  EXPECT_TRUE(runControl.silentMode);

  boxes.clear();
  // The same file as before, so the switch alone brings the notice back.
  startupOptions.forceWizard = true;
  EXPECT_FALSE(Load(silent));
  EXPECT_EQ(1u, boxes.size()) << "with /V the setup is not silent";

  // A single-page package passes whatever its data area says.
  boxes.clear();
  startupOptions.forceWizard = false;
  SetupFile single;
  // Fixed page 3 in language 0. The data area promises 5000 bytes and holds none, which would fail
  // a normal package like the one above.
  single.Basic().Chunk(ChunkId::SinglePageSettings, EncodeSinglePageSettings({3, 0})).Data({}, 5000);
  EXPECT_TRUE(Load(single));
  EXPECT_TRUE(runControl.singlePageMode);
  EXPECT_EQ(3, setupPackage.fixedPage);
}

TEST_F(Loader, SilentInstallFlagAndForceWizard) {
  SetupFile f;
  // Two flags are set so that the second half of the test can tell the removal of one bit from a
  // cleared field.
  f.Basic(HeaderFlags::SilentInstall | HeaderFlags::AskRestartWhenSilent).Data({});
  ASSERT_TRUE(Load(f));
  EXPECT_TRUE(runControl.silentMode);
  EXPECT_TRUE(PackageHeader().Flags() & HeaderFlags::SilentInstall);
  FreeSetupPackage();

  startupOptions.forceWizard = true;
  ASSERT_TRUE(Load(f));
  EXPECT_FALSE(runControl.silentMode);
  // The bit is taken out of the header in memory, not merely ignored once, and the other flag
  // survives.
  EXPECT_EQ(uint32_t(HeaderFlags::AskRestartWhenSilent), PackageHeader().Flags())
      << "later readers of the flags no longer see SilentInstall";
}

// ---- Damaged packages ---------------------------------------------------------------

SetupFile Languages(unsigned n) {
  // Builds a sound start of a package with n languages, each with a block and a file table. It has
  // no data area yet, so callers can append further chunks, which then belong to the last
  // language, and must close the file themselves.
  SetupFile f;
  f.Marker().Chunk(ChunkId::SetupHeader, Header());
  for (unsigned i = 0; i < n; ++i)
    f.Chunk(ChunkId::LanguageBlock, Language()).Chunk(ChunkId::FileTable, Table());
  return f;
}

Bytes BrokenTree() {
  // Starts from a valid tree with one component and damages nothing but its count, so the refusal
  // comes from walking the records.
  ComponentTreeModel tree;
  AppendComponent(tree, 0, ComponentModel{ComponentChosen, 0, 0, u"Core", u"The program"});
  Bytes b = EncodeComponentTree(tree);
  PatchU32(b, 0, 7);  // count 7 (and the 2 unread bytes): records run past the end
  return b;
}

// Damage of many kinds through the full loader. Beyond the refusal itself, the table tells apart
// invalid contents, which are reported to the user, from failures to read, which end without a
// notice here.
TEST_F(Loader, DamagedPackagesAreRefused) {
  static constexpr wchar_t kDamaged[] = L"The package is damaged (English)";
  static constexpr wchar_t kBuiltIn[] = L"The setup package is damaged.";
  struct Case {
    const char* name;
    // A function and not a finished file, so a package is built when its case runs.
    SetupFile (*build)();
    const wchar_t* notice;  // the notice shown: message 7/31 when a language gives it, else the
                            // built-in text; null: none
    bool invalid;  // refused as invalid data (setupPackage.fault), not as a read failure
  };
  const Case cases[] = {
      {"HeaderOffsetOutside",
       [] {
         Bytes header = Header();
         PatchU32(header, SetupHeaderOffset::RequiredFile, 0x10000);
         SetupFile f;
         // The language block is placed before the bad header. It has already been taken in when
         // the header is refused, so the notice can use its text.
         f.Marker().Chunk(ChunkId::LanguageBlock, Language()).Chunk(ChunkId::SetupHeader, header).Data({});
         return f;
       },
       kDamaged, true},
      {"SeventeenthLanguage",
       [] {
         // One language over the limit of sixteen. The walk stops there, while the earlier
         // languages can still supply the notice.
         SetupFile f = Languages(17);
         f.Data({});
         return f;
       },
       kDamaged, true},
      {"PerLanguageChunkFirst",
       [] {
         SetupFile f;
         f.Marker()
             .Chunk(ChunkId::SetupHeader, Header())
             .Chunk(ChunkId::FileTable, Table())
             .Chunk(ChunkId::LanguageBlock, Language())
             .Data({});
         return f;
       },
       kDamaged, true},  // the LanguageBlock behind it speaks
      {"NoLanguageBlock",
       [] {
         SetupFile f;
         // Without any language there is no message to read, which is the one case here that falls
         // back to the built-in text.
         f.Marker().Chunk(ChunkId::SetupHeader, Header()).Data({});
         return f;
       },
       kBuiltIn, true},
      {"NoSetupHeader",
       [] {
         SetupFile f;
         f.Marker().Chunk(ChunkId::LanguageBlock, Language()).Data({});
         return f;
       },
       kDamaged, true},
      {"SinglePageLanguageOutOfRange",
       [] {
         SetupFile f = Languages(2);
         // Two languages have indexes 0 and 1, so 2 is the first invalid one.
         f.Chunk(ChunkId::SinglePageSettings, EncodeSinglePageSettings({3, 2})).Data({});
         return f;
       },
       kDamaged, true},
      {"PageTypeWithoutLayout",
       [] {
         SetupFile f;
         f.Marker()
             .Chunk(ChunkId::SetupHeader, EncodeSetupHeader(HeaderModel({0, 3, 6})))
             .Chunk(ChunkId::LanguageBlock, Language())
             .Data({});
         return f;
       },
       kDamaged, true},
      {"FixedPageAbove14",
       [] {
         SetupFile f = Languages(1);
         // The fixed page 15 is out of range, while the language index 0 is valid.
         f.Chunk(ChunkId::SinglePageSettings, EncodeSinglePageSettings({15, 0})).Data({});
         return f;
       },
       kDamaged, true},
      {"SequenceStartsWithEnd",
       [] {
         Bytes block = Language();
         block[LanguageBlockOffset::PageSequence] = 0xFF;
         SetupFile f;
         f.Marker().Chunk(ChunkId::SetupHeader, Header()).Chunk(ChunkId::LanguageBlock, block).Data({});
         return f;
       },
       kDamaged, true},  // its message groups are whole
      {"SecondLanguageBroken",
       [] {
         // The broken block is German and the expected notice is English, which shows that the
         // text comes from the first, sound language.
         Bytes block = Language(u"Deutsch");
         block[LanguageBlockOffset::PageSequence + 2] = 15;
         SetupFile f = Languages(1);
         f.Chunk(ChunkId::LanguageBlock, block).Data({});
         return f;
       },
       kDamaged, true},
      {"UnsafeRelativeName",
       [] {
         Bytes table = Table({Record(u"readme.txt")});
         // The name is patched after encoding, and the resulting record would reach above the
         // target folder.
         PatchFirstName(table, u"..\\dme.txt");
         SetupFile f;
         f.Marker()
             .Chunk(ChunkId::SetupHeader, Header())
             .Chunk(ChunkId::LanguageBlock, Language())
             .Chunk(ChunkId::FileTable, table)
             .Data({});
         return f;
       },
       kDamaged, true},
      {"UninstallerRecordWithoutProgram",
       [] {
         FileRecordModel r = Record(u"uninst.exe");
         r.kindBits = RecordKind::Uninstaller;
         SetupFile f;
         f.Marker()
             .Chunk(ChunkId::SetupHeader, Header())
             .Chunk(ChunkId::LanguageBlock, Language())
             .Chunk(ChunkId::FileTable, Table({r}))
             .Data({});
         return f;
       },
       kDamaged, true},
      {"DamagedComponentTree",
       [] {
         SetupFile f = Languages(1);
         f.Chunk(ChunkId::ComponentTree, BrokenTree()).Data({});
         return f;
       },
       kDamaged, true},
      {"BodyRunsPastTheFile",
       [] {
         SetupFile f = Languages(1);
         // Announces 1000 bytes, but the file ends after the much shorter table. The read fails,
         // so no fault text is set.
         f.Raw(IdOf(ChunkId::FileTable), 0, 1000, Table());
         return f;
       },
       nullptr, false},
      {"NoDataArea", [] { return Languages(1); }, nullptr, false},
      {"BodyDoesNotDecompress",
       [] {
         Bytes stream = ZlibStream(Language());
         // Two neighbouring bytes in the middle of the stream are changed, so the method byte
         // stays valid and the failure arises while decompressing.
         stream[stream.size() / 2] ^= 0x55;
         stream[stream.size() / 2 + 1] ^= 0x55;
         SetupFile f;
         f.Marker()
             .Chunk(ChunkId::SetupHeader, Header())
             .Compressed(ChunkId::LanguageBlock, 5000, stream)
             .Data({});
         return f;
       },
       nullptr, false},
      {"NoMarker",
       [] {
         SetupFile f;
         // The chunk is sound but no marker precedes it, so the loader never gets as far as
         // reading it.
         f.Chunk(ChunkId::SetupHeader, Header());
         return f;
       },
       nullptr, false},
  };
  for (const Case& c : cases) {
    boxes.clear();
    EXPECT_FALSE(Load(c.build())) << c.name;
    EXPECT_EQ(c.notice ? 1u : 0u, boxes.size()) << c.name;
    if (c.notice && !boxes.empty()) {
      EXPECT_EQ(std::wstring(c.notice), boxes[0].text) << c.name;
    }
    // The fault text is set for invalid contents and stays null when reading or decompressing
    // failed. It remains readable after the bodies have been released, which the next lines
    // confirm.
    EXPECT_EQ(c.invalid, setupPackage.fault != nullptr) << c.name;
    EXPECT_EQ(nullptr, setupPackage.header.data) << c.name;
    EXPECT_EQ(nullptr, setupPackage.languages[0].block.data) << c.name;
    EXPECT_EQ(0u, setupPackage.languageCount) << c.name;
  }
}

// Bodies may be stored plain or packed by either library; both kinds must yield the same bytes as
// the original.
TEST_F(Loader, CompressedBodies) {
  Bytes block = Language(u"Deutsch");
  Bytes table = Table({Record(u"a.txt"), Record(u"b.txt"), Record(u"c.txt")});
  SetupFile f;
  f.Marker()
      .Chunk(ChunkId::SetupHeader, Header())
      .Compressed(ChunkId::LanguageBlock, uint32_t(block.size()), ZlibStream(block))
      .Compressed(ChunkId::FileTable, uint32_t(table.size()), Bzip2Stream(table))
      // Announced larger than the payload: the rest of the body stays zero.
      .Compressed(ChunkId::ExtensionData, 6, ZlibStream(Bytes{1, 2, 3}))
      .Data({});
  ASSERT_TRUE(Load(f)) << (setupPackage.fault ? setupPackage.fault : "");
  EXPECT_EQ(block, Span(setupPackage.languages[0].block));
  EXPECT_EQ(table, Span(setupPackage.languages[0].fileTable));
  // Three bytes come out of a stream announced as six, so the tail must read as zeros and not as
  // leftover memory.
  EXPECT_EQ(Bytes({1, 2, 3, 0, 0, 0}), Span(setupPackage.extensionData));
  EXPECT_STREQ(L"The package is damaged (Deutsch)", GetMessageText(7, 31));

  // A payload larger than announced does not fit into the body.
  SetupFile over;
  over.Marker()
      .Chunk(ChunkId::SetupHeader, Header())
      .Compressed(ChunkId::LanguageBlock, uint32_t(block.size() - 1), ZlibStream(block))
      .Data({});
  EXPECT_FALSE(Load(over));
  EXPECT_EQ(int(ChunkDecompressFailed), setupPackage.loadResult);
  // Looks at bits 8 to 15 of the detail code alone; the other bits are not compared.
  EXPECT_EQ(0x31u, (runControl.detailCode >> 8) & 0xFF);
}

// The index holds the offset of each record in the tree body, so a component can be read by number
// without walking the records before it.
TEST_F(Loader, ComponentIndexPerLanguage) {
  ComponentTreeModel tree;
  // The returned number is used as the parent of the next component, which places Help under Core.
  // Parent 0 is the root.
  uint16_t core = AppendComponent(tree, 0, ComponentModel{ComponentChosen, 0, 0, u"Core", u"The program"});
  AppendComponent(tree, core, ComponentModel{0, 0, 0, u"Help", u"Manuals"});
  AppendComponent(tree, 0, ComponentModel{0, 0, 0, u"Extras", u""});
  Bytes body = EncodeComponentTree(tree);
  // The tree follows the second language, so it belongs to that one and the first keeps a count of
  // 0.
  SetupFile f = Languages(2);
  f.Chunk(ChunkId::ComponentTree, body).Data({});
  ASSERT_TRUE(Load(f));

  const LanguageSlot& first = setupPackage.languages[0];
  const LanguageSlot& second = setupPackage.languages[1];
  EXPECT_EQ(0, first.componentCount);
  // The root record counts as well: root 0, Core 1, Help 2, Extras 3. Three added components
  // therefore give four.
  ASSERT_EQ(4, second.componentCount);
  ComponentRecordView record;
  ASSERT_TRUE(ReadComponentRecord(second.componentTree.data, second.componentTree.size,
                                  second.componentIndex[2], record));
  EXPECT_EQ(u"Help", TextToString(record.name));
  ASSERT_TRUE(ReadComponentRecord(second.componentTree.data, second.componentTree.size,
                                  second.componentIndex[3], record));
  EXPECT_EQ(u"Extras", TextToString(record.name));
}

// Two ways to a language: the package names one by index, or the lists in the language names are
// matched against the user's.
TEST_F(Loader, LanguageChoiceAtLoad) {
  // The package prescribes the third language.
  SetupFile f;
  f.Marker().Chunk(ChunkId::SetupHeader, Header());
  for (const char16_t* name : {u"English", u"Deutsch", u"Français"})
    f.Chunk(ChunkId::LanguageBlock, Language(name, std::u16string(u"C:\\") + name));
  // The chunk can prescribe a language without fixing a page. Index 2 is the third language, whose
  // folder must then be the one in the work buffer.
  f.Chunk(ChunkId::SinglePageSettings, EncodeSinglePageSettings({kNoFixedPage, 2})).Data({});
  ASSERT_TRUE(Load(f));
  EXPECT_EQ(2, runControl.currentLanguage);
  EXPECT_EQ(3u, setupPackage.languageCount);
  EXPECT_STREQ(L"C:\\Français", workBuffers.InstallDir);
  EXPECT_STREQ(L"C:\\Deutsch", setupPackage.languages[1].folder) << "every language has its own folder";
  FreeSetupPackage();

  // Without a prescribed language the user's language chooses.
  wchar_t name[64];
  // The list is built at run time, because the user's language differs between machines. The
  // longest result, with four hex digits, has 17 characters and fits well into the buffer.
  wsprintfW(name, L"#Lang=0x%x#Mine", unsigned(GetUserDefaultLangID()));
  // Copies element by element from wchar_t to char16_t, which on Windows have the same width.
  std::u16string mine(name, name + lstrlenW(name));
  SetupFile g;
  g.Marker()
      .Chunk(ChunkId::SetupHeader, Header())
      .Chunk(ChunkId::LanguageBlock, Language(u"#Lang=0x1#Other"))
      .Chunk(ChunkId::LanguageBlock, Language(mine))
      .Data({});
  ASSERT_TRUE(Load(g));
  EXPECT_EQ(1, runControl.currentLanguage);
  // The prefix has been cut from the name in the loaded block, so what remains can be shown to the
  // user.
  EXPECT_EQ(u"Mine", TextToString(CurrentLanguageBlock().LanguageName()));
}

// The header names a registry root and key path, and the product counts as installed when that key
// exists.
TEST_F(Loader, InstalledProductTest) {
  qftest::FreshRegistryKey key(L"installed");
  struct Case {
    uint32_t root;
    std::u16string path;
    bool installed;
  };
  // The key is created for this test, so the path is known to exist in the registry of the current
  // user, whose predefined root is 0x80000001.
  std::u16string present(key.subKey().begin(), key.subKey().end());
  const Case cases[] = {
      {0x80000001, present, true},  {0x80000001, present + u"\\Missing", false},
      {0, present, false},           // root 0 disables the test
      {0x80000001, u"", false},      // no key to look for
      {0x00001234, present, false},  // not a predefined root
  };
  for (const Case& c : cases) {
    SetupHeaderModel m = HeaderModel();
    m.installedKeyRoot = c.root;
    // An empty path is not written to the model, so that row runs with whatever path HeaderModel()
    // supplies.
    if (!c.path.empty()) m.installedKeyPath = c.path;
    SetupFile f;
    f.Marker()
        .Chunk(ChunkId::SetupHeader, EncodeSetupHeader(m))
        .Chunk(ChunkId::LanguageBlock, Language())
        .Data({});
    ASSERT_TRUE(Load(f));
    EXPECT_EQ(c.installed, IsProductInstalled()) << std::hex << c.root;
    // Released at the end of each round, as the test reads the root and path from the loaded
    // header and the next round brings its own.
    FreeSetupPackage();
  }
}

}  // namespace

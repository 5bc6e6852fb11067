// Packages built by libqfpack, read back through the format readers: every
// chunk kind passes the checks the runtime makes at load and decodes to what
// the project asked for; identical files share their data; the entry lists are
// scrambled; volumes split anywhere carry the same data stream; the same
// inputs give the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "builder/build.h"
#include "builder/collect.h"
#include "builder/compress.h"
#include "builder/inspect.h"
#include "builder/project.h"
#include "builder/sha256.h"
#include "builder/stream_pipeline.h"
#include "builder/text.h"
#include "builder_fixture.h"
#include "format/backdrop.h"
#include "format/backdrop_write.h"
#include "format/components.h"
#include "format/components_write.h"
#include "format/container.h"
#include "format/container_write.h"
#include "format/digests.h"
#include "format/digests_write.h"
#include "format/entries.h"
#include "format/entries_write.h"
#include "format/extension_write.h"
#include "format/extras_write.h"
#include "format/filetable.h"
#include "format/filetable_write.h"
#include "format/header.h"
#include "format/header_write.h"
#include "format/language.h"
#include "format/language_write.h"
#include "format/layout.h"
#include "format/uninstlog.h"
#include "format/uninstdata_write.h"
#include "format/uninstlog_write.h"

namespace F = qf::format;
using namespace qf::builder;
using namespace qf::builder::testing;

namespace {

// The two vectors run parallel to package.chunks: index i means the same chunk in all three. The
// tests walk the chunks by index and read payloads[i] beside chunks[i], so Load must push exactly
// one entry per chunk into each vector.
struct Loaded {
  F::PackageModel package;
  std::vector<ByteVector> payloads;  // per chunk, decompressed
  std::vector<int> language;         // per chunk: its language, -1 for single chunks
};

// Splits the setup into chunks with DecodePackage, then undoes the compression of each chunk body
// that has it. The language counter starts at -1 and goes up at a LanguageBlock before the number
// is stored, so a block already carries its own number. A header, block, file table, block, file
// table in that order would give -1, 0, 0, 1, 1.
Loaded Load(const ByteVector& setup) {
  Loaded l;
  l.package = F::DecodePackage(std::span<const uint8_t>(setup.data(), setup.size()));
  int lang = -1;
  for (const auto& c : l.package.chunks) {
    if (c.id == uint16_t(F::ChunkId::LanguageBlock)) ++lang;
    F::ChunkKind k = F::ChunkKindOf(c.id);
    l.language.push_back(k == F::ChunkKind::PerLanguage || k == F::ChunkKind::OpensLanguage ? lang : -1);
    // The SinglePageSettings body is taken as stored even if its flag were set; the other chunk
    // kinds follow their Compressed flag.
    if ((c.flags & F::ChunkFlags::Compressed) && c.id != uint16_t(F::ChunkId::SinglePageSettings)) {
      F::CompressedBodyModel b =
          F::DecodeCompressedBody(std::span<const uint8_t>(c.body.data(), c.body.size()));
      ByteVector payload = DecodeStream(b.stream.data(), b.stream.size());
      // EXPECT and not ASSERT, since a gtest ASSERT returns without a value and cannot stand in a
      // function that returns one. The label tells which chunk decoded to the wrong length.
      EXPECT_EQ(payload.size(), b.payloadSize) << F::ChunkLabel(c.id);
      l.payloads.push_back(payload);
    } else {
      l.payloads.push_back(c.body);
    }
  }
  return l;
}

// The logical file data stream of a setup and its volumes.
ByteVector DataStream(const InMemorySetup& s, const Loaded& l) {
  // The data begins 8 bytes after dataAreaPosition. With a position of 1000 and a dataSize of 500
  // this takes the bytes from 1008 up to 1508.
  ByteVector d(s.setup.begin() + long(l.package.dataAreaPosition + 8),
               s.setup.begin() + long(l.package.dataAreaPosition + 8 + l.package.dataSize));
  // The file data must be the last thing in setup.exe: in the example above the setup has to be
  // exactly 1508 bytes long.
  EXPECT_EQ(l.package.dataAreaPosition + 8 + l.package.dataSize, s.setup.size());
  for (const auto& v : s.volumes) {
    // A volume opens with a 64-bit count of the bytes that follow it, so a volume of 108 bytes
    // must say 100. The count is checked and then left out of the joined stream.
    uint64_t n = F::LoadU64(v.data());
    EXPECT_EQ(n + 8, v.size());
    d.insert(d.end(), v.begin() + 8, v.end());
  }
  return d;
}

// Borrows the vector's bytes without a copy, so the vector must outlive every use of the span.
std::span<const uint8_t> Span(const ByteVector& b) {
  return {b.data(), b.size()};
}

// Gives the first record whose relative name matches exactly, case included, or null. The pointer
// leads into t.records and holds as long as the table lives unchanged; one test compares such
// pointers to prove that two paths reach the same record.
const F::FileRecordModel* FindRecord(const F::FileTableModel& t, const std::u16string& name) {
  for (const auto& r : t.records)
    if (r.relativeName == name) return &r;
  return nullptr;
}

}  // namespace

// Works in four passes over one build: it counts the chunks by id, runs the format validators on
// each payload, decodes the contents and compares them with the project, and last decodes the file
// streams at the offsets the first language's records give.
TEST(Package, EveryChunkPassesTheRuntimeChecksAndReadsBack) {
  Project p = RichProject();
  InMemorySetup s = BuildSetupInMemory(p, TestOptions());
  Loaded l = Load(s.setup);

  // Indexing the map with an id that never came up gives 0, so a lacking chunk shows as a failed
  // count with its label and not as an exception.
  std::map<uint16_t, int> count;
  for (const auto& c : l.package.chunks) count[c.id]++;
  for (F::ChunkId id :
       {F::ChunkId::SetupHeader, F::ChunkId::PageBitmaps, F::ChunkId::BackdropTitle,
        F::ChunkId::ExtensionLibrary, F::ChunkId::BackdropTitleStyle, F::ChunkId::UninstallerProgram,
        F::ChunkId::BackdropSizes, F::ChunkId::ExtensionData, F::ChunkId::DataFileDigests})
    EXPECT_EQ(count[uint16_t(id)], 1) << F::ChunkLabel(uint16_t(id));
  // One bitmap for each of the two entries that BackdropSizes is found to hold further down.
  EXPECT_EQ(count[uint16_t(F::ChunkId::BackdropBitmap)], 2);
  for (F::ChunkId id :
       {F::ChunkId::LanguageBlock, F::ChunkId::FileTable, F::ChunkId::ComponentTree, F::ChunkId::IniEntries,
        F::ChunkId::TextFileEdits, F::ChunkId::UninstallData, F::ChunkId::RegistryEntries})
    EXPECT_EQ(count[uint16_t(id)], 2) << F::ChunkLabel(uint16_t(id));
  // The marker follows the runtime image directly, without padding, so its offset equals the
  // image's size. This calls TestOptions afresh and so needs it to give an image of the same size
  // on each call.
  EXPECT_EQ(l.package.markerOffset, TestOptions().runtimeImage->size());

  // The runtime's load-time checks, chunk by chunk.
  const F::ChunkModel* header = nullptr;
  // Remembered beside the pointer because the decompressed header is in payloads under the same
  // index, while the chunk itself still holds the stored body.
  size_t headerIndex = 0;
  // Set once BackdropSizes has gone by. The loop follows the order of the chunks in the package,
  // so this turns their order into something the bitmap case can check.
  bool sizesSeen = false;
  for (size_t i = 0; i < l.package.chunks.size(); ++i) {
    const auto& c = l.package.chunks[i];
    const ByteVector& b = l.payloads[i];
    // A chunk kind with no case of its own keeps this fresh value, so the check after the switch
    // passes for it as long as a default Validation counts as ok.
    F::Validation v;
    // Work space for the component tree check, which is given the array together with its length
    // of 64 entries. The trees in this test have four components.
    uint32_t scratch[64];
    switch (F::ChunkId(c.id)) {
      case F::ChunkId::SetupHeader:
        v = F::ValidateSetupHeader(b.data(), b.size());
        header = &c;
        headerIndex = i;
        break;
      case F::ChunkId::LanguageBlock:
        v = F::ValidateLanguageBlock(b.data(), b.size());
        break;
      case F::ChunkId::FileTable:
        v = F::ValidateFileTable(b.data(), b.size());
        break;
      case F::ChunkId::ComponentTree:
        v = F::ValidateComponentTree(b.data(), b.size(), scratch, 64);
        break;
      case F::ChunkId::PageBitmaps:
        v = F::ValidatePageBitmaps(b.data(), b.size());
        break;
      case F::ChunkId::BackdropSizes:
        v = F::ValidateBackdropSizes(b.data(), b.size());
        sizesSeen = true;
        break;
      case F::ChunkId::BackdropBitmap:
        EXPECT_TRUE(sizesSeen) << "a backdrop bitmap before BackdropSizes is never loaded";
        v = F::ValidateBackdropBitmap(b.data(), b.size());
        break;
      case F::ChunkId::DataFileDigests:
        v = F::ValidateDataFileDigests(b.data(), b.size());
        break;
      case F::ChunkId::UninstallData:
        v = F::ValidateUninstallData(b.data(), b.size());
        break;
      case F::ChunkId::IniEntries:
      case F::ChunkId::RegistryEntries:
      case F::ChunkId::TextFileEdits: {
        // A copy, because ScrambleEntryList works in place and the stored form is needed again:
        // DecodeRegistryEntries reads the same payload later in its scrambled state.
        ByteVector plain = b;
        F::EntryListKind kind = c.id == uint16_t(F::ChunkId::IniEntries)        ? F::EntryListKind::Ini
                                : c.id == uint16_t(F::ChunkId::RegistryEntries) ? F::EntryListKind::Registry
                                                                                : F::EntryListKind::TextFile;
        // The same routine that scrambles a list also restores it, and it takes the kind of list
        // as input. The kind must therefore match the chunk id, here and in the validation that
        // follows.
        F::ScrambleEntryList(plain.data(), plain.size(), kind);
        v = F::ValidateEntryList(plain.data(), plain.size(), kind);
        break;
      }
      default:
        break;
    }
    EXPECT_TRUE(v.ok()) << F::ChunkLabel(c.id) << ": " << v.fault << " at " << v.at;
  }
  // Stops the test if no header was found; headerIndex would still be 0 then, and the code below
  // would read some other chunk as the header.
  ASSERT_NE(header, nullptr);
  const ByteVector& hb = l.payloads[headerIndex];
  // Built on the payload's own bytes, which l keeps alive to the end of the test.
  F::SetupHeader hv{hb.data(), hb.size()};
  // A second pass, because the page layouts are checked against a language block and the header
  // together. The first pass looks at each chunk by itself and may not have met the header yet.
  for (size_t i = 0; i < l.package.chunks.size(); ++i) {
    if (l.package.chunks[i].id != uint16_t(F::ChunkId::LanguageBlock)) continue;
    F::LanguageBlock block{l.payloads[i].data(), l.payloads[i].size()};
    F::Validation v = F::ValidatePageLayoutsFor(block, hv);
    EXPECT_TRUE(v.ok()) << v.fault;
  }

  // Decoded contents.
  F::SetupHeaderModel h = F::DecodeSetupHeader(Span(hb));
  // Compared as a whole and not bit by bit, so a flag the project did not ask for fails as well.
  EXPECT_EQ(h.flags, F::HeaderFlags::RemovePreviousVersion | F::HeaderFlags::FullScreenBackdrop |
                         F::HeaderFlags::BackdropGradient);
  EXPECT_EQ(h.installedKeyRoot, 0x80000002u);
  EXPECT_EQ(h.installedKeyPath, u"Software\\Quillfern Test\\Fernpad");
  EXPECT_EQ(h.downloadBase, u"https://example.invalid/fernpad/");
  EXPECT_FALSE(h.requiredFile);
  EXPECT_EQ(h.buttonBarControls.size(), 3u);

  // These four lists are filled in chunk order, so the same index means the same language in each:
  // 0 is English, 1 is German.
  std::vector<F::LanguageBlockModel> blocks;
  std::vector<F::FileTableModel> tables;
  std::vector<F::ComponentTreeModel> trees;
  std::vector<std::vector<F::RegistryEntryModel>> registry;
  for (size_t i = 0; i < l.package.chunks.size(); ++i) {
    auto id = F::ChunkId(l.package.chunks[i].id);
    auto b = Span(l.payloads[i]);
    if (id == F::ChunkId::LanguageBlock) blocks.push_back(F::DecodeLanguageBlock(b));
    if (id == F::ChunkId::FileTable) tables.push_back(F::DecodeFileTable(b));
    if (id == F::ChunkId::ComponentTree) trees.push_back(F::DecodeComponentTree(b));
    if (id == F::ChunkId::RegistryEntries) registry.push_back(F::DecodeRegistryEntries(b));
    if (id == F::ChunkId::ExtensionLibrary) {
      EXPECT_EQ(F::DecodeExtensionLibrary(b).image, *p.extension.library.bytes);
    }
    if (id == F::ChunkId::UninstallerProgram) {
      EXPECT_EQ(l.payloads[i], *p.uninstaller.program.bytes);
    }
    if (id == F::ChunkId::BackdropTitle) {
      EXPECT_EQ(F::DecodeBackdropTitle(b), u"Fernpad 2.0");
    }
    if (id == F::ChunkId::BackdropSizes) {
      auto sizes = F::DecodeBackdropSizes(b);
      ASSERT_EQ(sizes.size(), 2u);
      EXPECT_EQ(sizes[1].width, 1024);
    }
  }
  // The lines below index both blocks, so a wrong count has to end the test here.
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].productName, u"Fernpad");
  EXPECT_EQ(blocks[1].productName, u"Fernpad DE");
  EXPECT_EQ(blocks[0].defaultFolder, u"#Program Files#\\Fernpad");
  EXPECT_EQ(blocks[0].folderRegistryKey, u"Software\\Quillfern Test\\Fernpad");
  EXPECT_EQ(blocks[0].folderRegistryRoot, 4u);
  EXPECT_EQ(F::ParseLanguageName(*blocks[1].languageName).languageIds.front(), 0x407u);
  EXPECT_EQ((*blocks[0].messageGroups[7])[0], u"Fernpad Setup");
  // Licence texts from the vendor go into the licence box, with CR LF line breaks.
  EXPECT_EQ((*blocks[0].messageGroups[2])[3], u"Licence terms\r\nline two");
  EXPECT_EQ((*blocks[1].messageGroups[2])[3], u"Lizenz\r\nzweite Zeile");
  // Default sequence: a licence and components give welcome, licence, folder and components, ready, progress,
  // finish.
  EXPECT_EQ(blocks[0].pageSequence, (std::vector<uint8_t>{0, 2, 14, 4, 5, 6}));
  EXPECT_TRUE(blocks[0].languageFlags & F::LanguageFlags::RegisterUninstallEntry);
  EXPECT_TRUE(blocks[0].languageFlags & F::LanguageFlags::StoreFolderInRegistry);
  EXPECT_TRUE(blocks[0].languageFlags & 0x80) << "a phase-4 program offers the launch check box";

  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].records[0].kindBits, F::RecordKind::Uninstaller)
      << "the uninstaller record comes first";
  // The German table is one record shorter, so record numbers cannot be carried over from one
  // language's table to the other's.
  EXPECT_EQ(tables[1].records.size() + 1, tables[0].records.size())
      << "the copy of the readme is English only";
  // Files with equal content share an offset across languages. The uninstaller's record is the
  // exception, as its data holds texts of the language, so equal offsets here would mean one
  // language got the other's data.
  EXPECT_NE(tables[0].records[0].dataOffset, tables[1].records[0].dataOffset)
      << "the uninstaller data differs by language";
  const F::FileRecordModel* exe = FindRecord(tables[0], u"bin\\fernpad.exe");
  ASSERT_NE(exe, nullptr);
  EXPECT_EQ(exe->componentIndex, 1);
  // The mask cuts out the run phase, so other flags on the record do not disturb the comparison.
  EXPECT_EQ(exe->fileFlags & F::FileFlags::RunPhaseMask, F::FileFlags::RunPhase4);
  ASSERT_EQ(exe->shortcuts.size(), 1u);
  // One shortcut record serves both places: its folders stand in one string, parted by a
  // semicolon, and so the count above is 1 and not 2.
  EXPECT_EQ(exe->shortcuts[0].folders, u"#Start Menu#\\Fernpad;#Desktop#");
  EXPECT_EQ(exe->shortcuts[0].name, u"Fernpad.lnk");
  EXPECT_EQ(exe->shortcuts[0].flags, F::ShortcutFlags::AllUsers);
  EXPECT_EQ(exe->shortcuts[0].iconIndex, 2);
  EXPECT_FALSE(exe->fileFlags & F::FileFlags::HasFileTimes) << "in-memory content has no file times";
  const F::FileRecordModel* folder = FindRecord(tables[0], u"logs");
  ASSERT_NE(folder, nullptr);
  // Comparing with the whole constant demands each of its bits; a bare test of the masked value
  // would be content with one of them.
  EXPECT_EQ(folder->fileFlags & F::FileFlags::FolderRecord, F::FileFlags::FolderRecord);
  EXPECT_EQ(folder->storedSize, 0u);
  const F::FileRecordModel* font = FindRecord(tables[0], u"fernsans.ttf");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->destinationKind, 3u);
  // Bits 16 to 20 are set, five in all. The inspect test below prints the same font's flags with
  // five os names.
  EXPECT_EQ(font->fileFlags & F::FileFlags::OsMask, 0x1F0000u);
  EXPECT_TRUE(font->fileFlags & F::FileFlags::KeepAtUninstall);
  const F::FileRecordModel* delta = FindRecord(tables[0], u"docs\\api-new.html");
  const F::FileRecordModel* base = FindRecord(tables[0], u"docs\\api.html");
  // Both pointers are followed below, so either one being null must stop the test.
  ASSERT_TRUE(delta && base);
  EXPECT_EQ(delta->kindBits, F::RecordKind::Delta);
  // baseRecord is an index into the same table. Comparing addresses shows that it leads to this
  // very record and not just to one with equal contents.
  EXPECT_EQ(&tables[0].records[delta->baseRecord], base);
  // A base stored in 4000 bytes would allow the delta fewer than 1000.
  EXPECT_LT(delta->storedSize, base->storedSize / 4) << "a delta stores what differs";

  ASSERT_EQ(trees.size(), 2u);
  // The links are indices into this list. Component 0 has first child 1, whose next sibling is 2,
  // and 2 has first child 3: so 1 and 2 lie under 0, and 3 lies under 2.
  ASSERT_EQ(trees[0].components.size(), 4u);
  EXPECT_EQ(trees[0].components[0].firstChild, 1);
  EXPECT_EQ(trees[0].components[1].nextSibling, 2);
  EXPECT_EQ(trees[0].components[2].firstChild, 3);
  EXPECT_EQ(trees[0].components[2].flags, F::ComponentExpanded);
  EXPECT_EQ(trees[0].components[3].flags, F::ComponentChosen);
  EXPECT_EQ(trees[1].components[1].description, u"Das Programm");

  EXPECT_EQ(registry[0].size(), 2u);
  // The German list has one entry more than the English one, and the lines below index up to the
  // third.
  ASSERT_EQ(registry[1].size(), 3u);
  EXPECT_EQ(registry[1][1].flags, F::RegistryDword);
  EXPECT_EQ(registry[1][2].data, u":hex:01,02,ff");

  // The logical data stream holds each record's stream where the record says.
  ByteVector data = DataStream(s, l);
  for (const auto& r : tables[0].records) {
    // These records cannot be read this way: a folder has no content, external data lies outside
    // this stream, and a delta's stream holds what differs from its base, so its decoded bytes
    // would not match the record's size and checksum.
    if (r.fileFlags & (F::FileFlags::FolderRecord | F::FileFlags::ExternalData) ||
        (r.kindBits & F::RecordKind::Delta))
      continue;
    // Must come before the decoding, which gets a raw pointer and a length and would otherwise
    // read past the end of the vector on a bad record.
    ASSERT_LE(r.dataOffset + r.storedSize, data.size());
    ByteVector content = DecodeStream(data.data() + r.dataOffset, r.storedSize);
    EXPECT_EQ(content.size(), r.size);
    // Size and checksum together tie the decoded bytes to the record without a need to look up the
    // file in the project.
    EXPECT_EQ(ContentChecksum(content.data(), content.size()), r.checksum)
        << qf::builder::Utf16ToUtf8(r.relativeName);
  }
}

// Sharing is seen from two sides: two records that point at the same bytes, and a count of the
// streams that were written for the whole package.
TEST(Package, IdenticalFilesShareTheirData) {
  Project p = RichProject();
  InMemorySetup s = BuildSetupInMemory(p, TestOptions());
  Loaded l = Load(s.setup);
  F::FileTableModel t;
  // Takes the first language's table and stops; the English-only copy of the readme would not be
  // found in the other one.
  for (size_t i = 0; i < l.package.chunks.size(); ++i)
    if (l.package.chunks[i].id == uint16_t(F::ChunkId::FileTable)) {
      t = F::DecodeFileTable(Span(l.payloads[i]));
      break;
    }
  const F::FileRecordModel* a = FindRecord(t, u"readme.txt");
  const F::FileRecordModel* b = FindRecord(t, u"docs\\readme-copy.txt");
  ASSERT_TRUE(a && b);
  // Equal offset and equal stored size mean that both records read the very same bytes, not two
  // equal copies.
  EXPECT_EQ(a->dataOffset, b->dataOffset);
  EXPECT_EQ(a->storedSize, b->storedSize);
  // Both languages share all file data but the uninstaller's.
  EXPECT_EQ(s.stats.streams, 8u);  // exe, readme, api, delta, external, font, 2 uninstaller streams
}

TEST(Package, EntryListsAreStoredScrambled) {
  Project p;
  p.product.name = "Fernpad";
  RegistryEntrySpec r;
  r.root = RegistryRootIndex::CurrentUser;
  r.key = "Software\\Plain Text Key";
  r.data = "value";
  p.registry = {r};
  BuildOptions o = TestOptions();
  // Without compression the payload is exactly what lies in the package. Otherwise the search for
  // the key below could come up empty just because the chunk was compressed, and would say nothing
  // about the scrambling.
  o.compressChunks = false;
  InMemorySetup s = BuildSetupInMemory(p, o);
  Loaded l = Load(s.setup);
  for (size_t i = 0; i < l.package.chunks.size(); ++i) {
    if (l.package.chunks[i].id != uint16_t(F::ChunkId::RegistryEntries)) continue;
    ByteVector stored = l.payloads[i];
    // The encoder gives the stored, scrambled form.
    EXPECT_TRUE(stored == F::EncodeRegistryEntries({{1, 0, u"Software\\Plain Text Key", u"", u"value"}}));
    // The scrambled bytes are kept beside this copy, as the search below has to run on what is
    // stored.
    ByteVector unscrambled = stored;
    F::ScrambleEntryList(unscrambled.data(), unscrambled.size(), F::EntryListKind::Registry);
    // The project has a single registry entry and the count is the 16-bit value at offset 0, so 1
    // is expected.
    EXPECT_EQ(F::LoadU16(unscrambled.data()), 1u) << "the count comes first once unscrambled";
    std::u16string key = u"Plain Text Key";
    // The key is searched for as raw UTF-16 bytes: 14 characters make 28 bytes, and the
    // terminating zero is left out so that the search does not depend on what follows the text.
    auto bytes = reinterpret_cast<const uint8_t*>(key.data());
    EXPECT_EQ(std::search(stored.begin(), stored.end(), bytes, bytes + 2 * key.size()), stored.end())
        << "the key must not be readable in the package";
    // Leaves at the first registry chunk, so getting past the loop means there was none, and the
    // test fails instead of passing without a check.
    return;
  }
  FAIL() << "no RegistryEntries chunk";
}

// Builds the project once as a reference, then again with different breaks, joins the parts with
// DataStream and expects the reference stream each time. A break is an offset in that joined
// stream: the breaks 7, 4096 and 4097 put 7 bytes into setup.exe, 4089 into the first volume and 1
// into the second.
TEST(Package, VolumesSplitAnywhereCarryTheSameDataStream) {
  Project p = RichProject();
  BuildOptions o = TestOptions();
  InMemorySetup one = BuildSetupInMemory(p, o);
  Loaded l1 = Load(one.setup);
  ByteVector whole = DataStream(one, l1);
  ASSERT_GT(whole.size(), 1000u);
  // Inside the first stream's method byte, one byte in, at the last byte,
  // and a volume break on every record boundary.
  std::vector<std::vector<uint64_t>> cases = {
      {0}, {1}, {0, 1, 2}, {whole.size() - 1}, {7, 4096, 4097, whole.size() - 2}};
  std::vector<uint64_t> everyRecord;
  F::FileTableModel t;
  for (size_t i = 0; i < l1.package.chunks.size(); ++i)
    if (l1.package.chunks[i].id == uint16_t(F::ChunkId::FileTable) && t.records.empty())
      t = F::DecodeFileTable(Span(l1.payloads[i]));
  // Offset 0 is left out, as a break there is a case of its own above, and so are external
  // records, whose offsets lie past the stored data.
  for (const auto& r : t.records)
    if (r.dataOffset && r.dataOffset < whole.size()) everyRecord.push_back(r.dataOffset);
  // Breaks have to rise without repeats. The table is not ordered by offset, and files that share
  // data give the same offset twice; unique drops equal neighbours alone, so the sort must come
  // first.
  std::sort(everyRecord.begin(), everyRecord.end());
  everyRecord.erase(std::unique(everyRecord.begin(), everyRecord.end()), everyRecord.end());
  cases.push_back(everyRecord);
  for (const auto& breaks : cases) {
    o.volumeBreaks = breaks;
    InMemorySetup s = BuildSetupInMemory(p, o);
    Loaded l = Load(s.setup);
    // Each break starts a new volume, so n breaks give n volumes beside setup.exe.
    EXPECT_EQ(s.volumes.size(), breaks.size());
    EXPECT_TRUE(DataStream(s, l) == whole);
    // The first break is the amount of data that stays in setup.exe; with a break at 0 it holds no
    // file data at all.
    EXPECT_EQ(l.package.dataSize, breaks[0]);
    // The chunks do not change with the volumes (the FileDataArea header does).
    size_t chunksEnd = size_t(l1.package.dataAreaPosition) - F::kChunkHeaderSize;
    EXPECT_TRUE(std::equal(one.setup.begin(), one.setup.begin() + long(chunksEnd), s.setup.begin()));
  }
  // A volume size limits every file, setup.exe included.
  o.volumeBreaks.clear();
  // Leaves room in setup.exe for exactly 20000 bytes of data after its chunks and the 8 bytes
  // before the data. As there is more data than that, the file is filled to the limit and its size
  // can be compared for equality.
  p.setup.volumeSize = l1.package.dataAreaPosition + 8 + 20000;
  InMemorySetup v = BuildSetupInMemory(p, o);
  EXPECT_EQ(v.setup.size(), p.setup.volumeSize);
  // At least two volumes are needed for the loop below to see a full one, since it leaves out the
  // last.
  ASSERT_GE(v.volumes.size(), 2u);
  // Written as i + 1 < size so that nothing is subtracted from an unsigned count. The limit is on
  // the whole file: the 8 bytes of the length at a volume's start count towards it.
  for (size_t i = 0; i + 1 < v.volumes.size(); ++i) EXPECT_EQ(v.volumes[i].size(), p.setup.volumeSize);
  EXPECT_LE(v.volumes.back().size(), p.setup.volumeSize);
  EXPECT_TRUE(DataStream(v, Load(v.setup)) == whole);
  // Too small to hold setup.exe's own part.
  p.setup.volumeSize = 100;
  // The limit comes from the project, so a useless value is reported as a ProjectError and not as
  // a BuildError.
  EXPECT_THROW(BuildSetupInMemory(p, o), ProjectError);
}

// Builds the same folder with one thread and with sixteen and compares the setups byte for byte,
// so neither the order in which workers finish nor the expansion of the wildcard may show in the
// result.
TEST(Package, SameInputsGiveTheSameBytes) {
  ScratchDir dir("determinism");
  // The sizes run from 20000 to 23783 bytes and each file has its own seed, so no two of these 40
  // are alike.
  for (int i = 0; i < 40; ++i)
    WriteFile(dir / ("app/file" + std::to_string(i) + ".bin"), Noise(20000 + 97 * i, i));
  // An equal pair, so that the sharing of data is also at work while many threads run.
  WriteFile(dir / "app/same-a.bin", Noise(5000, 999));
  WriteFile(dir / "app/same-b.bin", Noise(5000, 999));
  Project p;
  p.folder = dir.path();
  p.product.name = "Fernpad";
  FileSpec f;
  // One entry with a wildcard stands for all 42 files.
  f.content.path = "app/*.bin";
  p.files.push_back(f);
  BuildOptions o = TestOptions();
  o.threads = 1;
  InMemorySetup a = BuildSetupInMemory(p, o);
  o.threads = 16;
  InMemorySetup b = BuildSetupInMemory(p, o);
  EXPECT_TRUE(a.setup == b.setup);
  // File times come from SOURCE_DATE_EPOCH when a file is newer than it.
  Loaded l = Load(a.setup);
  for (size_t i = 0; i < l.package.chunks.size(); ++i) {
    if (l.package.chunks[i].id != uint16_t(F::ChunkId::FileTable)) continue;
    F::FileTableModel t = F::DecodeFileTable(Span(l.payloads[i]));
    // 40 numbered files and the equal pair. There is no uninstaller record, as this project names
    // no uninstaller.
    ASSERT_EQ(t.records.size(), 42u);
    for (const auto& r : t.records) {
      ASSERT_TRUE(r.fileFlags & F::FileFlags::HasFileTimes);
      // The files were written a moment ago and so are newer than the epoch in the options; their
      // own times would change from run to run and are replaced by it.
      EXPECT_EQ(r.times.lastWrite, UnixToFileTime(1700000000));
    }
  }
  // Another moment, another epoch: only the times change.
  o.sourceDateEpoch = 1700000001;
  // Shows that the epoch really reaches the bytes, so the equality above does not come from times
  // being left out.
  EXPECT_FALSE(BuildSetupInMemory(p, o).setup == a.setup);
}

// Files larger than a piece are compressed on all threads, into a spool file
// when the setup is built to disk: the same bytes with one thread and with
// sixteen, in memory and on disk, and verify reads every stream back. The
// files cover zlib over several pieces, bzip2 over several blocks, a bzip2
// block of long runs too large to hold (its worker reads it again), a file
// of one piece, an empty one, external data, and two copies of a file beside
// another file of their size.
TEST(Package, LargeFilesGiveTheSameBytesOnAnyThreadCount) {
  ScratchDir dir("large-files");
  ByteVector mixed;
  // Runs of one letter alternate with noise, giving both parts that shrink well and parts that
  // hardly do. The loop stops at 3240000 bytes, after 24 parts: 12 runs of 120000 and 12 stretches
  // of noise of 150000.
  for (int i = 0; mixed.size() < 3200000; ++i) {
    ByteVector part = i % 2 ? Noise(150000, i) : ByteVector(120000, uint8_t('a' + i));
    mixed.insert(mixed.end(), part.begin(), part.end());
  }
  ByteVector runs(12000000, 0);  // at level 1 a block holds about 5 MB of it
  // Puts a 1 at 0, 700000 and so on up to 11900000, which parts the zeros into 18 long runs.
  for (size_t i = 0; i < runs.size(); i += 700000) runs[i] = 1;
  WriteFile(dir / "app/mixed-zlib.bin", mixed);
  WriteFile(dir / "app/mixed-bzip2.bin", mixed);
  WriteFile(dir / "app/runs-bzip2.bin", runs);
  WriteFile(dir / "app/small.bin", Noise(3000, 5));
  WriteFile(dir / "app/empty.bin", {});
  WriteFile(dir / "app/external.bin", ByteVector(mixed.begin(), mixed.begin() + 1500000));
  WriteFile(dir / "app/copy-a.bin", Noise(40000, 7));
  WriteFile(dir / "app/copy-b.bin", Noise(40000, 7));
  // As long as the two copies but with another seed: equal size must not be enough for two files
  // to share a stream.
  WriteFile(dir / "app/same-size.bin", Noise(40000, 8));
  Project p;
  p.folder = dir.path();
  p.product.name = "Fernpad";
  p.setup.downloadBase = "https://example.invalid/fernpad/";
  // Appends one file entry per call, so the files stand in the project in the order of the calls.
  // Only external.bin is marked as external; the others leave the last argument out.
  auto add = [&](const char* name, Compression method, int level, bool external = false) {
    FileSpec f;
    f.content.path = std::string("app/") + name;
    f.compression = method;
    f.level = level;
    f.external = external;
    p.files.push_back(f);
  };
  add("mixed-zlib.bin", Compression::Zlib, 9);
  add("mixed-bzip2.bin", Compression::Bzip2, 9);
  add("runs-bzip2.bin", Compression::Bzip2, 1);
  add("small.bin", Compression::Zlib, 6);
  add("empty.bin", Compression::Bzip2, 9);
  add("external.bin", Compression::Zlib, 9, true);
  add("copy-a.bin", Compression::Zlib, 9);
  add("copy-b.bin", Compression::Zlib, 9);
  add("same-size.bin", Compression::Zlib, 9);
  BuildOptions o = TestOptions();
  o.threads = 1;
  InMemorySetup one = BuildSetupInMemory(p, o);
  o.threads = 16;
  InMemorySetup sixteen = BuildSetupInMemory(p, o);
  EXPECT_TRUE(one.setup == sixteen.setup);
  // Guards the index in the next line. The external file is compared by itself because its bytes
  // are not part of the setup.
  ASSERT_EQ(one.externalFiles.size(), 1u);
  EXPECT_TRUE(one.externalFiles[0].second == sixteen.externalFiles[0].second);
  // The nine sources add up to 20103000 bytes, while this bound is 4700000, so it cannot be met by
  // storing the large files as they are.
  EXPECT_LT(one.stats.bytesOut, 3200000u + 1500000u) << "the large files were compressed";
  EXPECT_EQ(one.stats.streams, 8u) << "the two copies share one stream, the file of their size does not";

  // The options still say sixteen threads. The result on disk is compared with the one-thread
  // build in memory, which covers both differences at once.
  o.output = dir / "out/setup.exe";
  BuildResult r = BuildSetup(p, o);
  EXPECT_TRUE(ReadFile(r.setupPath) == one.setup) << "spooled to disk as built in memory";
  ASSERT_EQ(r.externalPaths.size(), 1u);
  EXPECT_TRUE(ReadFile(r.externalPaths[0]) == one.externalFiles[0].second);
  EXPECT_FALSE(std::filesystem::exists(dir / "out/setup.exe.data.part")) << "the spool is gone";
  VerifyReport v = VerifySetup(r.setupPath);
  EXPECT_TRUE(v.ok()) << (v.damaged.empty() ? "" : v.damaged[0]);
  // Nine files give nine records, although the two copies share one of the eight streams.
  EXPECT_EQ(v.records, 9u);
}

// A source that no longer is what the scan saw is refused, in every way a
// file is read for compression: whole by its worker, piece by piece, and a
// block of long runs that is read again; the streams before it are whole.
TEST(Package, SourceThatDiffersFromTheScanIsRefused) {
  // The file on disk stays the same throughout. What changes is the size or checksum that the
  // input claims from the scan, which looks the same to the pipeline as a file that changed after
  // it.
  ScratchDir dir("changed");
  ByteVector runs(12000000, 0);
  runs[3000000] = 1;
  struct Case {
    const char* what;
    ByteVector content;
    Compression method;
    int level;
  };
  // The sizes choose the way a file is read: 3000 bytes fit in one piece, 2500000 need several,
  // and the 12000000 bytes of zeros with a single 1 among them make a bzip2 block of long runs.
  std::vector<Case> cases = {{"small", Noise(3000, 1), Compression::Zlib, 9},
                             {"zlib pieces", Noise(2500000, 3), Compression::Zlib, 9},
                             {"bzip2 blocks", Noise(2500000, 4), Compression::Bzip2, 9},
                             {"long runs", runs, Compression::Bzip2, 1}};
  for (const Case& c : cases) {
    for (int change : {-1, 0, 1}) {  // a byte shorter, one byte different, a byte longer
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(change));
      std::string path = dir / "file.bin";
      WriteFile(path, c.content);
      // A stream from memory that has nothing wrong with it. It goes before the refused one to
      // show that the failure does not keep it from being finished.
      StreamInput first;
      first.data = c.content.data();
      first.size = 1000;
      StreamInput in;
      in.method = c.method;
      in.level = c.level;
      in.path = path;
      in.origin.key = "files.source";
      // The sign is turned round: a file that is a byte shorter than expected means an expected
      // size one larger. For 3000 bytes, change -1 claims 3001 and change 1 claims 2999; in that
      // case the addition of a wrapped -1 in unsigned arithmetic subtracts one.
      in.size = c.content.size() + uint64_t(int64_t(-change));
      in.checksum = ContentChecksum(c.content.data(), c.content.size());
      // With the size right, one flipped bit in the expected checksum stands for a byte that
      // differs, so the mismatch can be noticed only from the content.
      if (change == 0) in.checksum ^= 1;
      std::vector<size_t> done;
      PipelineOptions po;
      po.threads = 4;
      po.sink = [](size_t, const uint8_t*, size_t) {};
      po.done = [&](size_t i, uint32_t) { done.push_back(i); };
      try {
        CompressStreamsInOrder({first, in}, po);
        // Does not leave the test, so the list of finished streams is still checked and the
        // remaining cases still run.
        ADD_FAILURE() << "not refused";
      } catch (const ProjectError& e) {
        // The whole message is compared: it must name the project key and the path, so that the
        // user can tell which entry is meant.
        EXPECT_EQ(std::string(e.what()),
                  "key 'files.source': '" + path + "' changed while the setup was built");
      }
      // Stream 0 was reported as done and stream 1 was not, so a refused file never counts as
      // finished.
      EXPECT_EQ(done, std::vector<size_t>{0});
    }
    // A file the scan only measured: its checksum is that of what was compressed.
    StreamInput measured;
    measured.method = c.method;
    measured.level = c.level;
    // The file left by the last round above; each round writes the same content, so it equals
    // c.content.
    measured.path = dir / "file.bin";
    measured.size = c.content.size();
    // Tells the pipeline that there is no checksum to compare with. The one it works out while
    // compressing reaches the caller through the done callback.
    measured.checksumKnown = false;
    uint32_t checksum = 0;
    PipelineOptions po;
    po.sink = [](size_t, const uint8_t*, size_t) {};
    po.done = [&](size_t, uint32_t sum) { checksum = sum; };
    CompressStreamsInOrder({measured}, po);
    EXPECT_EQ(checksum, ContentChecksum(c.content.data(), c.content.size())) << c.what;
  }
}

// Tries both sides of the size limit, an image with a marker of its own, and one too short to
// reach the place where the search for the marker starts.
TEST(Package, RuntimeImageIsChecked) {
  Project p;
  p.product.name = "Fernpad";
  BuildOptions o = TestOptions();
  // The marker has 6 bytes and follows the image, so it takes the bytes 299994 to 299999.
  o.runtimeImage = FakeRuntimeImage(300000 - 6);
  EXPECT_NO_THROW(BuildSetupInMemory(p, o)) << "the marker then ends at byte 299999";
  // One byte more and the marker would end at byte 300000, which is the first size to be refused.
  // It is a BuildError, as the image comes from the build options and not from the project.
  o.runtimeImage = FakeRuntimeImage(300000 - 5);
  EXPECT_THROW(BuildSetupInMemory(p, o), BuildError);
  ByteVector withMarker = FakeRuntimeImage(8000);
  // Bytes 5000 to 5005 of an image of 8000, so the size is fine and the marker alone is the reason
  // for the refusal.
  std::copy(F::kMarker, F::kMarker + 6, withMarker.begin() + 5000);
  o.runtimeImage = withMarker;
  try {
    BuildSetupInMemory(p, o);
    FAIL() << "an image holding the marker must be refused";
  } catch (const BuildError& e) {
    EXPECT_NE(std::string(e.what()).find("already holds the package marker"), std::string::npos) << e.what();
  }
  // A tiny image is padded so the marker lies where the runtime searches.
  o.runtimeImage = ByteVector{'M', 'Z'};
  InMemorySetup s = BuildSetupInMemory(p, o);
  // The image has 2 bytes, yet the marker stands at the start of the search range, so the gap
  // between them was filled.
  EXPECT_EQ(Load(s.setup).package.markerOffset, F::kMarkerSearchStart);
}

// Follows one external file through all places that describe it: its record, its entry among the
// digests, the file's name and its bytes. The record's data offset is the key that ties them
// together.
TEST(Package, ExternalDataFilesCarryTheirDigest) {
  InMemorySetup s = BuildSetupInMemory(RichProject(), TestOptions());
  ASSERT_EQ(s.externalFiles.size(), 1u);
  Loaded l = Load(s.setup);
  F::FileTableModel t;
  F::DataFileDigestsModel d;
  for (size_t i = 0; i < l.package.chunks.size(); ++i) {
    // Keeps the first table that has records, so the second language's table does not replace it.
    if (l.package.chunks[i].id == uint16_t(F::ChunkId::FileTable) && t.records.empty())
      t = F::DecodeFileTable(Span(l.payloads[i]));
    if (l.package.chunks[i].id == uint16_t(F::ChunkId::DataFileDigests))
      d = F::DecodeDataFileDigests(Span(l.payloads[i]));
  }
  const F::FileRecordModel* r = FindRecord(t, u"media\\intro.bin");
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->fileFlags & F::FileFlags::ExternalData);
  EXPECT_GE(r->dataOffset, l.package.dataSize) << "external data lies past the stored data";
  // The name is made from the offset: a record at 512 has its data in 512.bin.
  EXPECT_EQ(s.externalFiles[0].first, std::to_string(r->dataOffset) + ".bin");
  EXPECT_EQ(s.externalFiles[0].second.size(), r->storedSize);
  ASSERT_EQ(d.files.size(), 1u);
  EXPECT_EQ(d.files[0].dataOffset, r->dataOffset);
  // The digest covers the file as stored, compressed, so it can be checked without decoding.
  Sha256Digest want = ComputeSha256(s.externalFiles[0].second.data(), s.externalFiles[0].second.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), d.files[0].digest.begin()));
  // Needs intro.bin to be the sixth file of RichProject. The project is built anew here and lives
  // until the end of this expression.
  EXPECT_EQ(DecodeStream(s.externalFiles[0].second.data(), s.externalFiles[0].second.size()),
            *RichProject().files[5].content.bytes);
  // Names follow the runtime's "%d" of the low 32 bits.
  EXPECT_EQ(ExternalDataFileName(512), "512.bin");
  // The low 32 bits are read as a signed number, so an offset with the top bit set gives a
  // negative name.
  EXPECT_EQ(ExternalDataFileName(0x80000000ull), "-2147483648.bin");
  // The bits above the low 32 are dropped, which leaves 5.
  EXPECT_EQ(ExternalDataFileName(0x100000005ull), "5.bin");
}

TEST(Package, SinglePageSettingsAreStoredPlain) {
  Project p;
  p.product.name = "Fernpad";
  LanguageSpec en, de;
  en.id = "en";
  de.id = "de";
  p.languages = {en, de};
  // The language is given by id; since de comes second in the list, it is stored as index 1.
  p.setup.singlePage = SinglePageSpec{3, "de", {}};
  InMemorySetup s = BuildSetupInMemory(p, TestOptions());
  Loaded l = Load(s.setup);
  bool found = false;
  for (size_t i = 0; i < l.package.chunks.size(); ++i) {
    if (l.package.chunks[i].id != uint16_t(F::ChunkId::SinglePageSettings)) continue;
    found = true;
    // No flag at all is set, so the body in the package is already the plain settings.
    EXPECT_EQ(l.package.chunks[i].flags, 0);
    // The last argument is the number of languages in the project, against which the language
    // index can be checked.
    EXPECT_TRUE(F::ValidateSinglePageSettings(l.payloads[i].data(), l.payloads[i].size(), 2).ok());
    F::SinglePageSettings m = F::LoadSinglePageSettings(l.payloads[i].data());
    EXPECT_EQ(m.fixedPage, 3);
    EXPECT_EQ(m.languageIndex, 1);
  }
  // Without this the test would pass on a package that has no such chunk, as the loop would check
  // nothing.
  EXPECT_TRUE(found);
}

// Reads the built setup with the inspector instead of the format decoders, and compares names
// where the first test compares bits.
TEST(Package, InspectNamesFlagsAndUnscramblesEntries) {
  InMemorySetup s = BuildSetupInMemory(RichProject(), TestOptions());
  std::vector<std::string> errors;
  Json j = InspectSetup(ReadSetupBytes(s.setup, "setup.exe"), &errors);
  // The message is put together only when the check fails, which means the list is not empty and
  // front() is valid.
  EXPECT_TRUE(errors.empty()) << errors.front();
  const Json* header = j.Find("header");
  ASSERT_NE(header, nullptr);
  std::string dump = header->Find("flags")->Dump(0);
  // The same three flags as in the first test, in the order the inspector lists them.
  EXPECT_EQ(dump, R"(["FullScreenBackdrop","BackdropGradient","RemovePreviousVersion"])");
  const Json& langs = *j.Find("languages");
  ASSERT_EQ(langs.items().size(), 2u);
  const Json& de = langs.items()[1];
  EXPECT_EQ(de.Find("block")->Find("display_name")->str(), "Deutsch");
  EXPECT_EQ(de.Find("block")->Find("pages")->Dump(0),
            R"(["welcome","licence","folder-and-components","ready","progress","finish"])");
  const Json& reg = *de.Find("registry");
  ASSERT_EQ(reg.items().size(), 3u);
  EXPECT_EQ(reg.items()[0].Find("key")->str(), "Software\\Quillfern Test\\Fernpad");
  EXPECT_EQ(reg.items()[1].Find("flags")->Dump(0), R"(["Dword"])");
  EXPECT_EQ(de.Find("text_edits")->items()[0].Find("flags")->Dump(0), R"(["Append","EnsureLineBreak"])");
  bool sawFont = false;
  for (const Json& f : de.Find("files")->items()) {
    if (f.Find("name")->str() != "fernsans.ttf") continue;
    sawFont = true;
    EXPECT_EQ(f.Find("destination")->str(), "fonts");
    EXPECT_EQ(f.Find("file_flags")->Dump(0),
              R"(["KeepAtUninstall","os:nt4","os:win2000","os:winxp","os:vista","os:win7"])");
  }
  EXPECT_TRUE(sawFont);
  // A lower bound, so a further control on the licence page does not break the test.
  EXPECT_EQ(j.Find("layouts")->Find("licence")->Find("controls")->items().size() >= 4, true);
  EXPECT_EQ(j.Find("data")->Find("external_files")->items().size(), 1u);
  // The text form carries the same.
  std::string text = InspectText(j);
  EXPECT_NE(text.find("flags: [FullScreenBackdrop, BackdropGradient, RemovePreviousVersion]"),
            std::string::npos);
}

// An [uninstaller] without a program carries qfuninst.exe: its image from the
// build options, its texts in each language with that language's product
// name, and the removal items as every language's uninstall data.
TEST(Package, BuiltInUninstallerCarriesItsTextsAndRemovalItems) {
  ScratchDir dir("builtin-uninstaller");
  WriteText(dir / "a.txt", "a");
  // The literal is raw, so C++ leaves the backslashes alone, but TOML still reads two of them as
  // one. The folder passed at the end is where a.txt is looked for.
  Project p = LoadProjectText(R"TOML(
[product]
name = { all = "Fernpad", de = "Fernpad DE" }
[[languages]]
id = "en"
[[languages]]
id = "de"
[[files]]
source = "a.txt"
[uninstaller]
remove_registry = [ { root = "HKCU", key = "Software\\Maker\\Fernpad\\" },
                    { key = "Software\\Maker\\Shared", name = "Fernpad" } ]
remove_files = [ "*.bak", "logs\\*.log" ]
)TOML",
                              "project.toml", dir.path());
  BuildOptions o = TestOptions();
  // The bytes need not be a working program, as the test asks only that they are carried
  // unchanged.
  o.uninstallerImage = Bytes("MZ the uninstaller");
  InMemorySetup s = BuildSetupInMemory(p, o);
  Loaded l = Load(s.setup);
  ByteVector data = DataStream(s, l);

  std::vector<std::vector<std::u16string>> texts;  // per language
  std::vector<std::vector<F::LogChunkModel>> removal;
  bool image = false;
  for (size_t i = 0; i < l.package.chunks.size(); ++i) {
    auto id = F::ChunkId(l.package.chunks[i].id);
    if (id == F::ChunkId::UninstallerProgram) image = l.payloads[i] == *o.uninstallerImage;
    if (id == F::ChunkId::UninstallData) removal.push_back(F::DecodeUninstallData(Span(l.payloads[i])));
    if (id == F::ChunkId::FileTable) {
      const F::FileTableModel table = F::DecodeFileTable(Span(l.payloads[i]));
      // The uninstaller's record comes first in the table. at() throws on an empty table, where
      // plain indexing would be undefined.
      const F::FileRecordModel& r = table.records.at(0);
      ASSERT_TRUE(r.kindBits & F::RecordKind::Uninstaller);
      // The texts lie in the file data and not in a chunk: the record leads to a stream, the
      // stream decodes to a list with one entry, and that entry holds the language's texts.
      ByteVector stream = DecodeStream(data.data() + r.dataOffset, r.storedSize);
      auto chunks = F::DecodeUninstallerData(Span(stream));
      ASSERT_EQ(chunks.size(), 1u);
      texts.push_back(F::DecodeUninstallerTexts(chunks[0]));
    }
  }
  EXPECT_TRUE(image);
  ASSERT_EQ(texts.size(), 2u);
  ASSERT_EQ(texts[0].size(), size_t(F::UninstallTextCount));
  EXPECT_EQ(texts[0][F::UninstallTitle], u"Fernpad Uninstall");
  EXPECT_EQ(texts[1][F::UninstallTitle], u"Fernpad DE deinstallieren");
  // The placeholder must still be in the stored text, to be filled in when the message is shown.
  EXPECT_NE(texts[0][F::UninstallInUse].find(u"%s"), std::u16string::npos);

  ASSERT_EQ(removal.size(), 2u);
  EXPECT_EQ(removal[0], removal[1]);
  std::vector<F::RemovalItemModel> items;
  for (const auto& c : removal[0]) items.push_back(F::DecodeRemovalItem(c));
  // Four items in the project become five: the registry item without a root is written twice. The
  // order is kept, so the registry items are 0 to 2 and the file patterns 3 and 4.
  ASSERT_EQ(items.size(), 5u) << "HKLM-or-HKCU stands for both roots";
  // The backslash at the end of the project's key is gone. No name was given, so the item stands
  // for the key and not for a value in it.
  EXPECT_EQ(*items[0].registry, (F::RemoveRegistryModel{F::UninstallRootCurrentUser, u"Software\\Maker\\Fernpad"}));
  // Here a name was given, so the item carries it and is marked as meaning one value. The machine
  // root comes first and the current user's next.
  EXPECT_EQ(*items[1].registry,
            (F::RemoveRegistryModel{F::UninstallRootMachine, u"Software\\Maker\\Shared", true, u"Fernpad"}));
  EXPECT_EQ(items[2].registry->root, F::UninstallRootCurrentUser);
  // A pattern without a folder gets the folder "."; the next one is split at its last backslash,
  // so logs\*.log becomes the folder .\logs and the pattern *.log.
  EXPECT_EQ(*items[3].files, (F::RemoveFilesModel{u".", u"*.bak"}));
  EXPECT_EQ(*items[4].files, (F::RemoveFilesModel{u".\\logs", u"*.log"}));

  // Without an image to carry, the build names what is missing.
  try {
    // Fresh options, which unlike o carry no uninstaller image.
    BuildSetupInMemory(p, TestOptions());
    ADD_FAILURE() << "built without qfuninst.exe";
  } catch (const BuildError& e) {
    EXPECT_NE(std::string(e.what()).find("--uninstaller"), std::string::npos) << e.what();
  }
}

// A project that sets no look gets the default pictures (bitmap 1 for the
// left panel, 2 for the banners) and the larger titles; a project's own
// bitmaps take the pictures' numbers, and a page with the project's own
// layout keeps its title as written.
TEST(Package, TheDefaultLookBringsItsPicturesAndLargerTitles) {
  ScratchDir dir("default-look");
  WriteText(dir / "app/fernpad.exe", "program");
  WriteFile(dir / "one.bmp", BmpFile(8, 4));
  const std::string base = "[product]\nname = \"Fernpad\"\n\n[[files]]\nsource = \"app/fernpad.exe\"\n";
  struct Built {
    F::SetupHeaderModel header;
    F::PageBitmapsModel bitmaps;
    F::LanguageBlockModel block;
  };
  // Runs the whole way from TOML text to a package and back, and keeps the decoded chunks that the
  // look touches. The projects here have one language, so a single block is enough.
  auto build = [&](const std::string& toml) {
    Loaded l = Load(BuildSetupInMemory(LoadProjectText(toml, "project.toml", dir.path()), TestOptions()).setup);
    Built b;
    for (size_t i = 0; i < l.package.chunks.size(); ++i) {
      auto id = F::ChunkId(l.package.chunks[i].id);
      if (id == F::ChunkId::SetupHeader) b.header = F::DecodeSetupHeader(Span(l.payloads[i]));
      if (id == F::ChunkId::PageBitmaps)
        b.bitmaps = F::DecodePageBitmaps(F::ByteView(l.payloads[i].data(), l.payloads[i].size()));
      if (id == F::ChunkId::LanguageBlock) b.block = F::DecodeLanguageBlock(Span(l.payloads[i]));
    }
    return b;
  };
  // Reads width and height at offsets 4 and 8, where a BITMAPINFOHEADER has them. The stored
  // bitmaps thus begin with that header and not with the header of a BMP file.
  auto size = [](const ByteVector& dib) { return std::pair(F::LoadU32(&dib[4]), F::LoadU32(&dib[8])); };
  // A page's title is the first text of the message group with the page's number.
  auto title = [](const Built& b, int group) { return (*b.block.messageGroups[size_t(group)])[0]; };

  Built plain = build(base);
  ASSERT_EQ(plain.bitmaps.Bitmaps.size(), 2u);
  EXPECT_EQ(size(plain.bitmaps.Bitmaps[0]), std::pair(200u, 400u));
  EXPECT_EQ(size(plain.bitmaps.Bitmaps[1]), std::pair(52u, 48u));
  // Bitmap numbers start at 1, so number 1 is Bitmaps[0], and 0 means no picture.
  EXPECT_EQ(plain.header.pageLayouts[0]->LeftPanelBitmap, 1u);
  EXPECT_EQ(plain.header.pageLayouts[3]->BannerBitmap, 2u);
  EXPECT_EQ(plain.header.wizardWidth, 600);
  EXPECT_EQ(plain.header.wizardHeight, 448);
  EXPECT_EQ(title(plain, 0), u"<b><fontsize=14>Welcome to Fernpad Setup</font></b>");
  // Inner pages get size 12, while the welcome and finish pages get 14.
  EXPECT_EQ(title(plain, 3), u"<b><fontsize=12>Install Folder</font></b>");
  EXPECT_EQ(title(plain, 7), u"Fernpad Setup") << "the general texts are not page titles";

  // The base text goes last, as it opens its own tables; the keys before it belong to [setup] and
  // [layouts.welcome]. Setting a banner height is enough to make the welcome layout the project's
  // own.
  Built own = build("[setup]\npage_bitmaps = [\"one.bmp\"]\n\n[layouts.welcome]\nbanner_height = 60\n\n" + base);
  // One bitmap of the project replaces both default pictures, not just the one with its number.
  ASSERT_EQ(own.bitmaps.Bitmaps.size(), 1u);
  EXPECT_EQ(size(own.bitmaps.Bitmaps[0]), std::pair(8u, 4u));
  EXPECT_EQ(own.header.pageLayouts[6]->LeftPanelBitmap, 1u) << "the project's bitmap 1 in the panel";
  EXPECT_EQ(own.header.pageLayouts[3]->BannerBitmap, 0u) << "no bitmap 2: no banner picture";
  EXPECT_EQ(own.header.pageLayouts[0]->BannerHeight, 60);
  EXPECT_EQ(title(own, 0), u"Welcome to Fernpad Setup");
  // The finish page has no layout of its own in this project, so its title is still marked up,
  // unlike the welcome title above.
  EXPECT_EQ(title(own, 6), u"<b><fontsize=14>Setup Finished</font></b>");

  // Titles that the window caption shows too stay plain.
  Built caption = build("[setup]\ntitle_in_caption = true\n\n" + base);
  EXPECT_EQ(title(caption, 3), u"Install Folder");
}

// The extras chunk carries the finish page's titles after a failure and a
// cancel in each language's words, marked up like the page's own title (a
// language that gives the finish page a title of its own keeps it for every
// outcome), and the folder rules' texts with the product's name; undo is on
// unless rollback = false; extras = false leaves the chunk out.
TEST(Package, ExtrasCarryTheFinishTitlesOfEachLanguage) {
  ScratchDir dir("extras");
  WriteText(dir / "app/fernpad.exe", "program");
  const std::string files = "[[files]]\nsource = \"app/fernpad.exe\"\n";
  // Gives the decoded chunk, or nothing if the package has none. The return type is spelled out
  // because the two returns differ in type.
  auto extras = [&](const std::string& toml) -> std::optional<F::SetupExtrasModel> {
    Loaded l = Load(BuildSetupInMemory(LoadProjectText(toml, "project.toml", dir.path()), TestOptions()).setup);
    for (size_t i = 0; i < l.package.chunks.size(); ++i)
      if (F::ChunkId(l.package.chunks[i].id) == F::ChunkId::SetupExtras) {
        EXPECT_TRUE(F::ValidateSetupExtras(l.payloads[i].data(), l.payloads[i].size()).ok());
        return F::DecodeSetupExtras(Span(l.payloads[i]));
      }
    return std::nullopt;
  };
  // In TOML the messages table belongs to the last [[languages]] entry before it, so only French
  // gets its own text. "6/0" is text 0 of group 6, the finish page's title.
  const std::string languages =
      "[product]\nname = \"Fernpad\"\n\n[[languages]]\nid = \"en\"\n\n[[languages]]\nid = \"de\"\n\n"
      "[[languages]]\nid = \"fr\"\n[languages.messages]\n\"6/0\" = \"Fini\"\n\n";
  std::optional<F::SetupExtrasModel> m = extras(languages + files);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->languages.size(), 3u);
  // Looks a text up by its id. A text that is not there comes back as "(none)", which keeps it
  // apart from one that is there but empty.
  auto text = [&](size_t language, uint16_t id) -> std::u16string {
    for (const auto& [found, t] : m->languages[language].texts)
      if (found == id) return t;
    return u"(none)";
  };
  // The entries are numbered 0, 1, 2 in the order of the project's languages, so the position in
  // the list can be used as the language's index below.
  for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(m->languages[i].language, i);
  EXPECT_EQ(text(0, F::ExtraFailureTitle), u"<b><fontsize=14>Setup Failed</font></b>");
  EXPECT_EQ(text(0, F::ExtraCancelledTitle), u"<b><fontsize=14>Setup Cancelled</font></b>");
  EXPECT_EQ(text(1, F::ExtraFailureTitle), u"<b><fontsize=14>Setup fehlgeschlagen</font></b>");
  EXPECT_EQ(text(2, F::ExtraFailureTitle), u"(none)") << "French has its own finish title";
  EXPECT_EQ(text(2, F::ExtraCancelledTitle), u"(none)");
  EXPECT_NE(text(2, F::ExtraFolderNotFull).find(u"C:\\Program Files\\Fernpad"), std::u16string::npos)
      << "the product's name in the example folder";
  // Compared as an optional, so the settings must be present and hold the undo bit and no other.
  EXPECT_EQ(m->settings, std::optional<uint32_t>(F::ExtrasSetting::Undo));
  std::optional<F::SetupExtrasModel> noUndo = extras("[setup]\nrollback = false\n\n" + languages + files);
  ASSERT_TRUE(noUndo);
  // Turning undo off writes settings of 0; it does not leave them out, which would give an empty
  // optional and fail here.
  EXPECT_EQ(noUndo->settings, std::optional<uint32_t>(0u));

  EXPECT_FALSE(extras("[setup]\nextras = false\n\n" + languages + files));
}

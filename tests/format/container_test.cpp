// The package container: marker window edges, the chunk walk over whole and
// damaged packages, the data area rule, and the SinglePageSettings body.
#include "format/container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "format/container_write.h"

namespace qf::format {
namespace {

// A file of `size` bytes of 0xCC with the marker at `at` (when it fits).
Bytes FileWithMarkerAt(size_t size, size_t at) {
  Bytes f(size, 0xCC);
  for (size_t i = 0; i < kMarkerSize && at + i < size; ++i) f[at + i] = kMarker[i];
  return f;
}

int64_t Find(const Bytes& f) {
  if (f.size() <= kReservedOffset) return -1;
  return FindMarkerInWindow(f.data() + kReservedOffset, f.size() - kReservedOffset);
}

TEST(Marker, SearchWindowEdges) {
  struct Case {
    size_t at;
    bool found;
  } cases[] = {
      {1012, false},    // in the reserved bytes
      {1016, false},    // starts in the reserved bytes
      {1020, true},     // first searched position
      {299994, true},   // its six bytes end at offset 299999
      {299995, false},  // would end past the window
      {400000, false},  // far behind the window
  };
  for (const Case& c : cases) {
    Bytes f = FileWithMarkerAt(420000, c.at);
    EXPECT_EQ(Find(f), c.found ? int64_t(c.at) : -1) << "marker at " << c.at;
  }
}

TEST(Marker, ShortFilesAndFirstMarkerWins) {
  // A marker cut by the end of the file is not found; a complete one is.
  EXPECT_EQ(Find(FileWithMarkerAt(2000, 1996)), -1);
  EXPECT_EQ(Find(FileWithMarkerAt(2000, 1994)), 1994);
  Bytes f = FileWithMarkerAt(5000, 3000);
  std::memcpy(f.data() + 1500, kMarker, kMarkerSize);
  EXPECT_EQ(Find(f), 1500);
}

// Runtime image, marker, a few chunks and the file data area.
struct SamplePackage {
  Bytes file;
  size_t dataArea = 0;
};

SamplePackage BuildSample() {
  SamplePackage s;
  s.file.assign(1100, 0xCC);
  AppendMarker(s.file);
  AppendChunk(s.file, ChunkId::SetupHeader, Bytes{1, 2, 3});
  AppendCompressedChunk(s.file, ChunkId::LanguageBlock, 500, Bytes{1, 0x78, 0x9C, 0xAA});
  AppendChunk(s.file, ChunkId::FileTable, Bytes{});  // empty bodies are skipped, not looked at
  AppendChunkHeader(s.file, 0x2222, 0, 2);           // unknown ids are skipped
  PutU16(s.file, 0xBEEF);
  AppendFileDataArea(s.file, 5);
  s.dataArea = s.file.size();
  PutBytes(s.file, "DATA!", 5);
  return s;
}

TEST(Package, DecodesChunksInOrderAndTheDataArea) {
  SamplePackage s = BuildSample();
  PackageModel p = DecodePackage(s.file);
  EXPECT_EQ(p.markerOffset, 1100u);
  ASSERT_EQ(p.chunks.size(), 4u);
  EXPECT_EQ(p.chunks[0], (ChunkModel{0x1435, 0, Bytes{1, 2, 3}}));
  EXPECT_EQ(p.chunks[1].id, 0x143E);
  EXPECT_EQ(p.chunks[1].flags, ChunkFlags::Compressed);
  CompressedBodyModel body = DecodeCompressedBody(p.chunks[1].body);
  EXPECT_EQ(body.payloadSize, 500u);
  EXPECT_EQ(body.stream, (Bytes{1, 0x78, 0x9C, 0xAA}));
  EXPECT_TRUE(p.chunks[2].body.empty());
  EXPECT_EQ(p.chunks[3].id, 0x2222);
  EXPECT_EQ(p.dataAreaPosition, s.dataArea - kDataSizeFieldSize);
  EXPECT_EQ(p.dataSize, 5u);
  EXPECT_TRUE(DataAreaFits(p.dataAreaPosition, p.dataSize, s.file.size()));
  EXPECT_FALSE(DataAreaFits(p.dataAreaPosition, p.dataSize, s.file.size() - 1));  // a cut download
}

TEST(Package, DamagedPackagesAreRefusedWithTheirReason) {
  SamplePackage s = BuildSample();
  const size_t first = 1100 + kMarkerSize;
  struct Case {
    const char* what;
    Bytes file;
    const char* reason;
  };
  Bytes longBody = s.file;
  PatchU32(longBody, first + 4, 1u << 30);  // SetupHeader length far past the end
  Bytes cutHeader(s.file.begin(), s.file.begin() + first + kChunkHeaderSize + 3 + 5);
  Bytes noDataArea(s.file.begin(), s.file.begin() + s.dataArea - kDataSizeFieldSize - kChunkHeaderSize);
  Bytes cutDataSize(s.file.begin(), s.file.begin() + s.dataArea - 3);
  Bytes noMarker(s.file.begin(), s.file.begin() + 1100);
  Case cases[] = {
      {"body past the end", longBody, "runs past the end"},
      {"header cut short", cutHeader, "header is cut short"},
      {"no FileDataArea", noDataArea, "without a FileDataArea"},
      {"dataSize cut short", cutDataSize, "dataSize is cut short"},
      {"no marker", noMarker, "no package marker"},
  };
  for (const Case& c : cases) {
    try {
      DecodePackage(c.file);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
    }
  }
  // The walk names the chunk at which it stopped.
  try {
    DecodePackage(longBody);
  } catch (const FormatError& e) {
    EXPECT_NE(std::string(e.what()).find("SetupHeader (0x1435)"), std::string::npos) << e.what();
  }
}

TEST(Package, DataAreaRuleDoesNotWrap) {
  const uint64_t kMax = std::numeric_limits<uint64_t>::max();
  EXPECT_TRUE(DataAreaFits(100, 0, 108));
  EXPECT_FALSE(DataAreaFits(100, 0, 107));           // no room for dataSize
  EXPECT_FALSE(DataAreaFits(100, kMax - 50, 1000));  // 100 + 8 + dataSize wraps to a small number
  EXPECT_FALSE(DataAreaFits(2000, 0, 1000));
}

TEST(Chunks, CatalogueNamesForMessages) {
  EXPECT_EQ(ChunkLabel(0x143A), "FileTable (0x143A)");
  EXPECT_EQ(ChunkLabel(0x1448), "DataFileDigests (0x1448)");
  EXPECT_EQ(ChunkLabel(0x143C), "chunk 0x143C");
  EXPECT_EQ(ChunkKindOf(0x1448), ChunkKind::Single);  // older readers skip it as unknown
  EXPECT_EQ(ChunkKindOf(0x1447), ChunkKind::PerLanguage);
  EXPECT_EQ(ChunkKindOf(0x1234), ChunkKind::Unknown);
}

TEST(SinglePageSettings, RoundTripAndChecks) {
  SinglePageSettingsModel m{5, 2};
  Bytes b = EncodeSinglePageSettings(m);
  EXPECT_EQ(b, (Bytes{5, 0, 2, 0}));
  EXPECT_EQ(DecodeSinglePageSettings(b), m);

  struct Case {
    Bytes body;
    unsigned languages;
    bool ok;
  } cases[] = {
      {{0xFF, 0xFF, 0, 0}, 1, true},                             // no fixed page
      {{14, 0, 0, 0}, 1, true},      {{15, 0, 0, 0}, 1, false},  // not a page type
      {{0, 0, 2, 0}, 3, true},       {{0, 0, 3, 0}, 3, false},   // language index not below the count
      {{0, 0, 0}, 1, false},                                     // cut short
  };
  for (const Case& c : cases)
    EXPECT_EQ(ValidateSinglePageSettings(c.body.data(), c.body.size(), c.languages).ok(), c.ok)
        << int(c.body[0]) << " " << c.languages;
}

TEST(Volumes, ContinuationNames) {
  EXPECT_EQ(VolumeFileName(u"C:\\dist\\setup.exe", 1), u"C:\\dist\\setup.D01");
  EXPECT_EQ(VolumeFileName(u"C:\\dist.v2\\setup", 12), u"C:\\dist.v2\\setup.D12");  // no extension: appended
  EXPECT_EQ(VolumeFileName(u"out/setup.exe", 100), u"out/setup.D100");
}

}  // namespace
}  // namespace qf::format

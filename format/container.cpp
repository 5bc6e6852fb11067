// The package container: marker search, chunk headers, the catalogue, the
// in-memory chunk walk, the file data area rule, and the SinglePageSettings
// body.
#include "format/container.h"

#include "format/header.h"

namespace qf::format {

// The runtime's own image must not hold the six marker bytes, or the search
// would find the program instead of its package. So the reader never keeps
// them as an array: it compares two little-endian words whose values appear
// only as separate instruction operands.
static constexpr uint32_t kMarkerHead = 0x54677777;  // "wwgT"
static constexpr uint16_t kMarkerTail = 0x4829;      // ")H"
static_assert(kMarkerHead == (uint32_t(kMarker[0]) | uint32_t(kMarker[1]) << 8 | uint32_t(kMarker[2]) << 16 |
                              uint32_t(kMarker[3]) << 24),
              "marker head");
static_assert(kMarkerTail == (uint16_t(kMarker[4]) | uint16_t(kMarker[5]) << 8), "marker tail");

int64_t FindMarkerInWindow(const uint8_t* window, size_t size) {
  size_t n = size < kMarkerReadSize ? size : kMarkerReadSize;
  // The search starts 8 bytes into the window, past the reserved bytes, and
  // all six marker bytes must lie within what was read.
  for (size_t i = kReservedSize; i + kMarkerSize <= n; ++i) {
    if (LoadU32(window + i) != kMarkerHead) continue;
    if (LoadU16(window + i + 4) == kMarkerTail) return int64_t(kReservedOffset) + int64_t(i);
  }
  return -1;
}

ChunkHeader LoadChunkHeader(const uint8_t* p) {
  ChunkHeader h;
  h.id = LoadU16(p);
  h.flags = LoadU16(p + 2);
  h.length = LoadU64(p + 4);
  return h;
}

namespace {

struct CatalogueEntry {
  uint16_t id;
  const char* name;
  ChunkKind kind;
};

constexpr CatalogueEntry kCatalogue[] = {
    {0x1435, "SetupHeader", ChunkKind::Single},          {0x1436, "PageBitmaps", ChunkKind::Single},
    {0x1437, "BackdropBitmap", ChunkKind::Several},      {0x1438, "BackdropTitle", ChunkKind::Single},
    {0x1439, "ExtensionLibrary", ChunkKind::Single},     {0x143A, "FileTable", ChunkKind::PerLanguage},
    {0x143B, "SinglePageSettings", ChunkKind::Single},   {0x143D, "BackdropTitleStyle", ChunkKind::Single},
    {0x143E, "LanguageBlock", ChunkKind::OpensLanguage}, {0x143F, "UninstallerProgram", ChunkKind::Single},
    {0x1440, "IniEntries", ChunkKind::PerLanguage},      {0x1441, "RegistryEntries", ChunkKind::PerLanguage},
    {0x1442, "TextFileEdits", ChunkKind::PerLanguage},   {0x1444, "BackdropSizes", ChunkKind::Single},
    {0x1445, "UninstallData", ChunkKind::PerLanguage},   {0x1446, "ExtensionData", ChunkKind::Single},
    {0x1447, "ComponentTree", ChunkKind::PerLanguage},   {0x1448, "DataFileDigests", ChunkKind::Single},
    {0x1449, "SetupExtras", ChunkKind::Single},          {0x7F7F, "FileDataArea", ChunkKind::Last},
};

const CatalogueEntry* FindEntry(uint16_t id) {
  for (const CatalogueEntry& e : kCatalogue)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace

const char* ChunkName(uint16_t id) {
  const CatalogueEntry* e = FindEntry(id);
  return e ? e->name : nullptr;
}

ChunkKind ChunkKindOf(uint16_t id) {
  const CatalogueEntry* e = FindEntry(id);
  return e ? e->kind : ChunkKind::Unknown;
}

bool ChunkWalk::Next(ChunkHeader* header, size_t* bodyOffset) {
  if (ended || fault) return false;
  if (pos > size || size - pos < kChunkHeaderSize) {
    fault = pos == size ? "the chunks end without a FileDataArea chunk" : "a chunk header is cut short";
    return false;
  }
  *header = LoadChunkHeader(data + pos);
  *bodyOffset = pos + kChunkHeaderSize;
  if (header->id == uint16_t(ChunkId::FileDataArea)) {
    // Its own length is not used: dataSize and the file data follow.
    ended = true;
    return true;
  }
  if (header->length > uint64_t(size - *bodyOffset)) {
    fault = "a chunk body runs past the end of the package";
    return false;
  }
  pos = *bodyOffset + size_t(header->length);
  return true;
}

bool DataAreaFits(uint64_t dataAreaPosition, uint64_t dataSize, uint64_t fileSize) {
  if (dataAreaPosition > fileSize) return false;
  uint64_t rest = fileSize - dataAreaPosition;
  if (rest < kDataSizeFieldSize) return false;
  return dataSize <= rest - kDataSizeFieldSize;
}

size_t FormatVolumeExtension(uint32_t volume, char16_t (&out)[kVolumeExtensionUnits]) {
  char16_t digits[10];
  size_t n = 0;
  do {
    digits[n++] = char16_t(u'0' + volume % 10);
    volume /= 10;
  } while (volume);
  if (n < 2) digits[n++] = u'0';
  size_t k = 0;
  out[k++] = u'.';
  out[k++] = u'D';
  while (n) out[k++] = digits[--n];
  out[k] = 0;
  return k;
}

Validation ValidateSinglePageSettings(const uint8_t* body, size_t size, unsigned languageCount) {
  if (size < kSinglePageSettingsSize)
    return Fault("SinglePageSettings body is shorter than its two fields", 0);
  SinglePageSettings s = LoadSinglePageSettings(body);
  if (s.fixedPage != kNoFixedPage && s.fixedPage > kMaxPageType)
    return Fault("SinglePageSettings fixedPage is not a page type", 0);
  if (s.languageIndex >= languageCount)
    return Fault("SinglePageSettings language index is not below the number of languages", 2);
  return Sound();
}

SinglePageSettings LoadSinglePageSettings(const uint8_t* body) {
  SinglePageSettings s;
  s.fixedPage = LoadU16(body);
  s.languageIndex = LoadU16(body + 2);
  return s;
}

}  // namespace qf::format

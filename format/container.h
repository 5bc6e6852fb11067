// The package container: where the package sits in the setup file (the
// marker and its search window), the 12-byte ChunkHeader, the catalogue of
// chunk ids, the encoding of a chunk body, the FileDataArea that ends the
// chunk sequence, and the small bodies the container defines itself
// (SinglePageSettings; BackdropSizes belongs to the backdrop chunks,
// backdrop.h). Plain C++ for the runtime.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/bytes.h"

namespace qf::format {

// --- Where the package starts -------------------------------------------

// The marker: "ww" followed by "gT)H". The first chunk header follows it.
inline constexpr uint8_t kMarker[6] = {0x77, 0x77, 0x67, 0x54, 0x29, 0x48};
inline constexpr size_t kMarkerSize = 6;
// Bytes 1012..1019 of the file are kept for the integrity mechanism and are
// never searched for the marker.
inline constexpr uint32_t kReservedOffset = 1012;
inline constexpr uint32_t kReservedSize = 8;
// The search reads at most kMarkerReadSize bytes from kReservedOffset on and
// looks for the marker from kMarkerSearchStart on, all six bytes inside what
// was read: the marker lies within file bytes 1020..299999.
inline constexpr uint32_t kMarkerSearchStart = kReservedOffset + kReservedSize;  // 1020
inline constexpr uint32_t kMarkerReadSize = 298988;                              // 0x48FEC
inline constexpr uint32_t kMarkerWindowEnd = kReservedOffset + kMarkerReadSize;  // 300000, exclusive

// Looks for the marker in `window`, the bytes read from file offset
// kReservedOffset on (at most kMarkerReadSize of them are looked at). Answers
// the file offset of the first marker, or -1 when there is none.
int64_t FindMarkerInWindow(const uint8_t* window, size_t size);

// --- Chunks --------------------------------------------------------------

// ChunkHeader: 12 bytes, little-endian.
inline constexpr size_t kChunkHeaderSize = 12;
struct ChunkHeader {
  uint16_t id = 0;      // chunk kind (ChunkId)
  uint16_t flags = 0;   // ChunkFlags; only Compressed is read by the loader
  uint64_t length = 0;  // body bytes after the header; the next header follows them
};
// Reads a header from 12 bytes.
ChunkHeader LoadChunkHeader(const uint8_t* p);

namespace ChunkFlags {
enum : uint16_t {
  Compressed = 0x1,   // the body is a u32 payload size followed by a compressed stream
  LogComplete = 0x2,  // on the 0x7F7F trailer of an uninstall log: the log section group is complete
};
}

// A compressed body: u32 payload size, then a compressed stream of
// `length` - 4 bytes (method byte first). The payload decompresses to at most
// the announced size; the loader allocates exactly that size.
inline constexpr size_t kCompressedBodyPrefix = 4;

// The catalogue of chunk ids.
enum class ChunkId : uint16_t {
  SetupHeader = 0x1435,         // single: settings of the setup
  PageBitmaps = 0x1436,         // single: bitmaps of the page layouts
  BackdropBitmap = 0x1437,      // several: one bitmap file image per screen size in BackdropSizes
  BackdropTitle = 0x1438,       // single: zero-terminated UTF-16 title of the backdrop
  ExtensionLibrary = 0x1439,    // single: 4-byte check word and the extension DLL image
  FileTable = 0x143A,           // per language: the file records
  SinglePageSettings = 0x143B,  // single: fixedPage and language index, read uncompressed
  Ignored143C = 0x143C,         // carries nothing this program uses; skipped
  BackdropTitleStyle = 0x143D,  // single: the look of the backdrop title
  LanguageBlock = 0x143E,       // opens a language: texts, messages, page sequence
  UninstallerProgram = 0x143F,  // single: the uninstaller's program image
  IniEntries = 0x1440,          // per language, scrambled
  RegistryEntries = 0x1441,     // per language, scrambled
  TextFileEdits = 0x1442,       // per language, scrambled
  BackdropSizes = 0x1444,       // single: chooses the BackdropBitmap to load
  UninstallData = 0x1445,       // per language: removal data appended to the uninstall log
  ExtensionData = 0x1446,       // single: handed to the extension library untouched
  ComponentTree = 0x1447,       // per language: the components
  DataFileDigests = 0x1448,     // single: SHA-256 of each external data file; older readers skip it
  SetupExtras = 0x1449,         // single: what Quillfern Setup adds to the format, and its texts (extras.h)
  FileDataArea = 0x7F7F,        // last: dataSize and the file data follow its header
};

// How the loader files a chunk of each kind.
enum class ChunkKind : uint8_t {
  Unknown,        // not in the catalogue: skipped
  Single,         // once per package
  Several,        // several, one of which is chosen (BackdropBitmap)
  PerLanguage,    // belongs to the LanguageBlock read most recently
  OpensLanguage,  // LanguageBlock
  Last,           // FileDataArea
};

// The catalogue name of an id ("FileTable"), or null for an unknown id.
const char* ChunkName(uint16_t id);
ChunkKind ChunkKindOf(uint16_t id);

// A package holds at most this many languages (one slot per LanguageBlock).
inline constexpr unsigned kMaxLanguages = 16;

// Walks chunks held in memory: from the first chunk header to the
// FileDataArea header, checking that every header and body lies inside the
// span. A body of a chunk with length 0 is empty and is not looked at.
struct ChunkWalk {
  const uint8_t* data = nullptr;  // the package bytes
  size_t size = 0;                // bytes in data
  size_t pos = 0;                 // offset of the next header
  const char* fault = nullptr;    // set when the walk met a damaged chunk

  ChunkWalk(const uint8_t* d, size_t n, size_t firstHeader) : data(d), size(n), pos(firstHeader) {}

  // The next chunk: its header and the offset of its body (right after the
  // header). Answers false at the end: after the FileDataArea chunk has been
  // answered, or with `fault` set when a header or body does not fit. For the
  // FileDataArea chunk the walk stops without checking its `length`.
  bool Next(ChunkHeader* header, size_t* bodyOffset);
  bool ended = false;  // the FileDataArea chunk has been answered
};

// --- The file data area ----------------------------------------------------

// Directly after the FileDataArea header: u64 dataSize, the file-data bytes
// stored in this file; then the file data. Each continuation volume (".D01",
// ...) starts with its own u64 dataSize.
inline constexpr size_t kDataSizeFieldSize = 8;

// The normal-run completeness rule: the data area
// (dataAreaPosition + 8 + dataSize) lies within a file of fileSize bytes.
// Written without overflow, so a huge dataSize is incomplete, not wrapped.
bool DataAreaFits(uint64_t dataAreaPosition, uint64_t dataSize, uint64_t fileSize);

// Writes the extension of continuation volume n (".D01", ".D02", ...,
// ".D100", at least two digits) with its terminator into out; answers the
// number of code units written without the terminator.
inline constexpr size_t kVolumeExtensionUnits = 16;  // room for any 32-bit volume number
size_t FormatVolumeExtension(uint32_t volume, char16_t (&out)[kVolumeExtensionUnits]);

// --- SinglePageSettings (0x143B) --------------------------------------------

// u16 fixedPage, u16 language index; read from the stored body start, the
// compressed flag is not looked at.
inline constexpr size_t kSinglePageSettingsSize = 4;
inline constexpr uint16_t kNoFixedPage = 0xFFFF;  // fixedPage without this chunk, or "none"
struct SinglePageSettings {
  uint16_t fixedPage = kNoFixedPage;  // the page type shown alone, or kNoFixedPage
  uint16_t languageIndex = 0;         // language to use; 0 = choose by the user's language
};
// The body must hold both fields; fixedPage must be a page type (0..14) or
// kNoFixedPage; the language index must be below languageCount. Whether the
// fixed page has a layout is HeaderHasLayoutFor's question (header.h).
Validation ValidateSinglePageSettings(const uint8_t* body, size_t size, unsigned languageCount);
SinglePageSettings LoadSinglePageSettings(const uint8_t* body);

}  // namespace qf::format

// Writers and decoders for the chunk container: the marker, chunk framing with
// plain and compressed bodies, the FileDataArea header, and the two small
// body the container defines itself (SinglePageSettings; BackdropSizes is
// backdrop_write.h's).
// Builder and tests only.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "format/bytes_write.h"
#include "format/container.h"

namespace qf::format {

// One chunk as it stands in a package.
struct ChunkModel {
  uint16_t id = 0;     // ChunkId value
  uint16_t flags = 0;  // ChunkFlags bits
  Bytes body;          // stored body; a compressed one starts with its u32 payload size

  bool operator==(const ChunkModel&) const = default;
};

// The 6 marker bytes.
void AppendMarker(Bytes& out);
// A 12-byte ChunkHeader.
void AppendChunkHeader(Bytes& out, uint16_t id, uint16_t flags, uint64_t length);
// A chunk with an uncompressed body.
void AppendChunk(Bytes& out, ChunkId id, std::span<const uint8_t> payload);
// A chunk with a compressed body: `stream` is a compressed stream (method byte
// first) that decompresses to exactly payloadSize bytes.
void AppendCompressedChunk(Bytes& out, ChunkId id, uint32_t payloadSize, std::span<const uint8_t> stream);
// The FileDataArea header followed by its u64 dataSize; the file data follows.
void AppendFileDataArea(Bytes& out, uint64_t dataSize);

// A compressed body split into its parts.
struct CompressedBodyModel {
  uint32_t payloadSize = 0;  // bytes after decompression
  Bytes stream;              // method byte and compressed data

  bool operator==(const CompressedBodyModel&) const = default;
};
CompressedBodyModel DecodeCompressedBody(std::span<const uint8_t> body);

// A package read back from a whole setup file (runtime image and package).
struct PackageModel {
  uint32_t markerOffset = 0;       // file offset of the marker
  std::vector<ChunkModel> chunks;  // every chunk before FileDataArea, in package order
  uint64_t dataAreaPosition = 0;   // file offset right after the FileDataArea header
  uint64_t dataSize = 0;           // file-data bytes that this file announces

  bool operator==(const PackageModel&) const = default;
};
// Finds the marker and walks the chunks; throws FormatError naming the fault.
PackageModel DecodePackage(std::span<const uint8_t> file);

// Body of SinglePageSettings (0x143B).
struct SinglePageSettingsModel {
  uint16_t fixedPage = kNoFixedPage;  // page type shown alone; kNoFixedPage = none
  uint16_t languageIndex = 0;         // language to use; 0 = choose by the user's language

  bool operator==(const SinglePageSettingsModel&) const = default;
};
Bytes EncodeSinglePageSettings(const SinglePageSettingsModel& m);
SinglePageSettingsModel DecodeSinglePageSettings(std::span<const uint8_t> body);

// Name of continuation volume n (1, 2, ...) for a package file name: its
// extension replaced by ".D01", ".D02", ... (appended when it has none).
std::u16string VolumeFileName(const std::u16string& packageFileName, unsigned volume);

// "FileTable (0x143A)" style label used in messages.
std::string ChunkLabel(uint16_t id);

}  // namespace qf::format

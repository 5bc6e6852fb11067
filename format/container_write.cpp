// Chunk framing, the FileDataArea header, the package walk for `qfpack
// inspect`, and the SinglePageSettings body.
#include "format/container_write.h"

#include <cstdio>

#include "format/header.h"

namespace qf::format {

namespace {

// Writes the parts of a package and reads a whole package back. The Append functions add to the
// end of the caller's buffer, so the order of calls is the order in the file: marker, chunks, then
// the FileDataArea header, with the file data after it. DecodePackage retraces that order with
// FindMarkerInWindow and ChunkWalk, copying each chunk body as stored. Damaged input ends in a
// FormatError, with ChunkLabel naming the chunk where its id is known.
[[noreturn]] void Throw(const std::string& what) {
  throw FormatError(what);
}

void ThrowIfFaulty(const Validation& v, const char* body) {
  if (!v.ok()) Throw(std::string(body) + ": " + v.fault + " (byte " + std::to_string(v.at) + ")");
}

}  // namespace

void AppendMarker(Bytes& out) {
  PutBytes(out, kMarker, kMarkerSize);
}

void AppendChunkHeader(Bytes& out, uint16_t id, uint16_t flags, uint64_t length) {
  PutU16(out, id);
  PutU16(out, flags);
  PutU64(out, length);
}

void AppendChunk(Bytes& out, ChunkId id, std::span<const uint8_t> payload) {
  AppendChunkHeader(out, uint16_t(id), 0, payload.size());
  PutBytes(out, payload.data(), payload.size());
}

void AppendCompressedChunk(Bytes& out, ChunkId id, uint32_t payloadSize, std::span<const uint8_t> stream) {
  if (stream.empty())
    Throw(ChunkLabel(uint16_t(id)) + ": a compressed body needs a stream with its method byte");
  // The length counts the size prefix too: a stream of 10 bytes gives 14.
  AppendChunkHeader(out, uint16_t(id), ChunkFlags::Compressed, kCompressedBodyPrefix + stream.size());
  PutU32(out, payloadSize);
  PutBytes(out, stream.data(), stream.size());
}

void AppendFileDataArea(Bytes& out, uint64_t dataSize) {
  // The loader does not use this chunk's length; it is written as the bytes
  // that follow (dataSize field and data) so that a plain walk can skip them.
  AppendChunkHeader(out, uint16_t(ChunkId::FileDataArea), 0, kDataSizeFieldSize + dataSize);
  PutU64(out, dataSize);
}

CompressedBodyModel DecodeCompressedBody(std::span<const uint8_t> body) {
  // The least body is 5 bytes, four of size and one method byte, so the stream is never empty.
  if (body.size() < kCompressedBodyPrefix + 1)
    Throw("compressed body of " + std::to_string(body.size()) +
          " bytes has no room for its size and method byte");
  CompressedBodyModel m;
  m.payloadSize = LoadU32(body.data());
  m.stream.assign(body.begin() + kCompressedBodyPrefix, body.end());
  return m;
}

PackageModel DecodePackage(std::span<const uint8_t> file) {
  // This also keeps the subtraction of kReservedOffset below from wrapping.
  if (file.size() <= kMarkerSearchStart)
    Throw("file of " + std::to_string(file.size()) + " bytes is too short to hold a package");
  // The window must start at kReservedOffset, because the answer is a file offset computed from
  // that start.
  int64_t marker = FindMarkerInWindow(file.data() + kReservedOffset, file.size() - kReservedOffset);
  if (marker < 0) Throw("no package marker within the first " + std::to_string(kMarkerWindowEnd) + " bytes");
  PackageModel m;
  m.markerOffset = uint32_t(marker);
  ChunkWalk walk(file.data(), file.size(), size_t(marker) + kMarkerSize);
  ChunkHeader h;
  size_t body = 0;
  while (walk.Next(&h, &body)) {
    // Next answers true for FileDataArea as well and sets ended in the same call. It has not
    // checked that chunk's length, so the test must come before the body copy below.
    if (walk.ended) {
      if (file.size() - body < kDataSizeFieldSize)
        Throw("FileDataArea (0x7F7F) at byte " + std::to_string(body - kChunkHeaderSize) +
              ": dataSize is cut short");
      m.dataAreaPosition = body;
      m.dataSize = LoadU64(file.data() + body);
      return m;
    }
    ChunkModel c;
    c.id = h.id;
    c.flags = h.flags;
    // Next has already checked that this length lies inside the file, which keeps the cast and
    // both iterators in range.
    c.body.assign(file.begin() + body, file.begin() + body + size_t(h.length));
    m.chunks.push_back(std::move(c));
  }
  // The loop is left only with a fault set. Next does not move pos on a fault, so it still points
  // at the damaged header, whose id can be named if all 12 bytes are there.
  std::string where = "at byte " + std::to_string(walk.pos);
  if (walk.pos + kChunkHeaderSize <= file.size())
    where = ChunkLabel(LoadU16(file.data() + walk.pos)) + " " + where;
  Throw(std::string("package: ") + walk.fault + " (" + where + ")");
}

Bytes EncodeSinglePageSettings(const SinglePageSettingsModel& m) {
  Bytes b;
  PutU16(b, m.fixedPage);
  PutU16(b, m.languageIndex);
  return b;
}

SinglePageSettingsModel DecodeSinglePageSettings(std::span<const uint8_t> body) {
  // The number of languages is the package's; here only the fields are checked.
  ThrowIfFaulty(ValidateSinglePageSettings(body.data(), body.size(), 0x10000), "SinglePageSettings");
  SinglePageSettings s = LoadSinglePageSettings(body.data());
  return SinglePageSettingsModel{s.fixedPage, s.languageIndex};
}

std::u16string VolumeFileName(const std::u16string& packageFileName, unsigned volume) {
  size_t slash = packageFileName.find_last_of(u"\\/");
  size_t dot = packageFileName.rfind(u'.');
  std::u16string stem = packageFileName;
  // A dot counts only after the last separator: "setup.exe" becomes "setup.D01", while
  // "v1.2\setup" keeps its folder name and becomes "v1.2\setup.D01".
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) stem.resize(dot);
  char16_t ext[kVolumeExtensionUnits];
  FormatVolumeExtension(volume, ext);
  return stem + ext;
}

std::string ChunkLabel(uint16_t id) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04X", unsigned(id));
  const char* name = ChunkName(id);
  return name ? std::string(name) + " (" + hex + ")" : std::string("chunk ") + hex;
}

}  // namespace qf::format

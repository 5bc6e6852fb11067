// Compressing all stored streams of a package at once, on all cores, in
// bounded memory. Each content is read in order from its file (or taken from
// memory), cut into pieces (compress.h), the pieces compressed by worker
// threads and joined in order into each stream's stored bytes, which go to a
// sink as they are ready. Every worker keeps room for one compressor's state
// (7.5 MB for bzip2 at level 9), so the memory caps the number of workers;
// the rest of the memory holds the pieces in flight, their content and
// their output, so a file of any size costs no more than a few pieces.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "builder/error.h"
#include "builder/project.h"

namespace qf::builder {

// What the compressors and their pieces may hold at once, and of that at
// least what the pieces in flight may hold.
constexpr uint64_t kCompressionMemory = uint64_t(160) << 20;
constexpr uint64_t kPieceMemory = uint64_t(40) << 20;
constexpr uint64_t kPieceMemoryMost = uint64_t(96) << 20;

// The content of one stream and how to store it.
struct StreamInput {
  Compression method = Compression::Zlib;
  int level = 9;
  // Content in memory, or:
  const uint8_t* data = nullptr;
  // a file, read in order, whose size (and checksum, when known) the scan
  // found; a file that differs now is refused at `origin`.
  std::string path;
  Origin origin;
  uint64_t size = 0;
  uint32_t checksum = 0;
  bool checksumKnown = true;
  // Or stored bytes made at once by a worker (delta data); `size` then only
  // tells the memory and the progress it stands for.
  std::function<ByteVector()> make;
};

struct PipelineOptions {
  unsigned threads = 0;  // 0 = all cores
  uint64_t memory = kCompressionMemory;
  // The stored bytes of each stream, streams in order, each stream's bytes in
  // order; then done(stream) with the checksum of the content that was
  // compressed. The calls come from one thread at a time.
  std::function<void(size_t stream, const uint8_t* data, size_t size)> sink;
  std::function<void(size_t stream, uint32_t checksum)> done;
  // Content bytes whose stored form has gone to the sink, after each piece.
  std::function<void(uint64_t bytes)> progress;
};

// Compresses every input. The first failure in stream order is thrown (a
// ProjectError for a file that cannot be read or has changed), after every
// worker has stopped.
void CompressStreamsInOrder(const std::vector<StreamInput>& inputs, const PipelineOptions& options);

}  // namespace qf::builder

// Compressed streams as the package stores them: one method byte (1 = zlib,
// 2 = libbzip2) followed by the compressed data, and the running checksum of
// installed content. Also the builder's small thread pool: compression runs
// on all cores, each job writing only its own result slot, so the output
// never depends on the order in which the threads finish.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "builder/project.h"

namespace qf::builder {

// Method byte plus compressed data. level: zlib 0-9, bzip2 1-9. A large
// content is compressed piece by piece (below), so that this gives the same
// bytes as the builder's parallel compression of a file.
ByteVector CompressStream(Compression method, int level, const uint8_t* data, size_t size);
inline ByteVector CompressStream(Compression method, int level, const ByteVector& data) {
  return CompressStream(method, level, data.data(), data.size());
}

// Pieces: a large content is cut into pieces that compress independently,
// on any thread, and are joined into one ordinary stream of its method, so
// that every reader reads it as it reads a stream made in one go. Where the
// cuts fall depends only on the content, the method and the level, never on
// the number of threads.
//   zlib:  pieces of kZlibPieceSize bytes; each is a raw deflate primed with
//          the 32 KiB before it and ended with a sync flush (the last one
//          finishes); one zlib header in front, the Adler-32 values combined
//          behind. A content of one piece is an ordinary zlib stream.
//   bzip2: the blocks that libbzip2 makes of the content, each compressed
//          alone as a stream of one block; the blocks' bits are joined into
//          one stream with the combined CRC: the very bytes one libbzip2 run
//          over the whole content gives.
constexpr size_t kZlibPieceSize = size_t(1) << 20;
constexpr size_t kZlibDictionarySize = 32768;

// Finds where libbzip2 ends a block: it fills a block with the content's
// run-length encoded bytes (runs of 4 to 255 equal bytes become 5) until
// they reach 100,000 * level - 19, and a run still open at that point goes
// to the next block.
class Bzip2BlockCutter {
 public:
  explicit Bzip2BlockCutter(int level);
  // Scans the next bytes of the current block: size when the block goes on
  // past them; else the index at which it became full. The block then ends
  // openRun() bytes before that index; those bytes, all openRunByte(), begin
  // the next block, which is scanned from its first byte after Restart().
  size_t Scan(const uint8_t* data, size_t size);
  size_t openRun() const { return runLength_; }
  uint8_t openRunByte() const { return uint8_t(run_); }
  void Restart();

 private:
  size_t limit_;
  size_t filled_ = 0;  // run-length encoded bytes the block holds
  int run_ = 256;      // byte of the open run, 256 = none
  size_t runLength_ = 0;
};

// The CRC of a bzip2 block: CRC-32 of its content, highest bit first.
uint32_t Bzip2Crc(uint32_t crc, const uint8_t* data, size_t size);
uint32_t Bzip2CrcRun(uint32_t crc, uint8_t byte, size_t count);
constexpr uint32_t kBzip2CrcStart = 0xFFFFFFFFu;  // and the final value is inverted

// One piece compressed: for zlib raw deflate data (or, for a content of one
// piece, the whole zlib stream), for bzip2 a stream of one block.
struct CompressedPiece {
  ByteVector bytes;
  uint32_t check = 0;  // zlib: Adler-32 of the piece's content; bzip2: the block's CRC
  uint64_t size = 0;   // content bytes
};

// dictionary: the content right before the piece (zlib, up to 32 KiB; empty
// for the first piece). only: the content is this one piece. last: the
// piece ends the content.
CompressedPiece CompressPiece(Compression method, int level, const uint8_t* dictionary, size_t dictionarySize,
                              const uint8_t* data, size_t size, bool only, bool last);

// The same for a bzip2 piece whose content is too large to hold (a block of
// long runs holds up to 46 MB): read(buffer, n) fills the buffer with the
// next n bytes of it.
CompressedPiece CompressBzip2Piece(int level, uint64_t size,
                                   const std::function<void(uint8_t* buffer, size_t size)>& read);

// Joins the pieces of one content, given in order, into the stored stream:
// the method byte, the stream's header, the pieces, the trailer. The bytes
// go to the sink as they are ready.
class StreamJoiner {
 public:
  using Sink = std::function<void(const uint8_t*, size_t)>;
  StreamJoiner(Compression method, int level, Sink sink);
  void Add(const CompressedPiece& piece, bool only, bool last);

 private:
  void PutBits(uint64_t value, int count);
  void PutBlockBits(const ByteVector& stream);
  Compression method_;
  int level_;
  Sink sink_;
  uint32_t check_ = 0;  // zlib: the Adler-32 so far; bzip2: the combined CRC so far
  bool started_ = false;
  ByteVector out_;       // bzip2: bytes made of bits, handed on per piece
  uint8_t pending_ = 0;  // bzip2: bits not yet a whole byte, from the top
  int pendingBits_ = 0;
};

// Running checksum of installed content: rotate left by one bit, add the byte.
uint32_t ContentChecksum(const uint8_t* data, size_t size, uint32_t start = 0);

// Decodes a stored stream piece by piece. Feed() takes the stream bytes as
// they are read (the method byte first); decoded bytes go to the sink. Finish()
// tells whether the stream ended properly, with every input byte used.
class StreamDecoder {
 public:
  using Sink = std::function<void(const uint8_t*, size_t)>;
  explicit StreamDecoder(Sink sink);
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  // False once the data is found damaged; error() then says why.
  bool Feed(const uint8_t* data, size_t size);
  bool Finish();
  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& why);
  Sink sink_;
  int method_ = 0;  // 0 = method byte not read yet
  bool ended_ = false;
  bool failed_ = false;
  bool fedData_ = false;  // bytes after the method byte were given
  std::string error_;
  void* z_ = nullptr;
  void* bz_ = nullptr;
};

// Decodes a whole stream in memory; throws BuildError when it is damaged.
ByteVector DecodeStream(const uint8_t* data, size_t size);

// Runs job(i) for i in [0, count) on all cores. The first exception thrown by
// a job is rethrown here after every thread has stopped.
void ParallelFor(size_t count, const std::function<void(size_t)>& job, unsigned threads = 0);

}  // namespace qf::builder

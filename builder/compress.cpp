// zlib and libbzip2 streams of the package, decoding for inspect and verify,
// and the thread pool of the builder.
#include "builder/compress.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qf::builder {

namespace {

// Turns four bytes, highest first, into a number: 01 02 03 04 gives 0x01020304. The bzip2 code
// uses it to take a block's CRC from byte 10 of a stream.
uint32_t LoadBe32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void PutBe32(ByteVector& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// The header zlib itself writes: deflate with a 32 KiB window, the level's
// two bits, no preset dictionary, the check bits.
void PutZlibHeader(ByteVector& out, int level) {
  // Level 6 gives flags 2 and so 0x7880, which leaves 3 when divided by 31. Adding 28 makes
  // 0x789C, a multiple of 31, as a zlib reader demands of the two header bytes.
  unsigned flags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (0x78u << 8) | (flags << 6);
  header += 31 - header % 31;
  out.push_back(uint8_t(header >> 8));
  out.push_back(uint8_t(header));
}

// The compressor, the digit in the stream header and the block limit of Bzip2BlockCutter all take
// the level through this clamp. They must agree, or the cuts would not fall where libbzip2 ends
// its blocks.
int Bzip2Level(int level) {
  return level < 1 ? 1 : level > 9 ? 9 : level;
}

// libbzip2's state is a few megabytes in blocks of the same sizes for every
// compressor of a level. Each thread keeps the blocks of its last
// compressor for its next one: mapping and unmapping them for every piece
// makes the threads queue for the kernel (with thousands of small files
// more than half the time).
struct Bzip2Blocks {
  struct Block {
    void* p;
    size_t size;
  };
  // A block is in one list at a time: used while a compressor holds it, kept while it waits for
  // the next. Only kept blocks are freed when the thread ends.
  std::vector<Block> used, kept;
  ~Bzip2Blocks() {
    for (const Block& b : kept) std::free(b.p);
  }
};
thread_local Bzip2Blocks bzip2Blocks;

// Takes a kept block of exactly the size asked for, else a new one from malloc. A null result goes
// back to libbzip2, whose init then fails and makes InitBzip2Compressor throw.
void* Bzip2Alloc(void*, int items, int size) {
  Bzip2Blocks& t = bzip2Blocks;
  size_t n = size_t(items) * size_t(size);
  void* p = nullptr;
  for (size_t i = 0; i < t.kept.size() && !p; ++i)
    if (t.kept[i].size == n) {
      p = t.kept[i].p;
      t.kept.erase(t.kept.begin() + std::ptrdiff_t(i));
    }
  if (!p) p = std::malloc(n);
  if (p) t.used.push_back({p, n});
  return p;
}

// Finds the block by its address and moves it to the kept list with its size. The lists belong to
// the thread, so a compressor has to be ended on the thread that started it; a pointer unknown to
// this thread is left alone.
void Bzip2Free(void*, void* p) {
  Bzip2Blocks& t = bzip2Blocks;
  for (size_t i = 0; i < t.used.size(); ++i)
    if (t.used[i].p == p) {
      t.kept.push_back(t.used[i]);
      t.used.erase(t.used.begin() + std::ptrdiff_t(i));
      break;
    }
  // One compressor's blocks are kept; a level that changes brings new ones.
  while (t.kept.size() > 4) {
    // Freed blocks are appended at the back, so the front one has waited longest.
    std::free(t.kept.front().p);
    t.kept.erase(t.kept.begin());
  }
}

void InitBzip2Compressor(bz_stream& b, int level) {
  // The allocator must be in place before the init call, which already asks for the compressor's
  // memory.
  b.bzalloc = Bzip2Alloc;
  b.bzfree = Bzip2Free;
  b.opaque = nullptr;
  if (BZ2_bzCompressInit(&b, Bzip2Level(level), 0, 0) != BZ_OK)
    throw BuildError("libbzip2 could not be initialised");
}

// Compresses one piece with a zlib state of its own, so pieces can run on different threads. The
// Adler-32 covers this piece's content alone; StreamJoiner combines the values later.
CompressedPiece ZlibPiece(int level, const uint8_t* dictionary, size_t dictionarySize, const uint8_t* data,
                          size_t size, bool only, bool last) {
  CompressedPiece piece;
  piece.size = size;
  piece.check = uint32_t(adler32(adler32(0, nullptr, 0), data, uInt(size)));
  z_stream z{};
  // Window bits of -15 ask for raw deflate, without header or trailer, so that pieces can stand
  // back to back. A lone piece is made as a complete zlib stream instead.
  int rc = only ? deflateInit(&z, level) : deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) throw BuildError("zlib could not be initialised");
  // This must come before the first deflate call. Matches may then reach back into the previous
  // piece, whose bytes a reader has in its window when it gets here.
  if (!only && dictionarySize && deflateSetDictionary(&z, dictionary, uInt(dictionarySize)) != Z_OK) {
    deflateEnd(&z);
    throw BuildError("zlib could not be primed with the data before a piece");
  }
  // A sync flush adds an empty stored block beyond deflate's bound.
  piece.bytes.resize(deflateBound(&z, uLong(size)) + 16);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(size);
  // A sync flush ends on a byte boundary without marking the final deflate block, so another piece
  // can follow directly. Z_FINISH marks the final block, which only the last piece may do.
  int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  size_t used = 0;
  for (;;) {
    // Set anew on each pass, because the resize below may move the buffer.
    z.next_out = piece.bytes.data() + used;
    z.avail_out = uInt(piece.bytes.size() - used);
    rc = deflate(&z, flush);
    used = piece.bytes.size() - z.avail_out;
    // The last piece is done only at Z_STREAM_END. For a sync flush, room left in the output shows
    // that the flush is complete; a buffer filled to the brim may mean more is waiting, so it
    // grows and deflate is called again. Z_BUF_ERROR is accepted because such a repeated call may
    // find nothing left to do.
    if (last ? rc == Z_STREAM_END : (rc == Z_OK || rc == Z_BUF_ERROR) && z.avail_in == 0 && z.avail_out > 0)
      break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      deflateEnd(&z);
      throw BuildError("zlib compression failed");
    }
    piece.bytes.resize(piece.bytes.size() * 2);
  }
  deflateEnd(&z);
  piece.bytes.resize(used);
  piece.bytes.shrink_to_fit();  // it may wait a while to be joined
  return piece;
}

// The data must be no more than one block as Bzip2BlockCutter cuts it, because only the first
// block's CRC is kept as the check. Empty content makes a stream without a block, and its check
// stays 0.
CompressedPiece Bzip2Piece(int level, const uint8_t* data, size_t size) {
  CompressedPiece piece;
  piece.size = size;
  bz_stream b{};
  InitBzip2Compressor(b, level);
  // Worst case of libbzip2: 1% plus 600 bytes more than the input.
  piece.bytes.resize(size + size / 100 + 601);
  b.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
  b.avail_in = unsigned(size);
  size_t used = 0;
  for (;;) {
    b.next_out = reinterpret_cast<char*>(piece.bytes.data() + used);
    b.avail_out = unsigned(piece.bytes.size() - used);
    // All input is present, so the first call can already finish. BZ_FINISH_OK means that output
    // is still waiting for room.
    int rc = BZ2_bzCompress(&b, BZ_FINISH);
    used = piece.bytes.size() - b.avail_out;
    if (rc == BZ_STREAM_END) break;
    if (rc != BZ_FINISH_OK) {
      BZ2_bzCompressEnd(&b);
      throw BuildError("libbzip2 compression failed");
    }
    piece.bytes.resize(piece.bytes.size() * 2);
  }
  BZ2_bzCompressEnd(&b);
  piece.bytes.resize(used);
  piece.bytes.shrink_to_fit();
  // "BZh", the level, then the first block: its 48-bit magic and its CRC.
  if (size) piece.check = LoadBe32(piece.bytes.data() + 10);
  return piece;
}

}  // namespace

// Level 9 gives 899,981 encoded bytes, level 1 gives 99,981.
Bzip2BlockCutter::Bzip2BlockCutter(int level) : limit_(size_t(100000) * size_t(Bzip2Level(level)) - 19) {}

void Bzip2BlockCutter::Restart() {
  filled_ = 0;
  // No byte equals 256, so the next byte opens a new run and nothing is counted for the run before
  // it.
  run_ = 256;
  runLength_ = 0;
}

// A run is counted only when it closes. For "aaaaaab" the six a's add 5 once the b arrives, and
// the b is then an open run of length 1, not yet counted. The state is kept between calls, so a
// block may be scanned in chunks.
size_t Bzip2BlockCutter::Scan(const uint8_t* data, size_t size) {
  size_t filled = filled_, runLength = runLength_;
  int run = run_;
  size_t i = 0;
  for (; i < size && filled < limit_; ++i) {
    int c = data[i];
    // A run closes at 255 bytes even if the same byte goes on, since libbzip2 encodes no longer
    // run; the next equal byte opens a new one.
    if (c != run || runLength == 255) {
      if (run < 256) filled += runLength < 4 ? runLength : 5;
      run = c;
      runLength = 1;
    } else {
      ++runLength;
    }
  }
  filled_ = filled;
  runLength_ = runLength;
  run_ = run;
  // A block that fills up on the last byte given also returns size. The next call then returns 0
  // at once, and openRun() reaches back into the bytes of the earlier call.
  return filled >= limit_ ? i : size;
}

namespace {

struct CrcTable {
  uint32_t t[256];
  CrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i << 24;
      // Each entry is what eight single-bit steps make of a top byte. For i = 1, seven shifts
      // bring the bit to the top and the eighth leaves the polynomial itself, so t[1] is
      // 0x04C11DB7.
      for (int k = 0; k < 8; ++k) c = c & 0x80000000u ? (c << 1) ^ 0x04C11DB7u : c << 1;
      t[i] = c;
    }
  }
};
const CrcTable crcTable;

}  // namespace

// Neither the start value nor the final inversion is applied here, so the result of one call can
// be passed to the next to continue the same block.
uint32_t Bzip2Crc(uint32_t crc, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ crcTable.t[(crc >> 24) ^ data[i]];
  return crc;
}

// Gives what Bzip2Crc gives for count equal bytes, without needing them in memory. A count of 0
// returns crc unchanged.
uint32_t Bzip2CrcRun(uint32_t crc, uint8_t byte, size_t count) {
  while (count--) crc = (crc << 8) ^ crcTable.t[(crc >> 24) ^ byte];
  return crc;
}

CompressedPiece CompressBzip2Piece(int level, uint64_t size,
                                   const std::function<void(uint8_t* buffer, size_t size)>& read) {
  CompressedPiece piece;
  piece.size = size;
  bz_stream b{};
  InitBzip2Compressor(b, level);
  auto endCompressor = [](bz_stream* stream) { BZ2_bzCompressEnd(stream); };
  // Ends the compressor on every way out, including an exception from read. It is created after
  // the init, so a failed init leaves nothing to end.
  std::unique_ptr<bz_stream, decltype(endCompressor)> end(&b, endCompressor);
  // The output starts at 1 MiB at most and doubles on demand, because long runs shrink to very
  // little and the worst case would waste memory.
  piece.bytes.resize(size_t(std::min<uint64_t>(size + size / 100 + 601, 1u << 20)));
  ByteVector buffer(size_t(std::min<uint64_t>(size, 1u << 20)));
  uint64_t left = size;
  size_t used = 0;
  for (;;) {
    // The buffer is refilled only once libbzip2 has taken all of it, since next_in still points
    // into it until then.
    if (b.avail_in == 0 && left) {
      size_t n = size_t(std::min<uint64_t>(left, buffer.size()));
      read(buffer.data(), n);
      left -= n;
      b.next_in = reinterpret_cast<char*>(buffer.data());
      b.avail_in = unsigned(n);
    }
    if (piece.bytes.size() - used < 4096) piece.bytes.resize(piece.bytes.size() * 2);
    b.next_out = reinterpret_cast<char*>(piece.bytes.data() + used);
    b.avail_out = unsigned(piece.bytes.size() - used);
    // BZ_RUN is used only while there is input, as libbzip2 reports an error for a run call that
    // makes no progress. BZ_FINISH begins when the last buffer is used up, so its input count
    // stays 0 throughout.
    int rc = BZ2_bzCompress(&b, left || b.avail_in ? BZ_RUN : BZ_FINISH);
    used = piece.bytes.size() - b.avail_out;
    if (rc == BZ_STREAM_END) break;
    if (rc != BZ_RUN_OK && rc != BZ_FINISH_OK) throw BuildError("libbzip2 compression failed");
  }
  piece.bytes.resize(used);
  piece.bytes.shrink_to_fit();
  if (size) piece.check = LoadBe32(piece.bytes.data() + 10);
  return piece;
}

CompressedPiece CompressPiece(Compression method, int level, const uint8_t* dictionary, size_t dictionarySize,
                              const uint8_t* data, size_t size, bool only, bool last) {
  if (method == Compression::Zlib)
    return ZlibPiece(level, dictionary, dictionarySize, data, size, only, last);
  // The dictionary and the two flags mean nothing here: each bzip2 block is compressed as a
  // complete stream and taken apart by the joiner.
  return Bzip2Piece(level, data, size);
}

StreamJoiner::StreamJoiner(Compression method, int level, Sink sink)
    : method_(method), level_(level), sink_(std::move(sink)) {}

// Appends the low count bits of value, highest first. With 3 bits pending, the value 101 lands in
// bits 4, 3 and 2 of pending_, leaving 6 pending. The unused low bits of pending_ are always 0,
// which the OR here and in PutBlockBits relies on.
void StreamJoiner::PutBits(uint64_t value, int count) {
  while (count-- > 0) {
    pending_ |= uint8_t(((value >> count) & 1) << (7 - pendingBits_));
    if (++pendingBits_ == 8) {
      out_.push_back(pending_);
      pending_ = 0;
      pendingBits_ = 0;
    }
  }
}

// A stream of one block is "BZh" and the level, the block, the end-of-stream
// magic, the combined CRC (for one block the block's CRC) and up to 7 bits
// of padding. The block's bits lie between the header and the end magic,
// which is found from the back: exactly one padding length puts the magic
// and the block's CRC there.
void StreamJoiner::PutBlockBits(const ByteVector& stream) {
  constexpr uint64_t kEndMagic = 0x177245385090ULL;
  auto bitsAt = [&](uint64_t at, int count) {
    uint64_t v = 0;
    for (int i = 0; i < count; ++i, ++at) v = v << 1 | ((stream[size_t(at >> 3)] >> (7 - (at & 7))) & 1);
    return v;
  };
  uint64_t end = 0;
  bool found = false;
  // The least a stream with a block can hold: 4 header bytes, 10 for the block's magic and CRC, 10
  // for the end magic and combined CRC.
  if (stream.size() >= 4 + 10 + 10) {
    uint32_t crc = LoadBe32(stream.data() + 10);
    uint64_t total = uint64_t(stream.size()) * 8;
    for (int pad = 0; pad < 8 && !found; ++pad) {
      // In a stream of 50 bytes with 3 padding bits, the end magic starts at bit 400 - 3 - 80 =
      // 317. The block then ends after 39 whole bytes and 5 more bits.
      uint64_t at = total - uint64_t(pad) - 80;
      if (bitsAt(at, 48) == kEndMagic && bitsAt(at + 48, 32) == crc && bitsAt(at + 80, pad) == 0) {
        end = at;
        found = true;
      }
    }
  }
  if (!found) throw BuildError("libbzip2 made a block that cannot be joined into a stream");
  size_t whole = size_t(end >> 3);
  if (pendingBits_ == 0) {
    out_.insert(out_.end(), stream.begin() + 4, stream.begin() + std::ptrdiff_t(whole));
  } else {
    int keep = 8 - pendingBits_;
    for (size_t i = 4; i < whole; ++i) {
      uint8_t b = stream[i];
      // Each byte is split over two output bytes, and pendingBits_ stays the same. With 3 bits
      // pending as 0xA0, a byte 0xFF puts out 0xBF and leaves 0xE0.
      out_.push_back(uint8_t(pending_ | (b >> pendingBits_)));
      pending_ = uint8_t(b << keep);
    }
  }
  int rest = int(end & 7);
  if (rest) PutBits(stream[whole] >> (8 - rest), rest);
}

// The pieces must come in content order, because the check values and the bit position carry over
// from one call to the next.
void StreamJoiner::Add(const CompressedPiece& piece, bool only, bool last) {
  bool first = !started_;
  if (first) {
    uint8_t m = uint8_t(method_);
    sink_(&m, 1);
    started_ = true;
  }
  if (only) {
    // A lone piece already has its own header and trailer, so only the method byte goes before it.
    // Empty bzip2 content takes this way too, as it has no block for PutBlockBits to find.
    sink_(piece.bytes.data(), piece.bytes.size());
    return;
  }
  if (method_ == Compression::Zlib) {
    ByteVector head;
    if (first) PutZlibHeader(head, level_);
    // Combining needs the content length of the later piece, not its compressed length.
    check_ = first ? piece.check : uint32_t(adler32_combine(check_, piece.check, z_off_t(piece.size)));
    if (!head.empty()) sink_(head.data(), head.size());
    sink_(piece.bytes.data(), piece.bytes.size());
    if (last) {
      ByteVector tail;
      PutBe32(tail, check_);
      sink_(tail.data(), tail.size());
    }
    return;
  }
  if (first) {
    const uint8_t head[4] = {'B', 'Z', 'h', uint8_t('0' + Bzip2Level(level_))};
    out_.insert(out_.end(), head, head + 4);
  }
  // The rotation makes the order of the blocks count. Starting from 0, a single block's combined
  // CRC equals its own.
  check_ = ((check_ << 1) | (check_ >> 31)) ^ piece.check;
  PutBlockBits(piece.bytes);
  if (last) {
    PutBits(0x177245385090ULL, 48);
    PutBits(check_, 32);
    if (pendingBits_) out_.push_back(pending_);
    pending_ = 0;
    pendingBits_ = 0;
  }
  // Up to 7 bits may stay in pending_ after a piece; the next block continues in the same byte.
  sink_(out_.data(), out_.size());
  out_.clear();
}

ByteVector CompressStream(Compression method, int level, const uint8_t* data, size_t size) {
  ByteVector out;
  StreamJoiner join(method, level, [&](const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); });
  if (method == Compression::Zlib) {
    bool only = size <= kZlibPieceSize;
    size_t at = 0;
    // The body runs once even for empty content, which still needs a complete stream. Content of
    // 2.5 MiB gives pieces of 1, 1 and 0.5 MiB, with dictionaries of 0, 32768 and 32768 bytes.
    do {
      size_t n = std::min(kZlibPieceSize, size - at);
      size_t dictionary = std::min(at, kZlibDictionarySize);
      bool last = at + n == size;
      join.Add(CompressPiece(method, level, data + at - dictionary, dictionary, data + at, n, only, last),
               only, last);
      at += n;
    } while (at < size);
    return out;
  }
  Bzip2BlockCutter cutter(level);
  size_t at = 0;
  for (;;) {
    size_t i = cutter.Scan(data + at, size - at);
    bool last = i == size - at;
    // The open run goes to the next block, so it is cut off here and scanned again after
    // Restart(). At the end of the content there is no next block, and the run stays.
    size_t n = last ? i : i - cutter.openRun();
    join.Add(CompressPiece(method, level, nullptr, 0, data + at, n, at == 0 && last, last), at == 0 && last,
             last);
    if (last) break;
    at += n;
    cutter.Restart();
  }
  return out;
}

uint32_t ContentChecksum(const uint8_t* data, size_t size, uint32_t c) {
  // The sum wraps at 32 bits. From 0, the bytes 1 and 2 give 1, then 2 + 2 = 4. Passing the result
  // as the next start continues the sum.
  for (size_t i = 0; i < size; ++i) c = ((c << 1) | (c >> 31)) + data[i];
  return c;
}

StreamDecoder::StreamDecoder(Sink sink) : sink_(std::move(sink)) {}

StreamDecoder::~StreamDecoder() {
  if (z_) {
    inflateEnd(static_cast<z_stream*>(z_));
    delete static_cast<z_stream*>(z_);
  }
  if (bz_) {
    BZ2_bzDecompressEnd(static_cast<bz_stream*>(bz_));
    delete static_cast<bz_stream*>(bz_);
  }
}

bool StreamDecoder::Fail(const std::string& why) {
  // The first reason is kept, and from then on Feed and Finish return false without touching the
  // stream.
  if (!failed_) error_ = why;
  failed_ = true;
  return false;
}

bool StreamDecoder::Feed(const uint8_t* data, size_t size) {
  if (failed_) return false;
  if (size == 0) return true;
  if (method_ == 0) {
    method_ = data[0];
    ++data;
    --size;
    if (method_ == 1) {
      auto* z = new z_stream{};
      // Stored before the init call, so that the destructor releases it even when the init fails.
      z_ = z;
      if (inflateInit(z) != Z_OK) return Fail("zlib could not be initialised");
    } else if (method_ == 2) {
      auto* b = new bz_stream{};
      bz_ = b;
      if (BZ2_bzDecompressInit(b, 0, 0) != BZ_OK) return Fail("libbzip2 could not be initialised");
    } else {
      return Fail("unknown compression method " + std::to_string(method_));
    }
  }
  if (size == 0) return true;
  fedData_ = true;
  if (ended_) {
    return Fail("bytes after the end of the compressed stream");
  }
  uint8_t out[32768];
  if (method_ == 1) {
    auto* z = static_cast<z_stream*>(z_);
    z->next_in = const_cast<Bytef*>(data);
    z->avail_in = uInt(size);
    while (z->avail_in > 0 && !ended_) {
      z->next_out = out;
      z->avail_out = sizeof out;
      int rc = inflate(z, Z_NO_FLUSH);
      size_t produced = sizeof out - z->avail_out;
      // The sink must use or copy the bytes during the call, as the buffer is overwritten on the
      // next pass.
      if (produced) sink_(out, produced);
      if (rc == Z_STREAM_END) {
        ended_ = true;
      } else if (rc != Z_OK) {
        return Fail(std::string("zlib data error") + (z->msg ? std::string(": ") + z->msg : ""));
      }
    }
    if (ended_ && z->avail_in > 0) return Fail("bytes after the end of the compressed stream");
    return true;
  }
  auto* b = static_cast<bz_stream*>(bz_);
  b->next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
  b->avail_in = unsigned(size);
  while (b->avail_in > 0 && !ended_) {
    b->next_out = reinterpret_cast<char*>(out);
    b->avail_out = sizeof out;
    int rc = BZ2_bzDecompress(b);
    size_t produced = sizeof out - b->avail_out;
    if (produced) sink_(out, produced);
    if (rc == BZ_STREAM_END) {
      ended_ = true;
    } else if (rc != BZ_OK) {
      return Fail("libbzip2 data error " + std::to_string(rc));
    }
  }
  if (ended_ && b->avail_in > 0) return Fail("bytes after the end of the compressed stream");
  return true;
}

bool StreamDecoder::Finish() {
  if (failed_) return false;
  if (method_ == 0) return Fail("empty stream: no method byte");
  if (!fedData_) return true;  // a method byte alone is an empty file
  if (method_ == 1 && !ended_) {
    // zlib may still hold output for data it has already taken.
    auto* z = static_cast<z_stream*>(z_);
    uint8_t out[32768];
    for (;;) {
      z->next_in = nullptr;
      z->avail_in = 0;
      z->next_out = out;
      z->avail_out = sizeof out;
      int rc = inflate(z, Z_FINISH);
      size_t produced = sizeof out - z->avail_out;
      if (produced) sink_(out, produced);
      if (rc == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      if (rc != Z_OK || produced == 0) break;
    }
  }
  // Only the library's own end-of-stream result sets ended_, so a stream that lacks its trailer
  // fails even if all its content has come out.
  if (!ended_) return Fail("the compressed stream is cut short");
  return true;
}

ByteVector DecodeStream(const uint8_t* data, size_t size) {
  ByteVector out;
  StreamDecoder d([&](const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); });
  // Finish is not called after a failed Feed. Empty input passes Feed and is rejected by Finish
  // for want of a method byte.
  if (!d.Feed(data, size) || !d.Finish()) throw BuildError(d.error());
  return out;
}

void ParallelFor(size_t count, const std::function<void(size_t)>& job, unsigned threads) {
  // hardware_concurrency may return 0 when the number is unknown; one thread is used then.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // With no jobs this makes threads 0, and the plain loop below does nothing.
  if (threads > count) threads = unsigned(count);
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i) job(i);
    return;
  }
  // Jobs are taken in index order, so when job i fails every job below i has
  // already started; reporting the lowest failing index keeps the message the
  // same from run to run.
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr lowest;
  size_t lowestIndex = count;
  std::mutex m;
  auto worker = [&] {
    for (;;) {
      // Checked before an index is taken, never after, so that every index taken is also run.
      // Otherwise a lower job could be dropped after a higher one fails, and the error reported
      // would depend on timing.
      if (stop) return;
      size_t i = next.fetch_add(1);
      if (i >= count) return;
      try {
        job(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(m);
        if (i < lowestIndex) {
          lowestIndex = i;
          lowest = std::current_exception();
        }
        stop = true;
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
  // The workers use this function's locals by reference, so all must end before it returns. After
  // the joins, lowest can be read without the lock.
  for (auto& t : pool) t.join();
  if (lowest) std::rethrow_exception(lowest);
}

}  // namespace qf::builder

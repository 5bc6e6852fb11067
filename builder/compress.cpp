// zlib and libbzip2 streams of the package, decoding for inspect and verify,
// and the thread pool of the builder.
#include "builder/compress.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>


namespace qf::builder {

ByteVector CompressStream(Compression method, int level, const uint8_t* data, size_t size) {
  ByteVector out;
  out.push_back(uint8_t(method));
  if (method == Compression::Zlib) {
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK) throw BuildError("zlib could not be initialised");
    out.resize(1 + deflateBound(&z, uLong(size)));
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    z.next_out = out.data() + 1;
    z.avail_out = uInt(out.size() - 1);
    int rc = deflate(&z, Z_FINISH);
    size_t produced = out.size() - 1 - z.avail_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw BuildError("zlib compression failed");
    out.resize(1 + produced);
    return out;
  }
  bz_stream b{};
  if (BZ2_bzCompressInit(&b, level < 1 ? 1 : level, 0, 0) != BZ_OK)
    throw BuildError("libbzip2 could not be initialised");
  // Worst case of libbzip2: 1% plus 600 bytes more than the input.
  out.resize(1 + size + size / 100 + 601);
  b.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
  b.avail_in = unsigned(size);
  size_t used = 1;
  for (;;) {
    b.next_out = reinterpret_cast<char*>(out.data() + used);
    b.avail_out = unsigned(out.size() - used);
    int rc = BZ2_bzCompress(&b, BZ_FINISH);
    used = out.size() - b.avail_out;
    if (rc == BZ_STREAM_END) break;
    if (rc != BZ_FINISH_OK) {
      BZ2_bzCompressEnd(&b);
      throw BuildError("libbzip2 compression failed");
    }
    out.resize(out.size() * 2);
  }
  BZ2_bzCompressEnd(&b);
  out.resize(used);
  return out;
}

uint32_t ContentChecksum(const uint8_t* data, size_t size, uint32_t c) {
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
  if (!ended_) return Fail("the compressed stream is cut short");
  return true;
}

ByteVector DecodeStream(const uint8_t* data, size_t size) {
  ByteVector out;
  StreamDecoder d([&](const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); });
  if (!d.Feed(data, size) || !d.Finish()) throw BuildError(d.error());
  return out;
}

void ParallelFor(size_t count, const std::function<void(size_t)>& job, unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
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
  for (auto& t : pool) t.join();
  if (lowest) std::rethrow_exception(lowest);
}

}  // namespace qf::builder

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

// Method byte plus compressed data. level: zlib 0-9, bzip2 1-9.
ByteVector CompressStream(Compression method, int level, const uint8_t* data, size_t size);
inline ByteVector CompressStream(Compression method, int level, const ByteVector& data) {
  return CompressStream(method, level, data.data(), data.size());
}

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

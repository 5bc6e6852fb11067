// Random access to a built setup and its data: the file or bytes in memory,
// the chunk walk, and the logical file data stream that runs from the data
// area of setup.exe through its continuation volumes.
#pragma once
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "builder/inspect.h"

namespace qf::builder {

class Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly n bytes at off; false when they are not all there.
  virtual bool Read(uint64_t off, void* buf, size_t n) = 0;
};

class FileSource : public Source {
 public:
  explicit FileSource(const std::string& path);  // throws BuildError when it cannot be opened
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t off, void* buf, size_t n) override;

 private:
  std::ifstream in_;
  uint64_t size_ = 0;
};

class MemorySource : public Source {
 public:
  explicit MemorySource(const ByteVector& b) : b_(b) {}
  uint64_t Size() const override { return b_.size(); }
  bool Read(uint64_t off, void* buf, size_t n) override;

 private:
  const ByteVector& b_;
};

// The chunk catalogue; throws BuildError when there is no marker.
SetupFile WalkSetup(Source& src, const std::string& name);

// The logical file data stream: the data of setup.exe, then of ".D01", ".D02",
// ... next to it. A volume that is missing or shorter than it says ends the
// stream there; problems() names them.
class DataStream {
 public:
  DataStream(Source& setup, const SetupFile& info, const std::string& setupPath);
  // Reads n bytes at a logical position; false when they run past the data
  // that could be found.
  bool Read(uint64_t pos, void* buf, size_t n);
  // Bytes available in the volumes found so far, opening further volumes
  // until `wanted` bytes are reachable or a volume is missing.
  uint64_t Reach(uint64_t wanted);
  const std::vector<std::string>& problems() const { return problems_; }
  size_t volumesRead() const { return volumes_.size() - 1; }

 private:
  struct Volume {
    Source* src;
    std::unique_ptr<Source> owned;
    uint64_t fileOffset;  // where its data begins in its file
    uint64_t base;        // its first byte's logical position
    uint64_t size;        // its data bytes
  };
  bool OpenNext();
  std::vector<Volume> volumes_;
  std::string setupPath_;
  bool ended_ = false;
  std::vector<std::string> problems_;
};

}  // namespace qf::builder

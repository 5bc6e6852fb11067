// The compressed file data of a build, kept in a temporary file next to the
// setup while the package is composed: the chunks in front of the data hold
// each stream's offset and size, so the data can only be written behind them
// once every stream is compressed, and holding it in memory would make the
// builder's memory grow with the payload.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>

namespace qf::builder {

class DataSpool {
 public:
  // The file (and its folder) is made at the first Append, so that a build
  // refused before anything is compressed leaves nothing behind.
  explicit DataSpool(std::string path) : path_(std::move(path)) {}
  ~DataSpool();  // removes the file
  DataSpool(const DataSpool&) = delete;
  DataSpool& operator=(const DataSpool&) = delete;

  // BuildError when the file cannot be written.
  void Append(const uint8_t* data, size_t size);
  uint64_t size() const { return size_; }
  // Reads bytes written before; BuildError when that fails.
  void Read(uint64_t offset, uint8_t* data, size_t size);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::fstream file_;
  uint64_t size_ = 0;
  bool open_ = false;
  bool writing_ = true;
};

}  // namespace qf::builder

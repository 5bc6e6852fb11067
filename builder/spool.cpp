// The temporary file that holds a build's compressed data until setup.exe
// and its volumes are written.
#include "builder/spool.h"

#include <cstdio>
#include <filesystem>

#include "builder/error.h"

namespace fs = std::filesystem;

namespace qf::builder {

// Holds data in one read-write file stream that is appended to at the end and read back by offset.
// Append and Read share writing_, which records the stream's direction, because a file stream
// needs a flush or a seek between writing and reading. The destructor closes the file before
// removing it, since Windows refuses to delete an open one.
DataSpool::~DataSpool() {
  if (!open_) return;
  file_.close();
  std::remove(path_.c_str());
}

void DataSpool::Append(const uint8_t* data, size_t size) {
  if (!open_) {
    fs::path folder = fs::path(path_).parent_path();
    std::error_code ec;
    // The error code is not examined: a folder that could not be made shows up as the failed open
    // below.
    if (!folder.empty()) fs::create_directories(folder, ec);
    file_.open(path_, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    if (!file_) throw BuildError("cannot write '" + path_ + "'");
    open_ = true;
  }
  if (!writing_) {
    file_.seekp(0, std::ios::end);
    writing_ = true;
  }
  file_.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  if (!file_) throw BuildError("cannot write '" + path_ + "' (disk full?)");
  size_ += size;
}

void DataSpool::Read(uint64_t offset, uint8_t* data, size_t size) {
  if (writing_) {
    file_.flush();
    writing_ = false;
  }
  file_.seekg(std::streamoff(offset));
  file_.read(reinterpret_cast<char*>(data), std::streamsize(size));
  if (!file_ || size_t(file_.gcount()) != size) throw BuildError("cannot read back '" + path_ + "'");
}

}  // namespace qf::builder

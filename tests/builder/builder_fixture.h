// Helpers of the builder tests: a scratch folder per test, a stand-in runtime
// image, small bitmaps, and a project that uses every part of the package.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/build.h"
#include "builder/project.h"

namespace qf::builder::testing {

// A fresh folder below the system's temporary folder, removed at destruction.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name);
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const ByteVector& bytes);
void WriteText(const std::string& path, const std::string& text);
ByteVector ReadFile(const std::string& path);
ByteVector Bytes(const std::string& s);
// Deterministic pseudo-random bytes.
ByteVector Noise(size_t n, uint32_t seed);

// An image that starts like a program and never contains the marker.
ByteVector FakeRuntimeImage(size_t size = 4096);
// A small uncompressed 24-bit .bmp file.
ByteVector BmpFile(int width, int height);

BuildOptions TestOptions();
// Everything a package can hold, with in-memory content: two languages, a
// component tree, identical files, a folder, shortcuts, entry lists, an
// uninstaller, an extension library, a backdrop, page bitmaps, external data
// and a delta file. `download` is the download base of the external file.
Project RichProject();

}  // namespace qf::builder::testing

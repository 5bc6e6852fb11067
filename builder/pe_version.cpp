// Finds RT_VERSION in a PE image's resource tree and reads VS_FIXEDFILEINFO
// and the first entry of VarFileInfo\Translation. Every read is checked
// against the file, so a damaged image simply has no version.
#include "builder/pe_version.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace qf::builder {
namespace {

// Bytes of the image at file offsets, from memory or from a file read in
// small pages, so that a program of any size is read in little memory.
// Every read is checked against the image's size.
class Reader {
 public:
  // Only a pointer to the bytes is kept, so the vector must outlive the reader.
  explicit Reader(const ByteVector& bytes) : bytes_(&bytes), size_(bytes.size()) {}
  // The stream is borrowed and must stay open while the reader is used; the size is fixed here and
  // bounds every later read.
  Reader(std::ifstream& file, uint64_t size) : file_(&file), size_(size) {}

  // Once a read fails this stays false and every later read gives 0. Callers can therefore do
  // several reads and check once, but must check before they take a 0 for real data.
  bool ok = true;
  uint64_t Size() const { return size_; }
  uint32_t U16(uint64_t at) {
    uint8_t b[2];
    return Get(at, b, 2) ? uint32_t(b[0] | b[1] << 8) : 0;
  }
  uint32_t U32(uint64_t at) {
    uint8_t b[4];
    return Get(at, b, 4) ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24 : 0;
  }

 private:
  static constexpr uint64_t kPage = 4096;
  // 64 pages of 4096 bytes keep the cache at 256 KiB or less.
  static constexpr size_t kMaxPages = 64;

  bool Get(uint64_t at, uint8_t* out, size_t n) {
    // Compares by subtraction because at + n could wrap around. With a size of 100, a 4-byte read
    // at 98 fails since only 2 bytes are left.
    if (!ok || at > size_ || size_ - at < n) return ok = false;
    for (size_t i = 0; i < n; ++i) {
      uint64_t where = at + i;
      if (bytes_) {
        out[i] = (*bytes_)[size_t(where)];
        continue;
      }
      const ByteVector* page = Page(where / kPage);
      if (!page || where % kPage >= page->size()) return ok = false;
      out[i] = (*page)[size_t(where % kPage)];
    }
    return true;
  }
  // The pointer returned holds only until a later call empties the cache, so Get fetches it anew
  // for each byte. The page must start inside the image, which Get's range check ensures;
  // otherwise the size below would wrap.
  const ByteVector* Page(uint64_t number) {
    auto found = pages_.find(number);
    if (found != pages_.end()) return &found->second;
    if (pages_.size() >= kMaxPages) pages_.clear();
    // The last page may be short: in a file of 10000 bytes page 2 has 10000 - 8192 = 1808 bytes.
    ByteVector page(size_t(std::min(kPage, size_ - number * kPage)));
    // An earlier failed read leaves its error state in the stream, and the seek would fail with
    // it.
    file_->clear();
    file_->seekg(std::streamoff(number * kPage));
    file_->read(reinterpret_cast<char*>(page.data()), std::streamsize(page.size()));
    if (!*file_ || size_t(file_->gcount()) != page.size()) return nullptr;
    return &pages_.emplace(number, std::move(page)).first->second;
  }

  const ByteVector* bytes_ = nullptr;
  std::ifstream* file_ = nullptr;
  uint64_t size_;
  std::map<uint64_t, ByteVector> pages_;
};

struct Section {
  uint32_t va, vsize, raw, rawSize;
};

// A UTF-16 key at `at` equal to `key` (ASCII), with its terminator.
bool KeyIs(Reader& r, uint64_t at, const char* key) {
  size_t n = std::strlen(key);
  // Runs up to and including the terminator, so a longer key that merely begins with this text
  // does not match.
  for (size_t i = 0; i <= n; ++i) {
    uint32_t c = r.U16(at + 2 * i);
    if (!r.ok || c != uint32_t(uint8_t(key[i]))) return false;
  }
  return true;
}

uint64_t Align4(uint64_t v) {
  return (v + 3) & ~uint64_t(3);
}

}  // namespace

// Goes from the DOS header to the PE header, the section table, the resource tree and the version
// block. Anything missing or damaged before the fixed version numbers gives nullopt; trouble after
// them costs only the language.
static std::optional<VersionSpec> ReadVersion(Reader& r) {
  if (r.Size() < 64 || r.U16(0) != ('M' | 'Z' << 8)) return std::nullopt;
  uint64_t pe = r.U32(0x3C);
  if (!r.ok || r.U32(pe) != 0x00004550) return std::nullopt;
  uint64_t coff = pe + 4;
  uint32_t sectionCount = r.U16(coff + 2);
  uint32_t optSize = r.U16(coff + 16);
  uint64_t opt = coff + 20;
  uint32_t magic = r.U16(opt);
  uint64_t dirs;
  if (magic == 0x10B)
    dirs = opt + 96;
  else if (magic == 0x20B)
    dirs = opt + 112;
  else
    return std::nullopt;
  // The number of data directories stands just before them. The resource directory is the one with
  // index 2, so at least three are needed.
  uint32_t dirCount = r.U32(dirs - 4);
  if (!r.ok || dirCount < 3) return std::nullopt;
  uint32_t resRva = r.U32(dirs + 2 * 8);
  if (!r.ok || resRva == 0) return std::nullopt;
  std::vector<Section> sections;
  uint64_t sec = opt + optSize;
  // The cap keeps a damaged count from causing thousands of reads.
  for (uint32_t i = 0; i < sectionCount && i < 96; ++i) {
    uint64_t s = sec + 40 * size_t(i);
    sections.push_back({r.U32(s + 12), r.U32(s + 8), r.U32(s + 20), r.U32(s + 16)});
  }
  if (!r.ok) return std::nullopt;
  // Maps an address in the loaded image to a file offset. With va 0x1000 and raw 0x400, 0x1010
  // becomes 0x410. Addresses past rawSize have no bytes in the file and give nullopt.
  auto toFile = [&](uint32_t rva) -> std::optional<uint64_t> {
    for (const Section& s : sections) {
      uint32_t span = std::max(s.vsize, s.rawSize);
      if (rva >= s.va && rva - s.va < span && rva - s.va < s.rawSize) return uint64_t(s.raw) + (rva - s.va);
    }
    return std::nullopt;
  };
  auto resBase = toFile(resRva);
  if (!resBase) return std::nullopt;
  // Level 1: type RT_VERSION (16); levels 2 and 3: the first name and language.
  uint64_t dir = *resBase;
  uint32_t wanted = 16;
  uint64_t leaf = 0;
  for (int level = 0; level < 3; ++level) {
    uint32_t named = r.U16(dir + 12), ids = r.U16(dir + 14);
    if (!r.ok) return std::nullopt;
    uint64_t entries = dir + 16;
    std::optional<uint32_t> target;
    for (uint32_t i = 0; i < named + ids && i < 4096; ++i) {
      uint32_t name = r.U32(entries + 8 * size_t(i));
      uint32_t off = r.U32(entries + 8 * size_t(i) + 4);
      if (!r.ok) return std::nullopt;
      // A set high bit means the entry is identified by a name string, not a number, so it cannot
      // be type 16. The lower levels take their first entry whatever it is.
      if (level == 0 && (name & 0x80000000u || name != wanted)) continue;
      target = off;
      break;
    }
    if (!target) return std::nullopt;
    bool subdir = *target & 0x80000000u;
    // Offsets in the tree count from the start of the resource data, while the leaf holds an image
    // address; hence only the latter goes through toFile.
    uint64_t at = *resBase + (*target & 0x7FFFFFFFu);
    if (level < 2) {
      if (!subdir) return std::nullopt;
      dir = at;
    } else {
      if (subdir) return std::nullopt;
      leaf = at;
    }
  }
  uint32_t dataRva = r.U32(leaf), dataSize = r.U32(leaf + 4);
  if (!r.ok) return std::nullopt;
  auto data = toFile(dataRva);
  if (!data || *data + dataSize > r.Size() || dataSize < 6) return std::nullopt;
  // VS_VERSIONINFO: wLength, wValueLength, wType, "VS_VERSION_INFO", padding, VS_FIXEDFILEINFO.
  uint64_t vi = *data;
  // The block's own length may claim more than the resource holds, so the smaller one limits the
  // walk over the children.
  uint64_t viEnd = vi + std::min<size_t>(r.U16(vi), dataSize);
  if (!KeyIs(r, vi + 6, "VS_VERSION_INFO")) return std::nullopt;
  // Six bytes of header, then 15 characters and a terminator in UTF-16: 6 + 32 = 38, which is
  // padded to 40 when the block starts on a multiple of 4.
  uint64_t fixed = Align4(vi + 6 + 2 * 16);
  uint32_t valueLength = r.U16(vi + 2);
  VersionSpec v;
  if (valueLength >= 52 && r.U32(fixed) == 0xFEEF04BDu) {
    v.fileVersionHigh = r.U32(fixed + 8);
    v.fileVersionLow = r.U32(fixed + 12);
    v.productVersionHigh = r.U32(fixed + 16);
    v.productVersionLow = r.U32(fixed + 20);
  } else {
    return std::nullopt;
  }
  // Children: StringFileInfo and VarFileInfo; VarFileInfo holds Var "Translation".
  uint64_t child = Align4(fixed + valueLength);
  while (r.ok && child + 6 < viEnd) {
    uint32_t len = r.U16(child);
    // A length below the header's own size is damage; a zero would keep the loop on the same child
    // forever.
    if (len < 6) break;
    if (KeyIs(r, child + 6, "VarFileInfo")) {
      uint64_t var = Align4(child + 6 + 2 * 12);
      uint64_t childEnd = std::min(child + len, viEnd);
      while (r.ok && var + 6 < childEnd) {
        uint32_t vlen = r.U16(var);
        if (vlen < 6) break;
        if (KeyIs(r, var + 6, "Translation")) {
          uint64_t value = Align4(var + 6 + 2 * 12);
          // An entry takes 4 bytes, with the language in the first two; the code page after it is
          // not read.
          if (r.U16(var + 2) >= 4) {
            uint32_t lang = r.U16(value);
            if (r.ok) v.languageId = lang;
          }
          break;
        }
        var = Align4(var + vlen);
      }
    }
    child = Align4(child + len);
  }
  return v;
}

std::optional<VersionSpec> ReadPeVersion(const ByteVector& file) {
  Reader r(file);
  return ReadVersion(r);
}

std::optional<VersionSpec> ReadPeVersionOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  Reader r(in, uint64_t(size));
  return ReadVersion(r);
}

}  // namespace qf::builder

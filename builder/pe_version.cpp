// Finds RT_VERSION in a PE image's resource tree and reads VS_FIXEDFILEINFO
// and the first entry of VarFileInfo\Translation. Every read is checked
// against the file, so a damaged image simply has no version.
#include "builder/pe_version.h"

#include <algorithm>
#include <cstring>

namespace qf::builder {
namespace {

struct Reader {
  const ByteVector& f;
  bool ok = true;
  uint32_t U16(size_t at) {
    if (at + 2 > f.size() || at + 2 < at) return ok = false, 0;
    return uint32_t(f[at] | f[at + 1] << 8);
  }
  uint32_t U32(size_t at) {
    if (at + 4 > f.size() || at + 4 < at) return ok = false, 0;
    return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
  }
};

struct Section {
  uint32_t va, vsize, raw, rawSize;
};

// A UTF-16 key at `at` equal to `key` (ASCII), with its terminator.
bool KeyIs(Reader& r, size_t at, const char* key) {
  size_t n = std::strlen(key);
  for (size_t i = 0; i <= n; ++i) {
    uint32_t c = r.U16(at + 2 * i);
    if (!r.ok || c != uint32_t(uint8_t(key[i]))) return false;
  }
  return true;
}

size_t Align4(size_t v) {
  return (v + 3) & ~size_t(3);
}

}  // namespace

std::optional<VersionSpec> ReadPeVersion(const ByteVector& file) {
  Reader r{file};
  if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z') return std::nullopt;
  size_t pe = r.U32(0x3C);
  if (!r.ok || r.U32(pe) != 0x00004550) return std::nullopt;
  size_t coff = pe + 4;
  uint32_t sectionCount = r.U16(coff + 2);
  uint32_t optSize = r.U16(coff + 16);
  size_t opt = coff + 20;
  uint32_t magic = r.U16(opt);
  size_t dirs;
  if (magic == 0x10B)
    dirs = opt + 96;
  else if (magic == 0x20B)
    dirs = opt + 112;
  else
    return std::nullopt;
  uint32_t dirCount = r.U32(dirs - 4);
  if (!r.ok || dirCount < 3) return std::nullopt;
  uint32_t resRva = r.U32(dirs + 2 * 8);
  if (!r.ok || resRva == 0) return std::nullopt;
  std::vector<Section> sections;
  size_t sec = opt + optSize;
  for (uint32_t i = 0; i < sectionCount && i < 96; ++i) {
    size_t s = sec + 40 * size_t(i);
    sections.push_back({r.U32(s + 12), r.U32(s + 8), r.U32(s + 20), r.U32(s + 16)});
  }
  if (!r.ok) return std::nullopt;
  auto toFile = [&](uint32_t rva) -> std::optional<size_t> {
    for (const Section& s : sections) {
      uint32_t span = std::max(s.vsize, s.rawSize);
      if (rva >= s.va && rva - s.va < span && rva - s.va < s.rawSize) return size_t(s.raw) + (rva - s.va);
    }
    return std::nullopt;
  };
  auto resBase = toFile(resRva);
  if (!resBase) return std::nullopt;
  // Level 1: type RT_VERSION (16); levels 2 and 3: the first name and language.
  size_t dir = *resBase;
  uint32_t wanted = 16;
  size_t leaf = 0;
  for (int level = 0; level < 3; ++level) {
    uint32_t named = r.U16(dir + 12), ids = r.U16(dir + 14);
    if (!r.ok) return std::nullopt;
    size_t entries = dir + 16;
    std::optional<uint32_t> target;
    for (uint32_t i = 0; i < named + ids && i < 4096; ++i) {
      uint32_t name = r.U32(entries + 8 * size_t(i));
      uint32_t off = r.U32(entries + 8 * size_t(i) + 4);
      if (!r.ok) return std::nullopt;
      if (level == 0 && (name & 0x80000000u || name != wanted)) continue;
      target = off;
      break;
    }
    if (!target) return std::nullopt;
    bool subdir = *target & 0x80000000u;
    size_t at = *resBase + (*target & 0x7FFFFFFFu);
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
  if (!data || *data + dataSize > file.size() || dataSize < 6) return std::nullopt;
  // VS_VERSIONINFO: wLength, wValueLength, wType, "VS_VERSION_INFO", padding, VS_FIXEDFILEINFO.
  size_t vi = *data;
  size_t viEnd = vi + std::min<size_t>(r.U16(vi), dataSize);
  if (!KeyIs(r, vi + 6, "VS_VERSION_INFO")) return std::nullopt;
  size_t fixed = Align4(vi + 6 + 2 * 16);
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
  size_t child = Align4(fixed + valueLength);
  while (r.ok && child + 6 < viEnd) {
    uint32_t len = r.U16(child);
    if (len < 6) break;
    if (KeyIs(r, child + 6, "VarFileInfo")) {
      size_t var = Align4(child + 6 + 2 * 12);
      size_t childEnd = std::min(child + len, viEnd);
      while (r.ok && var + 6 < childEnd) {
        uint32_t vlen = r.U16(var);
        if (vlen < 6) break;
        if (KeyIs(r, var + 6, "Translation")) {
          size_t value = Align4(var + 6 + 2 * 12);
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

}  // namespace qf::builder

// DataFileDigests (chunk 0x1448), a chunk of this package format's own: the
// SHA-256 digest of every external data file, so a fetched "%d.bin" file is
// checked before it is used. Older readers skip the unknown id.
// Body: u32 count, then per file u64 dataOffset (of the record that names the
// file) and 32 digest bytes of the stored stream in that file; the entries are
// sorted by strictly ascending dataOffset. Plain C++ for the runtime.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/bytes.h"

namespace qf::format {

inline constexpr size_t kDigestSize = 32;                    // SHA-256
inline constexpr size_t kDigestEntrySize = 8 + kDigestSize;  // dataOffset and digest
inline constexpr size_t kDigestCountSize = 4;

struct DataFileDigests {
  const uint8_t* body = nullptr;
  size_t size = 0;

  uint32_t Count() const { return LoadU32(body); }
  uint64_t DataOffset(uint32_t i) const {
    return LoadU64(body + kDigestCountSize + kDigestEntrySize * size_t(i));
  }
  const uint8_t* Digest(uint32_t i) const {
    return body + kDigestCountSize + kDigestEntrySize * size_t(i) + 8;
  }
  // The digest for a record's dataOffset, or null when the package has none.
  const uint8_t* Find(uint64_t dataOffset) const;
};

// The body holds exactly count entries, sorted by strictly ascending dataOffset.
Validation ValidateDataFileDigests(const uint8_t* body, size_t size);

}  // namespace qf::format

// Checks of and look-ups in the DataFileDigests body.
#include "format/digests.h"

namespace qf::format {

// Checks a digest table and searches it by dataOffset; Find's binary search relies on the strict
// order that the validation establishes.
Validation ValidateDataFileDigests(const uint8_t* body, size_t size) {
  if (size < kDigestCountSize) return Fault("DataFileDigests body has no count", 0);
  uint32_t count = LoadU32(body);
  // Computed in 64 bits so that a huge count cannot wrap to a matching size.
  if (uint64_t(size) != kDigestCountSize + kDigestEntrySize * uint64_t(count))
    return Fault("DataFileDigests body size does not match its count", 0);
  DataFileDigests d{body, size};
  for (uint32_t i = 1; i < count; ++i) {
    if (d.DataOffset(i) <= d.DataOffset(i - 1))
      return Fault("DataFileDigests entries are not in ascending dataOffset order",
                   kDigestCountSize + kDigestEntrySize * size_t(i));
  }
  return Sound();
}

const uint8_t* DataFileDigests::Find(uint64_t dataOffset) const {
  uint32_t lo = 0, hi = Count();
  // A match can lie only in [lo, hi); hi itself is already excluded, so an empty table returns
  // null.
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    uint64_t v = DataOffset(mid);
    if (v == dataOffset) return Digest(mid);
    if (v < dataOffset)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

}  // namespace qf::format

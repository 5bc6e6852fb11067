// Model, writer and decoder of the DataFileDigests body (chunk 0x1448).
// Builder and tests only.
#pragma once
#include <array>
#include <span>
#include <vector>

#include "format/bytes_write.h"
#include "format/digests.h"

namespace qf::format {

struct DataFileDigestModel {
  uint64_t dataOffset = 0;                    // FileRecord dataOffset that names the "%d.bin" file
  std::array<uint8_t, kDigestSize> digest{};  // SHA-256 of the stored stream in that file

  bool operator==(const DataFileDigestModel&) const = default;
};
struct DataFileDigestsModel {
  std::vector<DataFileDigestModel> files;  // any order; written sorted by dataOffset

  bool operator==(const DataFileDigestsModel&) const = default;
};

// Throws FormatError when two entries name the same dataOffset.
Bytes EncodeDataFileDigests(const DataFileDigestsModel& m);
DataFileDigestsModel DecodeDataFileDigests(std::span<const uint8_t> body);

}  // namespace qf::format

// The DataFileDigests body for the builder and the tests.
#include "format/digests_write.h"

#include <algorithm>

namespace qf::format {

// Converts between the digest model and its stored body. Encoding sorts a copy of the entries, so
// the caller's order is left alone, and writes the count and then each entry; decoding validates
// the whole body before it reads any entry.
Bytes EncodeDataFileDigests(const DataFileDigestsModel& m) {
  std::vector<DataFileDigestModel> files = m.files;
  std::sort(files.begin(), files.end(), [](const DataFileDigestModel& a, const DataFileDigestModel& b) {
    return a.dataOffset < b.dataOffset;
  });
  // After sorting, equal offsets are neighbours, so one pass finds them. The validation would
  // refuse such a body.
  for (size_t i = 1; i < files.size(); ++i)
    if (files[i].dataOffset == files[i - 1].dataOffset)
      throw FormatError("DataFileDigests: two digests for dataOffset " + std::to_string(files[i].dataOffset));
  if (files.size() > 0xFFFFFFFFu) throw FormatError("DataFileDigests: too many files");
  Bytes b;
  PutU32(b, uint32_t(files.size()));
  for (const DataFileDigestModel& f : files) {
    PutU64(b, f.dataOffset);
    PutBytes(b, f.digest.data(), f.digest.size());
  }
  return b;
}

DataFileDigestsModel DecodeDataFileDigests(std::span<const uint8_t> body) {
  Validation v = ValidateDataFileDigests(body.data(), body.size());
  if (!v.ok())
    throw FormatError(std::string("DataFileDigests: ") + v.fault + " (byte " + std::to_string(v.at) + ")");
  // A view into body without a copy; the digests are copied into the model below.
  DataFileDigests d{body.data(), body.size()};
  DataFileDigestsModel m;
  for (uint32_t i = 0; i < d.Count(); ++i) {
    DataFileDigestModel f;
    f.dataOffset = d.DataOffset(i);
    std::copy(d.Digest(i), d.Digest(i) + kDigestSize, f.digest.begin());
    m.files.push_back(f);
  }
  return m;
}

}  // namespace qf::format

// SHA-256 of the builder: digests of external data files, which the runtime
// checks before it uses a fetched file.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qf::builder {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  Sha256Digest Final();

 private:
  void Block(const uint8_t* p);
  uint32_t state_[8];
  uint8_t buffer_[64];
  size_t buffered_ = 0;
  uint64_t length_ = 0;  // bytes so far
};

Sha256Digest ComputeSha256(const void* data, size_t size);
std::string DigestHex(const Sha256Digest& d);

}  // namespace qf::builder

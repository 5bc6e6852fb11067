// The delta encoder. Base positions on a 4-byte grid are indexed by a rolling
// hash of the 16 bytes that start there; the target is scanned byte by byte,
// and a hit is verified, extended both ways and emitted as a copy.
#include "builder/delta_encode.h"

#include <cstring>
#include <vector>

#include "builder/compress.h"
#include "format/delta_write.h"

namespace qf::builder {
namespace {

namespace F = qf::format;

constexpr size_t kWindow = 16;
constexpr size_t kGrid = 4;
constexpr uint64_t kMultiplier = 0x100000001B3ULL;

uint64_t HashAt(const uint8_t* p) {
  uint64_t h = 0;
  for (size_t i = 0; i < kWindow; ++i) h = h * kMultiplier + p[i];
  return h;
}

uint64_t Power() {
  uint64_t p = 1;
  for (size_t i = 1; i < kWindow; ++i) p *= kMultiplier;
  return p;
}

ByteVector Block(const ByteVector& raw, Compression method, int level) {
  F::DeltaBlockModel b;
  b.size = uint32_t(raw.size());
  b.data = raw;
  if (!raw.empty()) {
    ByteVector stream = CompressStream(method, level, raw);
    if (stream.size() + 2 < raw.size()) {
      b.compressed = true;
      b.data = std::move(stream);
    }
  }
  return F::EncodeDeltaBlock(b);
}

}  // namespace

ByteVector EncodeDeltaData(const ByteVector& base, const ByteVector& target, Compression method, int level) {
  constexpr size_t kLimit = size_t(1) << 30;
  if (base.size() > kLimit || target.size() > kLimit)
    throw BuildError("a delta file or its base is larger than 1 GiB");
  std::vector<F::DeltaOpModel> ops;
  size_t bits = 10;
  while ((size_t(1) << bits) < base.size() / kGrid * 2 && bits < 28) ++bits;
  std::vector<uint32_t> table(size_t(1) << bits, 0);  // base position + 1, 0 = empty
  uint64_t mask = (uint64_t(1) << bits) - 1;
  if (base.size() >= kWindow)
    for (size_t p = 0; p + kWindow <= base.size(); p += kGrid)
      table[HashAt(&base[p]) & mask] = uint32_t(p + 1);

  const uint64_t top = Power();
  F::Bytes pending;
  size_t n = target.size();
  size_t i = 0;
  uint64_t h = n >= kWindow ? HashAt(&target[0]) : 0;
  size_t hashAt = 0;  // position h belongs to
  while (i < n) {
    bool copied = false;
    if (i + kWindow <= n && base.size() >= kWindow) {
      if (hashAt != i) {
        // Roll forward one byte (the loop only ever moves by one without a copy).
        if (hashAt + 1 == i)
          h = (h - target[hashAt] * top) * kMultiplier + target[i + kWindow - 1];
        else
          h = HashAt(&target[i]);
        hashAt = i;
      }
      uint32_t slot = table[h & mask];
      if (slot) {
        size_t c = slot - 1;
        if (std::memcmp(&base[c], &target[i], kWindow) == 0) {
          size_t len = kWindow;
          while (c + len < base.size() && i + len < n && base[c + len] == target[i + len]) ++len;
          // Take back literal bytes that the base holds just before the match.
          while (!pending.empty() && c > 0 && base[c - 1] == pending.back()) {
            pending.pop_back();
            --c;
            --i;
            ++len;
          }
          F::DeltaOpModel op;
          op.literals = std::move(pending);
          pending.clear();
          op.copyFrom = uint32_t(c);
          op.copyLength = uint32_t(len);
          ops.push_back(std::move(op));
          i += len;
          copied = true;
        }
      }
    }
    if (!copied) pending.push_back(target[i++]);
  }
  if (!pending.empty()) {
    F::DeltaOpModel op;
    op.literals = std::move(pending);
    ops.push_back(std::move(op));
  }
  F::DeltaStreamsModel streams = F::EncodeDeltaOps(ops, base);
  ByteVector out = Block(streams.control, method, level);
  ByteVector lit = Block(streams.literals, method, level);
  out.insert(out.end(), lit.begin(), lit.end());
  return out;
}

}  // namespace qf::builder

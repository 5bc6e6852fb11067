// The delta encoder. Every base position (on a grid for large bases) is
// indexed by a hash of the 16 bytes that start there, in hash chains; the
// target is scanned byte by byte. At each position the matcher first tries to
// go on along the previous copy (a changed byte in the middle of an unchanged
// run then costs a literal and a short copy), then walks the chain for the
// longest match, which it also extends backwards over the literal bytes just
// taken. Long equal runs are found at once, because the chains start at the
// lowest positions and a match of a few thousand bytes ends the search.
#include "builder/delta_encode.h"

#include <algorithm>
#include <cstring>

#include "builder/compress.h"

namespace qf::builder {
namespace {

namespace F = qf::format;

constexpr size_t kWindow = 16;                  // bytes hashed per position; the shortest match found by hash
constexpr size_t kContinueMatch = 8;            // the shortest match accepted along the previous copy
constexpr size_t kMaxCandidates = 32;           // chain entries tried per position
constexpr size_t kGoodEnough = 4096;            // a match this long ends the search
constexpr size_t kIndexedPositions = 4u << 20;  // above this the base is indexed on a grid
constexpr uint64_t kMultiplier = 0x100000001B3ULL;

uint64_t HashAt(const uint8_t* p) {
  uint64_t h = 0;
  for (size_t i = 0; i < kWindow; ++i) h = h * kMultiplier + p[i];
  return h;
}

uint64_t TopPower() {  // kMultiplier^(kWindow - 1): the weight of the byte that leaves the window
  uint64_t p = 1;
  for (size_t i = 1; i < kWindow; ++i) p *= kMultiplier;
  return p;
}

// The base positions by hash: head[bucket] and next[slot] hold 1 + a slot
// (slot = position / grid), 0 ending the chain.
class BaseIndex {
 public:
  explicit BaseIndex(const ByteVector& base) {
    if (base.size() < kWindow) return;
    size_t positions = base.size() - kWindow + 1;
    grid_ = std::max<size_t>(1, (positions + kIndexedPositions - 1) / kIndexedPositions);
    size_t slots = (positions + grid_ - 1) / grid_;
    bits_ = 10;
    while ((size_t(1) << bits_) < slots * 2 && bits_ < 26) ++bits_;
    head_.assign(size_t(1) << bits_, 0);
    next_.assign(slots, 0);
    // From the end backwards, so that each chain starts at its lowest position.
    for (size_t s = slots; s-- > 0;) {
      size_t b = Bucket(HashAt(&base[s * grid_]));
      next_[s] = head_[b];
      head_[b] = uint32_t(s + 1);
    }
  }
  bool empty() const { return head_.empty(); }
  size_t Bucket(uint64_t h) const { return size_t((h * 0x9E3779B97F4A7C15ULL) >> (64 - bits_)); }
  uint32_t First(uint64_t h) const { return head_[Bucket(h)]; }
  uint32_t Next(uint32_t entry) const { return next_[entry - 1]; }
  size_t PositionOf(uint32_t entry) const { return size_t(entry - 1) * grid_; }

 private:
  size_t grid_ = 1;
  unsigned bits_ = 0;
  std::vector<uint32_t> head_;
  std::vector<uint32_t> next_;
};

size_t ForwardLength(const ByteVector& base, size_t c, const ByteVector& target, size_t i) {
  size_t n = std::min(base.size() - c, target.size() - i);
  size_t len = 0;
  while (len < n && base[c + len] == target[i + len]) ++len;
  return len;
}

ByteVector Block(const ByteVector& raw, Compression method, int level) {
  F::DeltaBlockModel b;
  b.size = uint32_t(raw.size());
  b.data = raw;
  if (!raw.empty()) {
    ByteVector stream = CompressStream(method, level, raw);
    size_t storedField = stream.size() > 0xFFFF ? 4 : 2;
    if (stream.size() + storedField < raw.size()) {
      b.compressed = true;
      b.data = std::move(stream);
    }
  }
  return F::EncodeDeltaBlock(b);
}

}  // namespace

std::vector<F::DeltaOpModel> MatchDelta(const ByteVector& base, const ByteVector& target) {
  std::vector<F::DeltaOpModel> ops;
  BaseIndex index(base);
  const uint64_t top = TopPower();
  const size_t n = target.size();
  F::Bytes pending;          // literal bytes since the last copy
  int64_t displacement = 0;  // base position minus target position of the last copy's end
  bool haveCopy = false;
  uint64_t h = 0;
  size_t hashAt = SIZE_MAX;  // target position h belongs to
  size_t i = 0;
  while (i < n) {
    size_t bestFrom = 0, bestLength = 0;
    // Along the previous copy.
    if (haveCopy) {
      int64_t c = int64_t(i) + displacement;
      if (c >= 0 && size_t(c) < base.size()) {
        size_t len = ForwardLength(base, size_t(c), target, i);
        if (len >= kContinueMatch) bestFrom = size_t(c), bestLength = len;
      }
    }
    // By hash.
    if (bestLength == 0 && !index.empty() && i + kWindow <= n) {
      if (hashAt != SIZE_MAX && hashAt + 1 == i)
        h = (h - target[hashAt] * top) * kMultiplier + target[i + kWindow - 1];
      else if (hashAt != i)
        h = HashAt(&target[i]);
      hashAt = i;
      size_t tried = 0;
      for (uint32_t e = index.First(h); e && tried < kMaxCandidates; e = index.Next(e), ++tried) {
        size_t c = index.PositionOf(e);
        if (c + kWindow > base.size() || std::memcmp(&base[c], &target[i], kWindow) != 0) continue;
        size_t len = ForwardLength(base, c, target, i);
        if (len > bestLength) bestFrom = c, bestLength = len;
        if (len >= kGoodEnough) break;
      }
    }
    if (bestLength == 0) {
      pending.push_back(target[i++]);
      continue;
    }
    // Take back literal bytes that the base holds just before the match.
    while (!pending.empty() && bestFrom > 0 && base[bestFrom - 1] == pending.back()) {
      pending.pop_back();
      --bestFrom;
      --i;
      ++bestLength;
    }
    F::DeltaOpModel op;
    op.literals = std::move(pending);
    pending.clear();
    op.copyFrom = uint32_t(bestFrom);
    op.copyLength = uint32_t(bestLength);
    ops.push_back(std::move(op));
    i += bestLength;
    displacement = int64_t(bestFrom + bestLength) - int64_t(i);
    haveCopy = true;
  }
  if (!pending.empty()) {
    F::DeltaOpModel op;
    op.literals = std::move(pending);
    ops.push_back(std::move(op));
  }
  return ops;
}

ByteVector EncodeDeltaData(const ByteVector& base, const ByteVector& target, Compression method, int level) {
  constexpr size_t kLimit = size_t(1) << 30;
  if (base.size() > kLimit || target.size() > kLimit)
    throw BuildError("a delta file or its base is larger than 1 GiB");
  F::DeltaStreamsModel streams = F::EncodeDeltaOps(MatchDelta(base, target), base);
  ByteVector out = Block(streams.control, method, level);
  ByteVector lit = Block(streams.literals, method, level);
  out.insert(out.end(), lit.begin(), lit.end());
  return out;
}

}  // namespace qf::builder

// The rules of the choosing pages that need no system call.
#include "ui/wizard/choosing.h"

#include "actions/entrytext.h"
#include "base/pathtext.h"

// Works out disk space figures and the texts around them for the choosing pages. File sizes are
// rounded up to clusters, summed over a component's subtree, turned into megabytes and written
// into a message pattern. Sums stop at the largest value instead of wrapping, and text is cut or
// left alone when the buffer is too small.
uint64_t RoundUpToClusters(uint64_t bytes, uint64_t cluster) {
  if (cluster == 0) return bytes;
  uint64_t rest = bytes % cluster;
  if (rest == 0) return bytes;
  uint64_t up = cluster - rest;
  return bytes > ~uint64_t(0) - up ? ~uint64_t(0) : bytes + up;
}

// The remainder is tested separately because adding 0xFFFFF before dividing could overflow:
// 0x100001 bytes give 1 + 1 = 2.
uint32_t MegabytesUp(uint64_t bytes) {
  uint64_t mb = bytes / 0x100000 + (bytes % 0x100000 ? 1 : 0);
  return mb > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(mb);
}

uint64_t ComponentBytes(const qf::format::FileTable& table, const qf::format::ComponentTreeRef& tree,
                        uint16_t index, bool tickedOnly, uint64_t cluster, bool* member) {
  if (index >= tree.count || !member) return 0;
  qf::format::CollectComponentSubtree(tree, index, tickedOnly, member);
  uint64_t sum = 0;
  qf::format::FileRecord record = table.First();
  for (uint32_t i = 0; i < table.Count(); ++i, record = qf::format::FileTable::Next(record)) {
    uint16_t c = record.ComponentIndex();
    // Checking the record's component against the count first keeps the read inside member.
    if (c >= tree.count || !member[c]) continue;
    uint64_t size = RoundUpToClusters(record.Size(), cluster);
    sum = sum > ~uint64_t(0) - size ? ~uint64_t(0) : sum + size;
  }
  return sum;
}

size_t FormatFigures(char16_t* out, size_t capacity, const char16_t* pattern, const uint32_t* values,
                     size_t count) {
  if (!out || capacity == 0) return 0;
  size_t o = 0, used = 0;
  auto put = [&](char16_t c) {
    // One place is kept for the terminator.
    if (o + 1 < capacity) out[o++] = c;
  };
  for (size_t i = 0; pattern && pattern[i]; ++i) {
    char16_t next = pattern[i + 1];
    if (pattern[i] == u'%' && next == u'%') {
      put(u'%');
      ++i;
    } else if (pattern[i] == u'%' && (next == u'd' || next == u'u') && used < count) {
      // Ten digits hold the largest value, 4294967295; they are produced last digit first and
      // written in reverse.
      char16_t digits[10];
      size_t n = 0;
      uint32_t v = values[used++];
      do {
        digits[n++] = char16_t(u'0' + v % 10);
        v /= 10;
      } while (v);
      while (n) put(digits[--n]);
      ++i;
    } else {
      put(pattern[i]);
    }
  }
  out[o] = 0;
  return o;
}

bool EndsWithIgnoringCase(const char16_t* text, qf::format::Utf16Text suffix) {
  size_t length = TextLength(text);
  if (suffix.length > length) return false;
  const char16_t* tail = text + (length - suffix.length);
  for (size_t i = 0; i < suffix.length; ++i)
    if (FoldCase(tail[i]) != FoldCase(suffix.At(i))) return false;
  return true;
}

void FolderAfterBrowse(char16_t* folder, size_t capacity, qf::format::Utf16Text product) {
  size_t length = TextLength(folder);
  // Three characters or fewer keep their backslash, so "C:\" remains a root.
  if (length > 3 && folder[length - 1] == u'\\') folder[--length] = 0;
  if (product.Empty() || EndsWithIgnoringCase(folder, product)) return;
  bool separator = length == 0 || folder[length - 1] != u'\\';
  // "D:\Apps" plus "Tool" needs 7 + 1 + 4 + 1 = 13 characters, terminator included.
  if (length + (separator ? 1 : 0) + product.length + 1 > capacity) return;
  if (separator) folder[length++] = u'\\';
  for (size_t i = 0; i < product.length; ++i) folder[length++] = product.At(i);
  folder[length] = 0;
}

// Pure: no system calls, tested in both trees.
#include "base/addressset.h"

#include <cstddef>

uint32_t AddressSetSlots(uint32_t entries) {
  uint32_t slots = 8;
  while (slots / 2 < entries) {
    if (slots >= (1u << 28)) return 0;
    slots *= 2;
  }
  return slots;
}

bool AddToAddressSet(AddressSet& set, const void* address) {
  // Records lie a few dozen bytes apart: the bits are mixed so that nearby
  // addresses spread over the table.
  uint64_t v = uint64_t(reinterpret_cast<uintptr_t>(address));
  v ^= v >> 33;
  v *= 0xFF51AFD7ED558CCDull;
  v ^= v >> 33;
  uint32_t at = uint32_t(v) & set.mask;
  for (uint32_t probes = 0; probes <= set.mask; ++probes, at = (at + 1) & set.mask) {
    if (set.slots[at] == address) return false;
    if (!set.slots[at]) {
      set.slots[at] = address;
      return true;
    }
  }
  return false;
}

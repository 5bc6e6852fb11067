// A set of addresses in a table whose size the caller gives (a power of two
// of at least twice the entries it will hold), with open addressing: for a
// list that must not take an entry twice, where a walk over the list for
// every new entry would make building it quadratic in its length.
#pragma once
#include <cstdint>

struct AddressSet {
  const void** slots;  // AddressSetSlots(entries) of them, null = free
  uint32_t mask;       // slots - 1
};

// The slots for a set of up to `entries` addresses: the least power of two
// that is at least twice as many (and at least 8); 0 when that would pass
// 2^28, whose table would not fit into a 32-bit process's memory.
uint32_t AddressSetSlots(uint32_t entries);

// Adds the address (not null); false when the set holds it already or has no
// free slot left.
bool AddToAddressSet(AddressSet& set, const void* address);

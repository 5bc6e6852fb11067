// The address set that keeps the download list free of doubles.
#include "base/addressset.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AddressSet, SlotsAreAPowerOfTwoOfAtLeastTwiceTheEntries) {
  struct Case {
    uint32_t entries;
    uint32_t slots;
  };
  const Case cases[] = {
      {0, 8}, {1, 8}, {4, 8}, {5, 16}, {8, 16}, {9, 32}, {100001, 262144}, {1u << 27, 1u << 28},
      {(1u << 27) + 1, 0}, {0xFFFFFFFFu, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.slots, AddressSetSlots(c.entries)) << c.entries << " entries";
}

// Addresses as the download list meets them: records a few bytes apart in
// one table, bases in another, and the same records again.
TEST(AddressSet, TakesEachAddressOnce) {
  std::vector<uint8_t> table(1 << 20), other(4096);
  const uint32_t n = 50000;
  std::vector<const void*> slots(AddressSetSlots(n + 2), nullptr);
  AddressSet set{slots.data(), uint32_t(slots.size() - 1)};
  for (uint32_t i = 0; i < n; ++i) ASSERT_TRUE(AddToAddressSet(set, &table[i * 20])) << i;
  EXPECT_TRUE(AddToAddressSet(set, &other[0]));
  EXPECT_TRUE(AddToAddressSet(set, &table[1]));
  EXPECT_FALSE(AddToAddressSet(set, &other[0]));
  EXPECT_FALSE(AddToAddressSet(set, &table[1]));
  for (uint32_t i = 0; i < n; ++i) ASSERT_FALSE(AddToAddressSet(set, &table[i * 20])) << i;
  EXPECT_TRUE(AddToAddressSet(set, &table[n * 20]));
}

TEST(AddressSet, AFullSetTakesNothingMore) {
  uint8_t bytes[16];
  const void* slots[8] = {};
  AddressSet set{slots, 7};
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(AddToAddressSet(set, &bytes[i]));
  EXPECT_FALSE(AddToAddressSet(set, &bytes[8]));
  EXPECT_FALSE(AddToAddressSet(set, &bytes[3]));
}

}  // namespace

#include "core/Random.h"

#include <gtest/gtest.h>

namespace quillory::random_test {
namespace {

TEST(Random, StateFollowsTheCongruence) {
  SeedRandom(0);
  EXPECT_EQ(NextRandom(), 1u);
  EXPECT_EQ(NextRandom(), 134775814u);
  SeedRandom(0xFFFFFFFFu);
  EXPECT_EQ(NextRandom(), static_cast<uint32_t>(0xFFFFFFFFull * 134775813ull + 1ull));
}

TEST(Random, DrawsScaleTheStateIntoTheRange) {
  SeedRandom(0);
  // States 1 and 134775814: 1 * 11 >> 32 is 0, 134775814 * 11 >> 32 is 0.
  EXPECT_EQ(RandomBelow(11), 0u);
  EXPECT_EQ(RandomBelow(11), 0u);
  SeedRandom(0x7FFFFFFFu);
  const uint32_t expected = static_cast<uint32_t>(
      (static_cast<uint64_t>(static_cast<uint32_t>(0x7FFFFFFFull * 134775813ull + 1ull)) * 1000u) >> 32);
  EXPECT_EQ(RandomBelow(1000), expected);
  EXPECT_EQ(RandomBelow(0), 0u);
  SeedRandom(12345);
  for (int i = 0; i < 1000; ++i) EXPECT_LT(RandomBelow(7), 7u);
}

TEST(Random, SameSeedRepeatsTheSequence) {
  SeedRandom(42);
  const uint32_t a = NextRandom(), b = NextRandom();
  SeedRandom(42);
  EXPECT_EQ(NextRandom(), a);
  EXPECT_EQ(NextRandom(), b);
}

}  // namespace
}  // namespace quillory::random_test

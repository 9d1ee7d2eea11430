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

// The 15-bit generator's first values from seed 1 are the well-known 41, 18467, 6334 of the classic
// run-time library formula; it keeps its own state apart from the 32-bit one.
TEST(Random, FifteenBitGeneratorFollowsItsOwnState) {
  SeedRand15(1);
  SeedRandom(7);
  EXPECT_EQ(Rand15(), 41);
  EXPECT_EQ(NextRandom(), 7u * 134775813u + 1u);
  EXPECT_EQ(Rand15(), 18467);
  EXPECT_EQ(Rand15(), 6334);
  SeedRand15(0xFFFFFFFFu);
  for (int i = 0; i < 1000; ++i) {
    const int32_t v = Rand15();
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 32767);
  }
}

}  // namespace
}  // namespace quillory::random_test

/*
 * Checks that the shared drop state starts with no pending or preloaded drop.
 */
#include <gtest/gtest.h>

#include "docfiles/Docfiles.h"

namespace quillory {
namespace {

TEST(DropStateTest, StartsWithoutADrop) {
  EXPECT_TRUE(Drops().PendingDropList.empty());
  EXPECT_EQ(Drops().PreloadedPart, nullptr);
}

}  // namespace
}  // namespace quillory

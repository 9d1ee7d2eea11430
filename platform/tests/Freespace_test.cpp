/*
 * Expects a positive byte count for the temporary folder, and an empty optional for a path that
 * does not exist and for an empty one.
 */
#include "platform/Freespace.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillory::platform::freespace_test {
namespace {

TEST(FreeDiskBytes, AnswersForAFolderAndNothingForAMissingOne) {
  const std::optional<double> free = FreeDiskBytes(::testing::TempDir());
  ASSERT_TRUE(free);
  EXPECT_GT(*free, 0);
  EXPECT_FALSE(FreeDiskBytes(::testing::TempDir() + "/no-such-folder-here/x"));
  EXPECT_FALSE(FreeDiskBytes(""));
}

}  // namespace
}  // namespace quillory::platform::freespace_test

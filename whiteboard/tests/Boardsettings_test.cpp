#include "whiteboard/Boardsettings.h"

#include <gtest/gtest.h>

namespace quillory {
namespace {

TEST(BoardSettingsTest, DefaultBarIsTheFourteenStandardButtons) {
  std::array<int32_t, 100> ids;
  ids.fill(-1);
  EXPECT_EQ(GetDefaultButtons(ids.data(), sizeof ids), 14);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[13], 13);
  EXPECT_EQ(ids[14], 0);
  EXPECT_EQ(ids[99], 0);
}

}  // namespace
}  // namespace quillory

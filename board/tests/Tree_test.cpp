/*
 * Checks that a child created under a root reports a path of both names joined by a slash.
 */
#include <gtest/gtest.h>

#include "board/Obj.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory {
namespace {

TEST(Tree, Builds) {
  testing::RecordingServices services;
  auto root = TObj::CreateRoot("Board", kindControl);
  TObj* a = TObj::CreateChild(*root, "A", kindControl, -1);
  EXPECT_EQ(a->GetFullPath(), "Board/A");
}

}  // namespace
}  // namespace quillory

#include "run/Simmain.h"

#include <gtest/gtest.h>

namespace quillory {
namespace {

TEST(SimMain, IdleEngineHasNoRun) {
  TSimMainF engine;
  EXPECT_EQ(engine.RunningRoot(), nullptr);
  EXPECT_FALSE(engine.OfflineRunActive());
}

}  // namespace
}  // namespace quillory

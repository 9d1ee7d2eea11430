#include "script/Opcodes.h"

#include <gtest/gtest.h>

namespace quillory {
namespace {

TEST(Opcodes, TableRowsFollowTheCodes) {
  for (int32_t code = 0; code < kOpcodeCount; ++code) {
    EXPECT_EQ(static_cast<int32_t>(InfoOf(static_cast<Opcode>(code)).code), code);
  }
}

}  // namespace
}  // namespace quillory

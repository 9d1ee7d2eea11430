// The pointer press: the ink byte of a colour, the tool-bar buttons and the tool switches of the right
// and middle buttons, and the set-up of each tool's gesture.
#include <gtest/gtest.h>

#include <cstdint>

#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Penboard.h"

namespace quillory {
namespace {

using testing::Penboard;

struct InkByteCase {
  const char* name;
  uint32_t colour;
  int32_t ink;
};

TEST(ColorToInkByte, KeepsTheTopTwoBitsOfEachChannelOpaque) {
  const InkByteCase cases[] = {{"black", 0x000000, 0xC0},
                               {"white", 0xFFFFFF, 0xFF},
                               {"red", 0xFF0000, 0xC3},
                               {"green", 0x00FF00, 0xCC},
                               {"blue", 0x0000FF, 0xF0},
                               {"just below the top bits", 0x3F3F3F, 0xC0},
                               {"one level each", 0x404040, 0xD5},
                               {"mixed", 0x80C040, 0xDE},
                               {"alpha byte ignored", 0x7F000000, 0xC0}};
  for (const InkByteCase& c : cases)
    EXPECT_EQ(TKRExeDM::ColorToInkByte(static_cast<int32_t>(c.colour)), c.ink) << c.name;
}

TEST(Penboard, BindsTheEngineToASmallBoard) {
  Penboard board;
  EXPECT_EQ(board.engine.BoardWidth, Penboard::kWidth);
  EXPECT_EQ(board.engine.BoardHeight, Penboard::kHeight);
  EXPECT_EQ(board.engine.ink.InkWidth, 2 * Penboard::kWidth);
  EXPECT_EQ(board.InkedPixels(), 0);
}

}  // namespace
}  // namespace quillory

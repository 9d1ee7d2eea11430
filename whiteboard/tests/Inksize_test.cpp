// The one-step undo of the pens when the page's ink map changes size between a stroke and its undo: the
// high-resolution ink setting applied to the board, and the board resized to a new page size.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "whiteboard/tests/Penboard.h"

namespace quillory::inksize_test {
namespace {

using testing::Penboard;

// The shown page's ink map, row by row.
std::vector<uint8_t> MapOf(const TKRExeDM& engine) {
  const InkLayer& ink = engine.ink;
  // A page without a map gives an empty vector, so no null pointer enters the range below.
  if (ink.ActiveInkMap == nullptr) return {};
  // The bytes are copied, so a snapshot keeps its values when the engine later changes or replaces
  // the map. The cast comes before the multiplication, which keeps the size out of 32-bit
  // arithmetic.
  return {ink.ActiveInkMap, ink.ActiveInkMap + static_cast<size_t>(ink.InkWidth) * ink.InkHeight};
}

// One way to change the map's size. The name becomes part of the test's name, so it must be unique
// and hold no blanks.
struct SizeChange {
  std::string name;
  std::function<void(Penboard&)> apply;
};
// GoogleTest finds this by argument lookup and prints the name in place of the raw bytes of the
// struct.
void PrintTo(const SizeChange& c, std::ostream* os) { *os << c.name; }
std::string SizeChangeName(const ::testing::TestParamInfo<SizeChange>& info) { return info.param.name; }

class InkSizeUndoTest : public ::testing::TestWithParam<SizeChange> {};

TEST_P(InkSizeUndoTest, UndoAfterTheMapChangedSizeLeavesTheInkAndTheNextStrokeUndoesAgain) {
  Penboard board;
  TKRExeDM& engine = board.engine;
  board.UsePen(6, 0, 3, 0x0000FF);
  board.Stroke({{60, 60}, {200, 60}});
  ASSERT_GT(board.InkedPixels(), 0);
  const int32_t width = engine.ink.InkWidth;

  GetParam().apply(board);
  // Without a real change of width the checks below would prove nothing about a stale undo step.
  ASSERT_NE(engine.ink.InkWidth, width) << "the map changed size";
  const std::vector<uint8_t> changed = MapOf(engine);
  ASSERT_GT(board.InkedPixels(), 0) << "the stroke came along";

  const int64_t inked = board.InkedPixels();
  // Called twice because undo is a toggle: a second call could bring something back even where the
  // first did nothing.
  engine.ink.UndoInkToolStroke();
  EXPECT_EQ(board.InkedPixels(), inked) << "an undo after the change leaves the ink as it is";
  EXPECT_TRUE(MapOf(engine) == changed);
  engine.ink.UndoInkToolStroke();
  EXPECT_TRUE(MapOf(engine) == changed);

  // Drawn 90 pixels below the first stroke, so its ink adds to the count instead of covering old
  // ink.
  board.Stroke({{60, 150}, {200, 150}});
  ASSERT_GT(board.InkedPixels(), inked);
  engine.ink.UndoInkToolStroke();
  EXPECT_TRUE(MapOf(engine) == changed) << "the next stroke is undone again";
  engine.ink.UndoInkToolStroke();
  EXPECT_GT(board.InkedPixels(), inked) << "and redone";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, InkSizeUndoTest,
    ::testing::Values(SizeChange{"HighResolutionInkTurnedOff",
                                 [](Penboard& b) {
                                   b.engine.Settings.HighResInk = false;
                                   b.engine.ApplySettingsToDocument();
                                 }},
                      SizeChange{"BoardResized",
                                 [](Penboard& b) {
                                   constexpr int32_t w = Penboard::kWidth * 3 / 2;
                                   constexpr int32_t h = Penboard::kHeight * 3 / 2;
                                   // Root, shell and view all get the same size, one and a half
                                   // times the old one.
                                   b.root->SetSize(w, h, nullptr);
                                   b.shell.clientSize = {w, h};
                                   b.engine.ResizeView(nullptr, {0, 0, 1, 1}, w, h);
                                 }}),
    SizeChangeName);

}  // namespace
}  // namespace quillory::inksize_test

// The tool bar's layout: button size by setting and edge, slot rectangles for every edge position, the
// mirrored second rectangles, the widened hit rectangles and the face transforms.
#include <gtest/gtest.h>

#include <string>

#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory::toolbar_test {
namespace {

using platform::ScopedService;

// Chooses the rectangle the bar is laid out in: the board image's own while usesArea is false,
// otherwise the given area.
class AreaShell : public NullShellServices {
 public:
  bool UsesBoardArea() override { return usesArea; }
  TRect GetBoardRect() override { return area; }
  bool usesArea = false;
  TRect area;
};

// What the second rectangles hold when the bar is not mirrored. It is compared exactly, so the
// widening of the hit rectangles must leave it alone. A hidden bar uses another far-off place, at
// -10000.
constexpr TRect kNoSecond{-100000, -100000, -100000, -100000};

// Makes a failed rectangle comparison readable by printing the four sides in the order in which
// the cases list them.
std::string Show(const TRect& r) {
  return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + "}";
}

class ToolbarTest : public ::testing::Test {
 protected:
  // A shown bar of `count` buttons (ids 20, 21, ...) on a board image of w x h at (0, 0).
  void Prepare(int32_t position, int32_t sizeSetting, int32_t count, int32_t w, int32_t h) {
    dm.Board = TImg::CreateInRect(0, 0, w, h);
    dm.ViewRect = dm.Board->placeRect();
    dm.ToolbarShown = true;
    dm.Settings.ToolbarPosition = position;
    dm.Settings.ButtonSizeSetting = sizeSetting;
    dm.Settings.ButtonCount = count;
    for (int32_t i = 0; i < count; ++i) dm.Settings.ButtonIds[i] = 20 + i;
  }

  // The shell is built before the scope that registers it and before the engine, and so outlives
  // both.
  AreaShell shell;
  ScopedService<ShellSlot, ShellServices> shellScope{&shell};
  TKRExeDM dm;
};

// The expected rectangles are hit rectangles, already widened for three slots or more, while size
// is the button's side before widening and after fitting it to the edge.
struct LayoutCase {
  const char* name;
  int32_t position, sizeSetting, count, width, height;
  int32_t size;       // the face's side, as the transforms scale it
  TRect first, last;  // hit rectangles of the first and last slot
  TRect firstSecond;  // the first slot's second rectangle
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutTest : public ToolbarTest, public ::testing::WithParamInterface<LayoutCase> {};

// Example, three buttons of 50 on the left edge, aligned to the top: the bar starts half a button
// down, so the first square is {0, 25, 50, 75}. Widening by 50 / 10 = 5 moves both long sides and
// the bar's outer end, giving {-5, 20, 55, 75}; its bottom touches the next slot and stays. The
// last square {0, 125, 50, 175} grows at its lower end instead, to {-5, 125, 55, 180}.
TEST_P(LayoutTest, SlotsFollowPositionAndSize) {
  const LayoutCase& c = GetParam();
  Prepare(c.position, c.sizeSetting, c.count, c.width, c.height);
  dm.LayoutToolbar();
  EXPECT_EQ(dm.ButtonRects[0], c.first) << Show(dm.ButtonRects[0]);
  EXPECT_EQ(dm.ButtonRects[c.count - 1], c.last) << Show(dm.ButtonRects[c.count - 1]);
  // For a mirrored bar this is the same slot on the opposite edge, with the same top and bottom.
  // For the other positions it is kNoSecond.
  EXPECT_EQ(dm.ButtonRects2[0], c.firstSecond) << Show(dm.ButtonRects2[0]);

  // The transforms map the face onto the square before widening.
  const double scale = c.size / 50.0;
  // Takes the widening back out to find the square's corner. The division is an integer one: 53 /
  // 10 = 5, so a hit rectangle starting at (942, 21) belongs to a square at (947, 26).
  const int32_t d = c.count >= 3 ? c.size / 10 : 0;
  const double x = c.first.left + d, y = c.first.top + d;
  // Twelve numbers hold two 2 x 3 matrices. Entries 6 to 11 map the face to the board, with the
  // scales at 6 and 10 and the offsets at 8 and 11. Entries 0 to 5 are the inverse, from the board
  // back to the face, so their scales are 1 / scale and their offsets -x / scale and -y / scale.
  const FaceTransform& t = dm.ButtonTransforms[0];
  EXPECT_DOUBLE_EQ(t[6], scale);
  EXPECT_DOUBLE_EQ(t[10], scale);
  EXPECT_DOUBLE_EQ(t[8], x);
  EXPECT_DOUBLE_EQ(t[11], y);
  EXPECT_DOUBLE_EQ(t[0], 1 / scale);
  EXPECT_DOUBLE_EQ(t[4], 1 / scale);
  EXPECT_DOUBLE_EQ(t[2], -x / scale);
  EXPECT_DOUBLE_EQ(t[5], -y / scale);
  // The mirrored face differs in its x offset alone, which is why y is taken from the first
  // rectangle.
  if (c.firstSecond != kNoSecond) {
    EXPECT_DOUBLE_EQ(dm.ButtonTransforms2[0][8], c.firstSecond.left + d);
    EXPECT_DOUBLE_EQ(dm.ButtonTransforms2[0][11], y);
  }
}

// Hit rectangles grow by size / 10 across the bar and at its two ends (three slots or more).
INSTANTIATE_TEST_SUITE_P(
    Positions, LayoutTest,
    ::testing::Values(
        // Setting 0 wants 70 pixels, 13 x 70 exceeds the 700-pixel edge: 700 / 13 = 53.
        LayoutCase{"setting0_12_buttons_on_700",
                   1,
                   0,
                   12,
                   1000,
                   700,
                   53,
                   {942, 21, 1005, 79},
                   {942, 618, 1005, 676},
                   kNoSecond},
        // Setting 9 fills the edge: 800 / (7 + 1) = 100, left-aligned on the bottom edge.
        LayoutCase{"setting9_fills_the_edge",
                   10,
                   9,
                   7,
                   800,
                   600,
                   100,
                   {40, 490, 150, 610},
                   {650, 490, 760, 610},
                   kNoSecond},
        // 20 % of a 40-pixel share is 8, raised to 16; right-aligned on the top edge.
        LayoutCase{"share_below_16_becomes_16",
                   12,
                   17,
                   9,
                   400,
                   300,
                   16,
                   {247, -1, 264, 17},
                   {376, -1, 393, 17},
                   kNoSecond},
        // 16 x 31 no longer fits 400 pixels: 400 / 31 = 12.
        LayoutCase{"minimum_16_that_does_not_fit",
                   13,
                   18,
                   30,
                   400,
                   300,
                   12,
                   {5, -1, 18, 13},
                   {354, -1, 367, 13},
                   kNoSecond},
        LayoutCase{"right_bottom_aligned",
                   0,
                   2,
                   4,
                   1000,
                   700,
                   60,
                   {934, 424, 1006, 490},
                   {934, 610, 1006, 676},
                   kNoSecond},
        LayoutCase{
            "left_top_aligned", 3, 4, 3, 1000, 700, 50, {-5, 20, 55, 75}, {-5, 125, 55, 180}, kNoSecond},
        LayoutCase{"left_bottom_aligned_mirrored",
                   4,
                   4,
                   3,
                   1000,
                   700,
                   50,
                   {-5, 520, 55, 575},
                   {-5, 625, 55, 680},
                   {945, 520, 1005, 575}},
        LayoutCase{"left_top_aligned_mirrored",
                   5,
                   4,
                   3,
                   1000,
                   700,
                   50,
                   {-5, 20, 55, 75},
                   {-5, 125, 55, 180},
                   {945, 20, 1005, 75}},
        LayoutCase{
            "right_centred", 6, 4, 3, 1000, 700, 50, {945, 270, 1005, 325}, {945, 375, 1005, 430}, kNoSecond},
        LayoutCase{"left_centred_mirrored",
                   8,
                   4,
                   3,
                   1000,
                   700,
                   50,
                   {-5, 270, 55, 325},
                   {-5, 375, 55, 430},
                   {945, 270, 1005, 325}},
        LayoutCase{"bottom_right_aligned",
                   9,
                   4,
                   3,
                   800,
                   600,
                   50,
                   {620, 545, 675, 605},
                   {725, 545, 780, 605},
                   kNoSecond},
        LayoutCase{
            "bottom_centred", 11, 4, 3, 800, 600, 50, {320, 545, 375, 605}, {425, 545, 480, 605}, kNoSecond},
        LayoutCase{"top_centred", 14, 4, 3, 800, 600, 50, {320, -5, 375, 55}, {425, -5, 480, 55}, kNoSecond},
        // Above 14 the three alignments repeat on the top edge: 16 is left-aligned.
        LayoutCase{"position16_repeats_left_aligned_top",
                   16,
                   4,
                   3,
                   800,
                   600,
                   50,
                   {20, -5, 75, 55},
                   {125, -5, 180, 55},
                   kNoSecond},
        // One or two slots keep their squares.
        LayoutCase{"two_slots_not_widened",
                   11,
                   4,
                   2,
                   800,
                   600,
                   50,
                   {350, 550, 400, 600},
                   {400, 550, 450, 600},
                   kNoSecond},
        LayoutCase{
            "one_slot_not_widened", 7, 4, 1, 1000, 700, 50, {0, 325, 50, 375}, {0, 325, 50, 375}, kNoSecond}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// The area has another origin than the image, so both offsets must be honoured. The first square
// starts half a button from the left, at 100 + 25 = 125, and sits on the bottom at 650 - 50 = 600.
// Widening by 5 gives {120, 595, 175, 655}.
TEST_F(ToolbarTest, BoardAreaReplacesTheImageRectangle) {
  Prepare(10, 4, 3, 800, 600);
  shell.usesArea = true;
  shell.area = {100, 50, 900, 650};
  dm.LayoutToolbar();
  // Left-aligned from the area's left edge, on its bottom edge.
  EXPECT_EQ(dm.ButtonRects[0], (TRect{120, 595, 175, 655})) << Show(dm.ButtonRects[0]);
}

// Position -1 hides the bar and a count of 0 leaves it empty. In both cases the whole array is
// moved away, not just the slots in use, so that no stale rectangle can be hit.
TEST_F(ToolbarTest, HiddenOrEmptyBarMovesEverySlotFarAway) {
  for (const auto& [position, count] : {std::pair{-1, 3}, std::pair{11, 0}}) {
    Prepare(position, 4, count, 1000, 700);
    dm.LayoutToolbar();
    for (const TRect& r : dm.ButtonRects) EXPECT_EQ(r, (TRect{-10000, -10000, -9950, -9950})) << position;
  }
}

TEST_F(ToolbarTest, BarNotShownKeepsItsRectangles) {
  Prepare(11, 4, 3, 800, 600);
  dm.LayoutToolbar();
  // auto drops the reference, so this is a copy that the second layout cannot change.
  const auto shown = dm.ButtonRects;
  // The position changes together with the flag. Had the layout gone on, the rectangles would have
  // moved to the right edge and differed from the copy.
  dm.ToolbarShown = false;
  dm.Settings.ToolbarPosition = 1;
  dm.LayoutToolbar();
  EXPECT_EQ(dm.ButtonRects, shown);
  // The transforms are reset all the same.
  const FaceTransform unit{1, 0, -1, 0, 1, -1, 1, 0, 1, 0, 1, 1};
  EXPECT_EQ(dm.ButtonTransforms[0], unit);
}

// A slot's state is 1 when its button id equals the current tool and 0 otherwise. Slot 1 gets id 5
// to match, while slots 0 and 2 keep 20 and 22.
TEST_F(ToolbarTest, SlotsBeyondTheBarKeepUnitTransformsAndTheToolIsPressed) {
  Prepare(11, 4, 3, 800, 600);
  dm.Settings.ButtonIds[1] = 5;
  dm.Tool = 5;
  // A value the layout does not produce, so a 0 found afterwards was really written, also in slot
  // 3 beyond the three buttons.
  dm.ButtonStates.fill(7);
  dm.LayoutToolbar();
  EXPECT_EQ(dm.ButtonStates[0], 0);
  EXPECT_EQ(dm.ButtonStates[1], 1);
  EXPECT_EQ(dm.ButtonStates[2], 0);
  EXPECT_EQ(dm.ButtonStates[3], 0);
  const FaceTransform unit{1, 0, -1, 0, 1, -1, 1, 0, 1, 0, 1, 1};
  EXPECT_EQ(dm.ButtonTransforms[3], unit);
  // Position 11 is one-sided, so the second transform stays a unit one even for a slot that is in
  // use.
  EXPECT_EQ(dm.ButtonTransforms2[0], unit);
}

// The player returns before touching the layout, so the marker rectangles filled in here survive.
TEST_F(ToolbarTest, PlayerHasNoBar) {
  Prepare(11, 4, 3, 800, 600);
  dm.ButtonRects.fill({1, 2, 3, 4});
  ModeFlags().player = true;
  dm.LayoutToolbar();
  // The mode flags outlive this fixture, so the flag goes back to false before the check;
  // otherwise later tests would run as the player.
  ModeFlags().player = false;
  EXPECT_EQ(dm.ButtonRects[0], (TRect{1, 2, 3, 4}));
}

TEST_F(ToolbarTest, NothingWithoutABoardImage) {
  Prepare(11, 4, 3, 800, 600);
  // Dropped after Prepare, which still reads the image's rectangle for the view. The layout must
  // then leave the marker rectangles as they are.
  dm.Board.reset();
  dm.ButtonRects.fill({1, 2, 3, 4});
  dm.LayoutToolbar();
  EXPECT_EQ(dm.ButtonRects[0], (TRect{1, 2, 3, 4}));
}

}  // namespace
}  // namespace quillory::toolbar_test

/*
 * Pins down the settings a new board starts with. Two parameterised suites read a freshly built
 * StandardSettings(), one pen or one grid column per case, while plain tests cover the default
 * button list, the remaining options and what LoadBuiltinPresets overwrites in settings that were
 * already edited. The tests share no state, so they can run in any order, and a deliberate change
 * of a default has to be made in these tables as well.
 */
#include "whiteboard/Boardsettings.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory::boardsettings_test {
namespace {

// Filling with -1 first lets the zeros at 14 and 99 show that the call clears the tail beyond the
// last button instead of leaving it alone. The size goes in as bytes: 400 for the 100 ids.
TEST(BoardSettingsTest, DefaultBarIsTheFourteenStandardButtons) {
  std::array<int32_t, 100> ids;
  ids.fill(-1);
  EXPECT_EQ(GetDefaultButtons(ids.data(), sizeof ids), 14);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[13], 13);
  EXPECT_EQ(ids[14], 0);
  EXPECT_EQ(ids[99], 0);
}

// Expected values of one pen. The tool number is itself the index into the four Pen arrays, so the
// eraser's row reads entry 5 of them.
struct PenDefault {
  const char* name;
  int32_t tool;
  uint8_t kind;
  int32_t widthIndex;
  int32_t colour;  // 0x00RRGGBB
  int32_t flags;
};

class StandardPens : public ::testing::TestWithParam<PenDefault> {};

TEST_P(StandardPens, HoldTheStandardKindWidthColourAndMarks) {
  const PenDefault& c = GetParam();
  const BoardSettings s = StandardSettings();
  EXPECT_EQ(s.PenKind[c.tool], c.kind);
  EXPECT_EQ(s.PenWidthIndex[c.tool], c.widthIndex);
  EXPECT_EQ(s.PenColor[c.tool], c.colour);
  EXPECT_EQ(s.PenFlags[c.tool], c.flags);
}

// Colours as the engine holds them: the stored blue 0xFF0000 and red 0x0000FF swap their ends, and the
// eraser's stored 15 is 0x0F0000.
INSTANTIATE_TEST_SUITE_P(
    Tools, StandardPens,
    ::testing::Values(PenDefault{"eraser", 5, 1, 4, 0x0F0000, 1}, PenDefault{"black", 6, 1, 1, 0x000000, 1},
                      PenDefault{"blue", 7, 1, 1, 0x0000FF, 1}, PenDefault{"red", 8, 1, 1, 0xFF0000, 1},
                      PenDefault{"green", 9, 1, 1, 0x00FF00, 0}, PenDefault{"grey", 10, 1, 1, 0xAAAAAA, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Expected values of one grid column. GridTable is indexed by row first: step, two colours,
// opacity. Colours are compared as uint32_t because 0xFFFF0000, for instance, has no positive
// int32_t value.
struct GridDefault {
  const char* name;
  int32_t column;
  int32_t step;
  uint32_t colour1;
  uint32_t colour2;
  int32_t opacity;
};

class StandardGrid : public ::testing::TestWithParam<GridDefault> {};

TEST_P(StandardGrid, IsTheTableOfGridLevelTwo) {
  const GridDefault& c = GetParam();
  const BoardSettings s = StandardSettings();
  EXPECT_EQ(s.GridTable[0][c.column], c.step);
  EXPECT_EQ(static_cast<uint32_t>(s.GridTable[1][c.column]), c.colour1);
  EXPECT_EQ(static_cast<uint32_t>(s.GridTable[2][c.column]), c.colour2);
  EXPECT_EQ(s.GridTable[3][c.column], c.opacity);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, StandardGrid,
    ::testing::Values(GridDefault{"drawing", kGridDrawing, 10, 0x0000FF, 0x8080FF, 64},
                      GridDefault{"coarse", 1, 100, 0x00FF00, 0x90FF90, 128},
                      GridDefault{"stepless", 2, 0, 0x0000FF, 0x8080FF, 64},
                      GridDefault{"normal", kGridNormal, 10, 0x0000FF, 0x8080FF, 64},
                      GridDefault{"unset", 4, 0, 0, 0, 0},
                      GridDefault{"column5", 5, 0, 0xFFFF0000, 0xFFFFFFFF, 128},
                      GridDefault{"captured", kGridCaptured, 0, 0xFF000000, 0xFF00FF00, 128},
                      GridDefault{"column12", 12, 0, 0xFFC0C000, 0xFFFFFFFF, 32},
                      GridDefault{"page_drag", kGridPageDrag, 0, 0xFF000000, 0xFFFFFFFF, 32},
                      GridDefault{"column15", 15, 0, 0xFF00C000, 0xFFFFFFFF, 32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoardSettingsTest, StandardSettingsHoldTheDefaultBarAndOptions) {
  const BoardSettings s = StandardSettings();
  EXPECT_EQ(s.ButtonCount, 14);
  EXPECT_EQ(s.ButtonIds[3], 66);
  EXPECT_EQ(s.ButtonIds[14], 0);
  EXPECT_EQ(s.ToolbarPosition, 11);
  EXPECT_EQ(s.ButtonSizeSetting, 4);
  EXPECT_EQ(s.ToolbarDisplayMode, 0);
  EXPECT_TRUE(s.HighResInk);
  EXPECT_EQ(s.OperationFlags, (1 << 10) | (1 << 12));
  EXPECT_EQ(s.StartTool, 6);
  EXPECT_TRUE(s.GridShown);
  EXPECT_FALSE(s.GridDisplay);
  EXPECT_EQ(s.BoardBackColor, 0xFFFFFFu);
}

// Starts from a bare BoardSettings, not StandardSettings(), so the button count of 0 shows that
// the presets do not bring in the default bar.
TEST(BoardSettingsTest, PresetsReplaceEditedPensAndGridButNothingElse) {
  BoardSettings s;
  s.PenColor[8] = 0x123456;
  s.PenWidthIndex[5] = 9;
  s.GridTable[0][kGridNormal] = 77;
  s.ToolbarPosition = 3;
  LoadBuiltinPresets(s);
  EXPECT_EQ(s.PenColor[8], 0xFF0000);
  EXPECT_EQ(s.PenWidthIndex[5], 4);
  EXPECT_EQ(s.GridTable[0][kGridNormal], 10);
  EXPECT_EQ(s.ToolbarPosition, 3);
  EXPECT_EQ(s.ButtonCount, 0);
}

}  // namespace
}  // namespace quillory::boardsettings_test

// The text editor's widget-free rules: placement beside the part, the tool panel's rows, the caption,
// the fit rectangle, the new part's position and the values typed into its boxes.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/Textedit.h"

namespace quillory::textedit {
namespace {

// The part is given as left, top, right and bottom, and the expected point is the window's upper
// left corner.
struct PlaceCase {
  const char* name;
  TRect part;
  Point expected;
};

// A 642 x 270 window on a 1280 x 1024 work area.
TEST(TextEditPlace, BelowAboveLeftRightOrCentred) {
  // The window keeps 32 pixels from the part. Below a part spanning 500 to 700 with its bottom at
  // 150, x = 600 - 321 = 279 and y = 150 + 32 = 182. A bottom of 722 just fits, as 722 + 32 + 270
  // = 1024; at 723 the window goes above, to 600 - 32 - 270 = 298. When no side fits, x still
  // centres on the part but y centres on the work area: (1024 - 270) / 2 = 377.
  const PlaceCase cases[] = {
      {"below, centred on the part", {500, 100, 700, 150}, {279, 182}},
      {"below, held to the left edge", {0, 100, 40, 150}, {0, 182}},
      {"below, held to the right edge", {1200, 100, 1280, 150}, {638, 182}},
      {"above when below does not fit", {500, 800, 700, 850}, {279, 498}},
      {"exactly fits below", {500, 600, 700, 722}, {279, 754}},
      {"one pixel too low goes above", {500, 600, 700, 723}, {279, 298}},
      {"left when neither fits", {700, 100, 900, 1000}, {26, 415}},
      {"right when the left does not fit", {100, 100, 300, 1000}, {332, 415}},
      {"centred when no side fits", {300, 100, 1000, 1000}, {329, 377}},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaceBesidePart(c.part, 642, 270, 1280, 1024), c.expected);
  }
}

// Half the window is taken off the pointer, 640 - 321 = 319, and the result is held between 0 and
// the last position that fits: 1280 - 642 = 638 across and 1024 - 270 = 754 down.
TEST(TextEditPlace, TheStandardEditorCentresOnThePointerInsideTheArea) {
  EXPECT_EQ(CentreOnPointer(640, 512, 642, 270, 1280, 1024), (Point{319, 377}));
  EXPECT_EQ(CentreOnPointer(5, 5, 642, 270, 1280, 1024), (Point{0, 0}));
  EXPECT_EQ(CentreOnPointer(1275, 1020, 642, 270, 1280, 1024), (Point{638, 754}));
}

// The limit itself still belongs to the two-row layout, and a much narrower panel gets the same
// numbers as 618.
TEST(TextEditPanel, OneRowAbove618PixelsElseTwo) {
  EXPECT_EQ(LayoutPanel(619), (PanelLayout{28, 429, 3}));
  EXPECT_EQ(LayoutPanel(618), (PanelLayout{52, 81, 27}));
  EXPECT_EQ(LayoutPanel(365), (PanelLayout{52, 81, 27}));
}

TEST(TextEditCaption, ModePathAndCaret) {
  // The standard attributes have a fixed caption, so the path passed in does not appear. Positions
  // come in counted from 0 and are shown counted from 1.
  EXPECT_EQ(Caption(true, true, "A/T", 0, 0), " 標準のﾃｷｽﾄ属性の設定 ( 1 , 1 )");
  EXPECT_EQ(Caption(false, true, "A/T", 2, 4), " ﾃｷｽﾄ - A/T ( 3 , 5 )");
  EXPECT_EQ(Caption(false, false, "", 0, 0), " ﾃｷｽﾄ -  ( 1 , 1 )");
  // The result is column, then line, both from 0. Position 5 is two characters past the carriage
  // return; a position beyond the end is held to the text's length of 6, which gives column 3.
  EXPECT_EQ(CaretLineColumn(u"ab\rcde", 5), (Point{2, 1}));
  EXPECT_EQ(CaretLineColumn(u"ab\rcde", 99), (Point{3, 1}));
}

// An empty expectation means that the part keeps its present size and no new rectangle is needed.
struct FitCase {
  const char* name;
  TRect measured;
  bool autoSize;
  std::optional<TRect> expected;
};

// A part of 200 x 51.
TEST(TextEditFit, NeverShrinksWithoutAutoSize) {
  // Each direction is treated separately, keeping the larger of the part's size and the text's. A
  // kept height of 51 spreads around the centre as -25 to 26, because half of -51 is cut toward
  // zero.
  const FitCase cases[] = {
      {"auto size takes the text's extent", {-10, -5, 10, 5}, true, TRect{-10, -5, 10, 5}},
      {"smaller text keeps the size", {-10, -5, 10, 5}, false, std::nullopt},
      {"same size keeps it", {-100, -25, 100, 26}, false, std::nullopt},
      {"wider keeps height, halves cut toward zero", {-150, -5, 150, 5}, false, TRect{-150, -25, 150, 26}},
      {"taller keeps width", {-10, -40, 10, 40}, false, TRect{-100, -40, 100, 40}},
      {"both grows to the text", {-150, -40, 150, 40}, false, TRect{-150, -40, 150, 40}},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FitRect(c.measured, 200, 51, c.autoSize), c.expected);
  }
}

// The input is a pointer position in the view; the expected result is in board units, with the
// origin at the board's centre and y pointing up.
struct NewPartCase {
  const char* name;
  double px, py;
  bool onToolbar;
  double x, y;
};

// A 1000 x 600 board shown at scale 2 with the view offset by (-400, -300).
TEST(TextEditNewPart, ThroughTheViewHeldToTheBoard) {
  // The offset is added, the scale divided out and the fraction dropped: (500 - 400) / 2 = 50, and
  // (360 - 300) / 2 = 30, negated for the upward axis. Results are held to half the board, 500 and
  // 300; over the tool bar the limits shrink to 80 %, 400 and 240.
  const NewPartCase cases[] = {
      {"inside", 500.7, 360.9, false, 50, -30},
      {"held to the right and bottom", 5000, 5000, false, 500, -300},
      {"held to the left and top", -5000, -5000, false, -500, 300},
      {"over the tool bar: the middle 80 %", 5000, -5000, true, 400, 240},
  };
  for (const NewPartCase& c : cases) {
    SCOPED_TRACE(c.name);
    const BoardPoint p = NewPartPosition(c.px, c.py, 2, 2, -400, -300, c.onToolbar, 1000, 600);
    EXPECT_DOUBLE_EQ(p.x, c.x);
    EXPECT_DOUBLE_EQ(p.y, c.y);
  }
}

TEST(TextEditValues, TypedSizesAndSpacings) {
  // Leading blanks and trailing letters are ignored, and text without a number counts as the
  // minimum, 1. The last entry does not fit 32 bits and must still end at 999 instead of wrapping
  // round.
  const std::pair<const char*, int32_t> sizes[] = {{"20", 20},    {" 14pt", 14},       {"0", 1},
                                                   {"abc", 1},    {"-5", 1},           {"999", 999},
                                                   {"5000", 999}, {"99999999999", 999}};
  for (const auto& [text, size] : sizes) EXPECT_EQ(TypedFontSize(text), size) << text;
  EXPECT_EQ(StepFontSize(999, true), 999);
  EXPECT_EQ(StepFontSize(998, true), 999);
  EXPECT_EQ(StepFontSize(1, false), 1);
  EXPECT_EQ(StepFontSize(2, false), 1);
  // Spacings are held to the signed 16-bit range, and text without a number gives 0 here rather
  // than 1.
  const std::pair<const char*, int32_t> spacings[] = {{"-99", -99},     {"12", 12},         {"32767", 32767},
                                                      {"32768", 32767}, {"-40000", -32768}, {"x", 0}};
  for (const auto& [text, value] : spacings) EXPECT_EQ(TypedSpacing(text), value) << text;
}

TEST(TextEditValues, ShownCharactersAndAlignmentTags) {
  EXPECT_FALSE(HasShownCharacter(u""));
  // Line ends and tabs show nothing, so text made only of them counts as empty, whereas a single
  // space counts as shown.
  EXPECT_FALSE(HasShownCharacter(u"\r\r\n\t"));
  EXPECT_TRUE(HasShownCharacter(u"\r x"));
  EXPECT_TRUE(HasShownCharacter(u" "));
  EXPECT_EQ(Trimmed(u"  a b \r\n"), u"a b");
  // The tags do not run from left to right: 1 is right and 2 is centre.
  EXPECT_EQ(AlignOfTag(0), platform::TextAlign::Left);
  EXPECT_EQ(AlignOfTag(1), platform::TextAlign::Right);
  EXPECT_EQ(AlignOfTag(2), platform::TextAlign::Center);
}

}  // namespace
}  // namespace quillory::textedit

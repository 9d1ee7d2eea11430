// The pointer press: the ink byte of a colour, the tool-bar buttons and the tool switches of the right
// and middle buttons, and the set-up of each tool's gesture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "parts/Figureobj.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"

#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Penboard.h"

namespace quillory::pointerdown_test {
namespace {

using testing::Penboard;

// One colour and the ink byte expected for it. The byte holds opacity in its top two bits, then
// blue, green and red with two bits each, so red sits lowest although it leads in the 0xRRGGBB
// colour.
struct InkByteCase {
  const char* name;
  uint32_t colour;
  int32_t ink;
};

// Each channel gives its value shifted right by six. For 0x80C040 red is 2, green 3 and blue 1, so
// the byte is 0xC0 + 1 * 16 + 3 * 4 + 2 = 0xDE. The cut is plain truncation: 0x3F still gives
// level 0 and 0x40 gives level 1.
TEST(ColorToInkByte, KeepsTheTopTwoBitsOfEachChannelOpaque) {
  const InkByteCase cases[] = {{"black", 0x000000, 0xC0},
                               {"white", 0xFFFFFF, 0xFF},
                               {"red", 0xFF0000, 0xC3},
                               {"green", 0x00FF00, 0xCC},
                               {"blue", 0x0000FF, 0xF0},
                               {"just below the top bits", 0x3F3F3F, 0xC0},
                               {"one level each", 0x404040, 0xD5},
                               {"mixed", 0x80C040, 0xDE},
                               {"alpha byte ignored", 0x7F000000, 0xC0},
                               {"red 255 green 128 blue 64", 0xFF8040, 0xDB}};
  for (const InkByteCase& c : cases)
    EXPECT_EQ(TKRExeDM::ColorToInkByte(static_cast<int32_t>(c.colour)), c.ink) << c.name;
}

// The board asks for high-resolution ink by default, so the map has two ink pixels for each client
// pixel across. Tests that read the map must double their client coordinates.
TEST(Penboard, BindsTheEngineToASmallBoard) {
  Penboard board;
  EXPECT_EQ(board.engine.BoardWidth, Penboard::kWidth);
  EXPECT_EQ(board.engine.BoardHeight, Penboard::kHeight);
  EXPECT_EQ(board.engine.ink.InkWidth, 2 * Penboard::kWidth);
  EXPECT_EQ(board.InkedPixels(), 0);
}

// The board with the figure, pen and paint kinds registered, for the figure pens.
class PressTest : public ::testing::Test {
 protected:
  // GoogleTest calls this once for each suite built on the fixture, so the registrations run again
  // for the parameterised suite derived from it. They have to come before any press that creates a
  // figure with its pen and paint children.
  static void SetUpTestSuite() {
    RegisterFigureKind();
    RegisterPenKind();
    RegisterPaintKind();
  }
  // The children of the page container named `name`.
  int32_t CountChildren(const std::string& name) const {
    int32_t n = 0;
    // The comparison binds tighter than +=, so each child whose name matches adds 1.
    for (const auto& child : board.root->children) n += child->name == name;
    return n;
  }

  Penboard board;
  // A shorthand bound to the member of `board`, which therefore has to be declared first.
  testing::PenEngine& engine = board.engine;
};

// `buttons` is a bit mask with 1 for left, 2 for right and 4 for middle, so 3 is left and right
// held together.
struct ChordCase {
  const char* name;
  uint8_t tool;
  int32_t buttons;
  uint8_t next;
};

// A middle press moves one tool on, 5 to 6 or 6 to 7, and goes from 8 back to 5. It starts no
// gesture and leaves no ink, and the engine records the pair 3 as button 4.
TEST_F(PressTest, LeftAndRightTogetherActAsTheMiddleButton) {
  const ChordCase cases[] = {{"middle from pen 0", 6, 4, 7},
                             {"left and right from pen 0", 6, 3, 7},
                             {"left and right from the eraser", 5, 3, 6},
                             {"middle from the last pen wraps to the eraser", 8, 4, 5}};
  for (const ChordCase& c : cases) {
    engine.SwitchTool(c.tool);
    EXPECT_TRUE(board.Press(100, 100, c.buttons)) << c.name;
    EXPECT_EQ(engine.Tool, c.next) << c.name;
    EXPECT_EQ(engine.GestureState, 0) << c.name;
    EXPECT_EQ(engine.PointerButtons, 4) << c.name;
    board.Release(100, 100, c.buttons);
  }
  EXPECT_EQ(board.InkedPixels(), 0);
}

// `state` is the gesture state the press must leave. It is -1 for undo and redo when there is
// nothing to undo or redo; the press is still taken and its button remembered, but neither the
// button display nor the tool changes.
struct ButtonPressCase {
  const char* name;
  uint8_t id;
  bool available;
  int32_t state;
  bool shownPressed;
  uint8_t tool;  // the tool after the press
};

TEST_F(PressTest, ToolBarButtonsArmTheirGesture) {
  const ButtonPressCase cases[] = {{"record", 0, true, 101, true, 6},
                                   {"dialog", 1, true, 1, true, 6},
                                   {"previous page", 11, true, 2, true, 6},
                                   {"page number", 12, true, 3, true, 6},
                                   {"next page", 13, true, 4, true, 6},
                                   {"undo available", 66, true, 5, true, 66},
                                   {"undo unavailable", 66, false, -1, false, 6},
                                   {"redo available", 67, true, 5, true, 67},
                                   {"redo unavailable", 67, false, -1, false, 6},
                                   {"another pen", 7, true, 5, true, 7},
                                   {"the scissors", 3, true, 5, true, 3},
                                   {"the eraser", 5, true, 5, true, 5}};
  for (const ButtonPressCase& c : cases) {
    engine.SetTool(6);
    // All buttons are released first and pen 6 alone is shown pressed, so the check at the end of
    // the loop can tell whether this press released it.
    engine.ButtonStates.fill(0);
    engine.SetButtonPressed(6, 1);
    // The loop sends no release, so the gesture state left by the previous case is put back by
    // hand.
    engine.GestureState = 0;
    engine.UndoAvailable = engine.RedoAvailable = c.available;
    // An id without a slot on the bar would give (-1, -1) and the press would miss it, so the
    // table may hold only buttons that the default bar shows.
    const auto [x, y] = board.ButtonPoint(c.id);
    EXPECT_TRUE(board.Press(x, y, 1)) << c.name;
    EXPECT_EQ(engine.GestureState, c.state) << c.name;
    EXPECT_EQ(engine.PressedButton, c.id) << c.name;
    EXPECT_EQ(engine.IsButtonPressed(c.id) != 0, c.shownPressed) << c.name;
    EXPECT_EQ(engine.Tool, c.tool) << c.name;
    // A tool chosen on the bar shows the old one released; undo and redo are tools only while held.
    EXPECT_EQ(engine.IsButtonPressed(6), c.tool == 6 || c.tool > 10 ? 1 : 0) << c.name;
  }
  EXPECT_EQ(board.InkedPixels(), 0);
}

TEST_F(PressTest, TheFunctionKeysPressAButtonById) {
  engine.PointerX = 150;
  engine.PointerY = 120;
  // With button value 256 the first argument is a button id, here 13, and not a coordinate. The
  // press point comes from the last known pointer position instead, and the press then counts as a
  // left one. State 4 is the same one a click on the next page button gives.
  EXPECT_TRUE(board.Press(13, 0, 256));
  EXPECT_EQ(engine.GestureState, 4);
  EXPECT_EQ(engine.PressX, 150);
  EXPECT_EQ(engine.PressY, 120);
  EXPECT_EQ(engine.PointerButtons, 1);
}

// `state` is 9 when the release may still open the tool's panel and 5 for a plain button press.
struct ReclickCase {
  const char* name;
  uint8_t tool;
  int32_t operationFlags;
  uint8_t keyActive;
  int32_t state;
};

// The panel state needs both conditions: the option bit is clear and no key is holding the tool.
// Either one alone turns the press into state 5, and the tool stays the same in all cases.
TEST_F(PressTest, ReclickingTheCurrentToolAsksForItsPanelUnlessTheOptionSaysNo) {
  const ReclickCase cases[] = {{"pen, panel wanted", 6, 0, 0, 9},
                               {"pen, no panel on re-click", 6, kOptNoPanelOnReclick, 0, 5},
                               {"pen held by a key", 6, 0, 1, 5},
                               {"scissors, panel wanted", 3, 0, 0, 9},
                               {"eraser, no panel", 5, kOptNoPanelOnReclick | 0x1400, 0, 5}};
  for (const ReclickCase& c : cases) {
    engine.SwitchTool(c.tool);
    engine.GestureState = 0;
    engine.Settings.OperationFlags = c.operationFlags;
    engine.KeyPressActive = c.keyActive;
    const auto [x, y] = board.ButtonPoint(c.tool);
    EXPECT_TRUE(board.Press(x, y, 1)) << c.name;
    EXPECT_EQ(engine.GestureState, c.state) << c.name;
    EXPECT_EQ(engine.Tool, c.tool) << c.name;
    // A pen's button is shown released until the release decides.
    if (c.tool >= 6) {
      EXPECT_EQ(engine.IsButtonPressed(c.tool), 0) << c.name;
    }
    // Cleared here so that the next case's SwitchTool does not run as if a key were still held.
    engine.KeyPressActive = 0;
  }
}

TEST_F(PressTest, ReclickingTheEraserRemembersWhetherItCanUndo) {
  engine.SwitchTool(5);
  // The press copies the snapshot's validity into EraserReclickUndo. Both values are tried, so a
  // flag that is merely set or left over from the round before would fail.
  for (uint8_t valid : {0, 1}) {
    engine.GestureState = 0;
    engine.ink.SnapshotValid = valid;
    const auto [x, y] = board.ButtonPoint(5);
    board.Press(x, y, 1);
    EXPECT_EQ(engine.EraserReclickUndo, valid);
  }
}

// Action 0 makes the button choose the eraser, while action 2 clears the page's ink at the press
// and keeps the pen as the tool. Both leave state 5.
TEST_F(PressTest, TheEraserButtonClearsThePageWhenItsActionSaysSo) {
  for (int32_t action : {0, 2}) {
    engine.Settings.EraserButtonAction = action;
    engine.SwitchTool(6);
    engine.GestureState = 0;
    // Puts ink on the page, without which the check for a cleared page would prove nothing.
    board.Stroke({{40, 40}, {120, 40}});
    engine.GestureState = 0;
    ASSERT_GT(board.InkedPixels(), 0);
    const auto [x, y] = board.ButtonPoint(5);
    EXPECT_TRUE(board.Press(x, y, 1));
    EXPECT_EQ(engine.GestureState, 5);
    if (action == 2) {
      EXPECT_EQ(board.InkedPixels(), 0) << "the page ink is cleared";
      EXPECT_EQ(engine.Tool, 6) << "the tool stays";
    } else {
      EXPECT_GT(board.InkedPixels(), 0);
      EXPECT_EQ(engine.Tool, 5);
      EXPECT_EQ(engine.IsButtonPressed(5), 1);
    }
    // Pen 6 is shown released in both rounds, even with action 2, where it is still the current
    // tool.
    EXPECT_EQ(engine.IsButtonPressed(6), 0);
    // The round with action 0 leaves its stroke on the page, so the map is emptied before the next
    // one.
    engine.ink.ClearPageInkIfAny();
  }
}

TEST_F(PressTest, TheRightButtonSwitchesBetweenPenAndEraser) {
  // Starts from pen 7 and not from 6, so that the second press shows a return to the remembered
  // pen and not to the first one.
  engine.SwitchTool(7);
  EXPECT_TRUE(board.Press(100, 100, 2));
  EXPECT_EQ(engine.Tool, 5);
  EXPECT_EQ(engine.IsButtonPressed(5), 1);
  EXPECT_EQ(engine.IsButtonPressed(7), 0);
  board.Release(100, 100, 2);
  EXPECT_TRUE(board.Press(100, 100, 2));
  EXPECT_EQ(engine.Tool, 7) << "back to the last pen";
  EXPECT_EQ(engine.IsButtonPressed(7), 1);
  // The arrow, the magnifier and the scissors keep their tool.
  for (uint8_t tool : {2, 3, 4}) {
    engine.SwitchTool(tool);
    EXPECT_TRUE(board.Press(100, 100, 2));
    EXPECT_EQ(engine.Tool, tool);
  }
  EXPECT_EQ(board.InkedPixels(), 0);
}

// A pen stroke while a part is selected: on the part it heads for the part's copy (the eraser's state,
// taken back once it reaches the part); anywhere else it draws over the earlier ink and lets the part go.
struct SelectedPartPenCase {
  // The points are client pixels. `stateWhileHeld` is read after the move and before the release:
  // 14 for a drawing pen, 103 for the gesture on the part.
  const char* name;
  std::pair<int32_t, int32_t> from, to;
  int32_t stateWhileHeld;
  bool inks;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one PressTest already has.
class SelectedPartPen : public PressTest, public ::testing::WithParamInterface<SelectedPartPenCase> {};

TEST_P(SelectedPartPen, DrawsOffThePartAndNeverErases) {
  const SelectedPartPenCase& c = GetParam();
  board.UsePen(6, 0, 5, 0xFF0000);
  board.Stroke({{200, 20}, {200, 220}});
  // The real hub's ink notice tells the next snapshot what changed; the fake journal does not.
  engine.ink.SnapshotPendingRect = {0, 0, engine.ink.InkWidth, engine.ink.InkHeight};
  // A copy is needed because the stroke changes the active map in place.
  const std::vector<uint8_t> before(
      engine.ink.ActiveInkMap,
      engine.ink.ActiveInkMap + static_cast<size_t>(engine.ink.InkWidth) * engine.ink.InkHeight);
  ASSERT_GT(board.InkedPixels(), 0);
  TObj* part = TObj::CreateChild(*board.root, "Part", kindFigure, -2);
  // The page's centre is at client (160, 120), so a part 60 wide with x = -60 is centred on 160 -
  // 60 = 100 and reaches 30 to each side.
  part->width = part->height = 60;
  part->x = -60;  // client (70..130, 90..150)
  board.run.activePart = part;
  board.Press(c.from.first, c.from.second, 1);
  board.Move(c.to.first, c.to.second, 1);
  EXPECT_EQ(engine.GestureState, c.stateWhileHeld);
  board.Release(c.to.first, c.to.second, 1);

  int64_t erased = 0, added = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    const bool was = (before[i] & 0xC0) != 0, is = (engine.ink.ActiveInkMap[i] & 0xC0) != 0;
    // Only the opacity bits are compared. A pixel that was inked before and merely changes colour,
    // as where the strokes cross, counts neither as erased nor as added.
    erased += was && !is;
    added += !was && is;
  }
  EXPECT_EQ(erased, 0);
  EXPECT_EQ(added > 0, c.inks);
  if (c.inks) EXPECT_EQ(board.run.activePart, nullptr) << "the stroke lets the selection go";
}

// The earlier stroke runs down x = 200, so both drawing cases cross it. The part's right edge is
// at 130: a press at 140, 10 pixels off, still goes to the part, while one at 160, 30 pixels off,
// draws.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectedPartPen,
    ::testing::Values(SelectedPartPenCase{"AcrossEarlierInk", {160, 40}, {240, 40}, 14, true},
                      SelectedPartPenCase{"AcrossEarlierInkBesideThePart", {160, 120}, {240, 120}, 14, true},
                      SelectedPartPenCase{"OnThePart", {100, 120}, {110, 120}, 103, false},
                      SelectedPartPenCase{"NearThePart", {140, 120}, {145, 120}, 103, false}),
    [](const auto& info) { return std::string(info.param.name); });

// `outerSq`, `innerSq` and `edgeSq` are squared distances. For the plain pen of radius 4 they are
// 4 * 4 = 16, 3 * 3 = 9 and 3.5 * 3.5 = 12.25; the eraser has 24 * 24 = 576 for all three. In the
// rows with a brush, `reach` is the radius plus 2.
struct SetupCase {
  const char* name;
  uint8_t tool;
  uint8_t kind;
  int32_t widthIndex;
  bool highRes;
  int32_t state;
  bool snapshot;
  bool cutMask;
  double radius;
  int32_t reach;
  double outerSq, innerSq, edgeSq;
  int32_t strokeInk;  // -1: the pen colour's ink byte
  int32_t blendInk;   // -1: the pen colour's ink byte made translucent
  uint32_t strokeAlpha;
};

// This suite does not use PressTest because each case builds its own board with the ink resolution
// it asks for.
class ToolSetup : public ::testing::TestWithParam<SetupCase> {};

constexpr int32_t kColour = 0x4080C0;

TEST_P(ToolSetup, ThePressPreparesTheGestureAndItsBrush) {
  const SetupCase& c = GetParam();
  Penboard board(c.highRes);
  TKRExeDM& engine = board.engine;
  if (c.tool >= 6) {
    board.UsePen(c.tool, c.kind, c.widthIndex, kColour);
  } else {
    engine.SwitchTool(c.tool);
  }
  // Choosing the tool comes first and the clearing after it, so a snapshot or cut mask found below
  // was made by the press itself.
  engine.ink.SnapshotValid = 0;
  engine.ink.CutMask.reset();
  board.Press(60, 50, 1);
  EXPECT_EQ(engine.GestureState, c.state);
  EXPECT_EQ(engine.ink.SnapshotValid != 0, c.snapshot);
  EXPECT_EQ(engine.ink.CutMask != nullptr, c.cutMask);
  EXPECT_DOUBLE_EQ(engine.ink.BrushRadius, c.radius);
  EXPECT_EQ(engine.ink.BrushReach, c.reach);
  EXPECT_DOUBLE_EQ(engine.ink.BrushOuterSq, c.outerSq);
  EXPECT_DOUBLE_EQ(engine.ink.BrushInnerSq, c.innerSq);
  EXPECT_DOUBLE_EQ(engine.ink.BrushEdgeSq, c.edgeSq);
  const int32_t inkByte = TKRExeDM::ColorToInkByte(kColour);
  EXPECT_EQ(engine.ink.StrokeInk, c.strokeInk == -1 ? inkByte : c.strokeInk);
  // The table's -1 asks for the pen colour with opacity level 1, and -2 for the same colour fully
  // opaque. The ink byte of 0x4080C0 is 0xF9, so these give 0x79 and 0xF9. Other values are taken
  // as they are.
  const int32_t blend = c.blendInk == -1   ? (inkByte & 0x3F) | 0x40
                        : c.blendInk == -2 ? (inkByte & 0x3F) | 0xC0
                                           : c.blendInk;
  EXPECT_EQ(engine.ink.StrokeBlendInk, blend);
  // An alpha of 0 in the table stands for a tool without a stroke colour, for which the whole
  // value must be 0. The marker's 0x80 gives 0x804080C0.
  EXPECT_EQ(engine.StrokeColor, c.strokeAlpha == 0 ? 0u : c.strokeAlpha << 24 | kColour);
  // The bounds start as an empty rectangle at the press point and are not doubled for
  // high-resolution ink, unlike positions in the ink map.
  EXPECT_EQ(engine.ink.StrokeBounds, (TRect{60, 50, 60, 50}));
  EXPECT_EQ(engine.PressX, 60);
  EXPECT_EQ(engine.StrokeOneWay, 1);
}

// Pen widths: width index 2 is 2 map pixels (4 with high-resolution ink), 3 (6) for the solid marker; the
// standard eraser 12 (24).
INSTANTIATE_TEST_SUITE_P(
    Tools, ToolSetup,
    ::testing::Values(
        SetupCase{"plain_pen", 6, 0, 2, true, 14, true, false, 4, 6, 16, 9, 12.25, -1, -1, 0xFF},
        SetupCase{"plain_pen_low_res", 8, 0, 2, false, 16, true, false, 2, 4, 4, 1, 2.25, -1, -1, 0xFF},
        SetupCase{"marker", 7, 2, 2, true, 15, true, false, 4, 6, 16, -1, -1, -1, -1, 0x80},
        SetupCase{"solid_marker", 6, 3, 2, true, 14, true, false, 6, 8, 36, -1, -1, -1, -2, 0xFF},
        SetupCase{"eraser", 5, 0, 0, true, 13, true, false, 24, 26, 576, 576, 576, 0, 0, 0},
        SetupCase{"scissors", 3, 0, 0, true, 12, false, true, 5, 7, 25, 4, 4, 0xC0, 0x70, 0},
        SetupCase{"scissors_low_res", 3, 0, 0, false, 12, false, true, 3, 5, 9, 1, 1, 0xC0, 0x70, 0},
        SetupCase{"magnifier", 2, 0, 0, true, 11, false, true, 5, 7, 25, 4, 4, 0xC0, 0x70, 0},
        SetupCase{"bucket", 6, 7, 1, true, 12, true, true, 5, 7, 25, 4, 4, 0xC0, 0x70, 0xFF},
        SetupCase{"arrow", 4, 0, 0, true, 0, false, false, 0, 3, 0, 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

// For the line kind `widthIndex` selects the thickness; in the two filled cases the pen scale is
// the same and the index decides the opacity, 2 for opaque and 3 for alpha 170.
struct FigurePenCase {
  const char* name;
  uint8_t kind;
  int32_t widthIndex;
  double penScale;
  bool paint;
  int32_t alpha;
};

TEST_F(PressTest, AFigurePenPressCreatesTheHeldFigure) {
  const FigurePenCase cases[] = {{"line, thin", 6, 0, 0.09375, false, 255},
                                 {"line, thick", 6, 1, 0.21875, false, 255},
                                 {"filled rectangle", 7, 2, 0.21875, true, 255},
                                 {"translucent filled rectangle", 7, 3, 0.21875, true, 170}};
  for (const FigurePenCase& c : cases) {
    board.UsePen(7, c.kind, c.widthIndex, 0x123456);
    // Emptied for each case so that the comparison below sees only this press, which must stop the
    // page's playback exactly once.
    board.run.stopped.clear();
    engine.GestureState = 0;
    board.Press(50, 60, 1);
    ASSERT_NE(engine.HeldFigure, nullptr) << c.name;
    TObj& figure = *engine.HeldFigure;
    EXPECT_EQ(figure.parent, board.root.get()) << c.name;
    EXPECT_EQ(figure.kind, kindFigure) << c.name;
    EXPECT_EQ(figure.anim.dragFlags & 0xF, 4) << c.name;
    // Page units: from the page's centre, y upwards.
    EXPECT_DOUBLE_EQ(figure.x, -110) << c.name;
    EXPECT_DOUBLE_EQ(figure.y, 60) << c.name;
    // The press at client (50, 60) lies 50 - 160 = -110 from the centre across and 120 - 60 = 60
    // above it. The engine keeps the same point as the figure's start.
    EXPECT_EQ(engine.FigureStartX, -110) << c.name;
    EXPECT_EQ(engine.FigureStartY, 60) << c.name;
    EXPECT_EQ(engine.HeldFigureClicks, 0) << c.name;
    EXPECT_EQ(board.run.stopped, std::vector<TObj*>{board.root.get()}) << c.name;
    auto* data = dynamic_cast<TDrawObjData*>(figure.kindData.get());
    ASSERT_NE(data, nullptr);
    // The new figure holds just one element, before any further point is clicked.
    EXPECT_EQ(data->elements.size(), 1u) << c.name;
    ASSERT_GE(figure.children.size(), 1u) << c.name;
    TObj* pen = nullptr;
    TObj* paint = nullptr;
    // The conditional picks which pointer is assigned, so any child that is not a pen ends up in
    // `paint`. A line figure must leave it null.
    for (const auto& child : figure.children) (child->kind == kindPen ? pen : paint) = child.get();
    ASSERT_NE(pen, nullptr) << c.name;
    EXPECT_EQ(pen->name, "Pen") << c.name;
    EXPECT_DOUBLE_EQ(pen->scaleX, c.penScale) << c.name;
    EXPECT_DOUBLE_EQ(pen->scaleY, c.penScale) << c.name;
    EXPECT_TRUE(pen->hidden) << c.name;
    EXPECT_EQ(pen->alpha, c.alpha) << c.name;
    // The colour stays fully opaque even in the translucent case; the translucency is carried by
    // the alpha of the pen and paint parts.
    EXPECT_EQ(PenDataOf(pen)->colour, 0xFF123456u) << c.name;
    EXPECT_EQ(paint != nullptr, c.paint) << c.name;
    if (paint != nullptr) {
      EXPECT_EQ(paint->name, "Paint") << c.name;
      EXPECT_EQ(PaintDataOf(paint)->colour, 0xFF123456u) << c.name;
      EXPECT_TRUE(paint->hidden) << c.name;
      EXPECT_EQ(paint->alpha, c.alpha) << c.name;
    }
    EXPECT_EQ(board.InkedPixels(), 0) << c.name;
    // A re-click of the pen drops the held figure.
    const auto [x, y] = board.ButtonPoint(7);
    engine.GestureState = 0;
    // The held pointer and the child on the page must both go, which also lets the next case start
    // with no figure left over.
    board.Press(x, y, 1);
    EXPECT_EQ(engine.HeldFigure, nullptr) << c.name;
    EXPECT_EQ(CountChildren("Draw"), 0) << c.name;
  }
}

struct VertexCase {
  const char* name;
  int32_t clicks;
  bool removed;
};

// With two or more clicks one element is dropped and the click count falls by one, so 3 becomes 2.
// With one or none there would be no line left to keep, and the whole figure goes.
TEST_F(PressTest, ARightPressTakesBackTheLastPolygonVertexOrTheWholeFigure) {
  const VertexCase cases[] = {{"no vertex", 0, true},
                              {"one vertex", 1, true},
                              {"two vertices", 2, false},
                              {"three vertices", 3, false}};
  for (const VertexCase& c : cases) {
    board.UsePen(6, 6, 6, 0x00FF00);
    engine.GestureState = 0;
    board.Press(50, 60, 1);
    ASSERT_NE(engine.HeldFigure, nullptr) << c.name;
    auto* data = dynamic_cast<TDrawObjData*>(engine.HeldFigure->kindData.get());
    // Vertices are written from index 1 because index 0 is the element the press created.
    for (int32_t i = 1; i <= c.clicks; ++i) data->SetElement(i, feLine, 10.0 * i, 5.0 * i);
    engine.HeldFigureClicks = c.clicks;
    const size_t before = data->elements.size();
    // Kept for comparing addresses only; in the removed cases it must not be followed after the
    // press.
    TObj* figure = engine.HeldFigure;
    EXPECT_TRUE(board.Press(90, 90, 2, figure)) << c.name;
    // While a figure is held the right button edits it and does not switch to the eraser as it
    // does otherwise.
    EXPECT_EQ(engine.Tool, 6) << c.name;
    if (c.removed) {
      EXPECT_EQ(engine.HeldFigure, nullptr) << c.name;
      // The figure was passed as the part under the pointer, so the press must also forget it
      // there, or the engine would keep a pointer to a removed part.
      EXPECT_EQ(engine.PartAtPress, nullptr) << c.name;
      EXPECT_EQ(CountChildren("Draw"), 0) << c.name;
    } else {
      EXPECT_EQ(engine.HeldFigure, figure) << c.name;
      EXPECT_EQ(data->elements.size(), before - 1) << c.name;
      EXPECT_EQ(engine.HeldFigureClicks, c.clicks - 1) << c.name;
      // The surviving figure is taken off the page by hand and the engine's pointer cleared with
      // it, so that the next case's press creates a new one.
      engine.HeldFigure->RemoveFromPage(-2, nullptr);
      engine.HeldFigure = nullptr;
    }
  }
}

TEST_F(PressTest, APenStrokeInksThePageInThePenColour) {
  board.UsePen(6, 0, 2, 0xFF0000);
  board.Press(40, 40, 1);
  board.Move(100, 40, 1);
  // The list is flat, x then y for each point, so four values are two points. Client x 40 becomes
  // 40 * 2 * 10 = 800 and 100 becomes 2000.
  ASSERT_EQ(engine.StrokePoints.size(), 4u) << "the press and the move, in tenths of a map pixel";
  EXPECT_EQ(engine.StrokePoints[0], 800);
  EXPECT_EQ(engine.StrokePoints[2], 2000);
  board.Release(100, 40, 1);
  ASSERT_EQ(engine.StrokePoints.size(), 6u) << "the release draws the last segment to its point";
  EXPECT_EQ(engine.StrokePoints[4], 2000);
  const uint8_t red = static_cast<uint8_t>(TKRExeDM::ColorToInkByte(0xFF0000));
  // The stroke at client y = 40 lies on ink row 80 and runs from ink x 80 to 200. With a radius of
  // 4, row 100 and column 300 are well outside it.
  for (int32_t x : {80, 140, 200}) EXPECT_EQ(board.InkAt(x, 80), red) << x;
  EXPECT_EQ(board.InkAt(80, 100), 0);
  EXPECT_EQ(board.InkAt(300, 80), 0);
}

}  // namespace
}  // namespace quillory::pointerdown_test

// The pop-up buttons: which kinds the settings let show, how many buttons each has, where the row goes,
// the change area kept for the undo, the choice after a click, the hit test and the time-outs.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "docfiles/Services.h"
#include "platform/Serviceslot.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Services.h"
#include "whiteboard/tests/Fakes.h"

namespace quillory::testing {
namespace {

// Drives the engine's pop-up button row through fake services and reads the result back from the
// engine's public feedback fields. The fixture binds a 640 x 480 board to a view of the same size;
// a test then sets settings, tool, shell state or selection and calls StartFeedback with a kind,
// or ShowClickFeedback, which picks the kind itself. Kind 0 with a button count of 0 means that
// nothing is shown. Buttons on show outlast a further click, so the loops over cases call
// ClearFeedback before the next start. The fakes are plain switches that the engine asks when a
// call is made.
class PopupShell : public FakeShell {
 public:
  bool TranslucentDisplay() override { return layered; }
  bool PageStateSnapshotActive() override { return pageStates; }
  bool IsListBoard() override { return listBoard; }
  BoardCursor CurrentCursor() override { return cursor; }
  uint32_t LastPressTick() override { return pressTick; }
  uint32_t LastReleaseTick() override { return releaseTick; }

  bool layered = false;
  bool pageStates = false;
  bool listBoard = false;
  BoardCursor cursor = BoardCursor::Default;
  uint32_t pressTick = 0, releaseTick = 0;
};

class PopupDocfiles : public NullDocfilesServices {
 public:
  // Registers the object itself for as long as it lives. The registration is the last member, so
  // it is destroyed first, before the flag that the override reads.
  PopupDocfiles() : installed_(this) {}
  bool HoldsDropFromOtherWindow() override { return otherWindowDrop; }
  bool otherWindowDrop = false;

 private:
  platform::ScopedService<DocfilesSlot, DocfilesServices> installed_;
};

constexpr int32_t kPopupViewWidth = 640;
constexpr int32_t kPopupViewHeight = 480;

class PopupTest : public ::testing::Test {
 protected:
  PopupTest() {
    // The mode flags live outside the engine. They are reset before and after each test, because a
    // test that sets the player flag would otherwise pass it on to the next one.
    ModeFlags() = BoardModeFlags{};
    shell.clientSize = {kPopupViewWidth, kPopupViewHeight};
    root->width = kPopupViewWidth;
    root->height = kPopupViewHeight;
    // The root needs its size before the engine is bound to it. The view then gets the same size,
    // so the expected rectangles can be written in plain view pixels.
    engine.StartBoard(root.get());
    engine.ResizeView(nullptr, {0, 0, 1, 1}, kPopupViewWidth, kPopupViewHeight);
    engine.Settings.OperationFlags = kOptToolPopupButtons;
    UseButtonScale(1.0, 1.0);
  }
  ~PopupTest() override { ModeFlags() = BoardModeFlags{}; }

  // The tool bar's slot 0 shows its faces at this scale.
  void UseButtonScale(double sx, double sy) {
    // Elements 6 and 10 carry the horizontal and vertical scale. A button face is 50 x 50 at scale
    // 1, so 1.2 and 0.8 give buttons of 60 x 40.
    engine.ButtonTransforms[0][6] = sx;
    engine.ButtonTransforms[0][10] = sy;
  }
  // Copies only the rectangles below FeedbackButtonCount, as entries past the count may hold
  // anything and are no buttons.
  std::vector<TRect> Buttons() const {
    return {engine.FeedbackButtonRects.begin(),
            engine.FeedbackButtonRects.begin() + engine.FeedbackButtonCount};
  }
  // Makes `part` the selected part, inside a group when `nested`.
  TObj* SelectPart(bool nested) {
    // The parent owns the new part, and parts of earlier calls stay on the board, so a loop over
    // cases collects them. Only the last one is the active part, which is how the engine learns of
    // the selection.
    TObj* parent = root.get();
    if (nested) {
      parent = TObj::CreateChild(*root, "Group", kindControl, 0);
      parent->InsertPage(0, "", -1);
    }
    TObj* part = TObj::CreateChild(*parent, "Part", kindControl, 0);
    run.activePart = part;
    return part;
  }

  ManualClock clock;
  PopupShell shell;
  FakeRun run;
  FakeJournal journal;
  PopupDocfiles docfiles;
  // The engine keeps working on this root, so the root is declared before it and destroyed after
  // it. The same order lets the fakes above outlive the engine, while the slot below is released
  // before the engine goes.
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  TKRExeDM engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};
};

TEST_F(PopupTest, EachKindShowsOnlyWhenItsSettingIsOn) {
  struct Case {
    int32_t kind;
    int32_t options;
    bool shown;
  };
  // Kinds 3 and 11 appear with kOptToolPopupButtons and stay away without it. Kinds 6 and 8 appear
  // with no option set, and kOptNoPartPopupButtons turns them off, for kind 6 even with the tool
  // option on. Kind 9 ignores the part option. Kinds 0 and 12 lie just outside the range 1 to 11
  // and are refused.
  const Case cases[] = {
      {3, 0, false},
      {3, kOptToolPopupButtons, true},
      {2, kOptNoPartPopupButtons, false},
      {9, kOptToolPopupButtons | kOptNoPartPopupButtons, true},
      {11, 0, false},
      {11, kOptToolPopupButtons, true},
      {6, 0, true},
      {6, kOptNoPartPopupButtons | kOptToolPopupButtons, false},
      {8, 0, true},
      {8, kOptNoPartPopupButtons, false},
      {4, kOptToolPopupButtons, true},
      {0, kOptToolPopupButtons, false},
      {12, kOptToolPopupButtons, false},
  };
  // One part stays selected through all the cases, so only the options and the kind differ between
  // them.
  SelectPart(false);
  for (const Case& c : cases) {
    // A refused start has to read as kind 0, so the kind of the case before must be gone first.
    engine.ClearFeedback();
    engine.Settings.OperationFlags = c.options;
    engine.StartFeedback(c.kind, 300, 300);
    EXPECT_EQ(engine.FeedbackKind, c.shown ? c.kind : 0) << c.kind << " options " << c.options;
  }
}

TEST_F(PopupTest, TheArrowKeepsPageStatesFromShowingAnythingButTheBoardDialogButton) {
  shell.pageStates = true;
  // Tool 4 is the arrow. The fixture's options would let kind 2 through, so its refusal comes from
  // the page states together with this tool; with tool 6 below, kind 3 shows although the page
  // states are still on.
  engine.Tool = 4;
  engine.StartFeedback(2, 300, 300);
  EXPECT_EQ(engine.FeedbackKind, 0);
  engine.StartFeedback(11, 300, 300);
  EXPECT_EQ(engine.FeedbackKind, 11);
  engine.ClearFeedback();
  engine.Tool = 6;
  engine.StartFeedback(3, 300, 300);
  EXPECT_EQ(engine.FeedbackKind, 3);
}

TEST_F(PopupTest, EveryKindHasItsButtonCount) {
  engine.Settings.OperationFlags = kOptToolPopupButtons;
  struct Case {
    int32_t kind;
    bool transparentPage;
    bool nested;
    int32_t count;
  };
  const Case cases[] = {{1, false, false, 1}, {1, true, false, 2},   {2, false, false, 1},
                        {2, true, false, 2},  {3, false, false, 1},  {3, true, false, 2},
                        {4, false, false, 1}, {5, false, false, 2},  {6, false, false, 5},
                        {6, false, true, 6},  {7, false, false, 4},  {8, false, false, 3},
                        {9, true, false, 1},  {10, false, false, 1}, {11, false, false, 1}};
  for (const Case& c : cases) {
    // Page and display turn transparent together. Kinds 1, 2 and 3 then gain a second button,
    // while kind 9 keeps its single one. Kind 6 grows from five to six when the selected part sits
    // in a group.
    root->SetPageWindowMode(c.transparentPage ? 1 : 0, nullptr);
    shell.layered = c.transparentPage;
    SelectPart(c.nested);
    engine.ClearFeedback();
    engine.StartFeedback(c.kind, 300, 300);
    EXPECT_EQ(engine.FeedbackButtonCount, c.count) << c.kind;
  }
  // A layered window over an opaque page keeps one button.
  root->SetPageWindowMode(0, nullptr);
  engine.ClearFeedback();
  engine.StartFeedback(3, 300, 300);
  EXPECT_EQ(engine.FeedbackButtonCount, 1);
}

TEST_F(PopupTest, TheRowSitsAboveThePointAndStaysInTheView) {
  struct Case {
    const char* name;
    int32_t kind;
    bool nested;
    double sx, sy;
    int32_t x, y;
    std::vector<TRect> buttons;
  };
  // The row is centred on the point and its top lies two button heights above it: three buttons at
  // 300,300 start at 300 - 75 = 225 and 300 - 100 = 200. A row that would leave the view sideways
  // is pushed back whole, so six buttons at x 635 start at 640 - 300 = 340. Too near the top, the
  // row drops to y 0 and moves sideways by 125 at scale 1, to the right for x 100 and to the left
  // for x 400.
  const Case cases[] = {
      {"centred above",
       8,
       false,
       1,
       1,
       300,
       300,
       {{225, 200, 275, 250}, {275, 200, 325, 250}, {325, 200, 375, 250}}},
      {"scaled",
       8,
       false,
       1.2,
       0.8,
       300,
       300,
       {{210, 220, 270, 260}, {270, 220, 330, 260}, {330, 220, 390, 260}}},
      {"near the top, left half: down and right", 3, false, 1, 1, 100, 40, {{200, 0, 250, 50}}},
      {"near the top, right half: down and left", 3, false, 1, 1, 400, 40, {{250, 0, 300, 50}}},
      {"at the left edge",
       8,
       false,
       1,
       1,
       10,
       300,
       {{0, 200, 50, 250}, {50, 200, 100, 250}, {100, 200, 150, 250}}},
      {"at the right edge",
       8,
       false,
       1,
       1,
       635,
       300,
       {{490, 200, 540, 250}, {540, 200, 590, 250}, {590, 200, 640, 250}}},
      {"six at the right edge",
       6,
       true,
       1,
       1,
       635,
       300,
       {{340, 200, 390, 250},
        {390, 200, 440, 250},
        {440, 200, 490, 250},
        {490, 200, 540, 250},
        {540, 200, 590, 250},
        {590, 200, 640, 250}}},
      {"six at the left edge",
       6,
       true,
       1,
       1,
       0,
       300,
       {{0, 200, 50, 250},
        {50, 200, 100, 250},
        {100, 200, 150, 250},
        {150, 200, 200, 250},
        {200, 200, 250, 250},
        {250, 200, 300, 250}}},
      {"board dialog button in the corner", 11, false, 1.2, 0.8, 300, 300, {{30, 20, 90, 60}}},
  };
  for (const Case& c : cases) {
    UseButtonScale(c.sx, c.sy);
    SelectPart(c.nested);
    engine.ClearFeedback();
    engine.StartFeedback(c.kind, c.x, c.y);
    EXPECT_EQ(Buttons(), c.buttons) << c.name;
    // The stored point is the one that was passed in, even where the row was pushed aside or, for
    // kind 11, sits in the corner regardless of the point.
    EXPECT_EQ(engine.FeedbackX, c.x) << c.name;
    EXPECT_EQ(engine.FeedbackY, c.y) << c.name;
  }
}

TEST_F(PopupTest, TheAreaHoldsTheButtonsAndThePointWithAMargin) {
  UseButtonScale(1.2, 0.8);
  engine.StartFeedback(3, 100, 40);
  // One button, moved down to 80 and right by 25 * 1.2 + 120 = 150: at (250 - 30, 80 - 80).
  ASSERT_EQ(Buttons(), (std::vector<TRect>{{220, 0, 280, 40}}));
  EXPECT_EQ(engine.FeedbackBounds, (TRect{220, 0, 280, 40}));
  // The button and the point, counted as the one pixel 100..101 x 40..41, span 100..280 x 0..41. A
  // margin of 30 on all sides gives 70..310 and -30..71.
  EXPECT_EQ(engine.FeedbackRect, (TRect{70, -30, 310, 71}));
  // The pointer may wander in that area without ending the buttons, not beyond it.
  engine.MouseDrag(75, 60, 0, nullptr);
  // x 75 is still right of the area's left edge at 70, whereas 60 below is outside and ends the
  // buttons.
  EXPECT_EQ(engine.FeedbackKind, 3);
  engine.MouseDrag(60, 60, 0, nullptr);
  EXPECT_EQ(engine.FeedbackKind, 0);
}

TEST_F(PopupTest, ANewStartRepaintsTheOldAndNewButtonsAndClearingEmptiesEverything) {
  engine.StartFeedback(3, 300, 300);
  // Painting empties the dirty rectangle, so the next check sees only what the second start adds:
  // the old button 275..325 x 200..250 joined with the new one 475..525 x 300..350.
  engine.PaintDirty();
  engine.StartFeedback(3, 500, 400);
  EXPECT_EQ(engine.DirtyRect, (TRect{275, 200, 525, 350}));
  engine.PaintDirty();
  // A hit is planted so that the reset to -1 can be seen.
  engine.FeedbackHit = 0;
  engine.ClearFeedback();
  EXPECT_EQ(engine.DirtyRect, (TRect{475, 300, 525, 350}));
  EXPECT_EQ(engine.FeedbackKind, 0);
  EXPECT_EQ(engine.FeedbackButtonCount, 0);
  EXPECT_EQ(engine.FeedbackHit, -1);
  EXPECT_TRUE(engine.FeedbackBounds.IsEmpty());
  EXPECT_TRUE(engine.FeedbackRect.IsEmpty());
  EXPECT_FALSE(engine.IsPointOnOverlay(500, 325));
}

TEST_F(PopupTest, APenClickOverAReactingPartShowsNothingUnlessTheDotCursorIsOff) {
  struct Case {
    bool hover;
    bool dotSetting;
    ShellServices::BoardCursor cursor;
    bool shown;
  };
  using C = ShellServices::BoardCursor;
  // Without a part under the pointer the buttons show. With one, they show only in the case where
  // HidePointer is on and the shell's cursor is something other than Hidden.
  const Case cases[] = {{false, false, C::Default, true},
                        {true, false, C::Default, false},
                        {true, true, C::Hidden, false},
                        {true, true, C::Pen, true}};
  for (const Case& c : cases) {
    engine.ClearFeedback();
    engine.HoverOnPart = c.hover;
    engine.Settings.HidePointer = c.dotSetting;
    shell.cursor = c.cursor;
    engine.StartFeedback(3, 300, 300);
    EXPECT_EQ(engine.FeedbackKind, c.shown ? 3 : 0) << c.hover << c.dotSetting;
  }
}

TEST_F(PopupTest, KindsThatUndoInkKeepTheChangedBoxOfTheInk) {
  InkLayer& ink = engine.ink;
  ASSERT_NE(ink.ActiveInkMap, nullptr);
  // The snapshot has to come before the two writes, since the changed box is the difference
  // between it and the active map.
  ink.TakeFullInkSnapshot();
  const int32_t w = ink.InkWidth;
  ink.ActiveInkMap[20 * w + 10] = 0xC1;
  ink.ActiveInkMap[25 * w + 30] = 0xC2;
  SelectPart(false);
  for (int32_t kind : {2, 3, 6, 9, 1, 8}) {
    // Emptied before each start, so a kind that keeps no change area leaves an empty rectangle
    // instead of the last kind's box.
    ink.PreviewRect = {};
    engine.ClearFeedback();
    engine.StartFeedback(kind, 300, 300);
    const bool keeps = kind == 2 || kind == 3 || kind == 6 || kind == 9;
    // The right and bottom edges are exclusive: changes at 10,20 and 30,25 give 10..31 x 20..26.
    EXPECT_EQ(ink.PreviewRect, keeps ? (TRect{10, 20, 31, 26}) : TRect{}) << kind;
  }
  const int32_t boxWidth = 21;
  EXPECT_EQ(ink.PreviewAfter[0], 0xC1);
  // The kept bytes are packed at the box's own width of 21, so map pixel 30,25 is column 20 of row
  // 5, index 125.
  EXPECT_EQ(ink.PreviewAfter[5 * boxWidth + 20], 0xC2);
  EXPECT_EQ(ink.PreviewBefore[0], 0);
}

TEST_F(PopupTest, AClickChoosesItsKind) {
  struct Case {
    const char* name;
    uint8_t tool;
    int32_t clicked;  // 0 none, 1 the selected part, 2 a child of it, 3 another part
    bool layeredDesktopPage;
    uint32_t pressMs;
    int32_t kind;
  };
  // Tool and target choose the kind: the arrow gives 2 on the empty board, 1 on a transparent
  // desktop page and nothing on a part that isn't selected, while the pen gives 3 even over a
  // part. A press may last up to 750 ms. A click on the selected part or on a child of it gives
  // kind 6 whatever the tool, and the 5000 ms case shows that the limit does not apply there.
  const Case cases[] = {
      {"arrow on empty board", 4, 0, false, 100, 2},
      {"arrow on a transparent desktop page", 4, 0, true, 100, 1},
      {"arrow on a part", 4, 3, false, 100, 0},
      {"pen", 7, 3, false, 100, 3},
      {"eraser", 5, 0, false, 100, 2},
      {"scissors", 3, 0, false, 100, 2},
      {"held too long", 7, 0, false, 751, 0},
      {"held just long enough", 7, 0, false, 750, 3},
      {"the selected part", 4, 1, false, 100, 6},
      {"inside the selected part", 7, 2, false, 5000, 6},
  };
  for (const Case& c : cases) {
    engine.ClearFeedback();
    run.activePart = nullptr;
    TObj* selected = TObj::CreateChild(*root, "Selected", kindControl, 0);
    selected->InsertPage(0, "", -1);
    TObj* child = TObj::CreateChild(*selected, "Child", kindControl, 0);
    TObj* other = TObj::CreateChild(*root, "Other", kindControl, 0);
    // For a click on the child it is the parent that is selected, so the engine must look up from
    // the clicked part.
    run.activePart = c.clicked == 1 || c.clicked == 2 ? selected : nullptr;
    TObj* clicked = c.clicked == 1 ? selected : c.clicked == 2 ? child : c.clicked == 3 ? other : nullptr;
    engine.Tool = c.tool;
    shell.layered = c.layeredDesktopPage;
    root->SetPageWindowMode(c.layeredDesktopPage ? 1 : 0, nullptr);
    shell.pressTick = 5000;
    // The length of the press is the difference of the two ticks, so 5000 and 5751 make one that
    // is 1 ms too long.
    shell.releaseTick = 5000 + c.pressMs;
    engine.ShowClickFeedback(clicked, 200, 200);
    EXPECT_EQ(engine.FeedbackKind, c.kind) << c.name;
  }
}

TEST_F(PopupTest, AClickShowsNothingWhileSomethingElseHoldsTheBoard) {
  engine.Tool = 7;
  shell.listBoard = true;
  engine.ShowClickFeedback(nullptr, 200, 200);
  EXPECT_EQ(engine.FeedbackKind, 0);
  shell.listBoard = false;

  engine.InputPadMode = 3;
  engine.ShowClickFeedback(nullptr, 200, 200);
  EXPECT_EQ(engine.FeedbackKind, 0);
  // The pad refuses the click's buttons, not a start of its own.
  engine.StartFeedback(3, 200, 200);
  EXPECT_EQ(engine.FeedbackKind, 3);
  engine.InputPadMode = 0;

  // Buttons already shown stay as they are.
  engine.ShowClickFeedback(nullptr, 400, 400);
  // The second click was at 400, so an x of 200 proves that the first row was not replaced.
  EXPECT_EQ(engine.FeedbackX, 200);

  // A part dropped from another board window ends them.
  docfiles.otherWindowDrop = true;
  engine.ShowClickFeedback(nullptr, 400, 400);
  EXPECT_EQ(engine.FeedbackKind, 0);
  // The drop flag is still set and there is no row left to end, so this click shows that no new
  // one is started either.
  engine.ShowClickFeedback(nullptr, 400, 400);
  EXPECT_EQ(engine.FeedbackKind, 0);
}

TEST_F(PopupTest, OnlyShownButtonsAndTheOpenPadAreOnTheOverlay) {
  EXPECT_FALSE(engine.IsPointOnOverlay(300, 225));
  engine.StartFeedback(8, 300, 300);  // buttons 225..375 x 200..250
  struct Case {
    int32_t x, y;
    bool on;
  };
  // Left and top edges belong to a button, right and bottom edges do not: 374,249 is on the row
  // while 375 and 250 are off it. The point of the click, 300,300, is off it too.
  const Case cases[] = {{225, 200, true},  {374, 249, true},  {375, 225, false}, {300, 250, false},
                        {224, 225, false}, {300, 199, false}, {300, 300, false}};
  for (const Case& c : cases) EXPECT_EQ(engine.IsPointOnOverlay(c.x, c.y), c.on) << c.x << "," << c.y;
  // A rectangle past the button count is no button.
  engine.FeedbackButtonRects[3] = {0, 0, 50, 50};
  EXPECT_FALSE(engine.IsPointOnOverlay(10, 10));

  engine.ClearFeedback();
  engine.InputPadMode = 3;
  engine.InputPadImage = TImg::CreateInRect(400, 100, 500, 300);
  EXPECT_TRUE(engine.IsPointOnOverlay(450, 200));
  EXPECT_FALSE(engine.IsPointOnOverlay(350, 200));
  // The pad's image is still there, but in mode 0 it no longer counts as overlay.
  engine.InputPadMode = 0;
  EXPECT_FALSE(engine.IsPointOnOverlay(450, 200));

  engine.StartFeedback(8, 300, 300);
  // The point lies on a button that was just started, so only the player flag can turn the answer
  // to false.
  ModeFlags().player = true;
  EXPECT_FALSE(engine.IsPointOnOverlay(300, 225));
}

TEST_F(PopupTest, PartButtonsLastTenSecondsAndTheOthersThree) {
  SelectPart(false);
  engine.Settings.ToolbarDisplayMode = 1;
  // Among these kinds only 6 gets ten seconds; 8 ends after three like the pen kinds.
  for (const auto& [kind, life] : {std::pair<int32_t, uint32_t>{3, 3000}, {9, 3000}, {6, 10000}, {8, 3000}}) {
    clock.now |= 1;  // the start tick is kept odd, so that it is never 0
    engine.StartFeedback(kind, 300, 300);
    ASSERT_EQ(engine.FeedbackKind, kind);
    EXPECT_EQ(engine.FeedbackStartTick, static_cast<uint32_t>(clock.now));
    clock.Advance(life - 1);
    // The time-out takes effect when this check runs. At 2999 ms of 3000 the row must survive it,
    // and one millisecond later it must not.
    engine.CheckToolbarAutoShow();
    EXPECT_EQ(engine.FeedbackKind, kind);
    clock.Advance(1);
    engine.CheckToolbarAutoShow();
    EXPECT_EQ(engine.FeedbackKind, 0) << kind;
  }
}

}  // namespace
}  // namespace quillory::testing

// Releases on tool-bar and overlay buttons: the commands posted to the board window (code, data,
// parameter), command buttons, slides onto the board, every overlay's buttons and a release beside
// them, the record and dialog buttons, re-clicks and the pressed looks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "board/Objkind.h"
#include "core/Img.h"
#include "parts/Imageobj.h"
#include "render/Render.h"
#include "tables/Services.h"
#include "whiteboard/tests/Releasefixture.h"

namespace quillory::buttonrelease_test {
namespace {

using testing::Logged;
using testing::ReleaseTest;

// --- The posted commands ---

struct PostCase {
  const char* name;
  // Plays the whole gesture on the fixture it is given, from setup to release, so a case can set
  // up engine, part and fakes before the button goes up.
  std::function<void(ReleaseTest&)> release;
  std::vector<std::string> posted;  // "code data parameter", parts by name, "board" for none
};

// ReleaseTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class PostedCommandTest : public ReleaseTest, public ::testing::WithParamInterface<PostCase> {};

// Compares the full list, so an extra command, a missing one or a changed order fails the case,
// not just a wrong code.
TEST_P(PostedCommandTest, PostsCodeDataAndParameter) {
  GetParam().release(*this);
  EXPECT_EQ(shell.commands, GetParam().posted);
}

// Sets the fake's field directly instead of going through the engine, so the selection is in place
// before the gesture without any selecting step of its own.
void SelectPart(ReleaseTest& t) { t.services.run.active = t.part; }

const PostCase kPostCases[] = {
    {"DialogButton",
     [](ReleaseTest& t) {
       t.engine.SetButtonPressed(1, 1);
       t.ClickButton(5, 1, 1);
     },
     {"0 board 0"}},
    {"BoardDialogOverlay",
     [](ReleaseTest& t) {
       t.Overlay(11, 1);
       t.ReleaseOnOverlayButton(0);
     },
     {"0 board 0"}},
    {"PartActionPanel",
     [](ReleaseTest& t) {
       SelectPart(t);
       t.Overlay(6, 5);
       t.ReleaseOnOverlayButton(2);
     },
     {"1 Part 3"}},
    {"ArrowReclick",
     [](ReleaseTest& t) {
       SelectPart(t);
       // The third argument is the state of the press. The re-click cases in this table pass 9,
       // where a first click on a button passes another value such as 1.
       t.ClickButton(4, 4, 9);
     },
     {"1 Part 4"}},
    {"PageNumberButton", [](ReleaseTest& t) { t.ClickButton(5, 12, 3); }, {"7 board 0"}},
    {"PageNumberButtonGoesOnWithBitFive",
     [](ReleaseTest& t) {
       // Same click as the case before, with one flag more: bit 5 turns command 7 into 47, the
       // command the next-page button posts.
       t.engine.Settings.OperationFlags |= 0x20;
       t.ClickButton(5, 12, 3);
     },
     {"47 board 0"}},
    {"SlideFromThePageNumber",
     [](ReleaseTest& t) {
       t.Press(5, 7, 5, 125);
       // Set by hand because no move is simulated here; the press on the bar and the release at
       // 100,100 are all the engine gets.
       t.engine.MovedPastSlide = true;
       t.engine.MouseUp(100, 100, 1, nullptr);
     },
     {"7 board 0"}},
    {"RightReleaseMenu",
     [](ReleaseTest& t) {
       t.engine.Settings.OperationFlags |= 0x10;
       t.Press(3, 0, 100, 100);
       // The held buttons are set after Press and match the button number 2 handed to MouseUp,
       // making this a right release.
       t.engine.PointerButtons = 2;
       t.engine.MouseUp(100, 100, 2, nullptr);
     },
     {"9 board 0"}},
    {"ScissorsReclick", [](ReleaseTest& t) { t.ClickButton(3, 3, 9); }, {"24 board 3"}},
    {"EraserReclick", [](ReleaseTest& t) { t.ClickButton(5, 5, 9); }, {"24 board 5"}},
    {"PenReclick", [](ReleaseTest& t) { t.ClickButton(7, 7, 9); }, {"24 board 7"}},
    {"CutOutTheEnclosedInk",
     [](ReleaseTest& t) {
       t.Overlay(4, 1);
       t.ReleaseOnOverlayButton(0);
     },
     {"36 board 1"}},
    {"StrokeToFigure",
     [](ReleaseTest& t) {
       t.Overlay(5, 2);
       t.ReleaseOnOverlayButton(1);
     },
     {"36 board 2"}},
    {"StopRecording",
     [](ReleaseTest& t) {
       t.shell.recordingTime = 500;
       t.engine.SetButtonPressed(0, 1);
       t.ClickButton(5, 0, 1);
     },
     {"40 board 0"}},
    {"PartWithoutDragModeToTheBoard",
     [](ReleaseTest& t) {
       SelectPart(t);
       // With the drag flags cleared, the fourth button posts 42. The next case makes the same
       // release with the fixture's own flags and gets 41.
       t.part->anim.dragFlags = 0;
       t.Overlay(6, 5);
       t.ReleaseOnOverlayButton(3);
     },
     {"42 Part Board"}},
    {"TopmostDraggablePartToTheBoard",
     [](ReleaseTest& t) {
       SelectPart(t);
       t.Overlay(6, 5);
       t.ReleaseOnOverlayButton(3);
     },
     {"41 Part Board"}},
    {"SixButtonsOpenTheParent",
     [](ReleaseTest& t) {
       SelectPart(t);
       // Six buttons instead of five: index 3 now posts 43, so what an index means depends on how
       // many buttons the overlay was opened with.
       t.Overlay(6, 6);
       t.ReleaseOnOverlayButton(3);
     },
     {"43 Part Board"}},
    {"EndOfAPartCopy",
     [](ReleaseTest& t) {
       // The copy and its source are both needed, since the command carries the two of them: the
       // copy as data, the source as parameter.
       t.engine.DragCopyPart = t.child;
       t.engine.DragCopySource = t.part;
       t.Press(4, 103, 100, 100);
       t.engine.MouseUp(100, 100, 1, nullptr);
     },
     {"45 Child Part"}},
    {"EndOfAPageDrag",
     [](ReleaseTest& t) {
       t.Press(5, 102, 100, 100);
       t.engine.MouseUp(150, 100, 1, nullptr);
     },
     {"46 board 0"}},
    {"NextPageButton", [](ReleaseTest& t) { t.ClickButton(5, 13, 4); }, {"47 board 0"}},
    {"NewPagePartOnOnePage",
     [](ReleaseTest& t) {
       SelectPart(t);
       t.Overlay(7, 4);
       t.ReleaseOnOverlayButton(0);
     },
     {"51 Part 0"}},
    {"PagePartWithData",
     [](ReleaseTest& t) {
       SelectPart(t);
       t.Overlay(7, 4);
       // Must follow Overlay, which sets up the feedback state. With the data flag the first
       // button posts 50 with parameter 1, without it 51 with parameter 0.
       t.engine.FeedbackData = true;
       t.ReleaseOnOverlayButton(0);
     },
     {"50 Part 1"}},
    {"PageActionOne",
     [](ReleaseTest& t) {
       SelectPart(t);
       t.Overlay(7, 4);
       t.ReleaseOnOverlayButton(1);
     },
     {"53 Part 0"}},
    {"PageActionTwo",
     [](ReleaseTest& t) {
       SelectPart(t);
       t.Overlay(7, 4);
       // The codes do not follow the button order: indices 1, 2 and 3 post 53, 55 and 54.
       t.ReleaseOnOverlayButton(2);
     },
     {"55 Part 0"}},
    {"PageActionThree",
     [](ReleaseTest& t) {
       SelectPart(t);
       t.Overlay(7, 4);
       t.ReleaseOnOverlayButton(3);
     },
     {"54 Part 0"}},
    {"UserButton",
     [](ReleaseTest& t) {
       t.engine.LastTool = 6;
       t.ClickButton(20, 20, 1);
     },
     {"59 board 20"}},
    {"HidePart",
     [](ReleaseTest& t) {
       // The parameter packs a point, y in the high 16 bits and x in the low: 90 * 65536 + 110 =
       // 5898350 is the point 110,90, where the overlay stands.
       SelectPart(t);
       t.part->anim.dragFlags = 0;
       t.Overlay(6, 5);
       t.ReleaseOnOverlayButton(0);
     },
     {"67 Part " + std::to_string(90 * 65536 + 110)}},
    {"ClickModeOfAPartOnOnePage",
     [](ReleaseTest& t) {
       // Two commands come from one release, the panel first and then 67 with the packed position,
       // and the order is part of the expectation.
       SelectPart(t);
       t.Overlay(6, 5);
       t.ReleaseOnOverlayButton(1);
     },
     {"panel 24 Part", "67 Part " + std::to_string(90 * 65536 + 110)}},
};

INSTANTIATE_TEST_SUITE_P(Table, PostedCommandTest, ::testing::ValuesIn(kPostCases),
                         [](const ::testing::TestParamInfo<PostCase>& info) {
                           return std::string(info.param.name);
                         });

// --- Command buttons and slides ---

TEST_F(ReleaseTest, UserButtonKeepsThePreviousTool) {
  // A user button runs a command and is no lasting tool, so the engine needs a tool to fall back
  // to: 6 ends up current and looks pressed, while 20 does not.
  engine.LastTool = 6;
  EXPECT_TRUE(ClickButton(20, 20, 1));
  EXPECT_EQ(engine.Tool, 6);
  EXPECT_EQ(engine.IsButtonPressed(6), 1);
  EXPECT_EQ(engine.IsButtonPressed(20), 0);
  EXPECT_EQ(engine.GestureState, 0);
  EXPECT_EQ(engine.PointerButtons, 0);
}

TEST_F(ReleaseTest, UserButtonKeepsTheSelectionThroughTheToolSwitch) {
  services.run.active = part;
  engine.LastTool = 6;  // a pen would end the selection
  ClickButton(20, 20, 1);
  EXPECT_EQ(services.run.active, part);
}

// One press on a bar button that is dragged onto the board. The state tells a first press (1) from
// a re-click (9), and toolAfter is the tool expected once the button is up.
struct SlideCase {
  const char* name;
  uint8_t tool;
  int32_t state;
  std::vector<std::string> calls;  // board buttons and posted commands
  uint8_t toolAfter;
};

class ButtonSlideTest : public ReleaseTest, public ::testing::WithParamInterface<SlideCase> {};

// Gathers the posted commands first and the "board button" log lines after them, so the order
// between the two groups is not checked. An empty expectation, as for Undo, means that neither
// kind turned up.
TEST_P(ButtonSlideTest, SlidingAButtonOntoTheBoard) {
  const SlideCase& c = GetParam();
  engine.LastTool = 6;
  // Undo is not on this bar: its function key pressed it.
  const auto [x, y] =
      engine.FindButtonSlot(c.tool) >= 0 ? ButtonPoint(c.tool) : std::pair<int32_t, int32_t>{5, 5};
  Press(c.tool, c.state, x, y);
  // The slide is judged for the button that went down, so it is set to the same id as the tool
  // before the pointer moves.
  engine.PressedButton = c.tool;
  MoveTo(90, 40, false);
  EXPECT_TRUE(engine.MovedPastSlide);
  engine.MouseUp(90, 40, 1, nullptr);
  std::vector<std::string> calls = shell.commands;
  // rfind with position 0 matches at the start of the entry and nowhere else, which makes it a
  // prefix test.
  for (const std::string& e : log)
    if (e.rfind("board button", 0) == 0) calls.push_back(e);
  EXPECT_EQ(calls, c.calls);
  EXPECT_EQ(engine.Tool, c.toolAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonSlideTest,
    ::testing::Values(SlideCase{"UserButton", 20, 1, {"board button 20 at 90,40"}, 6},
                      SlideCase{"UndoIsNeverDropped", 66, 1, {}, 6},
                      SlideCase{"PenButtonInsteadOfThePanel", 7, 9, {"board button 7 at 90,40"}, 7},
                      SlideCase{"EraserButton", 5, 9, {"board button 5 at 90,40"}, 5}),
    [](const ::testing::TestParamInfo<SlideCase>& info) { return std::string(info.param.name); });

// Two gestures on one button: a re-click without movement resets the zoomed view, and a slide in
// the same state 9 switches the grid on and saves the settings. The closing loop makes sure that
// the slide did not also place the magnifier on the board as a button.
TEST_F(ReleaseTest, MagnifierReclickShowsTheWholeBoardAndItsSlideTogglesTheGrid) {
  engine.ViewRect = {50, 50, 150, 125};
  ClickButton(2, 2, 9);
  EXPECT_EQ(engine.ViewRect, (TRect{0, 0, kW, kH}));
  const auto [x, y] = ButtonPoint(2);
  Press(2, 9, x, y);
  engine.PressedButton = 2;
  MoveTo(150, 100, false);
  engine.MouseUp(150, 100, 1, nullptr);
  EXPECT_TRUE(engine.Settings.GridDisplay);
  EXPECT_TRUE(Logged(log, "write settings"));
  for (const std::string& e : log) EXPECT_EQ(e.rfind("board button", 0), std::string::npos);
}

// The setting asks for clearing, yet the outcome depends on the page. Without ink the re-click
// opens the panel; with one inked pixel it sets that pixel back to 0 and posts nothing. The
// command list is emptied in between so that the second check sees just its own click.
TEST_F(ReleaseTest, EraserReclickClearsThePageInkOrOpensThePanel) {
  engine.Settings.EraserButtonAction = 1;
  ClickButton(5, 5, 9);
  EXPECT_EQ(shell.commands, std::vector<std::string>{"24 board 5"});  // no ink: the panel
  shell.commands.clear();
  Ink(30, 30) = 0xC3;
  ClickButton(5, 5, 9);
  EXPECT_TRUE(shell.commands.empty());
  EXPECT_EQ(Ink(30, 30), 0);
}

// Recorder state and gesture of one case, with the single call expected. In the table, time -1
// goes with starting a recording, 300 with stopping it, and 0 together with the pending flag with
// beginning the pending one.
struct RecordCase {
  const char* name;
  int32_t recordingTime;
  bool pending;
  bool slide;
  std::string call;
};

class RecordButtonTest : public ReleaseTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordButtonTest, StartsStopsOrPlacesARecording) {
  const RecordCase& c = GetParam();
  shell.recordingTime = c.recordingTime;
  services.journal.pending = c.pending;
  engine.SetButtonPressed(0, 1);
  const auto [x, y] = ButtonPoint(0);
  // The tool stays 5, the eraser, while the pointer is on button 0: the record button acts without
  // becoming the tool.
  Press(5, 1, x, y);
  if (c.slide) MoveTo(120, 90, false);
  // Releasing at the engine's own pointer position serves both gestures: a click ends where it
  // began, a slide where MoveTo left it.
  engine.MouseUp(engine.PointerX, engine.PointerY, 1, nullptr);
  std::vector<std::string> calls = shell.commands;
  // Stopping goes out as a command, the other three outcomes as log lines containing "record".
  // Merging both and comparing with one entry also shows that no second action was set off.
  for (const std::string& e : log)
    if (e.find("record") != std::string::npos) calls.push_back(e);
  EXPECT_EQ(calls, std::vector<std::string>{c.call});
  EXPECT_EQ(engine.GestureState, -1);
  EXPECT_EQ(engine.IsButtonPressed(0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordButtonTest,
    ::testing::Values(RecordCase{"Start", -1, false, false, "start recording"},
                      RecordCase{"Stop", 300, false, false, "40 board 0"},
                      RecordCase{"BeginThePendingOne", 0, true, false, "begin pending recording"},
                      RecordCase{"SlideMakesARecordingPart", -1, false, true, "record part at 120,90"}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// The counterpart of the DialogButton case: the same press, but moved before the release, drags
// the bar along and posts no command, so the dialog stays shut.
TEST_F(ReleaseTest, DialogButtonSlideMovesTheBar) {
  engine.SetButtonPressed(1, 1);
  const auto [x, y] = ButtonPoint(1);
  Press(5, 1, x, y);
  MoveTo(150, 20, false);
  engine.MouseUp(150, 20, 1, nullptr);
  EXPECT_TRUE(Logged(log, "move bar to 150,20"));
  EXPECT_TRUE(shell.commands.empty());
}

// Two buttons are left looking pressed, 3 and 6, to show that choosing 7 clears stale looks and
// not merely that of the previous tool. The cast to int makes a failure print the id as a number,
// since a uint8_t would print as a character.
TEST_F(ReleaseTest, PressedLooksFollowTheTool) {
  engine.SetButtonPressed(3, 1);
  engine.SetButtonPressed(6, 1);
  ClickButton(7, 7, 1);
  for (uint8_t id : {0, 1, 2, 3, 4, 5, 6, 11, 12, 13, 20})
    EXPECT_EQ(engine.IsButtonPressed(id), 0) << int(id);
  EXPECT_EQ(engine.IsButtonPressed(7), 1);
}

// --- Overlays ---

struct BesideCase {
  const char* name;
  uint8_t kind;
  // Number of buttons the overlay is opened with, which together with the kind decides its layout.
  int32_t count;
};

class OverlayBesideTest : public ReleaseTest, public ::testing::WithParamInterface<BesideCase> {};

// The point 110,130 misses the buttons of all the kinds in the table. The overlay must close and
// leave everything as it was: no command, tool 5 kept although a last pen is known, no page
// change, and the selected part still visible.
TEST_P(OverlayBesideTest, AReleaseBesideTheButtonsClosesWithoutAction) {
  const BesideCase& c = GetParam();
  services.run.active = part;
  Overlay(c.kind, c.count);
  engine.LastPen = 6;
  Press(5, 0, 110, 130);
  engine.MouseUp(110, 130, 1, nullptr);
  EXPECT_TRUE(Logged(log, "close overlay"));
  EXPECT_EQ(engine.FeedbackKind, 0);
  EXPECT_TRUE(shell.commands.empty());
  EXPECT_EQ(engine.Tool, 5);
  for (const std::string& e : log) {
    EXPECT_EQ(e.find("page"), std::string::npos) << e;
    // A prefix test on purpose: the expected entry "close overlay" contains the word too, but an
    // entry that starts with it would mean that the overlay was opened again.
    EXPECT_EQ(e.rfind("overlay", 0), std::string::npos) << e;
  }
  EXPECT_FALSE(part->hidden);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OverlayBesideTest,
                         ::testing::Values(BesideCase{"ScissorsSwitch", 1, 2},
                                           BesideCase{"ArrowSwitch", 2, 2}, BesideCase{"ToolSwitch", 3, 2},
                                           BesideCase{"CutEnclosedInk", 4, 1},
                                           BesideCase{"StrokeToFigure", 5, 2},
                                           BesideCase{"PartActions", 6, 5}, BesideCase{"PageActions", 7, 4},
                                           BesideCase{"PageButtons", 8, 3}, BesideCase{"ToolCycling", 9, 1},
                                           BesideCase{"RunHook", 10, 1}, BesideCase{"BoardDialog", 11, 1}),
                         [](const ::testing::TestParamInfo<BesideCase>& info) {
                           return std::string(info.param.name);
                         });

struct SwitchCase {
  const char* name;
  uint8_t kind;
  int32_t count;
  int32_t button;
  uint8_t tool;
  // The pen offered next. It stays 7 when the switch went elsewhere and moves on once 7 itself has
  // been taken.
  uint8_t nextCandidate;
};

class OverlaySwitchTest : public ReleaseTest, public ::testing::WithParamInterface<SwitchCase> {};

// Whatever kind the overlay had, it comes back as kind 9 at the same place, so a further release
// there can go on through the tools.
TEST_P(OverlaySwitchTest, SwitchesTheToolAndTurnsIntoTheToolCycle) {
  const SwitchCase& c = GetParam();
  engine.LastPen = 6;
  engine.NextPenCandidate = 7;
  Overlay(c.kind, c.count);
  EXPECT_TRUE(ReleaseOnOverlayButton(c.button));
  EXPECT_EQ(engine.Tool, c.tool);
  EXPECT_EQ(engine.IsButtonPressed(c.tool), 1);
  EXPECT_EQ(engine.NextPenCandidate, c.nextCandidate);
  EXPECT_EQ(engine.FeedbackKind, 9);
  EXPECT_TRUE(Logged(log, "overlay 9 at 110,90"));
  EXPECT_EQ(engine.PointerButtons, 0);
}

// An overlay with one button drops the first choice, not the second. Kind 3 with two buttons gives
// 4 and 5, with one button 5; kind 1 gives 3 at index 0 of two, but the last pen, 6, at index 0 of
// one.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverlaySwitchTest,
    ::testing::Values(SwitchCase{"TwoButtonsArrow", 3, 2, 0, 4, 7},
                      SwitchCase{"TwoButtonsEraser", 3, 2, 1, 5, 7},
                      SwitchCase{"OneButtonEraser", 3, 1, 0, 5, 7}, SwitchCase{"Scissors", 1, 2, 0, 3, 7},
                      SwitchCase{"Arrow", 2, 2, 0, 4, 7}, SwitchCase{"BackToTheLastPen", 2, 2, 1, 6, 7},
                      SwitchCase{"OneButtonLastPen", 1, 1, 0, 6, 7},
                      // 8 is no pen on this bar: the cycle goes on with the eraser.
                      SwitchCase{"CycleToTheCandidate", 9, 1, 0, 7, 5}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

struct PageButtonCase {
  const char* name;
  int32_t button;
  const char* call;
};

class PageButtonsOverlayTest : public ReleaseTest, public ::testing::WithParamInterface<PageButtonCase> {};

// The three buttons act at once through logged calls rather than posted commands, so the log is
// searched here and not the command list.
TEST_P(PageButtonsOverlayTest, AddsCopiesOrDeletesAPage) {
  Overlay(8, 3);
  EXPECT_TRUE(ReleaseOnOverlayButton(GetParam().button));
  EXPECT_TRUE(Logged(log, GetParam().call));
  EXPECT_EQ(engine.FeedbackKind, 0);  // closed, not re-opened
}

INSTANTIATE_TEST_SUITE_P(Cases, PageButtonsOverlayTest,
                         ::testing::Values(PageButtonCase{"Add", 0, "add opaque page"},
                                           PageButtonCase{"Copy", 1, "copy page"},
                                           PageButtonCase{"Delete", 2, "delete page"}),
                         [](const ::testing::TestParamInfo<PageButtonCase>& info) {
                           return std::string(info.param.name);
                         });

// One overlay serves the whole sequence, because it opens again after each use of the first
// button. That button steps from drag mode 4 to 0, then to hidden, then back to mode 4 and
// visible. The low four bits of dragFlags hold the mode, hence the mask 0x0F.
TEST_F(ReleaseTest, PartActionsCycleTheMouseBehaviourAndReopen) {
  services.run.active = part;
  part->EnsurePlacement(1);  // survives its removal from the first page
  Overlay(6, 5);
  ReleaseOnOverlayButton(0);  // drag mode 4: set to 0
  EXPECT_EQ(part->anim.dragFlags & 0x0F, 0);
  EXPECT_FALSE(part->hidden);
  ReleaseOnOverlayButton(0);  // no drag mode: hidden
  EXPECT_TRUE(part->hidden);
  EXPECT_TRUE(Logged(log, "undo part info"));
  ReleaseOnOverlayButton(0);  // hidden: drag mode 4 and shown
  EXPECT_FALSE(part->hidden);
  EXPECT_EQ(part->anim.dragFlags & 0x0F, 4);
  EXPECT_EQ(engine.FeedbackKind, 6);
  ReleaseOnOverlayButton(4);  // further buttons: off the page
  EXPECT_EQ(part->GetPlacement(0), nullptr);
  EXPECT_EQ(engine.FeedbackKind, 0);
}

// A part shown under its parent (F2's "Clip") stays drawn on its parent while hidden: hiding it on the
// overlay takes it off the board, and showing it again brings it back.
TEST_F(ReleaseTest, HidingAClippedPartTakesItOffTheBoard) {
  // Comes before CreateChild so that the picture gets the data object which the cast below relies
  // on; a reference cast to the wrong type would throw.
  RegisterImageKinds();
  TObj* clipped = TObj::CreateChild(*root, "Clipped", kindPicture, 0);
  clipped->SetSizeCentered(40, 40, nullptr);
  TImg picture(40, 40);
  picture.Fill(0xFF2040C0);
  dynamic_cast<TImageObjData&>(*clipped->kindData).SetPageImage(-1, &picture, nullptr);
  clipped->clipToParent = true;
  clipped->anim.dragFlags = 0;  // no drag mode: the first button hides it
  services.run.active = clipped;
  // Draws into a new image on every call, so a colour left from an earlier drawing cannot pass for
  // the part. A pixel of 0 means that nothing was drawn there.
  const auto drawnAtCentre = [&] {
    TImg board(kW, kH);
    DrawTreeToImage(*root, *root, board, -1, 1, 1);
    return board.GetPixel(0, 0);
  };
  // Asserted first: if the part did not show to begin with, the later check for an empty pixel
  // would prove nothing.
  ASSERT_EQ(drawnAtCentre(), 0xFF2040C0u);
  Overlay(6, 5);
  ReleaseOnOverlayButton(0);
  EXPECT_TRUE(clipped->hidden);
  // Hiding has to drop this flag as well, because a clipped part is drawn by its parent even while
  // hidden.
  EXPECT_FALSE(clipped->clipToParent);
  EXPECT_EQ(drawnAtCentre(), 0u);
  ReleaseOnOverlayButton(0);
  EXPECT_FALSE(clipped->hidden);
  EXPECT_EQ(drawnAtCentre(), 0xFF2040C0u);
}

// The click-mode button reads a table that takes input as a part with a click action.
struct ClickModeCase {
  const char* name;
  uint8_t kind;
  uint8_t mouseMode;
  bool inputEnabled;
  const char* panel;
};

class ClickModeTest : public ReleaseTest, public ::testing::WithParamInterface<ClickModeCase> {};

// Gives one settable answer for any part, so a case can say yes for a picture too and show that
// the answer is not used there.
class InputTables final : public NullTablesServices {
 public:
  bool IsInputEnabled(KindData&) override { return input; }
  bool input = false;
};

TEST_P(ClickModeTest, ThePanelCommandFollowsTheClickMode) {
  const ClickModeCase& c = GetParam();
  // Declared ahead of the scoped service, which holds its address, and so destroyed after it.
  InputTables tables;
  tables.input = c.inputEnabled;
  const platform::ScopedService<TablesSlot, TablesServices> installed(&tables);
  TObj* clickable = TObj::CreateChild(*root, "Clickable", c.kind, 0);
  // The part gets a plain KindData if its creation left none, because the table query takes the
  // data by reference.
  if (!clickable->kindData) clickable->kindData = std::make_unique<KindData>();
  clickable->anim.mouseModes = c.mouseMode;
  services.run.active = clickable;
  Overlay(6, 5);
  ReleaseOnOverlayButton(1);
  // Has to stop the test here, since front() on an empty vector is undefined.
  ASSERT_FALSE(shell.commands.empty());
  EXPECT_EQ(shell.commands.front(), c.panel);
  EXPECT_EQ(engine.FeedbackKind, 6) << "re-opened";
}

// Panel 25 stands for a part with a click action, 24 for one without. A table reaches 25 by taking
// input or by its own mouse mode 0x12, while the picture stays at 24 although the fake says yes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClickModeTest,
    ::testing::Values(ClickModeCase{"TableTakingInput", kindTable, 0, true, "panel 25 Clickable"},
                      ClickModeCase{"TableWithoutInput", kindTable, 0, false, "panel 24 Clickable"},
                      ClickModeCase{"TableWithAnAction", kindTable, 0x12, false, "panel 25 Clickable"},
                      ClickModeCase{"PictureWithoutAction", kindPicture, 0, true, "panel 24 Clickable"}),
    [](const ::testing::TestParamInfo<ClickModeCase>& info) { return std::string(info.param.name); });

// Without a selection the release is still taken by the overlay, so the call returns true, but it
// posts nothing and the overlay closes instead of opening again.
TEST_F(ReleaseTest, PartActionsNeedASelectedPartOnTheBoard) {
  Overlay(6, 5);
  EXPECT_TRUE(ReleaseOnOverlayButton(2));
  EXPECT_TRUE(shell.commands.empty());
  EXPECT_EQ(engine.FeedbackKind, 0);
}

}  // namespace
}  // namespace quillory::buttonrelease_test

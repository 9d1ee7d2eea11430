// What the board window answers the engines through the services it installs: a board with a closed
// figure opened in the full board window and driven by real Qt mouse events under the offscreen
// platform, the engines reaching the window only through `ShellService()`.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "core/tests/Containertest.h"
#include "docfiles/Docfiles.h"
#include "journal/Services.h"
#include "parts/Figureobj.h"
#include "parts/Paintobj.h"
#include "platform/qt/Qtuihost.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Services.h"

namespace quillory::boardservices_test {
namespace {

constexpr int32_t kWidth = 640, kHeight = 480;
// The figure: a 200 x 160 rectangle in the middle of the page.
constexpr int32_t kFigureWidth = 200, kFigureHeight = 160;
constexpr uint8_t kBucket = 7;
constexpr uint32_t kBucketColour = 0x3366CC;
constexpr platform::CursorId kHiddenCursor = 1046;

using testing::OwnEngine;
using testing::SendMouseEvent;

// The suite saves one page with a single figure to a temporary file, and each test opens that file
// in a fresh, shown board window with the editing tools on. A test sends mouse events or posts
// commands to the window, lets Settle run the work that follows, and reads the outcome back
// through the shell, run and engine services. Time comes from the manual clock, so timed behaviour
// moves only when a test advances it.
class BoardServicesTest : public testing::ProgramServicesTest {
 public:
  static void SetUpTestSuite() {
    ProgramServicesTest::SetUpTestSuite();
    dir = new testing::TempDir;
    std::unique_ptr<TObj> root = TObj::CreateRoot("Page", kindPicture);
    root->SetSize(kWidth, kHeight, nullptr);
    TObj* figure = TObj::CreateChild(*root, "Figure", kindFigure, 0);
    auto& data = static_cast<TDrawObjData&>(*figure->kindData);
    // Half extents around the figure's own origin: 200 / 2 - 12 = 88 and 160 / 2 - 12 = 68, so the
    // outline runs from (-88, -68) to (88, 68).
    const double x = kFigureWidth / 2 - 12, y = kFigureHeight / 2 - 12;
    data.SetElement(0, feMove, -x, -y);
    data.SetElement(1, feLine, x, -y);
    data.SetElement(2, feLine, x, y);
    data.SetElement(3, feLine, -x, y);
    // The last line returns to the point of the opening move, which closes the outline; the bucket
    // test needs a closed figure.
    data.SetElement(4, feLine, -x, -y);
    // The size is taken from the outline, so this has to follow the last element, and the figure's
    // data is saved before the document is written.
    data.FitSizeToBounds();
    data.Save();
    ASSERT_EQ(root->SaveDocumentAs(Path()), DocSaveResult::Saved);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    ProgramServicesTest::TearDownTestSuite();
  }
  static std::string Path() { return *dir / "figure.jpeg"; }

  void SetUp() override {
    saved_ = ModeFlags();
    savedPath_ = CurrentDocumentPath();
    // The mode flags and the document path are global, so they are recorded first and set before
    // the board opens, letting the window start with them.
    ModeFlags().EditingTools = true;
    ModeFlags().RunOnly = false;
    CurrentDocumentPath() = Path();
    board_ = testing::OpenShownBoard(Path());
    ASSERT_TRUE(board_);
    // Opening is over at this point, so a test begins with an empty undo journal.
    JournalService().ClearUndoJournal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    Settle();
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp failed, and then there may be no board. The
    // run is stopped while the document can still be reached through board_.
    if (board_) StopDocumentRun(*board_->document);
    board_.reset();
    // Only the two flags that SetUp changed go back; the other mode flags keep their current
    // values.
    ModeFlags().EditingTools = saved_.EditingTools;
    ModeFlags().RunOnly = saved_.RunOnly;
    CurrentDocumentPath() = savedPath_;
  }

  TMainForRunF& Window() { return *board_->window; }
  // Relies on the saved page having the figure as its first child; the list must not be empty.
  TObj& Figure() { return **board_->document->children.begin(); }
  TObj& Page() { return *board_->document; }
  // The figure's middle in client pixels.
  QPoint FigureMiddle() { return {Window().width() / 2, Window().height() / 2}; }

  // Run-engine ticks and the window's update passes that follow the user's input.
  void Settle() {
    // Each turn moves the clock by 10, so one call adds 30 to the time a test measures. The limit
    // of 10 passes a turn keeps a board that asks for updates again and again from hanging the
    // test.
    for (int turn = 0; turn < 3; ++turn) {
      clock.Advance(10);
      RunTimerTick();
      for (int pass = 0; pass < 10 && ModeFlags().UpdateNeeded; ++pass) ShellService().RunBoardUpdateNow();
    }
  }
  void Press(QPoint at) {
    SendMouseEvent(Window(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  }
  // The held-buttons argument is empty because Qt leaves the released button out of it. Neither
  // Press nor Release settles, so a test can look at the state in between.
  void Release(QPoint at) {
    SendMouseEvent(Window(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  }
  void Click(QPoint at) {
    Press(at);
    clock.Advance(50);
    Release(at);
    Settle();
  }
  void Move(QPoint at) { SendMouseEvent(Window(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
  // Asks the platform what the window really shows, independently of the cursor the shell service
  // reports.
  platform::CursorId ShownCursor() { return platform::Ui().WindowCursor(platform::IdOf(&Window())); }

  static testing::TempDir* dir;
  testing::ManualClock clock;
  OwnEngine own;

 private:
  std::optional<testing::ShownBoard> board_;
  BoardModeFlags saved_;
  std::string savedPath_;
};
testing::TempDir* BoardServicesTest::dir = nullptr;

// --- The part under a point ---

TEST_F(BoardServicesTest, ABucketTapOnAClosedFigureTakesTheBucketColourAsItsPaint) {
  TKRExeDM& engine = *ExeDM();
  // The slot is filled before the switch to the tool. The index and the stored kind are separate
  // numbers that both happen to be 7.
  engine.Settings.PenKind[kBucket] = 7;
  engine.Settings.PenWidthIndex[kBucket] = 0;
  engine.Settings.PenColor[kBucket] = static_cast<int32_t>(kBucketColour);
  engine.SwitchTool(kBucket);
  Settle();
  Click(FigureMiddle());
  auto& figure = static_cast<TDrawObjData&>(*Figure().kindData);
  TObj* paint = figure.FindPaint();
  ASSERT_NE(paint, nullptr) << "the figure got no paint";
  ASSERT_NE(PaintDataOf(paint), nullptr);
  // The mask keeps the low 24 bits, so whatever the top byte holds does not affect the comparison.
  EXPECT_EQ(PaintDataOf(paint)->colour & 0xFFFFFF, kBucketColour);
}

TEST_F(BoardServicesTest, ThePartAtAClientPointIsTheTopmostVisiblePartThere) {
  ShellServices& shell = ShellService();
  const QPoint middle = FigureMiddle();
  EXPECT_EQ(shell.PartAtPoint(middle.x(), middle.y()), &Figure());
  EXPECT_EQ(shell.PartAtPoint(5, 5), &Page()) << "only the page lies in the corner";
}

// --- The pointer's moves, presses and releases ---

TEST_F(BoardServicesTest, TheCursorHidesAfterASecondWithoutMovement) {
  const QPoint at(100, 100);
  QCursor::setPos(Window().mapToGlobal(at));
  Move(at);
  // Exactly 1000 must still leave the cursor visible; the further 200 makes 1200, past the limit.
  // The timer's handler is called directly, so no real time has to pass.
  clock.Advance(1000);
  Window().MouseCheckTimerTimer();
  EXPECT_NE(ShownCursor(), kHiddenCursor) << "a second has not passed yet";
  clock.Advance(200);
  Window().MouseCheckTimerTimer();
  EXPECT_EQ(ShownCursor(), kHiddenCursor);
  EXPECT_EQ(ShellService().CurrentCursor(), ShellServices::BoardCursor::Hidden);
}

TEST_F(BoardServicesTest, SelectingWithoutAPointShowsTheButtonsWhereTheClickWas) {
  const QPoint at(300, 200);
  Click(at);
  TKRExeDM& engine = *ExeDM();
  // The click itself may have selected something, so its feedback and the active part are wiped;
  // what is checked below can then come only from the posted command.
  engine.ClearFeedback();
  RunService().SetActivePart(nullptr);
  // The -1 stands for no point, so the feedback has to fall back on the click at (300, 200).
  Window().PostCommand(&Figure(), -1, BoardCommand::bcSelectPart);
  Settle();
  EXPECT_EQ(RunService().ActivePart(), &Figure());
  EXPECT_NE(engine.FeedbackKind, 0);
  EXPECT_EQ(std::pair(engine.FeedbackX, engine.FeedbackY), std::pair(at.x(), at.y()));
}

TEST_F(BoardServicesTest, TheReleasePointAndTheForcedReleaseFollowThePointer) {
  ShellServices& shell = ShellService();
  Press({50, 60});
  clock.Advance(50);
  Release({70, 80});
  EXPECT_EQ(shell.LastReleasePoint(), std::pair(70, 80));
  EXPECT_EQ(shell.LastClickPoint(), std::pair(50, 60));
  EXPECT_FALSE(shell.ReleaseForced()) << "the user released";

  Press({90, 90});
  // Ends the press without any release event from the user, which is what sets the forced mark.
  Window().FinishPendingPress();
  EXPECT_TRUE(shell.ReleaseForced()) << "the window made the release";
  Press({90, 90});
  EXPECT_FALSE(shell.ReleaseForced()) << "a new press";
  shell.MarkPointerMoved();
  EXPECT_TRUE(shell.ReleaseForced()) << "a table part took a key";
  // Ends the last press, so no button stays held when the board closes.
  Release({90, 90});
}

TEST_F(BoardServicesTest, AMoveAtTheCursorReachesThePointerHandlers) {
  const QPoint at(123, 45);
  QCursor::setPos(Window().mapToGlobal(at));
  // Moves the time past any earlier pointer move, so the tick compared below can only come from
  // this call.
  clock.Advance(500);
  ShellService().FeedPointerMoveAtCursor();
  EXPECT_EQ(std::pair(Window().moveX, Window().moveY), std::pair(at.x(), at.y()));
  EXPECT_EQ(ShellService().LastPointerMoveTick(), TickCount());
}

// --- The window's flags and fields the engines set ---

TEST_F(BoardServicesTest, TheBoardCursorsShowOnTheWindow) {
  ShellServices& shell = ShellService();
  using Cursor = ShellServices::BoardCursor;
  for (const Cursor cursor : {Cursor::Eraser, Cursor::Pen, Cursor::Hidden, Cursor::Swipe, Cursor::PartCopy,
                              Cursor::CopyDrag, Cursor::Default}) {
    shell.SetBoardCursor(cursor);
    EXPECT_EQ(shell.CurrentCursor(), cursor) << static_cast<int>(cursor);
    EXPECT_EQ(ShownCursor(), shell.BoardCursorId()) << "the window's own cursor";
  }
  // The loop compares the shell's answer with the window's; this pins one cursor to a fixed id as
  // well.
  shell.SetBoardCursor(Cursor::Hidden);
  EXPECT_EQ(ShownCursor(), kHiddenCursor);
}

TEST_F(BoardServicesTest, AViewChangeRebuildsTheCaptionAtTheNextPointerWatch) {
  // Cleared first, because a flag left raised by the opening would hide a call that does nothing.
  Window().captionRefresh = false;
  ShellService().SetViewChanged();
  EXPECT_TRUE(Window().captionRefresh);
}

TEST_F(BoardServicesTest, InsertingFromTheBoardStartsWithoutBackgroundRemovalTargetOrSelection) {
  ShellServices& shell = ShellService();
  Drops().DropTransparencyFlags = 3;
  shell.ClearBackgroundRemoval();
  EXPECT_EQ(Drops().DropTransparencyFlags, 0);

  Drops().DropTarget = &Figure();
  RunService().SetActivePart(&Figure());
  shell.ClearInsertTarget();
  EXPECT_EQ(Drops().DropTarget, nullptr);
  EXPECT_EQ(RunService().ActivePart(), nullptr);
}

TEST_F(BoardServicesTest, ThePointerFlagsAreTheWindowsOwn) {
  ShellServices& shell = ShellService();
  Press({100, 100});
  // A drag carries the left button as held, unlike Move. From y 100 to 140 is 40 pixels, over the
  // 32 limit.
  SendMouseEvent(Window(), QEvent::MouseMove, {100, 140}, Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(shell.DraggedPast32()) << "40 pixels from the press";
  EXPECT_TRUE(shell.PointerButtonHeld());
  shell.ClearPressedButtonFlags();
  EXPECT_FALSE(shell.PointerButtonHeld());
  Release({100, 140});

  Window().LayeredBoard = true;
  EXPECT_TRUE(shell.TranslucentDisplay());
  Window().LayeredBoard = false;
  EXPECT_FALSE(shell.TranslucentDisplay());
}

TEST_F(BoardServicesTest, ThePenModuleLetsGoOfThePointerWhileAMenuIsUp) {
  Window().EnsureStylusModule();
  ASSERT_NE(Window().StylusDM, nullptr);
  TStylusDM& stylus = *Window().StylusDM;
  stylus.fracX = 0.5;
  stylus.penDown = true;
  ShellService().DetachStylus();
  EXPECT_EQ(stylus.fracX, 0);
  EXPECT_FALSE(stylus.penDown);
  // Detaching has just cleared this, so it is raised again to show that attaching resets it by
  // itself.
  stylus.penDown = true;
  ShellService().AttachStylus();
  EXPECT_FALSE(stylus.penDown) << "a pen that entered is not down yet";
}

}  // namespace
}  // namespace quillory::boardservices_test

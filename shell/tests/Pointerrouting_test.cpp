// The board window's pointer routing, driven by real Qt mouse, wheel, enter and leave events under the
// offscreen platform, with a run engine and a journal that record what reaches them and hit tests that
// answer from a table of client rectangles.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Progress.h"
#include "docfiles/Pageselect.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "player/Services.h"
#include "run/Services.h"
#include "run/Simmain.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"
#include "whiteboard/Services.h"

namespace quillory::pointerrouting_test {
namespace {

// The path is joined at compile time, so QUILLORY_FIXTURES has to expand to a string literal. The
// tests read pixels and sizes from this board, which ties their numbers to the fixture.
constexpr char kInkedBoard[] = QUILLORY_FIXTURES "/whiteboard/inked_board.bhn";
using pointer::kArrow;

// The fixture's page colour (make_inked_board.py).
constexpr uint32_t kBoardColour = 0x336699;

// Client points of the calls, so that the tests do not depend on the view offsets.
int32_t ClientX(double x) { return static_cast<int32_t>(x) - ViewTransform().offsetX; }
// The cast comes before the subtraction, so a fractional board coordinate is cut towards zero
// first and the view offset is then taken from a whole number.
int32_t ClientY(double y) { return static_cast<int32_t>(y) - ViewTransform().offsetY; }
// A null part prints as "-", so "down 300,300 - 0 b0" reads as a left press on empty board with
// hit code 0.
std::string Name(const TObj* part) { return part != nullptr ? part->name : "-"; }

// The run engine's pointer share, recorded one line per call.
class RecordingRun final : public NullRunServices {
 public:
  // The recorder puts itself into the run slot on construction and returns the earlier service on
  // destruction. The slot holds its address, which is why it can be neither copied nor assigned.
  RecordingRun() : previous_(RunSlot::Install(this)) {}
  ~RecordingRun() override { RunSlot::Install(previous_); }
  RecordingRun(const RecordingRun&) = delete;
  RecordingRun& operator=(const RecordingRun&) = delete;

  // The button is written after a "b" and the hit code before it. The second part and the two
  // trailing doubles are dropped, so no test here can check them.
  void PointerDown(double x, double y, TObj* part, TObj*, int32_t code, int32_t button, uint16_t, double,
                   double) override {
    // The throw comes before the logging, so a failed press leaves no "down" line.
    // AFailingHandlerReturnsThePointerToRest relies on that when it counts one line after two
    // presses.
    if (throwOnDown) throw std::runtime_error("press failed");
    Log("down " + Point(x, y) + " " + Name(part) + " " + std::to_string(code) + " b" +
        std::to_string(button));
  }
  void PointerUp(double x, double y, TObj* pressed, TObj*, TObj* releasedOn, TObj*, bool moved,
                 int32_t button) override {
    Log("up " + Point(x, y) + " " + Name(pressed) + " " + Name(releasedOn) + (moved ? " moved" : " still") +
        " b" + std::to_string(button));
  }
  void TrackPointer(double x, double y, TObj*, TObj*, int32_t, double, double) override {
    // Tracked moves go into fields instead of the log, so they never disturb the order of lines or
    // what log.back() returns.
    lastTrack = lastPoint = Point(x, y);
  }
  // A move the whiteboard engine took still leaves its point with the run engine.
  void SetPointerPosition(double x, double y, TObj*, TObj*, double, double) override {
    lastPoint = Point(x, y);
  }
  void ProcessDrag(double x, double y) override { Log("drag " + Point(x, y)); }
  void CancelDrag() override { Log("cancel"); }
  TObj* ActivePart() override { return active; }
  // The active part is really stored here, so a later ActivePart call sees it and tests can read
  // the outcome from `active`. Tests that set the field directly add no "active" line.
  void SetActivePart(TObj* part) override {
    active = part;
    Log("active " + Name(part));
  }
  void StepPage(TObj&, int32_t direction) override { Log("step " + std::to_string(direction)); }
  RunPointerGrab CurrentPointerGrab() override { return grab; }
  // The point is printed as it arrives, without ClientX and ClientY, because the window hands over
  // client coordinates here. With the offset taken off twice, the expected "dispatch 7 4 40,50"
  // would not match.
  void DispatchPointer(RunPointerState& record, int32_t code, double x, double y) override {
    Log("dispatch " + std::to_string(record.Id) + " " + std::to_string(code) + " " +
        std::to_string(static_cast<int32_t>(x)) + "," + std::to_string(static_cast<int32_t>(y)));
  }
  void FreeStylusPointer(RunPointerState* record) override { Log("free " + std::to_string(record->Id)); }

  // The lines that start with `prefix`, in order.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    // rfind with start position 0 can match only at the beginning of the line, so a prefix
    // occurring later in a line does not count.
    for (const std::string& line : log)
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }

  std::vector<std::string> log;
  std::string lastTrack;
  std::string lastPoint;  // tracked or only stored
  TObj* active = nullptr;
  // PointerDown does not fill this in. A test that needs a grabbed part assigns it after its
  // press, and CurrentPointerGrab then hands it out until it is changed.
  RunPointerGrab grab;
  bool throwOnDown = false;

 private:
  static std::string Point(double x, double y) {
    return std::to_string(ClientX(x)) + "," + std::to_string(ClientY(y));
  }
  void Log(const std::string& line) { log.push_back(line); }
  RunServices* previous_;
};

// Counts undo marks without storing any undo data, so tests can tell how often a step was marked
// but not what it contained.
class CountingJournal final : public NullJournalServices {
 public:
  CountingJournal() : previous_(JournalSlot::Install(this)) {}
  ~CountingJournal() override { JournalSlot::Install(previous_); }
  CountingJournal(const CountingJournal&) = delete;
  CountingJournal& operator=(const CountingJournal&) = delete;
  void MarkUndoStep() override { ++marks; }
  int32_t marks = 0;

 private:
  JournalServices* previous_;
};

// The board window with its hit tests answered from a table of client rectangles, topmost first.
class PointerWindow final : public TMainForRunF {
 public:
  struct Spot {
    TRect rect;
    TObj* part;
    int32_t code;
  };
  // With no entries each point is empty board. A part made by AddPart is therefore not hit until a
  // test lists a rectangle for it.
  std::vector<Spot> spots;

 protected:
  TObj* PointerHitTest(double x, double y, int32_t& code) override {
    const int32_t cx = ClientX(x), cy = ClientY(y);
    // The first match wins. Rectangles are half-open: {200, 200, 400, 400} contains column 200 but
    // not column 400.
    for (const Spot& spot : spots)
      if (cx >= spot.rect.left && cx < spot.rect.right && cy >= spot.rect.top && cy < spot.rect.bottom) {
        code = spot.code;
        return spot.part;
      }
    // The code is an output the caller passes in, so a miss has to clear it, or a value from an
    // earlier hit could pass for the empty board's.
    code = 0;
    return nullptr;
  }
  TObj* PointerPartAt(double, double) override { return nullptr; }
};

// Sends one mouse event of the real mouse to the window.
void SendMouse(QWidget& window, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // The global position is worked out from where the window stands now, so the two points agree
  // even after a test has moved it. sendEvent delivers at once, and the results can be checked on
  // the next line.
  QMouseEvent event(type, at, window.mapToGlobal(at), button, held, modifiers);
  QCoreApplication::sendEvent(&window, &event);
}
// A press names its button twice, as the one that changed and among those held, since Qt reports
// the state after the event. A release, for the same reason, reports no button held.
void Press(QWidget& w, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier,
           Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseButtonPress, at, button, button, mods);
}
// A move has no changed button, only held ones. It also carries no modifiers, so after a Shift
// press the following moves arrive without Shift.
void Move(QWidget& w, QPoint at, Qt::MouseButtons held = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseMove, at, Qt::NoButton, held);
}
void Release(QWidget& w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

// The whiteboard engine as the start-up leaves it: made fresh for each test, so that a run-only board
// meets an engine bound to nothing, and no test's engine holds a document an earlier test freed.
class FreshEngine {
 public:
  // The current engine is remembered before the new one is installed, because the destructor needs
  // it to put the global pointer back.
  FreshEngine() : previous_(ExeDM()) { InstallExeDM(&engine_); }
  ~FreshEngine() { InstallExeDM(previous_); }
  FreshEngine(const FreshEngine&) = delete;
  FreshEngine& operator=(const FreshEngine&) = delete;

 private:
  // Declared first so that it is destroyed last: both the global pointer and the slot below refer
  // to it and must have let go by then.
  TKRExeDM engine_;
  TKRExeDM* previous_;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> slot_{&engine_};
};

// Shared set-up for the pointer tests. SetUp loads the board into a hidden window, and the test
// then calls Start to pick editing or run-only and begin the run. Events sent before Start have no
// effect, as NothingHappensWhileTheBoardIsNotRunning shows.
class PointerRoutingTest : public testing::ProgramServicesTest {
 protected:
  void SetUp() override {
    // The mode flags are global to the process, so they are copied before a test changes them.
    saved_ = ModeFlags();
    std::unique_ptr<TObj> document = TObj::OpenDocument(kInkedBoard);
    // A fatal failure here ends SetUp, and googletest then skips the test body but still calls
    // TearDown, where resetting an empty window pointer is harmless.
    ASSERT_NE(document->kind, kindShell);
    window = std::make_unique<PointerWindow>();
    // The local variable hides the member of the same name, hence the `this->`. Ownership moves
    // into the window, and the member keeps only a plain pointer for the tests.
    this->document = window->SetRootDocument(std::move(document));
    // The window takes the board's own size, so the client points in the tests, such as the bottom
    // row 539 in the drag-out cases, depend on the fixture's dimensions.
    window->resize(this->document->width, this->document->height);
  }
  // Shows the window and starts the run, as the start-up leaves a board; `runOnly` takes the editing
  // tools away, and with them the whiteboard engine's binding to the board.
  void Start(bool runOnly) {
    // The two flags are set as opposites, and before the window is shown and the run started, so
    // both begin in the mode the test asked for.
    ModeFlags().EditingTools = !runOnly;
    ModeFlags().RunOnly = runOnly;
    // Without this call the engine stays bound to no document, which is the state the run-only
    // tests need.
    if (!runOnly) ExeDM()->StartBoard(document);
    window->PaintState = 0;
    window->show();
    // The pen module the first paint makes, idle without tablets: its filter sees every mouse event.
    window->EnsureStylusModule();
    StartDocumentRun(*document);
  }
  void TearDown() override {
    // The window goes first, while the engine, the recorders and the clock are still in place, so
    // its destruction can still reach the installed services.
    window.reset();
    BoardModeFlags& flags = ModeFlags();
    flags.EditingTools = saved_.EditingTools;
    flags.RunOnly = saved_.RunOnly;
    flags.player = saved_.player;
  }
  // The mouse mode decides whether an arrow drag may select the part: the cases below select with
  // 1 and 5, and not with 0 and 6.
  TObj* AddPart(const std::string& name, uint8_t mouseMode) {
    TObj* part = TObj::CreateChild(*document, name, kindShape, -1);
    part->anim.mouseModes = mouseMode;
    return part;
  }
  void RunUpdatePasses() {
    // Stops as soon as no update is wanted. The limit of ten turns keeps a pass that keeps asking
    // for another from hanging the test.
    for (int turn = 0; turn < 10 && ModeFlags().UpdateNeeded; ++turn) ShellService().RunBoardUpdateNow();
  }
  uint32_t Colour(int32_t x, int32_t y) {
    // Format_RGB32 pixels come back with the alpha byte set, so the mask is needed before
    // comparing: 0xFF336699 becomes 0x336699, the page colour.
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(x, y) & 0xFFFFFF;
  }

  // These four are declared before the window, so they are built earlier and destroyed later than
  // it. Keep that order when adding another service double.
  testing::ManualClock clock;
  FreshEngine startEngine;
  RecordingRun run;
  CountingJournal journal;
  std::unique_ptr<PointerWindow> window;
  TObj* document = nullptr;

 private:
  BoardModeFlags saved_;
};

// --- A click is a release within 750 ms and 32 pixels of its press ---

struct ClickCase {
  std::string name;
  uint64_t ms;
  int32_t dx, dy;
  bool click;
};
std::string CaseName(const ::testing::TestParamInfo<ClickCase>& info) { return info.param.name; }

class ClickLimitTest : public PointerRoutingTest, public ::testing::WithParamInterface<ClickCase> {};

// A click while a part is active makes the clicked part active; the run engine hears whether the
// pointer moved.
TEST_P(ClickLimitTest, AClickChangesTheActivePartAndADragDoesNot) {
  // Two parts are needed: one already active and another under the pointer, so that a click shows
  // as a change of `run.active` and a drag as no change.
  const ClickCase& c = GetParam();
  Start(true);
  TObj* active = AddPart("Active", 0);
  TObj* other = AddPart("Other", 0);
  run.active = active;
  window->spots = {{{200, 200, 400, 400}, other, 1}};
  Press(*window, {250, 250});
  // Time passes between the press and the move, so the release is judged at exactly the given age:
  // 750 ms is still a click and 751 ms is not.
  clock.Advance(c.ms);
  Move(*window, {250 + c.dx, 250 + c.dy});
  Release(*window, {250 + c.dx, 250 + c.dy});
  // Squared distances avoid a root: 32 pixels is 1024. So 31 gives 961 and 22,22 gives 968, both
  // still, while 23,-23 gives 1058 and has moved. Time plays no part here: At751ms is reported as
  // still although it is no click.
  const bool moved = c.dx * c.dx + c.dy * c.dy >= 1024;
  EXPECT_EQ(run.Lines("up"),
            std::vector<std::string>{"up " + std::to_string(250 + c.dx) + "," + std::to_string(250 + c.dy) +
                                     " Other Other " + (moved ? "moved" : "still") + " b0"});
  EXPECT_EQ(run.active, c.click ? other : active);
}

INSTANTIATE_TEST_SUITE_P(Limits, ClickLimitTest,
                         ::testing::Values(ClickCase{"At750ms", 750, 0, 0, true},
                                           ClickCase{"At751ms", 751, 0, 0, false},
                                           ClickCase{"By31px", 0, 31, 0, true},
                                           ClickCase{"By32px", 0, 0, 32, false},
                                           ClickCase{"Diagonal968", 0, 22, 22, true},
                                           ClickCase{"Diagonal1058", 0, 23, -23, false}),
                         CaseName);

// --- The Shift axis lock ---

struct AxisCase {
  std::string name;
  int32_t dx, dy;
  char lock;  // 'v' x fixed, 'h' y fixed, '-' no press yet
};
std::string AxisName(const ::testing::TestParamInfo<AxisCase>& info) { return info.param.name; }

class AxisLockTest : public PointerRoutingTest, public ::testing::WithParamInterface<AxisCase> {};

// The moves carry no Shift, so the lock has to last from the press to the release whatever the
// later events say about the key.
TEST_P(AxisLockTest, TheShiftPressWaitsForADirectionAndLocksTheOtherAxis) {
  const AxisCase& c = GetParam();
  Start(true);
  Press(*window, {300, 300}, Qt::ShiftModifier);
  EXPECT_TRUE(run.Lines("down").empty()) << "the press waits for a direction";
  Move(*window, {300 + c.dx, 300 + c.dy});
  if (c.lock == '-') {
    EXPECT_TRUE(run.Lines("down").empty());
    // State 1 means the press is held back and no direction is chosen yet. The test ends here,
    // with the button still down.
    EXPECT_EQ(window->axisState, 1);
    return;
  }
  EXPECT_EQ(run.Lines("down"), std::vector<std::string>{"down 300,300 - 0 b0"}) << "replayed at the origin";
  // The later points drift on both axes by different amounts, so a leak of the fixed axis would
  // show. MostlyDown gives 300,340, then 300,349, then 300,353.
  Move(*window, {300 + c.dx + 7, 300 + c.dy + 9});
  Release(*window, {300 + c.dx + 11, 300 + c.dy + 13});
  // Where a point ends up under the lock.
  auto locked = [&](int32_t dx, int32_t dy) {
    return c.lock == 'v' ? "300," + std::to_string(300 + dy) : std::to_string(300 + dx) + ",300";
  };
  // Three drags come from two moves and one release, because the release point is also passed on
  // as a drag before the "up".
  EXPECT_EQ(run.Lines("drag"),
            (std::vector<std::string>{"drag " + locked(c.dx, c.dy), "drag " + locked(c.dx + 7, c.dy + 9),
                                      "drag " + locked(c.dx + 11, c.dy + 13)}));
  ASSERT_EQ(run.Lines("up").size(), 1u);
  // Only the start of the line is compared. The part names and the moved or still word are left to
  // other tests.
  const std::string up = "up " + locked(c.dx + 11, c.dy + 13);
  EXPECT_EQ(run.Lines("up")[0].substr(0, up.size()), up);
  EXPECT_EQ(window->axisState, 0) << "the lock ends with the release";
}

// The larger offset wins and a tie locks x, as with 30,30 and -23,-23. A squared distance of 1024
// (32,0) is enough to choose a direction, while 800 (20,20) still waits.
INSTANTIATE_TEST_SUITE_P(Directions, AxisLockTest,
                         ::testing::Values(AxisCase{"MostlyDown", 10, 40, 'v'},
                                           AxisCase{"MostlySideways", -40, 10, 'h'},
                                           AxisCase{"FortyFiveDegreesLocksX", 30, 30, 'v'},
                                           AxisCase{"FortyFiveDegreesUpLeft", -23, -23, 'v'},
                                           AxisCase{"ExactlyThirtyTwo", 32, 0, 'h'},
                                           AxisCase{"TooShort", 20, 20, '-'}),
                         AxisName);

TEST_F(PointerRoutingTest, AShiftClickWithoutMovingIsPressedAtItsRelease) {
  Start(true);
  Press(*window, {300, 300}, Qt::ShiftModifier);
  Release(*window, {310, 305});
  // No direction was found, so the press is replayed where the button came up. A move that does
  // choose a direction replays it at the origin instead.
  EXPECT_EQ(run.Lines("down"), std::vector<std::string>{"down 310,305 - 0 b0"});
  EXPECT_EQ(run.Lines("up").size(), 1u);
}

// --- The double-click press acts at the next move or release, as a single press ---

TEST_F(PointerRoutingTest, ADoubleClickPressIsReplayedAtTheNextMove) {
  Start(true);
  SendMouse(*window, QEvent::MouseButtonDblClick, {200, 200}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(run.Lines("down").empty());
  EXPECT_TRUE(window->deferredPress);
  Move(*window, {204, 203});
  // The point of the double-click itself, 200,200, is dropped: the press takes the position of the
  // move that triggers it.
  EXPECT_EQ(run.Lines("down"), std::vector<std::string>{"down 204,203 - 0 b0"});
  EXPECT_FALSE(window->deferredPress);
  Release(*window, {204, 203});
  EXPECT_EQ(run.Lines("up").size(), 1u);
}

TEST_F(PointerRoutingTest, ADoubleClickPressIsReplayedAtTheRelease) {
  Start(true);
  SendMouse(*window, QEvent::MouseButtonDblClick, {200, 200}, Qt::LeftButton, Qt::LeftButton);
  Release(*window, {201, 200});
  EXPECT_EQ(run.Lines("down"), std::vector<std::string>{"down 201,200 - 0 b0"});
  EXPECT_EQ(run.Lines("up").size(), 1u) << "the replayed press is released at once";
  // The replay sets the button as held, so the same release has to clear it again. Otherwise the
  // next press would look like one following a lost release.
  EXPECT_EQ(window->heldButtons, 0);
}

// --- Mouse events Qt makes from pen or touch input are left to the tablet handling ---

TEST_F(PointerRoutingTest, MouseEventsMadeFromPenOrTouchAreIgnored) {
  Start(true);
  // This event has the ordinary mouse as its device and gives itself away only by its source. The
  // second one has no such source and is known only by its pen device, so the window has to check
  // both.
  QMouseEvent synthesised(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(100, 100),
                          window->mapToGlobal(QPointF(100, 100)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier, Qt::MouseEventSynthesizedByQt);
  QCoreApplication::sendEvent(window.get(), &synthesised);
  const QPointingDevice pen("pen", 4242, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
  QMouseEvent fromPen(QEvent::MouseButtonPress, QPointF(100, 100), window->mapToGlobal(QPointF(100, 100)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, &pen);
  QCoreApplication::sendEvent(window.get(), &fromPen);
  EXPECT_TRUE(run.Lines("down").empty());
  EXPECT_EQ(window->heldButtons, 0);
}

// --- A press whose release never came ---

TEST_F(PointerRoutingTest, APressAfterAnUnreleasedPenStrokeUndoesThatStroke) {
  Start(false);
  TKRExeDM& engine = *ExeDM();
  // The pen is set up in slot 6 before the switch to tool 6. Pure green reads the same in RGB and
  // BGR order, so the colour check does not depend on how the engine stores it.
  engine.Settings.PenKind[6] = 0;
  engine.Settings.PenWidthIndex[6] = 3;
  engine.Settings.PenColor[6] = 0x00FF00;
  engine.SwitchTool(6);
  Press(*window, {400, 300});
  // Ten moves draw a level line from 400 to 600, so it passes through 500,300, where the colour is
  // sampled.
  for (int32_t x = 420; x <= 600; x += 20) Move(*window, {x, 300});
  RunUpdatePasses();
  // This must hold before going on. If no stroke had been drawn, the later check for the plain
  // board colour would pass without proving anything.
  ASSERT_EQ(Colour(500, 300), 0x00FF00u) << "the stroke shows while it is drawn";

  // The second press is well away from the sampled point, so whatever it draws cannot cover the
  // result.
  Press(*window, {100, 450});  // the release of the stroke never came
  Release(*window, {100, 450});
  RunUpdatePasses();
  EXPECT_EQ(Colour(500, 300), kBoardColour) << "the unfinished stroke is undone";
  EXPECT_EQ(Colour(200, 120), 0xFF0000u) << "the page's own ink stays";
  EXPECT_EQ(window->heldButtons, 0);
}

TEST_F(PointerRoutingTest, APressAfterAnUnreleasedRunPressEndsThatPressFirst) {
  Start(true);
  Press(*window, {100, 100});
  Move(*window, {150, 100});
  Press(*window, {300, 300});
  ASSERT_EQ(run.Lines("down").size(), 2u);
  ASSERT_EQ(run.Lines("up").size(), 1u);
  // The missing release is made up at the last known point, 150,100, not at the new press. The
  // distance of 50 pixels is past the limit of 32, so it counts as moved.
  EXPECT_EQ(run.Lines("up")[0], "up 150,100 - - moved b0") << "ended where the pointer was, as a drag";
  // The order matters as much as the counts: the old press has to end before the new one reaches
  // the run engine.
  EXPECT_EQ(run.log.back(), "down 300,300 - 0 b0");
}

// --- Moving a borderless window by dragging the board ---

struct WindowDragCase {
  std::string name;
  bool borderless;
  bool onPart;
  int32_t dx;
  bool follows;
};
std::string DragName(const ::testing::TestParamInfo<WindowDragCase>& info) { return info.param.name; }

class WindowDragTest : public PointerRoutingTest, public ::testing::WithParamInterface<WindowDragCase> {};

TEST_P(WindowDragTest, ABorderlessRunOnlyWindowFollowsADragOfEmptyBoard) {
  const WindowDragCase& c = GetParam();
  // Changing a window flag hides a visible widget, so this is done before Start shows the window.
  if (c.borderless) window->setWindowFlag(Qt::FramelessWindowHint, true);
  window->move(100, 80);
  Start(true);
  TObj* part = AddPart("Part", 1);
  // The part covers the whole 720 by 540 area, so the press at 200,200 is on it and not on empty
  // board.
  if (c.onPart) window->spots = {{{0, 0, 720, 540}, part, 1}};
  // Read after the window is shown, in case showing it changes its position.
  const QPoint start = window->pos();
  Press(*window, {200, 200});
  // Each move comes where the cursor is on the screen, in the window's client pixels of that moment.
  const QPoint cursor = window->mapToGlobal(QPoint(200 + c.dx, 203));
  Move(*window, window->mapFromGlobal(cursor));
  // With 3 pixels down in each case, 5 across starts the drag and 4 does not. Once started, the
  // window takes the whole offset since the press, not just the part beyond the limit.
  EXPECT_EQ(window->pos(), c.follows ? start + QPoint(c.dx, 3) : start);
  EXPECT_EQ(window->windowMoved, c.follows);
  Release(*window, window->mapFromGlobal(cursor));
  EXPECT_FALSE(window->windowDrag);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowDragTest,
                         ::testing::Values(WindowDragCase{"FivePixels", true, false, 5, true},
                                           WindowDragCase{"FourPixels", true, false, 4, false},
                                           WindowDragCase{"Far", true, false, 60, true},
                                           WindowDragCase{"OnAPart", true, true, 60, false},
                                           WindowDragCase{"BorderedWindow", false, false, 60, false}),
                         DragName);

// --- The wheel ---

struct WheelCase {
  std::string name;
  bool editingTools;
  bool listBoard;
  bool pageKeysDisabled;
  bool player;
  // One entry per event, in Qt's wheel units, where 120 is one step of an ordinary wheel and
  // positive is up.
  std::vector<int32_t> angles;
  bool handled;
  bool zoomed;    // the zoom step's move reached the run engine at the cursor
  int32_t page;   // the root's page afterwards, from 1 of 3
  int32_t marks;  // undo steps marked
};
std::string WheelName(const ::testing::TestParamInfo<WheelCase>& info) { return info.param.name; }

class WheelTest : public PointerRoutingTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, EachWholeStepZoomsTurnsAListPageOrDoesNothing) {
  const WheelCase& c = GetParam();
  // Two pages are appended and the middle one is chosen, so a turn in either direction has
  // somewhere to go: down ends at index 2 and up at index 0.
  document->InsertPage(document->PageCount(), "2", -1);
  document->InsertPage(document->PageCount(), "3", -1);
  document->SetPagePos(1);
  Start(!c.editingTools);
  window->ListBoard = c.listBoard;
  // Only the lowest bit switches the page keys off, and the other bits are kept. Nothing needs
  // restoring, because each test has its own engine.
  ExeDM()->Settings.FlagsB =
      c.pageKeysDisabled ? ExeDM()->Settings.FlagsB | 1 : ExeDM()->Settings.FlagsB & ~1;
  ModeFlags().player = c.player;
  // Starting the board may already have reported a point, so it is cleared to make sure that a
  // later one comes from the wheel.
  run.lastPoint.clear();
  bool handled = false;
  for (const int32_t angle : c.angles) {
    QWheelEvent event(QPointF(321, 123), window->mapToGlobal(QPointF(321, 123)), QPoint(), QPoint(0, angle),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.get(), &event);
    // One accepted event is enough. In HalfStepsGather the first 60 completes no step and only the
    // second does.
    handled = handled || event.isAccepted();
  }
  EXPECT_EQ(handled, c.handled);
  EXPECT_EQ(run.lastPoint, c.zoomed ? "321,123" : "");
  EXPECT_EQ(document->pageIndex, c.page);
  EXPECT_EQ(journal.marks, c.marks);
}

// Marks follow whole steps, not visible results: -240 marks two, a lone 60 none, and
// OtherBoardWithoutTools marks one although nothing was handled. Disabled page keys and the player
// both keep the count at 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, WheelTest,
    ::testing::Values(WheelCase{"EditingToolsZoom", true, false, false, false, {120}, true, true, 1, 1},
                      WheelCase{"TwoStepsAtOnce", true, false, false, false, {-240}, true, true, 1, 2},
                      WheelCase{"HalfStepsGather", true, false, false, false, {60, 60}, true, true, 1, 1},
                      WheelCase{"HalfStepAlone", true, false, false, false, {60}, false, false, 1, 0},
                      WheelCase{"ListBoardDown", false, true, false, false, {-120}, true, false, 2, 1},
                      WheelCase{"ListBoardUp", false, true, false, false, {120}, true, false, 0, 1},
                      WheelCase{
                          "OtherBoardWithoutTools", false, false, false, false, {-120}, false, false, 1, 1},
                      WheelCase{"PageKeysOff", true, false, true, false, {120, -120}, false, false, 1, 0},
                      WheelCase{"PlayerListBoard", false, true, false, true, {-120}, true, false, 2, 0}),
    WheelName);

// The page list hands its wheel to the board: the zoom centres on the board point under the pointer,
// as a wheel over the board there does, not on the list's own coordinates.
TEST_F(PointerRoutingTest, TheWheelOverThePageListZoomsAroundTheBoardPointUnderIt) {
  Start(false);
  const QPoint boardPoint(500, 300);
  // The point is local to the target, so the same screen position needs different numbers for the
  // window and for the list.
  const auto wheelAt = [](QWidget& target, QPoint local) {
    QWheelEvent event(QPointF(local), target.mapToGlobal(QPointF(local)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&target, &event);
    return event.isAccepted();
  };
  TKRExeDM& engine = *ExeDM();
  engine.Settings.WheelMode = 0;  // the wheel zooms
  const TRect whole = engine.ViewRect;
  ASSERT_TRUE(wheelAt(*window, boardPoint));
  const TRect byBoard = engine.ViewRect;
  // A wheel step that changed nothing would make the final comparison pass for any zoom centre.
  ASSERT_NE(byBoard, whole);
  // Both wheel steps have to start from the same view, or the two resulting rectangles could not
  // be compared.
  engine.ResetZoom();
  ASSERT_EQ(engine.ViewRect, whole);

  DocfilesService().ShowPageList();
  TPageSelectF* list = PageSelectF();
  ASSERT_NE(list, nullptr);
  // The list's corner is put near board point 400,250, so board point 500,300 lies under it at
  // roughly 100,50 in its own coordinates.
  list->move(window->mapToGlobal(QPoint(400, 250)));
  const QPoint onList = list->mapFromGlobal(window->mapToGlobal(boardPoint));
  // If the two points were equal, the test could not tell a converted point from an unconverted
  // one.
  ASSERT_NE(onList, boardPoint);
  EXPECT_TRUE(wheelAt(*list, onList));
  EXPECT_EQ(engine.ViewRect, byBoard);
  FreePageSelectF();
}

TEST_F(PointerRoutingTest, TheWheelTurnsNoListPageBeyondTheEnds) {
  // Two pages give the indexes 0 and 1, so one step down reaches the end and the second one has to
  // stay there.
  document->InsertPage(document->PageCount(), "2", -1);
  Start(true);
  window->ListBoard = true;
  bool handled = false;
  window->FormMouseWheelUp(0, 10, 10, handled);
  EXPECT_EQ(document->pageIndex, 0);
  window->FormMouseWheelDown(0, 10, 10, handled);
  window->FormMouseWheelDown(0, 10, 10, handled);
  EXPECT_EQ(document->pageIndex, 1);
  EXPECT_TRUE(handled);
}

// --- Dragging a part out of the window posts the part drag ---

struct DragOutCase {
  std::string name;
  QPoint to;
  int32_t grabCode;  // 0: nothing grabbed
  bool refuseDrops;
  bool posted;
};
std::string DragOutName(const ::testing::TestParamInfo<DragOutCase>& info) { return info.param.name; }

class DragOutTest : public PointerRoutingTest, public ::testing::WithParamInterface<DragOutCase> {};

TEST_P(DragOutTest, APartDraggedToTheWindowEdgeStartsThePartDrag) {
  const DragOutCase& c = GetParam();
  Start(true);
  window->RefuseDroppedFiles = c.refuseDrops;
  TObj* part = AddPart("Part", 0);
  window->spots = {{{200, 200, 400, 400}, part, 1}};
  Press(*window, {300, 300});
  // The recorder grabs nothing by itself, so the grab is set between the press and the move, which
  // is when the window asks for it.
  run.grab = {c.grabCode != 0 ? part : nullptr, c.grabCode, true};
  Move(*window, c.to);
  // The part goes in the parameter, where the command reads it.
  EXPECT_EQ(
      window->CountQueuedCommands(nullptr, reinterpret_cast<intptr_t>(part), BoardCommand::bcStartPartDrag),
      c.posted ? 1 : 0);
  // The move only queues the command, and no event loop runs in between, so the command can still
  // be counted and the fields that go with it read.
  EXPECT_EQ(window->dragSourceForm, c.posted ? window.get() : nullptr);
  if (c.posted) {
    EXPECT_EQ(window->draggedPart, part);
    EXPECT_EQ(window->heldButtons, 0) << "the press ended with the drag";
    EXPECT_EQ(run.Lines("cancel").size(), 1u) << "the part went back before the drag";
  }
}

// Row 539 and column 0 count as the edge, while column 1 is still inside. At the same edge point,
// grab code 6, an empty grab or a window that refuses drops each prevent the drag.
INSTANTIATE_TEST_SUITE_P(Cases, DragOutTest,
                         ::testing::Values(DragOutCase{"BottomEdge", {300, 539}, 1, false, true},
                                           DragOutCase{"LeftEdge", {0, 300}, 1, false, true},
                                           DragOutCase{"OnePixelIn", {1, 300}, 1, false, false},
                                           DragOutCase{"Inside", {340, 300}, 1, false, false},
                                           DragOutCase{"GrabbedByAHandle", {300, 539}, 6, false, false},
                                           DragOutCase{"NothingGrabbed", {300, 539}, 0, false, false},
                                           DragOutCase{"DropsRefused", {300, 539}, 1, true, false}),
                         DragOutName);

// --- Select-on-click: an arrow drag from empty board onto a clickable part selects it ---

struct SelectCase {
  std::string name;
  uint8_t mouseMode;
  QPoint release;
  bool selected;
};
std::string SelectName(const ::testing::TestParamInfo<SelectCase>& info) { return info.param.name; }

class SelectOnClickTest : public PointerRoutingTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectOnClickTest, AnArrowDragOntoAClickablePartSelectsIt) {
  const SelectCase& c = GetParam();
  Start(false);
  TKRExeDM& engine = *ExeDM();
  engine.Settings.SwipeEnabled = false;
  engine.SwitchTool(kArrow);
  TObj* part = AddPart("Part", c.mouseMode);
  window->spots = {{{300, 200, 500, 400}, part, 1}};
  Press(*window, {150, 300});
  // The first move stops halfway and is still on empty board: for a release at 400,300 it is at
  // 275,300, left of the part, which begins at 300.
  Move(*window, {(150 + c.release.x()) / 2, c.release.y()});
  Move(*window, c.release);
  Release(*window, c.release);
  EXPECT_EQ(run.active, c.selected ? part : nullptr);
}

// The mode decides at the same release point: 1 and 5 select, 0 and 6 do not. EndsBesideThePart
// has a clickable part but lets go at 250, 50 pixels short of it.
INSTANTIATE_TEST_SUITE_P(Cases, SelectOnClickTest,
                         ::testing::Values(SelectCase{"ClickablePart", 1, {400, 300}, true},
                                           SelectCase{"ClickModeFive", 5, {400, 300}, true},
                                           SelectCase{"NotClickable", 0, {400, 300}, false},
                                           SelectCase{"ClickModeSix", 6, {400, 300}, false},
                                           SelectCase{"EndsBesideThePart", 1, {250, 300}, false}),
                         SelectName);

TEST_F(PointerRoutingTest, AReleaseFedInByTheRunEngineNeverSelects) {
  Start(false);
  ExeDM()->Settings.SwipeEnabled = false;
  ExeDM()->SwitchTool(kArrow);
  TObj* part = AddPart("Part", 1);
  window->spots = {{{300, 200, 500, 400}, part, 1}};
  Press(*window, {150, 300});
  Move(*window, {400, 300});
  // Called directly, because a Qt event cannot name the run engine as its sender. The same drag
  // released by the real mouse does select, as the ClickablePart case shows.
  window->FormMouseUp(MouseSender::RunEngine, MouseButton::Left, 0, 400, 300);
  EXPECT_EQ(run.active, nullptr);
}

// --- Slide-show clicks turn pages ---

struct SlideCase {
  std::string name;
  Qt::MouseButton button;
  uint8_t tool;
  // Counted from 0, so 2 is the last page and 0 the first.
  int32_t page;  // of 3
  std::vector<std::string> steps;
  uint8_t toolAfter;
};
std::string SlideName(const ::testing::TestParamInfo<SlideCase>& info) { return info.param.name; }

class SlideShowTest : public PointerRoutingTest, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(SlideShowTest, AClickTurnsThePageOrSwitchesToTheArrow) {
  const SlideCase& c = GetParam();
  document->InsertPage(document->PageCount(), "2", -1);
  document->InsertPage(document->PageCount(), "3", -1);
  document->SetPagePos(c.page);
  Start(false);
  ExeDM()->SwitchTool(c.tool);
  window->SlideShowActive = true;
  Press(*window, {300, 300}, Qt::NoModifier, c.button);
  Release(*window, {300, 300}, c.button);
  // The recorder only notes the direction and turns no page, so this checks what the window asks
  // for, including that it asks for nothing at either end.
  EXPECT_EQ(run.Lines("step"), c.steps);
  EXPECT_EQ(ExeDM()->Tool, c.toolAfter);
}

// With a pen chosen, a left click neither turns the page nor changes the tool. A right click uses
// itself up in switching to the arrow, so it takes a second one to turn back.
INSTANTIATE_TEST_SUITE_P(
    Clicks, SlideShowTest,
    ::testing::Values(SlideCase{"LeftTurnsForward", Qt::LeftButton, kArrow, 1, {"step 1"}, kArrow},
                      SlideCase{"LeftOnTheLastPage", Qt::LeftButton, kArrow, 2, {}, kArrow},
                      SlideCase{"LeftWithAPen", Qt::LeftButton, 6, 1, {}, 6},
                      SlideCase{"RightTurnsBack", Qt::RightButton, kArrow, 1, {"step -1"}, kArrow},
                      SlideCase{"RightOnTheFirstPage", Qt::RightButton, kArrow, 0, {}, kArrow},
                      SlideCase{"RightWithAPenTakesTheArrow", Qt::RightButton, 6, 1, {}, kArrow}),
    SlideName);

// --- The pointer entering and leaving the window ---

class RecordingStylus final : public TStylusDM {
 public:
  explicit RecordingStylus(std::vector<std::string>& log) : log_(log) {}
  void Attach(TMainForRunF&) override { log_.push_back("attach"); }
  void Detach() override { log_.push_back("detach"); }

 private:
  std::vector<std::string>& log_;
};

TEST_F(PointerRoutingTest, EnteringClosesTheContextMenuMarkAndAttachesThePenModule) {
  Start(false);
  std::vector<std::string> stylus;
  // Start has already made a pen module, so the recording one replaces it afterwards.
  window->StylusDM = std::make_unique<RecordingStylus>(stylus);
  ExeDM()->BoardMenuOpen = true;
  // An open board menu accounts for one busy count, which the test sets by hand along with the
  // mark. Entering has to take back both together.
  ModeFlags().UpdateBusy = 1;
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), window->mapToGlobal(QPointF(10, 10)));
  QCoreApplication::sendEvent(window.get(), &enter);
  EXPECT_FALSE(ExeDM()->BoardMenuOpen);
  EXPECT_EQ(ModeFlags().UpdateBusy, 0);
  EXPECT_EQ(stylus, std::vector<std::string>{"attach"});
  // The mark is already cleared, so a second enter must leave the count alone; another decrement
  // would make it -1.
  QCoreApplication::sendEvent(window.get(), &enter);
  EXPECT_EQ(ModeFlags().UpdateBusy, 0) << "the mark is counted once";
}

TEST_F(PointerRoutingTest, LeavingReleasesThePenContactsAndEndsTheHeldPress) {
  Start(true);
  std::vector<std::string> stylus;
  window->StylusDM = std::make_unique<RecordingStylus>(stylus);
  RunPointerState down, up;
  down.Id = 7;
  down.Pressed = 1;
  // The contact stores board coordinates, so the view offset is added here. The dispatch then
  // reports the client point 40,50.
  down.LastX = 40 + ViewTransform().offsetX;
  down.LastY = 50 + ViewTransform().offsetY;
  up.Id = 8;
  // The two lists run in parallel: an id and its record share the same index, so both have to be
  // filled, and later emptied, together.
  window->stylusIds = {7, 8};
  window->stylusPointers = {&down, &up};
  Press(*window, {100, 100});
  Move(*window, {120, 100});
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(window.get(), &leave);
  EXPECT_EQ(stylus, std::vector<std::string>{"detach"});
  // Only contact 7 was pressed, so only that one is given an ending event; contact 8 is just
  // freed.
  EXPECT_EQ(run.Lines("dispatch"), std::vector<std::string>{"dispatch 7 4 40,50"});
  // Contacts are freed from the end of the list to the front, which is why 8 comes before 7.
  EXPECT_EQ(run.Lines("free"), (std::vector<std::string>{"free 8", "free 7"}));
  EXPECT_EQ(down.Pressed, 0);
  EXPECT_TRUE(window->stylusIds.empty());
  EXPECT_TRUE(window->stylusPointers.empty());
  EXPECT_EQ(run.Lines("up").size(), 1u) << "the held press ended";
  EXPECT_EQ(window->heldButtons, 0);
}

TEST_F(PointerRoutingTest, MovesWithoutAButtonReachTheRunEngine) {
  Start(true);
  Move(*window, {123, 45}, Qt::NoButton);
  // lastTrack is set only by a real TrackPointer call, while lastPoint would also change when the
  // position is merely stored.
  EXPECT_EQ(run.lastTrack, "123,45");
  window->FeedPenMove(67, 89);
  EXPECT_EQ(run.lastTrack, "67,89") << "a pen move the engine does not take";
}

TEST_F(PointerRoutingTest, AFailingHandlerReturnsThePointerToRest) {
  Start(true);
  Press(*window, {300, 300}, Qt::ShiftModifier);
  ASSERT_EQ(window->axisState, 1);
  // Set after the Shift press, which is held back and has not reached the run engine yet. The
  // failure therefore comes in the middle of the replay.
  run.throwOnDown = true;
  // Leaves a lock count behind, so that the check for 0 below proves the recovery clears it.
  LockPump();
  // A move of 40 pixels is far enough to choose a direction and start the replay. The exception
  // must be caught within the window's handling, or it would end the test here.
  Move(*window, {300, 340});  // the held-back press is replayed and fails
  EXPECT_EQ(window->axisState, 0);
  EXPECT_EQ(window->axisLock, 0);
  EXPECT_EQ(window->heldButtons, 0);
  EXPECT_EQ(window->lastShift, 0);
  EXPECT_EQ(ProgressGlobals().pumpLock, 0);
  run.throwOnDown = false;
  Press(*window, {100, 100});
  EXPECT_EQ(run.Lines("down").size(), 1u) << "the next press goes through";
}

class HoldingNet final : public NullNetServices {
 public:
  void HoldIncomingPage() override { ++holds; }
  int32_t holds = 0;
};

TEST_F(PointerRoutingTest, APressOnTheBoardHoldsThePageChangesFromPeers) {
  HoldingNet net;
  // Declared after `net`, so the slot stops referring to it before it is destroyed.
  platform::ScopedService<NetSlot, NetServices> netSlot{&net};
  Start(false);
  Press(*window, {100, 100});
  EXPECT_EQ(net.holds, 1);
  Release(*window, {100, 100});
  EXPECT_EQ(net.holds, 1) << "a release holds nothing";
}

TEST_F(PointerRoutingTest, NothingHappensWhileTheBoardIsNotRunning) {
  // Start is deliberately not called: the window is visible and gets real events, but no run has
  // begun, so neither the run engine nor the journal may hear of them.
  window->show();
  Press(*window, {100, 100});
  Release(*window, {100, 100});
  EXPECT_TRUE(run.log.empty());
  EXPECT_EQ(journal.marks, 0);
}

// --- The playback program offers the pointer to its control bar first ---

class TakingBar final : public NullPlayerServices {
 public:
  TakingBar() : previous_(PlayerSlot::Install(this)) {}
  ~TakingBar() override { PlayerSlot::Install(previous_); }
  TakingBar(const TakingBar&) = delete;
  TakingBar& operator=(const TakingBar&) = delete;
  // The bar claims everything from client row 500 down. Press and release use the same limit, so a
  // press it takes is matched by a release it takes.
  bool PlayerBarMouseDown(int32_t, int32_t y) override { return y >= 500; }
  bool PlayerBarMouseUp(int32_t, int32_t y) override { return y >= 500; }

 private:
  PlayerServices* previous_;
};

TEST_F(PointerRoutingTest, ThePlayersBarTakesThePressesItWants) {
  Start(true);
  ModeFlags().player = true;
  ModeFlags().RecordingPlayback = true;
  // The bar is installed only now and removed when the test ends, so it sees just these four
  // events.
  TakingBar bar;
  Press(*window, {100, 520});
  Release(*window, {100, 520});
  EXPECT_TRUE(run.Lines("down").empty());
  EXPECT_TRUE(run.Lines("up").empty());
  Press(*window, {100, 300});
  Release(*window, {100, 300});
  EXPECT_EQ(run.Lines("down").size(), 1u);
  EXPECT_EQ(run.Lines("up").size(), 1u);
  // All four events are counted together, so a total of 2 also shows that the pair taken by the
  // bar at row 520 marked nothing.
  EXPECT_EQ(journal.marks, 2) << "the press and the release each mark a step";
}

}  // namespace
}  // namespace quillory::pointerrouting_test

// Window placement on faked monitors: which monitor is counted and chosen, the sizeable window's
// rectangle (saved, widened, shrunk and centred) and the window modes 0, 2, 4 and 7.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory {
// GoogleTest finds PrintTo through the namespace of the argument's type, so it has to stand in
// quillory beside TRect; elsewhere a failed comparison would not print the four edges.
inline void PrintTo(const TRect& r, std::ostream* out) {
  *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace quillory

namespace quillory::displaymodes_test {
namespace {

using platform::MonitorInfo;

// A monitor whose work area leaves a 40-pixel task bar at the bottom.
MonitorInfo Monitor(int32_t left, int32_t top, int32_t width, int32_t height) {
  // The first rectangle is the whole monitor, the second its work area. A height of 1024 leaves
  // 984 usable rows, the number behind the centred rectangles further down.
  return {{left, top, left + width, top + height}, {left, top, left + width, top + height - 40}};
}

// `count` monitors of 1280 x 1024 side by side.
std::vector<MonitorInfo> MonitorRow(int32_t count) {
  std::vector<MonitorInfo> row;
  // Neighbours share an edge without a gap: monitor 1 runs from x = 1280 to 2560, so x / 1280
  // gives the index of the monitor at x.
  for (int32_t i = 0; i < count; ++i) row.push_back(Monitor(i * 1280, 0, 1280, 1024));
  return row;
}

// --- The rectangle computation, with frames ---

struct StartRectCase {
  // The name becomes part of the test's name, so it has to be unique in the table and made of
  // letters and digits.
  std::string name;
  StartWindowInput in;
  TRect expected;
};

void PrintTo(const StartRectCase& c, std::ostream* out) { *out << c.name; }

class StartWindowRectTest : public ::testing::TestWithParam<StartRectCase> {};

TEST_P(StartWindowRectTest, KeepsAReachableSavedRectangleElseFitsAndCentresTheBoard) {
  EXPECT_EQ(StartWindowRect(GetParam().in), GetParam().expected);
}

// The second area starts at a negative top and a left edge other than 0, so centring that forgot
// to add the work area's origin would show.
constexpr TRect kWork{0, 0, 1920, 1040};
constexpr TRect kRightWork{1920, -160, 3200, 800};

// The frame sizes are totals for both sides, added once to the board's size: a 320 wide board with
// a frame of 8 gives a window 328 wide. An empty saved rectangle stands for none saved.
StartWindowInput Input(TRect work, int32_t dx, int32_t dy, TRect saved, int32_t b, int32_t c, bool widen) {
  StartWindowInput in;
  in.workArea = work;
  in.frameWidth = dx;
  in.frameHeight = dy;
  in.saved = saved;
  in.boardWidth = b;
  in.boardHeight = c;
  in.widen = widen;
  return in;
}

// Centring halves the free space and truncates: 328 x 271 in 1920 x 1040 starts at 796 and 384. A
// saved top of -30 with a frame height of 31 still reaches one row into the work area and is kept.
// A 400 x 900 board widens to 640 x 1440; three quarters of that, 480 x 1080, is too high, so it
// is halved to 320 x 720. 8000 x 6000 goes through 4000 and 2000 to 1000 x 750. 1 << 30 halved
// twenty times is 1024, and (101 - 1024) / 2 truncates to -461.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartWindowRectTest,
    ::testing::Values(
        StartRectCase{"SavedOnScreenIsKept",
                      Input(kWork, 8, 31, {100, 100, 900, 700}, 320, 240, true),
                      {100, 100, 900, 700}},
        // The body still shows, but the title strip is above the work area: the window could not be moved.
        StartRectCase{"SavedTitleStripAboveTheWorkArea",
                      Input(kWork, 8, 31, {100, -400, 900, 300}, 320, 240, false),
                      {796, 384, 1124, 655}},
        StartRectCase{"SavedTitleStripJustReachingTheWorkArea",
                      Input(kWork, 8, 31, {100, -30, 900, 570}, 320, 240, false),
                      {100, -30, 900, 570}},
        StartRectCase{"SavedOffScreenToTheLeft",
                      Input(kWork, 8, 31, {-3000, 100, -2200, 700}, 320, 240, false),
                      {796, 384, 1124, 655}},
        StartRectCase{"SavedOnAMonitorNoLongerThere",
                      Input(kWork, 8, 31, {2000, 100, 2800, 700}, 800, 600, false),
                      {556, 204, 1364, 835}},
        StartRectCase{"NoFrameKnownYetKeepsASavedRectangle",
                      Input(kWork, 0, 0, {0, 0, 640, 480}, 8, 8, false),
                      {0, 0, 640, 480}},
        // Editing tools: a small board is widened to 640, its height following, then the frame is added.
        StartRectCase{"WidenedTo640By480", Input(kWork, 8, 31, {}, 320, 240, true), {636, 264, 1284, 775}},
        StartRectCase{
            "NarrowBoardWidenedThenHalved", Input(kWork, 8, 31, {}, 400, 900, true), {796, 144, 1124, 895}},
        StartRectCase{
            "LowBoardHeightenedTo480", Input(kWork, 8, 31, {}, 1000, 300, true), {156, 264, 1764, 775}},
        StartRectCase{
            "NotWidenedWithoutEditingTools", Input(kWork, 8, 31, {}, 320, 240, false), {796, 384, 1124, 655}},
        StartRectCase{
            "BoardWithoutAreaTakes640By480", Input(kWork, 0, 0, {}, 0, 300, true), {640, 280, 1280, 760}},
        // Shrinking: three quarters when that fits, else halves, the frame counted each time.
        StartRectCase{
            "ShrunkToThreeQuarters", Input(kWork, 0, 0, {}, 2000, 1200, false), {210, 70, 1710, 970}},
        StartRectCase{
            "FrameDecidesTheShrink", Input(kWork, 8, 31, {}, 1920, 1020, false), {236, 122, 1684, 918}},
        StartRectCase{
            "HalvedTwiceThenFits", Input({0, 0, 1024, 768}, 0, 0, {}, 8000, 6000, false), {12, 9, 1012, 759}},
        // Twenty halvings at most: the window stays larger than the work area, centred with truncation.
        StartRectCase{"ShrinkStopsAfterTwentyTurns",
                      Input({0, 0, 101, 101}, 0, 0, {}, 1 << 30, 1 << 30, false),
                      {-461, -461, 563, 563}},
        StartRectCase{"CentredOnAMonitorRightOfTheFirst",
                      Input(kRightWork, 8, 31, {}, 800, 600, false),
                      {2156, 4, 2964, 635}}),
    [](const ::testing::TestParamInfo<StartRectCase>& info) { return info.param.name; });

// --- Monitors and the board window ---

class DisplayModesTest : public testing::ProgramServicesTest {
 protected:
  // The copies are taken before the window is created, so whatever the window or a test changes in
  // the global flags and settings can be put back.
  void SetUp() override {
    savedFlags_ = ModeFlags();
    savedSettings_ = ExeDM()->Settings;
    window = std::make_unique<TMainForRunF>();
    root = testing::ShowRoot(*window, TObj::CreateRoot("Board", kindControl));
    root->width = 320;
    root->height = 240;
    ui.monitors = MonitorRow(2);
  }
  void TearDown() override {
    // The window goes first, so that anything its destruction writes to the settings or flags is
    // overwritten by the restored copies.
    window.reset();
    ExeDM()->Settings = savedSettings_;
    ModeFlags() = savedFlags_;
  }

  // The frame sizes of the offscreen platform are none: the frame rule is the table's above.
  void ExpectNoFrame() {
    // A failed ASSERT leaves this helper but not the calling test, which then goes on to its
    // rectangle checks.
    const auto [dx, dy] = window->FrameSizes();
    ASSERT_EQ(dx, 0);
    ASSERT_EQ(dy, 0);
  }

  // Returns a reference to the live setting, so assigning to it changes the saved rectangle the
  // window reads next.
  TRect& Saved() { return ExeDM()->Settings.WindowRect; }

  // Declared before the window, so the faked host is built earlier and outlives it.
  testing::RecordingUiHost ui;
  std::unique_ptr<TMainForRunF> window;
  TObj* root = nullptr;

 private:
  BoardModeFlags savedFlags_;
  BoardSettings savedSettings_;
};

TEST_F(DisplayModesTest, CountsAtMost32MonitorsAndCopiesOnlyForAnIndexAmongThem) {
  struct Case {
    int32_t monitors, index, count;
    bool copied;
  };
  // 40 monitors count as 32, and index 35 copies nothing although such a monitor exists: the index
  // is held against the capped count.
  for (const Case& c :
       {Case{1, 0, 1, true}, Case{2, 1, 2, true}, Case{2, 2, 2, false}, Case{40, 31, 32, true},
        Case{40, 35, 32, false}, Case{0, 0, 0, false}, Case{2, -5, 2, false}}) {
    ui.monitors = MonitorRow(c.monitors);
    // No faked monitor has these values, so finding them unchanged proves that nothing was
    // written.
    platform::Rect monitor{-1, -1, -1, -1}, work{-1, -1, -1, -1};
    EXPECT_EQ(GetMonitorRect(*window, c.index, &monitor, &work), c.count) << c.monitors << " " << c.index;
    if (c.copied) {
      EXPECT_EQ(monitor, ui.monitors[c.index].bounds);
      EXPECT_EQ(work, ui.monitors[c.index].workArea);
    } else {
      EXPECT_EQ(monitor, (platform::Rect{-1, -1, -1, -1})) << c.monitors << " " << c.index;
    }
    // Both output pointers may be null; the count comes back all the same.
    EXPECT_EQ(GetMonitorRect(*window, c.index, nullptr, nullptr), c.count);
  }
}

TEST_F(DisplayModesTest, CopiesTheMonitorHoldingTheEntrysCornerOrTheNearestOne) {
  // A mirrored monitor reports the same corner as the first: the first holds it.
  ui.monitors = {Monitor(0, 0, 1920, 1080), Monitor(0, 0, 1280, 1024), {{5000, 5000, 5000, 5000}, {}}};
  // Entry 1 starts at (0, 0), which lies in monitor 0 as well, so the answer is 1920 x 1080 and
  // not the entry's own 1280 x 1024.
  platform::Rect monitor, work;
  GetMonitorRect(*window, 1, &monitor, &work);
  EXPECT_EQ(monitor, ui.monitors[0].bounds);
  EXPECT_EQ(work, ui.monitors[0].workArea);
  // An empty entry holds nothing: the monitor nearest its corner answers.
  GetMonitorRect(*window, 2, &monitor, &work);
  EXPECT_EQ(monitor, ui.monitors[0].bounds);
}

TEST_F(DisplayModesTest, TheLargestOverlapPicksTheFirstOfEqualAreasAndZeroForNone) {
  ui.monitors = MonitorRow(3);
  // 80 columns lie on monitor 0 and 120 on monitor 1. In the next check both hold 100 columns and
  // the lower index wins. The last rectangle touches no monitor and gives 0, which a caller cannot
  // tell from a real hit on the first.
  EXPECT_EQ(window->MonitorOfLargestOverlap({1200, 0, 1400, 100}), 1);
  EXPECT_EQ(window->MonitorOfLargestOverlap({1180, 0, 1380, 100}), 0) << "equal areas: the first";
  EXPECT_EQ(window->MonitorOfLargestOverlap({2400, 0, 3000, 100}), 2);
  EXPECT_EQ(window->MonitorOfLargestOverlap({-900, 0, -100, 100}), 0);
}

TEST_F(DisplayModesTest, TheMonitorSettingChoosesAnExistingMonitorElseTheFirst) {
  struct Case {
    int32_t monitors, setting, chosen;
  };
  // The setting counts from 1 and the result from 0, so setting 2 chooses index 1. Settings of 0,
  // below it or above the number of monitors end at the first one.
  for (const Case& c :
       {Case{2, 0, 0}, Case{1, 2, 0}, Case{2, 2, 1}, Case{2, 3, 0}, Case{3, -1, 0}, Case{40, 32, 31}}) {
    ui.monitors = MonitorRow(c.monitors);
    ExeDM()->Settings.Monitor = c.setting;
    EXPECT_EQ(window->ChooseMonitor(), c.chosen) << c.monitors << " monitors, setting " << c.setting;
  }
}

TEST_F(DisplayModesTest, AMonitorBeyondTheCountedOnesIsChosenByTheWindowOrByThePointerWhenParked) {
  ui.monitors = MonitorRow(40);
  // Monitor 40 exists but lies beyond the 32 counted ones, so neither the setting nor the first
  // monitor decides. The window's left edge at 6500 lies on monitor 5, which spans 6400 to 7680.
  ExeDM()->Settings.Monitor = 40;
  window->setGeometry(5 * 1280 + 100, 100, 400, 300);
  EXPECT_EQ(window->ChooseMonitor(), 5);
  // At the parked position the window's own place says nothing about the user's monitor, so the
  // pointer at x = 9600 decides: monitor 7 starts at 8960.
  window->move(kParkedLeft, 100);
  ui.pointer = {7 * 1280 + 640, 500};
  EXPECT_EQ(window->ChooseMonitor(), 7);
  // A parked window over a presentation goes by the presentation's window.
  ui.desktop = {{31, 1, true, false, "Deck", {9 * 1280 + 10, 10, 9 * 1280 + 900, 700}, {}}};
  window->PresentationWindow = 31;
  EXPECT_EQ(window->ChooseMonitor(), 9);
  // No window 32 is on the faked desktop, so the choice falls back to the pointer and not to the
  // parked window's position.
  window->PresentationWindow = 32;
  EXPECT_EQ(window->ChooseMonitor(), 7) << "a closed presentation window: the pointer";
  window->PresentationWindow = 0;
}

TEST_F(DisplayModesTest, TheStartRectangleIsCentredOnTheChosenMonitorAndSaved) {
  ExpectNoFrame();
  ExeDM()->Settings.Monitor = 2;
  // Set to a different index beforehand, so the check for 1 shows that computing the rectangle
  // also stores the chosen monitor.
  window->MonitorIndex = 0;
  const TRect r = window->ComputeStartWindowRect();
  // The free width is 1280 - 640, half of it 320, added to the monitor's left edge at 1280; the
  // free height is 984 - 480, half of it 252.
  const TRect expected{1280 + 320, 252, 1280 + 960, 732};  // widened to 640 x 480 in 1280 x 984
  EXPECT_EQ(r, expected);
  EXPECT_EQ(window->MonitorIndex, 1);
  EXPECT_EQ(Saved(), expected);

  // Off the monitors now: forgotten for a default one.
  Saved() = {-5000, 200, -4000, 900};
  EXPECT_EQ(window->ComputeStartWindowRect(), expected);
  Saved() = {1300, 10, 1700, 400};
  EXPECT_EQ(window->ComputeStartWindowRect(), (TRect{1300, 10, 1700, 400}));
}

TEST_F(DisplayModesTest, ThePlayerStartsAtTheBoardsSize) {
  ExpectNoFrame();
  ModeFlags().player = true;
  // Without editing tools the board is not widened to 640 x 480: 320 x 240 centred in 1280 x 984
  // starts at 480 and 372.
  ModeFlags().EditingTools = false;
  EXPECT_EQ(window->ComputeStartWindowRect(), (TRect{480, 372, 800, 612}));
}

TEST_F(DisplayModesTest, ModesZeroAndFourPlaceTheWindowAndFourKeepsItOnTop) {
  ExpectNoFrame();
  Saved() = {200, 100, 900, 600};
  window->SetWindowMode(0);
  EXPECT_EQ(window->WindowBounds(), (TRect{200, 100, 900, 600}));
  EXPECT_EQ(window->WindowMode, 0);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);

  window->SetWindowMode(4);
  EXPECT_EQ(window->WindowMode, 4);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  // Cleared here so that the flags found after the switch can come from that switch alone.
  root->changeFlags = 0;
  window->SetWindowMode(0);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(root->changeFlags & cfAllChanged, cfAllChanged) << "the board repaints in full";
}

TEST_F(DisplayModesTest, ModeTwoCoversTheChosenMonitorAndModeZeroComesBackToTheSavedRectangle) {
  ExeDM()->Settings.Monitor = 2;
  Saved() = {1400, 100, 2000, 600};
  // Shown before the switch on purpose: Qt hides a window when its flags change, so it stays
  // visible only if the mode change shows it again.
  window->show();
  window->SetWindowMode(2);
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window->isVisible()) << "a shown window stays shown across the border change";
  // The window covers the full 1024 rows, task bar included, while the board's rectangle below
  // ends at the work area's 984.
  EXPECT_EQ(window->geometry(), QRect(1280, 0, 1280, 1024));
  EXPECT_EQ(window->WindowMode, 2);
  EXPECT_EQ(window->GetBoardRect(), (TRect{0, 0, 1280, 984}));
  EXPECT_EQ(Saved(), (TRect{1400, 100, 2000, 600})) << "full screen leaves the saved rectangle alone";

  window->SetWindowMode(0);
  EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->WindowBounds(), (TRect{1400, 100, 2000, 600}));
}

// Under a window manager the border given back to a full-screen window reads as none until the window is
// framed; here the window is shown, and so framed, only after the switch. Once framed it is placed again:
// where the saved rectangle says with the frame counted once, or centred with it.
TEST_F(DisplayModesTest, LeavingFullScreenPlacesTheWindowAgainWithItsFrameOnceFramed) {
  struct Case {
    int32_t mode;
    TRect saved, expected;
  };
  // The 320 x 240 board widened to 640 x 480, the offscreen frame of 2 pixels a side around it.
  const TRect byDefault{318, 250, 962, 734};
  for (const Case& c : {Case{4, {200, 100, 900, 600}, {200, 100, 900, 600}}, Case{4, {}, byDefault},
                        Case{0, {200, 100, 900, 600}, {200, 100, 900, 600}}}) {
    window.reset();  // its services go before the next window installs its own
    // Each case needs a window that has not been shown yet, because the frame sizes must read as
    // none until show() below.
    window = std::make_unique<TMainForRunF>();
    root = testing::ShowRoot(*window, TObj::CreateRoot("Board", kindControl));
    root->width = 320;
    root->height = 240;
    testing::RecordingUiHost desktop;
    desktop.monitors = MonitorRow(2);
    ExpectNoFrame();
    // Has to be set before the modes are switched, since leaving full screen reads it; an empty
    // one asks for the centred default.
    Saved() = c.saved;
    window->SetWindowMode(2);
    window->SetWindowMode(c.mode);
    window->show();
    const auto [dx, dy] = window->FrameSizes();
    // Two pixels on the left and two on the right make 4, and likewise for top and bottom.
    ASSERT_EQ(dx, 4);
    ASSERT_EQ(dy, 4);
    // The faked desktop reports the frame here, and the window places itself again in answer. A
    // saved rectangle comes back unchanged, so the frame lies inside it and is not added a second
    // time.
    desktop.Frame(platform::IdOf(window.get()), 2, 2, 2, 2);
    EXPECT_EQ(window->WindowBounds(), c.expected) << "mode " << c.mode;
    EXPECT_EQ(Saved(), c.expected) << "mode " << c.mode;
    EXPECT_EQ(window->WindowMode, c.mode);
    EXPECT_EQ(bool(window->windowFlags() & Qt::WindowStaysOnTopHint), c.mode == 4);
  }
}

TEST_F(DisplayModesTest, ModeSevenTwiceAlternatesBetweenTheDefaultAndTheFormerRectangle) {
  ExpectNoFrame();
  const TRect former{50, 60, 750, 660}, byDefault{320, 252, 960, 732};
  Saved() = former;
  window->SetWindowMode(0);
  ASSERT_EQ(window->WindowBounds(), former);

  // The first reset goes to the centred default and keeps the former rectangle in RestoreRect; the
  // second finds the window at the default and goes back to the kept one.
  window->SetWindowMode(7);
  EXPECT_EQ(window->WindowBounds(), byDefault);
  EXPECT_EQ(window->RestoreRect, former);
  EXPECT_EQ(window->WindowMode, 0) << "the reset counts as mode 0";

  window->SetWindowMode(7);
  EXPECT_EQ(window->WindowBounds(), former);
}

TEST_F(DisplayModesTest, AMaximisedWindowBecomesNormal) {
  window->showMaximized();
  window->SetWindowMode(0);
  EXPECT_FALSE(window->isMaximized());
}

TEST_F(DisplayModesTest, ModeTwoResetsAZoomedView) {
  TKRExeDM& engine = *ExeDM();
  window->resize(320, 240);
  engine.StartBoard(root);
  ASSERT_NE(engine.Board, nullptr);
  // A view of 100 x 75 inside the 320 x 240 board counts as zoomed; full screen has to widen it to
  // the board's whole rectangle.
  engine.ViewRect = {10, 10, 110, 85};
  window->SetWindowMode(2);
  EXPECT_EQ(engine.ViewRect, engine.Board->placeRect());
}

TEST_F(DisplayModesTest, ThePlayerKeepsItsWindowMode) {
  ModeFlags().player = true;
  window->setGeometry(10, 20, 300, 200);
  window->SetWindowMode(2);
  EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window->geometry(), QRect(10, 20, 300, 200));
  // -1 is the value from before any mode was set, so the call left no trace in the player.
  EXPECT_EQ(window->WindowMode, -1);
}

TEST_F(DisplayModesTest, TheWindowFitsAroundThePage) {
  ExpectNoFrame();
  root->width = 3000;
  root->height = 2000;
  window->FitWindowToPage();
  // 3000 x 2000 does not fit 1280 x 984, nor does 2250 x 1500. Halved, three quarters give 1125 x
  // 750, whose margins of 77 and 117 centre it.
  EXPECT_EQ(window->WindowBounds(), (TRect{77, 117, 1202, 867}))
      << "halved to 1500 x 1000, then three quarters";
  window->setWindowFlags(Qt::FramelessWindowHint);
  // Without a border the page's size no longer matters: the window takes the whole work area.
  window->FitWindowToPage();
  EXPECT_EQ(window->geometry(), QRect(0, 0, 1280, 984));
}

TEST_F(DisplayModesTest, TheShellServicesAnswerFromTheBoardWindow) {
  ui.monitors = MonitorRow(3);
  ExeDM()->Settings.Monitor = 3;
  platform::Rect monitor;
  // Through the service -1 asks for the chosen monitor, here index 2 from setting 3, and the
  // return value is still the number of monitors.
  EXPECT_EQ(ShellService().GetMonitorRect(-1, &monitor, nullptr), 3);
  EXPECT_EQ(monitor, ui.monitors[2].bounds);
  ShellService().SetWindowMode(2);
  EXPECT_EQ(ShellService().WindowMode(), 2);
}

}  // namespace
}  // namespace quillory::displaymodes_test

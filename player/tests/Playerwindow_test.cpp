// The player's bar and playback on a shown board window under the offscreen platform, with the full
// program's services and the recording fixture opened as the player opens it.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "core/Progress.h"
#include "journal/Recobj.h"
#include "media/Services.h"
#include "platform/Keys.h"
#include "platform/Serviceslot.h"
#include "player/Playerprogram.h"
#include "player/tests/Playerbarlayout.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"

namespace quillory::playerwindow_test {
namespace {

constexpr char kRecordingFile[] = QUILLORY_FIXTURES "/documents/recording.krr";
// A recording the full program saved: a stroke on its first page, another on the second after the page
// change, one recording part on each page.
constexpr char kInkRecordingFile[] = QUILLORY_FIXTURES "/documents/inkrecording.krr";

class PlayerWindowTest : public testing::ProgramServicesTest {
 protected:
  void SetUp() override {
    savedFlags_ = ModeFlags();
    ModeFlags().player = true;
    ModeFlags().EditingTools = false;
    ModeFlags().RecordingPlayback = true;
    board_ = testing::OpenShownBoard(File());
    ASSERT_TRUE(board_.has_value());
    player_ = std::make_unique<TPlayerProgram>(Window());
    player_->PrepareRecording(Root());
    Window().FormResize();
  }
  virtual const char* File() { return kRecordingFile; }
  void TearDown() override {
    if (IsRunPaused()) RunService().TogglePause();
    player_.reset();
    board_.reset();
    ModeFlags() = savedFlags_;
  }
  TMainForRunF& Window() { return *board_->window; }
  TObj& Root() { return *board_->document; }
  // A left click of the window's own at client point (x, y), the pointer moved there first.
  void Click(int32_t x, int32_t y) {
    Window().FormMouseMove(MouseSender::Window, 0, x, y);
    Window().FormMouseDown(MouseSender::Window, MouseButton::Left, 0, x, y);
    Window().FormMouseUp(MouseSender::Window, MouseButton::Left, 0, x, y);
  }
  int32_t BarRow() { return Window().height() - 12; }

  BoardModeFlags savedFlags_;
  std::optional<testing::ShownBoard> board_;
  std::unique_ptr<TPlayerProgram> player_;
};

TEST_F(PlayerWindowTest, TheRecordingStartsAtItsFirstPageWithItsTimes) {
  EXPECT_EQ(Root().anim.animMode, 3);
  EXPECT_EQ(Root().pageIndex, 0);
  EXPECT_EQ(player_->Bar().endTimes, (std::vector<int64_t>{2000, 5000, 10000}));
  EXPECT_EQ(player_->Bar().totalTime, 10000);
  EXPECT_EQ(Window().Redraw().clientHeight, Window().height() - kPlayerBarHeight)
      << "the board ends above the bar";
}

TEST_F(PlayerWindowTest, AOnePageRecordingGetsASecondPageAndPlaysItsFirstFor100Ms) {
  Root().DeletePage(2, nullptr);
  Root().DeletePage(1, nullptr);
  ASSERT_EQ(Root().PageCount(), 1);
  player_->PrepareRecording(Root());
  EXPECT_EQ(Root().PageCount(), 2);
  EXPECT_EQ(Root().pageIndex, 0);
  EXPECT_EQ(Root().GetPageDuration(0), 100);
  EXPECT_EQ(Root().anim.dispAnim, 1);
  EXPECT_EQ(Root().anim.stepAnim, 1);
  EXPECT_EQ(player_->Bar().endTimes.front(), 100);
  EXPECT_EQ(player_->Bar().endTimes.size(), 2u);
}

TEST_F(PlayerWindowTest, RepaintingTheBarLeavesTheBoardItsSize) {
  const int32_t w = Window().width(), h = Window().height();
  Window().RepaintRect(0, h - kPlayerBarHeight, w, h);
  EXPECT_EQ(ExeDM()->BoardWidth, w);
  EXPECT_EQ(ExeDM()->BoardHeight, h - kPlayerBarHeight);
}

TEST_F(PlayerWindowTest, ThePlayButtonStartsAndPausesTheRecording) {
  ASSERT_FALSE(Root().anim.playing);
  Window().FormMouseMove(MouseSender::Window, 0, 20, BarRow());
  EXPECT_EQ(player_->Bar().zone, pzPlay) << "the first real move over the bar already finds its button";
  Click(20, BarRow());
  EXPECT_TRUE(Root().anim.playing);
  EXPECT_FALSE(IsRunPaused());
  Click(20, BarRow());
  EXPECT_TRUE(IsRunPaused());
  EXPECT_NE(Window().CaptionText().find("[Pause]"), std::string::npos);
  Click(20, BarRow());
  EXPECT_FALSE(IsRunPaused());
}

// The MIDI player scales its levels by the volume: muting on the bar makes it take them again.
TEST_F(PlayerWindowTest, MutingOnTheBarReachesTheMidiPlayer) {
  struct MidiLevels final : NullMediaServices {
    std::pair<int32_t, int32_t> MidiVolume() override { return {300, 200}; }
    void SetMidiVolume(int32_t left, int32_t right) override { set.emplace_back(left, right); }
    std::vector<std::pair<int32_t, int32_t>> set;
  } media;
  platform::ScopedService<MediaSlot, MediaServices> mediaSlot{&media};
  const int32_t mute = LayoutPlayerBar(Window().width()).E + 9;
  ASSERT_EQ(PlayerBarZoneAt(LayoutPlayerBar(Window().width()), mute), pzMute);
  Click(mute, BarRow());
  EXPECT_EQ(Window().Volume, 0);
  EXPECT_EQ(media.set, (std::vector<std::pair<int32_t, int32_t>>{{300, 200}}));
}

TEST_F(PlayerWindowTest, AClickOnEmptyBoardPlaysAndPausesWithTheBarHiddenToo) {
  player_->Bar().shown = false;
  Click(200, 200);
  EXPECT_TRUE(Root().anim.playing);
  EXPECT_FALSE(IsRunPaused());
  Click(200, 200);
  EXPECT_TRUE(IsRunPaused());
}

TEST_F(PlayerWindowTest, ThePauseCommandTogglesTheRoot) {
  Window().KRP_PauseMItemClick();
  EXPECT_TRUE(Root().anim.playing);
  Window().KRP_PauseMItemClick();
  EXPECT_TRUE(IsRunPaused());
}

TEST_F(PlayerWindowTest, FullScreenHidesTheBarAndGivesTheBoardTheWholeWindow) {
  const QRect bordered = Window().geometry();
  player_->FullScreenMItemClick();
  EXPECT_FALSE(player_->Bar().shown);
  EXPECT_EQ(Window().Redraw().clientHeight, Window().height());
  player_->FullScreenMItemClick();
  EXPECT_EQ(Window().geometry(), bordered) << "the window goes back where it stood";
  EXPECT_TRUE(player_->Bar().shown);
  EXPECT_EQ(Window().Redraw().clientHeight, Window().height() - kPlayerBarHeight);
}

// The menu item and F11 reach the player's own switch: the window loses its border and the bar hides.
TEST_F(PlayerWindowTest, TheMenuItemAndF11SwitchFullScreenAndBack) {
  struct Way {
    const char* name;
    std::function<void()> run;
  };
  const Way ways[] = {
      {"menu", [this] { MenuAction(*Window().PlayerPopupMenu, "KRP_FullScreenMItem").trigger(); }},
      {"F11",
       [this] {
         uint16_t key = vkF(11);
         Window().RouteKeyDown(nullptr, key, 0, TMainForRunF::kKeySourceWindow);
         EXPECT_EQ(key, 0) << "the key is taken";
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    way.run();
    EXPECT_TRUE(player_->FullScreen());
    EXPECT_FALSE(player_->Bar().shown);
    way.run();
    EXPECT_FALSE(player_->FullScreen());
    EXPECT_TRUE(player_->Bar().shown);
  }
}

// The bar as the window shows it once its update passes ran, stopped, playing and paused: bordered round
// a 1024 x 768 board (on a 1280 x 1024 screen), an 800 x 600 one (on a 1024 x 768 screen) and a 640 x 480
// one, and over the bottom of the full-screen window while the pointer is there, the seek tip above it.
TEST_F(PlayerWindowTest, TheBarCanBeReadAsTheWindowShowsIt) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
  const auto faults = [this] {
    for (int turn = 0; turn < 10 && ModeFlags().UpdateNeeded; ++turn) ShellService().RunBoardUpdateNow();
    const QImage picture = Window().grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int32_t top = picture.height() - kPlayerBarHeight;
    const auto pixel = [&picture, top](int32_t x, int32_t r) {
      return picture.pixel(x, top + r) & 0xFFFFFFu;
    };
    return testing::PlayerBarFaults(pixel, picture.width(), player_->Bar());
  };
  // Each size shows the state it finds and the one the play button turns it to: stopped, then playing
  // and paused in turn.
  const auto states = [&](const std::string& where) {
    for (int32_t turn = 0; turn < 2; ++turn) {
      const char* state = !Root().anim.playing ? "stopped" : IsRunPaused() ? "paused" : "playing";
      EXPECT_EQ(faults(), std::vector<std::string>{}) << where << ", " << state;
      Click(20, BarRow());
    }
  };
  for (const QSize size : {QSize(1024, 792), QSize(800, 624), QSize(640, 504)}) {
    Window().resize(size);
    Window().FormResize();
    states(std::to_string(Window().width()) + " x " + std::to_string(Window().height()));
  }
  player_->FullScreenMItemClick();
  Window().FormMouseMove(MouseSender::Window, 0, 300, BarRow());
  ASSERT_TRUE(player_->Bar().shown);
  states("full screen " + std::to_string(Window().width()) + " x " + std::to_string(Window().height()));
  player_->FullScreenMItemClick();
}

// The first page's recording part plays by itself when the board opens, while the recording stands
// still; the first play starts the recording, and that part again with its page.
class PlayerInkRecordingTest : public PlayerWindowTest {
 protected:
  const char* File() override { return kInkRecordingFile; }
  void Step(int32_t ticks) {
    for (int32_t i = 0; i < ticks; ++i) {
      clock.Advance(10);
      RunTimerTick();
    }
  }
  bool InkOnFirstPage() {
    const TKRDrawDataCache* cache = ExeDM()->ink.GetDrawDataCache(0);
    const uint8_t* plane = cache != nullptr ? cache->InkPlane() : nullptr;
    if (plane == nullptr) return false;
    const size_t size = static_cast<size_t>(cache->width) * static_cast<size_t>(cache->height);
    return std::any_of(plane, plane + size, [](uint8_t pixel) { return pixel != 0; });
  }
  TRecObjData* FirstPagesJournal() {
    TObj* recording = Root().FindChild("$Rec0_0");
    return recording != nullptr ? JournalOf(recording) : nullptr;
  }
  void ExpectTheFirstPlayPlaysTheFirstPagesInk(const TRecObjData& journal) {
    Click(20, BarRow());
    EXPECT_TRUE(Root().anim.playing);
    // From its first step on, the root stands on the first page until the stroke shows.
    Step(1);
    for (int32_t i = 0; i < 2000 && !InkOnFirstPage() && Root().pageIndex == 0; ++i) Step(1);
    EXPECT_TRUE(InkOnFirstPage()) << "the stroke shows on the first page";
    EXPECT_EQ(Root().pageIndex, 0);
    EXPECT_TRUE(journal.Playing);
  }
  testing::ManualClock clock;
};

// Stopped after its stroke and before its page turn, the part leaves the board on the first page,
// where the root's first play does not turn to it.
TEST_F(PlayerInkRecordingTest, TheFirstPlayPlaysTheFirstPagesInk) {
  TRecObjData* journal = FirstPagesJournal();
  ASSERT_NE(journal, nullptr);
  for (int32_t i = 0; i < 2000 && journal->Playing && !InkOnFirstPage(); ++i) Step(1);
  ASSERT_TRUE(InkOnFirstPage()) << "the recording part played its stroke while the recording stood still";
  journal->Stop();
  ASSERT_FALSE(journal->Playing);
  ASSERT_FALSE(InkOnFirstPage()) << "and put the board back";
  ASSERT_EQ(Root().pageIndex, 0);
  ExpectTheFirstPlayPlaysTheFirstPagesInk(*journal);
}

// Played out, the part makes the page turn it recorded: the board is on its last page, and the first
// play starts the recording over at the first page.
TEST_F(PlayerInkRecordingTest, AfterItsPageTurnTheFirstPlayStartsOverWithTheFirstPagesInk) {
  TRecObjData* journal = FirstPagesJournal();
  ASSERT_NE(journal, nullptr);
  for (int32_t i = 0; i < 2000 && journal->Playing; ++i) Step(1);
  ASSERT_FALSE(journal->Playing) << "the recording part played out while the recording stood still";
  ASSERT_FALSE(InkOnFirstPage()) << "and put the board back";
  ASSERT_EQ(Root().pageIndex, Root().PageCount() - 1) << "the page turn it recorded was not made";
  ExpectTheFirstPlayPlaysTheFirstPagesInk(*journal);
}

// --- Panning a magnified view ---

class PlayerPanTest : public PlayerWindowTest {
 protected:
  void SetUp() override {
    PlayerWindowTest::SetUp();
    engine = ExeDM();
    ASSERT_TRUE(engine != nullptr && engine->Board);
    W = engine->Board->width();
    H = engine->Board->height();
    // The middle half of the board, magnified twice.
    engine->ViewRect = {W / 4, H / 4, W / 4 + W / 2, H / 4 + H / 2};
    engine->ViewRectAtPress = engine->ViewRect;
    engine->ViewRequested = false;
  }
  TKRExeDM* engine = nullptr;
  int32_t W = 0, H = 0;
};

TEST_F(PlayerPanTest, TheViewFollowsThePointerAndStaysOnTheBoard) {
  const TRect view = engine->ViewRect;
  struct Case {
    double dx, dy;
    TRect expected;
  };
  const int32_t vw = view.Width(), vh = view.Height();
  for (const Case& c : {Case{100, 0, Shifted(view, -50, 0)}, Case{0, -60, Shifted(view, 0, 30)},
                        Case{1e6, 1e6, {0, 0, vw, vh}}, Case{-1e6, -1e6, {W - vw, H - vh, W, H}},
                        Case{-1e6, 1e6, {W - vw, 0, W, vh}}}) {
    engine->ViewRequested = false;
    engine->PanView(c.dx, c.dy);
    EXPECT_TRUE(engine->ViewRequested) << c.dx << "," << c.dy;
    EXPECT_EQ(engine->RequestedViewRect, c.expected) << c.dx << "," << c.dy;
  }
}

TEST_F(PlayerPanTest, NoMoveOrNoSizePansNothing) {
  engine->PanView(1, 1);
  EXPECT_FALSE(engine->ViewRequested) << "half a pixel of the view is no move";
  engine->ViewRectAtPress = {10, 10, 10, 40};
  engine->PanView(500, 500);
  EXPECT_FALSE(engine->ViewRequested);
}

TEST_F(PlayerPanTest, ADragOnEmptyBoardPansTheMagnifiedView) {
  Window().FormMouseMove(MouseSender::Window, 0, 300, 200);
  Window().FormMouseDown(MouseSender::Window, MouseButton::Left, 0, 300, 200);
  Window().FormMouseMove(MouseSender::Window, 0, 360, 200);
  EXPECT_TRUE(engine->ViewRequested);
  EXPECT_EQ(engine->RequestedViewRect, Shifted(engine->ViewRectAtPress, -30, 0));
}

}  // namespace
}  // namespace quillory::playerwindow_test

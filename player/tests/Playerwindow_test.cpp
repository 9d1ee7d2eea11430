// The player's bar and playback on a shown board window under the offscreen platform, with the full
// program's services and the recording fixture opened as the player opens it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "board/Obj.h"
#include "core/Progress.h"
#include "player/Playerprogram.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "whiteboard/Krexe.h"

namespace quillory::playerwindow_test {
namespace {

constexpr char kRecordingFile[] = QUILLORY_FIXTURES "/documents/recording.krr";

class PlayerWindowTest : public testing::ProgramServicesTest {
 protected:
  void SetUp() override {
    savedFlags_ = ModeFlags();
    ModeFlags().player = true;
    ModeFlags().EditingTools = false;
    ModeFlags().RecordingPlayback = true;
    board_ = testing::OpenShownBoard(kRecordingFile);
    ASSERT_TRUE(board_.has_value());
    player_ = std::make_unique<TPlayerProgram>(Window());
    player_->PrepareRecording(Root());
    Window().FormResize();
  }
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
  player_->FullScreenMItemClick();
  EXPECT_FALSE(player_->Bar().shown);
  EXPECT_EQ(Window().Redraw().clientHeight, Window().height());
  player_->FullScreenMItemClick();
  EXPECT_TRUE(player_->Bar().shown);
  EXPECT_EQ(Window().Redraw().clientHeight, Window().height() - kPlayerBarHeight);
}

}  // namespace
}  // namespace quillory::playerwindow_test

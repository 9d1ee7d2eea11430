// Control texts on an idle, a playing and a transitioning part, the page position checked after every
// 10 ms step; page sends and the close request through fakes of the network and the board window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "net/Services.h"
#include "run/Simmain.h"
#include "run/tests/Playfakes.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory::controltext_test {
namespace {

using testing::PlayServices;

// Page sends as the whole text they were asked with.
class SendingNet final : public NullNetServices {
 public:
  void SendCommand(TObj& part, const std::string& text) override { sent.push_back(part.name + ":" + text); }
  std::vector<std::string> sent;
};

class DialogButton final : public NullWhiteboardServices {
 public:
  void RefreshDialogButton() override { ++refreshes; }
  int refreshes = 0;
};

// A board window whose deferred commands are only queued, never run.
class QueueingShell final : public NullShellServices {
 public:
  void PostCommand(int32_t code, TObj* part, int32_t parameter) override {
    queue.push_back({code, part, parameter});
  }
  int32_t CountQueuedCommands(int32_t code, TObj* part, int32_t parameter) override {
    int32_t n = 0;
    for (const Queued& q : queue) n += q.code == code && q.part == part && q.parameter == parameter;
    return n;
  }
  struct Queued {
    int32_t code;
    TObj* part;
    int32_t parameter;
  };
  std::vector<Queued> queue;
};

constexpr double kTol = 1e-9;

class ControlTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlayServices::AddPages(*root, 1);
    part = TObj::CreateChild(*root, "P", kindControl, 0);
    PlayServices::AddPages(*part, 3);
    part->anim.pageTime = 1000;
    part->anim.loopCount = 1;
    // Every page places the child elsewhere, so that no page move is a plain jump.
    TObj* child = TObj::CreateChild(*part, "C", kindControl, 0);
    child->EnsurePlacement(1).x = 100;
    child->EnsurePlacement(2).x = 200;
    engine.runningRoot = root.get();
  }
  void TearDown() override { ModeFlags().player = false; }
  bool Listed() const { return engine.InRunningList(*part); }
  // Steps until the part leaves the running list (at most `limit`), checking each position.
  void ExpectSteps(const std::vector<double>& positions) {
    for (size_t i = 0; i < positions.size(); ++i) {
      engine.AnimateRunningParts();
      ASSERT_NEAR(part->pagePos, positions[i], kTol) << "step " << i + 1;
    }
  }
  // The positions of a transition from `from` by `perStep` for `steps` steps, ending exactly on `to`.
  static std::vector<double> Ramp(double from, double to, int steps) {
    std::vector<double> out;
    for (int s = 1; s <= steps; ++s) out.push_back(s == steps ? to : from + (to - from) * s / steps);
    return out;
  }

  PlayServices fakes;
  SendingNet net;
  DialogButton board;
  QueueingShell shell;
  platform::ScopedService<NetSlot, NetServices> netSlot_{&net};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot_{&board};
  platform::ScopedService<ShellSlot, ShellServices> shellSlot_{&shell};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);
  TObj* part = nullptr;
  TSimMainF engine;
};

TEST_F(ControlTextTest, IdlePartMovesItsPagesAsTheTextSays) {
  const struct {
    const char* text;
    double start;
    std::vector<double> positions;  // after each step; empty: the text acted at once
    double end;
  } cases[] = {
      {"+1", 0, Ramp(0, 1, 100), 1},
      {"-1", 2, Ramp(2, 1, 100), 1},
      {"+2", 0, Ramp(0, 2, 200), 2},
      {"-0.5", 1, Ramp(1, 0.5, 50), 0.5},
      {"+ 1", 1, Ramp(1, 2, 100), 2},
      // A page move runs to the page after the start, then lands on its target.
      {"2", 0,
       [] {
         std::vector<double> v = Ramp(0, 1, 100);
         v.back() = 2;
         return v;
       }(),
       2},
      {"2.0", 0, {}, 2},
      {".5", 0, {}, 0.5},
      {"1.25", 2, {}, 1.25},
      // A number without digits is 0.
      {"+x", 1, {}, 1},
      {"1e0", 0, Ramp(0, 1, 100), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    part->SetPagePos(c.start);
    engine.ControlText(*part, c.text);
    EXPECT_EQ(Listed(), !c.positions.empty());
    ExpectSteps(c.positions);
    EXPECT_NEAR(part->pagePos, c.end, kTol);
    EXPECT_FALSE(Listed());
    EXPECT_EQ(part->anim.transitionState, 0);
  }
}

TEST_F(ControlTextTest, PlayingPartStepsOnPlusOneAndOtherwiseOnlyStops) {
  const struct {
    const char* text;
    double end;
  } cases[] = {
      {"+1", 2}, {"-1", 1}, {"+2", 1.5}, {"-1.0", 1.5}, {"2", 1.5}, {"0.5", 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    part->SetPagePos(0);
    engine.StartPlay(*part, -1, 0, nullptr);
    for (int step = 0; step < 150; ++step) engine.AnimateRunningParts();
    ASSERT_NEAR(part->pagePos, 1.5, kTol);
    engine.ControlText(*part, c.text);
    EXPECT_FALSE(part->anim.playing);
    EXPECT_FALSE(Listed());
    EXPECT_NEAR(part->pagePos, c.end, kTol);
    ExpectSteps({c.end, c.end});
  }
}

TEST_F(ControlTextTest, TransitioningPartStepsOnPlusOneAndOtherwiseOnlyEndsIt) {
  const struct {
    const char* text;
    double end;
  } cases[] = {
      // A step goes on to the page the transition was heading for.
      {"+1", 2}, {"-1", 0}, {"+2", 0.5}, {"-2", 0.5}, {"2", 0.5}, {"1.5", 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    part->SetPagePos(0);
    engine.GotoPage(*part, 2);
    ExpectSteps(Ramp(0, 0.5, 50));
    engine.ControlText(*part, c.text);
    EXPECT_EQ(part->anim.transitionState, 0);
    EXPECT_FALSE(Listed());
    EXPECT_NEAR(part->pagePos, c.end, kTol);
    ExpectSteps({c.end, c.end});
  }
}

TEST_F(ControlTextTest, SendTextsReachThePageSendWhole) {
  for (const char* text : {"Send", "Send,", "Send,Board 2,x", "send", "Sending", "SEND", "Send2", " Send"})
    engine.ControlText(*part, text);
  EXPECT_EQ(net.sent, (std::vector<std::string>{"P:Send", "P:Send,", "P:Send,Board 2,x"}));
  EXPECT_EQ(board.refreshes, 3);
  EXPECT_EQ(part->pagePos, 0);
}

TEST_F(ControlTextTest, TwoQuitsCloseOnce) {
  constexpr int32_t kClose = 10;
  engine.ControlText(*part, "Quit");
  engine.ControlText(*part, "Quit");
  ASSERT_EQ(shell.queue.size(), 1u);
  EXPECT_EQ(shell.queue[0].code, kClose);
  EXPECT_EQ(shell.queue[0].part, nullptr);
  // Once the window ran its close, a later text asks again.
  shell.queue.clear();
  for (const char* text : {"quit", "Quit ", "QUIT"}) engine.ControlText(*part, text);
  EXPECT_TRUE(shell.queue.empty());
  engine.ControlText(*part, "Quit");
  EXPECT_EQ(shell.queue.size(), 1u);
}

TEST_F(ControlTextTest, UnknownTextsDoNothing) {
  part->SetPagePos(1);
  for (const char* text : {"", "abc", " 2", "next", "\n+1"}) engine.ControlText(*part, text);
  EXPECT_EQ(part->pagePos, 1);
  EXPECT_FALSE(Listed());
  EXPECT_TRUE(net.sent.empty());
  EXPECT_TRUE(shell.queue.empty());
}

TEST_F(ControlTextTest, ThePlayerIgnoresControlTexts) {
  ModeFlags().player = true;
  for (const char* text : {"+1", "+2", "2", "2.0", "Send", "Quit"}) engine.ControlText(*part, text);
  EXPECT_EQ(part->pagePos, 0);
  EXPECT_FALSE(Listed());
  EXPECT_TRUE(net.sent.empty());
  EXPECT_EQ(board.refreshes, 0);
  EXPECT_TRUE(shell.queue.empty());
}

// Page numbers far outside the int32 range: the transition runs and its steps stay defined.
TEST_F(ControlTextTest, HugeNumbersSaturate) {
  const struct {
    const char* text;
    double firstStep;
  } cases[] = {{"+1e200", 0.01}, {"-1e200", 3 - 0.01}, {"1e200", 0.01}, {"99999999999", 0.01}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    part->SetPagePos(0);
    engine.ControlText(*part, c.text);
    ASSERT_TRUE(Listed());
    engine.AnimateRunningParts();
    EXPECT_NEAR(part->pagePos, c.firstStep, 1e-6);
    for (int step = 0; step < 500; ++step) engine.AnimateRunningParts();
    EXPECT_GE(part->pagePos, 0);
    EXPECT_LE(part->pagePos, 3);
    engine.CancelPageTransition(*part);
  }
}

}  // namespace
}  // namespace quillory::controltext_test

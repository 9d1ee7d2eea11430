// The pop-up panels' pointer watch on a test clock with a scripted pointer and buttons.
#include <gtest/gtest.h>

#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Panelwatch.h"

namespace quillory::panelwatch_test {
namespace {

TEST(PanelPointerWatchTest, EveryCloseRule) {
  testing::RecordingUiHost ui;
  testing::ManualClock clock;
  const platform::Rect frame{100, 100, 300, 200};
  const struct {
    const char* name;
    uint32_t after;
    platform::Point before, now;  // the pointer at the first and the second check
    uint32_t buttons;
    bool closes;
    uint32_t pressed = 0;  // presses latched before the second check
  } cases[] = {
      {"grace period", 700, {150, 150}, {500, 500}, 0, false},
      {"never entered", 800, {50, 50}, {500, 500}, 0, false},
      {"entered, left by 33", 800, {150, 150}, {333, 150}, 0, true},
      {"entered, 32 outside", 800, {150, 150}, {331, 150}, 0, false},
      {"entered, left above", 800, {150, 150}, {150, 67}, 0, true},
      {"left button held", 800, {150, 150}, {500, 500}, 1, false},
      {"right button", 800, {150, 150}, {150, 150}, 2, true},
      {"right click between checks", 800, {150, 150}, {150, 150}, 0, true, 2},
      {"left click between checks, outside", 800, {150, 150}, {500, 500}, 0, false, 1},
      {"middle click between checks", 800, {150, 150}, {150, 150}, 0, false, 4},
  };
  for (const auto& c : cases) {
    PanelPointerWatch watch;
    watch.Start();
    clock.Advance(c.after);
    ui.pointer = c.before;
    ui.mouseButtons = 0;
    EXPECT_FALSE(watch.ShouldClose(frame)) << c.name << ": the first check only notes the pointer";
    ui.pointer = c.now;
    ui.mouseButtons = c.buttons;
    ui.pressedButtons = c.pressed;
    EXPECT_EQ(watch.ShouldClose(frame), c.closes) << c.name;
  }
}

// Presses made before the panel showed, or before the pointer came in, close nothing; a left click
// only holds the close off for its own check.
TEST(PanelPointerWatchTest, PressesCountOnlyAfterThePointerCameIn) {
  testing::RecordingUiHost ui;
  testing::ManualClock clock;
  const platform::Rect frame{100, 100, 300, 200};
  PanelPointerWatch watch;
  ui.pressedButtons = 2;  // the right click that was going on when the panel opened
  watch.Start();
  clock.Advance(800);
  ui.pointer = {150, 150};
  EXPECT_FALSE(watch.ShouldClose(frame));
  EXPECT_TRUE(watch.PointerEntered);
  EXPECT_FALSE(watch.ShouldClose(frame)) << "the press from before the show was forgotten";

  PanelPointerWatch late;
  late.Start();
  clock.Advance(800);
  ui.pointer = {50, 50};
  EXPECT_FALSE(late.ShouldClose(frame)) << "outside, not yet entered";
  ui.pointer = {150, 150};
  ui.pressedButtons = 2;
  EXPECT_FALSE(late.ShouldClose(frame)) << "entering now";
  EXPECT_FALSE(late.ShouldClose(frame)) << "the right press before entering was discarded";

  ui.pointer = {500, 500};
  ui.pressedButtons = 1;
  EXPECT_FALSE(late.ShouldClose(frame)) << "a left click since the last check holds it open";
  EXPECT_TRUE(late.ShouldClose(frame)) << "and only for that check";
}

}  // namespace
}  // namespace quillory::panelwatch_test

/*
 * Polls the pointer in stages, a grace time, a wait for the pointer to enter, then a watch for
 * leaving or a right click, which all rest on the state Start resets at each show.
 */
#include "whiteboard/Panelwatch.h"

#include "core/Clock.h"

namespace quillory {

namespace {

constexpr uint32_t kWatchGraceMs = 750;
constexpr int32_t kWatchMargin = 32;
constexpr uint32_t kLeftButton = 1;
constexpr uint32_t kRightButton = 2;

// Right and bottom edges are exclusive: with right 200 and margin 32, x 231 is inside and 232
// outside.
bool InsideFrame(const platform::Rect& frame, const platform::Point& p, int32_t margin) {
  return p.x >= frame.left - margin && p.x < frame.right + margin && p.y >= frame.top - margin &&
         p.y < frame.bottom + margin;
}

}  // namespace

void PanelPointerWatch::Start() {
  PointerEntered = false;
  ShownAt = TickCount();
  platform::Ui().TakeMouseButtonPresses(kLeftButton | kRightButton);
}

bool PanelPointerWatch::ShouldClose(const platform::Rect& frame) {
  if (TickCount() - ShownAt < kWatchGraceMs) return false;
  platform::UiHost& ui = platform::Ui();
  const platform::Point p = ui.PointerPos();
  if (!PointerEntered) {
    // A right click made before the pointer came in is not one meant for the panel.
    ui.TakeMouseButtonPresses(kRightButton);
    PointerEntered = InsideFrame(frame, p, 0);
    return false;
  }
  const uint32_t held = ui.MouseButtons();
  // A held button skips the latch, so its press still keeps the panel open at the first check
  // after release.
  if ((held & kLeftButton) != 0 || ui.TakeMouseButtonPresses(kLeftButton) != 0) return false;
  if (!InsideFrame(frame, p, kWatchMargin)) return true;
  return (held & kRightButton) != 0 || ui.TakeMouseButtonPresses(kRightButton) != 0;
}

}  // namespace quillory

/*
 * Turns pointer positions into the rectangle of a cutter being moved or resized. Press must come
 * first: it stores the anchor from which DraggedBounds works out each result without changing any
 * state.
 */
#include "media/Screencutter.h"

#include <algorithm>

namespace quillory {

void ScreenCutter::Press(platform::Point pointer, const platform::Rect& bounds) {
  dragging_ = true;
  anchor_ = {pointer, bounds};
}

platform::Rect ScreenCutter::DraggedBounds(CutterHandle from, platform::Point pointer) const {
  const int32_t dx = pointer.x - anchor_.pointer.x, dy = pointer.y - anchor_.pointer.y;
  platform::Rect r = anchor_.bounds;
  if (from == CutterHandle::Body) return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  // With edges at 0 and 300, pulling a left handle by 250 gives min(250, 200) = 200, which leaves
  // the minimum width of 100.
  const bool left = from == CutterHandle::LT || from == CutterHandle::LB;
  const bool top = from == CutterHandle::LT || from == CutterHandle::RT;
  // The edges the handle does not hold stay put, so a handle pushed inwards stops at the minimum.
  if (left)
    r.left = std::min(r.left + dx, r.right - kMinWidth);
  else
    r.right = std::max(r.right + dx, r.left + kMinWidth);
  if (top)
    r.top = std::min(r.top + dy, r.bottom - kMinHeight);
  else
    r.bottom = std::max(r.bottom + dy, r.top + kMinHeight);
  return r;
}

platform::Point CentredButton(const platform::Rect& bounds, int32_t w, int32_t h) {
  return {bounds.Width() / 2 - w / 2, bounds.Height() / 2 - h / 2};
}

}  // namespace quillory

// The geometry of the screen cutter: a rectangle moved by its body and resized by its four corner
// handles, never smaller than its minimum, with the take button kept in its middle.
#pragma once

#include <cstdint>

#include "platform/Uihost.h"

namespace quillory {

enum class CutterHandle { Body, LT, RT, LB, RB };

// The pointer (screen coordinates) and the cutter's bounds when a button went down.
struct CutterAnchor {
  platform::Point pointer;
  platform::Rect bounds;
};

class ScreenCutter {
 public:
  static constexpr int32_t kMinWidth = 100, kMinHeight = 50;

  // A button went down on the body or on a handle.
  void Press(platform::Point pointer, const platform::Rect& bounds);
  void Release() { dragging_ = false; }
  bool dragging() const { return dragging_; }

  // The bounds for the pointer now at `pointer` while dragging from `from`: the body moves the whole
  // rectangle; a handle moves its corner while the opposite corner stays, stopping at the minimum size.
  platform::Rect DraggedBounds(CutterHandle from, platform::Point pointer) const;

 private:
  bool dragging_ = false;
  CutterAnchor anchor_;
};

// The top-left of a button of w x h centred in `bounds` (each half truncated towards zero).
platform::Point CentredButton(const platform::Rect& bounds, int32_t w, int32_t h);

}  // namespace quillory

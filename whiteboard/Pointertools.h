// What the pointer handlers (Pointerdown.cpp, Pointerdrag.cpp) tell apart: the tools and buttons by id,
// and whether a client point lies in a rectangle or on a part.
#pragma once

#include <cstdint>

#include "core/Rect.h"

namespace quillory {
class TObj;
}

namespace quillory::pointer {

constexpr uint8_t kMagnifier = 2;
constexpr uint8_t kScissors = 3;
constexpr uint8_t kArrow = 4;
constexpr uint8_t kEraser = 5;
constexpr uint8_t kUndo = 66;
constexpr uint8_t kRedo = 67;

// How near the selected part a press or drag with the eraser or a pen counts as reaching it.
constexpr int32_t kPartCopyMargin = 24;

inline bool IsPen(int32_t tool) { return tool >= 6 && tool <= 10; }

// Whether client point (x, y) of the board window lies on `part` of `container`'s page, or within
// `margin` pixels of it.
bool HitsPart(const TObj& part, const TObj* container, int32_t x, int32_t y, int32_t margin);

inline bool Contains(const TRect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace quillory::pointer

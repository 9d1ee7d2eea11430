// An integer rectangle: right and bottom exclusive.
#pragma once

#include <algorithm>
#include <cstdint>

namespace quillory {

struct TRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const TRect&) const = default;
};

// The common part of two rectangles; empty (possibly with right < left) when they do not meet.
inline TRect Intersect(const TRect& a, const TRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

// The rectangle moved by (dx, dy).
inline TRect Shifted(const TRect& r, int32_t dx, int32_t dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The centred rectangle of a w x h size: left = -(w/2), top = -(h/2), halves truncated toward zero.
inline TRect CenteredRect(int32_t w, int32_t h) { return {-(w / 2), -(h / 2), -(w / 2) + w, -(h / 2) + h}; }

}  // namespace quillory

// Pen strokes into the active ink map: brush set-up, the segment walk, the four dab modes, the stroke
// mask, pen widths and the speed-dependent width of the drop pen.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/Ink.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

constexpr int32_t kFirstPenTool = 6;
// An edge value below this (in the dab's quarter-pixel units) marks the one-pixel dab of a thin brush.
constexpr int64_t kThinDabMarker = -4096;

bool IsPenTool(int32_t tool) { return tool >= kFirstPenTool && tool <= kLastPenTool; }

int64_t RoundToInt(double v) { return std::llround(v); }

}  // namespace

uint8_t BlendInk(uint8_t old, uint8_t blend, int32_t c) {
  const int32_t k = InkAlpha(old);
  if (c + k == 0) return old;
  int32_t out = std::max(c, k) << 6;
  for (int32_t shift = 0; shift <= 4; shift += 2) {
    const int32_t o = (old >> shift) & 3;
    const int32_t b = (blend >> shift) & 3;
    out |= ((k * o + c * b + (c + k) / 2) / (c + k)) << shift;
  }
  return static_cast<uint8_t>(out);
}

namespace {

// The part of the plane a walk visits: the steps whose major coordinate lies within [lo, hi] of its axis.
struct WalkWindow {
  int64_t loX, loY, hiX, hiY;
};

// Half-pixel dab centres whose dab (reaching `reach` map pixels from its centre) can touch a w x h map.
WalkWindow DabWindow(int32_t w, int32_t h, int32_t reach) {
  const int64_t r = std::max(reach, 0);
  return {-2 * (r + 1), -2 * (r + 1), 2 * (w + r), 2 * (h + r)};
}

// Bresenham walk of the half-pixel segment shared by the stroke, its centre-line mask and the script's
// line: `visit` (x, y, step) for every point, both ends included; a zero-length segment is one point.
// Steps outside `window` are skipped, and the walk starts at the first step inside it with the error
// term the whole walk would have there: the points visited are exactly the whole walk's, while an end
// far off the map costs nothing.
template <class Visit>
void WalkSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const WalkWindow& window, Visit visit) {
  const int64_t dx = std::abs(int64_t{x1} - x0), dy = std::abs(int64_t{y1} - y0);
  const int64_t sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  const bool alongX = dy < dx;
  const int64_t major = alongX ? dx : dy, minor = alongX ? dy : dx;
  const int64_t start = alongX ? x0 : y0, dir = alongX ? sx : sy;
  const int64_t lo = alongX ? window.loX : window.loY, hi = alongX ? window.hiX : window.hiY;
  const int64_t first = std::max<int64_t>(0, dir > 0 ? lo - start : start - hi);
  const int64_t last = std::min(major, dir > 0 ? hi - start : start - lo);
  if (first > last) return;
  // Before step s > 0 the walk has made floor((major / 2 + (s - 1) minor) / major) minor moves, and its
  // error is the remainder plus minor.
  int64_t err = major / 2, moves = 0;
  if (first > 0) {
    const __int128 sum = major / 2 + static_cast<__int128>(first - 1) * minor;
    moves = static_cast<int64_t>(sum / major);
    err = static_cast<int64_t>(sum % major) + minor;
  }
  int64_t x = x0 + sx * (alongX ? first : moves), y = y0 + sy * (alongX ? moves : first);
  for (int64_t step = first; step <= last; ++step) {
    visit(static_cast<int32_t>(x), static_cast<int32_t>(y), step);
    if (err >= major) {
      if (alongX)
        y += sy;
      else
        x += sx;
      err -= major;
    }
    err += minor;
    if (alongX)
      x += sx;
    else
      y += sy;
  }
}

// A width from the table; the index comes from stored settings, and one outside the table draws the
// thinnest line instead of reading past it.
double WidthEntry(const InkLayer& ink, int64_t index) {
  return index >= 0 && index < static_cast<int64_t>(ink.WidthTables.size()) ? ink.WidthTables[index] : 1.0;
}

enum class DabMode { Hard, Soft, Ruled, Translucent };

DabMode ChooseDabMode(InkLayer& ink) {
  const int32_t tool = WhiteboardService().BoardTool();
  if (!ink.CutMask && (tool == kEraserTool || (InkAlpha(ink.StrokeBlendInk) != 3 && ink.GetPenKind() == 7)))
    return DabMode::Hard;
  if (!ink.AltStrokeMask) return DabMode::Soft;
  if (WhiteboardService().PenUsesAltMode()) return DabMode::Ruled;
  return DabMode::Translucent;
}

// Writes one pixel of the target and marks it in the change plane that follows the target's plane
// (unless the target has none).
void Paint(InkLayer& ink, uint8_t* target, int64_t at, uint8_t value, bool hard, bool markChange = true) {
  if (hard && target[at] != value) ink.InkTouched = 1;
  target[at] = value;
  if (markChange) target[at + ink.InkBufferSize] |= 1;
}

// The round dab of the hard and soft modes: half rows scanned from the rim toward the centre, so that
// later dabs of a segment stop where the solid core begins.
void DiscDab(InkLayer& ink, uint8_t* target, int32_t x, int32_t y, bool first, bool hard,
             bool markChanges = true) {
  const int32_t cx = x / 2, cy = y / 2;
  const int64_t outer = std::max<int64_t>(1, RoundToInt(4 * ink.BrushOuterSq));
  const int64_t inner = hard ? outer : RoundToInt(4 * ink.BrushInnerSq);
  const int64_t edge = RoundToInt(4 * ink.BrushEdgeSq);
  const int64_t k = RoundToInt(std::floor(std::sqrt(ink.BrushOuterSq)));
  const int64_t core = k >= 2 ? 4 * (k - 2) * (k - 2) : 0;
  const uint8_t full = static_cast<uint8_t>(ink.StrokeInk);
  const int32_t width = ink.InkWidth;
  const int32_t top = std::max(0, cy - ink.BrushReach);
  const int32_t bottom = std::min(ink.InkHeight - 1, cy + ink.BrushReach);
  for (int32_t j = top; j <= bottom; ++j) {
    const int64_t ry = 2 * int64_t{j} - y;
    const int64_t rowSq = ry * ry;
    if (rowSq > outer) continue;
    const auto chord = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(outer - rowSq)) * 0.5));
    const int64_t row = int64_t{j} * width;
    // One half row from `from` toward the centre, ending before `end`.
    auto half = [&](int32_t from, int32_t end, int32_t dir) {
      for (int32_t i = from; i != end; i += dir) {
        const int64_t rx = 2 * int64_t{i} - x;
        const int64_t d = rx * rx + rowSq;
        if (d > outer) continue;
        if (d > inner) {
          Paint(ink, target, row + i, BlendInk(target[row + i], ink.StrokeBlendInk, d <= edge ? 2 : 1), false,
                markChanges);
          continue;
        }
        Paint(ink, target, row + i, full, hard, markChanges);
        if (d < core) {
          // The previous dab of the segment already painted the core.
          if (!first) return;
          for (i += dir; i != end; i += dir) Paint(ink, target, row + i, full, hard, markChanges);
          return;
        }
      }
    };
    const int32_t leftFrom = std::max(0, cx - chord), leftTo = std::min(cx, width - 1);
    if (leftFrom <= leftTo) half(leftFrom, leftTo + 1, 1);
    const int32_t rightFrom = std::min(cx + chord, width - 1), rightEnd = std::max(cx, 0);
    if (rightFrom > rightEnd) half(rightFrom, rightEnd, -1);
  }
}

// A brush thinner than one pixel paints the one pixel under the point with coverage 3r, at least 1.
void ThinDab(InkLayer& ink, uint8_t* target, int32_t x, int32_t y) {
  const int32_t cx = x / 2, cy = y / 2;
  if (cx < 0 || cy < 0 || cx >= ink.InkWidth || cy >= ink.InkHeight) return;
  const double r = (ink.BrushEdgeSq + 4096) / 191.25;
  const auto coverage = static_cast<int32_t>(std::max<int64_t>(1, RoundToInt(3 * r)));
  const int64_t at = int64_t{cy} * ink.InkWidth + cx;
  const uint8_t value = coverage >= 3 ? static_cast<uint8_t>(ink.StrokeInk)
                                      : BlendInk(target[at], ink.StrokeBlendInk, coverage);
  Paint(ink, target, at, value, false);
}

// The bar of a ruled pen, across the direction the stroke is locked to.
void RuledDab(InkLayer& ink, uint8_t* target, int32_t x, int32_t y) {
  const int32_t cx = x / 2, cy = y / 2, h = ink.BrushReach - 2;
  const bool solid = ink.GetPenKind() == 3;
  uint8_t* painted = ink.AltStrokeMask.get();
  for (int32_t n = -h; n <= h; ++n) {
    const int32_t i = ink.AxisLockVertical ? cx + n : cx, j = ink.AxisLockVertical ? cy : cy + n;
    if (i < 0 || j < 0 || i >= ink.InkWidth || j >= ink.InkHeight) continue;
    const int64_t at = int64_t{j} * ink.InkWidth + i;
    if (solid) {
      Paint(ink, target, at, static_cast<uint8_t>(ink.StrokeInk), false);
    } else if (painted[at] == 0) {
      painted[at] = 1;
      Paint(ink, target, at, BlendInk(target[at], ink.StrokeBlendInk, 1), false);
    }
  }
}

// A translucent pen blends each pixel once per stroke, so that the stroke crossing itself stays even.
void TranslucentDab(InkLayer& ink, uint8_t* target, int32_t x, int32_t y) {
  const int32_t cx = x / 2, cy = y / 2;
  const int64_t outer = std::max<int64_t>(1, RoundToInt(4 * ink.BrushOuterSq));
  const int32_t weight = InkAlpha(ink.StrokeBlendInk);
  uint8_t* painted = ink.AltStrokeMask.get();
  const int32_t top = std::max(0, cy - ink.BrushReach),
                bottom = std::min(ink.InkHeight - 1, cy + ink.BrushReach);
  const int32_t left = std::max(0, cx - ink.BrushReach),
                right = std::min(ink.InkWidth - 1, cx + ink.BrushReach);
  for (int32_t j = top; j <= bottom; ++j) {
    const int64_t ry = 2 * int64_t{j} - y;
    for (int32_t i = left; i <= right; ++i) {
      const int64_t rx = 2 * int64_t{i} - x;
      const int64_t at = int64_t{j} * ink.InkWidth + i;
      if (rx * rx + ry * ry > outer || painted[at] != 0) continue;
      painted[at] = 1;
      Paint(ink, target, at, BlendInk(target[at], ink.StrokeBlendInk, weight), false);
    }
  }
}

}  // namespace

uint8_t InkLayer::GetPenKind() {
  const int32_t tool = WhiteboardService().BoardTool();
  return IsPenTool(tool) ? WhiteboardService().PenKind(tool) : 0;
}

double InkLayer::GetPenWidth(int32_t tool) {
  WhiteboardServices& board = WhiteboardService();
  const double s = board.HighResInk() ? 2 : 1;
  if (tool == kEraserTool) return s * board.GetEraserSize();
  if (!IsPenTool(tool)) return 3;
  const int64_t index = board.PenWidthIndex(tool);
  switch (board.PenKind(tool)) {
    case 0:
    case 1:
    case 2:
    case 9:
      return s * WidthEntry(*this, 10 + index);
    case 5:
    case 10: {
      const int32_t k = (board.PenFlags(tool) >> 8) & 0xFF;
      return k != 0 ? s * WidthEntry(*this, 25 + k) : s * 2;
    }
    case 8:
      return 3;
    default:
      return s * WidthEntry(*this, 18 + index);
  }
}

void InkLayer::SetBrushRadius(double r) {
  BrushRadius = r;
  BrushReach = static_cast<int32_t>(RoundToInt(r + 2));
  BrushOuterSq = r * r;
  BrushInnerSq = (r - 1) * (r - 1);
  BrushEdgeSq = (r - 0.5) * (r - 0.5);
  if (r <= 0) {
    BrushReach = 0;
  } else if (r < 1) {
    BrushInnerSq = 1.0;
    BrushEdgeSq = 191.25 * r - 4096;
    BrushReach = 3;
  }
  if (StrokeInk == 0) {
    BrushInnerSq = BrushOuterSq;
    BrushEdgeSq = BrushOuterSq;
  }
}

void InkLayer::DrawDiscLine(uint8_t* target, bool markChanges, bool hard, int32_t x0, int32_t y0, int32_t x1,
                            int32_t y1) {
  if (BrushReach <= 0) return;
  WalkSegment(x0, y0, x1, y1, DabWindow(InkWidth, InkHeight, BrushReach),
              [&](int32_t x, int32_t y, int64_t step) {
                DiscDab(*this, target, x, y, step == 0, hard, markChanges);
              });
}

void InkLayer::DrawStrokeSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  MarkStrokeMask(x0, y0, x1, y1);
  if (SegmentStartRadius == SegmentEndRadius) {
    WalkSegment(x0, y0, x1, y1, DabWindow(InkWidth, InkHeight, BrushReach),
                [&](int32_t x, int32_t y, int64_t step) { DrawDab(x, y, step == 0); });
    return;
  }
  const double radius = BrushRadius;
  // The tapered brush reaches farthest at one of the ends.
  SetBrushRadius(SegmentStartRadius);
  int32_t reach = BrushReach;
  SetBrushRadius(SegmentEndRadius);
  reach = std::max(reach, BrushReach);
  const int64_t major = std::max(std::abs(int64_t{x1} - x0), std::abs(int64_t{y1} - y0));
  WalkSegment(x0, y0, x1, y1, DabWindow(InkWidth, InkHeight, reach), [&](int32_t x, int32_t y, int64_t step) {
    const double t = static_cast<double>(step) / static_cast<double>(major + 1);
    SetBrushRadius((1 - t) * SegmentStartRadius + t * SegmentEndRadius);
    DrawDab(x, y, step == 0);
  });
  SetBrushRadius(radius);
}

void InkLayer::MarkStrokeMask(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!StrokeMask) return;
  const WalkWindow map{0, 0, int64_t{InkWidth} - 1, int64_t{InkHeight} - 1};
  WalkSegment(x0 / 2, y0 / 2, x1 / 2, y1 / 2, map, [&](int32_t x, int32_t y, int64_t) {
    if (x >= 0 && y >= 0 && x < InkWidth && y < InkHeight) StrokeMask[int64_t{y} * InkWidth + x] = 192;
  });
}

void InkLayer::DrawDab(int32_t x, int32_t y, bool first) {
  if (BrushReach == 0) return;
  uint8_t* target = CutMask ? CutMask.get() : ActiveInkMap;
  if (target == nullptr) return;
  switch (ChooseDabMode(*this)) {
    case DabMode::Hard:
      DiscDab(*this, target, x, y, first, true);
      break;
    case DabMode::Soft:
      if (RoundToInt(4 * BrushEdgeSq) < kThinDabMarker)
        ThinDab(*this, target, x, y);
      else
        DiscDab(*this, target, x, y, first, false);
      break;
    case DabMode::Ruled:
      RuledDab(*this, target, x, y);
      break;
    case DabMode::Translucent:
      TranslucentDab(*this, target, x, y);
      break;
  }
}

void InkLayer::ResetPenDynamics(int32_t x, int32_t y, uint32_t time) {
  DynLevel = 0;
  DynLastX = x;
  DynLastY = y;
  DynVelX = 0;
  DynVelY = 0;
  DynSpeed = 0;
  DynLastTime = time;
}

void InkLayer::UpdatePenDynamics(int32_t x, int32_t y, uint32_t time, int32_t d) {
  const int64_t dt = static_cast<uint32_t>(time - DynLastTime);
  const int64_t mx = int64_t{x} - DynLastX, my = int64_t{y} - DynLastY;
  const int64_t distSq = mx * mx + my * my;
  if (dt <= 9 || (dt < 25 && distSq < 256)) return;
  // The width comes from stored settings; a zero width must not divide by zero.
  const int64_t width = std::max(1, d);
  DynLastTime = time;
  DynLevel = static_cast<int32_t>(std::min<int64_t>(4096, DynLevel + (dt * 50 / 1000) * 2048 / width));
  DynVelX = static_cast<int32_t>((mx * 250 / dt + DynVelX) / 2);
  DynVelY = static_cast<int32_t>((my * 250 / dt + DynVelY) / 2);
  DynLastX = x;
  DynLastY = y;
  if (distSq < 100) return;
  const int64_t dist = RoundToInt(std::sqrt(static_cast<double>(distSq)));
  int64_t speed = dist * 250 / dt;
  if (dist * 10 < width * (speed - DynSpeed)) speed = DynSpeed + dist * 10 / width;
  const int64_t average = (DynSpeed + speed) / 2;
  DynSpeed = static_cast<int32_t>(speed);
  const int64_t limit = std::max<int64_t>(0, 4096 - average * 4096 / 200);
  DynLevel = static_cast<int32_t>(std::min<int64_t>(DynLevel, limit));
}

void InkLayer::FinishPenDynamics(int32_t x, int32_t y, uint32_t time,
                                 const std::function<void(int32_t, int32_t)>& drag) {
  DynLastTime = time;
  if (DynLevel <= 0 || !IsPenTool(WhiteboardService().BoardTool())) return;
  double px = x, py = y;
  // The tail tapers off in at most 16 steps, whatever the drag handler does to the level meanwhile.
  for (int32_t step = 0; step < 16 && DynLevel > 0; ++step) {
    px += DynVelX / 32.0;
    py += DynVelY / 32.0;
    drag(static_cast<int32_t>(std::lround(px)), static_cast<int32_t>(std::lround(py)));
    DynLevel -= 256;
  }
}

}  // namespace quillory

// The end of ruled and enclosing strokes, the stroke-rectangle repaint and the script's ink line.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>

#include "board/Obj.h"
#include "journal/Services.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {

namespace {

constexpr int32_t kSolidRuledPenKind = 3;
// Board commands posted at the end of an enclosing stroke: cut along the outline mask, cut the
// rectangle; both with this parameter.
constexpr int32_t kCutAlongOutline = 36;
constexpr int32_t kCutRectangle = 37;
constexpr int32_t kCutParameter = 3;
// A stroke that ends within 48 pixels of its start (squared) is closed.
constexpr int32_t kClosingGapSq = 48 * 48;
constexpr uint32_t kTapFeedbackMs = 750;
constexpr int32_t kTapFeedbackKind = 3;
// Outline-mask bytes: the fill marks the outside with both low bits, everything else is inside.
constexpr uint8_t kOutside = 3;
constexpr uint8_t kInside = 0x80;

int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

int32_t Saturated(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The rectangle grown by dx and dy on each side; pointer rectangles may reach the ends of int32.
TRect Grown(const TRect& r, int64_t dx, int64_t dy) {
  return {Saturated(r.left - dx), Saturated(r.top - dy), Saturated(r.right + dx), Saturated(r.bottom + dy)};
}

// Clips the segment (half pixels, in 64 bits) to the box [lo, hi] on both axes; false when it misses the
// box.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double loX, double loY, double hiX,
                 double hiY) {
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const std::pair<double, double> edges[] = {
      {-dx, x0 - loX}, {dx, hiX - x0}, {-dy, y0 - loY}, {dy, hiY - y0}};
  for (const auto& [p, q] : edges) {
    if (p == 0) {
      if (q < 0) return false;
      continue;
    }
    const double t = q / p;
    if (p < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
  x1 = x0 + t1 * dx;
  y1 = y0 + t1 * dy;
  x0 = ax;
  y0 = ay;
  return true;
}

}  // namespace

void TKRExeDM::FillRuledStroke() {
  uint8_t* map = ink.ActiveInkMap;
  if (map == nullptr || BoardWidth <= 0 || BoardHeight <= 0) return;
  ink.BrushRadius = ink.GetPenWidth(Tool);
  const auto b = static_cast<uint8_t>(ColorToInkByte(Settings.PenColor[Tool]));
  ink.TakeInkSnapshot();

  TRect r = ink.CutOutlineRect;
  if (IsZoomed() && Board && Board->width() > 0 && Board->height() > 0) {
    const auto mapX = [&](int64_t x) { return ViewRect.left + x * ViewRect.Width() / Board->width(); };
    const auto mapY = [&](int64_t y) { return ViewRect.top + y * ViewRect.Height() / Board->height(); };
    r = {static_cast<int32_t>(mapX(r.left)), static_cast<int32_t>(mapY(r.top)),
         static_cast<int32_t>(mapX(r.right)), static_cast<int32_t>(mapY(r.bottom))};
  }
  const auto toMapX = [&](int64_t x) { return static_cast<int32_t>(x * ink.InkWidth / BoardWidth); };
  const auto toMapY = [&](int64_t y) { return static_cast<int32_t>(y * ink.InkHeight / BoardHeight); };
  r = {toMapX(r.left), toMapY(r.top), toMapX(r.right), toMapY(r.bottom)};
  if (r.right == r.left) r.right = Saturated(int64_t{r.left} + 1);
  if (r.bottom == r.top) r.bottom = Saturated(int64_t{r.top} + 1);
  ink.StrokeBounds = r;

  const int32_t coverage = PenKind(Tool) == kSolidRuledPenKind ? 3 : 1;
  // The last row and column of the map stay as they are.
  for (int32_t y = std::max(0, r.top); y < std::min(r.bottom, ink.InkHeight - 1); ++y)
    for (int32_t x = std::max(0, r.left); x < std::min(r.right, ink.InkWidth - 1); ++x) {
      const size_t at = static_cast<size_t>(y) * ink.InkWidth + x;
      map[at + ink.InkBufferSize] |= 1;
      map[at] = BlendInk(map[at], b, coverage);
    }
  // The rectangle is in map pixels: the repaint needs it in window pixels.
  InvalidateRect(InkBoxToWindow(r));
  JournalService().NotifyDrawLayerChanged(&r, Container != nullptr ? Container->pageIndex : 0, nullptr, 0);
}

void TKRExeDM::FinishEnclosingStroke(int32_t, int32_t, uint32_t time, bool cancelled, int32_t gap2) {
  // Points in half pixels of the map: the press (a window point, through the view when zoomed) and the
  // stroke's last point (a board point).
  const bool zoomed = IsZoomed() && Board->width() > 0 && Board->height() > 0;
  const int64_t boardPressX =
      zoomed ? ViewRect.left + int64_t{PressX} * ViewRect.Width() / Board->width() : PressX;
  const int64_t boardPressY =
      zoomed ? ViewRect.top + int64_t{PressY} * ViewRect.Height() / Board->height() : PressY;
  auto halfX = [&](int64_t x) {
    return BoardWidth > 0 ? static_cast<int32_t>(2 * x * ink.InkWidth / BoardWidth) : 0;
  };
  auto halfY = [&](int64_t y) {
    return BoardHeight > 0 ? static_cast<int32_t>(2 * y * ink.InkHeight / BoardHeight) : 0;
  };
  const int32_t pressX = halfX(boardPressX), pressY = halfY(boardPressY);
  const int32_t lastX = halfX(StrokeLastX), lastY = halfY(StrokeLastY);
  auto saveAndRestore = [&](bool close) {
    ink.MarkStraightStroke(close, pressX, pressY, lastX, lastY);
    if (MovedPastTap) IsStrokeStraight();
    ink.RestorePreviewRegion();
  };

  if (!MovedPastTap) {
    saveAndRestore(false);
    if (cancelled || time - PressTick > kTapFeedbackMs) return;
    ink.TakeInkSnapshot();
    StartFeedback(kTapFeedbackKind, PointerX, PointerY);
    return;
  }

  const double penWidth = ink.GetPenWidth(Tool);
  // The pen width in board pixels.
  const int32_t across = ink.InkWidth > 0 ? Round(penWidth * BoardWidth / ink.InkWidth) : 0;
  const TRect& bounds = ink.StrokeBounds;
  if (PenUsesAltMode()) {
    TRect r = bounds;
    if (ink.AxisLockVertical)
      r.left = r.right = PressX;
    else
      r.top = r.bottom = PressY;
    ink.BrushRadius =
        IsZoomed() && ViewRect.Width() > 0 ? penWidth * BoardWidth / ViewRect.Width() : penWidth;
    saveAndRestore(false);
    // A ruled stroke that never left its press point cuts nothing.
    if (r.left == r.right && r.top == r.bottom) return;
    ink.CutOutlineRect = ink.AxisLockVertical ? Grown(r, across, 0) : Grown(r, 0, across);
    ShellService().PostCommand(kCutAlongOutline, nullptr, kCutParameter);
    return;
  }

  const int64_t bw = int64_t{bounds.right} - bounds.left, bh = int64_t{bounds.bottom} - bounds.top;
  if (gap2 < kClosingGapSq && 4.0 * gap2 < static_cast<double>(bw) * bw + static_cast<double>(bh) * bh) {
    saveAndRestore(true);
    uint8_t* mask = ink.CutOutlineMask.get();
    if (mask != nullptr && ink.CutOutlineWidth == ink.InkWidth && ink.CutOutlineHeight == ink.InkHeight) {
      const int32_t x = bounds.left <= 0 ? ink.InkWidth - 1 : 0;
      const int32_t y = bounds.top <= 0 ? ink.InkHeight - 1 : 0;
      FillMaskSpan(mask, x, y);
      const size_t bytes = static_cast<size_t>(ink.InkWidth) * ink.InkHeight;
      for (size_t i = 0; i < bytes; ++i) mask[i] = (mask[i] & kOutside) == kOutside ? kOutside : kInside;
    }
    ink.CutOutlineRect = Grown(bounds, across, across);
    ShellService().PostCommand(kCutAlongOutline, nullptr, kCutParameter);
    return;
  }

  saveAndRestore(false);
  ink.CutOutlineRect = bounds;
  ShellService().PostCommand(kCutRectangle, nullptr, kCutParameter);
}

void TKRExeDM::InvalidateStrokeRect(const TRect& rect) {
  if (ink.InkWidth <= 0 || ink.InkHeight <= 0) return;
  int32_t mx = Round(8.0 * BoardWidth / ink.InkWidth + 2);
  int32_t my = Round(8.0 * BoardHeight / ink.InkHeight + 2);
  if (IsZoomed() && ViewRect.Width() > 0) {
    const int32_t z = Board->width() / ViewRect.Width();
    mx *= 1 + z;
    my *= 1 + z;
  }
  const TRect grown = Grown(rect, mx, my);
  InvalidateRect(grown.left, grown.top, grown.right, grown.bottom);
}

void TKRExeDM::DrawInkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t inkByte, int32_t width) {
  LineInk = inkByte;
  LineWidth = width;
  ink.InkDirty = true;
  const int32_t w = ink.InkWidth, h = ink.InkHeight;
  if (w <= 0 || h <= 0) return;

  uint8_t* target = ink.ActiveInkMap;
  bool markChanges = true;
  if (RunService().ScriptDrawsOnRunBoard()) {
    // The run board's map must have the active map's size, or the dabs would step outside it.
    if (Container != nullptr && (!ink.OtherInkMap || ink.OtherInkWidth != w || ink.OtherInkHeight != h))
      ink.GetObjectInkMap(*Container, w, h, Container->pageIndex);
    target = ink.OtherInkMap && ink.OtherInkWidth == w && ink.OtherInkHeight == h ? ink.OtherInkMap.get()
                                                                                  : nullptr;
    markChanges = false;
  }
  if (target == nullptr) return;

  // The line's own brush; the stroke's brush is left as it was.
  const double r = width * 0.5;
  const auto saved = std::make_tuple(ink.BrushRadius, ink.BrushReach, ink.BrushOuterSq, ink.BrushInnerSq,
                                     ink.BrushEdgeSq, ink.StrokeInk, ink.StrokeBlendInk);
  const bool erase = inkByte < 0;
  ink.BrushRadius = r;
  ink.BrushReach = Round(r + 2);
  ink.BrushOuterSq = r * r;
  ink.BrushInnerSq = (r - 1) * (r - 1);
  ink.BrushEdgeSq = (r - 0.5) * (r - 0.5);
  ink.StrokeInk = erase ? 0 : inkByte & 0xFF;
  ink.StrokeBlendInk = static_cast<uint8_t>(ink.StrokeInk);

  // Far-away end points are brought to the map (with a dab's reach around it) before the walk, so that
  // the walk stays as long as the map is wide.
  const double margin = 2.0 * std::max(0, ink.BrushReach) + 2;
  double ax = x0, ay = y0, bx = x1, by = y1;
  const double hiX = 2.0 * w + margin, hiY = 2.0 * h + margin;
  const bool inside = ax >= -margin && ax <= hiX && bx >= -margin && bx <= hiX && ay >= -margin &&
                      ay <= hiY && by >= -margin && by <= hiY;
  if (inside || ClipSegment(ax, ay, bx, by, -margin, -margin, hiX, hiY))
    ink.DrawDiscLine(target, markChanges, erase, Round(ax), Round(ay), Round(bx), Round(by));
  std::tie(ink.BrushRadius, ink.BrushReach, ink.BrushOuterSq, ink.BrushInnerSq, ink.BrushEdgeSq,
           ink.StrokeInk, ink.StrokeBlendInk) = saved;

  // The line's box in map pixels, and grown by the dab's reach, in board pixels.
  const int64_t grow = Round(width * 0.5 + 2);
  const int64_t left = std::min<int64_t>(x0, x1) / 2, right = std::max<int64_t>(x0, x1) / 2 + 1;
  const int64_t top = std::min<int64_t>(y0, y1) / 2, bottom = std::max<int64_t>(y0, y1) / 2 + 1;
  const auto clampBoard = [](int64_t v, int64_t hi) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -1, hi + 1));
  };
  const int64_t gx = grow * BoardWidth / w + 2, gy = grow * BoardHeight / h + 2;
  const TRect board{clampBoard(left * BoardWidth / w - gx, BoardWidth),
                    clampBoard(top * BoardHeight / h - gy, BoardHeight),
                    clampBoard(right * BoardWidth / w + gx, BoardWidth),
                    clampBoard(bottom * BoardHeight / h + gy, BoardHeight)};
  const TRect window = ViewToImageRect(board.left, board.top, board.right, board.bottom, false);
  InvalidateRect(window.left, window.top, window.right, window.bottom);

  const int64_t pending = grow / 2 + 2;
  const auto clampMap = [](int64_t v, int32_t hi) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, hi));
  };
  const TRect line{clampMap(left - pending, w), clampMap(top - pending, h), clampMap(right + pending, w),
                   clampMap(bottom + pending, h)};
  TRect& p = ink.SnapshotPendingRect;
  p = p.left == p.right ? line
                        : TRect{std::min(p.left, line.left), std::min(p.top, line.top),
                                std::max(p.right, line.right), std::max(p.bottom, line.bottom)};
}

}  // namespace quillory

/*
 * Draws an anti-aliased pen stroke pixel by pixel: each plot works out how far along and across
 * the current line or arc a pixel lies, turns that into a coverage of up to 255, and writes the
 * pen colour or a brush pixel at that strength. SetSegment has to load an element first, because
 * the plots read the geometry and join lines it leaves in the fields. An arc is plotted piece by
 * piece, and the fields of the current piece must be set as well.
 */
#include "parts/Lineimage.h"

#include <cmath>

#include "core/Mathutil.h"
#include "parts/Figuredraw.h"

namespace quillory {
namespace {

// Joins flatter than these angles are cut square across the line instead.
constexpr double kFlatJoin = kPi / 100;
constexpr double kSharpStartJoin = 3.1101767270538954;  // 0.99 pi
constexpr double kSharpEndJoin = 3.078760800517997;     // 0.98 pi

// An angle difference brought into [-pi, pi] by one step of 2 pi.
double WrapOnce(double d) {
  // One step is enough only for differences within 3 pi either way.
  if (d > kPi) return d - 2 * kPi;
  if (d < -kPi) return d + 2 * kPi;
  return d;
}

// The mitre line between a line segment at `dir` and its neighbour at `other`.
double LineJoin(double other, double dir, double sharpLimit) {
  // The angle is relative to the segment's own direction, pi/2 being a square cut. A turn of pi/2
  // gives 3 pi/4 at the end of one segment and pi/4 at the start of the next: the same line in the
  // picture. Near a reversal the cut would run along the stroke, hence the limits.
  const double j = WrapOnce(other - dir) / 2 + kPi / 2;
  return j <= kFlatJoin || j >= sharpLimit ? kPi / 2 : j;
}

bool NearPoint(int32_t x, int32_t y, double px, double py, double radius) {
  const double dx = x - px, dy = y - py;
  return std::sqrt(dx * dx + dy * dy) <= radius;
}

}  // namespace

// Without a pen the type becomes -1, which SetSegment counts among the round-capped types.
TLineImage::TLineImage(LinePen pen, int32_t elementCount, bool closed)
    : stampWidth(pen.stampWidth),
      stampHeight(pen.stampHeight),
      halfHeight(pen.stampHeight * 0.5),
      joinRadius(pen.stampHeight * 0.8),
      colour(pen.colour),
      penType(pen.hasPen ? pen.type : -1),
      elementCount(elementCount),
      brush(std::move(pen.brush)),
      closed(closed) {}

void TLineImage::SetSegment(std::span<const FigureDrawRecord> r, int32_t i) {
  const FigureDrawRecord& rec = r[i];
  roundCaps = penType == -1 || penType == 0 || penType == 2;
  // The record before is read, so i must be at least 1. Element 1 of an open figure has no
  // neighbour before it; in a closed one it joins r[0].
  const bool startJoined = (closed ? i > 0 : i > 1) && r[i - 1].type != 0;
  length = rec.length;
  phase = rec.startLength;
  if (rec.type == 2) {
    arcFlipped = rec.arcFlipped;
    // An arc takes two records, and its end point is in the second; the element after it is
    // therefore at i + 2.
    startX = r[i - 1].tx, startY = r[i - 1].ty;
    endX = r[i + 1].tx, endY = r[i + 1].ty;
    startJoin = endJoin = 1;
    if (startJoined) {
      const double a = r[i - 1].outDir;
      // For arcs the join angle is absolute, since ArcKeeps tests it against picture coordinates;
      // for lines it is relative to the segment.
      const double j = a + WrapOnce(r[i - 1].inDir - a) / 2 - kPi / 2;
      startJoinCos = std::cos(j), startJoinSin = std::sin(j);
    } else {
      startJoin = 0;
    }
    const FigureDrawRecord* after = nullptr;
    if (i < elementCount - 2 && r[i + 2].type != 0)
      after = &r[i + 1];
    else if (i == elementCount - 2 && closed)
      after = &r[0];
    if (after != nullptr) {
      const double a = after->outDir;
      const double j = a - WrapOnce(a - after->inDir) / 2 + kPi / 2;
      endJoinCos = std::cos(j), endJoinSin = std::sin(j);
    } else {
      endJoin = 0;
    }
    return;
  }
  const double dir = rec.inDir;
  dirSin = std::sin(dir), dirCos = std::cos(dir);
  lineStartX = r[i - 1].tx, lineStartY = r[i - 1].ty;
  startAlong = dirCos * lineStartX + dirSin * lineStartY;
  startAcross = dirCos * lineStartY - dirSin * lineStartX;
  startJoin = endJoin = roundCaps ? 1 : 2;
  if (startJoined) {
    const double j = LineJoin(r[i - 1].inDir, dir, kSharpStartJoin);
    startJoinCos = std::cos(j), startJoinSin = std::sin(j);
  } else {
    startJoin = 0;
  }
  double j = 0;
  if (i < elementCount - 1 && r[i + 1].type != 0) {
    j = LineJoin(rec.outDir, dir, kSharpEndJoin);
  } else if (i == elementCount - 1 && closed) {
    j = LineJoin(r[0].outDir, dir, kSharpStartJoin);
  } else {
    // The end join's cosine and sine keep their old values here; endJoin = 0 stops LineCoverage
    // from using them.
    endJoin = 0;
    return;
  }
  endJoinCos = std::cos(j), endJoinSin = std::sin(j);
}

bool TLineImage::Coverage(double along, double across, double h, int32_t& a, int32_t& row) const {
  a = 255;
  row = static_cast<int32_t>(h);
  // Edges fade over one pixel: h = -0.25 gives 191 in row 0, and with a stamp height of 4, h = 3.5
  // gives 127 in row 3.
  if (h < 0) {
    a = static_cast<int32_t>((h + 1) * 255);
    row = 0;
  } else if (h > stampHeight - 1) {
    a = static_cast<int32_t>((stampHeight - h) * 255);
    row = stampHeight - 1;
  }
  // Caps: past either end the line fades out, round over half a stroke or square over one pixel.
  double past = 0;
  bool joined = false;
  if (along < 0) {
    past = -along, joined = startJoin != 0;
  } else if (along > length) {
    past = along - length, joined = endJoin != 0;
  }
  if (past > 0) {
    // Round ends fade at joins too, filling the outer corner; a joined end without round caps
    // needs no fade, as the join line has already cut it.
    if (roundCaps) {
      const double d = FastSqrt(past * past + across * across);
      const double w = drawStrokeHeight / 2;
      if (d > w + 1) return false;
      if (d > w) a = static_cast<int32_t>((1 - (d - w)) * a);
    } else if (!joined) {
      if (past > 1) return false;
      a = static_cast<int32_t>(a * (1 - past));
    }
  }
  return a >= 1;
}

bool TLineImage::LineCoverage(int32_t x, int32_t y, int32_t& a, int32_t& row, double& along) const {
  const double g = dirCos * x + dirSin * y - startAlong;
  const double e = -dirSin * x + dirCos * y - startAcross;
  const double h = upright ? halfHeight + e : halfHeight - e;
  // Written so that a position that is not a number (a damaged element) covers nothing.
  if (!(h > -1 && h < stampHeight)) return false;
  // For a square cut (angle pi/2) this rejects g < -0.01. The tolerance lets both neighbours keep
  // pixels on the join line, so no gap opens.
  if (startJoin && -startJoinSin * g + startJoinCos * e > 0.01) return false;
  if (endJoin && -endJoinSin * (g - length) + endJoinCos * e < -0.01) return false;
  along = g;
  return Coverage(g, e, h, a, row);
}

bool TLineImage::ArcKeeps(int32_t x, int32_t y, double l) const {
  // The join line is endless, so the radius keeps out pixels that lie on its right side but far
  // from the joint.
  if (l < 0 && startJoin)
    return -startJoinSin * (x - startX) + startJoinCos * (y - startY) >= 0.01 &&
           NearPoint(x, y, startX, startY, joinRadius);
  if (l > length && endJoin)
    return -endJoinSin * (x - endX) + endJoinCos * (y - endY) >= -0.01 &&
           NearPoint(x, y, endX, endY, joinRadius);
  // The first piece also takes positions before the arc and the last one those after it, for the
  // caps; pieces between overlap slightly.
  return (pieceLength0 <= 0 && l <= pieceLength1 + 1) ||
         (pieceLength1 >= length - 1 && l >= pieceLength0 - 1) ||
         (pieceLength0 - 1 <= l && l <= pieceLength1 + 2);
}

bool TLineImage::ArcCoverage(int32_t x, int32_t y, int32_t& a, int32_t& row, double& along) const {
  const double dx = x - pieceCentreX, dy = y - pieceCentreY;
  const double dist = FastSqrt(dx * dx + dy * dy);
  const double f = arcFlipped ? pieceRadius - dist : dist - pieceRadius;
  const double h = f + halfHeight;
  if (!(h >= -1 && h <= stampHeight)) return false;
  double l = (pieceLength0 + pieceLength1) / 2;
  if (dist != 0) {
    // The pixel is moved radially onto the circle and projected on the chord; interpolating there
    // approximates arc length, closely only for pieces of small angle. At the centre no direction
    // exists, so the middle of the piece stands.
    const double q = (chordCos * dx + chordSin * dy) * pieceRadius / dist;
    l = pieceLength0 + (q - chordStart) / (chordEnd - chordStart) * (pieceLength1 - pieceLength0);
  }
  if (!ArcKeeps(x, y, l)) return false;
  along = l;
  return Coverage(l, f, h, a, row);
}

uint32_t TLineImage::BrushPixel(int32_t row, double along) const {
  // A brush smaller than the stamp (a pen too thin at this zoom) lends nothing outside its pixels.
  if (stampWidth <= 0 || row < 0 || row >= brush->height()) return 0;
  // The added multiple keeps moderately negative positions positive: at width 10, position -3
  // gives column 7.
  int64_t column =
      (static_cast<int64_t>(TruncToPixel(along + phase)) + int64_t{stampWidth} * 65536) % stampWidth;
  if (column < 0) column += stampWidth;
  if (column >= brush->width()) return 0;
  return brush->Row(row)[column];
}

void TLineImage::Write(int32_t x, int32_t y, int32_t a, uint32_t source) {
  // The pixel must lie inside the target's place rectangle. A source with alpha 0, such as
  // BrushPixel's 0, changes nothing.
  const uint32_t alpha = static_cast<uint32_t>(a) * (source >> 24) / 255;
  const TRect& place = target->placeRect();
  uint32_t& pixel = target->Row(y - place.top)[x - place.left];
  if ((pixel >> 24) < alpha) pixel |= (alpha << 24) | (source & 0xFFFFFF);
}

void TLineImage::Plot(int32_t x, int32_t y, bool arc, bool withBrush) {
  // Counts rejected pixels too.
  ++evaluated;
  int32_t a = 0, row = 0;
  double along = 0;
  if (arc ? ArcCoverage(x, y, a, row, along) : LineCoverage(x, y, a, row, along))
    Write(x, y, a, withBrush ? BrushPixel(row, along) : colour);
}

void TLineImage::PlotLine(int32_t x, int32_t y) { Plot(x, y, false, false); }
void TLineImage::PlotLineBrush(int32_t x, int32_t y) { Plot(x, y, false, true); }
void TLineImage::PlotArc(int32_t x, int32_t y) { Plot(x, y, true, false); }
void TLineImage::PlotArcBrush(int32_t x, int32_t y) { Plot(x, y, true, true); }

}  // namespace quillory

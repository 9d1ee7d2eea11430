#include "parts/Figuredraw.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Mathutil.h"
#include "parts/Figureobj.h"
#include "parts/Lineimage.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"

namespace quillory {
namespace {

constexpr double kTwoPi = 2 * kPi;
// An arc whose two sides turn by no more than 5 degrees is drawn as a line.
constexpr double kStraightArc = 0.0872664626;
// A sweep above 2 pi - 0.5 counts as a nearly full circle in the fill.
constexpr double kNearlyFullSweep = 5.783185307179586;
// Stands in for a used or missing crossing of a row.
constexpr double kNoCrossing = 1e7;
constexpr int32_t kPixelLimit = 1 << 29;

PointD Forward(const Affine& m, double x, double y) { return {m.X(x, y), m.Y(x, y)}; }

double Distance(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

double ZeroToTwoPi(double a) { return a < 0 ? a + kTwoPi : a; }

// The row y lies in (min, max] of the two ends.
bool CrossesRow(double y0, double y1, double y) { return (y0 < y && y <= y1) || (y1 < y && y <= y0); }

// The arc record i (0 < i < elementCount - 1): its side, centre, angles and the tangents it gives its
// neighbours; returns its target length.
double PrepareArc(std::span<FigureDrawRecord> r, int32_t i, const Affine& m) {
  FigureDrawRecord& prev = r[i - 1];
  FigureDrawRecord& arc = r[i];
  FigureDrawRecord& next = r[i + 1];
  const double a = SafeArcTan2(next.ty - prev.ty, next.tx - prev.tx);
  arc.arcSide = (arc.tx - prev.tx) * -std::sin(a) + (arc.ty - prev.ty) * std::cos(a) <= 0 ? -1 : 1;
  arc.arcFlipped = arc.arcSide == -1;
  double cx = 0, cy = 0;
  RoundCornerCenter({prev.x, prev.y}, {arc.x, arc.y}, {next.x, next.y}, cx, cy);
  const double radius = SafeHypot(arc.x - cx, arc.y - cy);
  double a1 = ZeroToTwoPi(SafeArcTan2(arc.y - cy, arc.x - cx));
  const double a0 = ZeroToTwoPi(SafeArcTan2(prev.y - cy, prev.x - cx));
  double a2 = ZeroToTwoPi(SafeArcTan2(next.y - cy, next.x - cx));
  if (a2 < a0) a2 += kTwoPi;
  if (a1 < a0) a1 += kTwoPi;
  if (a2 < a1) a2 -= kTwoPi;
  arc.inDir = a0;
  arc.outDir = a2;
  arc.radius = radius;
  const PointD ct = Forward(m, cx, cy);
  const double e0 = SafeArcTan2(prev.ty - ct.y, prev.tx - ct.x);
  const double e2 = SafeArcTan2(next.ty - ct.y, next.tx - ct.x);
  const double turn = arc.arcFlipped ? kPi / 2 : -kPi / 2;
  prev.outDir = e0 + turn;
  next.inDir = e2 + turn;
  arc.tx = cx;
  arc.ty = cy;
  // The arc's length is sampled in part coordinates and mapped, so an ellipse arc measures as one.
  const double step = (a2 - a0) / 32;
  const auto mapped = [&](double phi) {
    const double x = radius * std::cos(phi), y = radius * std::sin(phi);
    return PointD{m.a * x + m.b * y, m.d * x + m.e * y};
  };
  PointD p = mapped(a0);
  double sum = 0;
  for (int32_t k = 1; k <= 32; ++k) {
    const PointD q = mapped(a0 + k * step);
    sum += Distance(q.x - p.x, q.y - p.y);
    p = q;
  }
  return sum;
}

// The crossings of an arc record with the row Y (step 2 of the fill for arcs).
void ArcCrossings(std::span<const FigureDrawRecord> r, int32_t i, const DrawTransform& t, const TRect& place,
                  double row, std::vector<double>& out) {
  const FigureDrawRecord& arc = r[i];
  const FigureDrawRecord& A = r[i - 1];
  const FigureDrawRecord& B = r[i + 1];
  const double cx = arc.tx, cy = arc.ty, radius = arc.radius;
  const PointD q0 = Forward(t.toLocal, place.left, row);
  const PointD q1 = Forward(t.toLocal, place.left + place.Width(), row);
  const double phi = SafeArcTan2(q1.y - q0.y, q1.x - q0.x);
  const double cphi = std::cos(phi), sphi = std::sin(phi);
  const double u = (cx - q0.x) * cphi + (cy - q0.y) * sphi;
  const double v = (cx - q0.x) * -sphi + (cy - q0.y) * cphi;
  if (std::fabs(v) > radius + 0.01) return;
  const double k = std::fabs(v) < radius ? SafeSqrt(radius * radius - v * v) : 0;
  const PointD pm{q0.x + (u - k) * cphi, q0.y + (u - k) * sphi};
  const PointD pp{q0.x + (u + k) * cphi, q0.y + (u + k) * sphi};
  PointD xm = Forward(t.toTarget, pm.x, pm.y);
  PointD xp = Forward(t.toTarget, pp.x, pp.y);
  const double psi = SafeArcTan2(B.ty - A.ty, B.tx - A.tx);
  const double spsi = std::sin(psi), cpsi = std::cos(psi);
  const auto side = [&](const PointD& p) {
    return arc.arcSide * ((p.x - A.tx) * -spsi + (p.y - A.ty) * cpsi);
  };
  if (CrossesRow(A.ty, B.ty, row)) {
    if (side(xm) < -0.001) {
      out.push_back(xp.x);
    } else if (side(xp) < -0.001) {
      out.push_back(xm.x);
    } else {
      const auto gap = [](double angle, double to) {
        return std::fabs(std::fmod(angle - to + 7 * kPi, kTwoPi) - kPi);
      };
      const double am = SafeArcTan2(pm.y - cy, pm.x - cx), ap = SafeArcTan2(pp.y - cy, pp.x - cx);
      const double mEnd = gap(am, arc.outDir), mStart = gap(am, arc.inDir);
      const double pEnd = gap(ap, arc.outDir), pStart = gap(ap, arc.inDir);
      if ((mEnd < std::min(mStart, pStart) || pStart < mStart) && !(pEnd < std::min({mEnd, mStart, pStart})))
        std::swap(xm, xp);
      out.push_back(std::fabs(B.ty - row) <= std::fabs(A.ty - row) ? xm.x : xp.x);
    }
    return;
  }
  bool both = false;
  if (std::fabs(A.ty - B.ty) >= 0.5) {
    both = side(xm) > -0.01 && side(xp) > -0.01;
  } else if (std::fabs(arc.inDir - arc.outDir) <= kNearlyFullSweep) {
    const double ya = t.toTarget.Y(arc.x, arc.y);
    both = A.ty <= ya ? A.ty < row : row <= A.ty;
  } else {
    both = true;
  }
  if (both) {
    out.push_back(xm.x);
    out.push_back(xp.x);
  }
}

// Sets the mask bytes between each pair of crossings in ascending order; an odd last crossing pairs with
// the stand-in and so fills to the right edge. True when a byte was set.
bool FillRowPairs(std::vector<double>& xs, const TRect& place, uint8_t* row) {
  // A NaN crossing (from a damaged figure) cannot be ordered; it counts as missing.
  for (double& x : xs)
    if (std::isnan(x)) x = kNoCrossing;
  std::sort(xs.begin(), xs.end());
  const int32_t w = place.Width();
  bool filled = false;
  for (size_t i = 0; i < xs.size(); i += 2) {
    double xa = xs[i] - place.left;
    double xb = (i + 1 < xs.size() ? xs[i + 1] : kNoCrossing) - place.left;
    if (xa < 0) xa = 0;
    if (!(xa < w && xb >= 0)) continue;
    if (xb >= w) xb = w - 1;
    const int32_t c0 = static_cast<int32_t>(std::ceil(xa)), c1 = static_cast<int32_t>(std::floor(xb));
    if (c0 > c1) continue;
    std::fill(row + c0, row + c1 + 1, uint8_t{255});
    filled = true;
  }
  return filled;
}

// The smallest rectangle holding both; an empty one adds nothing.
TRect Join(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// The piece's box within the target; it joins the stroke's written box.
TRect PieceClip(TLineImage& line, const TRect& box) {
  const TRect clip = Intersect(box, line.target->placeRect());
  line.written = Join(line.written, clip);
  return clip;
}

// Line pieces: the pixels of the previous piece's box are done already.
void StampLinePiece(TLineImage& line, TRect& last, const TRect& box) {
  const TRect clip = PieceClip(line, box);
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    const bool rowInLast = y >= last.top && y < last.bottom;
    for (int32_t x = clip.left; x < clip.right; ++x) {
      if (rowInLast && x >= last.left && x < last.right) {
        x = last.right - 1;
        continue;
      }
      if (line.HasBrush())
        line.PlotLineBrush(x, y);
      else
        line.PlotLine(x, y);
    }
  }
  last = box;
}

// The columns [left, right] of one row that may hold pixels of an arc piece.
struct RowSpan {
  int32_t left = 0, right = -1;
};

// The pixels (x, y) with nx * x + ny * y >= k.
struct HalfPlane {
  double nx = 0, ny = 0, k = 0;
};

// Where on the rows an arc piece can keep pixels, so that a wide stroke does not evaluate the whole box
// of every piece. A pixel is kept only if its position along the piece falls in the piece's own stretch,
// within its caps, or in a join (then also on the join's side of the end and near it); and only if it
// lies within the stroke's reach of the piece circle. The position along follows the cosine of the angle
// between the pixel's offset from the piece centre and the chord, so each allowed stretch is two wedges
// around the centre, each the meet of two half-planes. Every bound is widened past the rounding of the
// table square root (exact from 16 pixels out, so all nearer pixels are taken) and by a pixel besides.
class ArcPieceRows {
 public:
  ArcPieceRows(const TLineImage& line, const TRect& clip) : clip_(clip) {
    cx_ = line.pieceCentreX, cy_ = line.pieceCentreY;
    const double radius = line.pieceRadius;
    const double l0 = line.pieceLength0, l1 = line.pieceLength1, length = line.length;
    const double dl = l1 - l0, dq = line.chordEnd - line.chordStart;
    const double reach = std::max(line.stampHeight - line.halfHeight, line.halfHeight + 1) + 2;
    outer_ = radius + reach;
    const double numbers[] = {cx_,
                              cy_,
                              outer_,
                              dl,
                              dq,
                              length,
                              line.chordStart,
                              line.chordSin,
                              line.chordCos,
                              line.drawStrokeHeight,
                              line.joinRadius,
                              line.startX,
                              line.startY,
                              line.endX,
                              line.endY,
                              line.startJoinCos,
                              line.startJoinSin,
                              line.endJoinCos,
                              line.endJoinSin};
    for (const double v : numbers)
      if (!std::isfinite(v)) return;
    if (radius < 1 || dl == 0 || dq == 0) return;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Past an end without a join only the cap is drawn: half a stroke round (a pixel more for the table
    // square root), a pixel square; a round cap also bounds a join.
    const double cap = line.roundCaps ? std::max(0.0, line.drawStrokeHeight / 2 + 2) : 1;
    // The cosine at position l along the piece; -inf and +inf stand for the ends of the line.
    const auto cosineAt = [&](double l) {
      if (std::isinf(l)) return (l > 0) == (dl * dq > 0) ? kInf : -kInf;
      return (line.chordStart + (l - l0) * dq / dl) / radius;
    };
    const auto addStretch = [&](double from, double to, const HalfPlane* side, PointD near) {
      if (!(from <= to)) return;
      double c0 = cosineAt(from - 0.5), c1 = cosineAt(to + 0.5);
      if (c0 > c1) std::swap(c0, c1);
      AddCosines(c0, c1, line.chordCos, line.chordSin, side, near, line.joinRadius);
    };
    double from = l0 <= 0 ? -kInf : l0 - 1, to = l1 >= length - 1 ? kInf : l1 + 2;
    from = std::max(from, line.startJoin ? 0 : -cap);
    to = std::min(to, line.endJoin ? length : length + cap);
    addStretch(from, to, nullptr, {});
    if (line.startJoin) {
      const HalfPlane side{-line.startJoinSin, line.startJoinCos,
                           0.01 - line.startJoinSin * line.startX + line.startJoinCos * line.startY - 1};
      addStretch(line.roundCaps ? -cap : -kInf, 0, &side, {line.startX, line.startY});
    }
    if (line.endJoin) {
      const HalfPlane side{-line.endJoinSin, line.endJoinCos,
                           -0.01 - line.endJoinSin * line.endX + line.endJoinCos * line.endY - 1};
      addStretch(length, line.roundCaps ? length + cap : kInf, &side, {line.endX, line.endY});
    }
    bounded_ = true;
  }

  // The sorted, disjoint spans of row y (within the clip).
  void Spans(int32_t y, std::vector<RowSpan>& out) const {
    out.clear();
    if (!bounded_) {
      out.push_back({clip_.left, clip_.right - 1});
      return;
    }
    double diskLeft = clip_.left, diskRight = clip_.right - 1;
    if (!WithinDisk(y, cx_, cy_, outer_, diskLeft, diskRight)) return;
    const auto add = [&](double left, double right) {
      left = std::max(left, diskLeft), right = std::min(right, diskRight);
      if (left <= right) out.push_back({static_cast<int32_t>(left), static_cast<int32_t>(right)});
    };
    if (std::fabs(y - cy_) <= kNear) add(std::floor(cx_ - kNear), std::ceil(cx_ + kNear));
    for (const Region& r : regions_) {
      double left = diskLeft, right = diskRight;
      if (r.joined && !WithinDisk(y, r.near.x, r.near.y, r.nearRadius, left, right)) continue;
      for (const HalfPlane& h : r.sides) WithinHalfPlane(y, h, left, right);
      if (r.joined) WithinHalfPlane(y, r.side, left, right);
      add(left, right);
    }
    std::sort(out.begin(), out.end(), [](const RowSpan& p, const RowSpan& q) { return p.left < q.left; });
    size_t n = 0;
    for (const RowSpan& s : out) {
      if (n > 0 && s.left <= out[n - 1].right + 1)
        out[n - 1].right = std::max(out[n - 1].right, s.right);
      else
        out[n++] = s;
    }
    out.resize(n);
  }

 private:
  // Pixels nearer the centre than this are taken whatever their angle.
  static constexpr double kNear = 17;
  // Widening of each cosine range, well past the table square root's error beyond kNear.
  static constexpr double kCosineSlack = 0.01;

  // A wedge (the meet of two half-planes through the centre), and for a join its side and nearness.
  struct Region {
    HalfPlane sides[2];
    bool joined = false;
    HalfPlane side;
    PointD near;
    double nearRadius = 0;
  };

  // Narrows [left, right] to the columns of row y within a pixel of the disk.
  static bool WithinDisk(int32_t y, double x0, double y0, double radius, double& left, double& right) {
    const double dy = y - y0, r = radius + 1;
    if (dy * dy > r * r) return false;
    const double half = std::sqrt(r * r - dy * dy) + 1;
    left = std::max(left, std::floor(x0 - half)), right = std::min(right, std::ceil(x0 + half));
    return left <= right;
  }

  // Narrows [left, right] to the columns of row y in the half-plane.
  static void WithinHalfPlane(int32_t y, const HalfPlane& h, double& left, double& right) {
    const double r = h.k - h.ny * y;
    if (std::fabs(h.nx) < 1e-9) {
      if (r > 2) left = 1, right = 0;
    } else if (h.nx > 0) {
      left = std::max(left, std::floor(r / h.nx) - 1);
    } else {
      right = std::min(right, std::ceil(r / h.nx) + 1);
    }
  }

  void AddCosines(double c0, double c1, double chordCos, double chordSin, const HalfPlane* side, PointD near,
                  double nearRadius) {
    c0 = std::max(-1.0, c0 - kCosineSlack), c1 = std::min(1.0, c1 + kCosineSlack);
    if (!(c0 <= c1)) return;
    const double t1 = std::acos(c1), t2 = std::acos(c0);
    const auto dir = [&](double t) {
      return PointD{chordCos * std::cos(t) - chordSin * std::sin(t),
                    chordSin * std::cos(t) + chordCos * std::sin(t)};
    };
    // The wedge turning from `from` to `to` (less than half a turn): cross(from, p - c) >= 0 and
    // cross(p - c, to) >= 0, each to a pixel.
    const auto wedge = [&](PointD from, PointD to) {
      Region r;
      r.sides[0] = {-from.y, from.x, -1 - from.y * cx_ + from.x * cy_};
      r.sides[1] = {to.y, -to.x, -1 + to.y * cx_ - to.x * cy_};
      if (side != nullptr) {
        r.joined = true;
        r.side = *side;
        r.near = near;
        r.nearRadius = nearRadius;
      }
      regions_.push_back(r);
    };
    wedge(dir(t1), dir(t2));
    wedge(dir(-t2), dir(-t1));
  }

  TRect clip_;
  double cx_ = 0, cy_ = 0, outer_ = 0;
  bool bounded_ = false;
  std::vector<Region> regions_;
};

// Arc pieces: on a piece circle much smaller than its distance from the arc's centre, the pixels nearer
// the arc's centre than the piece centre cannot be covered and are skipped.
void StampArcPiece(TLineImage& line, TRect& last, const TRect& box, PointD centre) {
  const TRect clip = PieceClip(line, box);
  const double dx = line.pieceCentreX - centre.x, dy = line.pieceCentreY - centre.y;
  const double d2 = dx * dx + dy * dy;
  const bool skipInner = d2 / 9 > line.pieceRadius * line.pieceRadius;
  const double inner = std::trunc(d2);
  const int64_t cx = TruncToPixel(centre.x), cy = TruncToPixel(centre.y);
  const auto plot = [&](int32_t x, int32_t y) {
    if (skipInner) {
      const int64_t ex = x - cx, ey = y - cy;
      if (static_cast<double>(ex * ex + ey * ey) < inner) return;
    }
    if (line.HasBrush())
      line.PlotArcBrush(x, y);
    else
      line.PlotArc(x, y);
  };
  if (line.wholeBoxes) {
    for (int32_t y = clip.top; y < clip.bottom; ++y)
      for (int32_t x = clip.left; x < clip.right; ++x) plot(x, y);
  } else if (!clip.IsEmpty()) {
    // A pixel already opaque keeps its value whatever the piece covers, so it is not worked out again.
    const ArcPieceRows rows(line, clip);
    const TRect& place = line.target->placeRect();
    std::vector<RowSpan> spans;
    for (int32_t y = clip.top; y < clip.bottom; ++y) {
      rows.Spans(y, spans);
      const uint32_t* pixels = line.target->Row(y - place.top);
      for (const RowSpan& s : spans)
        for (int32_t x = s.left; x <= s.right; ++x)
          if ((pixels[x - place.left] >> 24) != 255) plot(x, y);
    }
  }
  last = box;
}

// The box spanning two integer points, widened by `margin` on every side.
TRect PieceBox(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t margin) {
  const auto clamp = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return {clamp(std::min(x0, x1) - margin), clamp(std::min(y0, y1) - margin),
          clamp(std::max(x0, x1) + margin), clamp(std::max(y0, y1) + margin)};
}

void StrokeLine(TLineImage& line, TRect& last, std::span<const FigureDrawRecord> r, int32_t i, int64_t m,
                int64_t endMargin) {
  const int64_t x0 = TruncToPixel(r[i - 1].tx), y0 = TruncToPixel(r[i - 1].ty);
  const int64_t x16 = TruncToPixel(r[i].tx), y16 = TruncToPixel(r[i].ty);
  int64_t px = x0, py = y0;
  for (int64_t k = 1; k <= 16; ++k) {
    const int64_t qx = (k * x16 + (16 - k) * x0) / 16, qy = (k * y16 + (16 - k) * y0) / 16;
    StampLinePiece(line, last, PieceBox(px, py, qx, qy, k == 1 || k == 16 ? endMargin : m));
    px = qx, py = qy;
  }
}

void StrokeArc(TLineImage& line, TRect& last, const FigureDrawRecord& arc, const Affine& t, int64_t m,
               int64_t endMargin) {
  const double cx = arc.tx, cy = arc.ty, radius = arc.radius, a0 = arc.inDir;
  const double s = (arc.outDir - a0) / 32;
  const auto at = [&](double angle) {
    return Forward(t, cx + radius * std::cos(angle), cy + radius * std::sin(angle));
  };
  const PointD ct = Forward(t, cx, cy);
  PointD ps = at(a0);
  double along = 0;
  for (int32_t k = 1; k <= 32; ++k) {
    const PointD pm = at(a0 + (k - 0.5) * s);
    const PointD pe = at(a0 + k * s);
    line.pieceX0 = ps.x, line.pieceY0 = ps.y, line.pieceX1 = pe.x, line.pieceY1 = pe.y;
    line.pieceLength0 = along;
    line.pieceLength1 = along + Distance(pe.x - ps.x, pe.y - ps.y);
    RoundCornerCenter(ps, pm, pe, line.pieceCentreX, line.pieceCentreY);
    line.pieceRadius = Distance(pm.x - line.pieceCentreX, pm.y - line.pieceCentreY);
    const double chi = std::atan2(pe.y - ps.y, pe.x - ps.x);
    line.chordSin = std::sin(chi);
    line.chordCos = std::cos(chi);
    line.chordStart = (ps.x - line.pieceCentreX) * line.chordCos + (ps.y - line.pieceCentreY) * line.chordSin;
    line.chordEnd = (pe.x - line.pieceCentreX) * line.chordCos + (pe.y - line.pieceCentreY) * line.chordSin;
    StampArcPiece(line, last,
                  PieceBox(TruncToPixel(ps.x), TruncToPixel(ps.y), TruncToPixel(pe.x), TruncToPixel(pe.y),
                           k == 1 || k == 32 ? endMargin : m),
                  ct);
    ps = pe;
    along = line.pieceLength1;
  }
}

}  // namespace

int32_t TruncToPixel(double v) {
  if (std::isnan(v)) return 0;
  if (v >= kPixelLimit) return kPixelLimit;
  if (v <= -kPixelLimit) return -kPixelLimit;
  return static_cast<int32_t>(v);
}

void MapDrawRecords(std::span<FigureDrawRecord> records, int32_t elementCount, const Affine& toTarget) {
  for (int32_t i = 0; i < elementCount; ++i) {
    FigureDrawRecord& rec = records[i];
    rec.tx = toTarget.X(rec.x, rec.y);
    rec.ty = toTarget.Y(rec.x, rec.y);
    if (rec.type == 2 && (i == 0 || i == elementCount - 1 || records[i - 1].type == 2)) rec.type = 1;
  }
}

FigurePath PrepareDrawRecords(std::span<FigureDrawRecord> r, int32_t elementCount, const Affine& toTarget,
                              double drawStrokeHeight) {
  FigurePath path{elementCount, elementCount, 0, false};
  for (int32_t i = 1; i < elementCount - 1; ++i) {
    if (r[i].type != 2) continue;
    const double d1 = SafeArcTan2(r[i].ty - r[i - 1].ty, r[i].tx - r[i - 1].tx);
    const double d2 = SafeArcTan2(r[i + 1].ty - r[i].ty, r[i + 1].tx - r[i].tx);
    if (std::fabs(d2 - d1) <= kStraightArc) r[i].type = 1;
  }
  if (elementCount == 1) {
    r[1] = r[0];
    path.drawCount = 2;
  }
  double total = 0;
  for (int32_t i = 0; i < path.drawCount; ++i) {
    FigureDrawRecord& rec = r[i];
    if (i == 0) {
      rec.length = 0;
      rec.startLength = 0;
    } else if (rec.type == 2 && i < elementCount - 1) {
      rec.length = PrepareArc(r, i, toTarget);
      rec.startLength = total;
      total += 1.01 * rec.length;
      ++i;
    } else {
      const double dx = rec.tx - r[i - 1].tx, dy = rec.ty - r[i - 1].ty;
      rec.length = SafeSqrt(dx * dx + dy * dy);
      rec.startLength = total;
      const double d = rec.length == 0 ? 0 : SafeArcTan2(dy, dx);
      r[i - 1].outDir = d;
      rec.inDir = d;
      total += rec.length;
    }
  }
  path.totalLength = total;
  FigureDrawRecord& first = r[0];
  FigureDrawRecord& last = r[path.drawCount - 1];
  const double dx = first.tx - last.tx, dy = first.ty - last.ty;
  path.closed = SafeSqrt(dx * dx + dy * dy) < drawStrokeHeight / 4;
  if (path.closed) {
    first.inDir = last.inDir;
    last.outDir = last.inDir;
  } else {
    first.inDir = first.outDir;
    last.outDir = last.inDir;
  }
  return path;
}

bool FillPathMask(std::span<const FigureDrawRecord> r, int32_t n, const DrawTransform& t, const TRect& place,
                  FillMask& mask) {
  const int32_t w = place.Width(), h = place.Height();
  mask.bytes.clear();
  if (w <= 0 || h <= 0) return true;
  try {
    mask.bytes.assign(static_cast<size_t>(w) * h, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::vector<double> xs;
  for (int32_t row = 0; row < h; ++row) {
    const double y = static_cast<double>(row) + place.top;
    xs.clear();
    for (int32_t i = 1; i <= n; ++i) {
      if (r[i].type == 2) {
        ArcCrossings(r, i, t, place, y, xs);
        ++i;
        continue;
      }
      const FigureDrawRecord& a = r[i - 1];
      const FigureDrawRecord& b = r[i % n];
      if (!CrossesRow(a.ty, b.ty, y)) continue;
      xs.push_back(std::fabs(a.ty - b.ty) <= 1e-100 ? (a.tx + b.tx) / 2
                                                    : a.tx + (y - a.ty) * (b.tx - a.tx) / (b.ty - a.ty));
    }
    if (FillRowPairs(xs, place, mask.bytes.data() + static_cast<size_t>(row) * w)) {
      mask.lastRow = row;
      if (mask.firstRow == 100000) mask.firstRow = row;
    }
  }
  return true;
}

void DrawStroke(TLineImage& line, std::span<const FigureDrawRecord> r, const FigurePath& path,
                const Affine& toTarget, TRect& lastPieceRect) {
  const int64_t m = TruncToPixel(std::ceil(line.drawStrokeHeight * 0.5) + 2);
  const int64_t endMargin = line.WideEndBoxes() ? 4 * m : 2 * m;
  for (int32_t i = 1; i < path.drawCount; ++i) {
    if (r[i].type == 1) {
      line.SetSegment(r, i);
      lastPieceRect = {};
      StrokeLine(line, lastPieceRect, r, i, m, endMargin);
    } else if (r[i].type == 2) {
      line.SetSegment(r, i);
      lastPieceRect = {};
      StrokeArc(line, lastPieceRect, r[i], toTarget, m, endMargin);
      ++i;
    }
  }
}

// --- the figure part's drawing ---

namespace {

// The line style of the pen part at mean zoom `zoom`: its colour at the part's alpha, the stamp from the
// part's own size and scales, and the brush of brush pens.
LinePen PenAtZoom(TObj* penPart, double zoom) {
  LinePen pen;
  TPenObjData* data = PenDataOf(penPart);
  if (data == nullptr) return pen;
  pen.hasPen = true;
  pen.type = data->type;
  pen.colour = (data->colour & 0xFFFFFF) | (static_cast<uint32_t>(penPart->alpha) << 24);
  pen.stampWidth = TruncToPixel(std::ceil(std::fabs(penPart->width * penPart->scaleX * zoom)));
  pen.stampHeight = TruncToPixel(std::ceil(std::fabs(penPart->height * penPart->scaleY * zoom)));
  // Type bytes 128 and above count as negative here: no brush.
  if (static_cast<int8_t>(data->type) >= 2) pen.brush = data->MakeBrush(zoom);
  return pen;
}

// The even-odd fill of the path through the paint part, which learns where the figure's box lies in the
// image. Nothing is filled when no row holds an inside pixel or the mask cannot be allocated. Returns the
// rows the fill may have changed.
TRect FillPath(TDrawObjData& figure, TImg& image, TPaintObjData& paint, const DrawTransform& t,
               std::span<const FigureDrawRecord> records, double zoomX, double zoomY, const TObj* reference) {
  FillMask mask;
  const TRect& place = image.placeRect();
  if (!FillPathMask(records, static_cast<int32_t>(figure.elements.size()), t, place, mask) || !mask.Filled())
    return {};
  figure.fillZoom = (zoomX + zoomY) / 2;
  figure.fillTop = mask.firstRow;
  figure.fillBottom = mask.lastRow;
  const TRect box = figure.owner->GetBoundsRect(reference, zoomX, zoomY, nullptr);
  figure.fillCentreX = (box.left + box.right) / 2 - place.left;
  figure.fillCentreY = (box.top + box.bottom) / 2 - place.top;
  figure.fillWidth = box.right - box.left;
  figure.fillHeight = box.bottom - box.top;
  paint.Fill(image, mask.bytes.data(),
             PaintFillArea{figure.fillCentreX, figure.fillCentreY, figure.fillTop, figure.fillBottom,
                           figure.fillWidth, figure.fillHeight, figure.fillZoom});
  return {place.left, place.top + mask.firstRow, place.right, place.top + mask.lastRow + 1};
}

// Draws the `rect` part of `image` (which lies in it) into `target` at the same place.
void DrawRegion(const TImg& image, TImg& target, const TRect& rect, int32_t opacity) {
  if (rect.IsEmpty()) return;
  const TRect& place = image.placeRect();
  const int64_t offset = int64_t{rect.top - place.top} * image.width() + (rect.left - place.left);
  image.DrawPartTo(target, rect, opacity, static_cast<int32_t>(offset));
}

}  // namespace

void TDrawObjData::Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t opacity,
                        double zoomX, double zoomY, const TObj* reference) {
  const TRect r = Intersect(clip, target.placeRect());
  if (elements.empty() || r.IsEmpty()) return;
  const std::unique_ptr<TImg> image = TImg::CreateInRect(r.left, r.top, r.right, r.bottom);
  if (!image->HasPixels()) return;
  // The image stays transparent outside what the render changed, and transparent pixels draw nothing.
  DrawRegion(*image, target, Render(*image, t, zoomX, zoomY, reference), opacity);
}

TRect TDrawObjData::Render(TImg& image, const DrawTransform& t, double zoomX, double zoomY,
                           const TObj* reference) {
  if (elements.empty() || !image.HasPixels()) return {};
  const int32_t n = static_cast<int32_t>(elements.size());
  drawCount = n;
  TObj* penPart = FindPen();
  TObj* paintPart = FindPaint();
  const double zoom = (zoomX + zoomY) / 2;
  drawStrokeHeight = penPart ? penPart->height * penPart->EffectiveScaleY() * zoom : 1;
  drawStrokeWidth = penPart ? penPart->width * penPart->EffectiveScaleX() * zoom : 1;
  std::vector<FigureDrawRecord> records;
  try {
    records.resize(static_cast<size_t>(n) + 2);
  } catch (const std::bad_alloc&) {
    return {};
  }
  for (int32_t i = 0; i < n; ++i) {
    records[i].type = elements[i].type;
    records[i].x = elements[i].x;
    records[i].y = elements[i].y;
  }
  MapDrawRecords(records, n, t.toTarget);
  for (int32_t i = 0; i < n; ++i) elements[i].type = records[i].type;
  const FigurePath path = PrepareDrawRecords(records, n, t.toTarget, drawStrokeHeight);
  drawCount = path.drawCount;

  TPaintObjData* paintData = PaintDataOf(paintPart);
  const bool filled = paintData != nullptr && paintPart->alpha != 0 && paintData->subMode != 3;
  const TRect filledRows =
      filled ? FillPath(*this, image, *paintData, t, records, zoomX, zoomY, reference) : TRect{};

  const TPenObjData* penData = PenDataOf(penPart);
  if (penData == nullptr || penPart->alpha == 0 || penData->style == 3) return filledRows;
  // The stroke keeps the higher alpha of what is under it, so over a fill it needs an empty image.
  std::unique_ptr<TImg> own;
  TImg* strokeImage = &image;
  if (filled) {
    const TRect& place = image.placeRect();
    own = TImg::CreateInRect(place.left, place.top, place.right, place.bottom);
    if (!own->HasPixels()) return filledRows;
    strokeImage = own.get();
  }
  TLineImage line(PenAtZoom(penPart, zoom), n, path.closed);
  line.upright = owner->scaleX * owner->scaleY > 0;
  line.drawStrokeHeight = drawStrokeHeight;
  line.target = strokeImage;
  stroke = &line;
  DrawStroke(line, records, path, t.toTarget, lastPieceRect);
  stroke = nullptr;
  if (own) DrawRegion(*own, image, line.written, 255);
  return Join(filledRows, line.written);
}

}  // namespace quillory

/*
 * Wraps library maths with fixed answers for degenerate inputs, keeps a fixed-point square-root
 * table, and finds arc centres for the corners of a point list. The table sits in a function-local
 * static that BuildSqrtTable fills once. Until then FastSqrt falls back on the library, so it
 * gives a result before the table exists too.
 */
#include "core/Mathutil.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace quillory {
namespace {

constexpr int32_t kSqrtEntries = 32768;
constexpr double kSqrtScale = 32768.0;
constexpr double kInLine = 1e-10;

std::unique_ptr<int32_t[]>& SqrtTable() {
  static std::unique_ptr<int32_t[]> table;
  return table;
}

}  // namespace

double SafeArcTan2(double y, double x) { return x == 0 && y == 0 ? 0 : std::atan2(y, x); }

double SafeSqrt(double x) { return x <= 0 ? 0 : std::sqrt(x); }

double SafeHypot(double x, double y) { return x == 0 && y == 0 ? 0 : std::hypot(x, y); }

void BuildSqrtTable() {
  auto& table = SqrtTable();
  if (table) return;
  table = std::make_unique<int32_t[]>(kSqrtEntries);
  // Truncated fixed point: entry 2 is 46340, from 1.41421 x 32768 = 46340.95. The largest entry
  // stays below 6 million, well inside int32_t.
  for (int32_t i = 0; i < kSqrtEntries; ++i) table[i] = static_cast<int32_t>(std::sqrt(i) * kSqrtScale);
}

double FastSqrt(double x) {
  const auto& table = SqrtTable();
  // The cast drops the fraction, so 2.9 reads entry 2. A NaN fails both comparisons and goes to
  // the library.
  if (table && x < kSqrtEntries && x >= 0) return table[static_cast<int32_t>(x)] / kSqrtScale;
  return std::sqrt(x);
}

void SwapPoints(IntPair& a, IntPair& b) { std::swap(a, b); }

void SwapInt32(int32_t& a, int32_t& b) { std::swap(a, b); }

double MaxOfArray(std::span<const double> values) { return *std::max_element(values.begin(), values.end()); }

double MinOfArray(std::span<const double> values) { return *std::min_element(values.begin(), values.end()); }

bool RoundCornerCenter(PointD p0, PointD p1, PointD p2, double& x, double& y) {
  const PointD m1{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
  const PointD m2{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
  if (m1.x - p0.x == 0 && m1.y - p0.y == 0) {
    x = m2.x, y = m2.y;
    return false;
  }
  if (p1.x == p2.x && p1.y == p2.y) {
    x = m1.x, y = m1.y;
    return false;
  }
  const double theta = std::atan2(m1.y - p0.y, m1.x - p0.x);
  const double c = std::cos(theta), s = std::sin(theta);
  // In axes with the origin at p1 and the first one along p0p1, the centre is (p, u), where the
  // perpendiculars at the two midpoints meet. For (0,0), (2,0), (2,2): p = -1, q = 0, r = 1, so u
  // = 1 and the centre is (1,1).
  const double p = c * (m1.x - p1.x) + s * (m1.y - p1.y);
  const double q = c * (m2.x - p1.x) + s * (m2.y - p1.y);
  const double r = -s * (m2.x - p1.x) + c * (m2.y - p1.y);
  const double u = std::fabs(r) <= kInLine ? 0 : r + q * (q - p) / r;
  x = p1.x + p * c - u * s;
  y = p1.y + p * s + u * c;
  return r > 0;
}

bool GetRoundCornerCenter(std::span<const PointD> points, int32_t i, double& x, double& y) {
  if (i < 1 || static_cast<size_t>(i) + 1 >= points.size()) {
    // An index outside the list leaves x and y untouched.
    if (i >= 0 && static_cast<size_t>(i) < points.size()) x = points[i].x, y = points[i].y;
    return false;
  }
  return RoundCornerCenter(points[i - 1], points[i], points[i + 1], x, y);
}

}  // namespace quillory

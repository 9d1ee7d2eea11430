// Guarded maths, the table-driven square root of the pen strokes, and the centre of a rounded corner.
#pragma once

#include <cstdint>
#include <span>

namespace quillory {

inline constexpr double kPi = 3.14159265358979323846;

// atan2(y, x); 0 when both are 0.
double SafeArcTan2(double y, double x);
// sqrt(x); 0 for x <= 0.
double SafeSqrt(double x);
// hypot(x, y); 0 when both are 0.
double SafeHypot(double x, double y);

// Fills the square-root table (32768 entries of trunc(sqrt(i) x 32768)) on the first call; later calls
// do nothing.
void BuildSqrtTable();
// The square root of the integer part of x to 1/32768 for x below 32768, else the library square root.
// Valid after BuildSqrtTable for 0 <= x.
double FastSqrt(double x);

struct IntPair {
  int32_t x = 0, y = 0;
  bool operator==(const IntPair&) const = default;
};
void SwapPoints(IntPair& a, IntPair& b);
void SwapInt32(int32_t& a, int32_t& b);

// The largest and the smallest of the values; `values` holds at least one.
double MaxOfArray(std::span<const double> values);
double MinOfArray(std::span<const double> values);

// A point of a figure's point list, as far as the corner rounding reads it.
struct PointD {
  double x = 0, y = 0;
};

// The centre of the arc that rounds the corner at p1, tangent to p0p1 and p1p2 at their midpoints;
// true when p2 lies left of the line p0p1 (the turn direction). With p0 = p1 the centre is the second
// midpoint, with p1 = p2 the first, and the result false; for points in line it is the first midpoint.
bool RoundCornerCenter(PointD p0, PointD p1, PointD p2, double& x, double& y);
// RoundCornerCenter of the points i - 1, i and i + 1 of the list; false, with the point i, when
// either neighbour is missing.
bool GetRoundCornerCenter(std::span<const PointD> points, int32_t i, double& x, double& y);

}  // namespace quillory

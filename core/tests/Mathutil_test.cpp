/*
 * Checks the maths helpers against known results and against the standard library, most of it at
 * the edges where a plain formula has no answer. The square-root table has to be built before
 * FastSqrt is called, and the shared bitmap lives from its first request until FreeMonoBitmap. The
 * corner tests feed three points, or a list and an index, and read the centre back through the two
 * reference arguments.
 */
#include "core/Mathutil.h"

#include <QImage>

#include "core/Monobmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quillory::mathutil_test {
namespace {

TEST(SafeMaths, ZeroWhereTheLibraryWouldBeUndefined) {
  EXPECT_EQ(SafeArcTan2(0, 0), 0);
  EXPECT_DOUBLE_EQ(SafeArcTan2(1, 0), M_PI / 2);
  EXPECT_EQ(SafeHypot(0, 0), 0);
  EXPECT_DOUBLE_EQ(SafeHypot(3, 4), 5);
  EXPECT_EQ(SafeSqrt(-4), 0);
  EXPECT_EQ(SafeSqrt(0), 0);
  EXPECT_DOUBLE_EQ(SafeSqrt(9), 3);
}

TEST(FastSqrt, TableBelow32768AndLibraryAbove) {
  BuildSqrtTable();
  BuildSqrtTable();  // a second call changes nothing
  // The table holds roots cut to multiples of 1/32768: 2.9 becomes 2, and 1.41421 x 32768 is cut
  // to 46340, giving 1.41418.
  EXPECT_DOUBLE_EQ(FastSqrt(2.9), std::trunc(std::sqrt(2.0) * 32768) / 32768);  // integer part only
  EXPECT_NEAR(FastSqrt(2.9), std::sqrt(2.0), 1.0 / 32768);
  EXPECT_EQ(FastSqrt(0), 0);
  EXPECT_DOUBLE_EQ(FastSqrt(32767), std::trunc(std::sqrt(32767.0) * 32768) / 32768);
  EXPECT_DOUBLE_EQ(FastSqrt(32768), std::sqrt(32768.0));
  EXPECT_DOUBLE_EQ(FastSqrt(40000), 200);
}

TEST(Mathutil, SwapsAndExtremes) {
  IntPair a{1, 2}, b{3, 4};
  SwapPoints(a, b);
  EXPECT_EQ(a, (IntPair{3, 4}));
  EXPECT_EQ(b, (IntPair{1, 2}));
  int32_t x = 5, y = -7;
  SwapInt32(x, y);
  EXPECT_EQ(x, -7);
  EXPECT_EQ(y, 5);
  const std::vector<double> values = {2.5, -1, 9, 0};
  EXPECT_EQ(MaxOfArray(values), 9);
  EXPECT_EQ(MinOfArray(values), -1);
  EXPECT_EQ(MaxOfArray(std::vector<double>{4}), 4);
}

TEST(RoundCornerCenter, CentreAndTurnDirection) {
  const struct {
    PointD p0, p1, p2;
    double x, y;
    bool result;
  } cases[] = {
      {{0, 0}, {10, 0}, {10, 10}, 5, 5, true},     // a right-angle turn to y+
      {{0, 0}, {10, 0}, {10, -10}, 5, -5, false},  // the other way
      {{0, 0}, {10, 0}, {20, 0}, 5, 0, false},     // in line: the first midpoint
      {{0, 0}, {0, 0}, {10, 10}, 5, 5, false},     // p0 = p1: the second midpoint
      {{0, 0}, {10, 10}, {10, 10}, 5, 5, false},   // p1 = p2: the first midpoint
      {{0, 0}, {0, 10}, {-10, 10}, -5, 5, true},   // turned: the frame follows p0p1
  };
  for (const auto& c : cases) {
    // The start value -1 is no expected result, so a coordinate left unwritten shows up, also
    // where the function returns false.
    double x = -1, y = -1;
    EXPECT_EQ(RoundCornerCenter(c.p0, c.p1, c.p2, x, y), c.result);
    EXPECT_NEAR(x, c.x, 1e-9);
    EXPECT_NEAR(y, c.y, 1e-9);
  }
}

TEST(RoundCornerCenter, ListNeighboursMustExist) {
  const std::vector<PointD> points = {{0, 0}, {10, 0}, {10, 10}};
  double x = 0, y = 0;
  EXPECT_TRUE(GetRoundCornerCenter(points, 1, x, y));
  EXPECT_NEAR(x, 5, 1e-9);
  EXPECT_FALSE(GetRoundCornerCenter(points, 0, x, y));
  // An end point has one neighbour, so the call returns false and hands back the point itself: x
  // goes from 5 to 0 here, and to 10 for index 2.
  EXPECT_EQ(x, 0);
  EXPECT_FALSE(GetRoundCornerCenter(points, 2, x, y));
  EXPECT_EQ(x, 10);
  EXPECT_FALSE(GetRoundCornerCenter(points, 7, x, y));
}

TEST(MonoBitmap, OneSharedOneBitBitmapResizedOnRequest) {
  CreateMonoBitmap();
  QImage& bitmap = GetMonoBitmap(100, 20);
  EXPECT_EQ(bitmap.size(), QSize(100, 20));
  EXPECT_EQ(bitmap.depth(), 1);
  EXPECT_EQ(&GetMonoBitmap(7, 3), &bitmap);  // the same bitmap, another size
  EXPECT_EQ(bitmap.size(), QSize(7, 3));
  EXPECT_TRUE(GetMonoBitmap(-5, 2).isNull());  // no pixels for an empty size
  FreeMonoBitmap();
  EXPECT_EQ(GetMonoBitmap(4, 4).size(), QSize(4, 4));  // made again when missing
  FreeMonoBitmap();
}

}  // namespace
}  // namespace quillory::mathutil_test

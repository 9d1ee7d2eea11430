// The canvas: shapes drawn without antialiasing (exact colours), clips combined and restored, and
// pictures stretched and mirrored.
#include "platform/Canvas.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace quillory::platform {
namespace {

constexpr int32_t kW = 16, kH = 16;
constexpr uint32_t kBack = 0xFF123456;

struct Pixels {
  std::vector<uint32_t> p = std::vector<uint32_t>(kW * kH, kBack);
  uint32_t At(int32_t x, int32_t y) const { return p[static_cast<size_t>(y * kW + x)]; }
};

TEST(Canvas, AnEllipseIsDrawnInExactlyItsColoursWithoutAntialiasing) {
  Pixels px;
  {
    Canvas c(px.p.data(), kW, kH);
    c.SetPen(PenStyle::Solid, 0, 0xFF0000);
    c.SetBrush(BrushStyle::Solid, 0x00FF00, 0);
    c.AddEllipse({1.3, 2.7}, {14.6, 13.2});
    c.FillAndStrokeFigure();
  }
  const std::set<uint32_t> colours(px.p.begin(), px.p.end());
  EXPECT_EQ(colours, (std::set<uint32_t>{kBack, 0xFFFF0000, 0xFF00FF00}));
  EXPECT_EQ(px.At(8, 8), 0xFF00FF00u);
  EXPECT_EQ(px.At(0, 0), kBack);
}

TEST(Canvas, ClipsCombineAndRestoreTakesBackTheSavedOne) {
  Pixels px;
  {
    Canvas c(px.p.data(), kW, kH);
    c.SetBrush(BrushStyle::Solid, 0xFFFFFF, 0);
    c.ClipToRect({0, 0}, {8, 16}, ClipMode::Intersect);
    c.Save();
    c.ClipToRect({0, 0}, {4, 16}, ClipMode::Exclude);
    c.AddRect({0, 0}, {16, 4});
    c.FillFigure();
    c.Restore();
    c.ClearFigure();
    c.AddRect({0, 8}, {16, 12});
    c.FillFigure();
  }
  EXPECT_EQ(px.At(2, 2), kBack);         // excluded
  EXPECT_EQ(px.At(6, 2), 0xFFFFFFFFu);   // inside both clips
  EXPECT_EQ(px.At(10, 2), kBack);        // outside the first
  EXPECT_EQ(px.At(2, 10), 0xFFFFFFFFu);  // after the restore only the first clip holds
  EXPECT_EQ(px.At(10, 10), kBack);
}

TEST(Canvas, AFigureFarLargerThanTheImageStillClips) {
  Pixels px;
  {
    Canvas c(px.p.data(), kW, kH);
    c.AddRect({0, 0}, {8, 1e6});
    c.AddRect({1e6, 0}, {12, 4});
    c.ClipToFigure(ClipMode::Replace);
    c.ClearFigure();
    c.SetBrush(BrushStyle::Solid, 0xFFFFFF, 0);
    c.AddRect({0, 0}, {16, 16});
    c.FillFigure();
  }
  EXPECT_EQ(px.At(4, 10), 0xFFFFFFFFu);
  EXPECT_EQ(px.At(14, 2), 0xFFFFFFFFu);
  EXPECT_EQ(px.At(10, 10), kBack);
}

TEST(Canvas, APictureIsStretchedNearestAndMirroredByAReversedDestination) {
  const uint32_t source[] = {0xFFFF0000, 0xFF0000FF};  // red, blue
  Pixels px;
  {
    Canvas c(px.p.data(), kW, kH);
    c.DrawPicture(source, 2, 1, 0, 0, 2, 1, {0, 0}, {8, 4});
    c.DrawPicture(source, 2, 1, 0, 0, 2, 1, {8, 8}, {0, 12});
  }
  EXPECT_EQ(px.At(1, 1), 0xFFFF0000u);
  EXPECT_EQ(px.At(6, 3), 0xFF0000FFu);
  EXPECT_EQ(px.At(9, 1), kBack);
  EXPECT_EQ(px.At(1, 9), 0xFF0000FFu);
  EXPECT_EQ(px.At(6, 11), 0xFFFF0000u);
}

}  // namespace
}  // namespace quillory::platform

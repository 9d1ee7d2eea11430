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

// A raster operation reaches only the pixels the figure covers inside the clip; put pixels keep every
// byte, alpha included, and stop at the clip too.
TEST(Canvas, RasterOpsAndPutPixelsStayInsideTheClip) {
  constexpr uint8_t kXor = 0x66;  // drawn xor pixel
  constexpr uint32_t kClear = 0x00ABCDEF;
  const std::vector<uint32_t> cleared(4 * 4, kClear);
  Pixels px;
  {
    Canvas c(px.p.data(), kW, kH);
    c.ClipToRect({0, 0}, {8, 16}, ClipMode::Intersect);
    c.SetPen(PenStyle::Null, 0, 0);
    c.SetBrush(BrushStyle::Solid, 0x00FF00, 0);
    c.SetRasterOp(kXor);
    c.AddRect({0, 0}, {12, 4});
    c.FillFigure();
    c.PutPixels(cleared.data(), 6, 8, 4, 4);
  }
  EXPECT_EQ(px.At(2, 2), 0xFF12CB56u);  // 0x123456 xor 0x00FF00
  EXPECT_EQ(px.At(10, 2), kBack);       // outside the clip
  EXPECT_EQ(px.At(2, 6), kBack);        // outside the figure
  EXPECT_EQ(px.At(7, 9), kClear);
  EXPECT_EQ(px.At(8, 9), kBack);
}

// A pattern brush repeats its tile from the image's origin, also through a raster operation.
TEST(Canvas, APatternBrushTilesFromTheOriginThroughAnyRasterOp) {
  const uint32_t tile[] = {0xFFFF0000, 0xFF0000FF};  // red, blue
  for (const uint8_t rop : {kRopCopy, uint8_t{0xF0}}) {
    Pixels px;
    {
      Canvas c(px.p.data(), kW, kH);
      c.SetPen(PenStyle::Null, 0, 0);
      c.SetPatternBrush(tile, 2, 1);
      c.SetRasterOp(rop);
      c.AddRect({3, 3}, {9, 9});
      c.FillFigure();
    }
    EXPECT_EQ(px.At(4, 5), 0xFFFF0000u) << int{rop};
    EXPECT_EQ(px.At(5, 5), 0xFF0000FFu) << int{rop};
    EXPECT_EQ(px.At(1, 1), kBack) << int{rop};
  }
}

}  // namespace
}  // namespace quillory::platform

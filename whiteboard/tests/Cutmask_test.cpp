// The scissors' mask operations on hand-made masks and pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "core/Img.h"
#include "whiteboard/Cutmask.h"

namespace quillory::cutmask_test {
namespace {

constexpr uint8_t kOut = 3;

// A w x h mask whose inside is the rectangle (absolute mask positions) `inside`, marked with `insideByte`.
struct HandMask {
  HandMask(int32_t w, int32_t h, const TRect& inside, uint8_t insideByte = 0, uint8_t outsideByte = kOut)
      : bytes(static_cast<size_t>(w) * h + 4, outsideByte), width(w), height(h) {
    for (int32_t y = inside.top; y < inside.bottom; ++y)
      for (int32_t x = inside.left; x < inside.right; ++x) bytes[static_cast<size_t>(y) * w + x] = insideByte;
    // Spare bytes past the plane that would count as inside if anything read them.
    for (size_t i = static_cast<size_t>(w) * h; i < bytes.size(); ++i) bytes[i] = 0;
  }
  void Set(int32_t x, int32_t y, uint8_t b) { bytes[static_cast<size_t>(y) * width + x] = b; }
  CutMaskPlane Plane() const { return {bytes.data(), width, height}; }
  std::vector<uint8_t> bytes;
  int32_t width, height;
};

std::unique_ptr<TImg> Filled(const TRect& r, uint32_t colour) { return TImg::CreateFilledInRect(r, colour); }

Affine Identity() { return {1, 0, 0, 0, 1, 0}; }
DrawTransform IdentityTransform() { return {Identity(), Identity()}; }

// --- Splitting a picture by the mask ---

struct SplitCase {
  const char* what;
  TRect source;  // the picture's rectangle (image pixels, centred like the mask)
  TRect inside;  // the mask's inside (absolute mask positions of a 16 x 16 mask)
  double scale;  // mask pixels per image pixel
  bool trim;
  TRect piece;  // expected piece rectangle; empty: no piece
};

TEST(CutImageByMask, PieceRectangleByTable) {
  const SplitCase cases[] = {
      {"narrow inside widened toward 16 away from the edges",
       {-20, -20, 20, 20},
       {6, 6, 10, 10},
       1,
       true,
       {-8, -8, 8, 8}},
      {"widened only inward at the source's left and top edge",
       {-2, -2, 20, 20},
       {6, 6, 10, 10},
       1,
       true,
       {-2, -2, 14, 14}},
      {"a source narrower than 16 gives a piece of the source's size",
       {-3, -3, 3, 3},
       {6, 6, 10, 10},
       1,
       true,
       {-3, -3, 3, 3}},
      {"an inside of 16 is not widened", {-10, -10, 10, 10}, {0, 0, 16, 16}, 1, true, {-8, -8, 8, 8}},
      {"untrimmed keeps the whole source", {-20, -20, 20, 20}, {6, 6, 10, 10}, 1, false, {-20, -20, 20, 20}},
      // Column trunc(x / 2) + 8, truncated toward zero: the centre column covers three image pixels.
      {"half a mask pixel per image pixel about doubles the inside",
       {-20, -20, 20, 20},
       {0, 6, 16, 10},
       0.5,
       true,
       {-17, -9, 16, 8}},
      {"no inside pixel under the picture gives no piece", {-20, -20, -10, -10}, {6, 6, 10, 10}, 1, true, {}},
  };
  for (const auto& c : cases) {
    HandMask mask(16, 16, c.inside);
    auto image = Filled(c.source, 0xFF102030);
    auto piece = CutImageByMask(mask.Plane(), *image, c.scale, c.scale, c.trim, 0);
    if (c.piece.IsEmpty()) {
      EXPECT_EQ(piece, nullptr) << c.what;
      EXPECT_FALSE(image->IsTransparent()) << c.what;
      continue;
    }
    ASSERT_NE(piece, nullptr) << c.what;
    EXPECT_EQ(piece->placeRect(), c.piece) << c.what;
  }
}

TEST(CutImageByMask, InsideMovesOutsideStaysAndReadsBeyondTheMaskCountAsOutside) {
  // A picture much larger than the 8 x 8 mask whose every mask byte is inside: only the pixels over the
  // mask move, and those beyond it stay with the picture.
  HandMask mask(8, 8, {0, 0, 8, 8});
  auto image = Filled({-12, -12, 12, 12}, 0xFF405060);
  auto piece = CutImageByMask(mask.Plane(), *image, 1, 1, false, 0);
  ASSERT_NE(piece, nullptr);
  struct Probe {
    int32_t x, y;
    bool moved;
  };
  const Probe probes[] = {{-4, -4, true}, {3, 3, true},  {0, 0, true},    {-5, 0, false},   {4, 0, false},
                          {0, -5, false}, {0, 4, false}, {11, 11, false}, {-12, -12, false}};
  for (const auto& p : probes) {
    EXPECT_EQ(piece->GetPixel(p.x, p.y) >> 24, p.moved ? 255u : 0u) << p.x << "," << p.y;
    EXPECT_EQ(image->GetPixel(p.x, p.y) >> 24, p.moved ? 0u : 255u) << p.x << "," << p.y;
  }
}

TEST(CutImageByMask, TransparentPiecePixelsTakeTheBoardColourBits) {
  HandMask mask(16, 16, {6, 6, 10, 10});
  auto image = Filled({-20, -20, 20, 20}, 0xFF102030);
  image->FillRect({-1, -1, 0, 0}, 0x00ABCDEF);  // a transparent pixel inside keeps no colour of its own
  auto piece = CutImageByMask(mask.Plane(), *image, 1, 1, true, 0xFFC0FFEE);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece->GetPixel(-8, -8), 0x00C0FFEEu);  // outside the region
  EXPECT_EQ(piece->GetPixel(-1, -1), 0x00C0FFEEu);  // transparent inside
  EXPECT_EQ(piece->GetPixel(0, 0), 0xFF102030u);    // visible inside
}

TEST(CutImageByMask, InsideBytesOfEveryKindAndOutsideMarks) {
  // 0 open, 128 hide-pen inside, 192 outline: inside; 3 and 195: outside.
  const struct {
    uint8_t byte;
    bool inside;
  } cases[] = {{0, true}, {128, true}, {192, true}, {1, true}, {3, false}, {195, false}, {7, false}};
  for (const auto& c : cases) {
    HandMask mask(16, 16, {}, 0, kOut);
    mask.Set(8, 8, c.byte);
    auto image = Filled({-8, -8, 8, 8}, 0xFF112233);
    auto piece = CutImageByMask(mask.Plane(), *image, 1, 1, false, 0);
    EXPECT_EQ(piece != nullptr, c.inside) << int(c.byte);
    EXPECT_EQ(image->GetPixel(0, 0) >> 24, c.inside ? 0u : 255u) << int(c.byte);
  }
}

TEST(CutImageByMask, NothingChangesWithoutMaskOrWithScalesThatCannotBeComputed) {
  HandMask mask(16, 16, {0, 0, 16, 16});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    bool withMask;
    double mx, my;
  } cases[] = {{false, 1, 1}, {true, nan, 1}, {true, 1, INFINITY}, {true, 1e300, 1}};
  for (const auto& c : cases) {
    auto image = Filled({-8, -8, 8, 8}, 0xFF112233);
    const CutMaskPlane plane = c.withMask ? mask.Plane() : CutMaskPlane{};
    EXPECT_EQ(CutImageByMask(plane, *image, c.mx, c.my, true, 0), nullptr);
    EXPECT_EQ(image->GetPixel(0, 0), 0xFF112233u);
    EXPECT_EQ(image->GetOpaqueBounds(), (TRect{-8, -8, 8, 8}));
  }
}

// --- Erasing the cut from a part's picture ---

// An 8 x 8 board over an 8 x 8 mask: the picture's pixel x lies on mask column x + 4.
TEST(EraseCutFromImage, KeepsATwoPixelSeamAndHonoursTheBox) {
  HandMask mask(8, 8, {1, 1, 7, 7});
  struct Probe {
    int32_t x, y;
    bool erased;
  };
  const struct {
    TRect box;
    std::vector<Probe> probes;
  } cases[] = {
      // Mask positions 3 and 4 lie two pixels inside the edge; 2 and 5 are within the seam.
      {{0, 0, 8, 8},
       {{-1, -1, true},
        {0, 0, true},
        {-1, 0, true},
        {-2, -1, false},
        {1, 0, false},
        {0, 1, false},
        {-4, -4, false},
        {3, 3, false}}},
      // The box leaves out mask column 3.
      {{4, 0, 8, 8}, {{-1, -1, false}, {0, 0, true}, {0, -1, true}}},
  };
  for (const auto& c : cases) {
    auto picture = Filled({-4, -4, 4, 4}, 0xFF336699);
    picture = EraseCutFromImage(mask.Plane(), std::move(picture), c.box, Identity(), 8, 8, false);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->placeRect(), (TRect{-4, -4, 4, 4}));
    for (const auto& p : c.probes) {
      const uint32_t px = picture->GetPixel(p.x, p.y);
      EXPECT_EQ(px >> 24, p.erased ? 0u : 255u) << p.x << "," << p.y;
      EXPECT_EQ(px & 0xFFFFFF, 0x336699u) << "colour bits stay " << p.x << "," << p.y;
    }
  }
}

TEST(EraseCutFromImage, MaskEdgesCountAsOutsideAndCropKeepsTheVisibleRest) {
  // All inside: only positions two pixels from the plane's edges are erased.
  HandMask mask(8, 8, {0, 0, 8, 8});
  auto picture = Filled({-4, -4, 4, 4}, 0);
  picture->FillRect({-2, -2, 2, 2}, 0xFF000080);  // mask positions 2..5: all erased
  picture->FillRect({3, -2, 4, 2}, 0xFF800000);   // mask column 7: within two of the edge, stays
  picture = EraseCutFromImage(mask.Plane(), std::move(picture), {0, 0, 8, 8}, Identity(), 8, 8, true);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->placeRect(), (TRect{3, -2, 4, 2}));
  EXPECT_EQ(picture->GetPixel(3, 0), 0xFF800000u);
}

TEST(EraseCutFromImage, ScalesPicturePixelsOntoTheMask) {
  // A board of 16 units over an 8-pixel mask: picture pixel x (one board unit) lies on column
  // (x / 2 + 4.5) truncated; columns 2..5 are two pixels from the plane's edges.
  HandMask mask(8, 8, {0, 0, 8, 8});
  auto picture = Filled({-8, -8, 8, 8}, 0xFF0000FF);
  picture = EraseCutFromImage(mask.Plane(), std::move(picture), {0, 0, 8, 8}, Identity(), 16, 16, false);
  ASSERT_NE(picture, nullptr);
  const struct {
    int32_t x;
    bool erased;
  } probes[] = {{-7, false}, {-6, false}, {-5, true}, {-4, true},
                {0, true},   {2, true},   {3, false}, {4, false}};
  for (const auto& p : probes) {
    EXPECT_EQ(picture->GetPixel(p.x, 0) >> 24, p.erased ? 0u : 255u) << p.x;
    EXPECT_EQ(picture->GetPixel(0, p.x) >> 24, p.erased ? 0u : 255u) << p.x;
  }
}

TEST(EraseCutFromImage, LeavesThePictureAloneWhenNothingCanBeComputed) {
  HandMask mask(8, 8, {0, 0, 8, 8});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    bool withMask;
    Affine toBoard;
    int32_t boardW;
  } cases[] = {{false, Identity(), 8},
               {true, {nan, 0, 0, 0, 1, 0}, 8},
               {true, {1, 0, INFINITY, 0, 1, 0}, 8},
               {true, {1e12, 0, 0, 0, 1, 0}, 8},
               {true, Identity(), 0}};
  for (const auto& c : cases) {
    auto picture = Filled({-4, -4, 4, 4}, 0xFF0000FF);
    const CutMaskPlane plane = c.withMask ? mask.Plane() : CutMaskPlane{};
    picture = EraseCutFromImage(plane, std::move(picture), {0, 0, 8, 8}, c.toBoard, c.boardW, 8, true);
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->IsTransparent());
    EXPECT_EQ(picture->GetOpaqueBounds(), (TRect{-4, -4, 4, 4}));
  }
}

// --- Classifying a part against the region ---

// A 16 x 16 mask whose inside is centred positions -3..2 (box -3..3); the part's frame is the mask's
// centred frame.
TEST(ClassifyRenderedByMask, ClassesWithTheOnePixelTolerance) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> opaque;
    int32_t holeX = 99;  // centred position made outside inside the box
    CutClass expected;
  };
  const Case cases[] = {
      {"wholly inside", {{0, 0}}, 99, ccWhole},
      {"one pixel left of the box is tolerated", {{0, 0}, {-4, 0}}, 99, ccWhole},
      {"one pixel above the box is tolerated", {{0, 0}, {0, -4}}, 99, ccWhole},
      {"right and bottom tolerance counts from the exclusive edge", {{0, 0}, {4, 4}}, 99, ccWhole},
      {"two pixels left of the box", {{0, 0}, {-5, 0}}, 99, ccPartly},
      {"two past the exclusive right edge", {{0, 0}, {5, 0}}, 99, ccPartly},
      {"two past the exclusive bottom edge", {{0, 0}, {0, 5}}, 99, ccPartly},
      {"opaque on an outside position inside the box", {{0, 0}, {2, 2}}, 2, ccPartly},
      {"nothing on an inside position", {{-4, 0}, {7, 7}}, 99, ccNone},
      {"only on the hole", {{2, 2}}, 2, ccNone},
      {"transparent part", {}, 99, ccNone},
  };
  for (const auto& c : cases) {
    HandMask mask(16, 16, {5, 5, 11, 11});
    if (c.holeX != 99) mask.Set(c.holeX + 8, c.holeX + 8, kOut);
    auto rendered = TImg::CreateInRect(-8, -8, 8, 8);
    for (auto [x, y] : c.opaque) rendered->FillRect({x, y, x + 1, y + 1}, 0xFF000000);
    EXPECT_EQ(ClassifyRenderedByMask(mask.Plane(), {-3, -3, 3, 3}, *rendered, IdentityTransform()),
              c.expected)
        << c.what;
  }
}

TEST(ClassifyRenderedByMask, FollowsTheTransformBothWays) {
  // The part is drawn at twice the mask's scale and moved right by 2 mask pixels.
  HandMask mask(16, 16, {5, 5, 11, 11});
  const DrawTransform t{{2, 0, -4, 0, 2, 0}, {0.5, 0, 2, 0, 0.5, 0}};
  auto rendered = TImg::CreateInRect(-8, -8, 8, 8);
  rendered->FillRect({-8, -2, -6, 2}, 0xFF000000);  // mask columns -2..-1
  EXPECT_EQ(ClassifyRenderedByMask(mask.Plane(), {-3, -3, 3, 3}, *rendered, t), ccWhole);
  rendered->FillRect({6, 0, 8, 2}, 0xFF000000);  // mask column 5: beyond the tolerance
  EXPECT_EQ(ClassifyRenderedByMask(mask.Plane(), {-3, -3, 3, 3}, *rendered, t), ccPartly);
}

TEST(ClassifyRenderedByMask, TransformsThatCannotBeComputedGiveClassZero) {
  HandMask mask(16, 16, {5, 5, 11, 11});
  auto rendered = Filled({-8, -8, 8, 8}, 0xFF000000);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const DrawTransform cases[] = {
      {{0, 0, 0, 0, 0, 0}, Identity()},    // not invertible
      {Identity(), {1, 2, 0, 2, 4, 0}},    // singular back
      {{nan, 0, 0, 0, 1, 0}, Identity()},  // not finite
      {Identity(), {1, 0, INFINITY, 0, 1, 0}},
      {{1e6, 0, 0, 0, 1, 0}, {1e-6, 0, 0, 0, 1, 0}},  // beyond the fixed-point range
  };
  for (const auto& t : cases)
    EXPECT_EQ(ClassifyRenderedByMask(mask.Plane(), {-3, -3, 3, 3}, *rendered, t), ccNone);
  EXPECT_EQ(ClassifyRenderedByMask(CutMaskPlane{}, {-3, -3, 3, 3}, *rendered, IdentityTransform()), ccNone);
}

}  // namespace
}  // namespace quillory::cutmask_test

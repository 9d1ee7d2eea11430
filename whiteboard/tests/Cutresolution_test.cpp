// The new picture's resolution taken from the parts under the cut, and the hide part's cover page.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "parts/Figureobj.h"
#include "parts/Imageobj.h"
#include "parts/Penobj.h"
#include "whiteboard/Cutmask.h"

namespace quillory::cutresolution_test {
namespace {

// A 100 x 100 board over a 100 x 100 mask whose inside is the centred square -10..9.
class CutResolutionTest : public ::testing::Test {
 protected:
  // Runs once, before the first fixture object is built, so the kinds are registered before `root`
  // and the parts are created.
  static void SetUpTestSuite() {
    RegisterImageKinds();
    RegisterFigureKind();
    RegisterPenKind();
  }
  // Every byte starts as outside (3), then the loops open positions 40..59. Mask position 50 is
  // the board's centre, so position 40 is board -10 and 59 is board 9.
  CutResolutionTest() : maskBytes(100 * 100, 3) {
    root->SetSizeCentered(100, 100, nullptr);
    for (int32_t y = 40; y < 60; ++y)
      for (int32_t x = 40; x < 60; ++x) maskBytes[y * 100 + x] = 0;
  }
  // A w x h opaque picture part shown at `scale` board units per pixel, centred at (x, y).
  TObj* AddPicture(TObj& parent, const std::string& name, int32_t w, int32_t h, double scale, double x = 0,
                   double y = 0) {
    TObj* part = TObj::CreateChild(parent, name, kindPicture, 0);
    part->SetSizeCentered(w, h, nullptr);
    TImg image(w, h);
    image.Fill(0xFF204080);
    // The cast to a reference throws `std::bad_cast` if the kind data is not a picture's, so a
    // broken setup ends the test here instead of going on without pixels.
    dynamic_cast<TImageObjData&>(*part->kindData).SetPageImage(-1, &image, nullptr);
    part->scaleX = part->scaleY = scale;
    part->x = x;
    part->y = y;
    return part;
  }
  // `sx` and `sy` go in as the resolution so far and come out as the result. A test that calls
  // this more than once must set both back to 1 first, or an earlier case could hide a later one.
  void Raise(TObj& part) { RaiseCutResolution(*root, part, Plane(), {-50, -50, 50, 50}, 1, 1, sx, sy); }
  // The plane only points into `maskBytes`, so it must not outlive the fixture.
  CutMaskPlane Plane() const { return {maskBytes.data(), 100, 100}; }

  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  std::vector<uint8_t> maskBytes;
  double sx = 1, sy = 1;
};

TEST_F(CutResolutionTest, AVisiblePartInTheRegionRaisesToItsPixelsPerBoardUnit) {
  // A pixel covers 0.25 board units, so a unit holds 1 / 0.25 = 4 pixels. The part is 20 * 0.25 =
  // 5 units wide and lies wholly inside the region.
  TObj* part = AddPicture(*root, "Fine", 20, 20, 0.25);
  Raise(*part);
  EXPECT_DOUBLE_EQ(sx, 4);
  EXPECT_DOUBLE_EQ(sy, 4);
}

TEST_F(CutResolutionTest, PartsThatShowNothingInTheRegionRaiseNothing) {
  const struct {
    const char* what;
    bool hidden;
    int32_t alpha;
    // At x = 40 the 5-unit part spans 37.5 to 42.5, well past the region's last position, 9.
    double x;
  } cases[] = {
      {"hidden", true, 255, 0},
      {"fully transparent", false, 0, 0},
      {"away from the region", false, 255, 40},
  };
  for (const auto& c : cases) {
    TObj* part = AddPicture(*root, "Fine", 20, 20, 0.25, c.x);
    part->hidden = c.hidden;
    part->alpha = c.alpha;
    sx = sy = 1;
    Raise(*part);
    EXPECT_DOUBLE_EQ(sx, 1) << c.what;
    EXPECT_DOUBLE_EQ(sy, 1) << c.what;
  }
}

TEST_F(CutResolutionTest, HiddenAndTransparentPartsHideTheirChildrenButNonRaisingKindsPassThem) {
  const struct {
    const char* what;
    uint8_t kind;
    bool hidden;
    int32_t alpha;
    double expected;
  } cases[] = {
      {"hidden group", kindPicture, true, 255, 1},
      {"transparent group", kindPicture, false, 0, 1},
      {"figure", kindFigure, false, 255, 8},
      {"pen", kindPen, false, 255, 8},
  };
  for (const auto& c : cases) {
    TObj* group = AddPicture(*root, "Group", 40, 40, 1);
    // The group itself is drawn at its size: one pixel per unit would not raise beyond 1 anyway, so a
    // fine group shows whether its own kind counts.
    group->scaleX = group->scaleY = 0.5;
    if (c.kind != kindPicture) group->ChangeKind(c.kind, nullptr);
    group->hidden = c.hidden;
    group->alpha = c.alpha;
    // Scales multiply down the tree: 0.25 * 0.5 = 0.125 board units per pixel, so a child that
    // counts raises to 8. Its 40 pixels cover 5 units, which keeps it inside the region.
    AddPicture(*group, "Child", 40, 40, 0.25);
    sx = sy = 1;
    Raise(*group);
    EXPECT_DOUBLE_EQ(sx, c.expected) << c.what;
  }
}

TEST_F(CutResolutionTest, HiddenChildrenShownOnlyInsideTheirParentDoNotCountForTheClass) {
  const struct {
    bool hidden, shownUnderParent;
    CutClass expected;
  } cases[] = {
      {true, true, ccWhole},     // drawn with its parent alone, never on the board
      {false, false, ccPartly},  // a visible child outside the region
      {true, false, ccWhole},
  };
  for (const auto& c : cases) {
    TObj* group = AddPicture(*root, "Group", 10, 10, 1);
    // The group spans -5..5, inside the region, while the child at 30 spans 28..32, outside it.
    // Only the child can therefore turn the class from whole to partly.
    TObj* child = AddPicture(*group, "Far", 4, 4, 1, 30);
    // The placement in the group's page list has an x of its own, so it is moved along with the
    // part's.
    for (const auto& placement : *group->PageList(0))
      if (placement->part == child) placement->x = 30;
    child->hidden = c.hidden;
    child->clipToParent = c.shownUnderParent;
    DrawTransform t;
    // Called for the transform it writes to `t`; the returned rectangle is not needed.
    group->GetBoundsRect(root.get(), 1, 1, &t);
    EXPECT_EQ(ClassifyPartByMask(Plane(), {-50, -50, 50, 50}, *group, t), c.expected)
        << c.hidden << c.shownUnderParent;
    EXPECT_EQ(child->clipToParent, c.shownUnderParent) << "the flag comes back";
  }
}

// --- The hide part's cover ---

constexpr uint32_t kUnder = 0xFF204060;  // the background layer
// Has no alpha bits, so the expected solid pixels add 0xFF000000.
constexpr uint32_t kPen = 0xC08000;      // the pen's colour

// A 4 x 1 cover over mask columns 0..3 of an 8 x 1 mask with column 2 outside.
struct CoverBench {
  // Cover pixel x lies on mask column x + 2, so x = 0 meets the outside byte and x = -2 and 1 meet
  // inside ones.
  CoverBench() : maskBytes{0, 0, 3, 0, 0, 0, 0, 0} {}
  std::unique_ptr<TImg> Paint(bool transparentPen, int32_t level, const TImg* top, bool withMask = true) {
    auto cover = TImg::CreateInRect(-2, 0, 2, 1);
    auto under = TImg::CreateFilledInRect({-2, 0, 2, 1}, kUnder);
    HideCoverSource source{under.get(), top, kPen, level, transparentPen};
    const CutMaskPlane plane = withMask ? CutMaskPlane{maskBytes.data(), 8, 1} : CutMaskPlane{};
    PaintHideCover(*cover, source, plane, 1, 1, 0, 0);
    return cover;
  }
  std::vector<uint8_t> maskBytes;
};

// The expected opaque pixel for pen weight `k` of 255, each channel divided with truncation. For k
// = 128 red is (192 * 128 + 32 * 127) / 255 = 112, green 96 and blue 47, giving 0xFF70602F.
uint32_t Mixed(int32_t k) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t pen = (kPen >> shift) & 0xFF, under = (kUnder >> shift) & 0xFF;
    out |= ((pen * k + under * (255 - k)) / 255) << shift;
  }
  return out;
}

// The weights are not simply 32 per level: 1 gives 32 and 4 gives 128, but 6 gives 224 and 7 the
// full pen colour. Levels outside 0..7 act like the nearest end, so -3 matches 0 and 12 matches 7.
TEST(HideCover, HidePenMixesThePenColourByLevelOverTheBackground) {
  const struct {
    int32_t level;
    uint32_t inside;
  } cases[] = {
      {0, kUnder},  {1, Mixed(32)},          {4, Mixed(128)}, {6, Mixed(224)}, {7, 0xFF000000 | kPen},
      {-3, kUnder}, {12, 0xFF000000 | kPen},
  };
  for (const auto& c : cases) {
    CoverBench bench;
    auto cover = bench.Paint(false, c.level, nullptr);
    EXPECT_EQ(cover->GetPixel(-2, 0), c.inside) << c.level;
    EXPECT_EQ(cover->GetPixel(1, 0), c.inside) << c.level;
    EXPECT_EQ(cover->GetPixel(0, 0), 0u) << "outside the region stays transparent, level " << c.level;
  }
}

// The level's weight is scaled by the top layer's alpha. At level 4 the half transparent pixel
// gets 128 * 128 / 255 = 64; at level 7 it gets 255 * 128 / 255 = 128. Where the top layer is
// empty the weight is 0 and the background shows unchanged.
TEST(HideCover, TransparentPenTintsOnlyWhereTheTopLayerIsOpaque) {
  auto top = TImg::CreateInRect(-2, 0, 2, 1);
  top->FillRect({-2, 0, -1, 1}, 0xFF00FF00);  // a movable part, opaque
  top->FillRect({-1, 0, 0, 1}, 0x8000FF00);   // half transparent
  const struct {
    int32_t level;
    uint32_t opaque, half, bare;
  } cases[] = {
      {0, kUnder, kUnder, kUnder},
      {4, Mixed(128), Mixed(128 * 128 / 255), kUnder},
      {7, 0xFF000000 | kPen, Mixed(128), kUnder},
  };
  for (const auto& c : cases) {
    CoverBench bench;
    auto cover = bench.Paint(true, c.level, top.get());
    EXPECT_EQ(cover->GetPixel(-2, 0), c.opaque) << c.level;
    EXPECT_EQ(cover->GetPixel(-1, 0), c.half) << c.level;
    EXPECT_EQ(cover->GetPixel(1, 0), c.bare) << c.level;
    EXPECT_EQ(cover->GetPixel(0, 0), 0u) << c.level;
  }
  // Without a top layer the opaque background decides: the tint covers the whole region.
  CoverBench bench;
  EXPECT_EQ(bench.Paint(true, 4, nullptr)->GetPixel(1, 0), Mixed(128));
}

// Level 3 would otherwise give a mix, and column 2 a transparent pixel. With an empty plane
// neither level, pen type nor position matters.
TEST(HideCover, WithoutAUsableMaskTheCoverIsSolid) {
  CoverBench bench;
  for (bool transparentPen : {false, true}) {
    auto cover = bench.Paint(transparentPen, 3, nullptr, false);
    for (int32_t x = -2; x < 2; ++x) EXPECT_EQ(cover->GetPixel(x, 0), 0xFF000000 | kPen) << x;
  }
}

TEST(HideCover, MaskPositionsBeyondThePlaneStayTransparent) {
  std::vector<uint8_t> bytes(4, 0);
  auto cover = TImg::CreateInRect(0, 0, 4, 2);
  auto under = TImg::CreateFilledInRect({0, 0, 4, 2}, kUnder);
  HideCoverSource source{under.get(), nullptr, kPen, 7, false};
  // Pixel (0, 0) reads the plane's last position, (1, 1). Its right neighbour needs column 2 and
  // the one below row 2, which would be flat indexes 4 and 5, past the four bytes. Both axes
  // therefore need their own bounds check, even though every byte held is inside.
  PaintHideCover(*cover, source, {bytes.data(), 2, 2}, 1, 1, 1, 1);  // pixel (j, i) on mask (j + 1, i + 1)
  EXPECT_EQ(cover->GetPixel(0, 0), 0xFF000000 | kPen);
  EXPECT_EQ(cover->GetPixel(1, 0), 0u);
  EXPECT_EQ(cover->GetPixel(0, 1), 0u);
}

}  // namespace
}  // namespace quillory::cutresolution_test

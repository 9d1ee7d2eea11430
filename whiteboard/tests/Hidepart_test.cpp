// Hide parts made from the hide pen's and the transparent pen's cuts.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "whiteboard/Cutmask.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Fakes.h"
#include "whiteboard/tests/Inkboard.h"

namespace quillory::hidepart_test {
namespace {

constexpr int32_t kHidePenTool = 8;
constexpr uint32_t kFixedColour = 0xFF3060C0;    // a fixed part covering the whole board
constexpr uint32_t kMovableColour = 0xFF20A020;  // a movable part over the board's left half
constexpr uint32_t kPenColour = 0xE01010;
constexpr uint32_t kCutColour = 0xFF777777;    // the picture the cut made
constexpr uint32_t kBoardColour = 0xFFFFFFFF;  // a board without document: white

uint32_t Mix(uint32_t under, int32_t k) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t pen = (kPenColour >> shift) & 0xFF, u = (under >> shift) & 0xFF;
    out |= ((pen * k + u * (255 - k)) / 255) << shift;
  }
  return out;
}

// A 40 x 20 board with 40 x 20 ink. The hide part is the cut's 20 x 10 picture in the board's centre
// (picture columns 0..19 on mask columns 10..29); the region is mask columns 10..25, so picture columns
// 16..19 lie outside it. Picture columns 0..9 lie over the movable part and hold what the cut lifted,
// 10..19 lie over the fixed part only. The hide part itself is movable, as a new cut part is.
class HidePartTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterImageKinds(); }
  HidePartTest() : mask(40 * 20, 3) {
    testing::StartInkBoard(engine, *root, 40, 20, false);
    engine.Tool = kHidePenTool;
    engine.Settings.PenColor[kHidePenTool] = kPenColour;
    AddPicture("Fixed", 40, 20, 0, kFixedColour, 0);
    AddPicture("Movable", 20, 20, -10, kMovableColour, 4);
    hide = AddCut();
    for (int32_t y = 5; y < 15; ++y)
      for (int32_t x = 10; x < 26; ++x) mask[y * 40 + x] = 128;
  }
  ~HidePartTest() override { engine.ink.FreeDrawDataCaches(true); }

  // The cut's picture: what it lifted lies on its left half, the right half is transparent.
  TObj* AddCut() {
    TObj* part = AddPicture("Image", 20, 10, 0, kCutColour, 4);
    TImg image(20, 10);
    image.FillRect({-10, -5, 0, 5}, kCutColour);
    dynamic_cast<TImageObjData&>(*part->kindData).SetPageImage(-1, &image, nullptr);
    return part;
  }
  TObj* AddPicture(const std::string& name, int32_t w, int32_t h, double x, uint32_t colour, uint8_t drag) {
    TObj* part = TObj::CreateChild(*root, name, kindPicture, 0);
    part->SetSizeCentered(w, h, nullptr);
    TImg image(w, h);
    image.Fill(colour);
    dynamic_cast<TImageObjData&>(*part->kindData).SetPageImage(-1, &image, nullptr);
    part->x = x;
    for (const auto& placement : *root->PageList(0))
      if (placement->part == part) placement->x = x;
    part->anim.dragFlags = drag;
    return part;
  }
  void Make(uint8_t penKind, int32_t level, bool backgroundMode = false, int32_t maskWidth = 40) {
    engine.Settings.PenKind[kHidePenTool] = penKind;
    engine.Settings.PenWidthIndex[kHidePenTool] = level;
    engine.MakeHidePart(*hide, mask.data(), maskWidth, 20, 1, 1, {-10, -5, 10, 5}, 1, 1, backgroundMode);
  }
  uint32_t Cover(int32_t column, int32_t row = 5) {
    auto picture = dynamic_cast<TImageObjData&>(*hide->kindData).PagePicture(0);
    if (!picture || column >= picture->width() || row >= picture->height()) return 0xDEADBEEF;
    return picture->Row(row)[column];
  }

  testing::FakeShell shell;
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  TKRExeDM engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};
  std::vector<uint8_t> mask;
  TObj* hide = nullptr;
};

TEST_F(HidePartTest, HidePenCoversTheRegionByLevelOverTheBackgroundWithoutMovableParts) {
  const struct {
    int32_t level;
    uint32_t overMovable, overFixed;
  } cases[] = {
      {0, kFixedColour, kFixedColour},
      {2, Mix(kFixedColour, 64), Mix(kFixedColour, 64)},
      {6, Mix(kFixedColour, 224), Mix(kFixedColour, 224)},
      {7, 0xFF000000 | kPenColour, 0xFF000000 | kPenColour},
      {11, 0xFF000000 | kPenColour, 0xFF000000 | kPenColour},  // settings beyond 7 count as 7
  };
  for (const auto& c : cases) {
    hide = AddCut();
    Make(5, c.level);
    ASSERT_EQ(hide->PageCount(), 2) << c.level;
    EXPECT_EQ(Cover(3), c.overMovable) << c.level;
    EXPECT_EQ(Cover(12), c.overFixed) << c.level;
    EXPECT_EQ(Cover(17), 0u) << "outside the region, level " << c.level;
    EXPECT_EQ(dynamic_cast<TImageObjData&>(*hide->kindData).PagePicture(1)->Row(5)[3], kCutColour);
  }
}

TEST_F(HidePartTest, TransparentPenTintsOnlyWhereMovablePartsWere) {
  Make(10, 7);
  EXPECT_EQ(Cover(3), 0xFF000000 | kPenColour);
  EXPECT_EQ(Cover(12), kFixedColour);
  EXPECT_EQ(Cover(17), 0u);
}

TEST_F(HidePartTest, TransparentPenAtLevelZeroShowsTheBackgroundEverywhere) {
  Make(10, 0);
  EXPECT_EQ(Cover(3), kFixedColour);
  EXPECT_EQ(Cover(12), kFixedColour);
}

TEST_F(HidePartTest, BackgroundModeLeavesEveryPartOutOfTheBackgroundAndTintsFixedOnes) {
  Make(10, 7, true);
  EXPECT_EQ(Cover(12), 0xFF000000 | kPenColour);  // the fixed part is in the top layer now
  hide = AddCut();
  Make(5, 0, true);
  EXPECT_EQ(Cover(3), kBoardColour);
  EXPECT_EQ(Cover(12), kBoardColour);
}

TEST_F(HidePartTest, AMaskOfAnotherSizeGivesASolidCover) {
  Make(5, 2, false, 39);
  for (int32_t column : {0, 12, 19}) EXPECT_EQ(Cover(column), 0xFF000000 | kPenColour) << column;
}

TEST_F(HidePartTest, TheHidePartShowsItsCoverFirstAndAdvancesByClick) {
  const struct {
    int32_t options;
    uint8_t pageMode;
  } cases[] = {{0, 1}, {4, 3}, {0x104, 3}, {0x100, 1}};
  for (const auto& c : cases) {
    hide = AddCut();
    hide->SetPagePos(0);
    engine.Settings.PenFlags[kHidePenTool] = c.options;
    Make(5, 7);
    EXPECT_EQ(hide->anim.animMode, c.pageMode) << c.options;
    EXPECT_EQ(hide->anim.autoZeroPage, 1) << c.options;
    EXPECT_EQ(hide->GetMouseParentMode(), 0) << c.options;
    EXPECT_EQ(hide->GetMouseMode(), 1) << "a click goes to the next page, options " << c.options;
    EXPECT_EQ(hide->GetPageDuration(0), 1000);
    EXPECT_EQ(hide->GetPageDuration(1), 1000);
    EXPECT_EQ(hide->pagePos, 0);
    EXPECT_EQ(hide->kind, kindPicture);
  }
}

}  // namespace
}  // namespace quillory::hidepart_test

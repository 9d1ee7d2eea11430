// A closed scissors outline over ink lifts the ink inside into one new picture part where the ink was,
// keeps the ink at the seam, selects the part with the arrow tool, and one undo gives the page back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "docfiles/tests/Pageboard.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"
#include "whiteboard/tests/Lassoboard.h"

namespace quillory::cutlasso_test {
namespace {

using testing::Pageboard;

using testing::kRedInk;
using testing::LassoBoard;

TEST(CutLasso, InkInsideBecomesOneSelectedPictureWhereItWas) {
  LassoBoard b;
  ASSERT_NE(b.map, nullptr);
  ASSERT_EQ(b.w, 2 * Pageboard::kWidth);  // two ink pixels per board unit
  b.Ink(14, 14, 46, 46);                  // the block to lift
  b.Ink(30, 10, 31, 12);                  // on the outline, and one pixel inside it
  b.Ink(30, 49, 31, 51);                  // one pixel inside the outline, and on it
  b.Ink(5, 5, 6, 6);                      // outside
  b.Outline(b.w, b.h);
  b.t.engine.Tool = pointer::kScissors;
  const std::string before = testing::BoardText(*b.t.board);
  const std::vector<uint8_t> inkBefore(b.map, b.map + static_cast<size_t>(b.w) * b.h);

  ASSERT_TRUE(b.t.engine.CutWithScissors(0, true, false));
  b.t.hub.MarkUndoStep();

  const PlacementList* list = b.t.board->PageList(0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 1u);
  TObj& part = *(*list)[0]->part;
  EXPECT_EQ(part.name, "Image");
  EXPECT_TRUE(IsPictureKind(part.kind));
  // Two image pixels (here one ink pixel each) per board unit. The lifted ink spans ink columns 14 to 45
  // and rows 10 to 50: centred on column 30 (board x -5 of the 40-unit board) and row 30.5 (board y
  // -0.25, board y grows upward).
  EXPECT_DOUBLE_EQ(part.scaleX, 0.5);
  EXPECT_DOUBLE_EQ(part.scaleY, 0.5);
  EXPECT_EQ(part.width, 32);
  EXPECT_EQ(part.height, 41);
  EXPECT_DOUBLE_EQ(part.x, -5);
  EXPECT_DOUBLE_EQ(part.y, -0.25);
  // The picture holds exactly the lifted ink, seam included, in the ink's colour.
  auto& data = static_cast<TImageObjData&>(*part.kindData);
  const std::unique_ptr<TImg> picture = data.PagePicture(0);
  ASSERT_TRUE(picture && picture->HasPixels());
  ASSERT_EQ(picture->width(), 32);
  ASSERT_EQ(picture->height(), 41);
  const TRect& at = picture->placeRect();
  int32_t wrong = 0;
  for (int32_t i = 0; i < 41; ++i)
    for (int32_t j = 0; j < 32; ++j) {
      const uint8_t inkByte = inkBefore[static_cast<size_t>(10 + i) * b.w + 14 + j];
      const uint32_t pixel = picture->GetPixel(at.left + j, at.top + i);
      wrong += inkByte != 0 ? pixel != InkToArgb(kRedInk) : (pixel >> 24) != 0;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(b.t.services.run.active, &part);
  EXPECT_EQ(b.t.engine.Tool, pointer::kArrow);

  EXPECT_EQ(b.At(14, 14), 0);  // lifted
  EXPECT_EQ(b.At(45, 45), 0);
  EXPECT_EQ(b.At(30, 11), 0);  // one pixel inside the seam: lifted
  EXPECT_EQ(b.At(30, 49), 0);
  EXPECT_EQ(b.At(30, 10), kRedInk);  // at the seam: stays as well
  EXPECT_EQ(b.At(30, 50), kRedInk);
  EXPECT_EQ(b.At(5, 5), kRedInk);                     // outside
  EXPECT_EQ(b.t.engine.ink.CutOutlineMask, nullptr);  // the cut consumed its mask

  b.t.Undo();
  EXPECT_EQ(testing::BoardText(*b.t.board), before);
  EXPECT_TRUE(std::equal(inkBefore.begin(), inkBefore.end(), b.t.engine.ink.ActiveInkMap));
}

struct Enclosed {
  const char* name;
  double x;  // of a 6 x 4 picture part; the outline spans board x -15..5 and y -10..10
  uint8_t dragMode;
  bool hidden;
  bool selected;  // the plain lasso selects the part instead of cutting
};

class CutLassoEnclosed : public ::testing::TestWithParam<Enclosed> {};

// A plain outline without ink selects a whole movable part; otherwise it lifts a copy of what it holds
// into a new part and leaves the part it drew from as it was.
TEST_P(CutLassoEnclosed, APlainOutlineWithoutInkSelectsAWholeMovablePart) {
  const Enclosed& c = GetParam();
  LassoBoard b;
  ASSERT_NE(b.map, nullptr);
  TObj& part = b.Picture("Pic", 6, 4, c.x, 0, 0xFF00FF00, c.dragMode);
  part.hidden = c.hidden;
  b.Outline(b.w, b.h);
  b.t.engine.Tool = pointer::kScissors;
  const std::string before = testing::BoardText(*b.t.board);

  EXPECT_TRUE(b.t.engine.CutWithScissors(0, false, false));

  EXPECT_EQ(b.t.engine.ink.CutOutlineMask, nullptr);
  if (c.selected) {
    EXPECT_EQ(b.t.services.run.active, &part);
    EXPECT_EQ(testing::BoardText(*b.t.board), before);
    EXPECT_EQ(b.t.engine.Tool, pointer::kScissors);
    return;
  }
  const PlacementList* list = b.t.board->PageList(0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0]->part, &part);
  EXPECT_EQ(part.width, 6);
  EXPECT_EQ(testing::PagePixel(part, 0), 0xFF00FF00u);
  EXPECT_EQ(part.hidden, c.hidden);
  EXPECT_EQ(b.t.services.run.active, (*list)[1]->part);
  EXPECT_EQ((*list)[1]->part->name, "Image");
  EXPECT_EQ(b.t.engine.Tool, pointer::kArrow);
}

INSTANTIATE_TEST_SUITE_P(Parts, CutLassoEnclosed,
                         ::testing::Values(Enclosed{"MovableInside", -5, 4, false, true},
                                           Enclosed{"FixedInside", -5, 0, false, false},
                                           Enclosed{"HiddenInside", -5, 4, true, false},
                                           Enclosed{"AcrossTheOutline", 5, 4, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The scissors' outline (not the plain pen-stroke cut) moves the movable parts wholly inside into the new
// part, keeping their place and size, and takes them off the page; one undo gives the page back.
class CutLassoMoves : public ::testing::TestWithParam<bool> {};  // with ink inside, or parts alone

TEST_P(CutLassoMoves, PartsWhollyInsideMoveIntoTheNewPart) {
  LassoBoard b;
  ASSERT_NE(b.map, nullptr);
  if (GetParam()) b.Ink(14, 14, 46, 46);
  TObj* inside = TObj::CreateChild(*b.t.board, "Pic", kindPicture, -1);
  inside->width = 6;
  inside->height = 4;
  inside->SetX(-5);
  testing::FillPagePicture(*inside, 0, 0xFF00FF00);
  TObj* fixed = TObj::CreateChild(*b.t.board, "Fixed", kindPicture, -1);
  fixed->width = 6;
  fixed->height = 4;
  fixed->SetX(-8);
  testing::FillPagePicture(*fixed, 0, 0xFF0000FF);
  fixed->anim.dragFlags = static_cast<uint8_t>(fixed->anim.dragFlags & ~0x0F);
  b.Outline(b.w, b.h);
  b.t.engine.Tool = pointer::kScissors;

  b.t.ExpectOneUndoStep([&] { ASSERT_TRUE(b.t.engine.CutWithScissors(0, true, false)); });
  b.t.Undo();
  b.Outline(b.w, b.h);
  ASSERT_TRUE(b.t.engine.CutWithScissors(0, true, false));

  const PlacementList* list = b.t.board->PageList(0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u);  // the fixed part stays, the moved one left
  EXPECT_EQ((*list)[0]->part, fixed);
  TObj& part = *(*list)[1]->part;
  EXPECT_EQ(part.name, "Image");
  // With ink the lifted ink lies over the moved part as a picture of its own.
  const PlacementList* held = part.PageList(0);
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(held->size(), GetParam() ? 2u : 1u);
  TObj& copy = *(*held)[0]->part;
  EXPECT_EQ(copy.name, "Pic");
  if (GetParam()) {
    EXPECT_EQ((*held)[1]->part->name, "Image");
  }
  EXPECT_EQ(copy.anim.dragFlags & 0x0F, 0);
  // Its place and size on the board are kept.
  EXPECT_DOUBLE_EQ(part.x + copy.x * part.scaleX, -5);
  EXPECT_DOUBLE_EQ(part.y + copy.y * part.scaleY, 0);
  EXPECT_DOUBLE_EQ(copy.scaleX * part.scaleX, 1);
  EXPECT_DOUBLE_EQ(copy.scaleY * part.scaleY, 1);
  EXPECT_EQ(b.t.services.run.active, &part);
  EXPECT_EQ(b.t.engine.Tool, pointer::kArrow);
}

INSTANTIATE_TEST_SUITE_P(Content, CutLassoMoves, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "WithInk" : "PartsAlone"); });

// A hide-pen outline over ink makes a two-page hide part in place of the ink: it stays put and is not
// selected, and one undo gives the page back.
TEST(CutLasso, AHidePenOutlineMakesAHidePart) {
  LassoBoard b;
  ASSERT_NE(b.map, nullptr);
  b.Ink(14, 14, 46, 46);
  b.Outline(b.w, b.h);
  b.t.engine.Tool = pointer::kScissors;

  b.t.ExpectOneUndoStep([&] { ASSERT_TRUE(b.t.engine.CutWithScissors(0, true, true)); });

  const PlacementList* list = b.t.board->PageList(0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 1u);
  TObj& part = *(*list)[0]->part;
  EXPECT_EQ(part.PageCount(), 2);
  EXPECT_EQ(part.anim.dragFlags & 0x0F, 0);
  EXPECT_EQ(b.t.services.run.active, nullptr);
  EXPECT_EQ(b.t.engine.Tool, pointer::kScissors);
  EXPECT_EQ(b.At(30, 30), 0);
}

struct WrongMask {
  const char* name;
  int32_t dw;  // the mask's recorded size against the ink map's
  int32_t dh;
};

class CutLassoWrongMask : public ::testing::TestWithParam<WrongMask> {};

// A mask made for another map size is never read: the stroke rectangle (board-image pixels 5..26, ink
// pixels 10..52) is cut instead, whatever the mask holds.
TEST_P(CutLassoWrongMask, CutsTheStrokeRectangleInstead) {
  LassoBoard b;
  ASSERT_NE(b.map, nullptr);
  b.Ink(0, 0, b.w, b.h);
  b.Outline(b.w + GetParam().dw, b.h + GetParam().dh);
  std::memset(b.t.engine.ink.CutOutlineMask.get(), 0xFF, static_cast<size_t>(b.w) * b.h);
  b.t.engine.Tool = pointer::kScissors;
  const std::string before = testing::BoardText(*b.t.board);

  b.t.ExpectOneUndoStep([&] {
    ASSERT_TRUE(b.t.engine.CutWithScissors(0, true, false));
    EXPECT_NE(b.t.services.run.active, nullptr);
    EXPECT_EQ(b.t.engine.Tool, pointer::kArrow);
  });

  EXPECT_EQ(b.t.engine.ink.CutOutlineMask, nullptr);
  const PlacementList* list = b.t.board->PageList(0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 1u);
  TObj& part = *(*list)[0]->part;
  // 43 x 43 ink pixels at one image pixel each (two per board unit), centred on ink (31.5, 31.5):
  // board (-4.25, -0.75) with y upward.
  EXPECT_EQ(part.width, 43);
  EXPECT_EQ(part.height, 43);
  EXPECT_DOUBLE_EQ(part.x, -4.25);
  EXPECT_DOUBLE_EQ(part.y, -0.75);
  EXPECT_DOUBLE_EQ(part.scaleX, 0.5);
  EXPECT_EQ(b.At(11, 11), 0);        // lifted
  EXPECT_EQ(b.At(10, 10), kRedInk);  // at the rectangle's edge: stays as well
  EXPECT_EQ(b.At(52, 30), kRedInk);
  EXPECT_EQ(b.At(9, 30), kRedInk);  // outside
  EXPECT_EQ(b.At(53, 30), kRedInk);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CutLassoWrongMask,
                         ::testing::Values(WrongMask{"Narrower", -1, 0}, WrongMask{"Taller", 0, 1},
                                           WrongMask{"Empty", -80, -60}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::cutlasso_test

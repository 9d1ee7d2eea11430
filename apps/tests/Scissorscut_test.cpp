// The scissors' lasso in the full program's board window: a closed outline drawn around a picture part
// lifts it into a new selected part, with the arrow tool back, which an arrow drag then moves; a closed
// hide-pen stroke leaves a hide part that a click reveals.
#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "core/tests/Containertest.h"
#include "parts/Imageobj.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory::scissorscut_test {
namespace {

// Drives the scissors, pens and arrow with mouse drags on a shown board that starts with one 200
// by 100 picture part. Each test picks a tool on the engine, steps the run, drags through points
// taken as fractions of the window size, and steps again before it reads the result. Results come
// from the parts placed on the root's current page, and in the ink test also from the engine's ink
// map.
struct LassoPhotoBoard {
  static constexpr const char* kName = "lasso.krb";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindControl);
    root->width = 640;
    root->height = 480;
    TObj* photo = TObj::CreateChild(*root, "Photo", kindPicture, -1);
    photo->width = 200;
    photo->height = 100;
    TImg picture(200, 100);
    picture.Fill(0xFF3060C0);
    KindTable(photo->kind).SetPageImage(*photo->kindData, 0, picture, nullptr);
    return root;
  }
};

class ScissorsCutProgramTest : public testing::ShownProgramBoardTest<LassoPhotoBoard> {
 protected:
  // Gives the parts in placement order, or an empty vector when the page has no list. The pointers
  // are borrowed from the board.
  std::vector<TObj*> PageParts() const {
    std::vector<TObj*> parts;
    TObj& root = *board->document;
    if (const PlacementList* list = root.PageList(root.pageIndex))
      for (const auto& placement : *list) parts.push_back(placement->part);
    return parts;
  }
};

TEST_F(ScissorsCutProgramTest, AClosedOutlineAroundAPartLiftsItIntoANewSelectedPart) {
  TKRExeDM* engine = ExeDM();
  ASSERT_NE(engine, nullptr);
  engine->SwitchTool(pointer::kScissors);
  Step(2);
  const std::vector<TObj*> before = PageParts();
  ASSERT_EQ(before.size(), 1u);

  // A loop around the middle of the window, where the part lies, ending close to its start.
  const int32_t w = window->width(), h = window->height();
  // In a 640 by 480 window this runs (128, 96), (512, 96), (512, 384), (128, 384) and ends at
  // (128, 102), six pixels short of closing.
  Drag({QPoint(w / 5, h / 5), QPoint(4 * w / 5, h / 5), QPoint(4 * w / 5, 4 * h / 5),
        QPoint(w / 5, 4 * h / 5), QPoint(w / 5, h / 5 + 6)});
  Step(5);

  const std::vector<TObj*> parts = PageParts();
  // Still one: the photo has left the page's list and the new part stands there instead.
  ASSERT_EQ(parts.size(), 1u);
  TObj& cut = *parts[0];
  EXPECT_EQ(cut.name, "Image");
  // The part moved into the new one whole, keeping its size on the board.
  const PlacementList* held = cut.PageList(0);
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(held->size(), 1u);
  TObj& moved = *(*held)[0]->part;
  EXPECT_EQ(moved.name, "Photo");
  // Only the product counts, so the scale may be shared between the two parts in any way that
  // keeps 200.
  EXPECT_NEAR(moved.width * moved.scaleX * cut.scaleX, 200, 1e-6);
  EXPECT_EQ(RunService().ActivePart(), &cut);
  EXPECT_EQ(engine->Tool, pointer::kArrow);
}

TEST_F(ScissorsCutProgramTest, AnArrowDragMovesTheNewPartAndLeavesNoCopy) {
  TKRExeDM* engine = ExeDM();
  ASSERT_NE(engine, nullptr);
  engine->SwitchTool(pointer::kScissors);
  Step(2);
  const int32_t w = window->width(), h = window->height();
  Drag({QPoint(w / 5, h / 5), QPoint(4 * w / 5, h / 5), QPoint(4 * w / 5, 4 * h / 5),
        QPoint(w / 5, 4 * h / 5), QPoint(w / 5, h / 5 + 6)});
  Step(5);
  ASSERT_EQ(PageParts().size(), 1u);
  TObj& cut = *PageParts()[0];
  ASSERT_EQ(RunService().ActivePart(), &cut);
  const double x = cut.x, y = cut.y;

  clock.Advance(1000);
  Drag({QPoint(w / 2, h / 2), QPoint(w / 2 + 150, h / 2 + 20)});
  Step(5);
  // Compares pointers, so a copy left behind or a replaced part fails here.
  EXPECT_EQ(PageParts(), std::vector<TObj*>{&cut});
  EXPECT_DOUBLE_EQ(cut.x, x + 150);
  // Board y runs upwards: 20 pixels down in the window takes 20 off y.
  EXPECT_DOUBLE_EQ(cut.y, y - 20);
}

TEST_F(ScissorsCutProgramTest, AClosedOutlineAroundInkLiftsTheInk) {
  TKRExeDM* engine = ExeDM();
  ASSERT_NE(engine, nullptr);
  const int32_t w = window->width(), h = window->height();
  engine->SwitchTool(6);
  Step(2);
  std::vector<QPoint> zigzag;
  // At 640 by 480, x goes from 64 to 224 in steps of 16 while y alternates between 48 and 96.
  for (int32_t i = 0; i <= 10; ++i) zigzag.push_back(QPoint(w / 10 + i * w / 40, h / 10 + (i % 2) * h / 10));
  Drag(zigzag);
  Step(5);
  // A reference, so inkAt reads the live map both before and after the cut.
  const InkLayer& ink = engine->ink;
  // Scales a window point to the ink map and counts the non-zero pixels in the 7 by 7 square
  // around it. The indices are not clamped, so the point must lie at least three ink pixels inside
  // the map.
  auto inkAt = [&](const QPoint& p) {
    const auto x = static_cast<int64_t>(p.x()) * ink.InkWidth / w,
               y = static_cast<int64_t>(p.y()) * ink.InkHeight / h;
    int32_t count = 0;
    for (int64_t j = y - 3; j <= y + 3; ++j)
      for (int64_t i = x - 3; i <= x + 3; ++i) count += ink.ActiveInkMap[j * ink.InkWidth + i] != 0;
    return count;
  };
  // Halfway along one stroke of the zigzag, so the drawn line passes through it.
  const QPoint middle = (zigzag[4] + zigzag[5]) / 2;
  ASSERT_GT(inkAt(middle), 0);
  // Counted after the drawing, so that the one extra part below can only come from the cut.
  const size_t partsBefore = PageParts().size();

  engine->SwitchTool(pointer::kScissors);
  Step(2);
  // At 640 by 480 the loop spans x 32 to 256 and y 24 to 144, which encloses the whole zigzag.
  Drag({QPoint(w / 20, h / 20), QPoint(2 * w / 5, h / 20), QPoint(2 * w / 5, 3 * h / 10),
        QPoint(w / 20, 3 * h / 10), QPoint(w / 20, h / 20 + 4)});
  Step(5);

  const std::vector<TObj*> parts = PageParts();
  ASSERT_EQ(parts.size(), partsBefore + 1);
  EXPECT_EQ(parts.back()->name, "Image");
  EXPECT_EQ(inkAt(middle), 0);
}

TEST_F(ScissorsCutProgramTest, AClosedHidePenStrokeMakesAHidePartThatAClickReveals) {
  TKRExeDM* engine = ExeDM();
  ASSERT_NE(engine, nullptr);
  constexpr int32_t kPen = 8;
  constexpr uint8_t kHidePen = 5;
  // Set before the switch, so that the pen already has this kind when it becomes the tool.
  engine->Settings.PenKind[kPen] = kHidePen;
  engine->SwitchTool(kPen);
  Step(2);

  // A loop over the empty upper left of the window.
  const int32_t w = window->width(), h = window->height();
  Drag({QPoint(w / 20, h / 20), QPoint(w / 4, h / 20), QPoint(w / 4, h / 4), QPoint(w / 20, h / 4),
        QPoint(w / 20, h / 20 + 4)});
  Step(5);

  std::vector<TObj*> parts = PageParts();
  // The photo and the new part, which is placed after it.
  ASSERT_EQ(parts.size(), 2u);
  TObj& hide = *parts[1];
  EXPECT_EQ(hide.PageCount(), 2);
  EXPECT_EQ(hide.pagePos, 0);
  EXPECT_EQ(RunService().ActivePart(), nullptr);

  engine->SwitchTool(pointer::kArrow);
  Step(2);
  // The centre of the drawn loop: (96, 72) in a 640 by 480 window.
  const QPoint centre((w / 20 + w / 4) / 2, (h / 20 + h / 4) / 2);
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
  // Gives the reveal two seconds of clock time in steps of 100 ms; the check only asks that the
  // page position has left 0.
  for (int32_t i = 0; i < 20; ++i) {
    clock.Advance(100);
    Step(1);
  }
  EXPECT_GT(hide.pagePos, 0);
}

}  // namespace
}  // namespace quillory::scissorscut_test

// A drag that starts on the body of the selected part, in the full program's board window, with the
// eraser or a pen: the run engine takes the press and moves the part; the whiteboard engine never sees
// it, so it neither copies the part nor erases or draws on the way.
#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "core/tests/Containertest.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory::selectedpartdrag_test {
namespace {

struct PictureBoard {
  static constexpr const char* kName = "picture.krb";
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

struct ToolCase {
  const char* name;
  uint8_t tool;
};

class SelectedPartDragTest : public testing::ShownProgramBoardTest<PictureBoard>,
                             public ::testing::WithParamInterface<ToolCase> {
 protected:
  std::vector<TObj*> PageParts() const {
    std::vector<TObj*> parts;
    TObj& root = *board->document;
    if (const PlacementList* list = root.PageList(root.pageIndex))
      for (const auto& placement : *list) parts.push_back(placement->part);
    return parts;
  }
  // Drags in steps of 10 ms.
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int32_t i = 1; i <= 10; ++i) {
      clock.Advance(10);
      QTest::mouseMove(window, from + (to - from) * i / 10);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
  }
  int64_t InkedBytes() {
    TKRExeDM& engine = *ExeDM();
    const uint8_t* map = engine.ink.ActiveInkMap;
    if (map == nullptr) return 0;
    int64_t count = 0;
    for (int64_t i = 0; i < static_cast<int64_t>(engine.ink.InkWidth) * engine.ink.InkHeight; ++i)
      count += (map[i] & 0xC0) != 0;
    return count;
  }
};

TEST_P(SelectedPartDragTest, ADragOnTheSelectedPartMovesItAndLeavesNoCopy) {
  TKRExeDM* engine = ExeDM();
  ASSERT_NE(engine, nullptr);
  const int32_t w = window->width(), h = window->height();
  const QPoint from(w / 2, h / 2), to(w / 2 + 150, h / 2 + 20);
  // Ink along the way, which an eraser stroke would take away.
  engine->SwitchTool(6);
  Step(2);
  Drag(from, to);
  Step(5);
  const int64_t inkBefore = InkedBytes();
  ASSERT_GT(inkBefore, 0);

  TObj& photo = *board->document->FindChild("Photo");
  RunService().SetActivePart(&photo);
  engine->SwitchTool(GetParam().tool);
  Step(2);
  ASSERT_EQ(RunService().ActivePart(), &photo);
  const double x = photo.x, y = photo.y;

  clock.Advance(1000);
  Drag(from, to);
  Step(5);
  EXPECT_EQ(PageParts(), std::vector<TObj*>{&photo});
  EXPECT_DOUBLE_EQ(photo.x, x + 150);
  EXPECT_DOUBLE_EQ(photo.y, y - 20);
  EXPECT_EQ(RunService().ActivePart(), &photo);
  EXPECT_EQ(InkedBytes(), inkBefore) << "the drag erased nothing";
  EXPECT_EQ(engine->GestureState, 0);
}

INSTANTIATE_TEST_SUITE_P(Tools, SelectedPartDragTest,
                         ::testing::Values(ToolCase{"Eraser", pointer::kEraser}, ToolCase{"Pen", 6},
                                           ToolCase{"Arrow", pointer::kArrow}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::selectedpartdrag_test

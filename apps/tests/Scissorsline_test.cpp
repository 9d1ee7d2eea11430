// The scissors' straight line in the full program's board window: a straight drag across a picture part
// leaves the part's two sides in its place.
#include <gtest/gtest.h>

#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "core/tests/Containertest.h"
#include "parts/Imageobj.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory::scissorsline_test {
namespace {

struct PhotoBoard {
  static constexpr const char* kName = "photo.krb";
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

class ScissorsLineProgramTest : public testing::ShownProgramBoardTest<PhotoBoard> {
 protected:
  std::vector<std::string> PageParts() const {
    std::vector<std::string> names;
    TObj& root = *board->document;
    if (const PlacementList* list = root.PageList(root.pageIndex))
      for (const auto& placement : *list) names.push_back(placement->part->name);
    return names;
  }
};

TEST_F(ScissorsLineProgramTest, AStraightDragAcrossAPartLeavesItsTwoSides) {
  TKRExeDM* engine = ExeDM();
  ASSERT_NE(engine, nullptr);
  engine->SwitchTool(pointer::kScissors);
  Step(2);
  ASSERT_EQ(PageParts(), std::vector<std::string>{"Photo"});

  // Across the middle of the window, through the part, from a fifth of the width to four fifths.
  const int32_t w = window->width(), y = window->height() / 2;
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(w / 5, y));
  for (int32_t i = 1; i <= 20; ++i) {
    clock.Advance(10);
    QTest::mouseMove(window, QPoint(w / 5 + (3 * w / 5) * i / 20, y));
  }
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(4 * w / 5, y));
  Step(5);

  const std::vector<std::string> parts = PageParts();
  ASSERT_EQ(parts.size(), 2u);
  for (const std::string& name : parts) EXPECT_EQ(name.rfind("Photo", 0), 0u) << name;
  TObj* upper = board->document->FindChild(parts[1]);
  TObj* lower = board->document->FindChild(parts[0]);
  ASSERT_TRUE(upper && lower);
  // The horizontal cut: the pieces share the part's width and split its height.
  EXPECT_EQ(upper->width, 200);
  EXPECT_EQ(lower->width, 200);
  EXPECT_NEAR(upper->height * upper->scaleY + lower->height * lower->scaleY, 100, 1);
}

}  // namespace
}  // namespace quillory::scissorsline_test

// The on-board input pad in the full program's board window: a tap on a cell of an input table opens the
// numeric pad beside the table, drawn over the board with its labels; taps on "１" and "２" type "12" into
// the cell and the pad stays; a tap elsewhere on the board closes it.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cmath>
#include <optional>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/tests/Containertest.h"
#include "shell/Boardview.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/tests/Programservices.h"
#include "tables/Tableobj.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory::padtyping_test {
namespace {

TTableObjData& TableData(TObj& part) { return static_cast<TTableObjData&>(*part.kindData); }

// A 640 x 480 board with a 240 x 90 table of 2 x 3 cells in its upper left, taking input through the
// numeric pad, and below the table a picture that drags, lying where the pad opens.
struct PadBoard {
  static constexpr const char* kName = "pad.krb";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindControl);
    root->width = 640;
    root->height = 480;
    TObj* part = TObj::CreateChild(*root, "Prices", kindTable, -1);
    part->width = 240;
    part->height = 90;
    part->x = -160;
    part->y = 150;
    part->StoreX(false, nullptr);
    part->StoreY(false, nullptr);
    TTableObjData& t = TableData(*part);
    t.colcount = 2;
    t.rowcount = 3;
    t.colwidths.assign(2, 64);
    t.rowheights.assign(3, 16);
    t.cells = {"a", "b", "c", "7", "8", "9"};
    t.layers.assign(1, TableLayer{});
    t.SetDispType(t.layers[0], dtTable);
    t.layers[0].inputenablemode = 1;
    t.layers[0].yscalealign = 2;
    t.imagedirty = 1;
    TObj* under = TObj::CreateChild(*root, "Under", kindPicture, -1);
    under->width = 260;
    under->height = 300;
    under->x = -190;
    under->y = -110;
    under->StoreX(false, nullptr);
    under->StoreY(false, nullptr);
    under->anim.dragFlags = 1;
    TImg picture(260, 300);
    picture.Fill(0xFF3060C0);
    KindTable(under->kind).SetPageImage(*under->kindData, 0, picture, nullptr);
    return root;
  }
};

class PadTypingTest : public testing::ShownProgramBoardTest<PadBoard> {
 protected:
  void SetUp() override {
    ShownProgramBoardTest::SetUp();
    ExeDM()->SwitchTool(pointer::kArrow);
    Step(1);
  }
  void TearDown() override {
    if (TKRExeDM* engine = ExeDM()) engine->CloseInputPad();
    ShownProgramBoardTest::TearDown();
  }

  void Tap(QPoint at) {
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
    Step(2);
  }
  // The client pixel of the part's point (u, v) from its centre (y downward).
  QPoint Client(const TObj& part, double u, double v) {
    const BoardViewTransform& view = ViewTransform();
    DrawTransform t;
    part.GetBoundsRect(board->document, view.scaleX, view.scaleY, &t);
    return QPoint(static_cast<int>(std::lround(t.toTarget.X(u, v) - view.offsetX)),
                  static_cast<int>(std::lround(t.toTarget.Y(u, v) - view.offsetY)));
  }
  // The centre of key `index` of the shown numeric pad (3 x 4 keys).
  QPoint KeyCentre(int32_t index) {
    const TRect p = ExeDM()->InputPadImage->placeRect();
    return QPoint(p.left + (2 * (index % 3) + 1) * p.Width() / 6,
                  p.top + (2 * (index / 3) + 1) * p.Height() / 8);
  }
  QImage Picture() { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TEST_F(PadTypingTest, ATappedCellsPadTypesTwelve) {
  TObj& part = *board->document->FindChild("Prices");
  TTableObjData& table = TableData(part);
  Tap(Client(part, 0, 0));
  TKRExeDM& engine = *ExeDM();
  ASSERT_EQ(engine.InputPadMode, 3) << "the numeric pad opens";
  ASSERT_TRUE(engine.InputPadImage);
  ASSERT_GE(table.editcol, 0);
  ASSERT_GE(table.editrow, 0);
  const int32_t column = table.editcol, row = table.editrow;
  const std::string before = table.GetCellText(column, row);

  // Beside the table, inside the window, over the board: grey between the keys, a white key with ink.
  const TRect pad = engine.InputPadImage->placeRect();
  EXPECT_GE(pad.left, 0);
  EXPECT_LE(pad.right, window->width());
  EXPECT_LE(pad.bottom, window->height());
  const QImage shown = Picture();
  EXPECT_EQ(shown.pixel(pad.left, pad.top) & 0xFFFFFFu, 0x808080u);
  const QPoint one = KeyCentre(6);
  int32_t white = 0, ink = 0;
  for (int32_t dy = -10; dy <= 10; ++dy)
    for (int32_t dx = -10; dx <= 10; ++dx) {
      const uint32_t rgb = shown.pixel(one + QPoint(dx, dy)) & 0xFFFFFFu;
      white += rgb == 0xFFFFFFu ? 1 : 0;
      ink += qRed(rgb) < 0x80 ? 1 : 0;
    }
  EXPECT_GT(white, 0) << "the key is white";
  EXPECT_GT(ink, 0) << "its label is drawn";

  Tap(one);
  EXPECT_EQ(table.GetCellText(column, row), "1") << "the first key replaces \"" << before << "\"";
  Tap(KeyCentre(7));
  EXPECT_EQ(table.GetCellText(column, row), "12");
  EXPECT_EQ(engine.InputPadMode, 3) << "the pad stays open";

  // Off the pad, the table and the tool bar.
  QPoint elsewhere(-1, -1);
  for (const QPoint at : {QPoint(window->width() - 20, window->height() / 2), QPoint(window->width() / 2, 20),
                          QPoint(window->width() - 20, window->height() - 20)})
    if (!pointer::Contains(pad, at.x(), at.y()) && !engine.IsPointOnToolbar(at.x(), at.y())) elsewhere = at;
  ASSERT_NE(elsewhere, QPoint(-1, -1));
  Tap(elsewhere);
  EXPECT_EQ(engine.InputPadMode, 0) << "a tap elsewhere closes it";
  EXPECT_EQ(table.editcol, -1);
  EXPECT_EQ(table.GetCellText(column, row), "12");
}

// The pad counts as on the overlay: a press on a key types it even where the hover finds a part under
// the pointer, which would otherwise hand the press to the run engine.
TEST_F(PadTypingTest, AKeyOverAPartStillTypes) {
  TObj& part = *board->document->FindChild("Prices");
  TTableObjData& table = TableData(part);
  Tap(Client(part, 0, 0));
  TKRExeDM& engine = *ExeDM();
  ASSERT_EQ(engine.InputPadMode, 3);
  const int32_t column = table.editcol, row = table.editrow;
  const QPoint one = KeyCentre(6);
  EXPECT_TRUE(engine.IsPointOnOverlay(one.x(), one.y()));
  window->FormMouseMove(MouseSender::Window, {}, one.x(), one.y());
  ASSERT_TRUE(engine.HoverOnPart) << "the picture lies under the key";
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, one);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, one);
  Step(2);
  EXPECT_EQ(table.GetCellText(column, row), "1");
  EXPECT_EQ(engine.InputPadMode, 3);
}

}  // namespace
}  // namespace quillory::padtyping_test

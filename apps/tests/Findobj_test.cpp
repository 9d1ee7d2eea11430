// The part search window in the full program: Ctrl+F on the board window shows it, Ctrl+F in it closes
// it, a part the board deletes leaves its row empty, whoever deleted it, and a row that takes the board
// to another page shows that page in the window at once.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Cmdline.h"
#include "core/Img.h"
#include "core/tests/Containertest.h"
#include "dialogs/Findobjf.h"
#include "dialogs/Formservices.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"

namespace quillory::findobj_test {
namespace {

struct FruitBoard {
  static constexpr const char* kName = "fruit.krb";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindPicture);
    root->width = 640;
    root->height = 480;
    TObj::CreateChild(*root, "Apple", kindShape, 0)->memo = "red fruit";
    TObj::CreateChild(*root, "Banana", kindShape, 0)->memo = "yellow fruit";
    return root;
  }
};

// Two pages with a picture part each, on the right of the first page and on the left of the second.
struct TwoPageBoard {
  static constexpr const char* kName = "pages.krb";
  static constexpr uint32_t kRed = 0xD02020, kBlue = 0x2040D0;
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindControl);
    root->width = 640;
    root->height = 480;
    root->InsertPage(1, "", -1);
    Place(*root, "Red", 0, 160, kRed);
    Place(*root, "Blue", 1, -160, kBlue);
    return root;
  }
  static void Place(TObj& root, const char* name, int32_t page, double x, uint32_t colour) {
    TObj* part = TObj::CreateChild(root, name, kindPicture, page);
    part->width = 200;
    part->height = 300;
    part->x = x;
    root.PageList(page)->back()->x = x;
    TImg picture(200, 300);
    picture.Fill(0xFF000000 | colour);
    KindTable(part->kind).SetPageImage(*part->kindData, 0, picture, nullptr);
  }
};

FormDialogsServices& Dialogs() {
  auto* dialogs = dynamic_cast<FormDialogsServices*>(&DialogsService());
  EXPECT_NE(dialogs, nullptr) << "the full program installs the dialogs";
  return *dialogs;
}

// The pixels painted in the window at (x, y), 0xRRGGBB.
uint32_t Shown(QWidget& window, int32_t x, int32_t y) {
  const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  return shown.pixel(x, y) & 0xFFFFFF;
}

using FindObjProgramTest = testing::ProgramBoardTest<FruitBoard>;
using FindObjPageTest = testing::ProgramBoardTest<TwoPageBoard>;

TEST_F(FindObjProgramTest, CtrlFOnTheBoardShowsTheSearchWindowAndCtrlFInItClosesIt) {
  auto board = testing::OpenShownBoard(Path());
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Step(1);
  FormDialogsServices& dialogs = Dialogs();
  ASSERT_FALSE(dialogs.FindObjVisible());
  QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
  Step(3);
  ASSERT_TRUE(dialogs.FindObjVisible());
  TFindObjF& form = dialogs.FindObjForm();
  EXPECT_EQ(form.FollowedPart(), board->document) << "no active part: the board";
  form.KeywordComboBox->setEditText("FRUIT");
  QTest::keyClick(form.KeywordComboBox, Qt::Key_Return);
  ASSERT_EQ(form.ShownList().size(), 2u);
  EXPECT_EQ(form.ShownList()[0]->name, "Apple");
  QTest::keyClick(form.KeywordComboBox, Qt::Key_F, Qt::ControlModifier);
  EXPECT_FALSE(dialogs.FindObjVisible());
}

TEST_F(FindObjProgramTest, APartDeletedWithASenderLeavesItsRowEmpty) {
  auto board = testing::OpenShownBoard(Path());
  ASSERT_TRUE(board);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(board->window.get()));
  Step(1);
  FormDialogsServices& dialogs = Dialogs();
  dialogs.ShowFindObj(true);
  TFindObjF& form = dialogs.FindObjForm();
  form.KeywordComboBox->setEditText("");
  form.FindExecBtnClick();
  ASSERT_EQ(form.ShownList().size(), 3u);
  TObj* apple = form.ShownList()[1];
  ASSERT_EQ(apple->name, "Apple");
  form.ObjStringGridClick(1, 3);
  ASSERT_EQ(form.FollowedPart(), apple);
  TObj* banana = form.ShownList()[2];
  // A script or a received edit names its part as the sender; the part goes all the same.
  apple->RemoveFromPage(-1, banana);
  Step(2);
  EXPECT_EQ(form.ShownList(), (std::vector<TObj*>{board->document, nullptr, banana}));
  EXPECT_NE(form.FollowedPart(), apple);
  dialogs.ShowFindObj(false);
}

// The window outlives the board: however the board ends, it keeps none of its parts.
TEST_F(FindObjProgramTest, TheWindowLetsGoOfTheBoardWhenItEnds) {
  struct Case {
    std::string what;
    std::function<void(testing::ShownBoard&)> end;
    bool hidden;  // the end of a board hides the window
  };
  const std::vector<Case> cases{
      {"window freed", [](testing::ShownBoard& board) { board.window.reset(); }, false},
      {"next board of a file list",
       [](testing::ShownBoard& board) {
         board.window->ListBoard = true;
         CurrentDocumentPath() = Path();
         board.window->Exit1Click();
         RunTimerTick();
       },
       true},
  };
  for (const Case& c : cases) {
    auto board = testing::OpenShownBoard(Path());
    ASSERT_TRUE(board);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(board->window.get()));
    Step(1);
    FormDialogsServices& dialogs = Dialogs();
    dialogs.ShowFindObj(true);
    TFindObjF& form = dialogs.FindObjForm();
    form.KeywordComboBox->setEditText("");
    form.FindExecBtnClick();
    form.ObjStringGridClick(1, 3);
    ASSERT_EQ(form.ShownList().size(), 3u) << c.what;
    c.end(*board);
    EXPECT_EQ(dialogs.FindObjVisible(), !c.hidden) << c.what;
    EXPECT_EQ(form.FollowedPart(), nullptr) << c.what;
    EXPECT_EQ(form.ShownList(), std::vector<TObj*>(3, nullptr)) << c.what;
    CurrentDocumentPath().clear();
    ModeFlags() = BoardModeFlags{};
  }
}

// The window's picture comes from the board's update pass alone: nothing else repaints it here.
TEST_F(FindObjPageTest, ARowOnAnotherPageShowsThatPageInTheBoardWindowAtOnce) {
  auto board = testing::OpenShownBoard(Path());
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Step(3);
  QCoreApplication::processEvents();
  const int32_t w = window.width(), h = window.height();
  const QPoint left(w / 4, h / 2), right(3 * w / 4, h / 2);
  ASSERT_EQ(Shown(window, right.x(), right.y()), TwoPageBoard::kRed);
  const uint32_t empty = Shown(window, left.x(), left.y());
  ASSERT_NE(empty, TwoPageBoard::kBlue);

  FormDialogsServices& dialogs = Dialogs();
  dialogs.ShowFindObj(true);
  TFindObjF& form = dialogs.FindObjForm();
  form.KeywordComboBox->setEditText("Blue");
  form.FindExecBtnClick();
  ASSERT_EQ(form.ShownList().size(), 1u);
  form.ObjStringGridClick(0, 3);
  ASSERT_EQ(board->document->pageIndex, 1);
  Step(3);
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown(window, right.x(), right.y()), empty) << "the first page's part is gone";
  EXPECT_NE(Shown(window, left.x(), left.y()), empty) << "the second page's part shows";
  dialogs.ShowFindObj(false);
}

}  // namespace
}  // namespace quillory::findobj_test

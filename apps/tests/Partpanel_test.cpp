// The part panel in the full program's board window, answered as a user would: a picture file dropped on
// the board shows the drop panel and "部品として追加" places it; Insert shows the part-edit panel; board
// command 30 shows the new-board panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

#include "whiteboard/tests/Partpanelanswer.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"

namespace quillory::partpanel_test {
namespace {

// Opens a saved one-page board, triggers a panel by a file drop, a key or a posted command, and
// answers it from a callback. The panel runs a modal loop that holds up the tick showing it, so
// the answer has to be registered before the trigger and must itself close the panel. Callbacks
// copy what they see into locals of the test, which are checked after the ticks together with the
// number of panels answered.
class PartPanelProgramTest : public testing::ProgramServicesTest {
 protected:
  static void SetUpTestSuite() {
    ProgramServicesTest::SetUpTestSuite();
    dir = new testing::TempDir;
    auto root = TObj::CreateRoot("Board", kindPicture);
    root->width = 640;
    root->height = 480;
    ASSERT_EQ(root->SaveDocument(BoardPath(), false, -1), DocSaveResult::Saved);
    // A small real PNG, so that the drop has a readable picture to turn into a part.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(PicturePath()), "PNG"));
  }
  // The folder holding the board and the picture is removed before the services shut down, the
  // reverse of the set-up.
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    ProgramServicesTest::TearDownTestSuite();
  }
  static std::string BoardPath() { return *dir / "board.krb"; }
  static std::string PicturePath() { return *dir / "photo.png"; }

  void Step(int32_t ticks) {
    for (int32_t i = 0; i < ticks; ++i) {
      clock.Advance(10);
      RunTimerTick();
    }
  }
  // Answers the part panel once its modal loop shows it.
  void AnswerPanel(std::function<void(QDialog&)> answer) {
    // Counting happens before the answer runs, so a test can tell a panel that never came (0) from
    // one that was shown and answered (1).
    testing::AnswerPartPanel(alive_, [this, answer](QDialog& panel) {
      ++answered;
      answer(panel);
    });
  }
  static std::string Title(QDialog& panel) { return panel.windowTitle().toStdString(); }
  // isHidden() reports whether the widget itself was hidden, whatever the state of its parents, so
  // it tells the panel's pages apart. The name must exist in the panel, as the search result is
  // used directly.
  static bool Shows(QDialog& panel, const char* name) { return !panel.findChild<QWidget*>(name)->isHidden(); }

  testing::ManualClock clock;
  std::shared_ptr<int> alive_ = std::make_shared<int>();
  int answered = 0;
  static testing::TempDir* dir;
};
testing::TempDir* PartPanelProgramTest::dir = nullptr;

TEST_F(PartPanelProgramTest, ADroppedPictureFileIsAddedAsAPartFromTheDropPanel) {
  auto board = testing::OpenShownBoard(BoardPath());
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.AcceptFiles = true;  // as the start-up allows
  window.setAcceptDrops(true);
  Step(1);
  // Taken before the drop, so the later check asks for exactly one new part whatever the board
  // held at first.
  const size_t before = board->document->children.size();
  std::string caption;
  // The caption is read before the click, while the panel is still up; it is compared after the
  // ticks, where an unanswered panel would leave it empty.
  AnswerPanel([&caption](QDialog& panel) {
    EXPECT_TRUE(Shows(panel, "DropObjPanel"));
    auto* add = panel.findChild<QPushButton*>("DragBitBtnNew");
    caption = add->text().toStdString();
    add->click();
  });
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(PicturePath()))});
  // As the desktop delivers it: the drag enters, then drops.
  QDragEnterEvent enter(QPoint(200, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  QDropEvent drop(QPointF(200, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // sendEvent returns only once the window has handled the event, so acceptance can be read at
  // once; the panel is waited for in the ticks that follow.
  QApplication::sendEvent(&window, &drop);
  ASSERT_TRUE(drop.isAccepted());
  Step(5);
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(caption, "部品として追加");
  ASSERT_EQ(board->document->children.size(), before + 1);
  // The count alone would accept a part of another kind or on another page, so one part must be
  // both a picture and on the pages now shown.
  bool placed = false;
  for (const auto& part : board->document->children)
    placed |= IsPictureKind(part->kind) && board->document->IsOnCurrentPages(part.get());
  EXPECT_TRUE(placed) << "the picture is a part on the shown page";
}

TEST_F(PartPanelProgramTest, InsertShowsThePartEditPanel) {
  auto board = testing::OpenShownBoard(BoardPath());
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Step(1);
  std::string title;
  AnswerPanel([&title](QDialog& panel) {
    EXPECT_TRUE(Shows(panel, "ObjEditPanel"));
    title = Title(panel);
    // Closing through the button ends the modal loop without choosing an edit, which the page
    // count of 1 at the end confirms.
    panel.findChild<QPushButton*>("CloseBtn")->click();
  });
  QTest::keyClick(&window, Qt::Key_Insert);
  Step(3);
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(title, "編集 - (ボード)");
  EXPECT_EQ(board->document->PageCount(), 1) << "closed: nothing done";
}

TEST_F(PartPanelProgramTest, CommandThirtyShowsTheNewBoardPanel) {
  auto board = testing::OpenShownBoard(BoardPath());
  ASSERT_TRUE(board);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(board->window.get()));
  Step(1);
  std::string title;
  int sizes = 0;
  AnswerPanel([&](QDialog& panel) {
    EXPECT_TRUE(Shows(panel, "NewKRPanel"));
    title = Title(panel);
    // Read inside the callback, because the combo box is reachable only through the panel handed
    // to it.
    sizes = panel.findChild<QComboBox*>("KRSizeCBox")->count();
    // Rejecting closes the panel without creating a board.
    panel.reject();
  });
  // The command is queued rather than run here, so the panel appears during the ticks below, with
  // its answer already registered.
  ShellService().PostCommand(30, nullptr, 0);
  Step(3);
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(title, "新規 - 新しいボードを作成");
  // A lower bound, so adding sizes to the list does not break the test.
  EXPECT_GE(sizes, 17);
}

}  // namespace
}  // namespace quillory::partpanel_test

// The animation window in the full program: board command 6 opens it on the board, a page time typed
// in it changes the board's page and one undo gives the old time back, and command 23 deletes the pages
// selected in it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "dialogs/Animeditform.h"
#include "dialogs/Formservices.h"
#include "journal/Services.h"
#include "shell/Commandqueue.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"

namespace quillory::animwindow_test {
namespace {

struct ThreePageBoard {
  static constexpr const char* kName = "pages.krb";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindPicture);
    root->width = 640;
    root->height = 480;
    while (root->PageCount() < 3) root->InsertPage(root->PageCount(), "", -1);
    return root;
  }
};
using AnimWindowProgramTest = testing::ProgramBoardTest<ThreePageBoard>;

TEST_F(AnimWindowProgramTest, CommandSixOpensTheWindowAndATypedPageTimeChangesTheBoard) {
  auto board = testing::OpenShownBoard(Path());
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Step(1);
  auto* dialogs = dynamic_cast<FormDialogsServices*>(&DialogsService());
  ASSERT_NE(dialogs, nullptr) << "the full program installs the dialogs";
  window.PostCommand(nullptr, 0, BoardCommand::bcAnimationWindow);
  Step(3);
  TAnimEditF& form = dialogs->AnimEditForm();
  ASSERT_TRUE(form.isVisible());
  TObj& root = *board->document;
  EXPECT_EQ(form.Part(), &root);
  EXPECT_EQ(form.windowTitle().toStdString(), "ｱﾆﾒｰｼｮﾝ設定 - (ボード)");
  ASSERT_EQ(form.PageTimeGrid->rowCount(), 3);
  const int32_t before = root.GetPageDuration(1);
  form.PageTimeGrid->selectRow(1);
  form.PageTimeEdit->setFocus();
  form.PageTimeEdit->setText("2.5");
  QTest::keyClick(form.PageTimeEdit, Qt::Key_Return);
  EXPECT_EQ(root.GetPageDuration(1), 2500);
  EXPECT_EQ(root.GetPageDuration(0), before);
  Step(3);
  JournalService().RequestUndo();
  JournalService().RunUndoRequest();
  EXPECT_EQ(root.GetPageDuration(1), before);

  // Command 23 deletes what the window has selected.
  form.PageTimeGrid->selectRow(2);
  window.PostCommand(nullptr, 0, BoardCommand::bcDeleteAnimPages);
  Step(3);
  EXPECT_EQ(root.PageCount(), 2);
  form.hide();
  EXPECT_EQ(form.Part(), nullptr);
}

}  // namespace
}  // namespace quillory::animwindow_test

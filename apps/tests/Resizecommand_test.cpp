// The full program's resize command on a shown board: the queued command opens the resize dialog for
// the part, the part takes the rectangle chosen there, and an undo gives the old one back.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "journal/Services.h"
#include "shell/Commandqueue.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::resizecommand_test {
namespace {

// Drives a resize from the command queue to its undo on a board with one 80 by 60 picture part.
// PostCommand hands over the command, the steps after it let the run act on it, and the callback
// on the recording UI host answers the form in place of a user. The undo needs steps of its own
// before the size is read again.
struct PhotoBoard {
  static constexpr const char* kName = "resize.krb";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindPicture);
    root->width = 640;
    root->height = 480;
    TObj* part = TObj::CreateChild(*root, "Photo", kindPicture, 0);
    part->width = 80;
    part->height = 60;
    return root;
  }
};
using ResizeCommandTest = testing::ProgramBoardTest<PhotoBoard>;

TEST_F(ResizeCommandTest, TheQueuedCommandOpensTheDialogAndTheAnswerIsOneUndoStep) {
  auto board = testing::OpenShownBoard(Path());
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Step(1);
  TObj* part = board->document->FindChild("Photo");
  ASSERT_NE(part, nullptr);
  testing::RecordingUiHost ui;
  std::vector<std::string> shown;
  // Set before the command is stepped. The id is the form's widget pointer, and the radio button
  // is clicked before OK so that the choice stands when the form is accepted.
  ui.onShowModal = [&](platform::WindowId id) {
    auto* form = reinterpret_cast<QWidget*>(id);
    shown.push_back(form->windowTitle().toStdString());
    form->findChild<QRadioButton*>("Resize3RBtn")->click();
    form->findChild<QPushButton*>("OkBtn2")->click();
    return int(platform::mrOk);
  };
  window.PostCommand(part, 0, BoardCommand::bcResizeDialog);
  Step(3);
  // Comparing the whole list also shows that the dialog came up exactly once.
  EXPECT_EQ(shown, std::vector<std::string>{"ｻｲｽﾞ調整・透明削除 - Photo"});
  EXPECT_EQ(part->width, 160);
  EXPECT_EQ(part->height, 120);
  // One request has to bring back width and height together.
  JournalService().RequestUndo();
  Step(3);
  EXPECT_EQ(part->width, 80);
  EXPECT_EQ(part->height, 60);
}

}  // namespace
}  // namespace quillory::resizecommand_test

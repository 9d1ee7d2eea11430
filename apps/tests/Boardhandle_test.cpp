// The board window's handle in the full program: the page list's wheel, the progress phases, the idle
// pump, the busy cursor and the forms the board owns all reach the board window itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QWheelEvent>
#include <functional>

#include "core/Progress.h"
#include "dialogs/Formservices.h"
#include "dialogs/Hinteditform.h"
#include "dialogs/Inputdlg.h"
#include "docfiles/Pageselect.h"
#include "docfiles/Services.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "whiteboard/Krexe.h"

namespace quillory::boardhandle_test {
namespace {

class BoardHandleTest : public testing::ShownProgramBoardTest<testing::EmptyBoard<640, 480>> {
 protected:
  void SetUp() override {
    ShownProgramBoardTest::SetUp();
    window->activateWindow();
    QApplication::processEvents();
    ProgressGlobals() = ProgressState{};
  }
  void TearDown() override {
    if (IsProgressActive()) SetProgressTitle("", false);
    ProgressGlobals() = ProgressState{};
    FreePageSelectF();
    ShownProgramBoardTest::TearDown();
  }
};

TEST_F(BoardHandleTest, TheHandleIsTheBoardWindowItself) {
  EXPECT_EQ(platform::WidgetOf(ShellService().BoardWindowHandle()), window);
  EXPECT_NE(ShellService().BoardWindowHandle(), window->ClipWindowId);
}

// Set to zoom, the wheel over the page list zooms the board as the same wheel over the board does; the list
// belongs to the board window.
TEST_F(BoardHandleTest, TheWheelOverThePageListZoomsTheBoard) {
  TKRExeDM& engine = *ExeDM();
  engine.Settings.WheelMode = 0;
  const TRect whole = engine.ViewRect;
  DocfilesService().ShowPageList();
  TPageSelectF* list = PageSelectF();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->parentWidget(), window);
  const QPointF at(window->width() / 2, window->height() / 2);
  QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(list, &wheel);
  Step(3);
  EXPECT_NE(engine.ViewRect, whole);
  EXPECT_LT(engine.ViewRect.Width(), whole.Width());
}

// A phase begun while the board window was active shows the board window again, in front, once its
// progress window has been shown and the phase ends.
TEST_F(BoardHandleTest, AShownPhaseBegunOverTheBoardShowsTheBoardAgainAtItsEnd) {
  ASSERT_EQ(platform::Ui().ActiveWindow(), platform::IdOf(window));
  SetProgressTitle("保存", false);
  EXPECT_FALSE(UpdateProgress("", -10));
  ASSERT_TRUE(IsProgressShown());
  window->hide();
  SetProgressTitle("", false);
  EXPECT_TRUE(window->isVisible());
}

// The idle pump lets waiting events run while the board window is the active window.
TEST_F(BoardHandleTest, TheIdlePumpRunsWaitingEventsWhileTheBoardIsActive) {
  ASSERT_EQ(platform::Ui().ActiveWindow(), platform::IdOf(window));
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  clock.Advance(20);
  IdlePump();
  EXPECT_TRUE(ran);
}

// The busy cursor of no named control is the board window's, and the board window's own comes back.
TEST_F(BoardHandleTest, TheBusyCursorOfNoControlIsTheBoardWindows) {
  const platform::CursorId before = platform::Ui().WindowCursor(platform::IdOf(window));
  SetWaitCursor(0, true);
  EXPECT_EQ(platform::Ui().WindowCursor(platform::IdOf(window)), platform::crHourGlass);
  SetWaitCursor(0, false);
  EXPECT_EQ(platform::Ui().WindowCursor(platform::IdOf(window)), before);
}

// The forms the board opens for the user belong to the board window.
TEST_F(BoardHandleTest, TheInputFormsBelongToTheBoardWindow) { EXPECT_EQ(InputDlgOwner(), window); }

// F2's part-information window belongs to the board window, which a full-screen board keeps in front of
// itself, and a click on the board brings it to the front.
TEST_F(BoardHandleTest, ThePartInformationWindowBelongsToTheBoardWindow) {
  auto* dialogs = dynamic_cast<FormDialogsServices*>(&DialogsService());
  ASSERT_NE(dialogs, nullptr);
  QTest::keyClick(window, Qt::Key_F2);
  Step(3);
  ASSERT_TRUE(dialogs->HintEditVisible());
  QWindow* info = dialogs->HintEditForm().windowHandle();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->transientParent(), window->windowHandle());
  QTest::keyClick(window, Qt::Key_F2);
  Step(3);
  EXPECT_FALSE(dialogs->HintEditVisible());
}

}  // namespace
}  // namespace quillory::boardhandle_test

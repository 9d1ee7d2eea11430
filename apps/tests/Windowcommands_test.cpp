// The board window's menus and slide show in the full program with all its services: a right click on a
// board that only runs opens the run-time menu, and command 73 starts the slide show, whose pages then
// turn by themselves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"

namespace quillory::windowcommands_apps_test {
namespace {

class ProgramWindowCommandsTest : public testing::ProgramServicesTest {
 protected:
  static void SetUpTestSuite() {
    ProgramServicesTest::SetUpTestSuite();
    dir = new testing::TempDir;
    auto root = TObj::CreateRoot("Board", kindPicture);
    root->width = 640;
    root->height = 480;
    while (root->PageCount() < 3) root->InsertPage(root->PageCount(), "", -1);
    ASSERT_EQ(root->SaveDocument(Path(), false, -1), DocSaveResult::Saved);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    ProgramServicesTest::TearDownTestSuite();
  }
  void SetUp() override { savedSettings_ = ExeDM()->Settings; }
  void TearDown() override {
    ExeDM()->Settings = savedSettings_;
    ModeFlags() = BoardModeFlags{};
  }
  static std::string Path() { return *dir / "three pages.krb"; }
  void Step(int32_t ticks) {
    for (int32_t i = 0; i < ticks; ++i) {
      clock.Advance(10);
      RunTimerTick();
    }
  }

  testing::ManualClock clock;
  static inline testing::TempDir* dir = nullptr;

 private:
  BoardSettings savedSettings_;
};

TEST_F(ProgramWindowCommandsTest, ARightClickOnABoardThatOnlyRunsOpensTheRunTimeMenu) {
  auto board = testing::OpenShownBoard(Path());
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ModeFlags().EditingTools = false;
  ModeFlags().RunOnly = true;
  // A pop-up left open by an earlier test would take the click.
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  Step(1);
  const QPoint at(200, 150);
  QTest::mouseMove(&window, at);
  QTest::mousePress(&window, Qt::RightButton, Qt::NoModifier, at);
  QTest::mouseRelease(&window, Qt::RightButton, Qt::NoModifier, at);
  Step(3);
  EXPECT_TRUE(window.RunTimePopupMenu->isVisible());
  window.RunTimePopupMenu->close();
}

TEST_F(ProgramWindowCommandsTest, CommandSeventyThreeStartsTheSlideShowAndItsPagesTurn) {
  auto board = testing::OpenShownBoard(Path());
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  TObj& document = *board->document;
  // Half a second a page, in the window as it is.
  ExeDM()->Settings.SlideShow = 0x10000 | 2;
  Step(1);
  window.PostCommand(nullptr, 0, BoardCommand::bcPageStateSnapshot);
  Step(2);
  ASSERT_TRUE(window.SlideShowActive);
  EXPECT_EQ(document.GetPageDuration(0), 500);
  EXPECT_EQ(document.pageIndex, 0);
  Step(120);
  EXPECT_GT(document.pageIndex, 0) << "the pages turn by themselves";

  window.RestorePageStates();
  EXPECT_FALSE(window.SlideShowActive);
  EXPECT_EQ(document.GetPageDuration(0), 1000);
}

}  // namespace
}  // namespace quillory::windowcommands_apps_test

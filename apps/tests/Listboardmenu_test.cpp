// The full program's file-list board with the editing tools: a right click on a board entry pops up the
// list's own menu for that entry, with its operations enabled; a right click beside the entries pops up
// the board's menu instead.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "docfiles/Services.h"
#include "render/Services.h"
#include "shell/Boardview.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Startvalues.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory::listboardmenu_test {
namespace {

class ListBoardMenuTest : public testing::ProgramServicesTest {
 protected:
  // The shown board is saved before any board window opens (see the board-run tests); the data folder
  // holds one board file, a plain picture.
  static void SetUpTestSuite() {
    ProgramServicesTest::SetUpTestSuite();
    dir = new testing::TempDir;
    auto root = TObj::CreateRoot("Start", kindPicture);
    root->width = 800;
    root->height = 600;
    ASSERT_EQ(root->SaveDocument(*dir / "start.krb", false, -1), DocSaveResult::Saved);
    std::filesystem::create_directories(*dir / "data");
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(0x3366CC);
    ASSERT_TRUE(picture.save(QString::fromStdString(*dir / "data/lesson.jpeg"), "JPEG"));
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    ProgramServicesTest::TearDownTestSuite();
  }
  void Step(int32_t ticks) {
    for (int32_t i = 0; i < ticks; ++i) {
      clock.Advance(10);
      RunTimerTick();
    }
  }

  testing::ManualClock clock;
  static inline testing::TempDir* dir = nullptr;
};

// The pop-up menu open at the time, its name and the enabled state of `action` recorded, then closed.
void CloseNextPopup(std::weak_ptr<int> alive, std::string& shown, bool& enabled, const char* action,
                    int tries = 10000) {
  QTimer::singleShot(0, [alive, &shown, &enabled, action, tries] {
    if (alive.expired()) return;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) {
      if (tries > 0) CloseNextPopup(alive, shown, enabled, action, tries - 1);
      return;
    }
    shown = menu->objectName().toStdString();
    const auto* item = menu->findChild<QAction*>(action);
    enabled = item != nullptr && item->isEnabled();
    menu->close();
  });
}

TEST_F(ListBoardMenuTest, ARightClickOnAnEntryPopsUpTheListsMenuForThatEntry) {
  const std::string dataFolder = Startup().DataFolder;
  Startup().DataFolder = *dir / "data/";
  auto board = testing::OpenShownBoard(*dir / "start.krb");
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(ModeFlags().EditingTools);
  DocfilesService().ShowFileList();
  Step(2);
  ASSERT_TRUE(window.ListBoard);
  TObj& root = *board->document;
  TObj* entry = root.FindChild("lesson");
  ASSERT_NE(entry, nullptr);
  ExeDM()->SwitchTool(pointer::kArrow);
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();

  // The entry's centre, and a point of the board well below every entry.
  const BoardViewTransform& view = ViewTransform();
  DrawTransform t;
  entry->GetBoundsRect(&root, view.scaleX, view.scaleY, &t);
  const QPoint onEntry(static_cast<int>(std::floor(t.toTarget.X(0, 0) - view.offsetX)),
                       static_cast<int>(std::floor(t.toTarget.Y(0, 0) - view.offsetY)));
  const QPoint beside(onEntry.x(), window.height() - 4);
  const struct {
    QPoint at;
    const char* menu;
    const char* action;
  } cases[] = {
      {onEntry, "KROpenPopupMenu", "OpenMenuItem"},
      {beside, "KRPopupMenu", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.menu);
    auto alive = std::make_shared<int>();
    std::string shown;
    bool enabled = false;
    CloseNextPopup(alive, shown, enabled, c.action);
    QTest::mouseMove(&window, c.at);
    QTest::mousePress(&window, Qt::RightButton, Qt::NoModifier, c.at);
    QTest::mouseRelease(&window, Qt::RightButton, Qt::NoModifier, c.at);
    Step(3);
    alive.reset();
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    EXPECT_EQ(shown, c.menu);
    if (*c.action) EXPECT_TRUE(enabled) << "the menu acts on the entry clicked";
    Step(1);
  }
  Startup().DataFolder = dataFolder;
}

}  // namespace
}  // namespace quillory::listboardmenu_test

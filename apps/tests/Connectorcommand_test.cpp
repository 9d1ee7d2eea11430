// The connector command in the full program: the part menu's "connector edit" posts command 35, whose
// update pass opens the connector editor modally over the board window; the user adds a connector and
// closes it with Escape, and the part keeps the new connector.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"

namespace quillory::connectorcommand_test {
namespace {

struct GearBoard {
  static constexpr const char* kName = "gear.krb";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindPicture);
    root->width = 640;
    root->height = 480;
    TObj* gear = TObj::CreateChild(*root, "Gear", kindPicture, 0);
    gear->width = 100;
    gear->height = 60;
    auto k = std::make_unique<TConnector>();
    k->owner = gear;
    k->localX = 20;
    k->radius = 10;
    k->kind = ckReceive;
    gear->connectors.push_back(std::move(k));
    return root;
  }
};
using ConnectorCommandTest = testing::ProgramBoardTest<GearBoard>;

struct SeenEditor {
  std::string title;
  int rows = -1;
};

// Once the connector editor is the modal window: notes it, adds a connector and presses Escape.
void AnswerEditor(SeenEditor* seen) {
  QTimer::singleShot(0, [seen] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal->objectName() != "ConnectorEditF") return AnswerEditor(seen);
    seen->title = modal->windowTitle().toStdString();
    QTest::mouseClick(modal->findChild<QPushButton*>("AddBtn"), Qt::LeftButton);
    if (auto* list = modal->findChild<QListWidget*>("ConnectorListBox")) seen->rows = list->count();
    QTest::keyClick(modal, Qt::Key_Escape);
  });
}

TEST_F(ConnectorCommandTest, TheMenuItemOpensTheEditorWhoseEditsStay) {
  auto board = testing::OpenShownBoard(Path());
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Step(1);
  TObj* gear = board->document->FindChild("Gear");
  ASSERT_NE(gear, nullptr);
  ASSERT_EQ(gear->connectors.size(), 1u);
  RunService().SetActivePart(gear);
  SeenEditor seen;
  AnswerEditor(&seen);
  ExeDM()->ConnectorEditMItemClick();
  Step(3);
  EXPECT_EQ(seen.title, "ｺﾈｸﾀ編集 - Gear");
  EXPECT_EQ(seen.rows, 2);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  ASSERT_EQ(gear->connectors.size(), 2u);
  EXPECT_EQ(gear->connectors[1]->kind, ckReceive);
  EXPECT_EQ(gear->connectors[1]->radius, 10);
  EXPECT_EQ(gear->connectors[0]->localX, 20);
}

}  // namespace
}  // namespace quillory::connectorcommand_test

// Board buttons in the full program's board window: a tool-bar button made into a push button on the
// board switches the tool when it is clicked in run mode, and a dialog control dragged onto the board
// becomes such a button where it was let go, but not off the board; the key strings the button dialog
// gives the buttons are kept in a settings file and come back when it is loaded.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Boardsettings.h"
#include "whiteboard/Krbtnconfig.h"
#include "whiteboard/Krbtnconfigform.h"
#include "whiteboard/Krexe.h"

namespace quillory::boardbutton_test {
namespace {

class BoardButtonProgramTest : public testing::ShownProgramBoardTest<testing::EmptyBoard<640, 480>> {
 protected:
  int32_t ButtonParts() const {
    int32_t count = 0;
    for (const auto& child : board->document->children) count += child->name.rfind("Btn", 0) == 0;
    return count;
  }
};

TEST_F(BoardButtonProgramTest, AClickOnTheBoardButtonRunsItsCommand) {
  TKRExeDM* engine = ExeDM();
  ASSERT_NE(engine, nullptr);
  TKRBtnConfigF* config = BtnConfig();
  ASSERT_NE(config, nullptr);
  engine->SwitchTool(6);
  TObj* button = config->CreateBoardButton(5, 320, 240, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->parent, board->document);
  Step(2);
  EXPECT_EQ(engine->Tool, 6);

  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(320, 240));
  Step(5);
  EXPECT_EQ(engine->Tool, 5);
}

TEST_F(BoardButtonProgramTest, AControlLetGoOverTheBoardBecomesAButtonThere) {
  QDialog dialog;
  dialog.setObjectName("KRDialogF");
  auto* save = new QPushButton(&dialog);
  save->setObjectName("SaveBtn");
  const int32_t before = ButtonParts();

  const QPoint outside = window->mapToGlobal(QPoint(-50, 100));
  BtnEndDrag(save, false, outside.x(), outside.y());
  EXPECT_EQ(ButtonParts(), before);

  const QPoint inside = window->mapToGlobal(QPoint(100, 100));
  BtnEndDrag(save, true, inside.x(), inside.y());  // a drop handler took it already
  EXPECT_EQ(ButtonParts(), before);

  BtnEndDrag(save, false, inside.x(), inside.y());
  ASSERT_EQ(ButtonParts(), before + 1);
  const TObj& made = *board->document->children.back();
  EXPECT_NE(made.scriptData.script.find("@Set(\"Tool\",\"save\")"), std::string::npos);
}

TEST_F(BoardButtonProgramTest, TheButtonsKeyStringsGoIntoTheSettingsFileAndComeBackFromIt) {
  TKRExeDM* engine = ExeDM();
  ASSERT_NE(engine, nullptr);
  TKRBtnConfigF* config = BtnConfig();
  ASSERT_NE(config, nullptr);
  const BoardSettings keptSettings = engine->Settings;
  const std::string keptPath = engine->SettingsFilePath;
  auto show = [config] {
    config->FormShow();
    config->StartTimerTimer();
  };
  show();
  ASSERT_FALSE(config->StartTimerEnabled) << "the form took the bar";
  config->KeyStrCBoxChecked = true;
  config->KeyStrCBoxClick();
  config->KeyStrMemoText = "あか";
  config->BtnListBox.itemIndex = 7;
  config->BtnListBoxClick();
  config->KeyStrMemoText = "blue";
  config->OKBtnClick();
  const std::string file = *dir / "keys.krs";
  ASSERT_TRUE(engine->SaveSettingsFile(file, false));

  show();
  config->Button1Click();  // no key strings
  config->OKBtnClick();
  ASSERT_TRUE(engine->LoadSettingsFile(file, true));
  show();
  EXPECT_TRUE(config->KeyStrCBoxChecked);
  EXPECT_EQ(config->WorkKeyStrings, (std::vector<std::pair<std::string, int32_t>>{{"あか", 6}, {"blue", 7}}));
  engine->Settings = keptSettings;
  engine->SettingsFilePath = keptPath;
}

}  // namespace
}  // namespace quillory::boardbutton_test

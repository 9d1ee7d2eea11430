// The full program's message window: the window that start-up makes shows what a board's start script
// prints, tick by tick, without a test window of its own.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <memory>
#include <string>

#include "apps/tests/Programsuite.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "run/Printform.h"
#include "script/Compiler.h"

namespace quillory::printwindow_test {
namespace {

class PrintWindowTest : public testing::ProgramSuiteTest {};

TEST_F(PrintWindowTest, AStartScriptsPrintsShowInTheMessageWindow) {
  auto root = TObj::CreateRoot("Board", kindControl);
  root->width = 320;
  root->height = 240;
  TObj* printer = TObj::CreateChild(*root, "Printer", kindControl, -1);
  printer->scriptData.script = "y = ?? (@simstart * 42);";
  CompilePart(*printer, false);
  ASSERT_EQ(root->SaveDocument(*dir / "print.bhn", false, -1), DocSaveResult::Saved);

  auto* window = dynamic_cast<TPrintF*>(PrintForm());
  ASSERT_NE(window, nullptr);
  window->ClearMItemClick();
  auto board = testing::OpenShownBoard(*dir / "print.bhn");
  ASSERT_TRUE(board);
  for (int tick = 0; tick < 20 && !window->Lines().Queued().empty(); ++tick) window->UpdateDispTimer();
  EXPECT_TRUE(window->isVisible());
  const std::string text = window->Memo1->toPlainText().toStdString();
  EXPECT_NE(text.find("Board/Printer(1) > 42"), std::string::npos) << text;
  board.reset();
  window->hide();
}

}  // namespace
}  // namespace quillory::printwindow_test

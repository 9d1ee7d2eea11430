// The table dialogs in the running program, with the full program's services: the edit command on a
// table opens the data editor, whose typed cells change the part's picture and go again with undo; the
// new-part command's table code makes a bar chart with its "Max" part; the display settings dialog the
// part panel opens changes a chart's type on the board.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "run/Services.h"
#include "shell/Commandqueue.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tables/Services.h"
#include "tables/Tableobj.h"
#include "whiteboard/Krexe.h"

namespace quillory::tabledialogs_test {
namespace {

TTableObjData& DialogTable(TObj& part) { return static_cast<TTableObjData&>(*part.kindData); }

// Answers the modal dialog `name` once its modal loop shows it, as the user would; nothing happens once
// `alive` has gone (the test ended).
void OnDialog(std::weak_ptr<int> alive, const char* name, std::function<void(QWidget&)> step, int tries = 10000) {
  QTimer::singleShot(0, [alive, name, step, tries] {
    if (alive.expired()) return;
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || dialog->objectName() != name) {
      if (tries > 0) OnDialog(alive, name, step, tries - 1);
      return;
    }
    step(*dialog);
  });
}

struct TableBoard {
  static constexpr const char* kName = "tables.krb";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindControl);
    root->width = 800;
    root->height = 600;
    TObj* part = TObj::CreateChild(*root, "T", kindTable, -1);
    part->SetSizeCentered(256, 96, nullptr);
    TTableObjData& t = DialogTable(*part);
    t.Resize(2, 3, false);
    t.cells = {"1", "2", "3", "4", "5", "6"};
    t.colwidths = {64, 64};
    t.rowheights = {16, 16, 16};
    t.Save(false);
    return root;
  }
};

class TableDialogsTest : public testing::ShownProgramBoardTest<TableBoard> {
 protected:
  // The dialogs belong to the full program, whatever an earlier suite left in the mode flags.
  void SetUp() override {
    player_ = ModeFlags().player;
    ModeFlags().player = false;
    ShownProgramBoardTest::SetUp();
  }
  void TearDown() override {
    ShownProgramBoardTest::TearDown();
    ModeFlags().player = player_;
  }
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  TObj& Part(const std::string& name) { return *board->document->FindChild(name); }
  std::vector<uint32_t> Picture(TObj& part) {
    TImg image(part.width, part.height);
    DialogTable(part).RenderLayers(image);
    return std::vector<uint32_t>(image.Row(0), image.Row(0) + part.width * part.height);
  }
  void RunFirstCommand() { window->RunCommand(*window->Commands().TakeFirst()); }

 private:
  bool player_ = false;
};

TEST_F(TableDialogsTest, TheEditCommandOpensTheEditorWhoseCellsChangeThePictureUntilUndo) {
  TObj& part = Part("T");
  const std::vector<uint32_t> before = Picture(part);
  RunService().SetActivePart(&part);
  OnDialog(alive, "TTableEditF", [](QWidget& editor) {
    auto* grid = editor.findChild<QTableView*>("StringGrid");
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    grid->edit(grid->currentIndex());
    auto* cell = grid->findChild<QLineEdit*>();
    cell->selectAll();
    QTest::keyClicks(cell, "88888");
    QTest::keyClick(cell, Qt::Key_Return);
    editor.close();
  });
  window->PostCommand(&part, 0, BoardCommand::bcEditPart);
  RunFirstCommand();
  EXPECT_EQ(DialogTable(Part("T")).GetCellText(0, 0), "88888");
  EXPECT_NE(Picture(Part("T")), before);
  ExeDM()->UndoMItemClick();
  Step(2);
  EXPECT_EQ(DialogTable(Part("T")).GetCellText(0, 0), "1");
  EXPECT_EQ(Picture(Part("T")), before);
}

TEST_F(TableDialogsTest, TheNewTableCommandMakesABarChartWithItsMaxPart) {
  OnDialog(alive, "TAddTableObjF", [](QWidget& dialog) {
    QTest::mouseClick(dialog.findChild<QPushButton*>("BarGraphObjBtn2"), Qt::LeftButton);
  });
  ExeDM()->InsertNewPart(6, false);
  TObj* chart = RunService().ActivePart();
  ASSERT_NE(chart, nullptr);
  ASSERT_EQ(chart->kind, kindTable);
  EXPECT_EQ(DialogTable(*chart).layers[0].disptype, dtBarChart);
  TObj* max = chart->FindChild("Max");
  ASSERT_NE(max, nullptr);
  // Its script ran at once: the chart's scale top is the part's cell.
  EXPECT_EQ(DialogTable(*chart).layers[0].ymax, "1");
}

TEST_F(TableDialogsTest, TheDisplaySettingsChangeAChartTypeOnTheBoard) {
  TObj& part = Part("T");
  const std::vector<uint32_t> before = Picture(part);
  OnDialog(alive, "TTableConfigF", [](QWidget& dialog) {
    QTest::mouseClick(dialog.findChild<QToolButton*>("ChartTypeBtn4"), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
  });
  TablesService().ShowTableConfig(part);
  EXPECT_EQ(DialogTable(part).layers[0].disptype, dtBarChart);
  EXPECT_NE(Picture(part), before);
  // Saved with notice: the stream holds the chart.
  TTableObjData reread(part);
  EXPECT_EQ(reread.layers[0].disptype, dtBarChart);
}

}  // namespace
}  // namespace quillory::tabledialogs_test

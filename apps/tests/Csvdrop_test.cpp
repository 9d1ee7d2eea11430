// A ".csv" file dropped on the full program's board window becomes a table part on the board: named by the
// file, one cell a value, 100 pixels a column and 31.25 a row, placed from the drop panel without a
// message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "shell/tests/Programservices.h"
#include "tables/Services.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::csvdrop_test {
namespace {

class CsvDropTest : public testing::ShownProgramBoardTest<testing::EmptyBoard<640, 480>> {};

TEST_F(CsvDropTest, ADroppedCsvFileBecomesATableOnTheBoard) {
  testing::RecordingUiHost ui;
  // The drop panel asks; "部品として追加" places the part it shows.
  int panels = 0;
  ui.onShowModal = [&panels](platform::WindowId) {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->objectName() == "KRExePanel3F") {
        ++panels;
        widget->findChild<QPushButton*>("DragBitBtnNew")->click();
      }
    return platform::mrOk;
  };
  const std::string path = *dir / "values.csv";
  const std::string csv = "1,2,3\r\n4,5,6\r\n7,8,9\r\n10,11,12\r\n";
  testing::WriteAll(path, std::vector<uint8_t>(csv.begin(), csv.end()));
  // As the start-up leaves a board window that takes dropped files.
  window->AcceptFiles = true;
  window->setAcceptDrops(true);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  QDragEnterEvent enter(QPoint(320, 240), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  QDropEvent drop(QPointF(320, 240), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
  ASSERT_TRUE(drop.isAccepted());
  Step(5);

  EXPECT_EQ(panels, 1);
  EXPECT_TRUE(ui.boxes.empty()) << (ui.boxes.empty() ? "" : ui.boxes[0].text);
  TObj* table = board->document->FindChild("values");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->kind, kindTable);
  ASSERT_NE(table->kindData, nullptr);
  EXPECT_EQ(TablesService().ColumnCount(*table->kindData), 3);
  EXPECT_EQ(TablesService().RowCount(*table->kindData), 4);
  EXPECT_EQ(TablesService().GetCellText(*table->kindData, 2, 3), "12");
  EXPECT_EQ(table->width, 300);
  EXPECT_EQ(table->height, 125);
}

}  // namespace
}  // namespace quillory::csvdrop_test

// The three table dialogs' forms as a user works them, offscreen: named controls with their captions, clicks
// and typing reaching the part, Esc putting the display settings back, and the create dialog's buttons.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/Obj.h"
#include "tables/Addtableform.h"
#include "tables/Tableconfigform.h"
#include "tables/Tableeditform.h"
#include "tables/tests/Tabletest.h"
#include "tests/Formlayout.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::tableforms_test {
namespace {

// Looks up real widgets by object name, drives them with Qt's test events, and checks the result
// in the part's table data, so the wiring between control and data is covered too. The display
// dialog is given the table data, the editor gets the part through its model, and the create
// dialog gets the root to build on. FormTable reaches the data by an unchecked static cast, so it
// may be given only a part of kindTable. The last three tests turn to window geometry: fitting the
// work area, legibility, and a steady size.
TTableObjData& FormTable(TObj& part) { return static_cast<TTableObjData&>(*part.kindData); }

class TableFormsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterTableKind();
    RegisterTextKind();
  }
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    root->width = 1000;
    root->height = 800;
    part = TObj::CreateChild(*root, "T", kindTable, 0);
    part->SetSizeCentered(200, 100, nullptr);
    // Filled row by row into two columns: column 0 holds 1, 3, 5 and column 1 holds 2, 4, 6.
    testing::FillByRow(FormTable(*part), 2, {"1", "2", "3", "4", "5", "6"});
    services.run.active = part;
  }

  // Members are destroyed in reverse order, so the part tree goes first, while both recorders
  // still exist. Keep root below them.
  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
};

TEST_F(TableFormsTest, DisplayDialogControlsCarryTheirNamesAndCaptions) {
  TTableConfigF form;
  form.SetTableData(&FormTable(*part));
  form.show();
  const struct {
    const char* name;
    const char* text;
  } buttons[] = {{"OKBtn", "OK"}, {"CancelBtn", "ｷｬﾝｾﾙ"}, {"AddButton", "表示追加"}, {"DeleteButton", "表示削除"},
                 {"DefaultBtn", "標準 (表形式の表示) に戻す"}, {"LeftBtn", "<<"}, {"RightBtn", ">>"}};
  for (const auto& b : buttons) {
    auto* button = form.findChild<QPushButton*>(b.name);
    ASSERT_NE(button, nullptr) << b.name;
    // toStdString gives UTF-8, compared byte for byte. The cancel caption is in half-width kana,
    // so the same word in full-width letters would fail.
    EXPECT_EQ(button->text().toStdString(), b.text);
  }
  auto* tabs = form.findChild<QTabWidget*>("PageControl");
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->count(), 1);
  EXPECT_EQ(tabs->tabText(0).toStdString(), "表示 1");
  EXPECT_EQ(form.findChild<QComboBox*>("ColEComboBox")->itemText(0).toStdString(), "最後");
  EXPECT_EQ(form.findChild<QComboBox*>("FrameLineColorCBox")->count(), 9);
  // findChild also returns hidden widgets, so this button must exist yet stay hidden. The check
  // means something only after show(), since nothing is visible before it.
  EXPECT_FALSE(form.findChild<QToolButton*>("ChartTypeBtn11")->isVisible());
  EXPECT_TRUE(form.findChild<QLineEdit*>("YScaleFmtEdit")->toolTip().contains(QString::fromUtf8("書式文字：")));
  // Every control the user sets carries a hint.
  for (const auto& [name, state] : form.Model().Controls()) {
    // The model may name controls that have no widget of that name; those are skipped.
    QWidget* control = form.findChild<QWidget*>(QString::fromStdString(name));
    // rfind with position 0 is a prefix test: "Label3" gives 0 and is left out, while "XLabel"
    // gives npos and still needs a hint.
    if (control != nullptr && name.rfind("Label", 0) != 0 && state.visible)
      EXPECT_FALSE(control->toolTip().isEmpty()) << name;
  }
  form.close();
}

TEST_F(TableFormsTest, ClicksAndTypingChangeThePartAndEscPutsItBack) {
  // A copy, not a reference: the clicks below change the live layer, and Esc is measured against
  // this.
  const TableLayer before = FormTable(*part).layers[0];
  TTableConfigF form;
  form.SetTableData(&FormTable(*part));
  form.show();
  QTest::mouseClick(form.findChild<QToolButton*>("ChartTypeBtn2"), Qt::LeftButton);
  // The click reaches the part at once, with no OK needed.
  EXPECT_EQ(FormTable(*part).layers[0].disptype, dtLineChart);
  auto* axis = form.findChild<QLineEdit*>("XDispAxisPosEdit");
  axis->selectAll();
  QTest::keyClicks(axis, "150");
  EXPECT_EQ(FormTable(*part).layers[0].xdispaxispos, 150);
  // The layer keeps 150 while the box shows it as a signed 8-bit number: 150 - 256 = -106.
  EXPECT_EQ(axis->text().toStdString(), "-106");
  QTest::mouseClick(form.findChild<QPushButton*>("AddButton"), Qt::LeftButton);
  EXPECT_EQ(form.findChild<QTabWidget*>("PageControl")->count(), 2);
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  // Esc must drop the added layer as well as restore the first. The size is asserted first because
  // layers[0] of an empty vector is undefined.
  ASSERT_EQ(FormTable(*part).layers.size(), 1u);
  EXPECT_EQ(FormTable(*part).layers[0], before);
}

TEST_F(TableFormsTest, OkKeepsTheChanges) {
  TTableConfigF form;
  form.SetTableData(&FormTable(*part));
  form.show();
  QTest::mouseClick(form.findChild<QCheckBox*>("BoldTextCBox"), Qt::LeftButton);
  QTest::mouseClick(form.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(FormTable(*part).settings.bold, 1);
}

TEST_F(TableFormsTest, TheEditorsGridTakesTypedCellsOnEnter) {
  TTableEditF form;
  form.Model().Part = part;
  form.show();
  QTableView* grid = form.Grid();
  ASSERT_TRUE(grid->isVisible());
  EXPECT_EQ(grid->model()->columnCount(), 2);
  EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString().toStdString(), "D1");
  // The title gives columns, rows and cells: 2 x 3 = 6.
  EXPECT_EQ(form.windowTitle().toStdString(), "表ｸﾞﾗﾌ - T [2][3]:6");
  grid->setCurrentIndex(grid->model()->index(1, 1));
  grid->edit(grid->currentIndex());
  // The view creates its line edit only when editing begins, so the lookup has to follow edit().
  auto* editor = grid->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "42");
  QTest::keyClick(editor, Qt::Key_Return);
  // GetCellText takes the column first, while the model's index() takes the row first. This cell
  // held "4".
  EXPECT_EQ(FormTable(*part).GetCellText(1, 1), "42");
  EXPECT_EQ(grid->currentIndex().row(), 2);
  form.findChild<QAction*>("Set1ToNDataMItem")->trigger();
  EXPECT_EQ(FormTable(*part).GetCellText(1, 0), "5");
  auto* columns = form.findChild<QLineEdit*>("ColCountEdit");
  columns->selectAll();
  QTest::keyClicks(columns, "3");
  QTest::keyClick(columns, Qt::Key_Return);
  EXPECT_EQ(FormTable(*part).colcount, 3);
  form.close();
  // The typed cell, the menu action and the new column count together leave a single entry,
  // counted after the editor closes.
  EXPECT_EQ(services.log.Starting({"added-removed"}).size(), 1u);
}

TEST_F(TableFormsTest, TheCreateDialogMakesThePartOfItsButtonOrNone) {
  {
    TAddTableObjF form(*root);
    form.show();
    auto* grid = form.findChild<QTableWidget*>("TableStrGrid");
    ASSERT_NE(grid, nullptr);
    // The range is top, left, bottom, right, ends included: rows 0 to 3 and columns 0 to 2, which
    // the title gives as 3 x 4, columns first.
    grid->setRangeSelected(QTableWidgetSelectionRange(0, 0, 3, 2), true);
    EXPECT_EQ(form.windowTitle().toStdString(), "表グラフ作成 - 3 x 4");
    EXPECT_EQ(grid->horizontalHeaderItem(3)->text().toStdString(), "(D3)");
    QTest::mouseClick(form.findChild<QPushButton*>("BarGraphObjBtn2"), Qt::LeftButton);
    ASSERT_NE(form.Model().result, nullptr);
    EXPECT_EQ(FormTable(*form.Model().result).layers[0].disptype, dtBarChart);
    EXPECT_EQ(form.Model().result->width, 480);
  }
  {
    TAddTableObjF form(*root);
    form.show();
    // Return in the grid, with no button pressed, makes a plain table.
    QTest::keyClick(form.findChild<QTableWidget*>("TableStrGrid"), Qt::Key_Return);
    ASSERT_NE(form.Model().result, nullptr);
    EXPECT_EQ(FormTable(*form.Model().result).layers[0].disptype, dtTable);
  }
  {
    TAddTableObjF form(*root);
    form.show();
    QTest::mouseClick(form.findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
    // A null result is how a caller learns that no part was made.
    EXPECT_EQ(form.Model().result, nullptr);
  }
}

// On a 1024 x 768 work area the display settings, taller than that, open centred wholly inside it and
// scroll to their OK row.
TEST_F(TableFormsTest, DisplayDialogOnASmallScreenLiesInsideTheWorkAreaAndScrolls) {
  ui.monitors = {{{0, 0, 1024, 768}, {0, 0, 1024, 768}}};
  TTableConfigF form;
  form.SetTableData(&FormTable(*part));
  form.show();
  // The window system may still move or resize the window until it is exposed, so the frame is
  // read only after this.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // frameGeometry includes the title bar and borders, which must fit the work area as well.
  const QRect frame = form.frameGeometry();
  EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(frame)) << frame.x() << "," << frame.y() << " "
                                                      << frame.width() << "x" << frame.height();
  auto* scroll = form.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  auto* ok = form.findChild<QPushButton*>("OKBtn");
  ASSERT_TRUE(scroll->isAncestorOf(ok));
  scroll->ensureWidgetVisible(ok);
  // Maps the button's bottom edge into the form's coordinates; a y beyond the form's height would
  // mean the row is cut off.
  EXPECT_LE(ok->mapTo(&form, QPoint(0, ok->height())).y(), form.height()) << "the OK row shows once scrolled to";
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
}

// Each of the table dialogs can be read as it first shows: no control out of its parent or over another,
// no caption cut.
TEST_F(TableFormsTest, EveryTableDialogCanBeReadAsItShows) {
  // Factories rather than finished forms, so each dialog is built only when its factory is called.
  // The display and edit dialogs are handed over with no table set.
  const std::vector<testing::NamedForm> forms = {
      {"TAddTableObjF", [this] { return std::unique_ptr<QWidget>(std::make_unique<TAddTableObjF>(*root)); }},
      {"TTableConfigF", [] { return std::unique_ptr<QWidget>(std::make_unique<TTableConfigF>()); }},
      {"TTableEditF", [] { return std::unique_ptr<QWidget>(std::make_unique<TTableEditF>()); }},
  };
  testing::ExpectFormsReadable(forms);
}

// However busy the machine, the dialog opens at one size, the size its window was made at: a window made
// at another size and resized as it shows can be left at a passing size by the window system.
TEST_F(TableFormsTest, TheCreateDialogOpensAtOneSizeUnderLoad) {
  std::atomic<bool> busy{true};
  std::vector<std::thread> load;
  // hardware_concurrency may return 0 when the count is unknown; the floor of 2 still gives some
  // load.
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
    load.emplace_back([&busy] {
      // volatile keeps the compiler from dropping the counting. Relaxed loads are enough, since
      // the flag guards no other data.
      volatile uint64_t spin = 0;
      while (busy.load(std::memory_order_relaxed)) spin = spin + 1;
    });
  QWidget owner;
  owner.show();
  std::optional<QSize> first;
  for (int round = 0; round < 20; ++round) {
    TAddTableObjF form(*root, &owner);
    // Taken before show(), so that any resize while opening appears as a difference below.
    const QSize made = form.size();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Delivers resize events still queued after exposure; without it a late change of size could
    // be missed.
    QCoreApplication::processEvents();
    EXPECT_EQ(made, form.size()) << round;
    // The first round sets the reference, so later rounds must match each other as well as their
    // own starting size.
    if (!first) first = form.size();
    EXPECT_EQ(form.size(), *first) << round;
    EXPECT_GE(form.size().height(), form.sizeHint().height()) << round;
  }
  // Must come before the joins: the threads spin until they see false, and join would otherwise
  // wait forever.
  busy = false;
  for (std::thread& t : load) t.join();
}

}  // namespace
}  // namespace quillory::tableforms_test

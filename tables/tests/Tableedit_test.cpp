// The table data editor's model: binding, the grid and its commits, the count edits, the fills, the quick
// chart buttons with their range labels, CSV files and the one undo step per opening.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Filem.h"
#include "journal/Hub.h"
#include "journal/Services.h"
#include "script/Scriptservices.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "tables/Tableedit.h"
#include "tables/tests/Tabletest.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::tableedit_test {
namespace {

// The cast is unchecked: the part must be of the table kind and already have its kindData, or the
// returned reference is invalid.
TTableObjData& DataOf(TObj& part) { return static_cast<TTableObjData&>(*part.kindData); }

// The undo hub: each step as the name and cells of the snapshot and the name of the part it restores.
class UndoHub final : public NullJournalServices {
 public:
  // The hub reads the cells while the call runs and keeps a copy, so the tests don't depend on how
  // long the snapshot lives. The removed part must be a table and not null; a null added part is
  // recorded as an empty name after the arrow.
  void NotifyPartAddedOrRemoved(TObj* removed, TObj* added, int32_t page, TObj*) override {
    steps.push_back(removed->name + "->" + (added ? added->name : "") + ":" + std::to_string(page));
    snapshotCells.push_back(DataOf(*removed).cells);
  }
  std::vector<std::string> steps;
  std::vector<std::vector<std::string>> snapshotCells;
};

// The board update, with the busy counter it saw.
class UpdateShell final : public NullShellServices {
 public:
  // Storing the counter at the moment of the call shows what the update itself ran under, which a
  // look after the commit could no longer tell.
  void RunBoardUpdateNow() override { busyAtUpdate.push_back(ModeFlags().UpdateBusy); }
  std::vector<int32_t> busyAtUpdate;
};

// Members are destroyed in reverse order, so the editor goes before the board whose part it may
// still point to, and each slot is released before the service it points to. Keep new members in
// that order. The raw part pointer is owned by the tree under root.
class TableEditTest : public ::testing::Test {
 protected:
  // The kind has to be registered before SetUp creates its first table part.
  static void SetUpTestSuite() { RegisterTableKind(); }
  // The root's size matters to the tests of width, as a table may grow only as far as its parent.
  // Making the part the active one lets FormShow bind it.
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    root->width = 1000;
    root->height = 800;
    part = TObj::CreateChild(*root, "T", kindTable, 0);
    part->SetSizeCentered(300, 100, nullptr);
    services.run.active = part;
  }
  TTableObjData& Table() { return DataOf(*part); }
  // The values are given row by row, but the table stores them column by column: the rows a b and
  // c d are kept as a, c, b, d.
  void Cells(int32_t columns, const std::vector<std::string>& byRow) { testing::FillByRow(Table(), columns, byRow); }
  std::vector<std::string> Column(int32_t c) {
    std::vector<std::string> list;
    for (int32_t r = 0; r < Table().rowcount; ++r) list.push_back(Table().GetCellText(c, r));
    return list;
  }
  // Setting Part alone doesn't settle what is bound: when another part is active, FormShow goes by
  // the active one, as the two binding tests below show.
  void Open() {
    edit.Part = part;
    edit.FormShow();
  }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  UndoHub hub;
  platform::ScopedService<JournalSlot, JournalServices> hubSlot{&hub};
  UpdateShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  // The labels' scripts bind to the chart: removing a label must take its bindings away with it.
  ScriptLanguageServices script;
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot{&script};
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  TTableEdit edit;
};

TEST_F(TableEditTest, OpeningShowsTheCellsAndTheCaption) {
  Cells(3, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o"});
  part->name = "Table";
  Table().colwidths[1] = 800;
  Open();
  // The brackets hold columns, then rows, then their product: 15 cells in 3 columns make 5 rows.
  EXPECT_EQ(edit.caption, "表ｸﾞﾗﾌ - Table [3][5]:15");
  EXPECT_TRUE(edit.gridVisible);
  // The grid has one header column and one header row more than the table, so grid indices are one
  // higher: grid cell (2, 1) is table column 1, row 0, and grid width 2 is stored width 1.
  EXPECT_EQ(edit.grid.ColCount(), 4);
  EXPECT_EQ(edit.grid.RowCount(), 6);
  EXPECT_EQ(edit.grid.Cell(2, 1), "b");
  EXPECT_EQ(edit.grid.Cell(1, 2), "d");
  EXPECT_EQ(TTableEdit::ColumnHeader(2), "D2");
  EXPECT_EQ(TTableEdit::RowHeader(3), " 3");
  // A stored width above 500 is lowered in the part itself.
  EXPECT_EQ(Table().colwidths[1], 500);
  EXPECT_EQ(edit.grid.colWidths[2], 500);
}

TEST_F(TableEditTest, WithoutATablePartNothingIsBoundAndNothingChanges) {
  services.run.active = TObj::CreateChild(*root, "Pen", kindControl, 0);
  Open();
  EXPECT_FALSE(edit.gridVisible);
  EXPECT_EQ(edit.caption, "表ｸﾞﾗﾌ -");
  // This is a copy, not a reference, so the later comparison would notice a change made by the
  // calls in between.
  const auto cells = Table().cells;
  edit.CountEditExit(true, "5");
  edit.ChartTypeBtn1Click(2);
  edit.CommitGrid();
  EXPECT_EQ(Table().cells, cells);
  EXPECT_TRUE(part->children.empty());
  edit.FormHide();
  EXPECT_TRUE(hub.steps.empty());
}

// The search starts from the active part: its first child is no table and is passed over, and the
// table T, which lies outside the holder, isn't taken even though Part named it.
TEST_F(TableEditTest, APartThatIsNoTableBindsTheFirstTableOnItsPage) {
  TObj* holder = TObj::CreateChild(*root, "Holder", kindControl, 0);
  holder->SetSizeCentered(400, 400, nullptr);
  TObj::CreateChild(*holder, "Pic", kindControl, 0);
  TObj* inner = TObj::CreateChild(*holder, "Inner", kindTable, 0);
  services.run.active = holder;
  Open();
  EXPECT_EQ(edit.Part, inner);
}

// Columns stay within 1 to 100 and rows within 1 to 1000; text that is no number counts as the
// lower limit. The slider positions must follow the count that was cut, not the one typed.
TEST_F(TableEditTest, TypedCountsAreCutToTheirLimits) {
  const struct {
    bool columns;
    const char* text;
    int32_t count;
  } cases[] = {{true, "0", 1}, {true, "abc", 1}, {true, "150", 100}, {true, "3", 3},
               {false, "1500", 1000}, {false, "-2", 1}, {false, "7", 7}};
  for (const auto& c : cases) {
    Cells(2, {"1", "2", "3", "4"});
    TTableEdit fresh;
    fresh.Part = part;
    fresh.FormShow();
    fresh.CountEditExit(c.columns, c.text);
    EXPECT_EQ(c.columns ? Table().colcount : Table().rowcount, c.count) << c.text;
    EXPECT_EQ(c.columns ? fresh.colCountPosition : fresh.rowCountPosition, c.count) << c.text;
    fresh.FormHide();
  }
}

TEST_F(TableEditTest, MoreRowsLayTheCellListOutAgain) {
  Cells(2, {"a0", "b0", "a1", "b1", "a2", "b2"});
  Open();
  edit.CountEditExit(false, "4");
  // The stored list a0 a1 a2 b0 b1 b2 keeps its order and is cut into columns of four instead of
  // three, so b0 becomes the last cell of column 0 and column 1 starts with b1.
  EXPECT_EQ(Column(0), (std::vector<std::string>{"a0", "a1", "a2", "b0"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"b1", "b2", "", ""}));
}

TEST_F(TableEditTest, FewerColumnsDropTheCellsOfTheRemovedOnes) {
  Cells(3, {"a", "b", "c", "d", "e", "f"});
  Open();
  edit.CountEditExit(true, "1");
  // Dropping columns shortens the column-by-column list at its end, so the first column keeps its
  // two cells and nothing moves between columns.
  EXPECT_EQ(Table().cells, (std::vector<std::string>{"a", "d"}));
}

TEST_F(TableEditTest, ATableDisplayGrowsWithItsColumnsUpToTheParent) {
  for (const int32_t parentWidth : {1000, 400}) {
    root->width = parentWidth;
    part->SetSizeCentered(300, 100, nullptr);
    part->SetX(0);
    Cells(2, {"1", "2"});
    TTableEdit fresh;
    fresh.Part = part;
    fresh.FormShow();
    fresh.CountEditExit(true, "3");
    // Two columns share 300, so each takes 150 and three need 450; a parent of 400 caps that.
    // Since x is the centre, it has to move to 75 or 50 to hold the left edge at -150.
    const int32_t expected = parentWidth == 1000 ? 450 : 400;
    EXPECT_EQ(part->width, expected) << parentWidth;
    // The left edge stays where it was.
    EXPECT_DOUBLE_EQ(part->x - part->width / 2.0, -150) << parentWidth;
    fresh.FormHide();
  }
}

// With three rows the numbering leaves out one number between the columns: the first ends at 2 and
// the second starts at 4. In the half-to-half fill the number left out is 0.
TEST_F(TableEditTest, FillsNumberTheCellsColumnByColumn) {
  const struct {
    TTableEdit::Fill fill;
    std::vector<std::string> d0, d1;
  } cases[] = {
      {TTableEdit::Fill::ZeroToN, {"0", "1", "2"}, {"4", "5", "6"}},
      {TTableEdit::Fill::OneToN, {"1", "2", "3"}, {"5", "6", "7"}},
      {TTableEdit::Fill::MinusHalfToHalf, {"-3", "-2", "-1"}, {"1", "2", "3"}},
      {TTableEdit::Fill::ClearAll, {"", "", ""}, {"", "", ""}},
  };
  for (const auto& c : cases) {
    Cells(2, {"x", "x", "x", "x", "x", "x"});
    TTableEdit fresh;
    fresh.Part = part;
    fresh.FormShow();
    fresh.FillCells(c.fill);
    EXPECT_EQ(Column(0), c.d0);
    EXPECT_EQ(Column(1), c.d1);
    fresh.FormHide();
  }
  Open();
  edit.FillCells(TTableEdit::Fill::Random);
  for (const std::string& cell : Table().cells) {
    ASSERT_FALSE(cell.empty());
    // A cell that doesn't start with a number makes stoi throw, which fails the test as well.
    EXPECT_LT(std::stoi(cell), 100);
  }
}

TEST_F(TableEditTest, ACommitWritesOnlyWhatDiffersAndUpdatesTheBoardOnce) {
  Cells(2, {"1", "2", "3", "4"});
  Open();
  // The counter is raised on purpose: the update must see 0, and the commit must put the 1 back
  // afterwards. The first commit finds no difference and so must not reach the board at all.
  ModeFlags().UpdateBusy = 1;
  edit.CommitGrid();
  EXPECT_TRUE(shell.busyAtUpdate.empty());
  // Flags left by opening would hide a commit that sets none, so they are cleared just before the
  // edit.
  part->changeFlags = 0;
  edit.grid.SetCell(2, 2, "40");
  edit.CommitGrid();
  EXPECT_EQ(Table().GetCellText(1, 1), "40");
  EXPECT_EQ(shell.busyAtUpdate, std::vector<int32_t>{0});
  EXPECT_EQ(ModeFlags().UpdateBusy, 1);
  EXPECT_EQ(part->changeFlags & cfAllChanged, cfAllChanged);
  ModeFlags().UpdateBusy = 0;
  edit.grid.colWidths[1] = 90;
  edit.CommitGrid();
  EXPECT_EQ(Table().colwidths[0], 90);
}

TEST_F(TableEditTest, EnterGoesDownThenToTheTopOfTheNextColumn) {
  Cells(2, {"1", "2", "3", "4", "5", "6"});
  Open();
  EXPECT_EQ(edit.CellAfterEnter(1, 1), std::make_pair(1, 2));
  EXPECT_EQ(edit.CellAfterEnter(1, 3), std::make_pair(2, 1));
  // From the last cell of the last column there is no next column, so the cursor returns to the
  // top of the same one.
  EXPECT_EQ(edit.CellAfterEnter(2, 3), std::make_pair(2, 1));
}

TEST_F(TableEditTest, AMovedColumnMovesItsCells) {
  Cells(3, {"a", "b", "c", "d", "e", "f"});
  Open();
  // Both positions are grid indices. Moving the first column to the end turns a b c, d e f into b
  // c a, e f d; swapping the rows then puts e above b in column 0.
  edit.StringGridMoved(true, 1, 3);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"b", "e"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"a", "d"}));
  edit.StringGridMoved(false, 2, 1);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"e", "b"}));
}

// The "Min" and "Max" children's first cells.
std::pair<std::string, std::string> RangeLabels(TObj& chart) {
  // The start value tells a missing label from one whose cell is blank.
  std::string min = "none", max = "none";
  for (const auto& child : chart.children) {
    if (child->name == "Min") min = DataOf(*child).GetCellText(0, 0);
    if (child->name == "Max") max = DataOf(*child).GetCellText(0, 0);
  }
  return {min, max};
}

// The range is stretched to include 0 and its outer end is rounded outward: 12 becomes 20, -15
// becomes -20, while 5 stays. The 400-digit numbers overflow a double and are skipped, leaving 5
// as the only value.
TEST_F(TableEditTest, TheLineButtonLabelsTheRoundedRange) {
  const struct {
    std::vector<std::string> cells;
    const char* min;
    const char* max;
  } cases[] = {
      {{"3", "7", "12"}, "0", "20"},
      {{"-3", "-15", ""}, "-20", "0"},
      {{"", "", ""}, "0", "1"},
      // A cell that is no finite number leaves the range alone.
      {{"5", std::string(400, '9'), "-" + std::string(400, '9')}, "0", "5"},
  };
  for (const auto& c : cases) {
    Cells(1, c.cells);
    TTableEdit fresh;
    fresh.Part = part;
    fresh.FormShow();
    fresh.ChartTypeBtn1Click(2);
    EXPECT_EQ(RangeLabels(*part), std::make_pair(std::string(c.min), std::string(c.max))) << c.cells[0];
    EXPECT_EQ(Table().layers[0].disptype, dtLineChart);
    EXPECT_EQ(part->width, 120);
    EXPECT_EQ(part->height, 480);
    fresh.FormHide();
  }
  // The labels stand left of the chart at its top and bottom edge, and go again with the table button.
  TObj* max = nullptr;
  for (const auto& child : part->children)
    if (child->name == "Max") max = child.get();
  ASSERT_NE(max, nullptr);
  // Label positions count from the chart's centre with y upward: half of 480 is the top edge, and
  // x is half of 120 to the left plus another 50.
  EXPECT_EQ(max->y, 240);
  EXPECT_EQ(max->x, -60 - 50);
  EXPECT_EQ(max->scriptData.script, "@@Set(\"YMax\",@D[0][0]);\r\n");
  EXPECT_EQ(max->anim.dragFlags & 0x0F, 4);
  Open();
  edit.ChartTypeBtn1Click(1);
  EXPECT_EQ(RangeLabels(*part), std::make_pair(std::string("none"), std::string("none")));
}

// The label scripts need the table services, which are installed only for this test. The click
// alone must carry the label texts into the layer's range, without a separate board run.
TEST_F(TableEditTest, TheLabelsScriptsSetTheChartsRangeAtOnce) {
  platform::ScopedService<TablesSlot, TablesServices> tables(&TableServices());
  Cells(1, {"3", "7", "12"});
  Open();
  edit.ChartTypeBtn1Click(4);
  EXPECT_EQ(Table().layers[0].disptype, dtBarChart);
  EXPECT_EQ(Table().layers[0].ymax, "20");
  EXPECT_EQ(Table().layers[0].ymin, "0");
}

TEST_F(TableEditTest, TheTableButtonShrinksAnOverWidePartKeepingItsAspect) {
  root->width = 400;
  root->height = 300;
  Cells(2, {"1", "2", "3", "4", "5", "6"});
  Open();
  edit.ChartTypeBtn1Click(1);
  // The width is capped at the parent's 400, and the height comes from the same scaling, not from
  // the parent's 300.
  EXPECT_EQ(part->width, 400);
  EXPECT_EQ(part->height, 150);
  EXPECT_EQ(Table().settings.fontsize, 20.0f);
  EXPECT_EQ(Table().settings.vlinewidth, 2);
}

// A commit and a fill between opening and closing must not add steps of their own. The snapshot
// therefore has to be taken before the first edit, and hiding the form hands it over and lets go
// of the part.
TEST_F(TableEditTest, ClosingGivesOneUndoStepOfThePartAsItWasShown) {
  Cells(1, {"old"});
  Open();
  edit.grid.SetCell(1, 1, "new");
  edit.CommitGrid();
  edit.FillCells(TTableEdit::Fill::OneToN);
  edit.FormHide();
  ASSERT_EQ(hub.steps, std::vector<std::string>{"T->T:-1"});
  EXPECT_EQ(hub.snapshotCells.front(), std::vector<std::string>{"old"});
  EXPECT_EQ(edit.Part, nullptr);
}

TEST_F(TableEditTest, BindingAnotherPartEndsTheOldPartsStepFirst) {
  Cells(1, {"a"});
  TObj* other = TObj::CreateChild(*root, "U", kindTable, 0);
  // A new table's cell count isn't assumed here; filling whatever cells it has keeps the first one
  // recognisable in the snapshot.
  DataOf(*other).cells.assign(DataOf(*other).cells.size(), "u");
  Open();
  edit.grid.SetCell(1, 1, "changed");
  edit.CommitGrid();
  services.run.active = other;
  edit.RefreshBinding(true);
  EXPECT_EQ(edit.Part, other);
  edit.FormHide();
  // The order matters: T's step must be closed before U's snapshot is bound. U gets a step too,
  // though none of its cells were changed.
  ASSERT_EQ(hub.steps, (std::vector<std::string>{"T->T:-1", "U->U:-1"}));
  EXPECT_EQ(hub.snapshotCells[0], std::vector<std::string>{"a"});
  EXPECT_EQ(hub.snapshotCells[1].front(), "u");
}

TEST_F(TableEditTest, WritingOpensOnlyTextAndCsvFilesAndReadingLoadsThem) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quillory-tableedit-test";
  std::filesystem::create_directories(folder);
  Cells(2, {"1", "2", "3", "4"});
  Open();
  // The queue is reached through a global object and may hold other entries, so the path is
  // searched for instead of counting them.
  const auto queued = [](const std::filesystem::path& path) {
    const auto& queue = FileM().commandQueue();
    return std::find(queue.begin(), queue.end(), path.string()) != queue.end();
  };
  for (const char* name : {"out.csv", "out.TXT", "out.desktop", "out.sh"}) {
    const std::filesystem::path path = folder / name;
    edit.WriteFile(path.string());
    EXPECT_TRUE(std::filesystem::exists(path)) << name;
    const std::string extension = path.extension().string();
    // All four files are written, but only the text and CSV ones are queued for opening; the
    // upper-case name shows that the case of the extension doesn't matter.
    EXPECT_EQ(queued(path), extension == ".csv" || extension == ".TXT") << name;
  }
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before ReadFile opens it.
  std::ofstream(folder / "in.csv") << "5,6,7\n8,9,10\n";
  edit.ReadFile((folder / "in.csv").string());
  EXPECT_EQ(Table().colcount, 3);
  // The two-column table must take its third column from the file; grid cell (3, 2) is the last
  // value of the second line.
  EXPECT_EQ(edit.grid.Cell(3, 2), "10");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quillory::tableedit_test

namespace quillory::tableedit_test {
namespace {

// The real edit event hub over a board with one table part.
class TableEditUndoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterTableKind(); }
  void SetUp() override {
    part = TObj::CreateChild(*board, "T", kindTable, 0);
    part->SetSizeCentered(200, 100, nullptr);
    testing::FillByRow(DataOf(*part), 2, {"1", "2", "3", "4"});
    DataOf(*part).Save(false);
    // The shell, run and whiteboard services all name the same board, so whichever of them is
    // asked leads to the tree that holds the part.
    services.shell.documentRoot = board.get();
    services.run.runningRoot = board.get();
    services.whiteboard.currentDocument = board.get();
    services.run.active = part;
  }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  TCommToLXLinkF hub;
  platform::ScopedService<JournalSlot, JournalServices> hubSlot{&hub};
  std::unique_ptr<TObj> board = TObj::CreateRoot("Board", kindControl);
  TObj* part = nullptr;
};

TEST_F(TableEditUndoTest, OneOpeningIsOneUndoStepOfThePartAsItWasShown) {
  // A move just before the opening stays when the opening is undone.
  const double old = part->x;
  part->x = 50;
  // The new x is already in place, so the old value has to be passed along for the step to know
  // what to go back to.
  part->CommitX(nullptr, &old);
  TTableEdit edit;
  edit.Part = part;
  edit.FormShow();
  edit.grid.SetCell(1, 1, "10");
  edit.CommitGrid();
  // The display settings opened from the editor and closed.
  edit.ConfigClosed();
  edit.CountEditExit(false, "3");
  edit.FillCells(TTableEdit::Fill::ZeroToN);
  edit.FormHide();
  // Checking the edited state first makes sure there is something to undo.
  ASSERT_EQ(DataOf(*part).rowcount, 3);
  // Just one undo is requested and run. If the commit, the count edit or the fill had made
  // separate steps, the later checks would still find some of the edits.
  hub.RequestUndo();
  hub.RunUndoRequest();
  // The part is looked up on the board again, because undoing may have put another object in its
  // place and the old pointer can't be relied on.
  TObj* restored = board->children[0].get();
  EXPECT_EQ(restored->name, "T");
  // These are the rows 1 2 and 3 4 in their stored order, column by column.
  EXPECT_EQ(DataOf(*restored).cells, (std::vector<std::string>{"1", "3", "2", "4"}));
  EXPECT_EQ(DataOf(*restored).rowcount, 2);
  EXPECT_EQ(restored->x, 50);
}

}  // namespace
}  // namespace quillory::tableedit_test

// The smaller cell services of table parts: the push-button hold, values taken from a held part, the
// row window scrolled by the page position, interpolated values, chart ranges, value texts and the
// scripts of older push buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Numbers.h"
#include "core/Vfile.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "tables/Tableobj.h"
#include "tables/tests/Tabletest.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::tablecells_test {
namespace {

using Cells = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// Fixture around one table part. The tests write cells and settings straight into the table, call
// one service, and then read back the cells, the picture flag or the log of notices.
class TableCells : public testing::TablePartTest {
 protected:
  void SetUp() override {
    TablePartTest::SetUp();
    testing::BindAllEvents(*part);
    // Cleared last, so whatever the set-up logged is gone and a test that counts notices counts
    // its own.
    services.log.Clear();
  }
  // `columns` x `rows` cells given column by column, as they are stored.
  void Fill(int32_t columns, int32_t rows, const Cells& cells) {
    // The fields are written directly, not through the table's setters. The cell list may be
    // shorter or longer than columns x rows, and the chart tests rely on that. With 2 columns and
    // 5 rows, cells 0 to 4 are the first column and 5 to 9 the second.
    table->colcount = columns;
    table->rowcount = rows;
    table->colwidths.assign(static_cast<size_t>(columns), 64);
    table->rowheights.assign(static_cast<size_t>(rows), 16);
    table->cells = cells;
  }
};

// Blanks in front are skipped, the longest decimal prefix is read and the rest is ignored, so
// "1,5" gives 1. An exponent without digits is dropped: "1e+" gives 1. Hexadecimal stops after its
// leading 0, and the words for infinity and not-a-number give 0, as does text without a number.
TEST(TableNumber, ReadsDecimalsOnlyAsTheCLibraryDoes) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"1", 1},      {" \r\n\t-1.5e2xyz", -150},
      {".5", 0.5},   {"5.", 5},
      {"+3", 3},     {"1e", 1},
      {"1e+", 1},    {"2E-1", 0.2},
      {"1,5", 1},    {"", 0},
      {"-", 0},      {".", 0},
      {"0x1A", 0},   {"inf", 0},
      {"nan", 0},    {"-INF", 0},
      {"　1", 0},  // no other blanks
      {"1e-400", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadCNumber(c.text), c.value) << c.text;
  // Too large a number keeps its sign and becomes infinite, while 1e-400 above sinks to 0.
  EXPECT_EQ(ReadCNumber("1e400"), HUGE_VAL);
  EXPECT_EQ(ReadCNumber("-1e400"), -HUGE_VAL);
}

// The step counter goes into pushstep when three things hold together: the setting is on, the
// layer is a push button and the text reads as a pressed value. " 2.5e0" counts as pressed; "0.9"
// is too small, and "0x10" and "inf" read as 0.
TEST_F(TableCells, APressedPushButtonIsNotedForTheLongerDisplay) {
  const struct {
    bool setting;
    int32_t disptype;
    const char* first;
    int32_t pushstep;
  } cases[] = {
      {true, dtPushButton, "1", 42},  {true, dtPushButton, " 2.5e0", 42}, {false, dtPushButton, "1", 0},
      {true, dtPushButton, "0.9", 0}, {true, dtPushButton, "0x10", 0},    {true, dtPushButton, "inf", 0},
      {true, dtCheckBox, "1", 0},
  };
  services.run.stepCounter = 42;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Fill(1, 1, {"0"});
    table->SetDispType(table->layers[0], c.disptype);
    // Reset for each case, or the 42 of an earlier case would hide a missed or wrongly made note.
    table->pushstep = 0;
    services.whiteboard.buttonsPressedLonger = c.setting;
    table->SetCellText(0, 0, c.first);
    EXPECT_EQ(table->pushstep, c.pushstep);
  }
}

TEST_F(TableCells, AHeldPartGivesItsValuesAndTheBarePointerOnesAndEmpties) {
  Fill(2, 2, Cells(4, "0"));
  part->SetMouseMode(2, nullptr);
  TObj* text = TObj::CreateChild(*root, "Src", kindText, 0);
  services.run.valueLines[text] = {"7", "8"};
  table->TakeValuesFrom(true, text);
  // The cell list is replaced, not overlaid: four cells become the two value lines.
  EXPECT_EQ(table->cells, (Cells{"7", "8"}));
  EXPECT_EQ(table->linkedsource, text);
  EXPECT_EQ(table->pastesource, nullptr);
  // One notice covers the whole change, not one per cell.
  EXPECT_EQ(Log({"notice:T:14"}).size(), 1u);

  // A release of another part leaves the values; the release of the held one empties them.
  TObj* other = TObj::CreateChild(*root, "Other", kindText, 0);
  // The release is matched against the part remembered in linkedsource, which is still the text
  // part here.
  table->TakeValuesFrom(false, other);
  EXPECT_EQ(table->cells, (Cells{"7", "8"}));
  TablesService().TakeHeldPart(*table, false, text);  // the null service: nothing
  TableServices().TakeHeldPart(*table, false, text);
  // Emptying blanks the texts but keeps the number of cells.
  EXPECT_EQ(table->cells, (Cells{"", ""}));

  // A part without value lines gives "1"; a table part gives its cells.
  table->TakeValuesFrom(true, other);
  EXPECT_EQ(table->cells, Cells{"1"});
  TObj* source = TObj::CreateChild(*root, "Grid", kindTable, 0);
  source->kindData = std::make_unique<TTableObjData>(*source);
  static_cast<TTableObjData&>(*source->kindData).cells = {"a", "b", "c"};
  table->TakeValuesFrom(true, source);
  // The three cells taken here set the count that the bare pointer fills next.
  EXPECT_EQ(table->cells, (Cells{"a", "b", "c"}));

  // The bare pointer in mouse mode 2 gives "1" to every cell.
  table->TakeValuesFrom(true, nullptr);
  EXPECT_EQ(table->cells, Cells(3, "1"));
  // With no part under the pointer there is no source to remember, so the earlier link goes.
  EXPECT_EQ(table->linkedsource, nullptr);
  part->SetMouseMode(1, nullptr);
  services.log.Clear();
  // Outside mouse mode 2 the release of the bare pointer changes no cell and sends no notice. The
  // log was cleared just before, so the earlier notices cannot disturb the check.
  table->TakeValuesFrom(false, nullptr);
  EXPECT_EQ(table->cells, Cells(3, "1"));
  EXPECT_TRUE(Log({"notice:T:14"}).empty());
}

TEST_F(TableCells, ACheckBoxInMouseMode2IsSetOnPressAndEmptiedOnRelease) {
  Fill(1, 2, {"", ""});
  table->SetDispType(table->layers[0], dtCheckBox);
  part->SetMouseMode(2, nullptr);
  TObj* held = TObj::CreateChild(*root, "Held", kindText, 0);
  table->TakeValuesFrom(true, held);  // the held part is ignored
  EXPECT_EQ(table->cells, Cells(2, "1"));
  table->TakeValuesFrom(false, held);
  EXPECT_EQ(table->cells, Cells(2, ""));
  const auto notices = Log({"notice:T:14"});
  // One notice for the press and one for the release. The second still carries two lines of "1",
  // the values the cells had before they were emptied.
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_TRUE(notices[1].starts_with("notice:T:14:none:1\r\n1\r\n")) << notices[1];

  // The playback program takes no values from the pointer.
  ModeFlags().player = true;
  table->TakeValuesFrom(true, nullptr);
  // The flag does not belong to the fixture, so it is put back at once for the tests that follow.
  ModeFlags().player = false;
  EXPECT_EQ(table->cells, Cells(2, ""));
}

TEST_F(TableCells, ARowWindowIsRedrawnWhenThePagePositionMovesIt) {
  Fill(1, 10, Cells(10));
  table->layers[0].rows = 0;
  table->layers[0].rowe = 3;  // three rows a page
  // The new position is weighed against the one last drawn. From 0, a move to 0.1 is too small to
  // need a new picture, and 0.2 is enough.
  table->renderedpagepos = 0;
  const struct {
    double position;
    bool redrawn;
  } cases[] = {{0.1, false}, {0.2, true}, {0.9, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    table->imagedirty = 0;
    part->pagePos = c.position;
    table->PagePositionChanged(nullptr);
    EXPECT_EQ(table->imagedirty, c.redrawn ? 1 : 0);
  }
  // A layer that shows every row never scrolls.
  table->layers[0].rowe = 0;
  table->imagedirty = 0;
  // The page position is still 0.9 from the last case, which asked for a redraw while the window
  // was three rows. An end row of 0 leaves nothing to scroll.
  table->PagePositionChanged(nullptr);
  EXPECT_EQ(table->imagedirty, 0);
}

// The index counts shown rows, not table rows. Between 2 and 8, three rows apart, the step is 6 /
// 3 = 2, so the gaps give 4 and 6. After the last number its value is held, and an index outside
// the shown rows gives 0.
TEST_F(TableCells, InterpolatedValuesFillTheGapsBetweenShownCells) {
  Fill(2, 5, {"x", "x", "x", "x", "x", "2", "", "", "8", ""});
  table->shownrows = {0, 1, 2, 3, 4};
  const struct {
    int32_t index;
    double value;
  } cases[] = {{0, 2}, {1, 4}, {2, 6}, {3, 8}, {4, 8}, {-1, 0}, {5, 0}};
  for (const auto& c : cases) EXPECT_EQ(table->GetInterpolatedValue(1, c.index), c.value) << c.index;
  // Only the shown rows count as neighbours.
  table->shownrows = {1, 3, 4};
  // Index 0 is now row 1, which is empty. The 2 in row 0 is not shown, so the 8 in row 3 is the
  // one neighbour left.
  EXPECT_EQ(table->GetInterpolatedValue(1, 0), 8);
  table->shownrows = {1, 2};
  // With no number in the shown rows there is nothing to interpolate from.
  EXPECT_EQ(table->GetInterpolatedValue(1, 0), 0);
}

// Rounding goes away from zero to the next multiple of the leading power of ten: 37 goes to 40, 95
// to 100 and -37 to -40, while 40 stays. Fractions below 1 become a whole 1 or -1, and 1e12 stops
// at 10000000000.
TEST_F(TableCells, RoundingUpKeepsOneSignificantDigit) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{37, "40"}, {95, "100"}, {40, "40"},  {0.37, "1"},           {-37, "-40"},
               {0, "0"},   {1.5, "2"},  {9.9, "10"}, {1e12, "10000000000"}, {-0.02, "-1"}};
  for (const auto& c : cases) {
    // Filled beforehand to show that the old text is replaced, even for 0.
    std::string field = "old";
    TTableObjData::RoundUpValueText(field, c.value);
    EXPECT_EQ(field, c.text) << c.value;
  }
}

// The top is the largest cell rounded up, 17 to 20, and the bottom is 0 when no cell is negative.
// With -3 among the cells the range becomes -20 to 20. Empty cells alone give 0 to 1, and a check
// box has its range texts cleared.
TEST_F(TableCells, AChartTypeTakesAValueRangeThatHoldsEveryCell) {
  const struct {
    Cells cells;
    int32_t type;
    const char* ymin;
    const char* ymax;
  } cases[] = {
      {{"3", "17", "9"}, dtBarChart, "0", "20"},
      {{"-3", "17", ""}, dtLineChart, "-20", "20"},
      {{"", "", ""}, dtTimeChart, "0", "1"},
      {{"3", "17", "9"}, dtCheckBox, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Fill(1, 3, c.cells);
    table->layers[0].ymin = table->layers[0].ymax = "5";
    table->imagedirty = 0;
    table->SetChartType(c.type);
    EXPECT_EQ(table->layers[0].disptype, c.type);
    EXPECT_EQ(table->layers[0].ymin, c.ymin);
    EXPECT_EQ(table->layers[0].ymax, c.ymax);
    EXPECT_EQ(table->imagedirty, 1);
  }
  // This goes on from the check box of the last case; turning that layer into a bar chart then
  // hides both scales.
  EXPECT_EQ(table->layers[0].yhidescale, 0);
  table->SetChartType(dtBarChart);
  EXPECT_EQ(table->layers[0].xhidescale, 1);
  EXPECT_EQ(table->layers[0].yhidescale, 1);

  // The row count follows the cells; fewer cells than one row make one row.
  Fill(2, 5, {"1", "2", "3", "4", "5", "6", "7"});
  table->SetChartType(dtLineChart);
  // Seven cells in two columns make 7 / 2 = 3 full rows, and the row heights are cut to the same
  // length.
  EXPECT_EQ(table->rowcount, 3);
  EXPECT_EQ(table->rowheights, std::vector<int32_t>(3, 16));
  Fill(3, 5, {});
  table->SetChartType(dtLineChart);
  EXPECT_EQ(table->rowcount, 1);
  // The single row is filled up with one empty cell per column.
  EXPECT_EQ(table->cells, Cells(3));

  // A part with two layers is left alone.
  table->layers.resize(2);
  table->SetChartType(dtPieChart);
  EXPECT_EQ(table->layers[0].disptype, dtLineChart);
}

// The row count is held at 65535, the largest 16-bit number, but the cells beyond it are kept: all
// 70000 come back.
TEST_F(TableCells, AChartOverMoreRowsThanTheStreamHoldsStillReadsBack) {
  Fill(1, 1, Cells(70000, "1"));
  table->SetChartType(dtBarChart);
  EXPECT_EQ(table->rowcount, 65535);
  table->Save(false);
  // A second table object on the same part reads what Save has just stored.
  TTableObjData reread(*part);
  EXPECT_EQ(reread.rowcount, 65535);
  EXPECT_EQ(reread.cells.size(), 70000u);
}

// For a table the statement that uses @d, in either case, supplies the name in front of the joined
// cells. Other statements are passed over, "@@" and "#" are dropped, and a part assigned to itself
// or without a script shows its cells alone.
TEST_F(TableCells, TheValueTextNamesTheVariableOrTellsWhatTheCheckBoxDoes) {
  const struct {
    int32_t disptype;
    Cells cells;
    const char* script;
    const char* text;
  } cases[] = {
      {dtTable, {"a", "b"}, "y = 1;\r\nX = @D;", "X = a , b"},
      {dtTable, {"a", "b"}, "@@Total #= @d;", "Total = a , b"},
      {dtTable, {"a", "b"}, "@d = @d;", "a , b"},
      {dtTable, {"5"}, "", "5"},
      {dtCheckBox,
       {"1"},
       "z=1; if (@d) { @@Set(\"Message\",\"a\\\"b\"); if(1){q=2;} } w=3;",
       "Set(\"Message\",\"a\\\"b\");if(1){q=2;}"},
      {dtCheckBox, {"0"}, "if(@d){q=2;}", ""},
      {dtBarChart, {"1"}, "x=@d;", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Fill(1, static_cast<int32_t>(c.cells.size()), c.cells);
    table->SetDispType(table->layers[0], c.disptype);
    part->scriptData.script = c.script;
    // For a checked box the text is the body of the if on @d, up to its matching brace, so the
    // inner braces stay and w=3 is left out. Blanks between statements go and the escaped quote
    // stays. An unchecked box and a chart give nothing.
    EXPECT_EQ(table->GetValueText(), c.text);
  }
}

TEST_F(TableCells, PreparingASaveEmptiesThePictureCache) {
  TVFile cache(root->container.get(), part->GetFullPath() + "!2");
  cache.Write("pixels", 6);
  table->PrepareForSave();
  EXPECT_EQ(TVFile(root->container.get(), part->GetFullPath() + "!2").GetSize(), 0);
}

// Boards opened and saved with the table kind registered, as the programs have it.
class TableBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table of kinds is shared by the whole program, so the handlers found here are kept for
    // TearDown.
    previous_ = KindTable(kindTable);
    RegisterTableKind();
  }
  void TearDown() override { RegisterKind(kindTable, previous_); }

  testing::RecordingServices services;

 private:
  KindHandlers previous_;
};

TEST_F(TableBoard, AnOlderPushButtonGetsItsScriptOnceAcrossSaveAndReopen) {
  auto board = TObj::CreateRoot("Board", kindControl);
  TObj* button = TObj::CreateChild(*board, "B", kindTable, 0);
  button->kindData.reset();  // the stream below is the part's data as an older program left it
  button->text = "FL_40";
  button->scriptData.script = "x=1;";
  const Bytes old = testing::TableFixture("nibble8_v320.bin");
  TVFile(board->container.get(), button->GetFullPath() + "!0")
      .Write(old.data(), static_cast<int64_t>(old.size()));
  Bytes first;
  ASSERT_EQ(board->SaveToMemoryStream(first, 100), DocSaveResult::Saved);

  // The new line goes in front of the script the part already had; the number in "FL_40" becomes
  // the step.
  const std::string expected = "if(@d){@@Set(\"Card\",\"Step40\");}\r\nx=1;";
  auto opened = TObj::OpenFromStream(first);
  TObj* loaded = opened->FindChild("B");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->scriptData.script, expected);
  EXPECT_EQ(services.log.Starting({"compile:B"}).size(), 1u);
  // Cleared once the line is added. The second save and reopen depend on it, since a mark still
  // set would add the line again.
  EXPECT_EQ(static_cast<TTableObjData&>(*loaded->kindData).scriptpending, 0);

  Bytes second;
  ASSERT_EQ(opened->SaveToMemoryStream(second, 100), DocSaveResult::Saved);
  auto reopened = TObj::OpenFromStream(second);
  EXPECT_EQ(reopened->FindChild("B")->scriptData.script, expected);
}

// The text picks the line: "BA_1" moves by the button's value and "FL_100" goes to step 100. The
// prefix is case-sensitive, so "fl_40" is ordinary text and gets a message. An empty text or
// another display type adds nothing.
TEST_F(TableBoard, ButtonScriptsFollowThePartsText) {
  const struct {
    const char* text;
    int32_t disptype;
    const char* added;
  } cases[] = {
      {"BA_1", dtPushButton, "@@Set(\"Card\",\"Move\"!!@d);\r\n"},
      {"FL_100", dtPushButton, "if(@d){@@Set(\"Card\",\"Step100\");}\r\n"},
      {"fl_40", dtPushButton, "if(@d){@@Set(\"Message\",@t);}\r\n"},
      {"", dtPushButton, ""},
      {"BA_0", dtTable, ""},
  };
  auto board = TObj::CreateRoot("Board", kindControl);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The case's index makes the name, so the children of the one board do not clash.
    TObj* part = TObj::CreateChild(*board, "P" + std::to_string(&c - cases), kindTable, 0);
    auto& table = static_cast<TTableObjData&>(*part->kindData);
    table.SetDispType(table.layers[0], c.disptype);
    table.scriptpending = 8;
    part->text = c.text;
    part->scriptData.script = "s;";
    // The handler is called directly, without a document. It clears the mark even when no line was
    // added.
    KindTable(kindTable).Loaded(table, false);
    EXPECT_EQ(part->scriptData.script, std::string(c.added) + "s;");
    EXPECT_EQ(table.scriptpending, 0);
  }
}

}  // namespace
}  // namespace quillory::tablecells_test

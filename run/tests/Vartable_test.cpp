// Variable tables: a dropped variable's table of its shape, bound both ways, placed inside its
// container; the input tables of a display; the value connector and its board setting.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "run/tests/Valueboard.h"
#include "script/Compiler.h"
#include "whiteboard/Services.h"

namespace quillory::vartable_test {
namespace {

using testing::ValueBoard;

// A variable's sizes with the table expected for them: its columns and rows, and its width and
// height in board units.
struct ShapeCase {
  const char* name;
  std::vector<int32_t> dims;
  int32_t columns, rows, width, height;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

// The first size gives the columns and the product of the others the rows, but a single size
// counts rows. {4, 5, 6} makes 4 columns and 5 * 6 = 30 rows, at 160 a column and 40 a row 640 by
// 1200. Both counts stop at 100, and the width at 10000, where 100 columns would otherwise need
// 16000. No size, or a negative one, gives a single cell.
const ShapeCase kShapes[] = {
    {"plain", {}, 1, 1, 160, 40},
    {"seven", {7}, 1, 7, 160, 280},
    {"three dimensions", {4, 5, 6}, 4, 30, 640, 1200},
    {"rows cut at 100", {4, 200}, 4, 100, 640, 4000},
    {"columns cut at 100", {200, 2}, 100, 2, 10000, 80},
    // The product of the other sizes would overflow 32 bits.
    {"huge product", {2, 65536, 65536, 65536}, 2, 100, 320, 4000},
    {"negative size", {-5}, 1, 1, 160, 40},
};

class DropShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(DropShape, TableTakesTheVariablesShape) {
  const ShapeCase& c = GetParam();
  ValueBoard board;
  board.board.engine->MakeVariableTable({"v", &board.Root(), &board.Root(), nullptr, 0, 0, c.dims});
  TObj* table = board.Root().FindChild("v");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(ValueBoard::Table(*table).colcount, c.columns);
  EXPECT_EQ(ValueBoard::Table(*table).rowcount, c.rows);
  EXPECT_EQ(table->width, c.width);
  EXPECT_EQ(table->height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Shapes, DropShape, ::testing::ValuesIn(kShapes));

TEST(VariableTable, DroppedIntoItsOwnerEditsReachTheVariableAndBack) {
  ValueBoard board("v = 3;");
  board.board.engine->MakeVariableTable({"v", &board.Root(), &board.Root(), &board.Root(), 40, 30, {}});
  TObj& table = *board.Root().FindChild("v");
  // The first statement brings the variable into the cells and the second takes the cells back to
  // the variable. The steps below test one direction each.
  EXPECT_EQ(table.scriptData.script, "@d = @@v;\r\n@@v = @d;\r\n");
  EXPECT_EQ(ValueBoard::Cells(table), "3");
  EXPECT_EQ(table.x, 40);
  // The drop position counts y downward and the part's y counts upward, hence the changed sign.
  EXPECT_EQ(table.y, -30);
  EXPECT_EQ(table.alpha, 192);
  EXPECT_EQ(table.connectors.at(0)->kind, ckReceive);
  ASSERT_EQ(table.children.size(), 1u);
  EXPECT_EQ(table.children[0]->name, "Label");
  EXPECT_EQ(table.children[0]->text, "v");

  // An edit of the cells must run the second statement, which stores 9 in the board's variable.
  TablesService().SetCells(*table.kindData, {"9"}, nullptr);
  EXPECT_EQ(board.Var("v"), "9");
  // A third part changes the variable, so the new number can reach the table only through its
  // first statement.
  TObj& writer = *TObj::CreateChild(board.Root(), "W", kindControl, -1);
  writer.scriptData.script = "@@v = 11;";
  CompilePart(writer, true);
  EXPECT_EQ(ValueBoard::Cells(table), "11");
  EXPECT_EQ(board.DescribeReopened("v"), ValueBoard::Describe(table));
}

TEST(VariableTable, DroppedElsewhereNamesTheOwner) {
  ValueBoard board;
  TObj& owner = *TObj::CreateChild(board.Root(), "Owner", kindControl, -1);
  owner.scriptData.script = "w = 4;";
  CompilePart(owner, true);
  // The leading "@" of the name is dropped: the table and its label are both called "w". The owner
  // is not the table's container here, so the script has to name it.
  board.board.engine->MakeVariableTable({"@w", &board.Root(), &owner, nullptr, 0, 0, {}});
  TObj& table = *board.Root().FindChild("w");
  EXPECT_EQ(table.scriptData.script, "@d = @Owner@w;\r\n@Owner@w = @d;\r\n");
  EXPECT_EQ(ValueBoard::Cells(table), "4");
  EXPECT_EQ(table.children[0]->text, "w");
}

struct PlaceCase {
  const char* name;
  double x, y;
  std::vector<int32_t> dims;
  // Positions are centres, measured from the middle of the board. A table 160 wide reaches 80 to
  // each side, so x stops at 400 - 80 = 320; one row reaches 20 up, so y stops at 300 - 20 = 280.
  // Twenty rows are 800 high, more than the 600 of the board, and give y = 0, while six columns
  // are 960 wide and give x = 0. The other coordinate is kept in both cases.
  double wantX, wantY;  // the table's x and y (y upward)
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

// The board is 800 x 600; a table is 160 wide and 40 per row.
const PlaceCase kPlaces[] = {
    {"inside", 100, 50, {}, 100, -50},
    {"past the right edge", 395, 0, {}, 320, 0},
    {"past the top edge", 0, -299, {}, 0, 280},
    {"taller than the board is centred vertically", 300, 100, {20}, 300, 0},
    {"six rows inside", 100, 10, {6}, 100, -10},
    {"wider than the board is centred horizontally", 100, 10, {6, 1}, 0, -10},
};

class DropPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(DropPlace, TableStaysInsideItsContainer) {
  const PlaceCase& c = GetParam();
  ValueBoard board;
  board.board.engine->MakeVariableTable({"v", &board.Root(), &board.Root(), &board.Root(), c.x, c.y, c.dims});
  TObj& table = *board.Root().FindChild("v");
  EXPECT_EQ(table.x, c.wantX);
  EXPECT_EQ(table.y, c.wantY);
}

INSTANTIATE_TEST_SUITE_P(Places, DropPlace, ::testing::ValuesIn(kPlaces));

TEST(VariableTable, InputTableOfAValuePartsOwnVariableReadsItThroughThePart) {
  ValueBoard board;
  TObj& part = board.Text("T", "@q+a+@x");
  board.board.engine->CalcTextPart(part);
  // Calculating turns the text part itself into the table that shows the result, so it must be
  // left out when the input tables are gathered below.
  ASSERT_EQ(part.kind, kindTable);
  // "@q" is no system variable: the value part's own q; "@x" stays the system variable.
  EXPECT_EQ(part.scriptData.script, "@d=q+@@a+@x,@d;\r\n");
  std::vector<std::string> scripts;
  for (const auto& sibling : board.Root().children)
    if (sibling->kind == kindTable && sibling.get() != &part) scripts.push_back(sibling->scriptData.script);
  // Sorted so that the test does not depend on the order in which the input tables were made.
  std::sort(scripts.begin(), scripts.end());
  EXPECT_EQ(scripts, (std::vector<std::string>{"@d=@@a;\r\n@@a=@d;\r\n", "@d=@qax@q;\r\n@qax@q=@d;\r\n",
                                               "@d=@qax@x;\r\n@qax@x=@d;\r\n"}));
}

TEST(VariableTable, InputTablesStackFiveUnitsApartBelowTheDisplay) {
  ValueBoard board;
  TObj& part = board.Text("T", "a*b");
  board.board.engine->CalcTextPart(part);
  TObj& a = *board.Root().FindChild("a");
  TObj& b = *board.Root().FindChild("b");
  EXPECT_EQ(a.x, part.x);
  // The upper edge of the first input table lies 5 below the display's lower edge. The cast drops
  // a fraction that the display's position may have.
  EXPECT_EQ(a.y + a.height / 2, static_cast<int32_t>(part.y - part.height / 2 - 5));
  EXPECT_EQ(b.y + b.height / 2, a.y - a.height / 2 - 5);
  ASSERT_EQ(a.children.size(), 1u);
  // A label's x is relative to its table's centre. Its right edge meets the table's left edge: for
  // a table 160 wide that edge is at -80.
  EXPECT_EQ(a.children[0]->x, -(a.children[0]->width / 2) - (a.width / 2));
}

class NoConnectorBoard final : public NullWhiteboardServices {
 public:
  bool AddsConnectorOnCalc() override { return false; }
};

TEST(VariableTable, SettingOffAddsNoConnector) {
  ValueBoard board;
  NoConnectorBoard settings;
  WhiteboardServices* previous = WhiteboardSlot::Install(&settings);
  TObj& part = board.Text("T", "a*b");
  board.board.engine->CalcTextPart(part);
  board.board.engine->MakeVariableTable({"v", &board.Root(), &board.Root(), nullptr, 0, 0, {}});
  // Put back before `settings` goes out of scope, and before the checks, which only look at
  // connectors the parts already have.
  WhiteboardSlot::Install(previous);
  EXPECT_TRUE(part.connectors.empty());
  EXPECT_TRUE(board.Root().FindChild("a")->connectors.empty());
  EXPECT_TRUE(board.Root().FindChild("v")->connectors.empty());
}

TEST(VariableTable, ExistingFirstConnectorIsReused) {
  ValueBoard board;
  TObj& part = *TObj::CreateChild(board.Root(), "P", kindControl, -1);
  // Two connectors, to show that just the first one is changed and that no third is added.
  for (int i = 0; i < 2; ++i) {
    part.connectors.push_back(std::make_unique<TConnector>());
    part.connectors.back()->owner = &part;
  }
  TValueObjF form;
  form.EnsureValueConnector(part, false);
  ASSERT_EQ(part.connectors.size(), 2u);
  EXPECT_EQ(part.connectors[0]->kind, ckRelay);
  EXPECT_EQ(part.connectors[1]->kind, ckPlain);
}

}  // namespace
}  // namespace quillory::vartable_test

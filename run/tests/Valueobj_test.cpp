// Value parts: texts of a running board's text parts calculated into displays, check boxes, push
// buttons and tables of lines, each result checked and then kept by a save and a reopening; syntax
// errors, re-editing inside a value part, the undo step and the calls that must do nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/Textutil.h"
#include "journal/Hub.h"
#include "platform/Serviceslot.h"
#include "run/tests/Valueboard.h"
#include "script/Compiler.h"

namespace quillory::valueobj_test {
namespace {

using testing::ValueBoard;

// Expected when the text is a lone variable name, as in the "x" row. The wording tells the user
// that dragging up or down changes the value and dragging left or right changes the step.
constexpr const char* kDisplayMemo =
    "上下のﾄﾞﾗｯｸﾞで表の値が変化します。左右のﾄﾞﾗｯｸﾞで上下の変化量が変わります。";
// Expected when the right side of the assignment is a constant: unticking the box clears the
// variable, which the else branch of the "x = 5" script does.
constexpr const char* kClearMemo =
    "チェックありで式が有効になります。チェックなしで変数の内容がクリアされます。";
// Expected when the right side holds a variable, as in "x = y + 1". That script has no else
// branch, so unticking leaves x as it was.
constexpr const char* kKeepMemo =
    "チェックありで式が有効になります。=の右側に変数を含むためチェックなしでも変数のクリアはされません。";

// One row per text: what is typed into a text part and the state that a single calculation must
// leave behind. The expected values rest on the default board script of ValueBoard, so changing x,
// a, b or y there changes the cells here.
struct Case {
  const char* text;
  const char* name;   // of the value part
  int32_t dispType;   // of its first layer
  // The display and check box rows expect 0, the buttons that set a message 2, and the button that
  // counts x up 1.
  int32_t mouseMode;  // of the value part
  const char* memo;
  const char* script;                    // the final script
  // Cells are joined with commas. The "x = y + 1" script reads @d but does not assign it, so its
  // cell stays empty.
  const char* cell;                      // the value the scripts run so far left in the cell
  int32_t connector;                     // kind of the first connector
  uint32_t wall;                         // wall colour of the first layer
  int32_t inputMode;                     // of the first layer
  std::vector<std::string> children;     // of the value part, in order
  // The label is the text of the table's last child, or "-" when it has no children. Order follows
  // the board's child list.
  std::vector<std::string> inputTables;  // "<name>:<label>:<script>"
};

// With a = 2 and b = 3, "a*b" shows 6, while "a b" joins the two values as strings and shows 23.
// "x = 5" shows 1 because x already equals 5. In "x = 1, 10, y" the button starts x at 1, counts
// up to the limit 10 and evaluates y along the way.
const Case kCases[] = {
    {"a*b",
     "ab",
     0,
     0,
     "",
     "@d=@@a*@@b,@d;\r\n",
     "6",
     ckRelay,
     0xffff80,
     0,
     {"T"},
     {"a:a:@d=@@a;\r\n@@a=@d;\r\n", "b:b:@d=@@b;\r\n@@b=@d;\r\n"}},
    {"x", "x", 0, 0, kDisplayMemo, "@d=@@x;\r\n@@x=@d;\r\n", "5", ckReceive, 0xFFFFFF, 1, {"T"}, {}},
    {"x = 5",
     "x5",
     7,
     0,
     kClearMemo,
     "if(@d){ @@x = 5; }\r\nelse{(#@@x== 5)?@@x =\"\";@d=0;}\r\n@d=&=(@@x== 5);\r\n",
     "1",
     ckReceive,
     0xFFFFFF,
     1,
     {"T"},
     {}},
    {"x = y + 1",
     "xy1",
     7,
     0,
     kKeepMemo,
     "if(@d){\r\n@@x = @@y + 1;\r\n}\r\n",
     "",
     ckReceive,
     0xFFFFFF,
     1,
     {"T"},
     {}},
    {"Go\r\nhello world",
     "Go",
     8,
     2,
     "",
     "@@Go,@d=1;\r\n@@Go,@d=0;\r\nif(@d){ @@set(\"Message\",\"hello world\"); }\r\n",
     "",
     ckReceive,
     0xFFFFFF,
     1,
     {"Label", "T"},
     {}},
    {"My Go\r\nhello",
     "MyGo",
     8,
     2,
     "",
     "if(@d){ @@set(\"Message\",\"hello\"); }\r\n",
     "",
     ckReceive,
     0xFFFFFF,
     1,
     {"Label", "T"},
     {}},
    {"Go\r\nx = 1, 10, y",
     "Go",
     8,
     1,
     "",
     "@@Go,@d=1;\r\nif(start){\r\n  @@x,@@y;\r\n}\r\nif(@d){\r\n  @@x=1,start=1;\r\n  "
     "(@@x<(10))?@@x#=@@x+1:\r\n"
     "  ((@mx>0)?@d=0:@@x#=1);\r\n}else{\r\n  start=0;\r\n}\r\n",
     "",
     ckReceive,
     0xFFFFFF,
     1,
     {"Label", "T"},
     {}},
    // The separator of the joined lines goes directly before the token that starts the next value.
    {"a = 1\r\nb = 2",
     "_0",
     7,
     0,
     "",
     "if(@d){\r\n@@a = 1\r\n,@@b = 2;\r\n}\r\n",
     "",
     ckReceive,
     0xFFFFFF,
     1,
     {"T"},
     {}},
    // Juxtaposed values on one line are joined as strings; a sibling's variable keeps its part name.
    {"a b",
     "ab",
     0,
     0,
     "",
     "@d=@@a !!@@b,@d;\r\n",
     "23",
     ckRelay,
     0xffff80,
     0,
     {"T"},
     {"a:a:@d=@@a;\r\n@@a=@d;\r\n", "b:b:@d=@@b;\r\n@@b=@d;\r\n"}},
};

// GoogleTest finds this by argument-dependent lookup, so a failing row is reported by its text
// instead of a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }

std::string LayerWall(TObj& part) { return std::to_string(ValueBoard::Table(part).layers.at(0).wallcolor1); }

class ValuePartCase : public ::testing::TestWithParam<Case> {};

// The calculation converts the text part in place, so the reference taken before it is still used
// for every later check. Each row builds its own board, which keeps variables and made parts from
// leaking into the next row.
TEST_P(ValuePartCase, BecomesTheValuePartAndSurvivesReopening) {
  const Case& c = GetParam();
  ValueBoard board;
  TObj& part = board.Text("T", c.text);
  board.board.engine->CalcTextPart(part);

  // This must stop the test on failure: Table() casts the kind data by reference and throws when
  // the part did not become a table.
  ASSERT_EQ(part.kind, kindTable) << c.text;
  EXPECT_EQ(part.name, c.name);
  TTableObjData& table = ValueBoard::Table(part);
  EXPECT_EQ(table.GetFirstDispType(), c.dispType);
  EXPECT_EQ(part.anim.mouseModes, c.mouseMode);
  EXPECT_EQ(part.memo, c.memo);
  EXPECT_EQ(part.scriptData.script, c.script);
  EXPECT_EQ(ValueBoard::Cells(part), c.cell);
  ASSERT_EQ(part.connectors.size(), 1u);
  EXPECT_EQ(part.connectors[0]->kind, c.connector);
  EXPECT_EQ(LayerWall(part), std::to_string(c.wall));
  EXPECT_EQ(table.layers.at(0).inputenablemode, c.inputMode);
  EXPECT_EQ(part.alpha, 192);
  std::vector<std::string> children;
  for (const auto& child : part.children) children.push_back(child->name);
  EXPECT_EQ(children, c.children);

  std::vector<std::string> inputs;
  // Gathers the tables made beside the value part, one for each variable it reads in the rows that
  // expect any. Sibling text parts are skipped.
  for (const auto& sibling : board.Root().children)
    if (sibling->kind == kindTable && sibling.get() != &part) {
      std::string label = sibling->children.empty() ? "-" : sibling->children.back()->text;
      inputs.push_back(sibling->name + ":" + label + ":" + sibling->scriptData.script);
      EXPECT_EQ(sibling->alpha, 192);
      EXPECT_EQ(sibling->connectors.at(0)->kind, ckReceive);
      // Input tables must have a smaller y than the value part they feed.
      EXPECT_LT(sibling->y, part.y);
    }
  EXPECT_EQ(inputs, c.inputTables);

  // The part is a direct child of the board, so its new name is its whole path. The description
  // covers script, memo, size, connectors and the subtree, but neither the cells nor the layer
  // settings.
  EXPECT_EQ(board.DescribeReopened(part.name), ValueBoard::Describe(part));
}

INSTANTIATE_TEST_SUITE_P(Texts, ValuePartCase, ::testing::ValuesIn(kCases));

// Each line becomes a row and each comma a column break, so three lines of two values give 2
// columns and 3 rows.
TEST(ValuePart, ThreeLinesBecomeATableWithItsLabel) {
  ValueBoard board;
  TObj& part = board.Text("T", "1,2\r\n3,4\r\n5,6");
  board.board.engine->CalcTextPart(part);
  ASSERT_EQ(part.kind, kindTable);
  EXPECT_EQ(part.name, "Table");
  EXPECT_EQ(ValueBoard::Table(part).colcount, 2);
  EXPECT_EQ(ValueBoard::Table(part).rowcount, 3);
  ASSERT_EQ(part.children.size(), 1u);
  TObj& label = *part.children[0];
  EXPECT_EQ(label.name, "Label");
  EXPECT_EQ(label.text, "@D");
  // Adding half the label's width to its x must land exactly on the part's left edge, measured
  // from the part's centre.
  EXPECT_DOUBLE_EQ(label.x + label.width * 0.5, -(part.width / 2));
  EXPECT_EQ(board.DescribeReopened("Table"), ValueBoard::Describe(part));
}

// The open parenthesis in "x = (5" makes compiling fail. The part stays a text, keeps the
// generated script with its @@ prefix, and gains a child label carrying the error.
TEST(ValuePart, SyntaxErrorLeavesTheTextWithALabelThatTheNextCalculationRemoves) {
  ValueBoard board;
  TObj& part = board.Text("T", "x = (5");
  board.board.engine->CalcTextPart(part);
  EXPECT_EQ(part.kind, kindText);
  ASSERT_EQ(part.children.size(), 1u);
  TObj& label = *part.children[0];
  EXPECT_EQ(label.name, "Label");
  EXPECT_TRUE(label.text.starts_with(" syntax error \r\n(")) << label.text;
  EXPECT_DOUBLE_EQ(label.y, -(part.height / 2) - (label.height / 2));
  EXPECT_EQ(part.scriptData.script, "@@x = (5");
  // Only the text part's own errors stay listed; the test copy left none behind.
  for (const auto& [line, owner] : board.Root().scriptRegistry) EXPECT_EQ(owner, &part) << line;
  EXPECT_EQ(board.DescribeReopened("T"), ValueBoard::Describe(part));

  // The same part is corrected and calculated again; the old error label must be gone from its
  // children afterwards.
  SetLabelText(part, "x + 1", 20, 0);
  board.board.engine->CalcTextPart(part);
  EXPECT_EQ(part.kind, kindTable);
  for (const auto& child : part.children)
    EXPECT_FALSE(child->text.starts_with(" syntax error ")) << child->name;
}

// The third field of the repetition holds an if statement. The message says that if cannot be used
// inside a repetition and that the ? operator should be used instead.
TEST(ValuePart, RepetitionWithIfSaysSoInItsErrorLabel) {
  ValueBoard board;
  TObj& part = board.Text("T", "Go\r\nx = 1, 10, if(y) z");
  board.board.engine->CalcTextPart(part);
  bool found = false;
  for (const auto& child : part.children)
    found |= child->text.ends_with("繰返し内ではif文は使えません。演算子?を使って下さい。");
  EXPECT_TRUE(found);
}

// The value part keeps the typed text as its child T. Calculating that child rewrites the parent's
// script instead of turning the child into a value part, and the cell goes from 2*3 to 2+3.
TEST(ValuePart, ReEditInsideRewritesTheScriptAndKeepsSizeAndChildren) {
  ValueBoard board;
  TObj& part = board.Text("T", "a*b");
  board.board.engine->CalcTextPart(part);
  ASSERT_EQ(part.kind, kindTable);
  // Taken before the second calculation, because the new script must not resize the box.
  const int32_t width = part.width, height = part.height;
  TObj& code = *part.children[0];
  SetLabelText(code, "a+b", 20, 0);
  board.board.engine->CalcTextPart(code);
  EXPECT_EQ(part.scriptData.script, "@d=@@a+@@b,@d;\r\n");
  EXPECT_EQ(ValueBoard::Cells(part), "5");
  EXPECT_EQ(part.width, width);
  EXPECT_EQ(part.height, height);
  EXPECT_EQ(code.kind, kindText);
  // The enclosing value part becomes active, not the text that was edited.
  EXPECT_EQ(board.board.engine->activePart, &part);
}

// x starts at 0, so the comparison with 5 leaves the box unticked. Setting the cell to 1 runs the
// assignment. Setting it back to 0 empties x, since x still equals 5 at that moment.
TEST(ValuePart, CheckBoxBindsTheVariableBothWays) {
  ValueBoard board("x = 0;");
  TObj& part = board.Text("T", "x = 5");
  board.board.engine->CalcTextPart(part);
  ASSERT_EQ(part.kind, kindTable);
  EXPECT_EQ(ValueBoard::Cells(part), "0");
  TablesService().SetCells(*part.kindData, {"1"}, nullptr);
  EXPECT_EQ(board.Var("x"), "5");
  TablesService().SetCells(*part.kindData, {"0"}, nullptr);
  EXPECT_EQ(board.Var("x"), "");
}

TEST(ValuePart, OneCalculationIsOneUndoStepWithTheTextPartAsFormerState) {
  ValueBoard board;
  TObj& part = board.Text("T", "a*b");
  // Drops the entries logged while the board and the text part were set up, so that the list below
  // holds just the calculation's own.
  board.board.tree.services.log.Clear();
  board.board.engine->CalcTextPart(part);
  const std::vector<std::string> calls =
      board.board.tree.services.log.Starting({"undo-step", "added-removed:T:ab"});
  // Comparing the whole filtered list also fixes the order and count: one step is opened, then one
  // change from T to ab is recorded in it.
  EXPECT_EQ(calls, (std::vector<std::string>{"undo-step", "added-removed:T:ab:-1:none"}));
}

TEST(ValuePart, UndoBringsBackTheTextPart) {
  ValueBoard board;
  TObj& part = board.Text("T", "a*b");
  TCommToLXLinkF hub;
  // The hub has to be in the slot before the calculation, or there would be no recorded step for
  // it to undo.
  platform::ScopedService<JournalSlot, JournalServices> hubSlot{&hub};
  board.board.tree.services.shell.documentRoot = &board.Root();
  board.board.tree.services.whiteboard.currentDocument = &board.Root();
  board.board.engine->CalcTextPart(part);
  // The converted part now contains a child called T, so this also shows that the lookup does not
  // descend below the board's own children.
  ASSERT_EQ(board.Root().FindChild("T"), nullptr);
  hub.RequestUndo();
  hub.RunUndoRequest();
  // Looked up again by name, because the earlier reference should not be relied on once undo has
  // rebuilt the former state.
  TObj* restored = board.Root().FindChild("T");
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->kind, kindText);
  EXPECT_EQ(restored->text, "a*b");
  EXPECT_EQ(board.Root().FindChild("ab"), nullptr);
}

// "Name@variable" refers to a variable of a sibling part. Box does not exist and is made as a text
// showing its own name; Hidden exists on the second page and gains a placement on page 0.
TEST(ValuePart, SiblingReferenceMakesTheNamedPartOrShowsIt) {
  ValueBoard board;
  board.Root().InsertPage(1, "second", -1);
  TObj& hidden = *TObj::CreateChild(board.Root(), "Hidden", kindControl, 1);
  TObj& part = board.Text("T", "Box@v+Hidden@w");
  board.board.engine->CalcTextPart(part);
  ASSERT_EQ(part.kind, kindTable);
  EXPECT_EQ(part.scriptData.script, "@d=@Box@v+@Hidden@w,@d;\r\n");
  TObj* box = board.Root().FindChild("Box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->kind, kindText);
  EXPECT_EQ(box->text, "Box");
  EXPECT_NE(hidden.GetPlacement(0), nullptr);
  EXPECT_TRUE(board.Root().IsVisibleAtPagePos(&hidden, board.Root().pagePos));
  // No input table reads another part's variable.
  for (const auto& sibling : board.Root().children)
    EXPECT_TRUE(sibling.get() == &part || sibling->kind != kindTable);
}

// Each refusal is tested alone: the control is calculated while the board runs, so its kind is the
// sole obstacle, and the text after the run has stopped. The same "a*b" converts in other tests.
TEST(ValuePart, NothingHappensWithoutARunningBoardOrForOtherKinds) {
  ValueBoard board;
  TObj& text = board.Text("T", "a*b");
  TObj& control = *TObj::CreateChild(board.Root(), "C", kindControl, -1);
  control.text = "a*b";
  board.board.engine->CalcTextPart(control);
  EXPECT_EQ(control.kind, kindControl);
  board.board.engine->StopRun(true, true);
  board.board.engine->CalcTextPart(text);
  EXPECT_EQ(text.kind, kindText);
  EXPECT_EQ(text.name, "T");
}

// The height shrinks from 200 to 25, an eighth, as the width is brought down to the board's 100.
TEST(ValuePart, WideBoxIsScaledToTheBoardWidth) {
  ValueBoard board;
  board.Root().width = 100;
  TObj& part = board.Text("T", "x");
  part.height = 200;
  board.board.engine->CalcTextPart(part);
  ASSERT_EQ(part.kind, kindTable);
  EXPECT_EQ(part.width, 100);
  EXPECT_EQ(part.height, 25);
}

struct NormalCase {
  const char* text;
  const char* normal;
};

// Line breaks and semicolons become commas, but a semicolon stands next to a brace or before an
// if. Values side by side get the joining "!!", while spaces around an operator add nothing. An
// unclosed quote passes through unchanged.
TEST(ValuePart, LinesAndJuxtapositionsBecomeOneStatement) {
  const NormalCase cases[] = {
      {"", ""},
      {"a\r\nb", "a\r\n,b"},
      {"a b", "a !!b"},
      {"a;b", "a,b"},
      {"a; (b)", "a, (b)"},
      {"a,{b}", "a;{b}"},
      {"a\r\nif(b)c", "a\r\n;if(b)!!c"},
      {"f(1) \"s\"", "f(1) !!\"s\""},
      {"x = 5", "x = 5"},
      {"\"open", "\"open"},
  };
  ValueBoard board;
  TObj& part = board.Text("T", "");
  TValueObjF form;
  for (const NormalCase& c : cases) EXPECT_EQ(form.NormalizeScriptText(part, c.text), c.normal) << c.text;
}

// Fractions are cut towards zero, so -2.9 gives -2. Finite values beyond the 32-bit range stop at
// its ends, whereas NaN and infinity yield the fallback, here 7. A plain cast of such values would
// be undefined behaviour in C++.
TEST(ValuePart, WholeUnitsSaturateAndFallBack) {
  const struct {
    double value;
    int32_t whole;
  } cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {1e300, INT32_MAX},
      {-1e300, INT32_MIN},
      {2147483647.5, INT32_MAX},
      {-2147483648.5, INT32_MIN},
      {std::nan(""), 7},
      {INFINITY, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(WholeUnits(c.value, 7), c.whole) << c.value;
}

}  // namespace
}  // namespace quillory::valueobj_test

// Run-mode input on table parts: the cell a press picks on each display type, the drags that turn
// pointer positions into values (one change report with the old texts per move), the release that
// toggles buttons or opens the input pad, the keys, the script values "rowatmouse" and "colatmouse",
// and the degenerate layers and values that must select nothing and change nothing.
//
// The part is 200 x 100: its one input layer spans part-local x -100 .. 98 and y -50 .. 48, so a layer
// point (dx, dy) is the part-local point (dx - 100, dy - 50); the layer is 199 x 99 pixels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Numbers.h"
#include "parts/Imageobj.h"
#include "platform/Keys.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tables/Tableobj.h"
#include "tables/tests/Tabletest.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "whiteboard/Services.h"

namespace quillory::tableinput_test {
namespace {

// 1.5e308 in digits: twice it is not finite.
const std::string kHuge = "15" + std::string(307, '0');

// The run engine's focus part and pointer.
class InputRun final : public NullRunServices {
 public:
  TObj* RunFocusPart() override { return focus; }
  std::pair<double, double> GetPointerPos(TObj&) override { return pointer; }
  TObj* focus = nullptr;
  std::pair<double, double> pointer{0, 0};
};

// The board window's forced-release flag.
class InputShell final : public NullShellServices {
 public:
  bool ReleaseForced() override { return forced; }
  bool forced = false;
};

// Records the input pads opened.
class InputPad final : public NullWhiteboardServices {
 public:
  std::string InputPadText(TObj&, int32_t code) override {
    codes.push_back(code);
    return {};
  }
  std::vector<int32_t> codes;
};

class TableInput : public ::testing::Test {
 protected:
  void SetUp() override {
    services.log.Clear();
    root = TObj::CreateRoot("Board", kindControl);
    part = testing::AddTablePart(*root, 200, 100);
    table = std::make_unique<TTableObjData>(*part);
    table->layers.assign(1, TableLayer{});
  }
  TableLayer& layer() { return table->layers[0]; }
  void Cells(int32_t columns, const std::vector<std::string>& byRow) {
    testing::FillByRow(*table, columns, byRow);
  }
  void Type(int32_t disptype) { table->SetDispType(layer(), disptype); }
  // A press at layer point (dx, dy), window point (wx, wy).
  bool Press(double dx, double dy, int32_t wx = 500, int32_t wy = 500) {
    return table->MouseDown(dx - 100, dy - 50, false, wx, wy);
  }
  bool Move(double dx, double dy, int32_t wx = 500, int32_t wy = 500) {
    return table->MouseMove(dx - 100, dy - 50, wx, wy);
  }
  bool Release(double dx, double dy, int32_t wx = 500, int32_t wy = 500) {
    return table->MouseUp(dx - 100, dy - 50, wx, wy);
  }
  std::pair<int32_t, int32_t> Selected() const { return {table->editrow, table->editcol}; }
  std::string Cell(int32_t row, int32_t column) const { return table->GetCellText(column, row); }
  // The change reports of the cells so far, each with the old texts.
  std::vector<std::string> Reports() { return services.log.Starting({"notice:T:14"}); }
  // The report of a change from `old` (cells column by column).
  static std::string ReportOf(const std::vector<std::string>& old) {
    std::string lines;
    for (const std::string& cell : old) lines += cell + "\r\n";
    return "notice:T:14:none:" + lines + ":-1";
  }
  bool Key(uint16_t key, uint16_t character = 0, ShiftState shift = 0) {
    return table->KeyInput(0, 0, key, character, shift, false);
  }

  testing::RecordingServices services;
  testing::ManualClock clock;
  InputRun run;
  InputShell shell;
  InputPad pad;
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> padSlot{&pad};
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  std::unique_ptr<TTableObjData> table;
};

// --- Hit test and the cell a press picks ---

TEST_F(TableInput, APressOnATablePicksTheCellByWeights) {
  Cells(2, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
  struct Case {
    const char* name;
    double dx, dy;
    int32_t colname;
    bool taken;
    int32_t row, column;
  };
  // Columns split 199 at 99; rows split 99 at 19, 39, 59 and 79.
  const Case cases[] = {
      {"top left", 0, 0, 0, true, 0, 0},
      {"second column", 99, 0, 0, true, 0, 1},
      {"last column edge", 98.9, 19, 0, true, 1, 0},
      {"bottom right", 198, 98, 0, true, 4, 1},
      {"right edge is outside", 199, 10, 0, false, -1, -1},
      {"above is outside", 10, -1, 0, false, -1, -1},
      // The name column takes the first third: a press there selects no cell.
      {"over the name column", 60, 10, 1, true, -1, -1},
      {"after the name column", 70, 10, 1, true, 0, 0},
  };
  for (const Case& c : cases) {
    layer().colname = c.colname;
    table->SelectCell(-1, -1);
    EXPECT_EQ(Press(c.dx, c.dy), c.taken) << c.name;
    EXPECT_EQ(Selected(), std::pair(c.row, c.column)) << c.name;
    Release(c.dx, c.dy);
  }
}

TEST_F(TableInput, DegenerateLayersSelectNothing) {
  struct Case {
    const char* name;
    void (*setup)(TTableObjData&, TableLayer&);
  };
  const Case cases[] = {
      {"no column shown", [](TTableObjData&, TableLayer& l) { l.cols = 5; }},
      {"no row shown",
       [](TTableObjData&, TableLayer& l) {
         l.selectcol = 1;  // every cell of column 0 reads 0
       }},
      {"column weights sum to 0",
       [](TTableObjData& t, TableLayer&) {
         t.colwidths = {0, 0};
       }},
      {"column weights sum below 0",
       [](TTableObjData& t, TableLayer&) {
         t.colwidths = {-64, 32};
       }},
      {"child picture of size 0",
       [](TTableObjData& t, TableLayer& l) {
         RegisterImageKinds();
         TObj* pic = testing::AddTwoPagePicture(t.Owner(), 4, 4, 0xFF000000, 0xFF000000);
         pic->width = 0;
         l.imgtype = 2;
         l.imgname = "pic";
       }},
      {"pie without columns",
       [](TTableObjData& t, TableLayer& l) {
         t.SetDispType(l, dtPieChart);
         l.cols = 9;
       }},
      {"bubble without rows",
       [](TTableObjData& t, TableLayer& l) {
         t.SetDispType(l, dtBubbleChart);
         l.selectcol = 1;
       }},
      {"line chart without rows",
       [](TTableObjData& t, TableLayer& l) {
         t.SetDispType(l, dtLineChart);
         l.selectcol = 1;
       }},
      {"time chart without rows",
       [](TTableObjData& t, TableLayer& l) {
         t.SetDispType(l, dtTimeChart);
         l.selectcol = 1;
       }},
  };
  for (const Case& c : cases) {
    SetUp();
    Cells(2, {"0", "1", "0", "2", "0", "3"});
    c.setup(*table, layer());
    Press(30, 30, 500, 500);
    EXPECT_EQ(Selected(), std::pair(-1, -1)) << c.name;
    clock.Advance(1000);
    EXPECT_TRUE(Move(120, 5, 500, 400)) << c.name;
    Release(120, 5, 500, 400);
    EXPECT_TRUE(Reports().empty()) << c.name;
  }
}

TEST_F(TableInput, AnEmptyInnerRectangleTakesNoPress) {
  Cells(1, {"1"});
  table->marginleft = 200;  // the whole width
  EXPECT_FALSE(Press(100, 50));
  EXPECT_FALSE(table->HitInputLayer(0, 0, false));
}

TEST_F(TableInput, TheFocusPartTakesNoHitUnlessForced) {
  Cells(1, {"1"});
  run.focus = part;
  EXPECT_FALSE(table->HitInputLayer(0, 0, false));
  EXPECT_TRUE(table->HitInputLayer(0, 0, true));
  layer().inputenablemode = 0;
  EXPECT_FALSE(table->HitInputLayer(0, 0, true));
}

// --- Table drags ---

TEST_F(TableInput, TableDragsStepTheValue) {
  struct Case {
    const char* name;
    std::string cell;
    const char *ymin, *ymax;
    std::string yinc;
    // The second move's window point after the drag started at (500, 540).
    int32_t wx, wy;
    std::string expected;
  };
  const Case cases[] = {
      {"one decimal per pixel", "2.5", "", "", "", 500, 530, "3.5"},
      {"bounds 0 to 1000 step 10", "10", "0", "1000", "", 500, 537, "40"},
      {"held at the bottom bound", "10", "0", "1000", "", 500, 542, "0"},
      {"sideways 40 divides by 17.5", "0", "", "", "1", 540, 505, "2"},
      {"given step", "1", "", "", "0.5", 500, 536, "3"},
      {"held at the top bound", "99", "0", "100", "", 500, 530, "100"},
      {"a text that is no number", "12 kg", "", "", "", 500, 500, "12 kg"},
      {"a step that overflows writes nothing", "1", "", "", kHuge, 500, 500, "1"},
  };
  for (const Case& c : cases) {
    SetUp();
    Cells(1, {c.cell, "x"});
    layer().ymin = c.ymin;
    layer().ymax = c.ymax;
    layer().yinc = c.yinc;
    ASSERT_TRUE(Press(10, 10, 500, 500)) << c.name;
    ASSERT_EQ(Selected(), std::pair(0, 0)) << c.name;
    const std::vector<std::string> old = table->cells;
    EXPECT_TRUE(Move(10, 10, 500, 540)) << c.name;  // 40 pixels: the drag starts here
    EXPECT_TRUE(Move(10, 10, c.wx, c.wy)) << c.name;
    EXPECT_EQ(Cell(0, 0), c.expected) << c.name;
    const std::vector<std::string> reports = Reports();
    if (c.expected == c.cell) {
      EXPECT_TRUE(reports.empty()) << c.name;
    } else {
      ASSERT_EQ(reports.size(), 1u) << c.name;
      EXPECT_EQ(reports[0], ReportOf(old)) << c.name;
    }
  }
}

TEST_F(TableInput, ATableDragStartsAfter32PixelsOr750Ms) {
  struct Case {
    const char* name;
    int32_t wy;
    uint64_t held;
    bool starts;
  };
  const Case cases[] = {
      {"31 pixels at once", 531, 0, false},
      {"32 pixels at once", 532, 0, true},
      {"held 750 ms", 510, 750, false},
      {"held 751 ms", 510, 751, true},
  };
  for (const Case& c : cases) {
    SetUp();
    Cells(1, {"5"});
    Press(10, 10, 500, 500);
    clock.Advance(c.held);
    Move(10, 10, 500, c.wy);
    EXPECT_EQ(table->dragging != 0, c.starts) << c.name;
    EXPECT_EQ(Cell(0, 0), "5") << c.name;  // the starting move itself changes nothing
  }
}

TEST_F(TableInput, TheClickTimeIsAnUnsignedDifferenceAcrossTheWrap) {
  clock.now = 0xFFFFFF00ull;  // the tick count wraps 256 ms after the press
  Cells(1, {"5"});
  Press(10, 10, 500, 500);
  clock.Advance(500);
  Move(10, 10, 500, 510);
  EXPECT_EQ(table->dragging, 0);
  clock.Advance(251);
  Move(10, 10, 500, 510);
  EXPECT_EQ(table->dragging, 1);
}

// --- Axis charts ---

TEST_F(TableInput, ALineChartDragWritesThePassedRowsInOneReport) {
  Cells(1, {"1", "2", "3", "4", "5"});
  Type(dtLineChart);
  layer().xinnerscale = 0;
  // Five categories over 199 pixels: category k at 49.75 k.
  ASSERT_TRUE(Press(0, 40));
  ASSERT_EQ(Selected(), std::pair(0, 0));
  const std::vector<std::string> old = table->cells;
  EXPECT_TRUE(Move(150, 0));  // category 3, the top of the value axis
  const std::string top = DoubleText(table->dragymax);
  EXPECT_EQ(table->cells, (std::vector<std::string>{"1", top, top, top, "5"}));
  EXPECT_EQ(Selected(), std::pair(3, 0));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], ReportOf(old));
  EXPECT_TRUE(Move(0, 99));  // back to category 0, the bottom
  const std::string bottom = DoubleText(table->dragymin);
  EXPECT_EQ(table->cells, (std::vector<std::string>{bottom, bottom, bottom, top, "5"}));
  EXPECT_EQ(Reports().size(), 2u);
}

TEST_F(TableInput, ADragOnABarChangesItsCellAndItsPicture) {
  Cells(1, {"1", "2", "3"});
  Type(dtBarChart);
  layer().ymin = "0";
  layer().ymax = "10";
  TImg before(part->width, part->height);
  table->RenderLayers(before);
  ASSERT_TRUE(Press(30, 90));  // the first bar, low on the value axis
  ASSERT_EQ(Selected(), std::pair(0, 0));
  EXPECT_TRUE(Move(30, 0));  // up to the top
  EXPECT_EQ(Cell(0, 0), DoubleText(table->dragymax));
  EXPECT_EQ(table->imagedirty, 1);
  TImg after(part->width, part->height);
  table->RenderLayers(after);
  size_t changed = 0;
  for (size_t i = 0; i < static_cast<size_t>(after.width()) * after.height(); ++i)
    changed += before.pixels()[i] != after.pixels()[i] ? 1 : 0;
  EXPECT_GT(changed, 100u);
}

// --- Pie ---

class PieInput : public TableInput {
 protected:
  // Layer centre (99, 49), outer radius 47.
  void SetUp() override {
    TableInput::SetUp();
    Type(dtPieChart);
  }
  // The layer point at `radius` from the centre at `hours` on the clock face.
  static std::pair<double, double> Clock(double hours, double radius = 30) {
    const double a = hours / 12 * 2 * 3.14159265358979 - 3.14159265358979 / 2;
    return {99 + radius * std::cos(a), 49 + radius * std::sin(a)};
  }
  bool PressAt(double hours) {
    const auto [x, y] = Clock(hours);
    return Press(x, y);
  }
  bool MoveTo(double hours) {
    const auto [x, y] = Clock(hours);
    return Move(x, y);
  }
};

TEST_F(PieInput, DraggingAnEdgeMovesValueBetweenNeighbours) {
  struct Case {
    const char* name;
    std::vector<std::string> values;
    double pressAt;
    std::vector<double> moves;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // The end edge of row 0 (at 3 o'clock) dragged to 6 o'clock takes all of row 1.
      {"end edge", {"1", "1", "1", "1"}, 1, {3, 6}, {"2", "0", "1", "1"}},
      // In steps of 1 % of the total.
      {"one percent steps", {"1", "1", "1", "1"}, 1, {3.12}, {"1.04", "0.96", "1", "1"}},
      // The start edge of the last row moves towards it from the previous row.
      {"start edge of the last row", {"1", "1", "1", "1"}, 11, {10}, {"1", "1", "1.32", "0.68"}},
      // Past the neighbour: the larger takes both, never below 0.
      {"never below zero", {"1", "1", "1", "1"}, 1, {3, 6, 8}, {"2", "0", "1", "1"}},
      // A ring of zeros gets "1" in every shown cell at the press.
      {"all zeros", {"0", "0", "0", "0"}, 1, {3}, {"1", "1", "1", "1"}},
  };
  for (const Case& c : cases) {
    SetUp();
    Cells(1, c.values);
    ASSERT_TRUE(PressAt(c.pressAt)) << c.name;
    for (const double m : c.moves) EXPECT_TRUE(MoveTo(m)) << c.name;
    EXPECT_EQ(table->cells, c.expected) << c.name;
  }
}

TEST_F(PieInput, OneRowStoresTheFractionOfTheTurn) {
  Cells(1, {"0.1"});
  ASSERT_TRUE(PressAt(1));
  ASSERT_TRUE(MoveTo(6));
  EXPECT_EQ(Cell(0, 0), "0.5");
  ASSERT_TRUE(MoveTo(7.5));
  EXPECT_EQ(Cell(0, 0), "0.625");
}

TEST_F(PieInput, APressAtTheCentreSelectsNothing) {
  Cells(1, {"1", "2"});
  EXPECT_TRUE(Press(99, 49));
  EXPECT_EQ(Selected(), std::pair(-1, -1));
  EXPECT_TRUE(Move(99, 10));
  EXPECT_EQ(table->cells, (std::vector<std::string>{"1", "2"}));
}

// --- Bubble ---

TEST_F(TableInput, ABubbleDragWritesXAndY) {
  struct Case {
    const char* name;
    int32_t cols;
    double pressX;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Nearest to (10, 0): the row holding (9, 1).
      {"x and y", 0, 198, {"2", "5", "8", "5"}},
      // The selected column is the last: the x value goes there and the y value is dropped. Its
      // points lie on the diagonal; (0, 0) is nearest to (1, 1).
      {"last column", 1, 0, {"2", "9", "8", "5"}},
  };
  for (const Case& c : cases) {
    SetUp();
    Cells(2, {"2", "8", "9", "1"});
    Type(dtBubbleChart);
    layer().cols = c.cols;
    layer().xmin = layer().ymin = "0";
    layer().xmax = layer().ymax = "10";
    ASSERT_TRUE(Press(c.pressX, 98)) << c.name;
    EXPECT_EQ(Selected(), std::pair(1, c.cols)) << c.name;
    EXPECT_TRUE(Move(99.5, 49.5)) << c.name;  // (5, 5)
    EXPECT_EQ(table->cells, c.expected) << c.name;
    EXPECT_EQ(Reports().size(), 1u) << c.name;
  }
}

TEST_F(TableInput, ABubbleScaleThatIsNotFiniteSelectsNothing) {
  Cells(2, {"1" + std::string(400, '0'), "1"});
  Type(dtBubbleChart);
  EXPECT_TRUE(Press(10, 10));
  EXPECT_EQ(Selected(), std::pair(-1, -1));
}

// --- Time chart ---

TEST_F(TableInput, ATimeChartLaneOfNoHeightChangesNothing) {
  Cells(1, {"1", "2"});
  Type(dtTimeChart);
  layer().imgsize = 60;  // 99 - 2 x 60 below 0
  ASSERT_TRUE(Press(10, 10));
  ASSERT_NE(Selected(), std::pair(-1, -1));
  EXPECT_TRUE(Move(150, 90));
  EXPECT_EQ(table->cells, (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(Reports().empty());
}

// --- Releases ---

TEST_F(TableInput, ACheckBoxTogglesOnAClickOf750MsAtMost) {
  struct Case {
    const char* name;
    std::string before;
    uint64_t held;
    bool forced;
    std::string after;
  };
  const Case cases[] = {
      {"0.5 becomes 1", "0.5", 750, false, "1"},
      {"2 becomes empty", "2", 0, false, ""},
      {"empty becomes 1", "", 10, false, "1"},
      {"751 ms is no click", "0", 751, false, "0"},
      {"a forced release is no click", "0", 10, true, "0"},
  };
  for (const Case& c : cases) {
    SetUp();
    Cells(1, {c.before});
    Type(dtCheckBox);
    shell.forced = c.forced;
    EXPECT_FALSE(Press(10, 10)) << c.name;
    clock.Advance(c.held);
    EXPECT_FALSE(Release(10, 10)) << c.name;
    EXPECT_EQ(Cell(0, 0), c.after) << c.name;
    EXPECT_EQ(table->pressed, 0) << c.name;
  }
}

TEST_F(TableInput, AQuickReleaseOnATableOpensThePad) {
  struct Case {
    const char* name;
    uint8_t align;
    uint64_t held;
    bool focus;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {
      {"numeric pad", 2, 100, false, {-1}},
      {"character pad", 1, 100, false, {-2}},
      {"too slow", 2, 751, false, {}},
      {"a focus part is set", 2, 100, true, {}},
  };
  for (const Case& c : cases) {
    SetUp();
    pad.codes.clear();
    Cells(1, {"1"});
    layer().yscalealign = c.align;
    run.focus = c.focus ? root.get() : nullptr;
    ASSERT_TRUE(Press(10, 10)) << c.name;
    clock.Advance(c.held);
    EXPECT_TRUE(Release(10, 10)) << c.name;
    EXPECT_EQ(pad.codes, c.codes) << c.name;
  }
}

TEST_F(TableInput, MouseModeTwoSetsOnesAndEmptiesOnRelease) {
  Cells(2, {"a", "", "3", "1"});
  part->anim.mouseModes = 2;
  EXPECT_FALSE(Press(10, 10));
  EXPECT_EQ(table->cells, std::vector<std::string>(4, "1"));
  EXPECT_EQ(table->pressed, 0);
  EXPECT_FALSE(Release(10, 10));
  EXPECT_EQ(table->cells, std::vector<std::string>(4, ""));
  EXPECT_EQ(Reports().size(), 2u);
}

// --- Keys ---

TEST_F(TableInput, ArrowKeysStepChartValuesOnTheGrid) {
  struct Case {
    const char* name;
    std::string cell;
    std::string yinc;
    const char* ymax;
    uint16_t key;
    ShiftState shift;
    std::string after;
  };
  const Case cases[] = {
      {"up", "2.5", "1", "", vkUp, 0, "3"},
      {"down", "2.5", "1", "", vkDown, 0, "2"},
      {"up held at ymax", "2.5", "1", "2.7", vkUp, 0, "2.7"},
      {"right is up", "2.5", "", "", vkRight, 0, "3"},
      {"shift steps ten", "2.5", "1", "", vkUp, ssShift, "12"},
      {"an overflow writes nothing", kHuge, kHuge, "", vkUp, 0, kHuge},
  };
  for (const Case& c : cases) {
    SetUp();
    Cells(1, {c.cell});
    Type(dtBarChart);
    layer().yinc = c.yinc;
    layer().ymax = c.ymax;
    ASSERT_TRUE(table->HitInputLayer(0, 0, false)) << c.name;
    table->SelectCell(0, 0);
    EXPECT_TRUE(Key(c.key, 0, c.shift)) << c.name;
    EXPECT_EQ(Cell(0, 0), c.after) << c.name;
  }
}

TEST_F(TableInput, ArrowKeysMoveATableSelectionAroundTheTable) {
  struct Case {
    const char* name;
    int32_t row, column;
    uint16_t key;
    int32_t toRow, toColumn;
  };
  // Two columns of three rows.
  const Case cases[] = {
      {"down", 0, 0, vkDown, 1, 0},
      {"down from the last row", 2, 0, vkDown, 0, 1},
      {"down from the last cell", 2, 1, vkDown, 0, 0},
      {"up from row 0", 0, 1, vkUp, 2, 0},
      {"up from the first cell", 0, 0, vkUp, 2, 1},
      {"left from the first column", 1, 0, vkLeft, 1, 1},
      {"right from the last column", 1, 1, vkRight, 1, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Cells(2, {"1", "2", "3", "4", "5", "6"});
    ASSERT_TRUE(table->HitInputLayer(0, 0, false));
    table->SelectCell(c.row, c.column);
    EXPECT_TRUE(Key(c.key)) << c.name;
    EXPECT_EQ(Selected(), std::pair(c.toRow, c.toColumn)) << c.name;
  }
}

TEST_F(TableInput, TypingRetypesTheCellAtEveryKeystroke) {
  Cells(1, {"123", "x"});
  table->SetLayerWindow(layer());  // Enter moves within the rows drawn last
  ASSERT_TRUE(table->HitInputLayer(0, 0, false));
  table->SelectCell(0, 0);
  EXPECT_TRUE(Key(0, '5'));
  EXPECT_EQ(Cell(0, 0), "5");
  EXPECT_TRUE(Key(0, '7'));
  EXPECT_EQ(Cell(0, 0), "57");
  EXPECT_TRUE(Key(vkBack));
  EXPECT_EQ(Cell(0, 0), "5");
  EXPECT_TRUE(Key(0, 8));  // the Backspace character does nothing
  EXPECT_EQ(Cell(0, 0), "5");
  EXPECT_TRUE(Key(0, 0x00E9));
  EXPECT_EQ(Cell(0, 0), "5\xC3\xA9");
  EXPECT_TRUE(Key(0, 13));
  EXPECT_EQ(Selected(), std::pair(1, 0));
  EXPECT_TRUE(Key(vkBack));  // a first Backspace clears the cell
  EXPECT_EQ(Cell(1, 0), "");
  EXPECT_EQ(Reports().size(), 5u);
}

TEST_F(TableInput, SomeKeysAreRefused) {
  Cells(1, {"1"});
  ASSERT_TRUE(table->HitInputLayer(0, 0, false));
  table->SelectCell(0, 0);
  for (const uint16_t key :
       {vkPause, vkEscape, vkPrior, vkNext, vkEnd, vkHome, vkInsert, vkF1, uint16_t(vkF1 + 11)})
    EXPECT_FALSE(Key(key)) << key;
  EXPECT_FALSE(Key(vkUp, 0, ssCtrl));
  EXPECT_TRUE(table->KeyInput(0, 0, vkUp, 0, 0, true));  // a query takes it without acting
  EXPECT_EQ(Cell(0, 0), "1");
  Type(dtCheckBox);
  EXPECT_FALSE(Key(vkUp));
}

// --- Script values ---

TEST_F(TableInput, RowAndColumnAtTheMouseComeFromTheTablesScriptValues) {
  Cells(2, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
  part->anim.mouseModes = 2;  // asking changes no cell, whatever the mouse mode
  struct Case {
    const char* name;
    std::pair<double, double> pointer;
    const char *row, *column;
  };
  const Case cases[] = {
      {"first cell", {-90, -45}, "0", "0"},
      {"last cell", {90, 45}, "4", "1"},
      {"off the layer", {150, 0}, "-1", "-1"},
  };
  const std::vector<std::string> before = table->cells;
  for (const Case& c : cases) {
    run.pointer = c.pointer;
    bool found = false;
    EXPECT_EQ(table->GetScriptValue("RowAtMouse", found), c.row) << c.name;
    EXPECT_TRUE(found);
    EXPECT_EQ(table->GetScriptValue("colatmouse", found), c.column) << c.name;
    EXPECT_TRUE(found);
    EXPECT_EQ(table->pressed, 0);
  }
  bool found = true;
  EXPECT_EQ(table->GetScriptValue("rowatpointer", found), "");
  EXPECT_FALSE(found);
  EXPECT_EQ(table->cells, before);
}

}  // namespace
}  // namespace quillory::tableinput_test

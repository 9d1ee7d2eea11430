// The create-table dialog's model: headers and caption while a range is marked, and the part each button
// builds with its label and scale parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Sysvar.h"
#include "journal/Services.h"
#include "parts/Textobj.h"
#include "platform/Codepage.h"
#include "tables/Addtable.h"
#include "tables/tests/Tabletest.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::addtable_test {
namespace {

// The cast is unchecked: it holds only for a part whose kindData is a TTableObjData, such as a
// chart or its Max label, whose text is read as cell (0, 0).
TTableObjData& TableData(TObj& part) { return static_cast<TTableObjData&>(*part.kindData); }

// Searches direct children only and returns the first match. The nullptr for a missing name is
// itself a result here: tests use it to show that no Max or Min part was built.
TObj* ChildNamed(TObj& part, const std::string& name) {
  for (const auto& child : part.children)
    if (child->name == name) return child.get();
  return nullptr;
}

// The hub's notices of scales and their baking as "<part>:<code>" (texts also with new and old text).
class NoticeHub final : public NullJournalServices {
 public:
  void NotifyPropertyChanged(TObj& part, SysVarCode code, TObj*, const OldValue&, int32_t) override {
    if (code == SysVarCode::ScaleX || code == SysVarCode::ScaleY)
      notices.push_back(part.name + ":" + std::to_string(static_cast<int32_t>(code)));
  }
  void NotifyTextChanged(TObj& part, SysVarCode code, const std::string& text, TObj*, int32_t,
                         const std::string& old) override {
    if (code == SysVarCode::SendApplyMag)
      notices.push_back(part.name + ":" + std::to_string(static_cast<int32_t>(code)) + ":" + text + ":" + old);
  }
  std::vector<std::string> notices;
};

// The kinds are registered once, before any part is created. Each test then gets a 1000 x 800 root
// and a 400 x 300 holder under it, so the parent chosen decides how far a new part must shrink.
class AddTableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterTableKind();
    RegisterTextKind();
  }
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    root->width = 1000;
    root->height = 800;
    holder = TObj::CreateChild(*root, "Holder", kindControl, 0);
    holder->SetSizeCentered(400, 300, nullptr);
  }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  NoticeHub hub;
  // Declared after hub and before root, so teardown runs root, slot, hub: the slot's pointer never
  // outlives the hub it refers to.
  platform::ScopedService<JournalSlot, JournalServices> hubSlot{&hub};
  std::unique_ptr<TObj> root;
  TObj* holder = nullptr;
};

TEST_F(AddTableTest, HeadersAndCaptionFollowTheMarkedRange) {
  TAddTableObj dialog(*holder);
  dialog.FormShow();
  EXPECT_EQ(dialog.caption, "表グラフ作成 - 1 x 1");
  // Columns D1 to D3, rows 2 to 4.
  dialog.SetSelection(2, 3, 4, 5);
  // The size is the right and bottom edge of the marking, 4 x 5, while the range counts from 0:
  // grid column 2 is D1 and grid row 3 is row 2.
  EXPECT_EQ(dialog.caption, "表グラフ作成 - 4 x 5 (表示範囲 D1-D3,2-4)");
  // The header lists are indexed by the number shown, one less than the grid coordinate. Right
  // edge 4 is therefore D3, the last one without brackets.
  EXPECT_EQ(dialog.columnHeaders[3], "D3");
  EXPECT_EQ(dialog.columnHeaders[4], "(D4)");
  EXPECT_EQ(dialog.rowHeaders[4], " 4");
  EXPECT_EQ(dialog.rowHeaders[5], " (5)");
  // A click on one cell marks the block from the first data cell to it.
  dialog.SetSelection(3, 2, 3, 2);
  dialog.TableStrGridClick();
  EXPECT_EQ(std::vector<int32_t>({dialog.left, dialog.top, dialog.right, dialog.bottom}),
            std::vector<int32_t>({1, 1, 3, 2}));
  // A range that starts at the first cell gets no range text in the caption.
  EXPECT_EQ(dialog.caption, "表グラフ作成 - 3 x 2");
}

TEST_F(AddTableTest, ATableOverAShiftedRangeHoldsAllCellsAndShowsTheRange) {
  TAddTableObj dialog(*holder);
  dialog.FormShow();
  dialog.SetSelection(2, 3, 4, 5);
  dialog.TableObjBtnClick(TAddTableObj::Button::Table);
  ASSERT_NE(dialog.result, nullptr);
  TObj& part = *dialog.result;
  TTableObjData& t = TableData(part);
  EXPECT_EQ(part.parent, holder);
  EXPECT_EQ(t.colcount, 4);
  EXPECT_EQ(t.rowcount, 5);
  // The layer starts at the marked left and top less one, 2 - 1 and 3 - 1. The cells before them
  // stay in the table but aren't shown.
  EXPECT_EQ(t.layers[0].cols, 1);
  EXPECT_EQ(t.layers[0].rows, 2);
  EXPECT_EQ(t.colwidths, std::vector<int32_t>(4, 45));
  // 3 shown columns of 45 and 3 rows of 20, four times: 540 x 240, shrunk into the 400 x 300 parent.
  EXPECT_EQ(part.width, 400);
  // The width sets the factor, 540 / 400 = 1.35, and 240 / 1.35 = 177.8 is cut to 177.
  EXPECT_EQ(part.height, 177);
  EXPECT_EQ(part.scaleX, 1);
  EXPECT_EQ(t.settings.fontsize, 20.0f);
  EXPECT_TRUE(part.memo.starts_with("上下のﾄﾞﾗｯｸﾞで表の値が変化します。"));
  TObj* label = ChildNamed(part, "Label");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->kind, kindText);
  EXPECT_EQ(static_cast<TTextObjData&>(*label->kindData).GetText(), u"@D");
  // Positions are measured from the parent's centre, so x below -200 lies beyond the left edge of
  // the 400 wide part.
  EXPECT_LT(label->x, -200);
  EXPECT_EQ(ChildNamed(part, "Max"), nullptr);
}

TEST_F(AddTableTest, TheNumberedTableHoldsItsOwnIndices) {
  TAddTableObj dialog(*holder);
  dialog.SetSelection(1, 1, 2, 3);
  dialog.TableObjBtnClick(TAddTableObj::Button::NumberedTable);
  EXPECT_EQ(TableData(*dialog.result).cells, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
}

// With 3 columns and 4 rows, a bar chart takes 40 x 4 x 3 = 480 pixels and the others 40 x 4 =
// 160, since only bars stand side by side.
TEST_F(AddTableTest, AxisChartsGetTheirSizeAndScaleParts) {
  const struct {
    TAddTableObj::Button button;
    int32_t type, width;
    bool minLabel;
  } cases[] = {
      {TAddTableObj::Button::Bar, dtBarChart, 480, true},
      {TAddTableObj::Button::Line, dtLineChart, 160, false},
      {TAddTableObj::Button::Area, dtAreaChart, 160, true},
  };
  for (const auto& c : cases) {
    TAddTableObj dialog(*root);
    dialog.minLabel = c.minLabel;
    dialog.SetSelection(1, 1, 3, 4);
    dialog.TableObjBtnClick(c.button);
    TObj& chart = *dialog.result;
    TTableObjData& t = TableData(chart);
    EXPECT_EQ(t.layers[0].disptype, c.type);
    EXPECT_EQ(chart.width, c.width);
    EXPECT_EQ(chart.height, 480);
    EXPECT_EQ(t.layers[0].xhidescale, 1);
    EXPECT_EQ(t.layers[0].yhidescale, 1);
    TObj* max = ChildNamed(chart, "Max");
    ASSERT_NE(max, nullptr);
    EXPECT_EQ(max->y, 240);
    // The label is 100 wide and placed by its centre, so 50 beyond the chart's left edge makes its
    // right side touch the chart.
    EXPECT_EQ(max->x, -c.width / 2 - 50);
    EXPECT_EQ(TableData(*max).GetCellText(0, 0), "1");
    EXPECT_EQ(max->width, 100);
    EXPECT_TRUE(max->relativeScale);
    TObj* min = ChildNamed(chart, "Min");
    EXPECT_EQ(min != nullptr, c.minLabel);
    if (min != nullptr) EXPECT_EQ(min->y, -240);
    // Without a Min part to supply the lower end, the layer holds a fixed "0" instead.
    if (!c.minLabel) EXPECT_EQ(t.layers[0].ymin, "0");
    EXPECT_TRUE(chart.memo.starts_with("ｸﾞﾗﾌ（表ｸﾞﾗﾌ部品）"));
  }
}

// Neither FormShow nor SetSelection is called, so the pie is built from the dialog's initial
// marking.
TEST_F(AddTableTest, APieGetsATransparentWallAndNoScaleParts) {
  TAddTableObj dialog(*holder);
  dialog.inputEnable = false;
  dialog.TableObjBtnClick(TAddTableObj::Button::Pie);
  TObj& pie = *dialog.result;
  EXPECT_EQ(TableData(pie).layers[0].disptype, dtPieChart);
  EXPECT_EQ(TableData(pie).layers[0].walltype, 0);
  EXPECT_EQ(TableData(pie).layers[0].inputenablemode, 0);
  EXPECT_EQ(pie.width, 240);
  EXPECT_EQ(pie.memo, "");
  EXPECT_EQ(ChildNamed(pie, "Max"), nullptr);
  EXPECT_EQ(ChildNamed(pie, "Min"), nullptr);
}

TEST_F(AddTableTest, AChartWiderThanTheRootIsScaledDownAndBaked) {
  TAddTableObj dialog(*root);
  dialog.SetSelection(1, 1, 9, 10);
  dialog.TableObjBtnClick(TAddTableObj::Button::Bar);
  TObj& chart = *dialog.result;
  // 40 x 10 x 9 = 3600 wide; e = 3.6.
  EXPECT_EQ(chart.width, 1000);
  // 480 / 3.6 = 133.3, cut to 133: the height shrinks by the factor the width needs.
  EXPECT_EQ(chart.height, 133);
  EXPECT_DOUBLE_EQ(chart.scaleX, 1);
  // The order matters: both scale notices come first, then the baking, with new text "1" and empty
  // old text. That is how scaleX ends at 1 although the chart was shrunk.
  EXPECT_EQ(hub.notices, (std::vector<std::string>{"Table:6", "Table:8", "Table:61:1:"}));
}

// By the 45 x 20 cells taken four times, 9 x 100 cells would be 1620 x 8000. The part must still
// fit the height of 800, and with no scale notice at all, unlike the bar chart above.
TEST_F(AddTableTest, ATableOnTheRootFitsAndKeepsScaleOne) {
  TAddTableObj dialog(*root);
  dialog.SetSelection(1, 1, 9, 100);
  dialog.TableObjBtnClick(TAddTableObj::Button::Table);
  EXPECT_LE(dialog.result->height, 800);
  EXPECT_DOUBLE_EQ(dialog.result->scaleX, 1);
  EXPECT_TRUE(hub.notices.empty());
}

}  // namespace
}  // namespace quillory::addtable_test

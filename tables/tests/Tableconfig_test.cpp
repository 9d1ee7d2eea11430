// The display settings dialog's model: each control against its field, the captions, items and enabling
// per display type, the range and area rules, the layer list, colours, the preview, and Cancel and OK.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Colors.h"
#include "dialogs/Services.h"
#include "platform/Codepage.h"
#include "tables/Tableconfig.h"
#include "tables/tests/Tabletest.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::tableconfig_test {
namespace {

// The colour dialog: records the colour it was given and answers with `answer` (none: cancelled).
class ColorDialogFake final : public NullDialogsServices {
 public:
  // The call is recorded before the answer is looked at, so a cancelled dialog shows up too. When
  // cancelled, the caller's colour is left untouched.
  bool EditColor(const std::string& caption, uint32_t& colour) override {
    asked.push_back(caption);
    given = colour;
    if (!answer) return false;
    colour = *answer;
    return true;
  }
  std::vector<std::string> asked;
  // Holds the colour of the latest call alone, while the captions add up.
  uint32_t given = 0;
  std::optional<uint32_t> answer;
};

// Encodes the record as it is stored, so one comparison of bytes covers all that a save would
// keep.
std::vector<uint8_t> StoredSettings(const TableSettings& s) {
  std::vector<uint8_t> bytes(TableSettings::kSize);
  EncodeTableSettings(s, bytes.data());
  return bytes;
}

// Does the same for the layers, one entry each, so a changed number or order of layers shows as a
// difference too.
std::vector<std::vector<uint8_t>> StoredLayers(const std::vector<TableLayer>& layers) {
  std::vector<std::vector<uint8_t>> list;
  for (const TableLayer& layer : layers) {
    list.emplace_back(TableLayer::kSize);
    EncodeTableLayer(layer, list.back().data());
  }
  return list;
}

// Drives the dialog's model without a window. A test shows it for the table, sets controls as a
// user would, calls the matching handler and looks at the table, which the dialog changes directly
// while it is open. FormHide ends the session and puts the old records back unless OKBtnClick came
// first.
class TableConfigTest : public testing::TablePartTest {
 protected:
  void Open() { config.FormShow(table.get()); }
  ConfigControl& C(const std::string& name) { return config.Control(name); }
  TableLayer& Layer(size_t i = 0) { return table->layers[i]; }

  testing::RecordingUiHost ui;
  ColorDialogFake colours;
  // Declared after the fake it points to, so that it is taken down before the fake is destroyed.
  platform::ScopedService<DialogsSlot, DialogsServices> colourSlot{&colours};
  TTableConfig config;
};

// One control is set per case and its field read back. Numbers are taken from the front of the
// text, so " 33pt" stores 33. Widths and the image size are held to their range: 150 becomes 99,
// -4 becomes 1 and 300 becomes 200. The title size is a byte that wraps: 300 - 256 = 44.
TEST_F(TableConfigTest, EachControlStoresIntoItsField) {
  const struct {
    const char* control;
    std::function<void(ConfigControl&)> set;
    std::function<bool(TTableObjData&)> stored;
  } cases[] = {
      {"FontSizeEdit", [](ConfigControl& c) { c.text = " 33pt"; }, [](TTableObjData& t) { return t.settings.fontsize == 33.0f; }},
      {"BoldTextCBox", [](ConfigControl& c) { c.checked = true; }, [](TTableObjData& t) { return t.settings.bold == 1; }},
      {"ItalicTextCBox", [](ConfigControl& c) { c.checked = true; }, [](TTableObjData& t) { return t.settings.italic == 1; }},
      {"BkTypeCBox", [](ConfigControl& c) { c.index = 2; },
       [](TTableObjData& t) { return t.settings.backtype == 2 && t.settings.backname == "上からｸﾞﾗﾃﾞｰｼｮﾝ"; }},
      {"TopOffEdit", [](ConfigControl& c) { c.text = "25"; }, [](TTableObjData& t) { return t.settings.topoff == 25; }},
      {"VLineTypeCBox", [](ConfigControl& c) { c.index = 3; }, [](TTableObjData& t) { return t.settings.vlinetype == 3; }},
      {"HLineWidthEdit", [](ConfigControl& c) { c.text = "7"; }, [](TTableObjData& t) { return t.settings.hlinewidth == 7; }},
      // A width typed outside the up-down's range is kept at its nearest end.
      {"FrameLineWidthEdit", [](ConfigControl& c) { c.text = "150"; },
       [](TTableObjData& t) { return t.settings.framelinewidth == 99; }},
      {"SubLineWidthEdit", [](ConfigControl& c) { c.text = "-4"; },
       [](TTableObjData& t) { return t.settings.sublinewidth == 1; }},
      {"VSubLineCountCBox", [](ConfigControl& c) { c.index = 4; }, [](TTableObjData& t) { return t.settings.vsublinecount == 4; }},
      {"ColNameComboBox", [](ConfigControl& c) { c.index = 2; }, [](TTableObjData& t) { return t.layers[0].colname == 2; }},
      {"SelectComboBox", [](ConfigControl& c) { c.index = 1; }, [](TTableObjData& t) { return t.layers[0].selectcol == 1; }},
      {"BkWallTypeCBox", [](ConfigControl& c) { c.index = 0; },
       [](TTableObjData& t) { return t.layers[0].walltype == 0 && t.layers[0].wallname == "表示しない （透明）"; }},
      {"LineComboBox", [](ConfigControl& c) { c.index = 2; }, [](TTableObjData& t) { return t.layers[0].linetype == 2; }},
      {"LineWidthEdit", [](ConfigControl& c) { c.text = "12"; }, [](TTableObjData& t) { return t.layers[0].linewidth == 12; }},
      {"ImageSizeEdit", [](ConfigControl& c) { c.text = "300"; }, [](TTableObjData& t) { return t.layers[0].imgsize == 200; }},
      {"ImageComboBox", [](ConfigControl& c) { c.index = 1; },
       [](TTableObjData& t) { return t.layers[0].imgtype == 1 && t.layers[0].imgname == "指定色で塗る "; }},
      {"StackCheckBox", [](ConfigControl& c) { c.checked = true; }, [](TTableObjData& t) { return t.layers[0].stack == 1; }},
      {"InputEnable2CheckBox", [](ConfigControl& c) { c.checked = false; },
       [](TTableObjData& t) { return t.layers[0].inputenablemode == 0; }},
      {"XTitleEdit", [](ConfigControl& c) { c.text = "時間"; }, [](TTableObjData& t) { return t.layers[0].xtitle == "時間"; }},
      {"YMaxEdit", [](ConfigControl& c) { c.text = "250"; }, [](TTableObjData& t) { return t.layers[0].ymax == "250"; }},
      {"YScaleFmtEdit", [](ConfigControl& c) { c.text = "#,##0"; }, [](TTableObjData& t) { return t.layers[0].yscalefmt == "#,##0"; }},
      {"YTitleSizeEdit", [](ConfigControl& c) { c.text = "300"; }, [](TTableObjData& t) { return t.layers[0].ytitlesize == 44; }},
      {"XScaleAlignCBox", [](ConfigControl& c) { c.index = 0; }, [](TTableObjData& t) { return t.layers[0].xscalealign == 0; }},
      {"YHideLatticeCheckBox", [](ConfigControl& c) { c.checked = true; },
       [](TTableObjData& t) { return t.layers[0].yhidelattice == 1; }},
  };
  for (const auto& c : cases) {
    table->SetDefaults();
    // Three columns by two rows, so that the column lists are long enough for the index 2 used
    // above.
    testing::FillByRow(*table, 3, {"1", "2", "3", "4", "5", "6"});
    // A new dialog over fresh defaults keeps one case from leaking into the next.
    TTableConfig fresh;
    fresh.FormShow(table.get());
    c.set(fresh.Control(c.control));
    // Reads all the controls back, not just the changed one, so the others must already show the
    // table's values.
    fresh.DataChange();
    EXPECT_TRUE(c.stored(*table)) << c.control;
  }
}

// The way back from field to control. The font size loses its fraction, 12.7 to 12, and a stored
// width above the range shows as the nearest end, 150 as 99.
TEST_F(TableConfigTest, FieldsShowInTheirControls) {
  table->settings.fontsize = 12.7f;
  table->settings.leftoff = 15;
  table->settings.hsublinecount = 6;
  Layer().xdispaxispos = 200;
  Layer().ytitlesize = 255;
  Layer().linewidth = 150;
  Layer().ymin = "-5";
  Open();
  EXPECT_EQ(C("FontSizeEdit").text, "12");
  EXPECT_EQ(C("LeftOffEdit").text, "15");
  EXPECT_EQ(C("HSubLineCountCBox").index, 6);
  // Stored as a byte from 0 to 255 but shown signed: 200 - 256 = -56, and 255 below shows as -1.
  EXPECT_EQ(C("XDispAxisPosEdit").text, "-56");
  EXPECT_EQ(C("YTitleSizeEdit").text, "-1");
  EXPECT_EQ(C("LineWidthEdit").text, "99");
  EXPECT_EQ(C("YMinEdit").text, "-5");
  EXPECT_EQ(C("InputEnable2CheckBox").checked, true);
}

// DataChange stores the typed 150 and then refreshes the control, which shows 150 - 256 = -106.
// Both stand for the same byte.
TEST_F(TableConfigTest, AByteTypedBeyondItsRangeShowsAsSignedAtOnce) {
  Layer().disptype = dtLineChart;
  Open();
  C("XDispAxisPosEdit").text = "150";
  config.DataChange();
  EXPECT_EQ(Layer().xdispaxispos, 150);
  EXPECT_EQ(C("XDispAxisPosEdit").text, "-106");
}

// A push button shares its captions and items with the table, the charts have six line types
// instead of four, and the time chart has captions of its own. What is enabled differs even among
// the charts: a pie chart has no scale steps, and a line chart alone has all seven controls.
TEST_F(TableConfigTest, CaptionsItemsAndEnablingFollowTheDisplayType) {
  const struct {
    int32_t type;
    const char* lineLabel;
    size_t lineItems;
    const char* hideScale;
    const char* hideLattice;
    const char* firstAlign;
    bool stack, xMin, xInc, yInc, yAxis, colName, changeColor1;
  } cases[] = {
      {dtTable, "範囲外色", 4, "値を表示しない", "格子を表示しない", "上側", false, false, false, true, false, true, false},
      {dtLineChart, "線の種類", 6, "目盛りを表示しない", "格子を表示しない", "左詰め", true, true, true, true, true, true, true},
      {dtPieChart, "線の種類", 6, "目盛りを表示しない", "格子を表示しない", "左詰め", false, false, false, false, true, false, true},
      {dtBubbleChart, "線の種類", 6, "目盛りを表示しない", "格子を表示しない", "左詰め", false, true, true, true, true, false, true},
      {dtTimeChart, "線の種類", 6, "ﾃﾞｰﾀ名を表示しない", "先頭行の値を使用", "左詰め", false, false, true, false, true, false, false},
      {dtPushButton, "範囲外色", 4, "値を表示しない", "格子を表示しない", "上側", false, false, false, true, false, false, true},
  };
  for (const auto& c : cases) {
    Layer().disptype = c.type;
    TTableConfig fresh;
    // Showing the dialog has to be enough to set this up; no control is touched before the checks.
    fresh.FormShow(table.get());
    EXPECT_EQ(fresh.Control("LabelLineType").caption, c.lineLabel) << c.type;
    EXPECT_EQ(fresh.Control("LineComboBox").items.size(), c.lineItems) << c.type;
    EXPECT_EQ(fresh.Control("YHideScaleCheckBox").caption, c.hideScale) << c.type;
    EXPECT_EQ(fresh.Control("YHideLatticeCheckBox").caption, c.hideLattice) << c.type;
    EXPECT_EQ(fresh.Control("XScaleAlignCBox").items.front(), c.firstAlign) << c.type;
    EXPECT_EQ(fresh.Control("StackCheckBox").enabled, c.stack) << c.type;
    EXPECT_EQ(fresh.Control("XMinEdit").enabled, c.xMin) << c.type;
    EXPECT_EQ(fresh.Control("XIncEdit").enabled, c.xInc) << c.type;
    EXPECT_EQ(fresh.Control("YIncEdit").enabled, c.yInc) << c.type;
    EXPECT_EQ(fresh.Control("YDispAxisPosEdit").enabled, c.yAxis) << c.type;
    EXPECT_EQ(fresh.Control("ColNameComboBox").enabled, c.colName) << c.type;
    EXPECT_EQ(fresh.Control("ChangeColor1CheckBox").enabled, c.changeColor1) << c.type;
    // Buttons count from 1 and types from 0, so button i stands for type i - 1 and exactly one is
    // pressed.
    for (int32_t i = 1; i <= 13; ++i)
      EXPECT_EQ(fresh.Control("ChartTypeBtn" + std::to_string(i)).checked, i - 1 == c.type) << c.type << " " << i;
    // Stays hidden whatever the type.
    EXPECT_FALSE(fresh.Control("ChartTypeBtn10").visible);
  }
}

// The column end, 1, lies before the start, 2, and moves to 2 + 1 = 3. The row end at 0 means the
// last row, so it is not before the start at 3 and is left alone.
TEST_F(TableConfigTest, AnEndBeforeItsStartMovesJustAfterIt) {
  testing::FillByRow(*table, 4, std::vector<std::string>(20, "1"));
  Open();
  C("ColSComboBox").index = 2;
  C("ColEComboBox").index = 1;  // "D0"
  C("RowSComboBox").index = 3;
  C("RowEComboBox").index = 0;  // "最後" stays
  config.DataChange();
  EXPECT_EQ(Layer().cols, 2);
  EXPECT_EQ(Layer().cole, 3);
  EXPECT_EQ(C("ColEComboBox").index, 3);
  // The first entry of the list is not a column, so entry 3 is the third column, "D2".
  EXPECT_EQ(C("ColEComboBox").items[3], "D2");
  EXPECT_EQ(Layer().rows, 3);
  EXPECT_EQ(Layer().rowe, 0);
}

TEST_F(TableConfigTest, RangesBeyondTheListsShowNothingOrTheFirstRow) {
  Layer().cols = 7;
  Layer().colname = 9;
  Layer().rows = 40;
  Layer().linetype = 9;  // beyond the four out-of-range items of a table layer
  Open();
  EXPECT_EQ(C("ColSComboBox").index, -1);
  EXPECT_EQ(C("ColNameComboBox").index, -1);
  EXPECT_EQ(C("RowSComboBox").index, 0);
  // Already cut to the last of the four items, 3, when the dialog is shown, before any control is
  // read back.
  EXPECT_EQ(Layer().linetype, 3);
  config.DataChange();
  // An empty selection is stored as -1 for the columns, while the row start falls back to the
  // first entry. So the old out-of-range numbers do not survive the first DataChange.
  EXPECT_EQ(Layer().cols, -1);
  EXPECT_EQ(Layer().colname, -1);
  EXPECT_EQ(Layer().rows, 0);
}

// Turning on a scale needs room beside the chart, so a full area of 0 to 100 becomes 10 to 90.
// Both directions shrink although just the Y box was cleared. A table layer with the same settings
// keeps its full area.
TEST_F(TableConfigTest, ScalesComingOnShrinkFullWidthAreasOfChartsOnly) {
  for (const int32_t type : {dtLineChart, dtTable}) {
    table->SetDefaults();
    Layer().disptype = type;
    // Both scales start hidden, so that clearing one box is a change from no scales to some.
    Layer().xhidescale = Layer().yhidescale = 1;
    TTableConfig fresh;
    fresh.FormShow(table.get());
    fresh.Control("YHideScaleCheckBox").checked = false;
    fresh.DataChange();
    const bool chart = type == dtLineChart;
    EXPECT_EQ(Layer().xdispspos, chart ? 10 : 0) << type;
    EXPECT_EQ(Layer().xdispepos, chart ? 90 : 100) << type;
    EXPECT_EQ(Layer().ydispspos, chart ? 10 : 0) << type;
    EXPECT_EQ(Layer().ydispepos, chart ? 90 : 100) << type;
  }
}

TEST_F(TableConfigTest, AddDeleteAndMoveLayers) {
  Layer().linewidth = 5;
  Open();
  // A single layer cannot be deleted, so the call does nothing.
  config.DeleteButtonClick();
  EXPECT_EQ(table->layers.size(), 1u);
  config.AddButtonClick();
  ASSERT_EQ(table->layers.size(), 2u);
  // The new layer is a copy of the current one and becomes the current one; tab 1 is the one
  // labelled 2.
  EXPECT_EQ(Layer(0), Layer(1));
  EXPECT_EQ(config.LayerTabs(), (std::vector<std::string>{"表示 1", "表示 2"}));
  EXPECT_EQ(config.ActiveLayerTab(), 1);
  // The last layer cannot go further back; the first not further forward.
  C("LineWidthEdit").text = "9";
  // Tells the two copies apart: 5 in the first, 9 in the second.
  config.DataChange();
  config.RightBtnClick();
  EXPECT_EQ(Layer(1).linewidth, 9);
  config.LeftBtnClick();
  // The selection moves along with the layer, so further edits still reach the same one.
  EXPECT_EQ(config.ActiveLayerTab(), 0);
  EXPECT_EQ(Layer(0).linewidth, 9);
  EXPECT_EQ(Layer(1).linewidth, 5);
  config.LeftBtnClick();
  EXPECT_EQ(Layer(0).linewidth, 9);
  config.PageControlChange(1);
  // Removes the layer with width 5 from the end of the list. The selection then has to step back
  // to the layer that is left.
  config.DeleteButtonClick();
  ASSERT_EQ(table->layers.size(), 1u);
  EXPECT_EQ(config.ActiveLayerTab(), 0);
  EXPECT_EQ(config.LayerTabs().size(), 1u);
  EXPECT_EQ(Layer(0).linewidth, 9);
}

// The pressed button is compared with the layer's type. If they agree the layer is kept as it is;
// if not, it is reset for the new type, and the width of 7 goes with it.
TEST_F(TableConfigTest, TheSameTypeKeepsTheLayerAnotherResetsIt) {
  Layer().linewidth = 7;
  Open();
  config.DispTypeChange();  // the table button is the pressed one
  EXPECT_EQ(Layer().linewidth, 7);
  // The old button is released first, so that one button is pressed when the type is read.
  C("ChartTypeBtn1").checked = false;
  C("ChartTypeBtn4").checked = true;
  config.DispTypeChange();
  EXPECT_EQ(Layer().disptype, dtBarChart);
  EXPECT_NE(Layer().linewidth, 7);
  EXPECT_TRUE(C("ChartTypeBtn4").checked);
  // The reset refreshes the controls too, as stacking is enabled for a bar chart and not for a
  // table.
  EXPECT_TRUE(C("StackCheckBox").enabled);
}

TEST_F(TableConfigTest, DefaultsComeBack) {
  table->settings.fontsize = 40;
  table->layers.assign(3, TableLayer{});
  table->layers[2].disptype = dtPieChart;
  Open();
  // Picks the last of three layers, so the selection would point past the list if it did not go
  // back to 0.
  config.PageControlChange(2);
  config.DefaultBtnClick();
  EXPECT_EQ(table->layers.size(), 1u);
  EXPECT_EQ(config.LayerTabs().size(), 1u);
  EXPECT_EQ(config.ActiveLayerTab(), 0);
  EXPECT_EQ(table->settings.fontsize, TableSettings{}.fontsize);
}

// The replacement goes into the table itself, not just the list, so that the font shown is the one
// in use. Closing without OK brings the missing name back, so just looking at the dialog costs the
// part nothing.
TEST_F(TableConfigTest, AFontThatIsNotInstalledFallsBackAndCancelPutsItBack) {
  table->settings.fontname = "NoSuchFontAnywhere";
  Open();
  // The record keeps the name in code page 932 while the list holds UTF-8, hence the conversion.
  EXPECT_EQ(table->settings.fontname, platform::Utf8ToCp932("ＭＳ ゴシック"));
  EXPECT_EQ(C("FontCBox").items[static_cast<size_t>(C("FontCBox").index)], "ＭＳ ゴシック");
  config.FormHide();
  EXPECT_EQ(table->settings.fontname, "NoSuchFontAnywhere");
}

TEST_F(TableConfigTest, ColourItemsAndTheColourDialog) {
  table->settings.fontcolor = 0x00FF00;
  table->settings.backcolor1 = 0x123456;
  Open();
  EXPECT_EQ(C("FontColor1CBox").index, 2);
  EXPECT_EQ(C("FontColor1CBox").items.size(), 9u);
  // A colour that is not among the fixed items selects the last of the nine, and the control's tag
  // carries its value.
  EXPECT_EQ(C("BkColor1CBox").index, 8);
  EXPECT_EQ(C("BkColor1CBox").tag, 0x123456);
  config.ColorComboBoxChange("FontColor1CBox", 5);
  EXPECT_EQ(table->settings.fontcolor, 0xFF00FF);
  // "設定": the dialog gets and gives the colour in the other byte order.
  colours.answer = 0x0000AA;
  config.ColorComboBoxChange("FontColor1CBox", 8);
  EXPECT_EQ(colours.asked, std::vector<std::string>{"表ｸﾞﾗﾌｶﾗｰ"});
  // 0xFF00FF reads the same in both byte orders. It is the answer that shows the exchange:
  // 0x0000AA is stored as 0xAA0000.
  EXPECT_EQ(colours.given, 0xFF00FFu);
  EXPECT_EQ(table->settings.fontcolor, 0xAA0000);
  EXPECT_EQ(C("FontColor1CBox").index, 8);
  colours.answer.reset();
  // Without an answer the dialog counts as cancelled, and the old colour has to stay.
  config.ColorComboBoxChange("BkColor1CBox", 8);
  EXPECT_EQ(table->settings.backcolor1, 0x123456);
}

// Mixes the ways to change the table, from a typed value to added, retyped, moved and deleted
// layers and the defaults, so the restore has to bring back the number and order of the layers as
// well as their contents.
TEST_F(TableConfigTest, CancelRestoresTheRecordsExactly) {
  table->settings.fontname = platform::Utf8ToCp932("ＭＳ ゴシック");
  table->layers.assign(2, TableLayer{});
  table->layers[1].disptype = dtLineChart;
  // The last of the six line types of a chart, so showing the dialog does not cut it.
  table->layers[1].linetype = 5;
  const auto settings = StoredSettings(table->settings);
  const auto layers = StoredLayers(table->layers);
  Open();
  C("FontSizeEdit").text = "55";
  config.DataChange();
  config.AddButtonClick();
  C("ChartTypeBtn1").checked = false;
  C("ChartTypeBtn5").checked = true;
  config.DispTypeChange();
  config.LeftBtnClick();
  config.PageControlChange(2);
  config.DeleteButtonClick();
  config.DefaultBtnClick();
  // Cleared after the edits, so the flags checked below come from FormHide.
  part->changeFlags = 0;
  config.FormHide();
  EXPECT_EQ(StoredSettings(table->settings), settings);
  EXPECT_EQ(StoredLayers(table->layers), layers);
  EXPECT_EQ(part->changeFlags & cfAllChanged, cfAllChanged);
  // The backup is used up by closing; a later session makes its own.
  EXPECT_FALSE(config.HoldsBackup());
}

// OK must come before FormHide, since closing is what decides between keeping and restoring. The
// part is marked as changed even though nothing was edited, so it is redrawn either way.
TEST_F(TableConfigTest, OkKeepsTheChangesAndMarksThePartEvenWithoutAny) {
  Open();
  part->changeFlags = 0;
  config.OKBtnClick();
  config.FormHide();
  EXPECT_EQ(part->changeFlags & cfAllChanged, cfAllChanged);
  TTableConfig again;
  again.FormShow(table.get());
  again.Control("BoldTextCBox").checked = true;
  again.DataChange();
  again.OKBtnClick();
  again.FormHide();
  EXPECT_EQ(table->settings.bold, 1);
}

// Confirmed or cancelled, the opener redraws the part and saves it with notice, so that recordings, peers
// and undo learn of the new look.
TEST_F(TableConfigTest, TheOpenerSavesWithNoticeAfterTheDialog) {
  // Stores the old look first, so the chart read back at the end can have come from
  // FinishTableConfig alone.
  table->Save(false);
  Open();
  C("ChartTypeBtn1").checked = false;
  C("ChartTypeBtn3").checked = true;
  config.DispTypeChange();
  config.OKBtnClick();
  config.FormHide();
  services.log.Clear();
  FinishTableConfig(*table);
  EXPECT_EQ(Log({"table:"}), std::vector<std::string>{"table:T:0"});
  // Read from the part's stored data by a second object, not from the table that was edited.
  // Button 3 is type 2, the area chart.
  TTableObjData stored(*part);
  EXPECT_EQ(stored.layers[0].disptype, dtAreaChart);
}

// With no current layer the layer buttons do nothing, and adding has nothing to copy. DataChange
// must still store the general settings.
TEST_F(TableConfigTest, APartWithoutLayersStoresOnlyItsSettings) {
  table->layers.clear();
  Open();
  EXPECT_TRUE(config.LayerTabs().empty());
  EXPECT_EQ(config.GetCurrentLayer(), nullptr);
  C("ItalicTextCBox").checked = true;
  config.DataChange();
  config.AddButtonClick();
  config.DeleteButtonClick();
  config.RightBtnClick();
  config.DispTypeChange();
  EXPECT_EQ(table->settings.italic, 1);
  EXPECT_TRUE(table->layers.empty());
}

// The part drawn as one colour: background only, no lines, no cells.
void MakePlain(TTableObjData& t, int32_t rgb) {
  t.settings.backtype = 1;
  // The record's colour has the same byte order as a pixel, so the preview can be compared with
  // the number given here.
  t.settings.backcolor1 = rgb;
  t.settings.framelinetype = t.settings.hlinetype = t.settings.vlinetype = t.settings.axislinetype = 0;
  t.layers.clear();
}

// The preview is 240 x 180 and scales by whole factors, taking the one that fits both ways. A 60 x
// 30 part would fit 4 times across and 6 times down, so it is enlarged 4 times to 240 x 120,
// leaving (180 - 120) / 2 = 30 rows above.
TEST_F(TableConfigTest, ThePreviewFitsThePartCentredEnlargedOrReduced) {
  // The colour expected around the picture, with full alpha as the preview's pixels have it.
  const uint32_t face = 0xFF000000 | ColorToRgb(0xFF00000F);
  const struct {
    int32_t w, h;
    int32_t insideY, outsideY;  // preview rows inside and outside the picture, at column 120
  } cases[] = {
      {60, 30, 90, 20},     // enlarged 4 times: 240 x 120 from row 30
      {960, 360, 90, 40},   // reduced 4 times: 240 x 90 from row 45
      {120, 180, 90, 90},   // reduced 1: the full height, 120 wide from column 60
  };
  for (const auto& c : cases) {
    part->width = c.w;
    part->height = c.h;
    MakePlain(*table, 0xFF0000);
    TTableConfig fresh;
    fresh.FormShow(table.get());
    fresh.UpdatePreview();
    const TImg& preview = fresh.Preview();
    ASSERT_EQ(preview.width(), TTableConfig::kPreviewWidth);
    EXPECT_EQ(preview.Row(c.insideY)[120] & 0xFFFFFF, 0xFF0000u) << c.w;
    // Column 120 is the middle, so it crosses the picture in all three cases. The tall part fills
    // that column from top to bottom and has no outside row to check, which the two equal rows
    // signal.
    if (c.outsideY != c.insideY) EXPECT_EQ(preview.Row(c.outsideY)[120], face) << c.w;
  }
  // The narrow part leaves the sides to the button face.
  EXPECT_EQ(config.Preview().width(), TTableConfig::kPreviewWidth);
  part->width = 120;
  part->height = 180;
  TTableConfig narrow;
  narrow.FormShow(table.get());
  narrow.UpdatePreview();
  // The picture covers columns 60 to 179, so 20 lies beside it and 70 inside.
  EXPECT_EQ(narrow.Preview().Row(90)[20], face);
  EXPECT_EQ(narrow.Preview().Row(90)[70] & 0xFFFFFF, 0xFF0000u);
}

}  // namespace
}  // namespace quillory::tableconfig_test

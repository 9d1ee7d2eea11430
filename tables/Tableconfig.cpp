/*
 * Moves a table's display settings between the data and the named controls of a settings dialog,
 * and supplies the texts, hints, ranges and enabling rules of those controls. Constant tables pair
 * control names with member pointers, so loading and storing walk the same pairs. FillChoiceLists
 * builds the lists that depend on the table and its child parts; LoadControls then shows the
 * shared settings and the active layer. An edit goes through DataChange, which stores the controls
 * into the data, loads them again so that corrected values become visible, and redraws the
 * preview. The flags opening_ and loading_ keep these two directions from running into each other.
 */
#include "tables/Tableconfig.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "board/Obj.h"
#include "core/Casefold.h"
#include "core/Colors.h"
#include "platform/Codepage.h"
#include "platform/Textengine.h"
#include "run/Printlines.h"

namespace quillory {
namespace {

// Written in UTF-8 like the combo's items; LoadSettings converts it to code page 932 before
// putting it into the settings.
constexpr const char* kDefaultFont = "ＭＳ ゴシック";

// The position in this list is the stored line type, so reordering or inserting items would change
// the meaning of saved tables.
const std::vector<std::string>& ConfigLineTypeItems() {
  static const std::vector<std::string> items{"表示しない",         "実線 -----------",   "破線 - - - - - - -",
                                              "点線 ・・・・・・・・・・・", "一点鎖線　-- ・ --", "二点鎖線　-- ・・ -"};
  return items;
}

// Shares the linetype field and LineComboBox with the line types but has four items instead of
// six, which is why LoadLayer limits the stored value.
const std::vector<std::string>& ConfigOutOfRangeItems() {
  static const std::vector<std::string> items{"表示しない", "最小未満を塗る", "最大超過を塗る", "範囲外を塗る"};
  return items;
}

// These six items take the stored values 0 to 5. Child part names are appended behind them, so the
// first child is item 6; the tests for "<= 5" in LoadSettings and LoadLayer depend on this count.
const std::vector<std::string>& ConfigBackTypeItems() {
  static const std::vector<std::string> items{"表示しない （透明）", "１色で表示",        "上からｸﾞﾗﾃﾞｰｼｮﾝ",
                                              "左からｸﾞﾗﾃﾞｰｼｮﾝ",     "左上からｸﾞﾗﾃﾞｰｼｮﾝ", "右上からｸﾞﾗﾃﾞｰｼｮﾝ"};
  return items;
}

// A table layer, a check box and a push button colour what lies outside the value range instead of
// drawing lines.
bool ConfigShowsCells(int32_t type) { return type == dtTable || type == dtCheckBox || type == dtPushButton; }

bool ConfigSameTextIgnoringCase(const std::string& a, const std::string& b) { return FoldCase(a) == FoldCase(b); }

// The item whose text equals `text` without regard to case; -1 when none does.
int32_t ConfigFindItem(const std::vector<std::string>& items, const std::string& text) {
  // The first match wins. In the combos that end with child parts the fixed items are therefore
  // compared before the children, and of two children with the same name the earlier is chosen.
  for (size_t i = 0; i < items.size(); ++i)
    if (ConfigSameTextIgnoringCase(items[i], text)) return static_cast<int32_t>(i);
  return -1;
}

// The cast makes the upper half of the byte negative: 206 shows as "-50", and ConfigLeadingByte
// turns "-50" back into 206. to_string takes the value as an int, so a number comes out and not a
// character.
std::string ConfigSignedByteText(uint8_t value) { return std::to_string(static_cast<int8_t>(value)); }

// The low eight bits of the text's leading integer.
uint8_t ConfigLeadingByte(const std::string& text) { return static_cast<uint8_t>(LeadingInteger(text)); }

int32_t ConfigClamp(int32_t value, int32_t low, int32_t high) { return std::min(std::max(value, low), high); }

// A stored font size as a whole number; one that is no number or beyond the int32 range shows as 0.
int32_t ConfigTruncatedSize(float size) {
  // Converting a float that does not fit into an int32 is undefined, so the test comes before the
  // cast. 2147483520 is the largest float below 2^31. NaN and the infinities are caught by
  // isfinite.
  if (!std::isfinite(size) || std::fabs(size) >= 2147483520.0f) return 0;
  return static_cast<int32_t>(size);
}

// A combo's choice as an item index that the lists above can hold again (-1: none chosen).
int32_t ConfigItemOf(const ConfigControl& c) {
  // The index can be -1 or lie past the end, because several lists are refilled without touching
  // the selection.
  return c.index >= 0 && c.index < static_cast<int32_t>(c.items.size()) ? c.index : -1;
}

std::string ConfigItemText(const ConfigControl& c) {
  const int32_t i = ConfigItemOf(c);
  return i < 0 ? std::string() : c.items[static_cast<size_t>(i)];
}

struct SettingsColor {
  const char* name;
  int32_t TableSettings::*field;
};
// The loops in the constructor, LoadSettings and StoreSettings all use this table, so one new row
// gives a colour its hint, its loading and its storing.
constexpr std::array<SettingsColor, 8> kSettingsColors{{
    {"FontColor1CBox", &TableSettings::fontcolor},
    {"BkColor1CBox", &TableSettings::backcolor1},
    {"BkColor2CBox", &TableSettings::backcolor2},
    {"FrameLineColorCBox", &TableSettings::framelinecolor},
    {"AxisLineColorCBox", &TableSettings::axislinecolor},
    {"HLineColorCBox", &TableSettings::hlinecolor},
    {"VLineColorCBox", &TableSettings::vlinecolor},
    {"SubLineColorCBox", &TableSettings::sublinecolor},
}};

struct LayerColor {
  const char* name;
  int32_t TableLayer::*field;
};
constexpr std::array<LayerColor, 6> kLayerColors{{
    {"BkWallColor1CBox", &TableLayer::wallcolor1},
    {"BkWallColor2CBox", &TableLayer::wallcolor2},
    {"LineColorSCBox", &TableLayer::linecolors},
    {"LineColorECBox", &TableLayer::linecolore},
    {"ImgColorSCBox", &TableLayer::imgcolors},
    {"ImgColorECBox", &TableLayer::imgcolore},
}};

// The five lines of the settings block: type combo, width edit and their fields.
struct SettingsLine {
  const char* type;
  const char* width;
  uint8_t TableSettings::*typeField;
  uint8_t TableSettings::*widthField;
};
// Each width name here must also be in ConfigUpDowns, because loading and storing look up its
// range there without a test for a missing entry.
constexpr std::array<SettingsLine, 5> kSettingsLines{{
    {"FrameLineTypeCBox", "FrameLineWidthEdit", &TableSettings::framelinetype, &TableSettings::framelinewidth},
    {"AxisLineTypeCBox", "AxisLineWidthEdit", &TableSettings::axislinetype, &TableSettings::axislinewidth},
    {"HLineTypeCBox", "HLineWidthEdit", &TableSettings::hlinetype, &TableSettings::hlinewidth},
    {"VLineTypeCBox", "VLineWidthEdit", &TableSettings::vlinetype, &TableSettings::vlinewidth},
    {"SubLineTypeCBox", "SubLineWidthEdit", &TableSettings::sublinetype, &TableSettings::sublinewidth},
}};

struct LayerCheck {
  const char* name;
  uint8_t TableLayer::*field;
};
// Any non-zero byte loads as checked, but storing writes just 1 or 0, so other values do not
// survive a DataChange.
constexpr std::array<LayerCheck, 11> kLayerChecks{{
    {"ChangeColor1CheckBox", &TableLayer::changecolor1},
    {"ChangeColor2CheckBox", &TableLayer::changecolor2},
    {"StackCheckBox", &TableLayer::stack},
    {"HorzDispCheckBox", &TableLayer::horzdisp},
    {"InputEnable2CheckBox", &TableLayer::inputenablemode},
    {"XInnerScaleCheckBox", &TableLayer::xinnerscale},
    {"XHideScaleCheckBox", &TableLayer::xhidescale},
    {"XHideLatticeCheckBox", &TableLayer::xhidelattice},
    {"YInnerScaleCheckBox", &TableLayer::yinnerscale},
    {"YHideScaleCheckBox", &TableLayer::yhidescale},
    {"YHideLatticeCheckBox", &TableLayer::yhidelattice},
}};

struct LayerText {
  const char* name;
  std::string TableLayer::*field;
};
// Copied as plain text in both directions. The limits and increments stay strings, which lets an
// empty edit stand for an automatic value, as the hints say.
constexpr std::array<LayerText, 10> kLayerTexts{{
    {"XTitleEdit", &TableLayer::xtitle},
    {"XMinEdit", &TableLayer::xmin},
    {"XMaxEdit", &TableLayer::xmax},
    {"XIncEdit", &TableLayer::xinc},
    {"XScaleFmtEdit", &TableLayer::xscalefmt},
    {"YTitleEdit", &TableLayer::ytitle},
    {"YMinEdit", &TableLayer::ymin},
    {"YMaxEdit", &TableLayer::ymax},
    {"YIncEdit", &TableLayer::yinc},
    {"YScaleFmtEdit", &TableLayer::yscalefmt},
}};

// The one-byte fields typed as numbers: kept as their low eight bits, shown as signed bytes.
struct LayerByte {
  const char* name;
  uint8_t TableLayer::*field;
};
constexpr std::array<LayerByte, 8> kLayerBytes{{
    {"XTitleSizeEdit", &TableLayer::xtitlesize},
    {"XDispSPosEdit", &TableLayer::xdispspos},
    {"XDispEPosEdit", &TableLayer::xdispepos},
    {"XDispAxisPosEdit", &TableLayer::xdispaxispos},
    {"YTitleSizeEdit", &TableLayer::ytitlesize},
    {"YDispSPosEdit", &TableLayer::ydispspos},
    {"YDispEPosEdit", &TableLayer::ydispepos},
    {"YDispAxisPosEdit", &TableLayer::ydispaxispos},
}};

// The two arrays are read with the same index, so their order has to stay the same: left, top,
// right, bottom.
const char* const kMarginEdits[4] = {"LeftOffEdit", "TopOffEdit", "RightOffEdit", "BottomOffEdit"};
int32_t TableSettings::*const kMarginFields[4] = {&TableSettings::leftoff, &TableSettings::topoff,
                                                   &TableSettings::rightoff, &TableSettings::bottomoff};

// The controls the display type switches on and off.
struct TypeEnabling {
  const char* name;
  bool (*enabled)(int32_t type);
};
// Chart button N stands for type N - 1, so by the button hints 0 is the table, 1 to 3 are the
// line, area and bar charts, 4 the pie, 5 XY, 6 the time chart, 7 the check box and 8 the push
// button. For the pie, for example, the minimum and maximum edits of both axes go off while
// LineWidthEdit stays on. The entries that return true for each type still switch their control on
// again.
const std::array<TypeEnabling, 27> kTypeEnabling{{
    {"ChangeColor1CheckBox", [](int32_t t) { return t != 0 && t != 6 && t != 7; }},
    {"ChangeColor2CheckBox", [](int32_t t) { return t != 0 && t != 5 && t != 7; }},
    {"ImageComboBox", [](int32_t) { return true; }},
    {"ImgColorSCBox", [](int32_t) { return true; }},
    {"ImgColorECBox", [](int32_t) { return true; }},
    {"LineWidthEdit", [](int32_t t) { return t != 0 && t != 7; }},
    {"ImageSizeEdit", [](int32_t t) { return t != 0 && t != 7; }},
    {"XInnerScaleCheckBox", [](int32_t t) { return t != 0 && t != 4 && t != 7; }},
    {"XHideScaleCheckBox", [](int32_t t) { return t != 0 && t != 4 && t != 7; }},
    {"YInnerScaleCheckBox", [](int32_t t) { return t != 0 && t != 4 && t != 7; }},
    {"XHideLatticeCheckBox", [](int32_t t) { return t != 4; }},
    {"YHideScaleCheckBox", [](int32_t t) { return t != 4; }},
    {"YHideLatticeCheckBox", [](int32_t t) { return t != 4; }},
    {"LineColorECBox", [](int32_t t) { return t != 4; }},
    {"XScaleAlignCBox", [](int32_t t) { return t != 4; }},
    {"YScaleFmtEdit", [](int32_t t) { return t != 4; }},
    {"YScaleAlignCBox", [](int32_t t) { return t != 4; }},
    {"XScaleFmtEdit", [](int32_t t) { return t != 0 && t != 4; }},
    {"StackCheckBox", [](int32_t t) { return t >= 1 && t <= 3; }},
    {"HorzDispCheckBox", [](int32_t t) { return t >= 1 && t <= 3; }},
    {"XMinEdit", [](int32_t t) { return (t >= 1 && t <= 3) || t == 5; }},
    {"XMaxEdit", [](int32_t t) { return (t >= 1 && t <= 3) || t == 5; }},
    {"XIncEdit", [](int32_t t) { return (t >= 1 && t <= 3) || t == 5 || t == 6; }},
    {"XDispAxisPosEdit", [](int32_t t) { return (t >= 1 && t <= 3) || t == 5 || t == 6; }},
    {"YMinEdit", [](int32_t t) { return t != 4; }},
    {"YMaxEdit", [](int32_t t) { return t != 4; }},
    {"YIncEdit", [](int32_t t) { return t != 4 && t != 6; }},
}};

}  // namespace

// The edits with an up-down, and the up-down's range.
const std::vector<ConfigUpDown>& ConfigUpDowns() {
  // Loading and storing hold the line widths and the image size to these ranges. The font size,
  // the margins and the one-byte layer fields are converted without them.
  static const std::vector<ConfigUpDown> list{
      {"FontSizeEdit", "XAxisSizeUpDown", 0, 999},         {"LeftOffEdit", "LeftOffUpDown", 0, 100},
      {"TopOffEdit", "TopOffUpDown", 0, 100},              {"RightOffEdit", "RightOffUpDown", 0, 100},
      {"BottomOffEdit", "BottomOffUpDown", 0, 100},        {"FrameLineWidthEdit", "FrameLineWidthUpDown", 1, 99},
      {"AxisLineWidthEdit", "AxisLineWidthUpDown", 1, 99}, {"HLineWidthEdit", "HLineWidthUpDown", 1, 99},
      {"VLineWidthEdit", "VLineWidthUpDown", 1, 99},       {"SubLineWidthEdit", "SubLineWidthUpDown", 1, 99},
      {"LineWidthEdit", "LineWidthUpDown", 1, 99},         {"ImageSizeEdit", "ImageSizeUpDown", 0, 200},
      {"XTitleSizeEdit", "XTitleSizeUpDown", 0, 99},       {"YTitleSizeEdit", "YTitleSizeUpDown", 0, 999},
      {"XDispSPosEdit", "XDispSPosUpDown", 0, 100},        {"XDispEPosEdit", "XDispEPosUpDown", 0, 100},
      {"XDispAxisPosEdit", "XDispAxisPosUpDown", -50, 150}, {"YDispSPosEdit", "YDispSPosUpDown", 0, 100},
      {"YDispEPosEdit", "YDispEPosUpDown", 0, 100},        {"YDispAxisPosEdit", "YDispAxisPosUpDown", -50, 150},
  };
  return list;
}

namespace {

// The edit must be in the list: the result of find_if is dereferenced without a test, so an
// unknown name would read past the end.
const ConfigUpDown& ConfigUpDownOf(const std::string& edit) {
  const auto& list = ConfigUpDowns();
  return *std::find_if(list.begin(), list.end(), [&](const ConfigUpDown& u) { return edit == u.edit; });
}

// An up-down's position for `value`: the up-down keeps to its range.
std::string ConfigPositionText(const std::string& edit, int32_t value) {
  // A stored line width of 0 shows as "1", since the width ranges begin at 1, and the next store
  // then writes that 1 into the data.
  const ConfigUpDown& u = ConfigUpDownOf(edit);
  return std::to_string(ConfigClamp(value, u.min, u.max));
}

// The position the up-down takes from the typed text: a number outside its range is kept at the nearest end.
int32_t ConfigPositionOf(const std::string& edit, const std::string& text) {
  // With the range 1 to 99 of LineWidthEdit, a typed 150 gives 99 and a typed 0 gives 1.
  const ConfigUpDown& u = ConfigUpDownOf(edit);
  return ConfigClamp(LeadingInteger(text), u.min, u.max);
}

}  // namespace

namespace {

// The hints of the controls whose hint is not built from the dialog's texts.
const std::vector<std::pair<const char*, const char*>>& ConfigHints() {
  // Keyed by control name and applied once by the constructor. The colour combos, the line type
  // and width controls of the settings block, ImageComboBox and the two format edits get their
  // hints in the constructor itself.
  static const std::vector<std::pair<const char*, const char*>> hints{
      {"FontCBox", "文字のフォント"},
      {"FontSizeEdit", "文字の大きさ"},
      {"BoldTextCBox", "太字で表示します。"},
      {"ItalicTextCBox", "斜体で表示します。"},
      {"BkTypeCBox", "背景の塗り方。子部品を選ぶとその部品の絵を背景にします。"},
      {"LeftOffEdit", "左の余白（部品の幅に対する％）"},
      {"TopOffEdit", "上の余白（部品の高さに対する％）"},
      {"RightOffEdit", "右の余白（部品の幅に対する％）"},
      {"BottomOffEdit", "下の余白（部品の高さに対する％）"},
      {"HSubLineCountCBox", "横線の間に引く副線の数"},
      {"VSubLineCountCBox", "縦線の間に引く副線の数"},
      {"ColSComboBox", "表示する最初の列"},
      {"ColEComboBox", "表示する最後の列"},
      {"ColNameComboBox", "項目名として表示する列"},
      {"SelectComboBox", "値が 0 より大きい行だけを表示する列"},
      {"RowSComboBox", "表示する最初の行"},
      {"RowEComboBox", "表示する最後の行"},
      {"BkWallTypeCBox", "グラフの背面の塗り方。子部品を選ぶとその部品の絵を背面にします。"},
      {"LineComboBox", "線の種類、表では範囲外の値の塗り方"},
      {"LineWidthEdit", "線の太さ"},
      {"ImageSizeEdit", "点や棒の大きさ"},
      {"ChangeColor1CheckBox", "データごとに色を変えて表示します。"},
      {"ChangeColor2CheckBox", "系列ごとに色を変えて表示します。"},
      {"StackCheckBox", "系列を積み重ねて表示します。"},
      {"HorzDispCheckBox", "グラフを横向きに表示します。"},
      {"InputEnable2CheckBox", "実行中にドラッグやキー入力で値を変更できるようにします。"},
      {"XTitleEdit", "横軸のラベル"},
      {"YTitleEdit", "縦軸のラベル"},
      {"XMinEdit", "横軸の最小値（空欄は自動）"},
      {"XMaxEdit", "横軸の最大値（空欄は自動）"},
      {"XIncEdit", "横軸の目盛りの増分（空欄は自動）"},
      {"YMinEdit", "縦軸の最小値（空欄は自動）"},
      {"YMaxEdit", "縦軸の最大値（空欄は自動）"},
      {"YIncEdit", "縦軸の目盛りの増分（空欄は自動）"},
      {"XDispAxisPosEdit", "横軸の位置（％）"},
      {"YDispAxisPosEdit", "縦軸の位置（％）"},
      {"XDispSPosEdit", "表示を始める位置（％）"},
      {"XDispEPosEdit", "表示を終える位置（％）"},
      {"YDispSPosEdit", "表示を始める位置（％）"},
      {"YDispEPosEdit", "表示を終える位置（％）"},
      {"XTitleSizeEdit", "横軸のラベルの文字の大きさ"},
      {"YTitleSizeEdit", "縦軸のラベルの文字の大きさ"},
      {"XHideScaleCheckBox", "横軸の目盛りを表示しません。"},
      {"YHideScaleCheckBox", "縦軸の目盛り（表では値）を表示しません。"},
      {"XHideLatticeCheckBox", "横軸の格子を表示しません。"},
      {"YHideLatticeCheckBox", "縦軸の格子を表示しません。"},
      {"XInnerScaleCheckBox", "横軸の目盛りを内側に表示します。"},
      {"YInnerScaleCheckBox", "縦軸の目盛りを内側に表示します。"},
      {"XScaleAlignCBox", "目盛りの文字の位置"},
      {"YScaleAlignCBox", "目盛りの文字の位置"},
      {"ChartTypeBtn1", "表"},
      {"ChartTypeBtn2", "折れ線グラフ"},
      {"ChartTypeBtn3", "面グラフ"},
      {"ChartTypeBtn4", "棒グラフ"},
      {"ChartTypeBtn5", "円グラフ"},
      {"ChartTypeBtn6", "XY（バブル）グラフ"},
      {"ChartTypeBtn7", "時間グラフ"},
      {"ChartTypeBtn8", "チェックボックス"},
      {"ChartTypeBtn9", "押しボタン"},
      {"OKBtn", "設定を確定して閉じます。"},
      {"CancelBtn", "設定を開いた時の状態に戻して閉じます。"},
      {"AddButton", "今の表示を複写して表示を追加します。"},
      {"DeleteButton", "今の表示を削除します。"},
      {"LeftBtn", "今の表示を前に移動します。"},
      {"RightBtn", "今の表示を後ろに移動します。"},
      {"DefaultBtn", "全ての設定を標準の表の表示に戻します。"},
  };
  return hints;
}

}  // namespace

// Sets up what does not depend on a table: hints, button visibility and the preview image. Lists
// and values need tableData_ and come later through FillChoiceLists and LoadControls.
TTableConfig::TTableConfig() {
  const std::string formatHelp =
      "\n書式文字：\n0 ： 0 の位置が数字以外の場合は、0 が出力されます。\n"
      "# ： # の位置が数字以外の場合は、何も出力されません。\n"
      ". （ピリオド）：小数点位置を表わします。．以降は０を置いて下さい。\n"
      ", （コンマ）： 3桁ごとの区切り記号を表示します。３桁に合った位置に置いて下さい。\n"
      "E0，e0：指数を表わします。後の 0 の数で桁数を指定します。Ｅの後が０でない場合は、文字として表示されます。\n"
      "その他の文字：そのまま表示されます。ただし、0#.,\"'の文字は使用できません。それらを使う場合は、文字列の計算などで行って下さい";
  Control("XScaleFmtEdit").hint = "目盛りの数値の書式" + formatHelp;
  Control("YScaleFmtEdit").hint = "目盛りの数値の書式" + formatHelp;
  Control("ImageComboBox").hint =
      "表示イメージ\n子部品を選ぶとその部品の絵で表示します。色1から色2へ順に色が変わります。";
  for (const auto& [name, hint] : ConfigHints()) Control(name).hint = hint;
  for (const SettingsColor& c : kSettingsColors) Control(c.name).hint = "色。「設定」で他の色を選びます。";
  for (const LayerColor& c : kLayerColors) Control(c.name).hint = "色。「設定」で他の色を選びます。";
  for (const SettingsLine& line : kSettingsLines) {
    Control(line.type).hint = "線の種類";
    Control(line.width).hint = "線の太さ";
  }
  // Thirty digits stand in both title edits until LoadLayer puts the layer's own titles there.
  Control("XTitleEdit").text = Control("YTitleEdit").text = "123456789012345678901234567890";
  // Thirteen buttons are addressed but only the first nine are shown. LoadControls walks the same
  // thirteen when it marks the current type.
  for (int32_t i = 1; i <= 13; ++i) Control("ChartTypeBtn" + std::to_string(i)).visible = i <= 9;
  preview_ = std::make_unique<TImg>(kPreviewWidth, kPreviewHeight);
}

// Gives null when there is no table or no valid tab, so callers test the result. The pointer leads
// into the table's own layers; fetch it again after layers are added, removed or moved.
TableLayer* TTableConfig::GetCurrentLayer() {
  if (tableData_ == nullptr || activeTab_ < 0 || activeTab_ >= static_cast<int32_t>(tableData_->layers.size()))
    return nullptr;
  return &tableData_->layers[static_cast<size_t>(activeTab_)];
}

// Needs tableData_ and ownerPart_ to be set, as both are used without a test. Only the items are
// replaced, not the selections, so LoadControls has to follow before the indexes fit the new
// lists. The items of LineComboBox and XScaleAlignCBox depend on the display type and are left to
// LoadTypeCaptions.
void TTableConfig::FillChoiceLists() {
  ConfigControl& font = Control("FontCBox");
  font.items.clear();
  for (const platform::FontFamilyEntry& entry : platform::InstalledFontFamilies()) font.items.push_back(entry.name);
  // A negative count is treated as zero. The start lists are then empty, while the lists with a
  // fixed first item keep that one.
  const int32_t columns = std::max(tableData_->colcount, 0), rows = std::max(tableData_->rowcount, 0);
  auto& cs = Control("ColSComboBox").items;
  auto& ce = Control("ColEComboBox").items;
  auto& cn = Control("ColNameComboBox").items;
  auto& sel = Control("SelectComboBox").items;
  cs.clear();
  // The fixed first item shifts the end list by one against the start list: D2 is item 2 among the
  // start columns but item 3 among the end columns. The row lists are built the same way, and
  // StoreLayer relies on the shift.
  ce.assign(1, "最後");
  cn.assign(1, "なし");
  sel.assign(1, "なし");
  for (int32_t i = 0; i < columns; ++i) {
    const std::string d = "D" + std::to_string(i);
    cs.push_back(d);
    ce.push_back(d);
    cn.push_back(d);
    sel.push_back(d + " > 0");
  }
  auto& rs = Control("RowSComboBox").items;
  auto& re = Control("RowEComboBox").items;
  rs.clear();
  re.assign(1, "最後");
  for (int32_t i = 0; i < rows; ++i) {
    rs.push_back(std::to_string(i));
    re.push_back(std::to_string(i));
  }
  // The names are copied, so a child that is added or renamed later appears only after the lists
  // are filled again.
  std::vector<std::string> children;
  for (const auto& child : ownerPart_->children) children.push_back(child->name);
  auto& image = Control("ImageComboBox").items;
  // Two fixed items come first, so image types 0 and 1 are plain indexes and the first child part
  // is item 2.
  image = {"表示しない (透明)", "指定色で塗る "};
  image.insert(image.end(), children.begin(), children.end());
  for (const char* name : {"BkTypeCBox", "BkWallTypeCBox"}) {
    auto& items = Control(name).items;
    items = ConfigBackTypeItems();
    items.insert(items.end(), children.begin(), children.end());
  }
  for (const SettingsLine& line : kSettingsLines) Control(line.type).items = ConfigLineTypeItems();
  for (const char* name : {"HSubLineCountCBox", "VSubLineCountCBox"}) {
    auto& items = Control(name).items;
    items.clear();
    // The items run from 0 to 9, so the item index is itself the number of sub lines that gets
    // stored.
    for (int32_t i = 0; i <= 9; ++i) items.push_back(std::to_string(i));
  }
  Control("YScaleAlignCBox").items = {"左詰め", "中央", "右詰め"};
}

// SetColorComboIndex works on a copy of the combo's state and may change the item count, so the
// list is resized before the custom item gets its text. The tag is what StoreSettings and
// StoreLayer read back as the colour; the item index is only for display.
void TTableConfig::LoadColor(const char* name, int32_t rgb) {
  ConfigControl& c = Control(name);
  ColorComboState state{static_cast<int32_t>(c.items.size()), c.index, c.tag};
  SetColorComboIndex(state, static_cast<uint32_t>(rgb));
  c.items.resize(static_cast<size_t>(state.itemCount));
  c.items[kCustomColorItem] = "設定";
  c.index = state.itemIndex;
  c.tag = state.tag;
}

void TTableConfig::LoadControls() {
  if (opening_ || tableData_ == nullptr) return;
  // DataChange returns at once while this is set, so filling a control cannot write half-loaded
  // values back into the data.
  loading_ = true;
  const auto count = static_cast<int32_t>(tableData_->layers.size());
  while (static_cast<int32_t>(layerTabs_.size()) > count) layerTabs_.pop_back();
  // Only the difference is added, numbered from 1: with one tab and three layers, the new tabs get
  // the numbers 2 and 3.
  while (static_cast<int32_t>(layerTabs_.size()) < count)
    layerTabs_.push_back("表示 " + std::to_string(layerTabs_.size() + 1));
  // When the last of three layers is removed while active, tab 2 becomes tab 1. With no layers the
  // index ends below 0, GetCurrentLayer gives null and only the shared settings are loaded.
  if (activeTab_ >= count) activeTab_ = count - 1;
  if (activeTab_ < 0 && count > 0) activeTab_ = 0;
  LoadSettings();
  if (TableLayer* layer = GetCurrentLayer()) {
    // Has to come before LoadLayer, which checks the stored line type and scale alignment against
    // the lists that are filled here.
    LoadTypeCaptions(layer->disptype);
    for (int32_t i = 1; i <= 13; ++i)
      Control("ChartTypeBtn" + std::to_string(i)).checked = i - 1 == layer->disptype;
    LoadLayer(*layer);
    EnableTypeControls(layer->disptype);
    UpdatePreview();
  }
  loading_ = false;
}

void TTableConfig::LoadSettings() {
  TableSettings& s = tableData_->settings;
  ConfigControl& font = Control("FontCBox");
  // The settings keep the font name in code page 932 while the items are UTF-8, so it is converted
  // before the comparison.
  font.index = ConfigFindItem(font.items, platform::Cp932ToUtf8(s.fontname));
  // A font that is not installed is replaced in the settings themselves, so merely loading can
  // change the data. If the default is not installed either, the index stays -1 and the shown text
  // is empty.
  if (font.index < 0) {
    s.fontname = platform::Utf8ToCp932(kDefaultFont);
    font.index = ConfigFindItem(font.items, kDefaultFont);
  }
  font.text = ConfigItemText(font);
  // The fraction is dropped: a size of 10.5 shows as 10, and the next StoreSettings writes 10
  // back.
  Control("FontSizeEdit").text = std::to_string(ConfigTruncatedSize(s.fontsize));
  Control("BoldTextCBox").checked = s.bold != 0;
  Control("ItalicTextCBox").checked = s.italic != 0;
  ConfigControl& back = Control("BkTypeCBox");
  // Above 5 the stored number only says that a child part was chosen; the name finds it. A child
  // stored as item 7 is still found after it has moved to item 6, and one that no longer exists
  // falls back to item 0, the transparent background.
  back.index = s.backtype <= 5 ? s.backtype : std::max(ConfigFindItem(back.items, s.backname), 0);
  for (const SettingsColor& c : kSettingsColors) LoadColor(c.name, s.*c.field);
  for (int i = 0; i < 4; ++i) Control(kMarginEdits[i]).text = std::to_string(s.*kMarginFields[i]);
  for (const SettingsLine& line : kSettingsLines) {
    Control(line.type).index = s.*line.typeField;
    Control(line.width).text = ConfigPositionText(line.width, s.*line.widthField);
  }
  Control("HSubLineCountCBox").index = s.hsublinecount;
  Control("VSubLineCountCBox").index = s.vsublinecount;
}

// Several controls serve more than one purpose, depending on the type. For cell displays
// LineComboBox chooses the out-of-range colouring and the X alignment becomes vertical. For type
// 6, YHideLatticeCheckBox means using the values of the first row, although the field behind it
// stays yhidelattice.
void TTableConfig::LoadTypeCaptions(int32_t type) {
  const bool cells = ConfigShowsCells(type);
  Control("LabelLineType").caption = cells ? "範囲外色" : "線の種類";
  Control("LineComboBox").items = cells ? ConfigOutOfRangeItems() : ConfigLineTypeItems();
  Control("YHideScaleCheckBox").caption = cells ? "値を表示しない" : type == 6 ? "ﾃﾞｰﾀ名を表示しない" : "目盛りを表示しない";
  Control("YHideLatticeCheckBox").caption = type == 6 ? "先頭行の値を使用" : "格子を表示しない";
  Control("XScaleAlignCBox").items =
      cells ? std::vector<std::string>{"上側", "中央", "下側"} : std::vector<std::string>{"左詰め", "中央", "右詰め"};
}

// The layer is not const because a line type beyond the current list is corrected in the data as
// well as in the control.
void TTableConfig::LoadLayer(TableLayer& layer) {
  // A value outside the list selects nothing. If it is still unselected at the next StoreLayer, -1
  // replaces the old column number.
  auto select = [this](const char* name, int32_t value) {
    ConfigControl& c = Control(name);
    c.index = value >= 0 && value < static_cast<int32_t>(c.items.size()) ? value : -1;
  };
  // Rows beyond the list show its first item.
  auto selectRow = [this](const char* name, int32_t value) {
    ConfigControl& c = Control(name);
    c.index = value >= 0 && value < static_cast<int32_t>(c.items.size()) ? value : 0;
  };
  select("ColSComboBox", layer.cols);
  select("ColEComboBox", layer.cole);
  select("ColNameComboBox", layer.colname);
  // Item names apply to types 0 to 3 only. This control is switched here and has no entry in
  // kTypeEnabling.
  Control("ColNameComboBox").enabled = layer.disptype < 4;
  select("SelectComboBox", layer.selectcol);
  selectRow("RowSComboBox", layer.rows);
  selectRow("RowEComboBox", layer.rowe);
  ConfigControl& wall = Control("BkWallTypeCBox");
  wall.index = layer.walltype <= 5 ? layer.walltype : std::max(ConfigFindItem(wall.items, layer.wallname), 0);
  ConfigControl& line = Control("LineComboBox");
  // The list has four or six items, so the subtraction cannot wrap. A layer with line type 5 that
  // is turned into a table gets 3, the last out-of-range choice.
  const auto lastLine = static_cast<uint8_t>(line.items.size() - 1);
  if (layer.linetype > lastLine) layer.linetype = lastLine;
  line.index = layer.linetype;
  Control("LineWidthEdit").text = ConfigPositionText("LineWidthEdit", layer.linewidth);
  ConfigControl& image = Control("ImageComboBox");
  // Same scheme as the backgrounds, but with two fixed items: from 2 on the child is found by
  // name, and a missing one shows as transparent.
  image.index = layer.imgtype <= 1 ? layer.imgtype : std::max(ConfigFindItem(image.items, layer.imgname), 0);
  Control("ImageSizeEdit").text = ConfigPositionText("ImageSizeEdit", layer.imgsize);
  for (const LayerColor& c : kLayerColors) LoadColor(c.name, layer.*c.field);
  for (const LayerCheck& c : kLayerChecks) Control(c.name).checked = layer.*c.field != 0;
  for (const LayerText& t : kLayerTexts) Control(t.name).text = layer.*t.field;
  for (const LayerByte& b : kLayerBytes) Control(b.name).text = ConfigSignedByteText(layer.*b.field);
  select("XScaleAlignCBox", layer.xscalealign);
  select("YScaleAlignCBox", layer.yscalealign);
}

// Controls not named in the table keep their state, so a control with a new type rule needs an
// entry there or a line here.
void TTableConfig::EnableTypeControls(int32_t type) {
  for (const TypeEnabling& e : kTypeEnabling) Control(e.name).enabled = e.enabled(type);
  // The cell displays have no value axis to place.
  Control("YDispAxisPosEdit").enabled = !ConfigShowsCells(type);
}

// Stores every setting and the whole current layer, not just the control that changed. The margins
// are applied after StoreSettings has written them. LoadControls then shows what was really kept:
// a line width typed as 150 comes back as 99.
void TTableConfig::DataChange() {
  if (opening_ || loading_ || tableData_ == nullptr) return;
  StoreSettings();
  tableData_->ApplyMargins();
  if (TableLayer* layer = GetCurrentLayer()) StoreLayer(*layer);
  LoadControls();
  UpdatePreview();
}

// Reads the controls without asking whether they were ever filled, so LoadControls must have run
// for this table first; otherwise the settings would be overwritten with the controls' initial
// state.
void TTableConfig::StoreSettings() {
  TableSettings& s = tableData_->settings;
  // The name comes from the chosen item and not from the combo's text, so typed text that selects
  // no item has no effect.
  s.fontname = platform::Utf8ToCp932(ConfigItemText(Control("FontCBox")));
  s.fontsize = static_cast<float>(LeadingInteger(Control("FontSizeEdit").text));
  s.bold = Control("BoldTextCBox").checked ? 1 : 0;
  s.italic = Control("ItalicTextCBox").checked ? 1 : 0;
  const ConfigControl& back = Control("BkTypeCBox");
  // The name is stored beside the number for fixed items too, but loading looks at it only when
  // the number is above 5.
  s.backtype = static_cast<uint8_t>(back.index);
  s.backname = ConfigItemText(back);
  for (const SettingsColor& c : kSettingsColors) s.*c.field = Control(c.name).tag;
  for (int i = 0; i < 4; ++i) s.*kMarginFields[i] = LeadingInteger(Control(kMarginEdits[i]).text);
  for (const SettingsLine& line : kSettingsLines) {
    s.*line.typeField = static_cast<uint8_t>(Control(line.type).index);
    // The clamp to 1 to 99 comes before the cast, so the width always fits into the byte.
    s.*line.widthField = static_cast<uint8_t>(ConfigPositionOf(line.width, Control(line.width).text));
  }
  s.hsublinecount = static_cast<uint8_t>(Control("HSubLineCountCBox").index);
  s.vsublinecount = static_cast<uint8_t>(Control("VSubLineCountCBox").index);
}

// Writes the controls into the layer and corrects dependent values on the way. The display type is
// only read here, never taken from a control.
void TTableConfig::StoreLayer(TableLayer& layer) {
  // An end item that is not "最後" and not after the start moves to just after it.
  auto range = [this](const char* start, const char* end, int32_t& startField, int32_t& endField) {
    ConfigControl& s = Control(start);
    ConfigControl& e = Control(end);
    startField = s.index;
    // Because the end list is shifted by one, the item after the start index names the same
    // column. Start D2 (item 2) with end D1 (item 2) moves the end to item 3, which is D2, leaving
    // a range of one column. Item 0 means "to the last" and is left alone.
    if (e.index != 0 && s.index >= e.index) e.index = s.index + 1;
    endField = e.index;
  };
  range("ColSComboBox", "ColEComboBox", layer.cols, layer.cole);
  layer.colname = Control("ColNameComboBox").index;
  layer.selectcol = Control("SelectComboBox").index;
  range("RowSComboBox", "RowEComboBox", layer.rows, layer.rowe);
  const ConfigControl& wall = Control("BkWallTypeCBox");
  layer.walltype = static_cast<uint8_t>(wall.index);
  layer.wallname = ConfigItemText(wall);
  layer.linetype = static_cast<uint8_t>(Control("LineComboBox").index);
  layer.linewidth = ConfigPositionOf("LineWidthEdit", Control("LineWidthEdit").text);
  const ConfigControl& image = Control("ImageComboBox");
  layer.imgtype = static_cast<uint8_t>(image.index);
  layer.imgname = ConfigItemText(image);
  layer.imgsize = ConfigPositionOf("ImageSizeEdit", Control("ImageSizeEdit").text);
  for (const LayerColor& c : kLayerColors) layer.*c.field = Control(c.name).tag;
  for (const LayerCheck& c : kLayerChecks) layer.*c.field = Control(c.name).checked ? 1 : 0;
  for (const LayerText& t : kLayerTexts) layer.*t.field = Control(t.name).text;
  for (const LayerByte& b : kLayerBytes) layer.*b.field = ConfigLeadingByte(Control(b.name).text);
  // No choice, -1, becomes 255 in the byte. That lies outside the three items, so LoadLayer shows
  // it as no choice again.
  layer.xscalealign = static_cast<uint8_t>(Control("XScaleAlignCBox").index);
  layer.yscalealign = static_cast<uint8_t>(Control("YScaleAlignCBox").index);
  // A chart whose scales come on gets room for them: a full-width area shrinks to 10-90.
  const int32_t t = layer.disptype;
  // The same types whose X increment edit is enabled in kTypeEnabling.
  const bool axisChart = (t >= 1 && t <= 3) || t == 5 || t == 6;
  // Uses the hide flags and positions stored just above, so it must stay behind those loops. It
  // runs on each store: while either scale is shown, 0 and 100 typed for an axis become 10 and 90
  // again. Each axis is tested on its own, and an area such as 0 to 80 is left as it is.
  if (axisChart && (layer.xhidescale == 0 || layer.yhidescale == 0)) {
    if (layer.xdispspos == 0 && layer.xdispepos == 100) {
      layer.xdispspos = 10;
      layer.xdispepos = 90;
    }
    if (layer.ydispspos == 0 && layer.ydispepos == 100) {
      layer.ydispspos = 10;
      layer.ydispepos = 90;
    }
  }
}

}  // namespace quillory

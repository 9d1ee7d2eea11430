/*
 * Builds a table or chart part from a range marked on a sizing grid. The marked range is the
 * shared state: SetSelection normalises it and rebuilds headers and caption, and TableObjBtnClick
 * reads it together with the column widths, row heights and the two flags. Grid index 0 is the
 * header, so data column D0 is grid column 1. The part holds the cells from the first data cell to
 * the range's far corner; a range that starts later changes the displayed start and the part's
 * size, not the cell numbering.
 */
#include "tables/Addtable.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Sysvar.h"
#include "journal/Services.h"
#include "parts/Textobj.h"
#include "platform/Codepage.h"
#include "tables/Tableedit.h"
#include "tables/Tableobj.h"

namespace quillory {
namespace {

constexpr const char* kTableMemo =
    "上下のﾄﾞﾗｯｸﾞで表の値が変化します。左右のﾄﾞﾗｯｸﾞで上下の変化量が変わります。"
    "ﾏｳｽｶｰｿﾙが枠上にある時はｷｰﾎﾞｰﾄﾞからの入力も可能です。";
constexpr const char* kChartMemo =
    "ｸﾞﾗﾌ（表ｸﾞﾗﾌ部品）はﾏｳｽのｸﾘｯｸやﾄﾞﾗｯｸﾞで値の変更が出来ます。ﾏｳｽ位置の対象にｷｰﾎﾞｰﾄﾞから入力も可能です。"
    "ｴﾝﾀｰｷｰかﾏｳｽが移動した時にｷｰﾎﾞｰﾄﾞからの値に更新されます。";

constexpr uint32_t kOpaqueBlack = 0xFF000000;

bool IsTableButton(TAddTableObj::Button b) {
  return b == TAddTableObj::Button::Table || b == TAddTableObj::Button::NumberedTable;
}

// An unchecked downcast: the part has to be one created with kindTable.
TTableObjData& TableOf(TObj& part) { return static_cast<TTableObjData&>(*part.kindData); }

}  // namespace

// Both size vectors keep a slot for the header at index 0, so they are indexed by grid coordinates
// directly.
TAddTableObj::TAddTableObj(TObj& parent) : parent_(parent) {
  colWidths.assign(kColumns, kColumnWidth);
  rowHeights.assign(kRows, kRowHeight);
  UpdateHeaders();
}

void TAddTableObj::FormShow() { SetSelection(1, 1, 1, 1); }

void TAddTableObj::SetSelection(int32_t l, int32_t t, int32_t r, int32_t b) {
  // Nothing marked counts as the first data cell.
  left = std::clamp(std::min(l, r), 1, kColumns - 1);
  // Corners may come in either order and outside the grid: columns 5 and 2 with rows 3 and 200 are
  // stored as left 2, right 5, top 3, bottom 100.
  right = std::clamp(std::max(l, r), 1, kColumns - 1);
  top = std::clamp(std::min(t, b), 1, kRows - 1);
  bottom = std::clamp(std::max(t, b), 1, kRows - 1);
  UpdateHeaders();
}

// A single cell at column 3, row 4 becomes the block 1,1 to 3,4, a 3 x 4 table. A larger range
// keeps its start.
void TAddTableObj::TableStrGridClick() {
  if (left == right && top == bottom) SetSelection(1, 1, right, bottom);
  UpdateHeaders();
}

// Columns and rows the part will have are named plainly, those beyond it in parentheses: with
// right = 3 the headers run D0, D1, D2, (D3). Cells before the range's start count as inside,
// since the part includes them.
void TAddTableObj::UpdateHeaders() {
  columnHeaders.clear();
  rowHeaders.clear();
  for (int32_t i = 0; i < kColumns - 1; ++i)
    columnHeaders.push_back(i < right ? "D" + std::to_string(i) : "(D" + std::to_string(i) + ")");
  for (int32_t i = 0; i < kRows - 1; ++i)
    rowHeaders.push_back(i < bottom ? " " + std::to_string(i) : " (" + std::to_string(i) + ")");
  caption = "表グラフ作成 - " + std::to_string(right) + " x " + std::to_string(bottom);
  if (left != 1 || top != 1)
    caption += " (表示範囲 D" + std::to_string(left - 1) + "-D" + std::to_string(right - 1) + "," +
               std::to_string(top - 1) + "-" + std::to_string(bottom - 1) + ")";
}

// Four times the marked columns and rows, shrunk in proportion to fit the parent. Nine default
// columns by ten rows give 1620 x 800; a parent 640 wide makes that 640 x 316. The second step can
// only shrink further, so the width stays within its limit.
void TAddTableObj::SizeTable(TObj& part) const {
  int64_t w = 4 * std::accumulate(colWidths.begin() + left, colWidths.begin() + right + 1, int64_t{0});
  int64_t h = 4 * std::accumulate(rowHeights.begin() + top, rowHeights.begin() + bottom + 1, int64_t{0});
  if (w > parent_.width) {
    h = h * parent_.width / w;
    w = parent_.width;
  }
  if (h > parent_.height) {
    w = w * parent_.height / h;
    h = parent_.height;
  }
  part.SetSizeCentered(static_cast<int32_t>(w), static_cast<int32_t>(h), nullptr);
}

// Numbering writes each cell's storage index into it, so the cells must already have been resized.
void TAddTableObj::AddLabel(TObj& part, bool numbered) {
  TObj& label = *TObj::CreateChild(part, "Label", kindText, -1);
  label.anim.dragFlags = 0;
  if (numbered) {
    auto& cells = TableOf(part).cells;
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = std::to_string(i);
  }
  auto& text = static_cast<TTextObjData&>(*label.kindData);
  text.SetText(u"@D", 40, nullptr);
  text.SetColor(kOpaqueBlack, nullptr);
  text.FlushPendingText(nullptr);
  // Reads the sizes of both part and label, so the part must be sized and the label's text flushed
  // first. A part 480 wide and a label 40 wide at scale 1 give x = -260.
  label.SetX(-(part.width / 2.0) - label.width * label.scaleX / 2);
}

// Applies to a parent without a parent of its own. The factor e never falls below 1, so a part is
// shrunk or left alone: 480 high in a root 240 high gives e = 2 and scale 0.5.
void TAddTableObj::FitToRoot(TObj& part) {
  if (parent_.parent != nullptr || parent_.width <= 0 || parent_.height <= 0) return;
  const double e = std::max({1.0, std::fabs(static_cast<double>(part.width) / parent_.width),
                             std::fabs(static_cast<double>(part.height) / parent_.height)});
  if (e == 1.0) return;
  // Taken before the scales change, because the notifications carry the old values.
  const double oldX = part.EffectiveScaleX(), oldY = part.EffectiveScaleY();
  part.SetScaleX(1 / e);
  part.SetScaleY(1 / e);
  JournalServices& hub = JournalService();
  hub.NotifyPropertyChanged(part, SysVarCode::ScaleX, nullptr, OldValue(oldX), -1);
  hub.NotifyPropertyChanged(part, SysVarCode::ScaleY, nullptr, OldValue(oldY), -1);
  hub.NotifyTextChanged(part, SysVarCode::SendApplyMag, "1", nullptr, -1, "");
  part.BakeTransform(true, nullptr);
}

void TAddTableObj::TableObjBtnClick(Button button) {
  // c and r count from the first data cell and size the cells; n and m count the marked columns
  // and rows and size the charts.
  const int32_t c = right, r = bottom, n = right - left + 1, m = bottom - top + 1;
  TObj& part = *TObj::CreateChild(parent_, "Table", kindTable, -1);
  TTableObjData& data = TableOf(part);
  data.Resize(c, r, false);
  part.memo = inputEnable ? (IsTableButton(button) ? kTableMemo : kChartMemo) : "";
  data.colwidths.assign(colWidths.begin() + 1, colWidths.begin() + 1 + c);
  data.rowheights.assign(rowHeights.begin() + 1, rowHeights.begin() + 1 + r);
  // Uses the part's height, so each chart case calls it after SetSizeCentered.
  auto scaleParts = [&] {
    if (minLabel)
      AddScalePart(part, "Min", "0", -part.height / 2);
    else
      data.SetProperty("YMin", -1, "0", true);
    AddScalePart(part, "Max", "1", part.height / 2);
  };
  switch (button) {
    case Button::Table:
    case Button::NumberedTable:
      data.settings.fontsize = 20.0f;
      data.settings.framelinewidth = data.settings.axislinewidth = 2;
      data.settings.hlinewidth = data.settings.vlinewidth = 2;
      SizeTable(part);
      break;
    case Button::Line:
    case Button::Area:
      data.SetProperty("DispType", -1, button == Button::Line ? "1" : "2", true);
      part.SetSizeCentered(40 * m, 480, nullptr);
      scaleParts();
      break;
    case Button::Bar:
      data.SetProperty("DispType", -1, "3", true);
      // Bars take 40 per marked row and column: 12 rows of 3 columns give a width of 1440, which
      // FitToRoot may reduce afterwards.
      part.SetSizeCentered(40 * m * n, 480, nullptr);
      scaleParts();
      break;
    case Button::Pie:
      data.SetProperty("DispType", -1, "4", true);
      data.SetProperty("WallType", -1, "0", true);
      part.SetSizeCentered(240, 240, nullptr);
      break;
  }
  AddLabel(part, button == Button::NumberedTable);
  if (!IsTableButton(button)) {
    data.SetProperty("YHideScale", -1, "1", true);
    data.SetProperty("XHideScale", -1, "1", true);
  }
  data.SetProperty("InputEnableMode", -1, inputEnable ? "1" : "0", true);
  // Written zero-based, so grid column 3 becomes "2"; a range starting at the first cell leaves
  // the property untouched.
  if (left != 1) data.SetProperty("ColS", -1, std::to_string(left - 1), true);
  if (top != 1) data.SetProperty("RowS", -1, std::to_string(top - 1), true);
  FitToRoot(part);
  result = &part;
}

}  // namespace quillory

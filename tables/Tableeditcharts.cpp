/*
 * Turns the bound table into a table or chart, gives charts their range labels and moves cells to
 * and from files. The public handlers commit the grid first, so they work on the cells the user
 * sees, and fetch the data again after steps that may rebind it. A chart button sets the type,
 * sizes the part through `PlacePart`, then removes or rebuilds the "Min" and "Max" children, whose
 * scripts feed the chart's range.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Filem.h"
#include "core/Numbers.h"
#include "platform/Sysfile.h"
#include "script/Compiler.h"
#include "tables/Tableedit.h"
#include "tables/Tableobj.h"

namespace quillory {
namespace {

// A scale part may be moved, resized and turned in run mode, as every new part may.
constexpr uint8_t kScalePartDragMode = 4;

// `value` rounded outwards to one significant digit: up for the top of the range, down for the bottom.
double RoundRangeEnd(double value, bool up) {
  // Zero has no logarithm, so values this close to it end here.
  if (std::fabs(value) <= 1e-10) return 0;
  // `p` is the power of ten of the leading digit: 347 gives 100, so the top becomes 400; -347 as
  // the bottom becomes -400.
  const double p = std::pow(10.0, std::floor(std::log10(std::fabs(value))));
  return (up ? std::ceil(value / p) : std::floor(value / p)) * p;
}

}  // namespace

TObj& AddScalePart(TObj& chart, const std::string& name, const std::string& value, int32_t y) {
  TObj& part = *TObj::CreateChild(chart, name, kindTable, -1);
  auto& data = static_cast<TTableObjData&>(*part.kindData);
  data.Resize(1, 1, false);
  data.settings.fontsize = 20.0f;
  data.settings.framelinetype = 0;
  data.SetProperty("WallType", -1, "0", true);
  data.SetProperty("YScaleAlign", -1, "2", true);
  part.SetSizeCentered(100, 40, nullptr);
  data.cells.assign(1, value);
  // Positions count from the chart's centre: a chart 400 wide puts this part, 100 wide, at -250,
  // touching its left edge.
  part.SetX(-chart.width / 2 - part.width / 2);
  part.SetY(y);
  // The script reads the part's own cell, so editing the label changes the chart's range.
  part.scriptData.script = "@@Set(\"" + std::string(name == "Min" ? "YMin" : "YMax") + "\",@D[0][0]);\r\n";
  CompilePart(part, false);
  RecompileDependants(part);
  RunPartCode(part, true);
  // The low four bits hold the drag mode and are replaced; the high four are kept.
  part.anim.dragFlags = static_cast<uint8_t>((part.anim.dragFlags & 0xF0) | kScalePartDragMode);
  part.PlaceOnAllPages();
  data.Save(false);
  part.SetRelativeScale(true);
  return part;
}

// Resizes around the middle vertically, then restores x, which the new bounds may have shifted.
void TTableEdit::PlacePart(int32_t w, int32_t h) {
  TObj& part = *Part;
  const double x = part.x;
  const int32_t left = -part.width / 2, top = -h / 2;
  part.SetBoundsRect(left, top, left + w, top + h, nullptr);
  part.SetX(x);
}

void TTableEdit::ChartTypeBtn1Click(int32_t button) {
  if (BoundTable() == nullptr) return;
  CommitGrid();
  TTableObjData* data = BoundTable();
  const auto n = static_cast<int64_t>(data->cells.size());
  const int32_t C = std::max(data->colcount, 1), R = data->rowcount;
  const int32_t lastH = grid.RowCount() > 0 ? grid.rowHeights.back() : 20;
  // Rows needed for all cells, rounded up: 7 cells in 3 columns give 9 / 3 = 3.
  const auto rows = static_cast<int32_t>(std::clamp<int64_t>((n + C - 1) / C, 1, kMaxRows));
  if (rows != R) {
    grid.SetSize(grid.ColCount(), rows + 1, TableEditGrid::kColumnWidth, lastH);
    RefillFromCells();
    CommitGrid();
    RefreshBinding(true);
    data = BoundTable();
    if (data == nullptr) return;
  }
  data->SetProperty("ColS", -1, "0", true);
  data->SetProperty("RowS", -1, "0", true);
  TObj& q = Part->parent != nullptr ? *Part->parent : *Part;
  if (button == 1) {
    data->SetChartType(dtTable);
    data->settings.fontsize = 20.0f;
    data->settings.framelinewidth = data->settings.axislinewidth = 2;
    data->settings.hlinewidth = data->settings.vlinewidth = 2;
    int64_t w = 0, h = 0;
    for (int32_t c = 1; c <= data->colcount && c < grid.ColCount(); ++c) w += grid.colWidths[static_cast<size_t>(c)];
    for (int32_t r = 1; r <= R && r < grid.RowCount(); ++r) h += grid.rowHeights[static_cast<size_t>(r)];
    w *= 4;
    h *= 4;
    // Too large for the parent: shrunk to fit it, keeping its aspect.
    if (q.width < w) {
      // The height is scaled before `w` is overwritten: 800 x 400 in a parent 600 wide becomes 600
      // x 300.
      h = h * q.width / w;
      w = q.width;
    }
    if (q.height < h) {
      w = w * q.height / h;
      h = q.height;
    }
    PlacePart(static_cast<int32_t>(w), static_cast<int32_t>(h));
    RemoveRangeLabels();
  } else {
    data->SetChartType(button == 2 ? dtLineChart : dtBarChart);
    PlacePart(40 * R, 480);
    AddRangeLabels();
  }
}

void TTableEdit::RemoveRangeLabels() {
  if (Part == nullptr) return;
  // Runs backwards and checks the index again, since a removal can shorten the list under the
  // loop.
  for (size_t i = Part->children.size(); i-- > 0;) {
    if (i >= Part->children.size()) continue;
    TObj* child = Part->children[i].get();
    if (child->name == "Max" || child->name == "Min") child->RemoveFromPage(-1, nullptr);
  }
}

void TTableEdit::AddRangeLabels() {
  RemoveRangeLabels();
  TTableObjData* data = BoundTable();
  if (data == nullptr) return;
  // Starting at 0 keeps zero in the range: cells 12 and 47 give 0 to 50.
  double lo = 0, hi = 0;
  for (const std::string& cell : data->cells) {
    const double v = ParseNumber(cell);
    // A cell that is no finite number would make the range itself no number.
    if (!std::isfinite(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  hi = RoundRangeEnd(hi, true);
  lo = RoundRangeEnd(lo, false);
  if (hi == 0 && lo == 0) hi = 1;
  const int32_t H = Part->height;
  AddScalePart(*Part, "Min", DoubleText(lo), -H / 2);
  AddScalePart(*Part, "Max", DoubleText(hi), H / 2);
}

void TTableEdit::ReadFile(const std::string& path) {
  CommitGrid();
  TTableObjData* data = BoundTable();
  if (data == nullptr) return;
  data->ImportCsv(path, 0, 0, "");
  // The import changed the part behind the grid, so the grid is loaded anew.
  RefreshBinding(true);
  UpdateBoardNow();
}

void TTableEdit::WriteFile(const std::string& path) {
  CommitGrid();
  TTableObjData* data = BoundTable();
  if (data == nullptr) return;
  data->ExportCsv(path);
  UpdateBoardNow();
  const std::string extension = platform::LowerExtension(path);
  if (extension == ".csv" || extension == ".txt") FileM().QueueCommand(path, "");
}

}  // namespace quillory

// `TTableEdit`, the table data editor without its widgets: the grid of cell texts with its column widths and
// row heights, how it is loaded from a table part and committed back, the count edits, the fills, the
// quick chart buttons with their range labels, CSV reading and writing, and the one undo step per
// opening. The form `TTableEditF` (Tableeditform.h) shows the grid and hands the user's edits back.
//
// Units: Tableedit.cpp (binding, grid, commits, counts, fills), Tableeditcharts.cpp (chart buttons,
// range labels, files).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillory {

class TObj;
class TTableObjData;

// The editor's grid: one fixed header row and column; grid cell (c + 1, r + 1) is data column c, row r.
class TableEditGrid {
 public:
  static constexpr int32_t kColumnWidth = 64, kRowHeight = 16, kHeaderWidth = 32, kHeaderHeight = 16;
  TableEditGrid() { SetSize(1, 1); }

  int32_t ColCount() const { return colCount_; }
  int32_t RowCount() const { return rowCount_; }
  // The grid's size with the header row and column; cells keep their place, new ones are empty, new
  // columns `newWidth` wide and new rows `newHeight` high.
  void SetSize(int32_t columns, int32_t rows, int32_t newWidth = kColumnWidth, int32_t newHeight = kRowHeight);
  const std::string& Cell(int32_t column, int32_t row) const { return texts_[Index(column, row)]; }
  void SetCell(int32_t column, int32_t row, const std::string& text) { texts_[Index(column, row)] = text; }
  std::vector<int32_t> colWidths, rowHeights;
  // The cell texts of grid column `from` (or row) go to position `to`, with their width (or height).
  void MoveColumn(int32_t from, int32_t to);
  void MoveRow(int32_t from, int32_t to);
  // Sum of the widths of columns 1.. (heights of rows 1..).
  int32_t DataWidth() const;
  int32_t DataHeight() const;

 private:
  size_t Index(int32_t column, int32_t row) const {
    return static_cast<size_t>(row) * static_cast<size_t>(colCount_) + static_cast<size_t>(column);
  }
  int32_t colCount_ = 0, rowCount_ = 0;
  std::vector<std::string> texts_;
};

class TTableEdit {
 public:
  // The pop-up menu's fills.
  enum class Fill { ClearAll, Random, ZeroToN, OneToN, MinusHalfToHalf };
  static constexpr int32_t kMaxColumns = 100, kMaxRows = 1000;

  TTableEdit();
  ~TTableEdit();

  // --- Showing and closing ---
  // The editor is shown: binds to the run engine's active part (or the first table on its page) and
  // takes that part's snapshot for undo.
  void FormShow();
  // The editor is closed in any way: the bound part is saved with notice and the edit hub gets one undo
  // step from the snapshot.
  void FormHide();

  // --- Binding and the grid ---
  void RefreshBinding(bool force);
  void LoadGrid();
  // The grid into the part when it differs: counts, sizes and every cell; then the part is redrawn.
  void CommitGrid();

  // --- Handlers ---
  // The count edit's text applied (`columns`: the column count, else the row count).
  void CountEditExit(bool columns, const std::string& text);
  // The quick chart buttons: 1 table, 2 line chart, 4 bar chart.
  void ChartTypeBtn1Click(int32_t button);
  void FillCells(Fill fill);
  void ResetRowColSize();
  // The grid cell Enter moves to from (column, row).
  std::pair<int32_t, int32_t> CellAfterEnter(int32_t column, int32_t row) const;
  // A dragged column (row) header moved its cells; then the commit.
  void StringGridMoved(bool columns, int32_t from, int32_t to);
  // The table read from the file (CSV or text).
  void ReadFile(const std::string& path);
  // The cells written to the file, which is then opened with its program when it is a ".csv" or ".txt"
  // file: cells come from documents, peers and scripts and must never name a program to start.
  void WriteFile(const std::string& path);

  // The display settings dialog opened from the editor has closed: the opener's closing steps.
  void ConfigClosed();
  void AddRangeLabels();
  void RemoveRangeLabels();

  // The header texts: "D0", "D1", ... and " 0", " 1", ...
  static std::string ColumnHeader(int32_t column) { return "D" + std::to_string(column); }
  static std::string RowHeader(int32_t row) { return " " + std::to_string(row); }

  // --- State ---
  TObj* Part = nullptr;
  std::unique_ptr<TObj> Snapshot;
  TTableObjData* TableData = nullptr;
  bool Filling = false;
  bool visible = false;
  bool gridVisible = false;
  std::string caption = "表・ｸﾞﾗﾌ -";
  int32_t colCountPosition = 1, rowCountPosition = 1;
  TableEditGrid grid;

 private:
  // The bound part of kind 12 with its data; none otherwise.
  TTableObjData* BoundTable() const;
  void RefillFromCells();
  void PlacePart(int32_t w, int32_t h);
  void EndUndoStep();
  void TakeSnapshot();
  bool stale_ = false;
};

// The board's update pass at once, with the update busy counter lowered around it.
void UpdateBoardNow();

// A scale part of a chart: the table part `name` ("Min" or "Max") under `chart` holding `value`, placed
// left of the chart at height `y`, whose script passes its cell to the chart's "YMin" / "YMax" and has
// run once.
TObj& AddScalePart(TObj& chart, const std::string& name, const std::string& value, int32_t y);

}  // namespace quillory

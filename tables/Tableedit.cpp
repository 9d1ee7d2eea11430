/*
 * Keeps an editing grid in step with one table part, in both directions. RefreshBinding finds the
 * table from the active part and LoadGrid copies its cells and sizes into the grid; the edit
 * handlers change the grid and then call CommitGrid, which writes back only a real difference and
 * updates the board. Row 0 and column 0 of the grid are headers, so data cell (c, r) sits at (c +
 * 1, r + 1). The grid stores texts row by row, the part column by column. A snapshot taken on
 * binding becomes one undo step when the editor hides or changes to another part.
 */
#include "tables/Tableedit.h"

#include <algorithm>
#include <numeric>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "board/Sysvar.h"
#include "core/Progress.h"
#include "core/Random.h"
#include "journal/Services.h"
#include "run/Printlines.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tables/Tableconfig.h"
#include "tables/Tableobj.h"

namespace quillory {
namespace {

// The first table part among the parts placed on the current page of `part`; none when there is none.
TObj* FirstTableOnPage(TObj& part) {
  // The page index may be out of range and a page may have no placements; both count as no table.
  // Only parts placed directly on the page are looked at.
  if (part.pageIndex < 0 || part.pageIndex >= static_cast<int32_t>(part.pages.size())) return nullptr;
  const auto& placements = part.pages[static_cast<size_t>(part.pageIndex)].placements;
  if (!placements) return nullptr;
  for (const auto& placement : *placements)
    if (placement->part != nullptr && placement->part->kind == kindTable) return placement->part;
  return nullptr;
}

// `to` is the item's final index, whichever way it moves, since the insertion is made in the
// shortened list: a b c d with 0 to 2 gives b c a d. The item is copied first because the erase
// would invalidate a reference.
template <class T>
void MoveItem(std::vector<T>& list, int32_t from, int32_t to) {
  const auto item = list[static_cast<size_t>(from)];
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, item);
}

}  // namespace

// --- The grid ---

void TableEditGrid::SetSize(int32_t columns, int32_t rows, int32_t newWidth, int32_t newHeight) {
  // The texts go into a new list because a new column count shifts where each row starts. The old
  // counts must stay in place until the copy is done, as they describe the old layout. Texts
  // outside the new size are dropped.
  std::vector<std::string> texts(static_cast<size_t>(columns) * static_cast<size_t>(rows));
  for (int32_t r = 0; r < std::min(rows, rowCount_); ++r)
    for (int32_t c = 0; c < std::min(columns, colCount_); ++c)
      texts[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)] = Cell(c, r);
  texts_ = std::move(texts);
  // Only added columns and rows take the new sizes; those already there keep theirs.
  colWidths.resize(static_cast<size_t>(columns), newWidth);
  rowHeights.resize(static_cast<size_t>(rows), newHeight);
  // Header sizes are set just once, when the grid grows from nothing, so a later resize keeps
  // them.
  if (colCount_ == 0 && columns > 0) colWidths[0] = kHeaderWidth;
  if (rowCount_ == 0 && rows > 0) rowHeights[0] = kHeaderHeight;
  colCount_ = columns;
  rowCount_ = rows;
}

// A column's texts are scattered over the rows, so each row is copied out, reordered and written
// back; the width moves along. Both indices must lie inside the grid.
void TableEditGrid::MoveColumn(int32_t from, int32_t to) {
  for (int32_t r = 0; r < rowCount_; ++r) {
    std::vector<std::string> row(texts_.begin() + static_cast<ptrdiff_t>(Index(0, r)),
                                 texts_.begin() + static_cast<ptrdiff_t>(Index(0, r) + colCount_));
    MoveItem(row, from, to);
    std::copy(row.begin(), row.end(), texts_.begin() + static_cast<ptrdiff_t>(Index(0, r)));
  }
  MoveItem(colWidths, from, to);
}

void TableEditGrid::MoveRow(int32_t from, int32_t to) {
  std::vector<std::string> moved(texts_.begin() + static_cast<ptrdiff_t>(Index(0, from)),
                                 texts_.begin() + static_cast<ptrdiff_t>(Index(0, from) + colCount_));
  texts_.erase(texts_.begin() + static_cast<ptrdiff_t>(Index(0, from)),
               texts_.begin() + static_cast<ptrdiff_t>(Index(0, from) + colCount_));
  // The erase has closed the gap, so `to` is the row's final place. Moving to the last row inserts
  // at the end of the list.
  texts_.insert(texts_.begin() + static_cast<ptrdiff_t>(Index(0, to)), moved.begin(), moved.end());
  MoveItem(rowHeights, from, to);
}

// Leaves out the header entry, and so needs a grid that already has at least one column.
int32_t TableEditGrid::DataWidth() const { return std::accumulate(colWidths.begin() + 1, colWidths.end(), 0); }
int32_t TableEditGrid::DataHeight() const { return std::accumulate(rowHeights.begin() + 1, rowHeights.end(), 0); }

// --- The editor ---

TTableEdit::TTableEdit() = default;
TTableEdit::~TTableEdit() = default;

void UpdateBoardNow() {
  BoardModeFlags& flags = ModeFlags();
  // Lowered by one only for the length of the update and then restored, so a caller's own count of
  // 1 reads 0 while the board updates.
  --flags.UpdateBusy;
  ShellService().RunBoardUpdateNow();
  ++flags.UpdateBusy;
}

// Checks the kind before the cast, as kindData is only a table's data for that kind. The handlers
// ask again each time rather than rely on TableData, and must expect null.
TTableObjData* TTableEdit::BoundTable() const {
  if (Part == nullptr || Part->kind != kindTable || Part->kindData == nullptr) return nullptr;
  return static_cast<TTableObjData*>(Part->kindData.get());
}

void TTableEdit::FormShow() {
  // Has to come before RefreshBinding, which only notes that it is stale while the editor is
  // hidden.
  visible = true;
  // What came before the opening is undone apart from it.
  JournalService().MarkUndoStep();
  RefreshBinding(true);
  TakeSnapshot();
}

void TTableEdit::TakeSnapshot() {
  // The copy is made from the part's streams, which must hold what the part holds now.
  if (TTableObjData* data = BoundTable()) data->Save(false);
  // Without a part there is no snapshot, and EndUndoStep then records nothing.
  Snapshot = Part != nullptr ? TObj::Clone(*Part, true, -1) : nullptr;
}

// Saves the part, then hands the journal the state before and the part as it is now. Dropping the
// snapshot at the end means a second call cannot record the same step again.
void TTableEdit::EndUndoStep() {
  if (TTableObjData* data = BoundTable()) data->Save(true);
  if (Snapshot) {
    JournalServices& hub = JournalService();
    hub.NotifyPartAddedOrRemoved(Snapshot.get(), Part, -1, nullptr);
    hub.MarkUndoStep();
    Snapshot.reset();
  }
}

void TTableEdit::FormHide() {
  // Must run while Part is still set, since both the save and the journal call use it.
  EndUndoStep();
  Part = nullptr;
  TableData = nullptr;
  visible = false;
}

void TTableEdit::RefreshBinding(bool force) {
  if (!visible) {
    // Remembered so that the next refresh while visible rebinds even if the active part looks
    // unchanged.
    stale_ = true;
    return;
  }
  TObj* p = RunService().ActivePart();
  // Skips the work when the same part is active and bit 0 of its change flags is clear. The
  // comparison uses the active part itself, so when the table was found on that part's page, each
  // call goes on to rebind.
  if (!force && !stale_ && p == Part && (p == nullptr || (p->changeFlags & 1) == 0)) return;
  stale_ = false;
  if (p != nullptr && p->kind != kindTable) p = FirstTableOnPage(*p);
  // Each undo step restores the part it was taken of: another part ends the old step and starts its own.
  if (p != Part && Snapshot) {
    // The order matters: the old step is closed with the old Part, and only then is the new part
    // bound and copied.
    EndUndoStep();
    Part = p;
    TakeSnapshot();
  }
  Part = p;
  TTableObjData* data = BoundTable();
  gridVisible = data != nullptr;
  if (data == nullptr) {
    TableData = nullptr;
    caption = "表ｸﾞﾗﾌ -";
    return;
  }
  TableData = data;
  caption = "表ｸﾞﾗﾌ - " + Part->name + " [" + std::to_string(data->colcount) + "][" +
            std::to_string(data->rowcount) + "]:" + std::to_string(data->cells.size());
  LoadGrid();
}

void TTableEdit::LoadGrid() {
  TTableObjData* data = BoundTable();
  if (data == nullptr) return;
  // Keeps CommitGrid from writing a half-filled grid back into the part.
  Filling = true;
  colCountPosition = data->colcount;
  rowCountPosition = data->rowcount;
  grid.SetSize(data->colcount + 1, data->rowcount + 1);
  for (int32_t c = 0; c < data->colcount && c < static_cast<int32_t>(data->colwidths.size()); ++c) {
    int32_t& stored = data->colwidths[static_cast<size_t>(c)];
    if (grid.colWidths[static_cast<size_t>(c) + 1] == stored) continue;
    // `stored` is a reference, so the limit of 500 reaches the part's data as well as the grid: a
    // width of 800 becomes 500 in both.
    stored = std::min(stored, 500);
    grid.colWidths[static_cast<size_t>(c) + 1] = stored;
  }
  for (int32_t r = 0; r < data->rowcount && r < static_cast<int32_t>(data->rowheights.size()); ++r) {
    int32_t& stored = data->rowheights[static_cast<size_t>(r)];
    if (grid.rowHeights[static_cast<size_t>(r) + 1] == stored) continue;
    stored = std::min(stored, 500);
    grid.rowHeights[static_cast<size_t>(r) + 1] = stored;
  }
  for (int32_t c = 0; c < data->colcount; ++c) {
    for (int32_t r = 0; r < data->rowcount; ++r) {
      // Cells are stored column by column: with 3 rows, column 2, row 1 is entry 7. A cell beyond
      // the end of the list shows as blank.
      const size_t at = static_cast<size_t>(r) + static_cast<size_t>(c) * static_cast<size_t>(data->rowcount);
      const std::string& text = at < data->cells.size() ? data->cells[at] : std::string();
      if (grid.Cell(c + 1, r + 1) != text) grid.SetCell(c + 1, r + 1, text);
    }
  }
  Filling = false;
}

void TTableEdit::CommitGrid() {
  TTableObjData* data = BoundTable();
  if (data == nullptr || Filling) return;
  TableData = data;
  const int32_t columns = grid.ColCount() - 1, rows = grid.RowCount() - 1;
  // Counts are compared first, then sizes, then texts, and the loops stop at the first difference.
  // When the texts are reached the counts are known to be equal, so `rows` is also the step of the
  // stored cells.
  bool differs = columns != data->colcount || rows != data->rowcount;
  for (int32_t c = 0; !differs && c < columns; ++c)
    differs = c >= static_cast<int32_t>(data->colwidths.size()) ||
              grid.colWidths[static_cast<size_t>(c) + 1] != data->colwidths[static_cast<size_t>(c)];
  for (int32_t r = 0; !differs && r < rows; ++r)
    differs = r >= static_cast<int32_t>(data->rowheights.size()) ||
              grid.rowHeights[static_cast<size_t>(r) + 1] != data->rowheights[static_cast<size_t>(r)];
  for (int32_t c = 0; !differs && c < columns; ++c) {
    for (int32_t r = 0; !differs && r < rows; ++r) {
      const size_t at = static_cast<size_t>(r) + static_cast<size_t>(c) * static_cast<size_t>(rows);
      differs = grid.Cell(c + 1, r + 1) != (at < data->cells.size() ? data->cells[at] : std::string());
    }
  }
  // Nothing changed means no event, no redraw and no board update, so handlers may call this
  // freely.
  if (!differs) return;
  WaitCursorGuard busy(0);
  data->cells.clear();
  data->rowcount = rows;
  data->colcount = columns;
  data->cells.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
  data->colwidths.assign(grid.colWidths.begin() + 1, grid.colWidths.end());
  data->rowheights.assign(grid.rowHeights.begin() + 1, grid.rowHeights.end());
  // Columns form the outer loop to give the column by column order that LoadGrid reads. The data
  // is complete before the event below fires.
  for (int32_t c = 0; c < columns; ++c)
    for (int32_t r = 0; r < rows; ++r) data->cells.push_back(grid.Cell(c + 1, r + 1));
  Part->FireEvent(SysVarCode::Data);
  data->Changed(nullptr, false);
  data->ApplyMargins();
  Part->MarkChanged();
  UpdateBoardNow();
}

// Reads the stored cells with the grid's row count, not the part's, so a new row count reflows
// them: a b c d in 2 rows becomes a b c and d in 3. The caller must have checked that a table is
// bound.
void TTableEdit::RefillFromCells() {
  const int32_t rows = grid.RowCount() - 1;
  const auto& cells = BoundTable()->cells;
  for (int32_t c = 0; c + 1 < grid.ColCount(); ++c) {
    for (int32_t r = 0; r < rows; ++r) {
      const size_t at = static_cast<size_t>(r) + static_cast<size_t>(c) * static_cast<size_t>(rows);
      grid.SetCell(c + 1, r + 1, at < cells.size() ? cells[at] : std::string());
    }
  }
}

void TTableEdit::CountEditExit(bool columns, const std::string& text) {
  TTableObjData* data = BoundTable();
  if (data == nullptr) return;
  const int32_t n = std::clamp(LeadingInteger(text), 1, columns ? kMaxColumns : kMaxRows);
  // Read before the grid is resized, so that added rows and columns copy the size of the last one.
  const int32_t lastH = grid.RowCount() > 0 ? grid.rowHeights.back() : 20;
  const int32_t lastW = grid.ColCount() > 0 ? grid.colWidths.back() : 64;
  if ((columns ? grid.ColCount() : grid.RowCount()) == n + 1) return;
  data->SetProperty("ColS", -1, "0", true);
  data->SetProperty("RowS", -1, "0", true);
  const int32_t oldSum = columns ? grid.DataWidth() : grid.DataHeight();
  // Becomes a divisor below, so an empty sum counts as 1.
  const int32_t old = oldSum == 0 ? 1 : oldSum;
  if (columns) {
    colCountPosition = n;
    grid.SetSize(n + 1, grid.RowCount(), lastW, lastH);
  } else {
    rowCountPosition = n;
    grid.SetSize(grid.ColCount(), n + 1, lastW, lastH);
  }
  RefillFromCells();
  const int32_t now = columns ? grid.DataWidth() : grid.DataHeight();
  // Only a part shown as a table is resized, in proportion to its cells: at width 200, going from
  // 128 to 192 units of column width gives 300, but no more than the parent's width. The 64-bit
  // product keeps the multiplication from overflowing.
  if (data->GetFirstDispType() == dtTable && now != old) {
    TObj& part = *Part;
    if (columns) {
      int32_t w = static_cast<int32_t>(static_cast<int64_t>(part.width) * now / old);
      if (part.parent != nullptr && part.parent->width < w) w = part.parent->width;
      // New columns extend the part to the right with its left edge kept, while new rows resize it
      // about its centre.
      const int32_t left = -part.width / 2, top = -part.height / 2;
      part.SetBoundsRect(left, top, left + w, top + part.height, nullptr);
    } else {
      int32_t h = static_cast<int32_t>(static_cast<int64_t>(part.height) * now / old);
      if (part.parent != nullptr && part.parent->height < h) h = part.parent->height;
      part.SetSizeCentered(part.width, h, nullptr);
    }
  }
  CommitGrid();
  // Reloads the grid from what was stored and brings the counts in the caption up to date.
  RefreshBinding(true);
}

void TTableEdit::ConfigClosed() {
  if (TTableObjData* data = BoundTable()) FinishTableConfig(*data);
}

void TTableEdit::FillCells(Fill fill) {
  const int32_t gridRows = grid.RowCount(), columns = grid.ColCount() - 1, rows = gridRows - 1;
  for (int32_t c = 0; c < columns; ++c) {
    for (int32_t r = 0; r < rows; ++r) {
      const int64_t n = r + static_cast<int64_t>(c) * gridRows;
      std::string text;
      switch (fill) {
        case Fill::ClearAll:
          // The text stays empty, which blanks the cell.
          break;
        case Fill::Random:
          text = std::to_string(RandomBelow(100));
          break;
        case Fill::ZeroToN:
          text = std::to_string(n);
          break;
        case Fill::OneToN:
          text = std::to_string(n + 1);
          break;
        case Fill::MinusHalfToHalf:
          text = std::to_string(n - static_cast<int64_t>(columns) * rows / 2);
          break;
      }
      grid.SetCell(c + 1, r + 1, text);
    }
  }
  // One commit for the whole fill, so the part changes and the board updates once rather than for
  // each cell.
  CommitGrid();
}

void TTableEdit::ResetRowColSize() {
  std::fill(grid.colWidths.begin(), grid.colWidths.end(), TableEditGrid::kColumnWidth);
  std::fill(grid.rowHeights.begin(), grid.rowHeights.end(), TableEditGrid::kRowHeight);
  // The fills above cover the headers too, so their own sizes are put back before the commit.
  grid.colWidths[0] = TableEditGrid::kHeaderWidth;
  grid.rowHeights[0] = TableEditGrid::kHeaderHeight;
  CommitGrid();
}

// Moves down, and from the last row to the top of the next column. In a grid of 4 columns and 3
// rows with headers, (1, 2) leads to (2, 1); in the last column, (3, 2) goes back to (3, 1).
std::pair<int32_t, int32_t> TTableEdit::CellAfterEnter(int32_t column, int32_t row) const {
  if (row + 1 < grid.RowCount()) return {column, row + 1};
  return {column + 1 < grid.ColCount() ? column + 1 : column, 1};
}

void TTableEdit::StringGridMoved(bool columns, int32_t from, int32_t to) {
  const int32_t count = columns ? grid.ColCount() : grid.RowCount();
  // Index 0 is the header, which can neither move nor be displaced. MoveColumn and MoveRow do not
  // check their indices, so this test protects them.
  if (from < 1 || to < 1 || from >= count || to >= count || from == to) return;
  if (columns)
    grid.MoveColumn(from, to);
  else
    grid.MoveRow(from, to);
  CommitGrid();
}

}  // namespace quillory

// Resizing, cell edits and the change hook every change of a table part ends in. Each change that
// replaces cells reports the whole cell list from before it, which undo and recordings keep.
#include <algorithm>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Sysvar.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "tables/Tableobj.h"

namespace quillory {
namespace {

constexpr int32_t kMaxColumns = 100;
constexpr int32_t kMaxGridRows = 999;

// The old cells as the edit hub takes a table's data: one line per cell.
std::string CellLines(const std::vector<std::string>& cells) {
  std::string text;
  for (const std::string& cell : cells) text.append(cell).append("\r\n");
  return text;
}

void ReportCells(TObj& part, TObj* origin, const std::vector<std::string>& old) {
  const std::string lines = CellLines(old);
  JournalService().NotifyPropertyChanged(part, SysVarCode::Data, origin, OldValue(std::string_view(lines)),
                                         -1);
}

// New entries take the last old entry's value.
void FitWeights(std::vector<int32_t>& weights, int32_t count) {
  const int32_t last = weights.empty() ? 0 : weights.back();
  weights.resize(static_cast<size_t>(count), last);
}

// A number format that shows no digit: its text outside quotes holds neither "0" nor "#".
bool ShowsNoDigits(const std::string& format) {
  const std::string trimmed = TrimmedText(format);
  if (trimmed.empty()) return false;
  bool quoted = false;
  for (const char c : trimmed) {
    if (c == '"')
      quoted = !quoted;
    else if (!quoted && (c == '0' || c == '#'))
      return false;
  }
  return true;
}

}  // namespace

void TTableObjData::Resize(int32_t columns, int32_t rows, bool notify) {
  CommitEdit(true);
  const std::vector<std::string> old = cells;
  columns = std::clamp(columns, 1, kMaxColumns);
  rows = std::clamp(rows, 1, kMaxGridRows);
  if (columns == colcount && rows == rowcount) return;
  FitWeights(colwidths, columns);
  FitWeights(rowheights, rows);
  colcount = columns;
  rowcount = rows;
  cells.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), std::string());
  Save(notify);
  ReportCells(owner_, nullptr, old);
  owner_.FireEvent(SysVarCode::Data);
  Changed(&owner_, false);
  ApplyMargins();
  owner_.SetChangeFlags(owner_.changeFlags | 0x73);
}

void TTableObjData::SetCellText(int32_t row, int32_t column, const std::string& text) {
  if (row < 0 || row >= rowcount || column < 0 || column >= colcount) return;
  FitCells();
  std::string& cell = cells[static_cast<size_t>(row) + static_cast<size_t>(column) * rowcount];
  if (cell == text) return;
  const std::vector<std::string> old = cells;
  cell = text;
  SetCells(nullptr, &old, nullptr);
}

void TTableObjData::SetCells(const std::vector<std::string>* newValues,
                             const std::vector<std::string>* oldValues, TObj* origin) {
  if (editing != 0) edittext = GetCellText(editcol, editrow);
  std::vector<std::string> copy;
  const auto takeOld = [&] {
    if (oldValues == nullptr) {
      copy = cells;
      oldValues = &copy;
    }
  };
  bool changed = false;
  if (newValues != nullptr) {
    if (cells.size() == newValues->size()) {
      for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i] == (*newValues)[i]) continue;
        if (!changed) takeOld();
        cells[i] = (*newValues)[i];
        changed = true;
      }
    } else {
      takeOld();
      cells = *newValues;
      changed = true;
    }
  } else {
    takeOld();
    changed = true;
  }
  if (!changed) return;
  ReportCells(owner_, origin, *oldValues);
  owner_.FireEvent(SysVarCode::Data);
  Changed(origin, true);
}

void TTableObjData::SelectCell(int32_t row, int32_t column) {
  // The table that last got a selected cell loses its selection look when another one gets one. It is
  // looked for from the board's root down, as it may have been deleted since.
  static TObj* lastSelected = nullptr;
  if (lastSelected != nullptr && lastSelected != &owner_ && owner_.root != nullptr &&
      owner_.root->IsSelfOrDescendant(lastSelected) && lastSelected->kind == kindTable &&
      lastSelected->kindData) {
    auto& previous = static_cast<TTableObjData&>(*lastSelected->kindData);
    if (previous.HasTableLayer()) previous.Changed(nullptr, true);
  }
  lastSelected = &owner_;
  if (row == editrow && column == editcol) return;
  CommitEdit(true);
  editrow = row;
  editcol = column;
  if (HasTableLayer()) Changed(nullptr, true);
}

void TTableObjData::BeginEdit() {
  if (editing != 0 || editrow == -1 || editcol == -1) return;
  edittext.clear();
  editing = 1;
}

void TTableObjData::CommitEdit(bool apply) {
  if (editing == 0 || editrow == -1 || editcol == -1) return;
  editing = 0;
  if (!apply) return;
  FitCells();
  std::vector<std::string> old;
  bool changed = false;
  if (editrow >= 0 && editrow < rowcount && editcol >= 0 && editcol < colcount) {
    std::string& cell = cells[static_cast<size_t>(editrow) + static_cast<size_t>(editcol) * rowcount];
    if (cell != edittext) {
      old = cells;
      cell = edittext;
      changed = true;
    }
  }
  edittext.clear();
  if (changed) SetCells(nullptr, &old, nullptr);
}

void TTableObjData::Changed(TObj* origin, bool valuesOnly) {
  // A lone table layer whose number format shows no digit shows no value either.
  if (valuesOnly && layers.size() == 1 && layers.front().disptype == dtTable &&
      ShowsNoDigits(layers.front().yscalefmt))
    return;
  imagedirty = 1;
  NetServices& net = NetService();
  if (net.IsSharingActive() && origin != net.ReceivePart()) net.QueueChangedPart(owner_);
  owner_.SetChangeFlags(owner_.changeFlags | 0x73);
}

}  // namespace quillory

// `TAddTableObj`, the create-table dialog without its widgets: the grid that stands for the future cells
// with its column widths, row heights and marked range, the headers and caption that follow the range, and
// the building of the table or chart part with its label and scale parts. The form `TAddTableObjF`
// (Addtableform.cpp) shows the grid and presses the buttons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillory {

class TObj;

class TAddTableObj {
 public:
  // The type buttons.
  enum class Button { Table, NumberedTable, Line, Area, Bar, Pie };
  // The grid with its header column and row: 9 x 100 data cells.
  static constexpr int32_t kColumns = 10, kRows = 101, kColumnWidth = 45, kRowHeight = 20;

  explicit TAddTableObj(TObj& parent);

  // --- Handlers ---
  // The dialog is shown: the first data cell is marked.
  void FormShow();
  // The grid's marked range changed to columns left..right and rows top..bottom (grid coordinates).
  void SetSelection(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // A click: a single marked cell becomes the block from the first data cell to it.
  void TableStrGridClick();
  // A type button (Enter in the grid makes what the table button makes): builds the part, which becomes
  // the result.
  void TableObjBtnClick(Button button);

  // --- State ---
  std::vector<int32_t> colWidths, rowHeights;
  std::vector<std::string> columnHeaders, rowHeaders;  // of the data columns and rows
  std::string caption = "表グラフ作成 - ";
  bool inputEnable = true;  // `InputEnableCBox`
  bool minLabel = true;     // `MinLabelCBox`
  int32_t left = 1, top = 1, right = 1, bottom = 1;
  TObj* result = nullptr;

 private:
  void UpdateHeaders();
  void SizeTable(TObj& part) const;
  void AddLabel(TObj& part, bool numbered);
  void FitToRoot(TObj& part);

  TObj& parent_;
};

}  // namespace quillory

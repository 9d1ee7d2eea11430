// What lower subsystems ask of the table and graph parts. Until the table and graph parts install their
// implementation, the null one below answers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Keys.h"
#include "platform/Serviceslot.h"

namespace quillory {

class TObj;
class KindData;

class TablesServices {
 public:
  virtual ~TablesServices() = default;
  // `TTableObjData::SetCells`: replaces the cell texts of the table data from `lines` (with the same count
  // only the differing cells), with edit notice 14 and the part's events when anything changed.
  virtual void SetCells(KindData& table, const std::vector<std::string>& lines, TObj* sender) = 0;
  // The table's data lines (its cell data as text lines).
  virtual std::vector<std::string> DataLines(KindData& table) = 0;
  // `TTableObjData::IsInputEnabled`: the table takes cell input from the pointer.
  virtual bool IsInputEnabled(KindData& table) = 0;
  // --- Journal model (journal/Recobj.cpp) ---
  // The part the table takes its data from; none when it keeps its own.
  virtual TObj* DataSourcePart(KindData& table) = 0;
  // --- Applying journal entries (journal/Apply.cpp) ---
  // `TTableObjData::HasPushButtonLayer`: a display layer of the table is a push button.
  virtual bool HasPushButtonLayer(KindData& table) = 0;
  // --- Interpreter (script/Exec.cpp) ---
  // `TTableObjData::SetCells` without new cells, after a script wrote the cells: edit notice 14 with the
  // current cells, event 14 on the part and the table's refresh, with `sender` as origin.
  virtual void AnnounceCells(KindData& table, TObj* sender) = 0;
  // --- Script diagnostics (script/Diagnostics.cpp) ---
  // The table's column and row counts (its cells are stored column by column).
  virtual int32_t ColumnCount(KindData& table) = 0;
  virtual int32_t RowCount(KindData& table) = 0;
  // --- Script interpreter: "@d" (script/Access.cpp) ---
  // A script's store into the cells: takes `cells` as the data lines without notice or events (the
  // end of the statement announces the change).
  virtual void StoreCells(KindData& table, const std::vector<std::string>& cells) = 0;
  // --- Run engine: engine ---
  // The table shows a pressed button cell stamped with a step more than 10 steps before `stepCounter`:
  // clears the stamp, sets the data's reset flag and answers true (the caller marks the part changed).
  virtual bool ExpirePressedCell(KindData& table, uint32_t stepCounter) = 0;
  // --- Run engine: events ---
  // `TTableObjData::TakeHeldPart`: while the pointer holds `held` over the table, the table takes its
  // values (`take`) or lets them go again.
  virtual void TakeHeldPart(KindData& table, bool take, TObj* held) = 0;
  // --- Board hit tests (shell/Hittest.cpp) ---
  // `TTableObjData::HitInputLayer`: finds and remembers the topmost input-enabled layer whose area holds
  // (x, y) of the part's own frame; `board` is set for a test on the shown board.
  virtual bool HitInputLayer(KindData& table, double x, double y, bool board) = 0;
  // `TTableObjData::GetFirstDispType`: the display type of the first display layer (0 table, also
  // without layers; 7 check box, 8 push button).
  virtual int32_t GetFirstDispType(KindData& table) = 0;
  // `TTableObjData::HasValueInputLayer`: a layer taking input comes before any check box or push button.
  virtual bool HasValueInputLayer(KindData& table) = 0;
  // --- Run-mode pointer (run/Pointerpress.cpp) ---
  // `TTableObjData::MouseDown`: a press at (x, y) of the part's own frame (`board`: the table is the shown
  // board), window pixel (wx, wy); true when an input layer takes it.
  virtual bool MouseDown(KindData& table, double x, double y, bool board, int32_t wx, int32_t wy) = 0;
  // `TTableObjData::MouseUp`: the release that ends value editing by drag.
  virtual void MouseUp(KindData& table, double x, double y, int32_t wx, int32_t wy) = 0;
  // `TTableObjData::PasteValues` with `source` named as the part whose values are dropped while it runs.
  virtual void PasteValues(KindData& table, const std::vector<std::string>& values, int32_t flag,
                           TObj* source) = 0;
  // --- Run-mode drags (run/Drag.cpp) ---
  // `TTableObjData::MouseMove`: value editing by drag at (x, y) of the part's own frame, window pixel
  // (wx, wy); true when the table took the move.
  virtual bool MouseMove(KindData& table, double x, double y, int32_t wx, int32_t wy) = 0;
  // --- Run engine: keys ---
  // `TTableObjData::KeyInput`: key `key` or character `character` (the other 0) for the selected cell,
  // selecting the cell at (x, y) of the part's own frame first when none is; `keyUp` for a key-up.
  // True when the table took it.
  virtual bool KeyInput(KindData& table, double x, double y, uint16_t key, uint16_t character,
                        ShiftState shift, bool keyUp) = 0;
  // --- Script property reads ("@Get", script/Setget.cpp) ---
  // `TTableObjData::GetScriptValue`: the table's own script value `name` ("rowatmouse", "colatmouse");
  // `found` false when the table has none of that name.
  virtual std::string GetScriptValue(KindData& table, const std::string& name, bool& found) = 0;
  // --- Panel actions (docfiles/Droppanel.cpp), property access by name (script/Setget.cpp) ---
  // `TTableObjData::SetProperty`: the property keyword `name` (any case) takes `value` on display layer
  // `layer` (-1 every layer), saved with notice; the table is marked changed. Answers the number of
  // layers changed (1 for table-wide keywords), 0 when `name` is no keyword, -1 when `layer` names no
  // layer (nothing changes then).
  virtual int32_t SetProperty(KindData& table, const std::string& name, int32_t layer,
                              const std::string& value) = 0;
  // --- Value parts and variable tables (run/Valueobj.cpp, run/Vartable.cpp) ---
  // `TTableObjData::Resize`: 1..100 columns and 1..999 rows, every cell cleared.
  virtual void Resize(KindData& table, int32_t columns, int32_t rows) = 0;
  // `TTableObjData::LoadFromText`: the cells from text lines, sized to them; a font size above 0 also
  // sets the font size, colour and name.
  virtual void LoadFromText(KindData& table, const std::string& text, int32_t fontSize, int32_t colour,
                            const std::string& fontName) = 0;
  // The button edge width of the first display layer; 10 without layers.
  virtual int32_t ButtonEdgeWidth(KindData& table) = 0;
  // SetProperty without the change notice.
  virtual int32_t SetPropertyQuietly(KindData& table, const std::string& name, int32_t layer,
                                     const std::string& value) = 0;
  // --- Inserting new parts (whiteboard/Newparts.cpp) ---
  // The create-table dialog `TAddTableObjF`, made with `parent` and its result cleared, shown modally and
  // freed: the table or graph part it made under the parent, none when cancelled.
  virtual TObj* AddTable(TObj& parent) = 0;
  // --- Part editing (whiteboard/Parteditors.cpp) ---
  // The table data editor `TTableEditF` for a table part, made for this use at `width` x `height` and
  // shown modally; its final size comes back in both.
  virtual void EditTable(TObj& part, int32_t& width, int32_t& height) = 0;
  // --- The part panel's "表の設定" (whiteboard/Krexepanel3form.cpp) ---
  // The display settings dialog `TTableConfigF` for a table part, shown modally; afterwards the part is
  // redrawn, saved with notice and the board updated, whether the dialog was confirmed or cancelled.
  virtual void ShowTableConfig(TObj& part) = 0;
  // --- The on-board input pad (whiteboard/Inputpad.cpp) ---
  // The table's current cell as (column, row); -1 where none is selected.
  virtual std::pair<int32_t, int32_t> CurrentCell(KindData& table) = 0;
  // `TTableObjData::SelectCell`: (row, column) becomes the current cell; (-1, -1) ends the selection.
  virtual void SelectCell(KindData& table, int32_t row, int32_t column) = 0;
  // `TTableObjData::GetCellText`: empty outside the grid.
  virtual std::string GetCellText(KindData& table, int32_t column, int32_t row) = 0;
  // `TTableObjData::SetCellText` and then the pad's hook `TTableObjData::PadEdited`; a cell outside the
  // grid is left alone.
  virtual void SetCellText(KindData& table, int32_t row, int32_t column, const std::string& text) = 0;
};

class NullTablesServices : public TablesServices {
 public:
  int32_t SetProperty(KindData&, const std::string&, int32_t, const std::string&) override { return 0; }
  void SetCells(KindData&, const std::vector<std::string>&, TObj*) override {}
  std::vector<std::string> DataLines(KindData&) override { return {}; }
  bool IsInputEnabled(KindData&) override { return false; }
  // --- Journal model ---
  TObj* DataSourcePart(KindData&) override { return nullptr; }
  // --- Applying journal entries ---
  bool HasPushButtonLayer(KindData&) override { return false; }
  // --- Interpreter ---
  void AnnounceCells(KindData&, TObj*) override {}
  // --- Script diagnostics ---
  int32_t ColumnCount(KindData&) override { return 0; }
  int32_t RowCount(KindData&) override { return 0; }
  // --- Script interpreter: "@d" ---
  void StoreCells(KindData&, const std::vector<std::string>&) override {}
  // --- Run engine: engine ---
  bool ExpirePressedCell(KindData&, uint32_t) override { return false; }
  // --- Run engine: events ---
  void TakeHeldPart(KindData&, bool, TObj*) override {}
  // --- Board hit tests: no layers ---
  bool HitInputLayer(KindData&, double, double, bool) override { return false; }
  int32_t GetFirstDispType(KindData&) override { return 0; }
  bool HasValueInputLayer(KindData&) override { return false; }
  // --- Run-mode pointer: no layer takes a press ---
  bool MouseDown(KindData&, double, double, bool, int32_t, int32_t) override { return false; }
  void MouseUp(KindData&, double, double, int32_t, int32_t) override {}
  void PasteValues(KindData&, const std::vector<std::string>&, int32_t, TObj*) override {}
  // --- Run-mode drags: no table takes a move ---
  bool MouseMove(KindData&, double, double, int32_t, int32_t) override { return false; }
  // --- Run engine: keys: no table takes a key ---
  bool KeyInput(KindData&, double, double, uint16_t, uint16_t, ShiftState, bool) override { return false; }
  // --- Script property reads: no table values ---
  std::string GetScriptValue(KindData&, const std::string&, bool& found) override {
    found = false;
    return {};
  }
  // --- Value parts and variable tables: no tables ---
  void Resize(KindData&, int32_t, int32_t) override {}
  void LoadFromText(KindData&, const std::string&, int32_t, int32_t, const std::string&) override {}
  int32_t ButtonEdgeWidth(KindData&) override { return 10; }
  int32_t SetPropertyQuietly(KindData&, const std::string&, int32_t, const std::string&) override {
    return 0;
  }
  // --- Inserting new parts: no table dialog; it answers cancelled ---
  TObj* AddTable(TObj&) override { return nullptr; }
  // --- Part editing: no table editor, no settings dialog; nothing changes ---
  void EditTable(TObj&, int32_t&, int32_t&) override {}
  void ShowTableConfig(TObj&) override {}
  // --- The on-board input pad: no cell selected, no cell text, nothing written ---
  std::pair<int32_t, int32_t> CurrentCell(KindData&) override { return {-1, -1}; }
  void SelectCell(KindData&, int32_t, int32_t) override {}
  std::string GetCellText(KindData&, int32_t, int32_t) override { return {}; }
  void SetCellText(KindData&, int32_t, int32_t, const std::string&) override {}
};

using TablesSlot = platform::ServiceSlot<TablesServices, NullTablesServices>;

inline TablesServices& TablesService() { return TablesSlot::Get(); }

}  // namespace quillory

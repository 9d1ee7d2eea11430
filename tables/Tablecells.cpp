// Resizing, cell edits and the change hook every change of a table part ends in, and the smaller
// services around them: values taken from a held part, row windows scrolled by the page position,
// interpolated values, chart value ranges, the value text of a page and the scripts of older push
// buttons. Each change that replaces cells reports the whole cell list from before it, which undo and
// recordings keep.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Sysvar.h"
#include "core/Numbers.h"
#include "core/Textutil.h"
#include "core/Vfile.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "run/Services.h"
#include "script/Lexer.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "tables/Tableobj.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// These two limits bind Resize only; SetChartType takes its row count from the cells and may go up
// to kMaxStoredRows.
constexpr int32_t kMaxColumns = 100;
constexpr int32_t kMaxGridRows = 999;
// The most rows the stream's row word holds.
constexpr int32_t kMaxStoredRows = 65535;

// The old cells as the edit hub takes a table's data: one line per cell.
std::string CellLines(const std::vector<std::string>& cells) {
  std::string text;
  for (const std::string& cell : cells) text.append(cell).append("\r\n");
  return text;
}

void ReportCells(TObj& part, TObj* origin, const std::vector<std::string>& old) {
  // The text needs a name of its own: OldValue is built from a view of it, so it has to live until
  // the call returns.
  const std::string lines = CellLines(old);
  JournalService().NotifyPropertyChanged(part, SysVarCode::Data, origin, OldValue(std::string_view(lines)),
                                         -1);
}

// New entries take the last old entry's value.
void FitWeights(std::vector<int32_t>& weights, int32_t count) {
  // Widths {5, 7} fitted to 4 entries become {5, 7, 7, 7}. Shrinking drops entries from the end,
  // and an empty list is filled with 0.
  const int32_t last = weights.empty() ? 0 : weights.back();
  weights.resize(static_cast<size_t>(count), last);
}

// A number format that shows no digit: its text outside quotes holds neither "0" nor "#".
bool ShowsNoDigits(const std::string& format) {
  // A blank format answers false, so it does not count as hiding the values. A "0" inside quotes
  // is plain text: a format that is nothing but a quoted "No 0" answers true.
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

// The open edit is committed first, while its row and column still fit the grid, so the old list
// reported below already holds its text. Sizes are clamped, 0 x 2000 becoming 1 x 999, and if the
// clamped size equals the present one the cells stay as they are.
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
  // A new grid has to be redrawn even when the number format shows no digit, so this is not passed
  // as a change of values only.
  Changed(&owner_, false);
  ApplyMargins();
  owner_.SetChangeFlags(owner_.changeFlags | 0x73);
}

void TTableObjData::SetCellText(int32_t row, int32_t column, const std::string& text) {
  if (row < 0 || row >= rowcount || column < 0 || column >= colcount) return;
  FitCells();
  // Cells are stored column by column: with 3 rows, row 1 of column 2 is entry 1 + 2 * 3 = 7.
  std::string& cell = cells[static_cast<size_t>(row) + static_cast<size_t>(column) * rowcount];
  if (cell == text) return;
  const std::vector<std::string> old = cells;
  cell = text;
  // The cell is already written, so SetCells gets no new values, only the list from before for the
  // report.
  SetCells(nullptr, &old, nullptr);
}

// Every cell change ends here in the same order: report, event, then Changed. Without newValues
// the caller has already written the cells, and it must pass oldValues if the report is to show
// the earlier state.
void TTableObjData::SetCells(const std::vector<std::string>* newValues,
                             const std::vector<std::string>* oldValues, TObj* origin) {
  if (editing != 0) edittext = GetCellText(editcol, editrow);
  std::vector<std::string> copy;
  // Copies the old cells just before the first write, and only when the caller brought no list. A
  // call that changes nothing therefore makes no copy.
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
      // A list of another length replaces the cells as a whole and always counts as a change; the
      // column and row counts are not adjusted here.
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
  // CommitEdit writes to editrow and editcol, so it has to run before they move, or the text would
  // land in the newly selected cell.
  CommitEdit(true);
  editrow = row;
  editcol = column;
  if (HasTableLayer()) Changed(nullptr, true);
}

// Needs a selected cell and no edit under way. The edit starts from empty text, so what is
// committed replaces the cell and is not added to it.
void TTableObjData::BeginEdit() {
  if (editing != 0 || editrow == -1 || editcol == -1) return;
  edittext.clear();
  editing = 1;
}

void TTableObjData::CommitEdit(bool apply) {
  if (editing == 0 || editrow == -1 || editcol == -1) return;
  // Cleared before SetCells runs below, which would otherwise take the edit as still open and
  // reload edittext from the cell.
  editing = 0;
  if (!apply) return;
  FitCells();
  std::vector<std::string> old;
  bool changed = false;
  // The selection may lie outside the grid, for example after it shrank; the typed text is then
  // dropped.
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

// Redraw, sharing and change flags all follow from here. With valuesOnly the early return skips
// all three, but only after a pressed button has had its step noted in pushstep.
void TTableObjData::Changed(TObj* origin, bool valuesOnly) {
  // The run engine lets a pressed calculation button go again 10 steps after this one.
  if (WhiteboardService().ShowsButtonsPressedLonger() && HasPushButtonLayer() &&
      ReadCNumber(GetCellText(0, 0)) >= 1)
    pushstep = RunService().StepCounter();
  // A lone table layer whose number format shows no digit shows no value either.
  if (valuesOnly && layers.size() == 1 && layers.front().disptype == dtTable &&
      ShowsNoDigits(layers.front().yscalefmt))
    return;
  imagedirty = 1;
  NetServices& net = NetService();
  // A change that came in through the receiving part is not queued again, or it would be sent back
  // to where it came from.
  if (!ModeFlags().player && net.IsSharingActive() && origin != net.ReceivePart())
    net.QueueChangedPart(owner_);
  owner_.SetChangeFlags(owner_.changeFlags | 0x73);
}

// A check box or push button ignores the source and merely switches between "1" and empty. Other
// tables copy the source's values when it is taken, and are emptied when that same source is let
// go.
void TTableObjData::TakeValuesFrom(bool on, TObj* source) {
  if (ModeFlags().player) return;
  const int32_t first = GetFirstDispType();
  if (first == dtCheckBox || first == dtPushButton)
    source = nullptr;
  else if (owner_.GetMouseMode() != 2 && source == nullptr)
    return;
  std::string value;
  if (on && source != nullptr) {
    linkedsource = source;
    std::vector<std::string> values;
    if (source->kind == kindTable && source->kindData)
      values = static_cast<TTableObjData&>(*source->kindData).CopyCells();
    else
      values = RunService().GetPartValueLines(*source);
    // A source without values still leaves a mark: "1".
    if (values.empty()) values.assign(1, "1");
    // Named only while PasteValues runs, so later pastes are not credited to this source.
    pastesource = source;
    PasteValues(values, true);
    pastesource = nullptr;
    return;
  }
  if (on) {
    value = "1";
    linkedsource = nullptr;
  } else if (source != linkedsource) {
    return;
  }
  // Cells that all hold the value already end the call, so repeated calls report no further
  // change.
  if (std::all_of(cells.begin(), cells.end(), [&](const std::string& cell) { return cell == value; })) return;
  PasteValues(std::vector<std::string>(cells.size(), value), false);
}

void TTableObjData::PagePositionChanged(TObj* origin) {
  for (const TableLayer& layer : layers) {
    // A rowe of 0 or less, or past the grid, means the last row. With 20 rows, rowe = 5 and rows =
    // 0, last is 4 and the window holds n = 5 rows.
    const int32_t last = layer.rowe <= 0 || layer.rowe > rowcount ? rowcount - 1 : layer.rowe - 1;
    const int32_t n = last - layer.rows + 1;
    if (n >= rowcount) continue;
    const auto firstRow = [n](double position) { return std::trunc(n * position + 0.5); };
    // Redrawing is needed only when the first row differs: with n = 5, going from 1.0 to 1.05
    // gives 5 both times, while 1.1 gives 6.
    if (firstRow(owner_.pagePos) != firstRow(renderedpagepos)) {
      Changed(origin, false);
      return;
    }
  }
}

// The index counts shown rows, not grid rows. An empty cell lies on the straight line between its
// nearest filled neighbours: with 10 at index 2 and 40 at index 5, index 3 gives 10 + 1 * 30 / 3 =
// 20. With a neighbour on one side only, its value is taken unchanged.
double TTableObjData::GetInterpolatedValue(int32_t column, int32_t index) const {
  const auto count = static_cast<int32_t>(shownrows.size());
  if (index < 0 || index >= count) return 0;
  const auto text = [&](int32_t i) { return GetCellText(column, shownrows[static_cast<size_t>(i)]); };
  if (const std::string own = text(index); !own.empty()) return ParseNumber(own);
  int32_t before = index - 1, after = index + 1;
  while (before >= 0 && text(before).empty()) --before;
  while (after < count && text(after).empty()) ++after;
  const bool hasBefore = before >= 0, hasAfter = after < count;
  if (hasBefore && hasAfter) {
    const double p = ParseNumber(text(before)), q = ParseNumber(text(after));
    return p + (index - before) * (q - p) / (after - before);
  }
  if (hasBefore) return ParseNumber(text(before));
  if (hasAfter) return ParseNumber(text(after));
  return 0;
}

void TTableObjData::SetChartType(int32_t type) {
  if (layers.size() != 1) return;
  if (cells.empty()) cells.emplace_back();
  // Fewer cells than one row make one row; the row word of the stream bounds the row count.
  if (cells.size() < static_cast<size_t>(colcount)) cells.resize(static_cast<size_t>(colcount));
  const auto rows =
      static_cast<int32_t>(std::min<size_t>(cells.size() / static_cast<size_t>(colcount), kMaxStoredRows));
  if (rows != rowcount) {
    FitWeights(rowheights, rows);
    rowcount = rows;
  }
  TableLayer& layer = layers.front();
  SetDispType(layer, type);
  if (type < dtLineChart || type > dtTimeChart) {
    layer.ymin.clear();
    layer.ymax.clear();
  } else {
    layer.xhidescale = 1;
    layer.yhidescale = 1;
    // The start values lie beyond ordinary cell values, so the first cell replaces both.
    double smallest = 1e100, largest = -1e100;
    for (const std::string& cell : cells) {
      const double v = ParseNumber(cell);
      smallest = std::min(smallest, v);
      largest = std::max(largest, v);
    }
    // Without negative values the scale runs from 0 to the largest. Otherwise it is symmetric:
    // cells from -3 to 8 give -8 to 8.
    double minimum = 0, maximum = largest;
    if (smallest < 0) {
      maximum = std::max(std::fabs(smallest), std::fabs(largest));
      minimum = -maximum;
    }
    // Cells that are all 0 would leave a scale of no height; it becomes 0 to 1.
    if (minimum == maximum) maximum = minimum + 1;
    RoundUpValueText(layer.ymin, minimum);
    RoundUpValueText(layer.ymax, maximum);
  }
  imagedirty = 1;
}

// Rounds away from zero to one leading digit: 37 becomes 40, 950 becomes 1000, 20 stays and -37
// becomes -40. The sign is put back last because the digit steps work on the absolute value, which
// is capped at 1e10.
void TTableObjData::RoundUpValueText(std::string& field, double value) {
  std::string text = DoubleText(std::min(std::fabs(value), 1e10));
  bool raised = false;
  for (size_t i = 1; i < text.size(); ++i)
    if (text[i] >= '1' && text[i] <= '9') {
      // Clearing a nonzero digit lowers the number, so the first digit has to go up by one
      // afterwards. In 0.25 that digit is the 0, which gives 1.
      text[i] = '0';
      raised = true;
    }
  if (raised) {
    if (text[0] == '9')
      text.replace(0, 1, "10");
    else if (text[0] >= '0' && text[0] <= '8')
      ++text[0];
  }
  if (value < 0) text.insert(text.begin(), '-');
  field = DoubleText(ParseNumber(text)).substr(0, kNumberField - 1);
}

namespace {

bool IsNamed(const Token& token, std::string_view lowerName) {
  // The equal lengths checked here keep the comparison below inside lowerName, which must be given
  // in lower case.
  if (token.info == nullptr || token.info->kind != TokenKind::Name || token.text.size() != lowerName.size())
    return false;
  return std::equal(token.text.begin(), token.text.end(), lowerName.begin(),
                    [](char c, char lower) { return (c >= 'A' && c <= 'Z' ? c + 32 : c) == lower; });
}

bool IsKind(const Token& token, TokenKind kind) { return token.info != nullptr && token.info->kind == kind; }

// "<name> = " of the first statement "<name> = @d;" (or "#="), the name without a leading "@@".
std::string AssignedName(const TokenList& t) {
  for (size_t i = 0; i + 3 < t.size(); ++i) {
    if (!IsKind(t[i], TokenKind::Name) || IsNamed(t[i], "@d") || !IsKind(t[i + 1], TokenKind::Assign) ||
        !IsNamed(t[i + 2], "@d") || !IsKind(t[i + 3], TokenKind::Semicolon))
      continue;
    const std::string& name = t[i].text;
    return (name.starts_with("@@") ? name.substr(2) : name) + " = ";
  }
  return {};
}

// The statements inside the braces of the first "if(@d){ ... }", written back as source.
std::string CheckedStatements(const TokenList& t) {
  for (size_t i = 0; i + 4 < t.size(); ++i) {
    if (!IsKind(t[i], TokenKind::If) || !IsKind(t[i + 1], TokenKind::OpenParen) || !IsNamed(t[i + 2], "@d") ||
        !IsKind(t[i + 3], TokenKind::CloseParen) || !IsKind(t[i + 4], TokenKind::OpenBrace))
      continue;
    std::string out;
    // The opening brace is already passed, so counting starts at 1. Inner blocks are kept, and the
    // brace that brings the count to 0 ends the text without being copied.
    int32_t depth = 1;
    for (size_t j = i + 5; j < t.size(); ++j) {
      const Token& token = t[j];
      if (IsKind(token, TokenKind::OpenBrace)) ++depth;
      if (IsKind(token, TokenKind::CloseBrace) && --depth == 0) break;
      // The constant is written back with its quotes and escapes, so that it reads as source
      // again.
      if (IsKind(token, TokenKind::StringConst))
        out += "\"" + EscapeText(token.text) + "\"";
      else if (token.text.starts_with("@@"))
        out += token.text.substr(2);
      else
        out += token.text;
    }
    return TrimmedText(out);
  }
  return {};
}

}  // namespace

std::string TTableObjData::GetValueText() const {
  enum class Mode { None, Values, Check } mode = Mode::None;
  // The first layer that fits decides; an unchecked check box is passed over and the search goes
  // on.
  for (const TableLayer& layer : layers) {
    if (layer.disptype == dtTable) {
      mode = Mode::Values;
      break;
    }
    if (layer.disptype == dtCheckBox && ParseNumber(GetCellText(0, 0)) >= 1) {
      mode = Mode::Check;
      break;
    }
  }
  if (mode == Mode::None) return {};
  TokenList tokens;
  Tokenize(owner_, tokens, nullptr, "");
  if (mode == Mode::Check) return CheckedStatements(tokens);
  std::string text = AssignedName(tokens);
  // With a script "x = @d;" the cells 1, 2 and 3 give "x = 1 , 2 , 3"; without such a statement
  // the list stands alone.
  for (size_t i = 0; i < cells.size(); ++i) text.append(i == 0 ? "" : " , ").append(cells[i]);
  return text;
}

namespace {

// The scripts older boards meant by the texts of their push buttons.
std::string ButtonScript(const std::string& text) {
  static constexpr std::pair<std::string_view, std::string_view> kScripts[] = {
      {"BA_0",
       "if(@r){@@Set(\"Card\",\"Show\");}else{@@Set(\"Card\",\"Hide\");}\r\n"
       "if(@d){@@Set(\"Card\",\"Anser\");}\r\n"},
      {"BA_1", "@@Set(\"Card\",\"Move\"!!@d);\r\n"},
      {"FL_0", "if(@d){@@Set(\"Card\",\"Step0\");}\r\n"},
      {"FL_20", "if(@d){@@Set(\"Card\",\"Step20\");}\r\n"},
      {"FL_40", "if(@d){@@Set(\"Card\",\"Step40\");}\r\n"},
      {"FL_60", "if(@d){@@Set(\"Card\",\"Step60\");}\r\n"},
      {"FL_80", "if(@d){@@Set(\"Card\",\"Step80\");}\r\n"},
      {"FL_100", "if(@d){@@Set(\"Card\",\"Step100\");}\r\n"},
  };
  if (text.empty()) return {};
  for (const auto& [label, script] : kScripts)
    if (text == label) return std::string(script);
  // Any other label, even one close to the table's, gets the message script.
  return "if(@d){@@Set(\"Message\",@t);}\r\n";
}

}  // namespace

void TTableObjData::AddButtonScript() {
  if (scriptpending == 8 && HasPushButtonLayer()) {
    if (const std::string script = ButtonScript(owner_.text); !script.empty()) {
      // The script goes in front of what the part already has, and the part is compiled again to
      // take it in.
      owner_.scriptData.script.insert(0, script);
      ScriptService().CompilePart(owner_, false);
    }
  }
  // Reset in every case, so a second call cannot insert the script twice.
  scriptpending = 0;
}

}  // namespace quillory

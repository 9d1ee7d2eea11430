// Variable tables: a dropped variable and the variables a value display reads become table parts bound
// to them both ways, each with a "Label" naming the variable; and the fixed connector of value parts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Connector.h"
#include "board/Geometry.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Textutil.h"
#include "dialogs/Services.h"
#include "journal/Services.h"
#include "parts/Textobj.h"
#include "platform/Codepage.h"
#include "run/Simmain.h"
#include "run/Valueobj.h"
#include "script/Compiler.h"
#include "tables/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

// Applies to each axis on its own, so a table holds at most 100 x 100 cells; the row product in
// MakeVariableTable also stops growing once it passes this value.
constexpr int32_t kMaxTableCells = 100;
constexpr const char* kDropMemo =
    "上下のﾄﾞﾗｯｸﾞで表の値が変化します。左右のﾄﾞﾗｯｸﾞで上下の変化量が変わります。"
    "ﾏｳｽｶｰｿﾙが枠上にある時はｷｰﾎﾞｰﾄﾞからの入力も可能です。";
constexpr const char* kInputMemo =
    "上下のﾄﾞﾗｯｸﾞで表の値が変化します。左右で変化量が変わります。ﾏｳｽｶｰｿﾙが枠上にある時はｷｰﾎﾞｰﾄﾞからの入力も可"
    "能です。";

// Division truncates toward zero: 5 gives 2 and -5 gives -2.
int32_t HalfSize(int32_t value) { return value / 2; }

// A table's settings as both kinds of variable table start them.
void SetUpTable(TObj& table, uint32_t colour, int32_t columns, int32_t rows) {
  if (!table.kindData) return;
  TablesServices& tables = TablesService();
  // The font size is written on both sides of Resize, so it holds for the final cells whatever the
  // resize does to the setting.
  tables.SetProperty(*table.kindData, "fontsize", -1, "18");
  tables.Resize(*table.kindData, columns, rows);
  tables.SetProperty(*table.kindData, "fontsize", -1, "18");
  tables.SetProperty(*table.kindData, "framelinewidth", -1, "2");
  // The mask drops the top byte and the rest goes out as decimal text: 0xFF0000FF becomes "255".
  tables.SetProperty(*table.kindData, "fontcolor", -1, std::to_string(colour & 0xFFFFFFu));
}

// The two scripts of a bound table: first the table takes the variable's value, then edits go back.
void BindTable(TObj& table, const std::string& first, const std::string& both) {
  // The second assignment replaces this text, so the part ends up keeping the two-way script
  // alone.
  table.scriptData.script = first;
  CompilePart(table, true);
  table.scriptData.script = both;
  CompilePart(table, true);
}

// The label beside a table, right edge on the table's left edge.
TObj* AddTableLabel(TObj& table, const std::string& name, int32_t size, uint32_t colour, TObj* templatePart) {
  TObj* label = TObj::CreateChild(table, "Label", kindText, -1);
  if (label == nullptr) return nullptr;
  auto* data = dynamic_cast<TTextObjData*>(label->kindData.get());
  if (data) data->LoadText("*", templatePart);
  const std::string shown = LabelOfName(name);
  label->SetObjText(shown);
  SetLabelText(*label, shown, size, colour);
  // The label is a child of the table and x is a centre, so it depends on both widths and must
  // follow the text: a label 80 wide beside a table 160 wide gets -40 - 80 = -120, which puts its
  // right edge at -80.
  label->SetX(-HalfSize(label->width) - HalfSize(table.width));
  label->anim.dragFlags = 0;
  return label;
}

// Columns or rows limited to what a table holds; products are formed wide so that no size overflows.
int32_t LimitCells(int64_t count) {
  // Clamping before the cast matters: 250 gives 100, and 0 or a negative count gives 1.
  return static_cast<int32_t>(std::clamp<int64_t>(count, 1, kMaxTableCells));
}

}  // namespace

// --- Dropping a variable ---

void TSimMainF::MakeVariableTable(const VariableDrop& drop) {
  // The form only carries the drop's values into the call and dies with this function; the table
  // belongs to the board.
  TValueObjF form;
  form.TargetParent = drop.targetParent;
  form.VariableOwner = drop.variableOwner;
  form.DropBase = drop.dropBase;
  form.DropX = drop.x;
  form.DropY = drop.y;
  form.DimCount = static_cast<int32_t>(std::min<size_t>(drop.dims.size(), INT32_MAX));
  form.Dims = drop.dims;
  form.MakeVariableTable(drop.name);
}

// Builds the script reference from the name without one leading "@". Score dropped on its own
// owner becomes "@@Score"; elsewhere, with an owner named Board, it becomes "@Board@Score". A
// missing owner also yields "@@Score".
void TValueObjF::MakeVariableTable(const std::string& name) {
  TextColor = 0;
  ResultPart = nullptr;
  if (TargetParent == nullptr) return;
  std::string r = name.empty() || name[0] != '@' ? name : name.substr(1);
  if (TargetParent == VariableOwner)
    r = "@@" + r;
  else
    r = "@" + (VariableOwner ? VariableOwner->name : std::string()) + "@" + r;

  // One dimension fills rows. With more, the first gives the columns and the product of the others
  // the rows: 3, 4, 5 makes 3 columns and 20 rows. No dimensions leave a single cell.
  int64_t columns = 1, rows = 1;
  // Raised to 0 before the cast, since a negative count would turn into a huge unsigned one.
  const auto dims = static_cast<size_t>(std::max(DimCount, 0));
  if (dims == 1 && !Dims.empty()) {
    rows = Dims[0];
  } else if (dims > 1 && !Dims.empty()) {
    columns = Dims[0];
    rows = 1;
    // Stops at the limit, so that the product cannot overflow however many dimensions there are.
    for (size_t i = 1; i < std::min(dims, Dims.size()) && rows <= kMaxTableCells; ++i)
      rows *= std::max<int64_t>(Dims[i], 0);
  }
  const int32_t c = LimitCells(columns), n = LimitCells(rows);
  // CreateVariableTable reads both sizes, so they must be set before it is called.
  CellWidth = c * 160;
  CellHeight = n * 40;

  TObj* table = CreateVariableTable(name, c, n);
  if (table == nullptr) return;
  table->SetSizeCentered(CellWidth, CellHeight, nullptr);
  // A blank name gets no label, but the table is still bound and announced.
  if (!TrimmedText(name).empty()) {
    if (TObj* label = AddTableLabel(*table, name, 20, TextColor, nullptr)) {
      label->PlaceOnAllPages();
      if (auto* data = dynamic_cast<TTextObjData*>(label->kindData.get())) data->Save(nullptr);
    }
  }
  BindTable(*table, "@d = " + r + ";\r\n", "@d = " + r + ";\r\n" + r + " = @d;\r\n");
  table->SetAlpha(192);
  EnsureValueConnector(*table, true);
  // Sent last, when the table is placed, labelled and bound, so listeners meet the finished part.
  JournalService().NotifyPartAddedOrRemoved(nullptr, table, -1, nullptr);
  DialogsService().HintEditUpdateDisplay();
}

// The caller must have checked TargetParent. A null result means there is no table to bind.
TObj* TValueObjF::CreateVariableTable(const std::string& name, int32_t columns, int32_t rows) {
  TObj* table = TObj::CreateChild(*TargetParent, name, kindTable, -1);
  if (table == nullptr || !table->kindData) return nullptr;
  SetUpTable(*table, TextColor, columns, rows);
  table->memo = kDropMemo;
  // Sized before it is placed, so that the limits below see the table's real extent.
  table->SetSizeCentered(CellWidth, CellHeight, nullptr);

  double x = DropX, y = DropY;
  TObj& parent = *TargetParent;
  if (DropBase == nullptr) {
    x = y = 0;
  } else if (DropBase == &parent) {
    // A table wider or taller than its container is centred on that axis.
    const double halfW = table->EffectiveScaleX() * table->width * 0.5;
    const double halfH = table->EffectiveScaleY() * table->height * 0.5;
    // The room left for the centre: a parent 400 wide and a table 160 wide leave 200 - 80 = 120,
    // so a drop at 150 lands at 120. Negative room must not reach std::clamp, which needs low <=
    // high.
    const double roomX = HalfSize(parent.width) - halfW, roomY = HalfSize(parent.height) - halfH;
    x = roomX < 0 ? 0 : std::clamp(x, -roomX, roomX);
    y = roomY < 0 ? 0 : std::clamp(y, -roomY, roomY);
  } else {
    DrawTransform t;
    parent.GetBoundsRect(DropBase, 1, 1, &t);
    // Both results are computed before x and y change, because each conversion needs the original
    // pair.
    const double mx = t.toLocal.X(x, y), my = t.toLocal.Y(x, y);
    x = mx;
    y = my;
  }
  table->SetX(std::isfinite(x) ? x : 0);
  // The drop's vertical axis runs opposite to the part's, so 30 becomes -30.
  table->SetY(std::isfinite(y) ? -y : 0);
  return table;
}

// --- Input tables ---

void TValueObjF::CreateInputTables(TObj& part, const std::string& v, const TokenList& tokens, double b,
                                   int32_t h) {
  if (part.parent == nullptr) return;
  std::vector<std::string> names;
  for (const Token& token : tokens) {
    if (!token.info || (token.info->kind != TokenKind::Name && token.info->kind != TokenKind::ArrayName))
      continue;
    const std::string& n = token.text;
    if (n == "@") continue;
    std::string taken;
    // Names with a path are taken relative to the part: in a part named Calc, "@x" becomes
    // "@Calc@x".
    if (n.find('@') != std::string::npos) {
      if (n[0] != '@' || n.find("@@") != std::string::npos || n == v) continue;
      taken = "@" + part.name + n;
    } else {
      if ("@@" + n == v) continue;
      taken = n;
    }
    if (std::find(names.begin(), names.end(), taken) == names.end()) names.push_back(taken);
  }
  TObj& parent = *part.parent;
  // Near edge of the next table. A part at y 100 and 40 high gives 75; a table 40 high is then
  // centred at 55, and the next edge is 75 - 40 - 5 = 30.
  int32_t y0 = WholeUnits(part.y - HalfSize(part.height) - 5.0, 0);
  TObj* templatePart = part.root ? WhiteboardService().FindTextTemplate(*part.root) : nullptr;
  JournalServices& hub = JournalService();
  for (const std::string& n : names) {
    TObj* table = TObj::CreateChild(parent, n, kindTable, -1);
    if (table == nullptr || !table->kindData) continue;
    table->memo = kInputMemo;
    SetUpTable(*table, TextColor, 1, 1);
    table->SetSizeCentered(WholeUnits(160 * b, 1), WholeUnits(40 * b, 1), nullptr);
    table->SetX(part.x);
    int64_t y = int64_t{y0} - HalfSize(table->height);
    if (&parent == part.root) y = std::max<int64_t>(y, -HalfSize(parent.height));
    table->SetY(static_cast<double>(y));
    table->SetAlpha(192);
    EnsureValueConnector(*table, true);
    y0 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{y0} - table->height - 5, INT32_MIN, INT32_MAX));
    if (TObj* label = AddTableLabel(*table, n, h, TextColor, templatePart))
      if (auto* data = dynamic_cast<TTextObjData*>(label->kindData.get())) data->Save(nullptr);
    // Plain names need the "@@" prefix in a script; collected paths already start with "@".
    const std::string r = n.find('@') == std::string::npos ? "@@" + n : n;
    BindTable(*table, "@d=" + r + ";\r\n", "@d=" + r + ";\r\n" + r + "=@d;\r\n");
    if (&parent != part.root) table->PlaceOnAllPages();
    hub.NotifyPartAddedOrRemoved(nullptr, table, -1, nullptr);
  }
}

// --- The value connector ---

void TValueObjF::EnsureValueConnector(TObj& part, bool input) {
  if (!WhiteboardService().AddsConnectorOnCalc()) return;
  if (part.connectors.empty()) {
    auto connector = std::make_unique<TConnector>();
    connector->radius = 10;
    connector->owner = &part;
    part.connectors.push_back(std::move(connector));
  }
  // An existing first connector is reused and its kind overwritten; after the block above there is
  // one to use.
  part.connectors.front()->kind = input ? ckReceive : ckRelay;
}

}  // namespace quillory

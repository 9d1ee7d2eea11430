/*
 * Converts a table part's settings and layers to and from fixed-offset byte records, gives them
 * their starting values, answers questions about them and connects the table kind to the rest of
 * the program. One visitor template per record lists the offsets, and an Encoder or a Decoder
 * passed to it sets the direction. A new part opens its picture cache, then loads its stream; the
 * default table fills grid, records and margins in that order. Other subsystems reach the data
 * through a stateless service object or the registered kind handlers, which cast the generic kind
 * data to `TTableObjData` and forward the call.
 */
#include "tables/Tableobj.h"

#include <algorithm>
#include <cstring>

#include "board/Obj.h"
#include "core/Pfile.h"
#include "core/Textutil.h"
#include "core/Vfile.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "tables/Tableconfig.h"
#include "tables/Tabledialogs.h"
#include "tables/Tablerender.h"

namespace quillory {
namespace {

// --- The records' stream forms ---

// How a fixed-width text is cut: UTF-8 texts at a UTF-8 character, CP932 texts at a CP932 character.
enum class Cut { Utf8, Cp932 };

// The longest prefix of `text` of at most `limit` bytes that ends at a character boundary.
size_t CutLength(std::string_view text, size_t limit, Cut cut) {
  // A text that fits is kept whole. Past this test `text.size()` is greater than `limit`, so the
  // UTF-8 branch may read `text[limit]`.
  if (text.size() <= limit) return text.size();
  if (cut == Cut::Utf8) {
    // Steps back while the first byte to be dropped is a continuation byte (binary 10xxxxxx),
    // since a cut there would split a character. With limit 63 and a three-byte character at 62 to
    // 64, byte 63 is a continuation byte and byte 62 is not, so 62 bytes are kept.
    size_t n = limit;
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    return n;
  }
  // CP932 has to be walked from the start: a second byte can have the same value as a first byte
  // or an ASCII character, so looking backwards from the limit can't tell where a character
  // begins.
  size_t n = 0;
  while (n < text.size()) {
    const auto c = static_cast<uint8_t>(text[n]);
    // First bytes of two-byte characters lie in 0x81..0x9F and 0xE0..0xFC; the half-width katakana
    // between those ranges take one byte.
    const size_t width = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) ? 2 : 1;
    // With limit 63 and a two-byte character at 62, 62 + 2 exceeds 63, so the walk ends and 62
    // bytes are kept.
    if (n + width > limit) break;
    n += width;
  }
  return n;
}

// Writes the fields at their offsets; padding stays 0.
struct Encoder {
  uint8_t* bytes;
  // memcpy works at any alignment of `bytes` and stores the value in the machine's own byte order.
  void Int(size_t at, int32_t v) const { std::memcpy(bytes + at, &v, 4); }
  void Float(size_t at, float v) const { std::memcpy(bytes + at, &v, 4); }
  void Byte(size_t at, uint8_t v) const { bytes[at] = v; }
  void Text(size_t at, size_t width, const std::string& text, Cut cut) const {
    // Cutting at `width - 1` leaves room for at least one zero byte: a 64-byte field holds up to
    // 63 bytes of text. The memset below writes that terminator and clears the rest of the field.
    const size_t n = CutLength(text, width - 1, cut);
    std::memcpy(bytes + at, text.data(), n);
    std::memset(bytes + at + n, 0, width - n);
  }
};

// Reads the fields at their offsets. A float field whose sign and exponent bits are all 0 was written as
// an integer by older versions.
struct Decoder {
  const uint8_t* bytes;
  void Int(size_t at, int32_t& v) const { std::memcpy(&v, bytes + at, 4); }
  void Float(size_t at, float& v) const {
    uint32_t bits = 0;
    std::memcpy(&bits, bytes + at, 4);
    // An old integer 20 is stored as 0x00000014; its top nine bits are 0, so it is converted to
    // 20.0f. A real 20.0f is 0x41A00000 and gives 0x83 here, so its bits are copied unchanged.
    // Zero comes out as 0 either way.
    if ((bits >> 23) == 0)
      v = static_cast<float>(static_cast<int32_t>(bits));
    else
      std::memcpy(&v, &bits, 4);
  }
  void Byte(size_t at, uint8_t& v) const { v = bytes[at]; }
  // The unnamed `Cut` parameter keeps the signature equal to the Encoder's, which the visitor
  // templates rely on. strnlen stops at `width - 1`, so a field without a terminator still ends
  // inside its own bytes.
  void Text(size_t at, size_t width, std::string& text, Cut) const {
    const auto* begin = reinterpret_cast<const char*>(bytes + at);
    text.assign(begin, strnlen(begin, width - 1));
  }
};

// One table of offsets serves both directions.
template <class Settings, class Codec>
void VisitSettings(Settings& s, const Codec& f) {
  // Encoding passes a const record and reads these fields; decoding passes a mutable one and the
  // Decoder's reference parameters fill them. An offset changed here therefore changes both
  // directions, and streams already stored would be read wrongly. Skipped offsets such as 78 and
  // 79 are padding.
  f.Int(0, s.version);
  f.Text(4, kNameField, s.fontname, Cut::Cp932);
  f.Int(68, s.fontcolor);
  f.Float(72, s.fontsize);
  f.Byte(76, s.bold);
  f.Byte(77, s.italic);
  f.Int(80, s.leftoff);
  f.Int(84, s.rightoff);
  f.Int(88, s.topoff);
  f.Int(92, s.bottomoff);
  f.Byte(96, s.backtype);
  f.Int(100, s.backcolor1);
  f.Int(104, s.backcolor2);
  f.Text(108, kNameField, s.backname, Cut::Utf8);
  f.Byte(172, s.framelinetype);
  f.Byte(173, s.axislinetype);
  f.Byte(174, s.hlinetype);
  f.Byte(175, s.vlinetype);
  f.Byte(176, s.sublinetype);
  f.Int(180, s.framelinecolor);
  f.Int(184, s.axislinecolor);
  f.Int(188, s.hlinecolor);
  f.Int(192, s.vlinecolor);
  f.Int(196, s.sublinecolor);
  f.Byte(200, s.framelinewidth);
  f.Byte(201, s.axislinewidth);
  f.Byte(202, s.hlinewidth);
  f.Byte(203, s.vlinewidth);
  f.Byte(204, s.sublinewidth);
  f.Byte(205, s.hsublinecount);
  f.Byte(206, s.vsublinecount);
}

template <class Layer, class Codec>
void VisitLayer(Layer& l, const Codec& f) {
  // Text fields take their full width, so each following offset must allow for it: `xtitle` starts
  // at 205 and its 64 bytes end just before `xtitlesize` at 269. The last field is at 668, within
  // the 672 bytes of the record.
  f.Int(0, l.disptype);
  f.Int(4, l.cols);
  f.Int(8, l.cole);
  f.Int(12, l.colname);
  f.Int(16, l.rows);
  f.Int(20, l.rowe);
  f.Int(24, l.selectcol);
  f.Byte(28, l.walltype);
  f.Int(32, l.wallcolor1);
  f.Int(36, l.wallcolor2);
  f.Text(40, kNameField, l.wallname, Cut::Utf8);
  f.Byte(104, l.linetype);
  f.Int(108, l.linecolors);
  f.Int(112, l.linecolore);
  f.Int(116, l.linewidth);
  f.Byte(120, l.imgtype);
  f.Int(124, l.imgcolors);
  f.Int(128, l.imgcolore);
  f.Int(132, l.imgsize);
  f.Text(136, kNameField, l.imgname, Cut::Utf8);
  f.Byte(200, l.changecolor1);
  f.Byte(201, l.changecolor2);
  f.Byte(202, l.stack);
  f.Byte(203, l.horzdisp);
  f.Byte(204, l.inputenablemode);
  f.Text(205, kNameField, l.xtitle, Cut::Utf8);
  f.Byte(269, l.xtitlesize);
  f.Text(270, kNumberField, l.xmin, Cut::Utf8);
  f.Text(302, kNumberField, l.xmax, Cut::Utf8);
  f.Text(334, kNumberField, l.xinc, Cut::Utf8);
  f.Text(366, kNameField, l.xscalefmt, Cut::Utf8);
  f.Byte(430, l.xscalealign);
  f.Byte(431, l.xdispspos);
  f.Byte(432, l.xdispepos);
  f.Byte(433, l.xdispaxispos);
  f.Byte(434, l.xinnerscale);
  f.Byte(435, l.xhidescale);
  f.Byte(436, l.xhidelattice);
  f.Text(437, kNameField, l.ytitle, Cut::Utf8);
  f.Byte(501, l.ytitlesize);
  f.Text(502, kNumberField, l.ymin, Cut::Utf8);
  f.Text(534, kNumberField, l.ymax, Cut::Utf8);
  f.Text(566, kNumberField, l.yinc, Cut::Utf8);
  f.Text(598, kNameField, l.yscalefmt, Cut::Utf8);
  f.Byte(662, l.yscalealign);
  f.Byte(663, l.ydispspos);
  f.Byte(664, l.ydispepos);
  f.Byte(665, l.ydispaxispos);
  f.Byte(666, l.yinnerscale);
  f.Byte(667, l.yhidescale);
  f.Byte(668, l.yhidelattice);
}

// The line, image and colour fields each display type starts with.
struct DispTypeStart {
  uint8_t linetype;
  int32_t linecolors, linecolore, linewidth;
  uint8_t imgtype;
  int32_t imgsize;
  uint8_t changecolor1, changecolor2;
};
// Indexed directly by `DispType`, so the rows must stay in the order of the enum, from 0 to 8. A
// new display type needs a row here and a wider range test in `SetDispType`.
constexpr DispTypeStart kDispTypeStarts[] = {
    {0, 0, 0, 2, 0, 4, 0, 0},          // table
    {1, 0, 0x0000FF, 4, 1, 10, 0, 1},  // line chart (imgsize 15 with one row)
    {1, 0, 0, 1, 1, 2, 0, 1},          // area chart
    {1, 0, 0, 1, 1, 2, 0, 1},          // bar chart
    {1, 0, 0, 1, 1, 2, 1, 0},          // pie chart
    {1, 0, 0, 4, 1, 1, 1, 0},          // XY bubble chart
    {1, 0, 0, 2, 0, 4, 0, 1},          // time chart
    {0, 0, 0, 2, 0, 4, 0, 0},          // check box
    {0, 0, 0, 2, 0, 4, 0, 0},          // push button
};

}  // namespace

// `bytes` must have room for `TableSettings::kSize` bytes. Clearing them first gives the padding a
// fixed value, so equal settings produce equal bytes.
void EncodeTableSettings(const TableSettings& settings, uint8_t* bytes) {
  std::memset(bytes, 0, TableSettings::kSize);
  VisitSettings(settings, Encoder{bytes});
}

// `bytes` must hold a full record of `TableSettings::kSize` bytes, as no length is passed to check
// against. Padding is ignored.
void DecodeTableSettings(const uint8_t* bytes, TableSettings& settings) {
  VisitSettings(settings, Decoder{bytes});
}

void EncodeTableLayer(const TableLayer& layer, uint8_t* bytes) {
  std::memset(bytes, 0, TableLayer::kSize);
  VisitLayer(layer, Encoder{bytes});
}

void DecodeTableLayer(const uint8_t* bytes, TableLayer& layer) { VisitLayer(layer, Decoder{bytes}); }

// --- TTableObjData ---

TTableObjData::TTableObjData(TObj& part) : owner_(part) {
  // Without a root or a container there is no file, and `imagecache_` stays null.
  if (TPFile* file = File()) imagecache_ = std::make_unique<TVFile>(file, StreamName('2'));
  LoadStream();
}

// Defined here because the header only forward-declares `TVFile` and `TableTextMask`, and
// destroying their unique_ptr members needs the complete types.
TTableObjData::~TTableObjData() = default;

TPFile* TTableObjData::File() const { return owner_.root ? owner_.root->container.get() : nullptr; }

std::string TTableObjData::StreamName(char suffix) const {
  return owner_.GetFullPath() + "!" + std::string(1, suffix);
}

void TTableObjData::ReopenImageCache() {
  // The old cache is destroyed before the new one is constructed; assignment alone would build the
  // new one while the old still existed. If there is no file, the part is left without a cache.
  imagecache_.reset();
  if (TPFile* file = File()) imagecache_ = std::make_unique<TVFile>(file, StreamName('2'));
}

// The grid is set here because `SetDefaults` leaves counts and cells alone. `ApplyMargins` comes
// last since it copies from the settings that `SetDefaults` has just replaced.
void TTableObjData::MakeDefaultTable() {
  colcount = 2;
  rowcount = 5;
  colwidths.assign(2, 64);
  rowheights.assign(5, 16);
  cells.assign(10, std::string());
  SetDefaults();
  ApplyMargins();
}

void TTableObjData::SetDefaults() {
  CommitEdit(false);
  settings = TableSettings{};
  layers.assign(1, TableLayer{});
  reservedint = 0;
  reservedtext.clear();
}

// A type outside the enum is still stored and still shows both scales again, but the layer keeps
// its line, image and colour fields because the start table has no row for it.
void TTableObjData::SetDispType(TableLayer& layer, int32_t type) {
  CommitEdit(true);
  layer.disptype = type;
  layer.xhidescale = 0;
  layer.yhidescale = 0;
  if (type >= dtTable && type <= dtPushButton) {
    const DispTypeStart& s = kDispTypeStarts[type];
    layer.linetype = s.linetype;
    layer.linecolors = s.linecolors;
    layer.linecolore = s.linecolore;
    layer.linewidth = s.linewidth;
    layer.imgtype = s.imgtype;
    layer.imgsize = type == dtLineChart && rowcount == 1 ? 15 : s.imgsize;
    layer.changecolor1 = s.changecolor1;
    layer.changecolor2 = s.changecolor2;
  }
  // Must follow the table lookup, whose values it overrides. A one-column line chart ends with
  // both change flags 1 and both line colours 0, where the table alone gives flags 0 and 1 and an
  // end colour of 0x0000FF.
  if ((type == dtLineChart || type == dtAreaChart || type == dtBarChart) && colcount == 1) {
    layer.changecolor1 = 1;
    if (type == dtLineChart) layer.linecolore = 0;
  }
  // Only one axis is touched: y when `horzdisp` is set, x otherwise. Bar charts set its
  // inner-scale flag, other types clear it, and the opposite axis keeps its value.
  const uint8_t inner = type == dtBarChart ? 1 : 0;
  if (layer.horzdisp != 0)
    layer.yinnerscale = inner;
  else
    layer.xinnerscale = inner;
}

void TTableObjData::ApplyMargins() {
  marginleft = settings.leftoff;
  marginright = settings.rightoff;
  margintop = settings.topoff;
  marginbottom = settings.bottomoff;
}

std::string TTableObjData::GetCellText(int32_t column, int32_t row) const {
  if (row >= rowcount) return {};
  if (column < 0) return std::to_string(row);
  // Computed in 64 bits so that a large column cannot overflow. With 5 rows, column 1 and row 3
  // give item 8. The separate test for a negative row is needed because row -1 of column 1 would
  // give item 4, the last cell of column 0.
  const int64_t item = int64_t{row} + int64_t{column} * rowcount;
  if (row < 0 || item < 0 || item >= static_cast<int64_t>(cells.size())) return {};
  return cells[static_cast<size_t>(item)];
}

bool TTableObjData::IsInputEnabled() const {
  return std::any_of(layers.begin(), layers.end(),
                     [](const TableLayer& l) { return l.inputenablemode != 0; });
}

bool TTableObjData::HasValueInputLayer() const {
  // The first layer that matches either test decides. A table with input off followed by a chart
  // with input on gives true; a check box in front of them gives false.
  for (const TableLayer& l : layers) {
    if (l.disptype == dtCheckBox || l.disptype == dtPushButton) return false;
    if (l.inputenablemode != 0) return true;
  }
  return false;
}

bool TTableObjData::HasPushButtonLayer() const {
  return std::any_of(layers.begin(), layers.end(),
                     [](const TableLayer& l) { return l.disptype == dtPushButton; });
}

bool TTableObjData::HasTableLayer() const {
  return std::any_of(layers.begin(), layers.end(), [](const TableLayer& l) { return l.disptype == dtTable; });
}

// The fallback 0 equals `dtTable`, so a part without layers reports itself as a table.
int32_t TTableObjData::GetFirstDispType() const { return layers.empty() ? 0 : layers.front().disptype; }

// A name counts only while its type field selects it: from 6 for the background and walls, from 2
// for images. A name still held under a lower type is not reported.
bool TTableObjData::UsesChildName(const std::string& name) const {
  if (settings.backtype >= 6 && settings.backname == name) return true;
  return std::any_of(layers.begin(), layers.end(), [&](const TableLayer& l) {
    return (l.walltype >= 6 && l.wallname == name) || (l.imgtype >= 2 && l.imgname == name);
  });
}

void TTableObjData::ResetTableLineTypes() {
  for (TableLayer& l : layers)
    if (l.disptype == dtTable) l.linetype = 0;
}

bool TTableObjData::FitCells() {
  // Both counts must not be negative, as the conversion would make them huge. The list is
  // column-major and changes only at its end, so this suits added or removed columns; it does not
  // rearrange cells for a new row count.
  const size_t wanted = static_cast<size_t>(colcount) * static_cast<size_t>(rowcount);
  if (cells.size() == wanted) return false;
  cells.resize(wanted);
  return true;
}

// --- The kind table and the services lower subsystems call ---

namespace {

// The cast is unchecked, so callers must pass the kind data of a table part.
TTableObjData& Table(KindData& data) { return static_cast<TTableObjData&>(data); }

class TableObjServices final : public TablesServices {
 public:
  void SetCells(KindData& table, const std::vector<std::string>& lines, TObj* sender) override {
    Table(table).SetCells(&lines, nullptr, sender);
  }
  std::vector<std::string> DataLines(KindData& table) override { return Table(table).CopyCells(); }
  bool IsInputEnabled(KindData& table) override { return Table(table).IsInputEnabled(); }
  TObj* DataSourcePart(KindData& table) override { return Table(table).linkedsource; }
  bool HasPushButtonLayer(KindData& table) override { return Table(table).HasPushButtonLayer(); }
  void AnnounceCells(KindData& table, TObj* sender) override {
    // With both lists null no cell is replaced; the call only reports a change that the caller has
    // already made, for instance through `StoreCells`.
    Table(table).SetCells(nullptr, nullptr, sender);
  }
  int32_t ColumnCount(KindData& table) override { return Table(table).colcount; }
  int32_t RowCount(KindData& table) override { return Table(table).rowcount; }
  void StoreCells(KindData& table, const std::vector<std::string>& cells) override {
    // Stores the list as given, without announcing it or fitting its length to the grid.
    Table(table).cells = cells;
  }
  bool ExpirePressedCell(KindData& table, uint32_t stepCounter) override {
    TTableObjData& t = Table(table);
    // A `pushstep` of 0 means no button is held down. For a press at step 100, step 110 is still
    // too early and step 111 releases it. The unsigned subtraction stays correct when the counter
    // wraps around.
    if (t.pushstep == 0 || stepCounter - static_cast<uint32_t>(t.pushstep) <= 10) return false;
    t.pushstep = 0;
    t.imagedirty = 1;
    return true;
  }
  void TakeHeldPart(KindData& table, bool take, TObj* held) override {
    Table(table).TakeValuesFrom(take, held);
  }
  int32_t GetFirstDispType(KindData& table) override { return Table(table).GetFirstDispType(); }
  bool HasValueInputLayer(KindData& table) override { return Table(table).HasValueInputLayer(); }
  void PasteValues(KindData& table, const std::vector<std::string>& values, int32_t flag,
                   TObj* source) override {
    TTableObjData& t = Table(table);
    // `pastesource` names the source only while the paste runs; putting the previous value back
    // lets a paste started inside another one leave the outer source intact.
    TObj* const previous = t.pastesource;
    t.pastesource = source;
    t.PasteValues(values, flag != 0);
    t.pastesource = previous;
  }
  int32_t SetProperty(KindData& table, const std::string& name, int32_t layer,
                      const std::string& value) override {
    return Table(table).SetProperty(name, layer, value, true);
  }
  bool HitInputLayer(KindData& table, double x, double y, bool board) override {
    // A point outside int32 lies on no layer.
    if (!(x > -2147483649.0 && x < 2147483648.0 && y > -2147483649.0 && y < 2147483648.0)) return false;
    // The cast drops the fraction, so the limits above lie just outside the int32 range:
    // -2147483648.5 passes and becomes -2147483648. NaN fails the comparisons and has already
    // returned false.
    return Table(table).HitInputLayer(static_cast<int32_t>(x), static_cast<int32_t>(y), board);
  }
  bool MouseDown(KindData& table, double x, double y, bool board, int32_t wx, int32_t wy) override {
    return Table(table).MouseDown(x, y, board, wx, wy);
  }
  void MouseUp(KindData& table, double x, double y, int32_t wx, int32_t wy) override {
    Table(table).MouseUp(x, y, wx, wy);
  }
  bool MouseMove(KindData& table, double x, double y, int32_t wx, int32_t wy) override {
    return Table(table).MouseMove(x, y, wx, wy);
  }
  bool KeyInput(KindData& table, double x, double y, uint16_t key, uint16_t character, ShiftState shift,
                bool keyUp) override {
    return Table(table).KeyInput(x, y, key, character, shift, keyUp);
  }
  std::string GetScriptValue(KindData& table, const std::string& name, bool& found) override {
    return Table(table).GetScriptValue(name, found);
  }
  // --- Value parts and variable tables (run/Valueobj.cpp, run/Vartable.cpp) ---
  void Resize(KindData& table, int32_t columns, int32_t rows) override {
    Table(table).Resize(columns, rows, true);
  }
  void LoadFromText(KindData& table, const std::string& text, int32_t fontSize, int32_t colour,
                    const std::string& fontName) override {
    Table(table).ImportText(text, fontSize, colour, fontName);
  }
  int32_t ButtonEdgeWidth(KindData& table) override {
    const TTableObjData& t = Table(table);
    // Without layers the width is 10; otherwise the first layer's `imgsize` is used, whatever its
    // display type.
    return t.layers.empty() ? 10 : t.layers.front().imgsize;
  }
  int32_t SetPropertyQuietly(KindData& table, const std::string& name, int32_t layer,
                             const std::string& value) override {
    return Table(table).SetProperty(name, layer, value, false);
  }
  // --- The on-board input pad (whiteboard/Inputpad.cpp) ---
  std::pair<int32_t, int32_t> CurrentCell(KindData& table) override {
    // Column first, then row, whereas `SelectCell` and `SetCellText` take the row first. Both are
    // -1 until a cell is chosen.
    return {Table(table).editcol, Table(table).editrow};
  }
  void SelectCell(KindData& table, int32_t row, int32_t column) override {
    Table(table).SelectCell(row, column);
  }
  std::string GetCellText(KindData& table, int32_t column, int32_t row) override {
    return Table(table).GetCellText(column, row);
  }
  void SetCellText(KindData& table, int32_t row, int32_t column, const std::string& text) override {
    TTableObjData& t = Table(table);
    t.SetCellText(row, column, text);
    t.PadEdited();
  }
  // The dialogs belong to the full program; the player changes nothing and makes no part.
  TObj* AddTable(TObj& parent) override { return ModeFlags().player ? nullptr : ShowAddTableDialog(parent); }
  void EditTable(TObj& part, int32_t& width, int32_t& height) override {
    if (!ModeFlags().player) ShowTableEditDialog(part, width, height);
  }
  void ShowTableConfig(TObj& part) override {
    // The kind and null tests must come before `Table(*part.kindData)`, which dereferences the
    // pointer and casts it without a check.
    if (ModeFlags().player || part.kind != kindTable || part.kindData == nullptr) return;
    ShowTableConfigDialog(part);
    FinishTableConfig(Table(*part.kindData));
  }
};

}  // namespace

TablesServices& TableServices() {
  // Built on the first call and shared by all callers; it has no fields, so nothing carries over
  // from one table to another.
  static TableObjServices services;
  return services;
}

void RegisterTableKind() {
  KindHandlers k;
  k.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<TTableObjData>(part); };
  // Check 0 is a change of more than the values.
  k.Changed = [](KindData& d, TObj* sender, int32_t check) { Table(d).Changed(sender, check != 0); };
  k.IsDrawing = [](KindData& d) { return Table(d).rendering != 0; };
  k.RefersToName = [](KindData& d, const std::string& name) { return Table(d).UsesChildName(name); };
  k.ReopenStreams = [](KindData& d) { Table(d).ReopenImageCache(); };
  // `forNet` becomes the `notify` argument of `Save`, which decides whether the edit hub hears of
  // the new stream.
  k.WriteForRecord = [](KindData& d, bool forNet) { Table(d).Save(forNet); };
  k.Reload = [](KindData& d) { Table(d).Reload(); };
  k.PageChanged = [](KindData& d, TObj* sender) { Table(d).PagePositionChanged(sender); };
  k.GetTextValue = [](KindData& d) { return Table(d).GetValueText(); };
  k.Loaded = [](KindData& d, bool) { Table(d).AddButtonScript(); };
  // A file that cannot be read has said so and loads as an empty table.
  k.LoadFile = [](KindData& d, const std::string& path, const std::string&) {
    // A font size of 0 makes the import keep the part's font settings, so the colour and the empty
    // name have no effect.
    Table(d).ImportCsv(path, 0, 0, "");
    return true;
  };
  RegisterKind(kindTable, k);
  RegisterTableDraw();
}

}  // namespace quillory

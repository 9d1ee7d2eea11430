// `TTableObjData`, the kind data of a table part: a grid of cell texts with one settings block and an
// ordered list of display layers, stored in the part's stream "<part>!0" and drawn into the cached
// pictures "<part>!1" and "<part>!2".
//
// Units: Tableobj.cpp (records, defaults, display types, queries, the kind table), Tablestream.cpp (the
// stream: saving, loading, reloading), Tablecsv.cpp (CSV and text exchange, pasting values),
// Tablecells.cpp (resizing, cell edits and the change hook).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/Objkind.h"
#include "core/Rect.h"
#include "platform/Keys.h"

namespace quillory {

class TImg;
class TObj;
class TPFile;
class TVFile;
class TableTextMask;
struct Affine;
struct DrawTransform;

// `DispType`: what a layer shows.
enum DispType : int32_t {
  dtTable = 0,
  dtLineChart = 1,
  dtAreaChart = 2,
  dtBarChart = 3,
  dtPieChart = 4,
  dtBubbleChart = 5,
  dtTimeChart = 6,
  dtCheckBox = 7,
  dtPushButton = 8,
};

// Fixed-width texts of the records hold at most this many bytes before their terminator.
inline constexpr size_t kNameField = 64;
inline constexpr size_t kNumberField = 32;

// `TableSettings`: the settings of the whole part, 208 bytes in the stream. `fontname` holds CP932 bytes
// as stored; the other texts are UTF-8.
struct TableSettings {
  static constexpr size_t kSize = 208;
  int32_t version = 0;
  std::string fontname;
  int32_t fontcolor = 0;
  float fontsize = 20.0f;
  uint8_t bold = 0, italic = 0;
  // Margin settings in bits 0..15; the stream carries the working margins in bits 16..31.
  int32_t leftoff = 0, rightoff = 0, topoff = 0, bottomoff = 0;
  uint8_t backtype = 0;
  int32_t backcolor1 = 0xFFFFFF, backcolor2 = 0;
  std::string backname;
  uint8_t framelinetype = 1, axislinetype = 1, hlinetype = 1, vlinetype = 1, sublinetype = 0;
  int32_t framelinecolor = 0, axislinecolor = 0, hlinecolor = 0, vlinecolor = 0, sublinecolor = 0;
  uint8_t framelinewidth = 2, axislinewidth = 2, hlinewidth = 2, vlinewidth = 2, sublinewidth = 0;
  uint8_t hsublinecount = 0, vsublinecount = 0;

  bool operator==(const TableSettings&) const = default;
};

// `TableLayer`: one display layer, 672 bytes in the stream. Texts are UTF-8.
struct TableLayer {
  static constexpr size_t kSize = 672;
  int32_t disptype = dtTable;
  int32_t cols = 0, cole = 0, colname = 0, rows = 0, rowe = 0, selectcol = 0;
  uint8_t walltype = 1;
  int32_t wallcolor1 = 0xFFFFFF, wallcolor2 = 0;
  std::string wallname;
  uint8_t linetype = 0;
  int32_t linecolors = 0, linecolore = 0x0000FF, linewidth = 1;
  uint8_t imgtype = 0;
  int32_t imgcolors = 0x0000FF, imgcolore = 0xFF0000, imgsize = 4;
  std::string imgname;
  uint8_t changecolor1 = 0, changecolor2 = 1, stack = 0, horzdisp = 0, inputenablemode = 1;
  std::string xtitle;
  uint8_t xtitlesize = 20;
  std::string xmin, xmax, xinc, xscalefmt;
  uint8_t xscalealign = 1, xdispspos = 0, xdispepos = 100, xdispaxispos = 0, xinnerscale = 0, xhidescale = 0,
          xhidelattice = 0;
  std::string ytitle;
  uint8_t ytitlesize = 20;
  std::string ymin, ymax, yinc, yscalefmt;
  uint8_t yscalealign = 2, ydispspos = 0, ydispepos = 100, ydispaxispos = 0, yinnerscale = 0, yhidescale = 0,
          yhidelattice = 0;

  bool operator==(const TableLayer&) const = default;
};

// The records' stream forms. Texts are cut at a character boundary so that each field keeps its
// terminator; `fontname` is stored as held, the other texts as UTF-8.
void EncodeTableSettings(const TableSettings& settings, uint8_t* bytes);
void DecodeTableSettings(const uint8_t* bytes, TableSettings& settings);
void EncodeTableLayer(const TableLayer& layer, uint8_t* bytes);
void DecodeTableLayer(const uint8_t* bytes, TableLayer& layer);

class TTableObjData final : public KindData {
 public:
  // Opens the picture cache and loads "<part>!0": a missing, empty or damaged stream gives the default
  // table.
  explicit TTableObjData(TObj& part);
  ~TTableObjData() override;
  TTableObjData(const TTableObjData&) = delete;
  TTableObjData& operator=(const TTableObjData&) = delete;

  // --- Records and queries (Tableobj.cpp) ---
  // Drops a pending edit, makes the settings and one table layer their defaults.
  void SetDefaults();
  // A layer's display type with the line, image and colour fields that type starts with.
  void SetDispType(TableLayer& layer, int32_t type);
  // The working margins from the margin settings.
  void ApplyMargins();
  // The text of a cell: the row number for a negative column, empty outside the grid or the cell list.
  std::string GetCellText(int32_t column, int32_t row) const;
  // After the part's streams moved with a rename.
  void ReopenImageCache();
  bool IsInputEnabled() const;
  // A layer taking value input comes before any check box or push button.
  bool HasValueInputLayer() const;
  bool HasPushButtonLayer() const;
  bool HasTableLayer() const;
  int32_t GetFirstDispType() const;
  // The background, a wall or an image of the part is the child part `name`.
  bool UsesChildName(const std::string& name) const;
  // Every table layer's `linetype` back to 0 (a CSV file opened as a new table).
  void ResetTableLineTypes();
  TObj& Owner() const { return owner_; }

  // --- The stream (Tablestream.cpp) ---
  // Writes "<part>!0" when its bytes change; with `notify` the edit hub learns of the new stream.
  void Save(bool notify);
  // Reads "<part>!0" again after undo, a recording or a peer replaced it; a damaged stream leaves the
  // part as it was and says so in the message window. True when the stream was taken.
  bool Reload();

  // --- Text exchange (Tablecsv.cpp) ---
  // `source` is a file name, or "*" and the CSV text; `fontsize` 0 keeps the font settings.
  void ImportCsv(const std::string& source, int32_t fontsize, int32_t fontcolor, const std::string& fontname);
  void ImportText(const std::string& text, int32_t fontsize, int32_t fontcolor, const std::string& fontname);
  // The table as CSV text, also written to `fileName` when it is not empty.
  std::string ExportCsv(const std::string& fileName);
  // Values into the cells in list order (the list replaced when the counts differ).
  void PasteValues(const std::vector<std::string>& values, bool force);
  std::vector<std::string> CopyCells() const { return cells; }
  // Row by row from items in which a lone CR ends a row.
  void LoadRows(const std::vector<std::string>& items, int32_t newRowCount);

  // --- Cells and the change hook (Tablecells.cpp) ---
  void Resize(int32_t columns, int32_t rows, bool notify);
  void SetCellText(int32_t row, int32_t column, const std::string& text);
  // Replaces the cells by `newValues`, or announces a change the caller made (`oldValues`: before it).
  void SetCells(const std::vector<std::string>* newValues, const std::vector<std::string>* oldValues,
                TObj* origin);
  void SelectCell(int32_t row, int32_t column);
  void BeginEdit();
  void CommitEdit(bool apply);
  // What every change ends in: the cached picture is out of date, sharing and the change flags learn of it.
  // A push button going down is noted for the run engine's longer button display.
  void Changed(TObj* origin, bool valuesOnly);
  // A press (`on`) or release of the pointer holding `source` (none: the bare pointer) over a table in
  // mouse mode 2: a source's values, or "1" and then empty cells.
  void TakeValuesFrom(bool on, TObj* source);
  // After the object model applied a new page position: a row window that scrolls with the page
  // position is drawn again when it moved.
  void PagePositionChanged(TObj* origin);
  // The number in `column` at `shownrows`[index], interpolated linearly over the empty cells around it.
  double GetInterpolatedValue(int32_t column, int32_t index) const;
  // The only layer becomes a chart of `type` with a value range that holds every cell (the data editor's
  // chart buttons). Does nothing unless the part has exactly one layer.
  void SetChartType(int32_t type);
  // `value` rounded away from 0 to one significant digit, as text that fits a number field.
  static void RoundUpValueText(std::string& field, double value);
  // The values as one line for a page text: "<variable> = a , b , ..." for a table, the check box's
  // script for a checked check box; empty otherwise.
  std::string GetValueText() const;
  // After the part was loaded from an older stream: a push button gets the script its text stands for.
  // Acts once per load.
  void AddButtonScript();
  // Row indices of the rows the input layer shows, built at each press.
  std::vector<int32_t> shownrows;

  // --- Properties by name (Tableprops.cpp) ---
  // `SetProperty`'s result when a layer keyword names a layer the part does not have.
  static constexpr int32_t kNoSuchLayer = -1;
  // Sets what the keyword `name` (any mix of ASCII cases) names from `value`: a settings field, a count,
  // or a field of layer `layer` (-1: every layer). Then saves (`notify` as for Save) and reports the
  // change. Returns 0 when `name` is no keyword (nothing changes), 1 for settings and count keywords,
  // the number of layers addressed for layer keywords, or kNoSuchLayer when `layer` names no layer (the
  // part and its stream are left unchanged).
  int32_t SetProperty(const std::string& name, int32_t layer, const std::string& value, bool notify);

  // --- Rendering (Tablerender.cpp, Tabledisplay.cpp, Tablebuttons.cpp) ---
  // The shown rows a display is handed: none means rows firstrow + k.
  using ShownRows = std::vector<int32_t>;
  // Renders the part into `image` (none: a transparent image of the part's size) and stores it in
  // "<part>!1" and "<part>!2". An error of the layer pass becomes run-time error 4 of the part and an
  // all-grey picture. Costs the layer pass and one JPEG encode.
  void RenderImage(TImg* image);
  // The layer pass into `image`; throws TableRenderError (Tablerender.h) on a fault of the part's data.
  void RenderLayers(TImg& image);
  // Draws the cached picture (rendering first when out of date) into `clip` of `target` through `t`.
  void Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t opacity);
  // Before a document save: renders when out of date and empties "<part>!2".
  void PrepareForSave();
  // The text mask at twice the image's size, made on first use; lent to the displays.
  TableTextMask& GetMaskBitmap();

  // Shared drawing operations. Areas are in the image's placement coordinates unless noted.
  void DrawBackground(TImg& image, const TableSettings& s);
  // `state`: -1 every display but the push button, 0 up, 1 pressed.
  void DrawWall(TImg& image, const TableLayer& layer, int32_t left, int32_t top, int32_t right,
                int32_t bottom, int32_t state);
  // A horizontal or vertical line in pixel coordinates, written unblended.
  static void DrawStyledLine(TImg& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                             int32_t linetype, uint32_t colour);
  // Opaque colour `index` of `count` on the hue ramp from c1 to c2.
  static uint32_t GradientColor(int32_t c1, int32_t c2, int32_t index, int32_t count);
  uint32_t LineColor(const TableLayer& layer, int32_t series, int32_t item) const;
  uint32_t FillColor(const TableLayer& layer, int32_t series, int32_t item) const;
  double ImagePage(const TableLayer& layer, const TObj& child, int32_t series, int32_t item) const;
  void DrawPartStretched(TObj& child, TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         double page);
  // Pixel coordinates; `even` widens odd sizes by one.
  void DrawPartInRect(TObj& child, TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      double page, bool even);
  double GetCellValue(int32_t column, int32_t row) const;
  // The owner's first child called `name`; none when there is none.
  TObj* ChildNamed(const std::string& name) const;

  // The displays: the layer area, the settings, the layer, the shown rows and their number.
  void DrawTable(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 const TableSettings& s, const TableLayer& layer, const ShownRows* rows, int32_t count);
  void DrawCheckBox(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    const TableSettings& s, const TableLayer& layer, const ShownRows* rows, int32_t count);
  void DrawPushButton(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      const TableSettings& s, const TableLayer& layer, const ShownRows* rows, int32_t count);

  // --- Charts (Chart*.cpp) ---
  // The shown rows and columns and the category and value scales of an axis chart layer; `width` and
  // `height` (the plot's) set the number of automatic steps. Reads `horizontal`. (Chartscale.cpp)
  void ComputeScales(const TableSettings& s, const TableLayer& layer, int32_t width, int32_t height);
  // Lattice, labels, ticks, axis lines, titles and frame around the plot rectangle (placement
  // coordinates); `shown` rows, listed in `rows` or none for firstrow + k. Sets `catpixels`, grows
  // `drawnrect` and returns the data rectangle in placement coordinates. (Chartaxes.cpp)
  TRect DrawAxes(TImg& image, const TableSettings& s, const TableLayer& layer, int32_t left, int32_t top,
                 int32_t right, int32_t bottom, int32_t shown, const ShownRows* rows);
  // One series' line with dots at its points; `points` are image pixels in pairs, category coordinate
  // first; whether any pixel took another value. (Chartseries.cpp)
  bool DrawSeriesLine(TImg& image, const std::vector<int32_t>& points, const TableLayer& layer,
                      int32_t series);
  // The axis charts: the part area in placement coordinates, the settings, the layer and the shown rows.
  // (Chartline.cpp, Chartbar.cpp, Charttime.cpp)
  void DrawLineChart(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     const TableSettings& s, const TableLayer& layer, const ShownRows* rows, int32_t count);
  void DrawAreaChart(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     const TableSettings& s, const TableLayer& layer, const ShownRows* rows, int32_t count);
  void DrawBarChart(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    const TableSettings& s, const TableLayer& layer, const ShownRows* rows, int32_t count);
  void DrawTimeChart(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     const TableSettings& s, const TableLayer& layer, const ShownRows* rows, int32_t count);
  void DrawPieChart(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    const TableSettings& s, const TableLayer& layer, const ShownRows* rows, int32_t count);
  void DrawBubbleChart(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                       const TableSettings& s, const TableLayer& layer, const ShownRows* rows, int32_t count);
  // Steps of the line, area and bar charts; point and base lists as for DrawSeriesLine, `firstBase`
  // none when the base list is empty.
  void DrawMarkers(TImg& image, const std::vector<int32_t>& points, const TableLayer& layer, int32_t series);
  void FillArea(TImg& image, const std::vector<int32_t>& points, const std::vector<int32_t>& bases,
                const TableLayer& layer, int32_t series, std::optional<int32_t> firstBase);
  // Between one segment (x1, y1)-(x2, y2) of the value line and its base b1-b2, in image pixels; a
  // pattern pixel 0 takes `colour`.
  void FillAreaSegment(TImg& image, const TImg* pattern, uint32_t colour, int32_t x1, int32_t y1, int32_t x2,
                       int32_t y2, int32_t b1, int32_t b2) const;
  void FillBars(TImg& image, const std::vector<int32_t>& points, const std::vector<int32_t>& bases,
                const TableLayer& layer, int32_t series, std::optional<int32_t> firstBase);
  void OutlineBars(TImg& image, const std::vector<int32_t>& points, const std::vector<int32_t>& bases,
                   const TableLayer& layer, int32_t series);
  // Working fields of the axis charts: the scales of the layer being drawn.
  double catmin = 0, catmax = 1, catstep = 1, valmin = 0, valmax = 1, valstep = 1, catpixels = 0;

  // --- Pie, bubble, input (Chartpie.cpp, Chartbubble.cpp, Tableinput.cpp) ---
  // One slice boundary of a pie ring: its inner and outer point in pixel coordinates.
  struct PieBoundary {
    int32_t x1, y1, x2, y2;
  };
  // A point or a size in pixel coordinates.
  struct PixelPair {
    int32_t x, y;
  };
  // The slices of ring `ring` between the radii ri and ro around (cx, cy). Tiles larger than the memory
  // budget throw std::bad_alloc before anything is drawn.
  void FillPieRing(TImg& image, const std::vector<PieBoundary>& boundaries, const TableLayer& layer,
                   int32_t ring, int32_t cx, int32_t cy, int32_t ri, int32_t ro);
  void DrawPieEdges(TImg& image, const std::vector<PieBoundary>& boundaries, const TableLayer& layer);
  void DrawRing(TImg& image, int32_t cx, int32_t cy, int32_t radius, const TableLayer& layer);
  // The bubble chart's x scale into catmin..catmax, catstep and its y scale into valmin..valmax,
  // valstep for a plot of width x height pixels. Throws TableRenderError on a non-finite scale.
  void ComputeXYScales(const TableSettings& s, const TableLayer& layer, int32_t width, int32_t height);
  void DrawBubbles(TImg& image, const std::vector<PixelPair>& points, const std::vector<PixelPair>& sizes,
                   const TableLayer& layer);
  // The rows from `rows` to `rowe` - 1 that `layer` shows, scrolled by the owner's page position.
  void RowWindow(const TableLayer& layer, int32_t& first, int32_t& last) const;

  // Run-mode input. x and y are part-local (origin at the part's centre, y downwards); wx and wy the
  // pointer's board-window position. None of them fails: a point off every input layer, a degenerate
  // layer or a value that is not finite selects nothing and changes nothing.
  bool HitInputLayer(int32_t x, int32_t y, bool force);
  bool MouseDown(double x, double y, bool force, int32_t wx, int32_t wy);
  bool MouseMove(double x, double y, int32_t wx, int32_t wy);
  bool MouseUp(double x, double y, int32_t wx, int32_t wy);
  // `key` a virtual-key code or 0, `character` a UTF-16 unit or 0; `query` asks without acting.
  bool KeyInput(double x, double y, uint16_t key, uint16_t character, ShiftState shift, bool query);
  // "rowatmouse" and "colatmouse" (any case); `found` false for every other name.
  std::string GetScriptValue(const std::string& name, bool& found);
  // The input cell's row (`wantRow`) or column under the current pointer; -1 off every input layer.
  int32_t GetCellAtPointer(bool wantRow);
  // The input pad wrote a cell.
  void PadEdited() {}

  // Run-time input fields, never stored.
  uint8_t pressed = 0, dragging = 0;
  // The input layer as an index into `layers` (-1: none), so that replacing the layers never leaves it
  // pointing at a freed one.
  int32_t inputlayer = -1;
  TRect inputrect;
  int32_t lastpointx = 0, lastpointy = 0;
  int32_t anchorx = 0, anchory = 0;
  uint32_t presstick = 0;
  double anchorvalue = 0;
  double dragxmin = 0, dragxmax = 0, dragymin = 0, dragymax = 0;
  double dragangle = 0;
  int32_t pieedge = 0;

  // Steps of the layer pass and of drawing, for the displays.
  // The row and column window, the selection and name columns of `layer`.
  void SetLayerWindow(const TableLayer& layer);
  void DrawLayer(TImg& image, const TRect& area, const TableLayer& layer);
  // Adds the area to `drawnrect`.
  void AddDrawnRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The raw cache drawn 1:1, read row by row.
  void DrawRawRows(TImg& target, const TRect& clip, const Affine& m, int32_t opacity);
  // The raw cache is complete, or "<part>!1" is small enough to be a picture of the part's size.
  bool KeptLookFits() const;

  // Working fields of the layer pass, written for each layer before it is drawn.
  uint8_t colorbyrow = 0, colorbyseries = 0, horizontal = 0;
  int32_t firstrow = 0, lastrow = 0, selcolumn = -1, firstcol = 0, lastcol = 0, namecolumn = -1;
  TRect drawnrect;
  std::unique_ptr<TableTextMask> maskbitmap;

  // --- Fields ---
  int32_t marginleft = 0, marginright = 0, margintop = 0, marginbottom = 0;
  uint8_t editing = 0;
  std::string edittext;
  double renderedpagepos = -1.0;
  TObj* linkedsource = nullptr;
  TObj* pastesource = nullptr;
  uint8_t imagedirty = 0;
  uint8_t rendering = 0;
  int32_t colcount = 0, rowcount = 0;
  int32_t editrow = -1, editcol = -1;
  // Column-major: the cell of row r, column c is item r + c x rowcount; the list may be shorter or longer.
  std::vector<std::string> cells;
  std::vector<int32_t> colwidths, rowheights;
  TableSettings settings;
  int32_t reservedint = 0;
  std::string reservedtext;
  std::vector<TableLayer> layers;
  int32_t scriptpending = 0;
  int32_t pushstep = 0;
  uint8_t reservedbyte = 0;

 private:
  TPFile* File() const;
  std::string StreamName(char suffix) const;
  // Fits the cell list to colcount x rowcount; true when items were added or removed.
  bool FitCells();
  // The default table: 2 x 5 empty cells, widths 64, heights 16, default records.
  void MakeDefaultTable();
  // Loads "<part>!0" when the part is created; the default table when it is missing or damaged.
  void LoadStream();
  // The stream form of the data; sets `version` and masks `fontcolor` and the margins as every save does.
  std::vector<uint8_t> EncodeStream();
  void ImportLines(const std::vector<std::string>& lines, bool textRules, int32_t fontsize, int32_t fontcolor,
                   const std::string& fontname);

  TObj& owner_;
  std::unique_ptr<TVFile> imagecache_;
};

// One line of CSV (or, with `textRules`, of the looser text import) as field items followed by one
// row-end item (a lone CR); `fields` receives the line's field count.
std::vector<std::string> ParseCsvLine(std::string_view line, bool textRules, int32_t& fields);

// Registers kind 12 in the kind table.
void RegisterTableKind();
// The table kind's draw routine, pre-save render and outdated-look render (called by RegisterTableKind).
void RegisterTableDraw();
class TablesServices;
// What lower subsystems ask of table parts, answered by their kind data.
TablesServices& TableServices();

}  // namespace quillory

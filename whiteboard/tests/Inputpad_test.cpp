// The on-board input pad: its two layouts, the key pitch from the tool bar, narrow views, where it opens
// beside its table, which key a press hits, what each key does to the cell, closing, the hand-over to
// another table when the page changes, the player, and its pixels drawn with hand-built text masks.
#include <gtest/gtest.h>

#include <QPointF>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/Kinddata.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Rect.h"
#include "platform/Serviceslot.h"
#include "shell/Boardview.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Fakes.h"

namespace quillory::inputpad_test {
namespace {

constexpr int32_t kBoardWidth = 800;
constexpr int32_t kBoardHeight = 600;
// Opaque 0xAARRGGBB values: the pad's ground, a key that is up and a key that is held down.
constexpr uint32_t kGrey = 0xFF808080, kWhite = 0xFFFFFFFF, kDark = 0xFF404040;

// The board window: labels are a 2 x 1 mask (full ink, then half ink) and every request is recorded;
// the page's input table is `pageTable`.
class PadShell final : public testing::FakeShell {
 public:
  TextMask RenderTextMask(const std::string& text, int32_t height) override {
    masks.emplace_back(text, height);
    // The ink sits in the top byte as alpha. The unsigned literals matter, since 254 shifted by 24
    // does not fit a signed int.
    return {{254u << 24, 127u << 24}, 2, 1};
  }
  TObj* FindInputTableAt(TObj* part, double, double) override {
    // A null part marks the pad's search for a table to take over. Each call overwrites the flag,
    // so it tells about the latest one.
    handOverAsked = part == nullptr;
    return pageTable;
  }
  std::vector<std::pair<std::string, int32_t>> masks;
  TObj* pageTable = nullptr;
  bool handOverAsked = false;
};

// The tables: cells by (column, row), the current cell and the selections made.
class PadTables final : public NullTablesServices {
 public:
  // State of one fake table. A current cell of (-1, -1) stands for no cell, and the pad also
  // selects that pair to end a selection.
  struct Table {
    std::map<std::pair<int32_t, int32_t>, std::string> cells;
    std::pair<int32_t, int32_t> current{-1, -1};
    std::vector<std::pair<int32_t, int32_t>> selections;  // (column, row)
    bool input = true;
    int32_t firstDispType = 0;
  };
  PadTables() : installed_(this) {}
  std::pair<int32_t, int32_t> CurrentCell(KindData& t) override { return tables[&t].current; }
  // The service passes row before column here and in SetCellText, but column before row in
  // GetCellText. The pairs stored are (column, row) throughout, so the arguments swap places.
  void SelectCell(KindData& t, int32_t row, int32_t column) override {
    tables[&t].current = {column, row};
    tables[&t].selections.emplace_back(column, row);
  }
  std::string GetCellText(KindData& t, int32_t column, int32_t row) override {
    // Indexing adds an empty text for a cell not seen before, so reading an unknown cell gives "".
    return tables[&t].cells[{column, row}];
  }
  void SetCellText(KindData& t, int32_t row, int32_t column, const std::string& text) override {
    tables[&t].cells[{column, row}] = text;
  }
  bool IsInputEnabled(KindData& t) override { return tables[&t].input; }
  int32_t GetFirstDispType(KindData& t) override { return tables[&t].firstDispType; }

  // Keyed by the address of the part's data. An entry appears with default values on first access,
  // and it outlives its part until NewBoard clears the map.
  std::map<KindData*, Table> tables;

 private:
  platform::ScopedService<TablesSlot, TablesServices> installed_;
};

// Fixture with one engine on a board of known size, where client and board pixels match and the
// tool bar gives a pitch of 60. The tests place tables, press keys by index and read back cells,
// rectangles and pixels.
class InputPadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flags are reached through a global accessor, so they are reset here as well as in
    // TearDown. A player flag left on would keep the pad from closing.
    ModeFlags() = BoardModeFlags{};
    NewBoard(kBoardWidth);
    // A bar along the top with 50-pixel buttons: the pitch is 60.
    SetButtons({0, 0, 50, 50}, {50, 0, 100, 50});
    dm.ApplyToolGrid();
  }
  void TearDown() override {
    ViewTransform() = BoardViewTransform{};
    ModeFlags() = BoardModeFlags{};
  }

  // An empty board of `width` x kBoardHeight whose page's top-left corner is at client (0, 0); the pad
  // closed first.
  void NewBoard(int32_t width) {
    // This has to come before the old root is replaced: an open pad points to a table of that
    // root, and closing it ends that table's selection.
    dm.CloseInputPad();
    // A new part could get the address of a freed one and would then inherit its cells and
    // selections.
    tables.tables.clear();
    root = TObj::CreateRoot("Board", kindShell);
    root->width = width;
    root->height = kBoardHeight;
    dm.Container = root.get();
    dm.Board = TImg::CreateInRect(0, 0, width, kBoardHeight);
    ViewTransform() = BoardViewTransform{};
    // Board coordinates have their origin in the middle, so half the size is taken off: for 800 x
    // 600 the offsets are -400 and -300.
    ViewTransform().offsetX = -width / 2;
    ViewTransform().offsetY = -kBoardHeight / 2;
  }
  void SetButtons(TRect first, TRect second) {
    dm.ButtonRects[0] = first;
    dm.ButtonRects[1] = second;
  }
  // A table part of w x h client pixels with its top-left corner at client (left, top), its current
  // cell (1, 2).
  TObj& AddTable(const std::string& name, int32_t left, int32_t top, int32_t w, int32_t h) {
    TObj* part = TObj::CreateChild(*root, name, kindTable, -1);
    part->kindData = std::make_unique<KindData>();
    part->width = w;
    part->height = h;
    // Parts are placed by their centre, from the middle of the board and with y pointing up. For a
    // table of 200 x 80 at (100, 100) on the 800 x 600 board, x is 100 + 100 - 400 = -200 and y is
    // 300 - 140 = 160.
    part->x = left + w / 2.0 - root->width / 2.0;
    part->y = kBoardHeight / 2.0 - (top + h / 2.0);
    part->StoreX(false, nullptr);
    part->StoreY(false, nullptr);
    // The same cell that Cell() reads, so typed text shows up there unless a test moves the
    // current cell.
    Data(*part).current = {1, 2};
    return *part;
  }
  PadTables::Table& Data(TObj& part) { return tables.tables[part.kindData.get()]; }
  std::string& Cell(TObj& part) { return Data(part).cells[{1, 2}]; }

  // Without a pad the result is an empty rectangle, which lets a test compare places without a
  // null check.
  TRect Place() const { return dm.InputPadImage ? dm.InputPadImage->placeRect() : TRect{}; }
  // The client point at the centre of key `index` of a pad of `columns` x `rows` keys.
  QPointF KeyCentre(int32_t index, int32_t columns, int32_t rows) const {
    // Worked out from the pad's present place, so it also holds for a pad that was scaled down or
    // dragged. Key 6 of a 180 x 240 numeric pad lies in column 0, row 2, and its centre is 30
    // right and 150 down from the corner.
    const TRect p = Place();
    return {p.left + (index % columns + 0.5) * p.Width() / columns,
            p.top + (index / columns + 0.5) * p.Height() / rows};
  }
  // A full click. The release leaves the pad open and keeps PadKey, so several calls in a row type
  // one text.
  void PressKey(int32_t index, int32_t columns, int32_t rows) {
    const QPointF at = KeyCentre(index, columns, rows);
    dm.InputPadPress(static_cast<int32_t>(at.x()), static_cast<int32_t>(at.y()));
    dm.InputPadRelease();
  }
  // The pad's pixel at pad point (x, y).
  uint32_t PadPixel(int32_t x, int32_t y) const { return dm.InputPadImage->Row(y)[x]; }

  // Members are destroyed in reverse order: the root and the engine go first, while the table
  // service and the shell they may call still exist.
  PadShell shell;
  PadTables tables;
  TKRExeDM dm;
  std::unique_ptr<TObj> root;
};

constexpr int32_t kNumericKeys[] = {7, 8, 9, 4, 5, 6, 1, 2, 3};

// --- Layouts ---

TEST_F(InputPadTest, EachKeyOfBothLayoutsTypesItsText) {
  // The last key gives "-" because the table's cell is empty; after a digit the same key gives a
  // point.
  const std::vector<std::string> numeric = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "≪", "0", "-"};
  // Eleven keys to a row, five rows. Key 10 is therefore the right end of the top row and key 54
  // the last key of the pad.
  const std::vector<std::string> kana = {
      "ゃ", "わ", "ら", "や",     "ま", "は", "な", "た", "さ", "か", "あ", "ゅ", "を", "り",
      "ゆ", "み", "ひ", "に",     "ち", "し", "き", "い", "ょ", "ん", "る", "よ", "む", "ふ",
      "ぬ", "つ", "す", "く",     "う", "っ", "ー", "れ", "〝", "め", "へ", "ね", "て", "せ",
      "け", "え", "≪",  "\u3000", "ろ", "°",  "も", "ほ", "の", "と", "そ", "こ", "お"};
  TObj& table = AddTable("T", 100, 100, 200, 80);
  // Negative codes open a pad, -1 the numeric and -2 the kana one; codes from 0 up ask for the
  // text of a key.
  for (const auto& [code, texts] : {std::pair{-1, numeric}, std::pair{-2, kana}}) {
    // The pad of the previous round must go first, since an open pad ignores a request for the
    // other layout.
    dm.CloseInputPad();
    EXPECT_EQ(dm.InputPadText(table, code), "") << code;
    EXPECT_EQ(dm.InputPadMode, code == -1 ? 3 : 4);
    for (size_t i = 0; i < texts.size(); ++i)
      EXPECT_EQ(dm.InputPadText(table, static_cast<int32_t>(i)), texts[i]) << code << " key " << i;
    // The first index past the end is answered with an empty text.
    EXPECT_EQ(dm.InputPadText(table, static_cast<int32_t>(texts.size())), "") << "no key";
  }
}

TEST_F(InputPadTest, LabelsAreMaskedAtEightTenthsOfThePitch) {
  TObj& table = AddTable("T", 100, 100, 200, 80);
  dm.InputPadText(table, -1);
  // The pitch is 60, and 8/10 of it is 48. The labels use full-width digits although the keys type
  // plain ones, and they are requested once each, in key order.
  const std::vector<std::pair<std::string, int32_t>> labels = {
      {"７", 48}, {"８", 48}, {"９", 48}, {"４", 48}, {"５", 48}, {"６", 48},
      {"１", 48}, {"２", 48}, {"３", 48}, {"≪", 48},  {"０", 48}, {" -.", 48}};
  EXPECT_EQ(shell.masks, labels);
}

// --- Pitch and narrow views ---

TEST_F(InputPadTest, ThePitchFollowsTheToolButtonsAndANarrowViewScalesThePadDown) {
  struct Case {
    const char* what;
    TRect first, second;
    int32_t boardWidth;
    int32_t code;
    int32_t width, height;
  };
  // The pitch is 6/5 of the button's size along the bar: 50 gives 60 and a pad of 3 x 60 by 4 x
  // 60, 30 gives 36. The lower limit of 10 gives 12, hence 36 x 48. The kana pad needs 11 x 60 =
  // 660; in a view of 400 its height shrinks in proportion, 300 x 400 / 660 = 181.8, rounded to
  // 182.
  const Case cases[] = {
      {"bar across: the width", {0, 0, 50, 40}, {50, 0, 100, 40}, 800, -1, 180, 240},
      {"bar down: the height", {0, 0, 40, 30}, {0, 30, 40, 60}, 800, -1, 108, 144},
      {"below 10 counts as 10", {0, 0, 8, 8}, {8, 0, 16, 8}, 800, -1, 36, 48},
      {"no bar counts as 10", {}, {}, 800, -1, 36, 48},
      {"kana pad", {0, 0, 50, 50}, {50, 0, 100, 50}, 800, -2, 660, 300},
      {"kana pad exactly as wide as the view", {0, 0, 50, 50}, {50, 0, 100, 50}, 660, -2, 660, 300},
      {"kana pad in a narrow view", {0, 0, 50, 50}, {50, 0, 100, 50}, 400, -2, 400, 182},
  };
  for (const Case& c : cases) {
    NewBoard(c.boardWidth);
    SetButtons(c.first, c.second);
    TObj& table = AddTable("T", 10, 10, 40, 200);
    dm.InputPadText(table, c.code);
    // Stops the test here, because the size checks below dereference the image.
    ASSERT_TRUE(dm.InputPadImage) << c.what;
    EXPECT_EQ(dm.InputPadImage->width(), c.width) << c.what;
    EXPECT_EQ(dm.InputPadImage->height(), c.height) << c.what;
  }
}

TEST_F(InputPadTest, AScaledDownPadStillHitsEveryKey) {
  // On 400 pixels a key is about 36.4 pixels wide, so key borders fall between whole pixels and a
  // hit test with a rounded pitch could drift to a neighbour.
  NewBoard(400);
  TObj& table = AddTable("T", 10, 10, 40, 200);
  dm.InputPadText(table, -2);
  for (int32_t i = 0; i < 55; ++i) {
    // The erasing key leaves an empty cell empty, so this check could not tell a hit from a miss.
    if (i == 44) continue;  // "≪"
    Cell(table) = "";
    // Puts the pad back into its state just after opening, with no key pressed yet.
    dm.PadKey = -1;
    PressKey(i, 11, 5);
    EXPECT_EQ(Cell(table).empty(), i == 36 || i == 47) << i;  // voicing an empty cell adds nothing
  }
  Cell(table) = "";
  // Any key index from 0 up counts as an earlier press, so the three texts are appended. The keys
  // are the top right, top left and bottom right corners.
  dm.PadKey = 3;
  PressKey(10, 11, 5);
  PressKey(0, 11, 5);
  PressKey(54, 11, 5);
  EXPECT_EQ(Cell(table), "あゃお");
}

// --- Placements ---

TEST_F(InputPadTest, ThePadOpensBesideItsTableInsideTheView) {
  struct Case {
    const char* what;
    TRect table;
    TRect pad;  // the numeric pad, 180 x 240, pitch 60
  };
  // A wide table gets the pad at left + 60, below if it fits: 180 + 240 = 420. With the table's
  // bottom at 450 it would reach 690, so it goes above, 400 - 240 = 160. If both fail, it ends at
  // the view's bottom, 600 - 240 = 360. Tall tables follow the same pattern sideways, with the pad
  // at top + 60: right at 180, left at 650 - 180 = 470, or against the edge at 800 - 180 = 620.
  const Case cases[] = {
      {"wide: below, one pitch in", {100, 100, 300, 180}, {160, 180, 340, 420}},
      {"wide near the bottom: above", {100, 400, 300, 450}, {160, 160, 340, 400}},
      {"wide, no room above or below: the bottom edge", {100, 200, 300, 380}, {160, 360, 340, 600}},
      {"wide at the right edge: kept inside", {700, 100, 800, 150}, {620, 150, 800, 390}},
      {"tall: right, one pitch down", {100, 100, 180, 300}, {180, 160, 360, 400}},
      {"tall at the right: left of it", {650, 100, 700, 300}, {470, 160, 650, 400}},
      {"tall, no room right or left: the right edge", {150, 100, 640, 600}, {620, 160, 800, 400}},
      {"square counts as tall", {100, 100, 200, 200}, {200, 160, 380, 400}},
      {"tall at the bottom: kept inside", {100, 500, 140, 580}, {140, 360, 320, 600}},
  };
  for (const Case& c : cases) {
    NewBoard(kBoardWidth);
    TObj& table = AddTable("T", c.table.left, c.table.top, c.table.Width(), c.table.Height());
    // Clears the pending repaint of earlier steps, so the dirty rectangle checked below comes from
    // the opening alone.
    dm.DirtyPending = false;
    dm.InputPadText(table, -1);
    EXPECT_EQ(Place(), c.pad) << c.what;
    EXPECT_EQ(dm.InputPadRect, c.pad) << c.what;
    EXPECT_EQ(dm.DirtyRect, c.pad) << c.what;
  }
}

TEST_F(InputPadTest, ThePlaceFollowsTheViewsScroll) {
  TObj& table = AddTable("T", 100, 100, 200, 80);
  // The scroll moves the table's client corner to (70, 80), and the pad follows: 160 - 30 = 130
  // and 180 - 20 = 160.
  ViewTransform().offsetX += 30;
  ViewTransform().offsetY += 20;
  dm.InputPadText(table, -1);
  EXPECT_EQ(Place(), (TRect{130, 160, 310, 400}));
}

// --- Key hits ---

TEST_F(InputPadTest, APressTypesTheKeyWhoseCellHoldsIt) {
  TObj& table = AddTable("T", 100, 100, 200, 80);
  dm.InputPadText(table, -1);
  const TRect p = Place();
  struct Hit {
    int32_t x, y;  // pad pixels
    const char* typed;
  };
  // Gaps between keys belong to the key of their cell; the pad's last pixel is the last key.
  const Hit hits[] = {{0, 0, "7"},      {59, 59, "77"},       {60, 0, "778"},        {179, 0, "7789"},
                      {0, 60, "77894"}, {119, 179, "778942"}, {120, 180, "778942."}, {179, 239, "778942.."}};
  // The cell is not cleared between hits, so each expected text is the previous one plus a key.
  // The last two both hit key 11, which adds a point because the text already holds digits.
  for (const Hit& h : hits) {
    dm.InputPadPress(p.left + h.x, p.top + h.y);
    EXPECT_EQ(Cell(table), h.typed) << h.x << "," << h.y;
  }
}

TEST_F(InputPadTest, APressOffThePadOrWithNoPadTypesNothing) {
  TObj& table = AddTable("T", 100, 100, 200, 80);
  Cell(table) = "5";
  // No pad is open yet at this press.
  dm.InputPadPress(10, 10);
  dm.InputPadText(table, -1);
  const TRect p = Place();
  // The right edge is exclusive: the last column of the pad is p.right - 1.
  dm.InputPadPress(p.right, p.top);
  dm.InputPadPress(p.left - 1, p.top);
  EXPECT_EQ(Cell(table), "5");
  // A miss leaves no key recorded, so the next real key still counts as the first one and replaces
  // the old text.
  EXPECT_EQ(dm.PadKey, -1);
}

// --- Text rules ---

TEST_F(InputPadTest, EachKeyEditsTheCellByItsRule) {
  struct Case {
    const char* what;
    int32_t code;
    const char* before;
    std::vector<int32_t> keys;
    const char* after;
  };
  // Numeric: 6 "1", 7 "2", 9 "≪", 10 "0", 11 " -."; kana: 44 "≪", 36 "〝", 47 "°", 9 か, 5 は, 10 あ,
  // 20 き.
  const Case cases[] = {
      {"the first digit replaces the old text", -1, "99", {6}, "1"},
      {"later digits append", -1, "99", {6, 7, 10}, "120"},
      {"the first ≪ edits the old text", -1, "99", {9}, "9"},
      {"≪ on an empty cell", -1, "", {9, 9}, ""},
      {"sign in an empty cell", -1, "", {11}, "-"},
      {"point after a digit", -1, "", {6, 11}, "1."},
      {"point after the sign", -1, "", {11, 11}, "-."},
      {"blanks count as empty", -1, "  ", {9, 11}, " -"},
      {"か〝 gives が", -2, "", {9, 36}, "が"},
      {"は° gives ぱ", -2, "", {5, 47}, "ぱ"},
      {"は〝 gives ば", -2, "", {5, 36}, "ば"},
      {"あ〝 stays あ", -2, "", {10, 36}, "あ"},
      {"か° stays か", -2, "", {9, 47}, "か"},
      {"voicing only the last character", -2, "", {9, 20, 36}, "かぎ"},
      {"voicing the old text", -2, "かか", {44, 36}, "が"},
      {"≪ takes a whole character beyond the BMP", -2, "a\U00020BB7", {44}, "a"},
      {"≪ takes a character with its combining marks", -2, "かe\u0301\u0302", {44}, "か"},
      {"≪ takes marks standing alone", -2, "\u0301\u0302", {44}, ""},
      {"≪ takes a stray byte alone", -2, "x\xE3\x81", {44}, "x\xE3"},
      {"〝 leaves a character with a mark", -2, "か\u3099", {44, 44, 10, 9, 36}, "あが"},
      {"〝 leaves a decomposed voiced kana", -2, "xか\u3099y", {44, 36}, "xか\u3099"},
  };
  for (const Case& c : cases) {
    NewBoard(kBoardWidth);
    TObj& table = AddTable("T", 100, 100, 200, 80);
    Cell(table) = c.before;
    dm.InputPadText(table, c.code);
    const int32_t columns = c.code == -1 ? 3 : 11, rows = c.code == -1 ? 4 : 5;
    // The first press on each fresh pad is the one that may replace the text; the later ones build
    // on the result.
    for (const int32_t key : c.keys) PressKey(key, columns, rows);
    EXPECT_EQ(Cell(table), c.after) << c.what;
  }
}

TEST_F(InputPadTest, TypingGoesToTheTablesCurrentCellOrItsFirst) {
  TObj& table = AddTable("T", 100, 100, 200, 80);
  dm.InputPadText(table, -1);
  // Moved after opening: the pad asks the table for its cell at each key instead of keeping the
  // one it opened with.
  Data(table).current = {3, 0};
  PressKey(6, 3, 4);
  EXPECT_EQ((Data(table).cells[{3, 0}]), "1");
  // With no current cell the pad falls back to column 0, row 0. That cell is still empty, so
  // appending "2" gives "2".
  Data(table).current = {-1, -1};
  PressKey(7, 3, 4);
  EXPECT_EQ((Data(table).cells[{0, 0}]), "2") << "no cell: the first, its text then appended to";
}

// --- Opening, closing, release ---

TEST_F(InputPadTest, OpeningTakesTheTablesCellAndReopeningChangesNothing) {
  TObj& table = AddTable("T", 100, 100, 200, 80);
  Data(table).current = {4, 7};
  EXPECT_EQ(dm.InputPadText(table, -1), "");
  EXPECT_EQ(dm.PadPart, &table);
  EXPECT_EQ(dm.PadCellColumn, 4);
  EXPECT_EQ(dm.PadCellRow, 7);
  // Opening selects the cell it took, exactly once; the count at the end shows that reopening adds
  // no selection.
  EXPECT_EQ(Data(table).selections, (std::vector<std::pair<int32_t, int32_t>>{{4, 7}}));
  // The same pointer afterwards means that the image was not built again.
  const TImg* image = dm.InputPadImage.get();
  EXPECT_EQ(dm.InputPadText(table, -1), "");
  EXPECT_EQ(dm.InputPadText(table, -2), "") << "no kana pad over an open numeric pad";
  EXPECT_EQ(dm.InputPadMode, 3);
  EXPECT_EQ(dm.InputPadImage.get(), image);
  EXPECT_EQ(Data(table).selections.size(), 1u);
}

TEST_F(InputPadTest, ASecondTableTakesThePadAsNumericPad) {
  TObj& first = AddTable("A", 100, 100, 200, 80);
  TObj& second = AddTable("B", 400, 300, 200, 80);
  dm.InputPadText(first, -2);
  Data(second).current = {0, 5};
  // The code asks for kana, but a pad taken over from another table becomes numeric.
  EXPECT_EQ(dm.InputPadText(second, -2), "");
  EXPECT_EQ(dm.InputPadMode, 3);
  EXPECT_EQ(dm.PadPart, &second);
  // The old table's selection ends and the new table's cell is selected, so just one of them shows
  // the pad's cell.
  EXPECT_EQ(Data(first).selections.back(), (std::pair<int32_t, int32_t>{-1, -1}));
  EXPECT_EQ(Data(second).selections.back(), (std::pair<int32_t, int32_t>{0, 5}));
  // The second table spans y 300 to 380. Below it the pad would reach 620, past the view's 600, so
  // it opens above at 300 - 240 = 60, and one pitch in at 400 + 60 = 460.
  EXPECT_EQ(Place(), (TRect{460, 60, 640, 300})) << "above the second table";
}

TEST_F(InputPadTest, ClosingEndsTheSelectionAndRepaintsTheArea) {
  TObj& table = AddTable("T", 100, 100, 200, 80);
  dm.InputPadText(table, -1);
  PressKey(6, 3, 4);
  // Kept now, because Place() is empty once the image is gone.
  const TRect place = Place();
  dm.DirtyPending = false;
  dm.CloseInputPad();
  EXPECT_EQ(dm.InputPadMode, 0);
  EXPECT_EQ(dm.PadPart, nullptr);
  EXPECT_EQ(dm.PadKey, -1);
  EXPECT_FALSE(dm.InputPadImage);
  EXPECT_EQ(Data(table).selections.back(), (std::pair<int32_t, int32_t>{-1, -1}));
  // The repainted area is one pixel larger than the pad on each side.
  EXPECT_EQ(dm.DirtyRect, (TRect{place.left - 1, place.top - 1, place.right + 1, place.bottom + 1}));
  EXPECT_EQ(Cell(table), "1") << "the typed text stays";
}

TEST_F(InputPadTest, AReleaseDrawsTheKeyUpAndLeavesThePadOpen) {
  TObj& table = AddTable("T", 100, 100, 200, 80);
  dm.InputPadText(table, -2);
  const QPointF at = KeyCentre(9, 11, 5);
  dm.InputPadPress(static_cast<int32_t>(at.x()), static_cast<int32_t>(at.y()));
  // Key 9 is in the top row; its face starts 3 pixels into its cell, at x = 9 x 60 + 3 = 543.
  EXPECT_EQ(PadPixel(9 * 60 + 3, 3), kDark);
  dm.DirtyPending = false;
  dm.InputPadRelease();
  EXPECT_EQ(PadPixel(9 * 60 + 3, 3), kWhite);
  EXPECT_EQ(dm.InputPadMode, 4);
  // The key stays recorded after the release, so the next key appends and the next press knows
  // which key to draw again.
  EXPECT_EQ(dm.PadKey, 9);
  const TRect place = Place();
  // Just the 54-pixel face is repainted: 543 to 597 across and 3 to 57 down.
  EXPECT_EQ(dm.DirtyRect, (TRect{place.left + 543, place.top + 3, place.left + 597, place.top + 57}));
}

TEST_F(InputPadTest, AReleaseOnThePadThroughTheEngineKeepsItOpen) {
  TObj& table = AddTable("T", 100, 100, 200, 80);
  dm.InputPadText(table, -1);
  const QPointF at = KeyCentre(6, 3, 4);
  const auto x = static_cast<int32_t>(at.x()), y = static_cast<int32_t>(at.y());
  // Goes through the engine's mouse entry points instead of calling the pad directly, so the
  // closing rule for outside presses runs too.
  EXPECT_TRUE(dm.MouseDown(x, y, 1, nullptr));
  EXPECT_TRUE(dm.MouseUp(x, y, 1, nullptr));
  EXPECT_EQ(dm.InputPadMode, 3);
  EXPECT_EQ(Cell(table), "1");
  EXPECT_TRUE(dm.MouseDown(5, 5, 1, nullptr));
  EXPECT_EQ(dm.InputPadMode, 0) << "a press off the pad closes it";
}

TEST_F(InputPadTest, APressOutsideClosesThePadUnlessItLandsOnAnInputTable) {
  TObj& table = AddTable("T", 100, 100, 200, 80);
  TObj& other = AddTable("O", 500, 100, 200, 80);
  struct Case {
    const char* what;
    TObj* part;
    bool onPad, input;
    int32_t firstDispType;
    bool stays;
  };
  // A press off the pad keeps it open if it lands on another table that takes input and whose
  // first display type is not a check box. A press on the pad counts as inside whatever part is
  // given.
  const Case cases[] = {
      {"on the pad", nullptr, true, true, 0, true},
      {"on nothing", nullptr, false, true, 0, false},
      {"on an input table", &other, false, true, 0, true},
      {"on a table taking no input", &other, false, false, 0, false},
      {"on a table showing a check box first", &other, false, true, 7, false},
      {"on the root", root.get(), false, true, 0, false},
  };
  for (const Case& c : cases) {
    // A round may leave the pad open, and the next one needs it freshly opened on the same table.
    dm.CloseInputPad();
    dm.InputPadText(table, -1);
    Data(other).input = c.input;
    Data(other).firstDispType = c.firstDispType;
    const TRect p = Place();
    // One pixel left of the pad is the nearest point that counts as outside.
    dm.ClosePadOnOutsidePress(c.part, c.onPad ? p.left : p.left - 1, p.top);
    EXPECT_EQ(dm.InputPadMode != 0, c.stays) << c.what;
  }
}

// --- Hand-over ---

TEST_F(InputPadTest, ATableOffThePageHandsThePadToThePagesInputTable) {
  TObj& table = AddTable("T", 100, 100, 200, 80);
  root->InsertPage(1, "", -1);
  TObj& next = AddTable("N", 100, 100, 200, 80);
  dm.InputPadText(table, -1);
  PressKey(6, 3, 4);
  root->GoToPagePos(nullptr, 1, 1);
  // Makes sure the pad's table is really off the shown page; otherwise the key would go to it and
  // no hand-over would take place.
  ASSERT_FALSE(root->IsVisibleAtPagePos(&table, root->pagePos));
  shell.pageTable = &next;
  Cell(next) = "77";
  // The hand-over happens within the key press itself, and the same press then types on the new
  // table. The recorded key is forgotten on the way, so "77" is replaced by "2" instead of
  // becoming "772".
  PressKey(7, 3, 4);
  EXPECT_TRUE(shell.handOverAsked);
  EXPECT_EQ(dm.PadPart, &next);
  EXPECT_EQ(Cell(next), "2") << "the first key on the new table replaces its text";
  EXPECT_EQ(Cell(table), "1");
}

TEST_F(InputPadTest, WithNoInputTableOnThePageThePadTypesNothing) {
  TObj& table = AddTable("T", 100, 100, 200, 80);
  root->InsertPage(1, "", -1);
  dm.InputPadText(table, -1);
  root->GoToPagePos(nullptr, 1, 1);
  // The shell offers no table here, so the press drops the pad's table and types nothing, neither
  // on the new page nor on the old.
  PressKey(6, 3, 4);
  EXPECT_EQ(dm.PadPart, nullptr);
  EXPECT_EQ(dm.InputPadMode, 3) << "the pad stays until a press outside";
  EXPECT_EQ(Cell(table), "");
  // A table opening the pad then takes it over.
  dm.InputPadText(table, -2);
  EXPECT_EQ(dm.PadPart, &table);
  EXPECT_EQ(dm.InputPadMode, 3);
}

TEST_F(InputPadTest, ADeletedTableHandsThePadOverWithoutBeingTouched) {
  TObj& table = AddTable("T", 100, 100, 200, 80);
  TObj& next = AddTable("N", 400, 300, 200, 80);
  dm.InputPadText(table, -1);
  // The part and its data are freed here, so the next key press must find out that the table is
  // gone without reading it. The second table lives on and is offered by the shell.
  TObj::Destroy(&table);
  shell.pageTable = &next;
  PressKey(6, 3, 4);
  EXPECT_EQ(dm.PadPart, &next);
  EXPECT_EQ(Cell(next), "1");
  dm.CloseInputPad();
  // Closing ends the selection on the table that took the pad over.
  EXPECT_EQ(Data(next).selections.back(), (std::pair<int32_t, int32_t>{-1, -1}));
}

// --- The player ---

TEST_F(InputPadTest, ThePlayerDrawsThePadButNeitherTypesNorClosesIt) {
  // Set before the pad opens. From here on closing has no effect, and TearDown clears the flag for
  // the following tests.
  ModeFlags().player = true;
  TObj& table = AddTable("T", 100, 100, 200, 80);
  dm.InputPadText(table, -1);
  ASSERT_TRUE(dm.InputPadImage);
  EXPECT_EQ(PadPixel(29, 29), 0xFF010101u);
  PressKey(6, 3, 4);
  EXPECT_EQ(Cell(table), "");
  // The face of key 6, two rows down at y = 3 + 120, stays white: the press was not drawn either.
  EXPECT_EQ(PadPixel(3, 3 + 120), kWhite);
  dm.CloseInputPad();
  dm.ClosePadOnOutsidePress(nullptr, 5, 5);
  EXPECT_EQ(dm.InputPadMode, 3);
  EXPECT_TRUE(dm.InputPadImage);
}

// --- Pixels ---

TEST_F(InputPadTest, KeysAreWhiteSquaresOnGreyWithBlackLabelsThroughTheMask) {
  TObj& table = AddTable("T", 100, 100, 200, 80);
  dm.InputPadText(table, -1);
  // Pitch 60: keys of 54 pixels from 3 pixels into their cells; the 2 x 1 label 26 pixels into the key.
  for (int32_t index = 0; index < 12; ++index) {
    // Cell corner of the key in pad pixels; key 5 for example is in column 2, row 1, at (120, 60).
    const int32_t left = index % 3 * 60, top = index / 3 * 60;
    EXPECT_EQ(PadPixel(left + 2, top + 2), kGrey) << index;
    EXPECT_EQ(PadPixel(left + 3, top + 3), kWhite) << index;
    EXPECT_EQ(PadPixel(left + 56, top + 56), kWhite) << index;
    EXPECT_EQ(PadPixel(left + 57, top + 57), kGrey) << index;
    // The 2 x 1 label is centred in the 54-pixel face: (54 - 2) / 2 = 26 across and, rounded down,
    // 26 for the height of 1, so it starts at 3 + 26 = 29. Black over white leaves 255 - 254 = 1
    // and 255 - 127 = 128, or 0x80.
    EXPECT_EQ(PadPixel(left + 29, top + 29), 0xFF010101u) << index << ": white under alpha 254";
    EXPECT_EQ(PadPixel(left + 30, top + 29), 0xFF808080u) << index << ": white under alpha 127";
    EXPECT_EQ(PadPixel(left + 31, top + 29), kWhite) << index;
    EXPECT_EQ(PadPixel(left + 29, top + 30), kWhite) << index;
  }
  // Pressed: dark grey, the label black on it; the key pressed before drawn up again.
  PressKey(4, 3, 4);
  const QPointF at = KeyCentre(5, 3, 4);
  dm.InputPadPress(static_cast<int32_t>(at.x()), static_cast<int32_t>(at.y()));
  EXPECT_EQ(PadPixel(60 + 3, 60 + 3), kWhite);
  EXPECT_EQ(PadPixel(120 + 3, 60 + 3), kDark);
  EXPECT_EQ(PadPixel(120 + 29, 60 + 29), 0xFF000000u);
  // Half ink over the dark face: 64 x 128 / 255 is about 32, or 0x20. Under alpha 254 the
  // remainder rounds down to 0.
  EXPECT_EQ(PadPixel(120 + 30, 60 + 29), 0xFF202020u);
  EXPECT_EQ(PadPixel(120 + 57, 60 + 57), kGrey);
}

TEST_F(InputPadTest, APressRepaintsOnlyTheKeysItChanges) {
  TObj& table = AddTable("T", 100, 100, 200, 80);
  dm.InputPadText(table, -1);
  PressKey(0, 3, 4);
  const TRect p = Place();
  const QPointF at = KeyCentre(1, 3, 4);
  dm.DirtyPending = false;
  // Drops the labels requested while opening and at the first key, so the list holds those of the
  // next press alone.
  shell.masks.clear();
  dm.InputPadPress(static_cast<int32_t>(at.x()), static_cast<int32_t>(at.y()));
  // One rectangle around both faces: it starts at 3 in the first cell and ends at 60 + 57 = 117 in
  // the second.
  EXPECT_EQ(dm.DirtyRect, (TRect{p.left + 3, p.top + 3, p.left + 117, p.top + 57}));
  EXPECT_EQ(shell.masks, (std::vector<std::pair<std::string, int32_t>>{{"７", 48}, {"８", 48}}));
}

TEST_F(InputPadTest, ADraggedPadKeepsItsPlaceWhenAKeyIsRedrawn) {
  TObj& table = AddTable("T", 100, 100, 200, 80);
  dm.InputPadText(table, -1);
  // Stands for a drag: the image's place changes, while the table and the tool bar stay as they
  // were.
  dm.InputPadImage->MovePlaceRect(20, 30);
  PressKey(6, 3, 4);
  // The 180 x 240 pad keeps the moved corner, and the press lands because the hit test uses that
  // same place.
  EXPECT_EQ(Place(), (TRect{20, 30, 200, 270}));
  EXPECT_EQ(Cell(table), "1");
  // A new tool-bar size redraws it whole at its place beside the table.
  SetButtons({0, 0, 40, 40}, {40, 0, 80, 40});
  PressKey(7, 3, 4);
  // Buttons of 40 give a pitch of 48 and a pad of 144 x 192. It goes back below the table, one new
  // pitch in: 100 + 48 = 148 and 180, so the dragged place is given up.
  EXPECT_EQ(Place(), (TRect{148, 180, 292, 372}));
}

}  // namespace
}  // namespace quillory::inputpad_test

// Table data: display types, cell addressing, CSV and text exchange, and the change path.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "tables/Tableobj.h"
#include "tables/tests/Tabletest.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::tableobj_test {
namespace {

using Cells = std::vector<std::string>;

// Each test starts from a table part whose events are all bound, changes the table through one
// entry point (cell access, import, paste, resize, edit) and then checks the cells, the part's
// state and the service log. Log entries gather over a whole test unless it clears them, so an
// expected count covers every call made since the last clear. Cells are filled and read row by row
// here, while the table keeps them column by column.
class TableData : public testing::TablePartTest {
 protected:
  void SetUp() override {
    TablePartTest::SetUp();
    // The base SetUp must run first because it supplies the part. The log is cleared last so that
    // entries made during the set-up count in no test.
    testing::BindAllEvents(*part);
    services.log.Clear();
  }
  // Cells of `rows` rows given row by row, as the grid shows them.
  void Fill(int32_t columns, int32_t rows, const Cells& byRow) {
    // A fatal assertion leaves only Fill, not the calling test, which would go on with the cells
    // it had before.
    ASSERT_EQ(byRow.size(), static_cast<size_t>(columns * rows));
    testing::FillByRow(*table, columns, byRow);
  }
  Cells Row(int32_t row) const {
    Cells out;
    // Reading through GetCellText gives "" where the cell list is short, so a row has colcount
    // entries even after a paste shortened the list.
    for (int32_t c = 0; c < table->colcount; ++c) out.push_back(table->GetCellText(c, row));
    return out;
  }
};

TEST_F(TableData, CellsAreAddressedColumnByColumn) {
  Fill(2, 2, {"a", "b", "c", "d"});
  // A cell lies at row + column * rowcount: "b" in row 0 of column 1 is entry 0 + 1 * 2 = 2.
  EXPECT_EQ(table->cells, (Cells{"a", "c", "b", "d"}));
  EXPECT_EQ(table->GetCellText(1, 0), "b");
  EXPECT_EQ(table->GetCellText(-1, 3), "");  // past the grid's rows
  // Only the count grows; the list still has 4 entries. Column -1 now answers row 3 with its
  // zero-based number, while cell (1, 3) would be entry 3 + 1 * 5 = 8 and reads as empty.
  table->rowcount = 5;
  EXPECT_EQ(table->GetCellText(-1, 3), "3");
  EXPECT_EQ(table->GetCellText(1, 3), "");  // beyond the short cell list
  EXPECT_EQ(table->GetCellText(0, 5), "");  // row == rowcount
}

TEST_F(TableData, DisplayTypesStartWithTheirFields) {
  struct Case {
    int32_t type, columns, rows;
    uint8_t horzdisp;
    int32_t imgsize, linecolore;
    uint8_t changecolor1, xinner, yinner;
  };
  // The first four values are the input, the rest the fields expected afterwards. The shape
  // matters as well as the type: a line chart of one row gets point size 15, one of four rows 10.
  const Case cases[] = {
      {dtLineChart, 2, 1, 0, 15, 0x0000FF, 0, 0, 0},  // one row: larger points
      {dtLineChart, 1, 4, 0, 10, 0, 1, 0, 0},         // one column: one colour per item, last colour 0
      {dtBarChart, 1, 4, 0, 2, 0, 1, 1, 0},
      {dtBarChart, 2, 4, 1, 2, 0, 0, 7, 1},  // transposed: the y scale goes inside, x unchanged
      {dtPieChart, 1, 4, 0, 2, 0, 1, 0, 0},
      {dtTable, 3, 3, 0, 4, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Fill(c.columns, c.rows, Cells(static_cast<size_t>(c.columns * c.rows)));
    TableLayer layer;
    layer.horzdisp = c.horzdisp;
    // 7 is a value no display type sets, so it tells a field left alone (the transposed bar chart)
    // from one reset to 0 or 1. Both hide flags start at 1 for the same reason.
    layer.xinnerscale = 7;
    layer.xhidescale = layer.yhidescale = 1;
    table->SetDispType(layer, c.type);
    EXPECT_EQ(layer.disptype, c.type);
    EXPECT_EQ(layer.imgsize, c.imgsize);
    EXPECT_EQ(layer.linecolore, c.linecolore);
    EXPECT_EQ(layer.changecolor1, c.changecolor1);
    EXPECT_EQ(layer.xinnerscale, c.xinner);
    EXPECT_EQ(layer.yinnerscale, c.yinner);
    EXPECT_EQ(layer.xhidescale + layer.yhidescale, 0);
  }
}

TEST(CsvLine, FieldsAsTheFormatSays) {
  struct Case {
    const char* line;
    bool textRules;
    Cells items;  // without the row end
    int32_t fields;
  };
  // The field count and the stored items can differ: "x," has 2 fields but stores only "x", since
  // the empty field after the last comma is counted and not stored. With text rules a blank ends a
  // field too, so "a , b" gives an empty field between the blank and the comma.
  const Case cases[] = {
      {R"(a,"b,c")", false, {"a", "b,c"}, 2},
      {R"(""x,y)", false, {"\"x", "y"}, 2},
      {"x,", false, {"x"}, 2},
      {",,", false, {"", ""}, 3},
      {"  ", false, {}, 1},
      {"a , b", true, {"a", "", "b"}, 3},
      {R"("a b" c)", true, {"a b", "c"}, 2},
      {"a , b", false, {"a ", " b"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    int32_t fields = 0;
    Cells items = ParseCsvLine(c.line, c.textRules, fields);
    // back() and pop_back() need an item; even a blank line yields the row end, which is an item
    // of its own.
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back(), "\r");
    items.pop_back();
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(fields, c.fields);
  }
}

TEST_F(TableData, CsvImportSizesTheTableAndFillsRowByRow) {
  // The leading * marks the argument as the data itself instead of a path, and is not part of the
  // first cell. The widest row sets the column count, and both kinds of line end are taken.
  table->ImportCsv("*1,2,3\r\n4\n\"x\"\"y\",z", 0, 0, "");
  EXPECT_EQ(table->colcount, 3);
  EXPECT_EQ(table->rowcount, 3);
  EXPECT_EQ(Row(0), (Cells{"1", "2", "3"}));
  EXPECT_EQ(Row(1), (Cells{"4", "", ""}));
  EXPECT_EQ(Row(2), (Cells{"x\"y", "z", ""}));
  EXPECT_EQ(part->width, 100 * 3 * 4 / 3);
  EXPECT_EQ(table->settings.framelinewidth, 2);
  EXPECT_EQ(Log({"table:"}).size(), 1u);

  // The same size again: only the cells the fields reach change.
  table->cells[static_cast<size_t>(2 + 2 * 3)] = "kept";
  table->ImportCsv("*a,b,c\r\nd\r\ne", 0, 0, "");
  EXPECT_EQ(Row(1), (Cells{"d", "", ""}));
  // "kept" is entry 2 + 2 * 3 = 8, row 2 of column 2. The last line has one field, so columns 1
  // and 2 of that row keep their old cells; an import of the same size does not clear the table
  // first.
  EXPECT_EQ(Row(2), (Cells{"e", "z", "kept"}));
}

TEST_F(TableData, TextImportTakesEveryLineAsARow) {
  std::string text;
  // 1500 rows lie above the 999 at which Resize stops, so an import is not held to that limit. The
  // blank in each line makes the second column.
  for (int i = 0; i < 1500; ++i) text += "v" + std::to_string(i) + " w\n";
  table->ImportText(text, 16, 0x123456, "ＭＳ ゴシック");
  EXPECT_EQ(table->rowcount, 1500);
  EXPECT_EQ(table->colcount, 2);
  EXPECT_EQ(table->GetCellText(1, 1499), "w");
  EXPECT_EQ(table->settings.fontsize, 16.0f);
  // The font name is kept as CP932 bytes, so it does not compare equal to the literal passed in.
  EXPECT_EQ(table->settings.fontname, "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e");
}

TEST_F(TableData, AnImportBeyondTheStoredRowsKeepsWhatTheStreamCanHold) {
  std::string text(70000, '\n');
  testing::RecordingUiHost ui;
  table->ImportText(text, 0, 0, "");
  // 65535 is the largest unsigned 16-bit number. Without the cap, 70000 would wrap to 4464 in a
  // field of that size.
  EXPECT_EQ(table->rowcount, 65535);
  table->Save(false);
  // A second object on the same part reads the stream back, so the save has to come first.
  TTableObjData again(*part);
  EXPECT_EQ(again.rowcount, 65535);
}

TEST_F(TableData, AFileThatCannotBeOpenedGivesOneEmptyCell) {
  testing::RecordingUiHost ui;
  // The table starts at 2 by 2 so that the single empty cell shows the old data replaced, not left
  // standing.
  Fill(2, 2, {"a", "b", "c", "d"});
  table->ImportCsv("/no/such/file.csv", 0, 0, "");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "ﾌｧｲﾙ /no/such/file.csv が開けません。\r空のﾃﾞｰﾀとして読み込みます。");
  EXPECT_EQ(table->colcount, 1);
  EXPECT_EQ(table->rowcount, 1);
  EXPECT_EQ(table->cells, Cells{""});
}

TEST_F(TableData, CsvFilesInEveryEncodingRoundTrip) {
  const std::string path = ::testing::TempDir() + "/table.csv";
  Fill(2, 1, {"漢字", "a\"b,c  "});
  // A cell with a comma or quote is quoted and its quotes are doubled. The two trailing blanks are
  // dropped, so they do not come back on import. The returned text is not in the file's encoding:
  // the file holds CP932.
  EXPECT_EQ(table->ExportCsv(path), "漢字,\"a\"\"b,c\"\r\n");
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, "\x8a\xbf\x8e\x9a,\"a\"\"b,c\"\r\n");  // CP932
  table->ImportCsv(path, 0, 0, "");
  EXPECT_EQ(Row(0), (Cells{"漢字", "a\"b,c"}));

  Fill(1, 1, {"😀"});  // no CP932 form: UTF-8 with a byte-order mark
  table->ExportCsv(path);
  std::ifstream in2(path, std::ios::binary);
  const std::string utf8((std::istreambuf_iterator<char>(in2)), {});
  EXPECT_EQ(utf8, "\xEF\xBB\xBF\xF0\x9F\x98\x80\r\n");
  table->ImportCsv(path, 0, 0, "");
  EXPECT_EQ(table->cells, Cells{"😀"});

  // The length is given because the zero bytes would end the literal early: 2 bytes of byte-order
  // mark and 3 characters of 2 bytes. The temporary stream closes at the end of the statement,
  // before the import reads the file.
  std::ofstream(path, std::ios::binary) << std::string("\xFF\xFEx\0,\0y\0", 8);  // UTF-16
  table->ImportCsv(path, 0, 0, "");
  EXPECT_EQ(Row(0), (Cells{"x", "y"}));
  std::remove(path.c_str());
}

TEST_F(TableData, PastingReportsTheOldCellsOnce) {
  Fill(2, 5, Cells(10, "0"));
  table->PasteValues({"1", "2", "3", "4", "5"}, false);
  // The pasted values become the whole cell list: 5 entries in a grid that still has 10 places, so
  // cell (1, 4), entry 9, reads as empty.
  EXPECT_EQ(table->cells, (Cells{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(table->GetCellText(1, 4), "");
  const auto notices = Log({"notice:", "event:"});
  ASSERT_EQ(notices.size(), 2u);
  // The notice carries the cells from before the paste, each closed by a line end, and comes ahead
  // of the event.
  EXPECT_TRUE(notices[0].starts_with("notice:T:14:none:0\r\n0\r\n")) << notices[0];
  EXPECT_EQ(notices[1], "event:T:14");
  EXPECT_EQ(table->imagedirty, 1);
  EXPECT_EQ(part->changeFlags & 0x73, 0x73);

  services.log.Clear();
  table->PasteValues({"1", "2", "3", "4", "5"}, false);  // nothing differs
  EXPECT_TRUE(Log({"notice:", "event:"}).empty());
  table->PasteValues({}, true);
  EXPECT_TRUE(Log({"notice:", "event:"}).empty());
}

TEST_F(TableData, ResizeEmptiesEveryCellAndKeepsTheWeights) {
  Fill(2, 2, {"a", "b", "c", "d"});
  table->colwidths = {10, 30};
  // A row count of 0 is raised to 1. The added column gets weight 30, the same as the last column
  // before it.
  table->Resize(3, 0, true);
  EXPECT_EQ(table->colcount, 3);
  EXPECT_EQ(table->rowcount, 1);
  EXPECT_EQ(table->colwidths, (std::vector<int32_t>{10, 30, 30}));
  EXPECT_EQ(table->cells, Cells(3));
  const auto log = Log({"table:", "notice:", "event:"});
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "table:T:0");
  // The old cells are listed in storage order, column by column: a, c, b, d.
  EXPECT_TRUE(log[1].starts_with("notice:T:14:none:a\r\nc\r\nb\r\nd\r\n")) << log[1];
  table->Resize(500, 5000, false);
  EXPECT_EQ(table->colcount, 100);
  EXPECT_EQ(table->rowcount, 999);
}

TEST_F(TableData, EditsGoThroughOneChangePath) {
  Fill(2, 2, {"a", "b", "c", "d"});
  table->SetCellText(1, 1, "D");
  table->SetCellText(1, 1, "D");  // unchanged: no second report
  table->SetCellText(2, 0, "x");  // outside the grid
  EXPECT_EQ(Log({"notice:"}).size(), 1u);
  EXPECT_EQ(table->GetCellText(1, 1), "D");

  // SelectCell takes the row first, GetCellText the column first, so this is the cell read below
  // as (1, 0). The selection outlasts the dropped edit, and the second BeginEdit works on the same
  // cell.
  table->SelectCell(0, 1);
  table->BeginEdit();
  table->edittext = "typed";
  table->CommitEdit(false);  // dropped
  EXPECT_EQ(table->GetCellText(1, 0), "b");
  table->BeginEdit();
  table->edittext = "typed";
  table->CommitEdit(true);
  EXPECT_EQ(table->GetCellText(1, 0), "typed");
  // The log was not cleared: one notice is from SetCellText, the other from the accepted edit.
  EXPECT_EQ(Log({"notice:"}).size(), 2u);
}

TEST_F(TableData, ValuesOnlyChangesOfAFormatWithoutDigitsLeaveThePictureAlone) {
  // The 0 and # stand inside quotes and are literal text, so this format shows no digits and a
  // change of values cannot alter the picture.
  table->layers[0].yscalefmt = " \"0#\"ab ";
  table->imagedirty = 0;
  table->Changed(nullptr, true);
  EXPECT_EQ(table->imagedirty, 0);
  table->Changed(nullptr, false);
  EXPECT_EQ(table->imagedirty, 1);
  table->imagedirty = 0;
  table->layers[0].yscalefmt = "#,##0";
  table->Changed(nullptr, true);
  EXPECT_EQ(table->imagedirty, 1);
}

TEST_F(TableData, ChangesGoToSharingUnlessTheyCameFromAPeer) {
  services.net.sharingActive = true;
  TObj* peer = TObj::CreateChild(*root, "Peer", kindControl, 0);
  services.net.receivePart = peer;
  table->Changed(peer, false);
  EXPECT_TRUE(services.net.queued.empty());
  // receivePart is still the peer here. The source passed to Changed decides, so a local change is
  // queued even then, while the peer's own change is not sent back.
  table->Changed(nullptr, false);
  EXPECT_EQ(services.net.queued, std::vector<TObj*>{part});
}

}  // namespace
}  // namespace quillory::tableobj_test

// The table stream read from fixtures written by tests/fixtures/tables/make_fixtures.py from the stream
// layout, and written back by the part.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Vfile.h"
#include "tables/Tableobj.h"
#include "tables/tests/Tabletest.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::tablestream_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Gives each test a fresh board with one table part. Load writes the given bytes as the part's '0'
// stream and then builds table data from the part, so the constructor does the parsing; Save goes
// the other way and Stored reads the result back. Tables made in the same test share this one part
// and stream, which is what the reload test relies on.
class TableStream : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    part = testing::AddTablePart(*root, 200, 100);
    // Drops any data the part already carries, so that the tests work with the table data they
    // construct themselves.
    part->kindData.reset();
  }
  void Put(const Bytes& bytes) { testing::PutTableStream(*root, *part, '0', bytes); }
  // Empty both for a missing stream and for one without bytes.
  Bytes Stored() { return testing::TableStream(*root, *part, '0'); }
  std::unique_ptr<TTableObjData> Load(const Bytes& bytes) {
    Put(bytes);
    return std::make_unique<TTableObjData>(*part);
  }
  std::vector<std::string> Notices() { return services.log.Starting({"table:", "notice:"}); }

  testing::RecordingServices services;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
};

// The 2 x 5 empty table with one table layer and the defaults of both records.
void ExpectDefaultTable(const TTableObjData& t) {
  EXPECT_EQ(t.colcount, 2);
  EXPECT_EQ(t.rowcount, 5);
  EXPECT_EQ(t.cells, std::vector<std::string>(10));
  EXPECT_EQ(t.colwidths, std::vector<int32_t>(2, 64));
  EXPECT_EQ(t.rowheights, std::vector<int32_t>(5, 16));
  // Stops this helper before layers[0] is touched on an empty vector.
  ASSERT_EQ(t.layers.size(), 1u);
  EXPECT_EQ(t.layers[0], TableLayer{});
  EXPECT_EQ(t.layers[0].wallcolor1, 0xFFFFFF);
  EXPECT_EQ(t.settings.fontsize, 20.0f);
}

TEST_F(TableStream, APartWithoutStreamIsTheDefaultTableAndSavesTheHandWrittenBytes) {
  TTableObjData table(*part);
  ExpectDefaultTable(table);
  table.Save(true);
  EXPECT_EQ(Stored(), testing::TableFixture("default.bin"));
  // The log accumulates, so a count still at 1 after the second save shows that it added no
  // notice.
  EXPECT_EQ(Notices().size(), 1u);
  // An unchanged table writes and reports nothing.
  table.Save(true);
  EXPECT_EQ(Notices().size(), 1u);
}

// The low 16 bits of the two words hold the column and row counts. Bits 16 to 27 hold the cell
// count, its upper twelve bits in the column word and its lower twelve in the row word: 6 cells
// give 0 and 6, 5000 cells give 1 and 904, since 4096 + 904 = 5000.
TEST_F(TableStream, CountWordsCarryTheCellCountInTwelveBitHalves) {
  TTableObjData table(*part);
  table.colcount = 2;
  table.rowcount = 3;
  table.colwidths.assign(2, 64);
  table.rowheights.assign(3, 16);
  table.cells.assign(6, "");
  table.Save(false);
  Bytes stored = Stored();
  uint32_t words[2];
  std::memcpy(words, stored.data() + 4, 8);
  EXPECT_EQ(words[0], 0x90000002u);
  EXPECT_EQ(words[1], 0x80060003u);

  const auto big = Load(testing::TableFixture("cells5000.bin"));
  EXPECT_EQ(big->cells.size(), 5000u);
  EXPECT_EQ(big->cells[4999], "4999");
  big->Save(false);
  stored = Stored();
  std::memcpy(words, stored.data() + 4, 8);
  EXPECT_EQ((words[0] >> 16) & 0xFFF, 1u);
  EXPECT_EQ((words[1] >> 16) & 0xFFF, 904u);
  EXPECT_EQ(stored, testing::TableFixture("cells5000.bin"));
}

TEST_F(TableStream, OlderLayoutsLoadWithTheirConversions) {
  const auto unpacked = Load(testing::TableFixture("unpacked_v305.bin"));
  EXPECT_EQ(unpacked->cells, (std::vector<std::string>{"a", "b", "c", "d"}));
  ASSERT_EQ(unpacked->layers.size(), 2u);
  EXPECT_EQ(unpacked->layers[0].linetype, 0);  // table layers of 310 and older draw no data lines
  EXPECT_EQ(unpacked->layers[1].linetype, 1);
  EXPECT_EQ(unpacked->layers[1].yhidescale, 1);
  EXPECT_EQ(unpacked->layers[1].ymax, "");
  EXPECT_EQ(unpacked->scriptpending, 0);

  const auto nibble8 = Load(testing::TableFixture("nibble8_v320.bin"));
  EXPECT_EQ(nibble8->scriptpending, 8);
  EXPECT_EQ(nibble8->reservedint, 7);
  EXPECT_EQ(nibble8->reservedtext, "r");
  EXPECT_EQ(nibble8->reservedbyte, 0);
  // Checked on the part, not on the table data.
  EXPECT_EQ(part->anim.mouseModes & 0x0F, 2);

  const auto old = Load(testing::TableFixture("v299.bin"));
  EXPECT_EQ(old->cells, (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(old->settings, TableSettings{});
  EXPECT_EQ(old->layers, std::vector<TableLayer>(1));

  // Unlike the damaged streams below, this one keeps its cell and only the layers and settings
  // fall back.
  const auto many = Load(testing::TableFixture("layers101.bin"));
  EXPECT_EQ(many->cells, std::vector<std::string>{"k"});
  EXPECT_EQ(many->layers, std::vector<TableLayer>(1));
  EXPECT_EQ(many->settings.version, 0);
}

TEST_F(TableStream, IntegerFontSizeMarginsAndTextsReadAndWriteBack) {
  const Bytes fixture = testing::TableFixture("intsize_margins.bin");
  const auto t = Load(fixture);
  EXPECT_EQ(t->settings.fontsize, 18.0f);
  EXPECT_EQ(t->settings.leftoff, 10);
  EXPECT_EQ(t->settings.bottomoff, 40);
  EXPECT_EQ(t->marginleft, 1);
  EXPECT_EQ(t->marginbottom, 4);
  EXPECT_EQ(t->settings.backname, "背景");
  EXPECT_EQ(t->layers[0].wallname, "壁");
  EXPECT_EQ(t->layers[0].xtitle, "ｘ軸");
  EXPECT_EQ(t->reservedint, -3);
  EXPECT_EQ(t->reservedtext, "予備");
  EXPECT_EQ(t->reservedbyte, 9);
  t->Save(false);
  Bytes stored = Stored();
  // The font size goes back as a float; everything else as it came.
  const float size = 18.0f;
  ASSERT_EQ(stored.size(), fixture.size());
  Bytes expected = fixture;
  // One column and one row, so 12 + 4 + 4 + 5 + 72 = 97: bytes 97 to 100 are the only ones allowed
  // to differ from the fixture.
  const size_t sizeAt = 12 + 4 + 4 + (4 + 1) + 72;  // header, widths, heights, one cell, fontsize
  std::memcpy(expected.data() + sizeAt, &size, 4);
  EXPECT_EQ(stored, expected);
}

// Streams that cannot be what they claim: the constructor makes the default table.
TEST_F(TableStream, DamagedStreamsGiveTheDefaultTable) {
  // A bare 12-byte header: the first four bytes stay zero, and the two count words follow.
  const auto words = [](uint32_t columns, uint32_t rows) {
    Bytes b(12, 0);
    std::memcpy(b.data() + 4, &columns, 4);
    std::memcpy(b.data() + 8, &rows, 4);
    return b;
  };
  struct Case {
    const char* label;
    Bytes bytes;
  };
  Bytes truncated = testing::TableFixture("default.bin");
  // Header, two widths and five heights take 40 bytes; the 12 left hold the lengths of three empty
  // cells out of ten.
  truncated.resize(12 + 8 + 20 + 12);  // the cells end early
  Bytes longText = testing::TableFixture("default.bin");
  const int32_t huge = 0x00FFFFFF;
  std::memcpy(longText.data() + 12 + 8 + 20, &huge, 4);  // the first cell claims 16 MiB
  // The huge count puts 0xFFF in both halves, claiming 16777215 cells for a table of one column
  // and one row.
  const Case cases[] = {
      {"unpacked zero columns", words(0, 5)},
      {"unpacked negative rows", words(2, 0xFFFFFFFF)},
      {"101 columns", words(0x90000000u | 101, 0x80000001u)},
      {"huge cell count", words(0x9FFF0001u, 0x8FFF0001u)},
      {"cells past the end", truncated},
      {"text past the end", longText},
      {"empty", Bytes{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A failed assertion inside the helper ends only that call, so the remaining cases still run.
    ExpectDefaultTable(*Load(c.bytes));
  }
}

TEST_F(TableStream, ReloadTakesAReplacedStreamAndRefusesADamagedOne) {
  TTableObjData table(*part);
  table.Save(false);
  const auto other = Load(testing::TableFixture("intsize_margins.bin"));
  // Makes the stored stream differ from the fixture, so the reload must have read what this save
  // wrote.
  other->cells[0] = "new";
  other->Save(false);
  ASSERT_TRUE(table.Reload());
  EXPECT_EQ(table.colcount, 1);
  EXPECT_EQ(table.cells, std::vector<std::string>{"new"});
  EXPECT_EQ(table.settings.backname, "背景");
  EXPECT_EQ(table.marginright, 2);
  EXPECT_EQ(table.imagedirty, 1);

  // Three bytes cannot hold the 12-byte header. Where the constructor would fall back to the
  // default table, a refused Reload keeps the contents it had.
  Put(Bytes{1, 2, 3});
  EXPECT_FALSE(table.Reload());
  EXPECT_EQ(table.cells, std::vector<std::string>{"new"});
  ASSERT_FALSE(services.run.lines.empty());
  EXPECT_NE(services.run.lines.back().find("Board/T"), std::string::npos);
}

// The text field takes 63 bytes and a closing zero. 62 letters plus a three-byte character make 65
// bytes; a plain cut at 63 would leave one stray byte, so the whole character goes.
TEST(TableRecords, TextsAreCutAtACharacterBoundary) {
  TableLayer layer;
  layer.wallname = std::string(62, 'a') + "漢";  // 65 bytes: the character does not fit
  uint8_t bytes[TableLayer::kSize];
  EncodeTableLayer(layer, bytes);
  TableLayer back;
  DecodeTableLayer(bytes, back);
  EXPECT_EQ(back.wallname, std::string(62, 'a'));
  EXPECT_EQ(bytes[40 + 63], 0);

  TableSettings settings;
  // Two bytes after 62 letters make 64, one too many: the lead byte alone would fit but must be
  // dropped with its trail byte.
  settings.fontname = std::string(62, 'b') + "\x82\xA0";  // a CP932 character across the end
  uint8_t block[TableSettings::kSize];
  EncodeTableSettings(settings, block);
  TableSettings read;
  DecodeTableSettings(block, read);
  EXPECT_EQ(read.fontname, std::string(62, 'b'));
}

}  // namespace
}  // namespace quillory::tablestream_test

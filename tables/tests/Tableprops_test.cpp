// Table properties set by keyword: conversions, layer addressing, the counts and the steps every
// keyword ends in.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Textutil.h"
#include "core/Vfile.h"
#include "tables/Tableobj.h"
#include "tables/tests/Tabletest.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::tableprops_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Every test starts with a stream that matches the table, no change flags and an empty log.
// SetProperty converts the text, sets the field in one layer, all layers or the table, and then
// saves and reports; the tests check its result, the fields, the stored bytes and the log.
class TableProps : public testing::TablePartTest {
 protected:
  void SetUp() override {
    TablePartTest::SetUp();
    // Reports depend on whether the stream differs from what is stored. Without this first save,
    // setting an unchanged value could still write and report.
    table->Save(true);
    part->changeFlags = 0;
    services.log.Clear();
  }
  Bytes Stored() { return testing::TableStream(*root, *part, '0'); }
};

// A layer of -1 addresses all layers. The result is the number of layers set, or 1 for a property
// of the whole table, which ignores the layer index: fontsize succeeds with layer 5.
struct Case {
  const char* name;
  int32_t layer;
  std::string value;
  int32_t result;
  std::function<void(const TTableObjData&)> check;
};

TEST_F(TableProps, KeywordsConvertTheirValues) {
  // Fields narrower than the number keep its low bits: linetype 258 becomes 2. End rows, end
  // columns, colname and selectcol are adjusted on the way in: rowe "4" is stored as 5, and
  // colname "2147483647" wraps to INT32_MIN when 1 is added. For linewidth, 4294967298.9 is
  // truncated and loses 2^32, which leaves 2.
  const Case cases[] = {
      {"DispType", -1, "3", 2,
       [](const TTableObjData& t) {
         for (const TableLayer& l : t.layers) {
           EXPECT_EQ(l.disptype, dtBarChart);
           EXPECT_EQ(l.linetype, 1);
           // The line type and inner scale show that the keyword applies the defaults of the
           // display type as well as storing it.
           EXPECT_EQ(l.xinnerscale, 1);
         }
       }},
      {"disptype", -1, "12", 2,
       [](const TTableObjData& t) { EXPECT_EQ(t.layers[1].disptype, dtPushButton); }},
      {"disptype", 0, "-4", 1,
       [](const TTableObjData& t) {
         EXPECT_EQ(t.layers[0].disptype, dtTable);
         EXPECT_EQ(t.layers[1].disptype, dtLineChart);  // only the layer addressed
       }},
      {"cole", 0, "-1", 1, [](const TTableObjData& t) { EXPECT_EQ(t.layers[0].cole, 0); }},
      {"rowe", 1, "4", 1, [](const TTableObjData& t) { EXPECT_EQ(t.layers[1].rowe, 5); }},
      {"colname", 0, "-1", 1, [](const TTableObjData& t) { EXPECT_EQ(t.layers[0].colname, 0); }},
      {"selectcol", 0, "-2", 1, [](const TTableObjData& t) { EXPECT_EQ(t.layers[0].selectcol, -1); }},
      {"cols", 0, "-3", 1, [](const TTableObjData& t) { EXPECT_EQ(t.layers[0].cols, 0); }},
      {"rows", 0, "7", 1, [](const TTableObjData& t) { EXPECT_EQ(t.layers[0].rows, 7); }},
      {"fontsize", -1, "12.7", 1, [](const TTableObjData& t) { EXPECT_EQ(t.settings.fontsize, 12.0f); }},
      {"linetype", 0, "258", 1, [](const TTableObjData& t) { EXPECT_EQ(t.layers[0].linetype, 2); }},
      {"Bold", -1, "-7", 1, [](const TTableObjData& t) { EXPECT_EQ(t.settings.bold, 1); }},
      {"stack", 1, "0", 1, [](const TTableObjData& t) { EXPECT_EQ(t.layers[1].stack, 0); }},
      {"backcolor1", -1, "-1", 1, [](const TTableObjData& t) { EXPECT_EQ(t.settings.backcolor1, -1); }},
      // As script operators convert: the low 32 bits of the 64-bit truncation, 0 beyond it.
      {"linewidth", 0, "4294967298.9", 1,
       [](const TTableObjData& t) { EXPECT_EQ(t.layers[0].linewidth, 2); }},
      {"linewidth", 0, "1e30", 1, [](const TTableObjData& t) { EXPECT_EQ(t.layers[0].linewidth, 0); }},
      {"colname", 0, "2147483647", 1,
       [](const TTableObjData& t) { EXPECT_EQ(t.layers[0].colname, INT32_MIN); }},
      {"xmin", 0, "abc", 1, [](const TTableObjData& t) { EXPECT_EQ(t.layers[0].xmin, "abc"); }},
      {"xmin", 0, "", 1, [](const TTableObjData& t) { EXPECT_EQ(t.layers[0].xmin, ""); }},
      // Texts keep what their field holds, cut at a character.
      {"ymax", 0, std::string(30, '9') + "あ", 1,
       [](const TTableObjData& t) { EXPECT_EQ(t.layers[0].ymax, std::string(30, '9')); }},
      {"wallname", -1, std::string(70, 'w'), 2,
       [](const TTableObjData& t) { EXPECT_EQ(t.layers[1].wallname, std::string(63, 'w')); }},
      {"backname", -1, "背景", 1, [](const TTableObjData& t) { EXPECT_EQ(t.settings.backname, "背景"); }},
      {"fontsize", 5, "30", 1, [](const TTableObjData& t) { EXPECT_EQ(t.settings.fontsize, 30.0f); }},
      {"leftoff", -1, "-5", 1,
       [](const TTableObjData& t) {
         // -5 is kept as an unsigned 16-bit number: 65536 - 5 = 65531. The margin used for drawing
         // follows the setting at once.
         EXPECT_EQ(t.settings.leftoff, 65531);
         EXPECT_EQ(t.marginleft, 65531);
       }},
      {"COLCOUNT", -1, "150", 1,
       [](const TTableObjData& t) {
         EXPECT_EQ(t.colcount, 100);
         // 100 columns of 5 rows make 500 cells, all empty: changing a count drops the old
         // contents.
         EXPECT_EQ(t.cells, std::vector<std::string>(500));
       }},
      {"rowcount", 3, "0", 1, [](const TTableObjData& t) { EXPECT_EQ(t.rowcount, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    // Every case starts from the defaults, so none depends on the one before it. The second layer
    // has to be added after this call.
    table->SetDefaults();
    table->layers.resize(2);
    // A type other than the default on layer 1 lets a case tell whether a keyword for layer 0
    // reached it too.
    table->SetDispType(table->layers[1], dtLineChart);
    // Cells with text make it visible that a new column count empties them.
    table->cells.assign(10, "x");
    EXPECT_EQ(table->SetProperty(c.name, c.layer, c.value, true), c.result);
    c.check(*table);
  }
}

TEST_F(TableProps, NamesThatAreNoKeywordChangeNothing) {
  const Bytes before = Stored();
  // Only the case of a name is ignored. A trailing blank or a full-width letter makes it a
  // different name, and the result 0 means that no keyword matched.
  for (const char* name : {"foo", "loadfilename", "", "xmin ", "ｘmin"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(table->SetProperty(name, -1, "1", true), 0);
  }
  EXPECT_EQ(Stored(), before);
  EXPECT_TRUE(Log({"table:", "notice:"}).empty());
  EXPECT_EQ(part->changeFlags & 0x73, 0);

  // The disabled keyword matches only with its TAB, and then sets nothing.
  const TableSettings settings = table->settings;
  const std::vector<TableLayer> layers = table->layers;
  // The result is 1 although nothing is set, so a result above 0 shows a matched keyword, not a
  // changed field.
  EXPECT_EQ(table->SetProperty("LoadFileName\t", 0, "7", true), 1);
  EXPECT_EQ(table->settings, settings);
  EXPECT_EQ(table->layers, layers);
}

TEST_F(TableProps, ALayerIndexNamingNoLayerFailsAndLeavesThePart) {
  const Bytes before = Stored();
  // The table has one layer here, so 1 is the first index past the end. -2 shows that only -1
  // stands for all layers, not every negative number.
  for (const int32_t layer : {5, 1, -2}) {
    SCOPED_TRACE(layer);
    EXPECT_EQ(table->SetProperty("linewidth", layer, "9", true), TTableObjData::kNoSuchLayer);
    // 0 already means an unknown keyword, so a caller can tell the two failures apart only while
    // this constant differs from it.
    EXPECT_NE(TTableObjData::kNoSuchLayer, 0);
  }
  EXPECT_EQ(table->layers[0].linewidth, TableLayer{}.linewidth);
  EXPECT_EQ(Stored(), before);
  EXPECT_TRUE(Log({"table:", "notice:"}).empty());
  EXPECT_EQ(table->imagedirty, 0);
}

TEST_F(TableProps, EveryKeywordOfTheTableIsTakenInCapitals) {
  const std::vector<std::string>& keywords = PropertyKeywordTable();
  // The table is not reset between keywords, so each one is set on top of those before it. "2"
  // with layer 0 is a value that every keyword accepts.
  for (int32_t i = 0; i < kPropertyKeywordCount; ++i) {
    std::string name = keywords[static_cast<size_t>(i)];
    // toupper is undefined for a negative char, hence the cast to unsigned char first.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SCOPED_TRACE(name);
    EXPECT_EQ(table->SetProperty(name, 0, "2", false), 1);
  }
}

TEST_F(TableProps, AChangeIsSavedReportedAndSharedOnce) {
  // Sharing has to be on before the change, or nothing is queued for the peers.
  services.net.sharingActive = true;
  EXPECT_EQ(table->SetProperty("hlinecolor", -1, "255", true), 1);
  EXPECT_EQ(table->settings.hlinecolor, 255);
  EXPECT_EQ(Log({"table:"}), std::vector<std::string>{"table:T:0"});
  EXPECT_EQ(services.net.queued, std::vector<TObj*>{part});
  EXPECT_EQ(table->imagedirty, 1);
  EXPECT_EQ(part->changeFlags & 0x73, 0x73);

  // The same value again leaves the stream as it is: nothing is written or reported to the hub.
  services.log.Clear();
  // The result is still 1: it counts what was addressed, not what differed.
  EXPECT_EQ(table->SetProperty("HLineColor", -1, "255", true), 1);
  EXPECT_TRUE(Log({"table:"}).empty());

  // Without notice the stream is written but the hub is not told.
  EXPECT_EQ(table->SetProperty("hlinecolor", -1, "256", false), 1);
  EXPECT_TRUE(Log({"table:"}).empty());
  // This save finds the stream already holding 256 and stays silent. Had the call without notice
  // skipped the write, the difference would be written and reported here.
  table->Save(true);
  EXPECT_TRUE(Log({"table:"}).empty());
}

}  // namespace
}  // namespace quillory::tableprops_test

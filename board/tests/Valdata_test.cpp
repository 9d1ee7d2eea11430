#include "board/Valdata.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objrecord.h"
#include "core/Binio.h"

namespace quillory::valdata_test {
namespace {

using Texts = std::vector<std::string>;
using Marks = std::vector<uint8_t>;

std::vector<uint8_t> Saved(const TValData& v) {
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  v.SaveToStream(out);
  return bytes;
}

class ValueRecordTest : public ::testing::Test {
 protected:
  // Reads a record for `root` with a table in which `root` is number 0; false on damage or when bytes
  // are left over.
  bool Read(const std::vector<uint8_t>& bytes, TValData& v) {
    MemorySource source(bytes);
    ByteReader in(source);
    ObjectTable table(1024, root.get(), static_cast<int64_t>(bytes.size()) + 1024);
    return v.LoadFromStream(root.get(), in, table) && in.Remaining() == 0;
  }

  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);
};

struct RoundTrip {
  const char* name;
  TValData (*make)(TObj& root);
};

TValData Scalar(uint8_t type) {
  TValData v;
  v.type = type;
  switch (type) {
    case vtDouble:
      v.doubles = {2.5};
      v.pendingDoubles = {0};
      break;
    case vtInt:
      v.ints = {-7};
      v.pendingInts = {0};
      break;
    default:
      v.texts = {"日本語"};
      v.pendingTexts = {""};
      break;
  }
  return v;
}

const RoundTrip kRoundTrips[] = {
    {"Untyped", [](TObj&) { return TValData(); }},
    {"DoubleScalarWithEveryKeptFlag",
     [](TObj&) {
       TValData v = Scalar(vtDouble);
       v.valueFlags = vfEquation | vfAssigned | vfTypeFixed;
       v.firstConnector = 3;
       return v;
     }},
    {"IntScalar", [](TObj&) { return Scalar(vtInt); }},
    {"StringScalar", [](TObj&) { return Scalar(vtString); }},
    {"QueuedIntGridWithPendingValuesAndMarks",
     [](TObj&) {
       TValData v;
       v.type = vtInt;
       v.dimCount = 2;
       v.dims = {2, 3, 0, 0};
       v.elementCount = 6;
       v.ints = {1, 2, 3, 4, 5, 6};
       v.pendingInts = {10, 20, 30, 40, 50, 60};
       v.queued = true;
       v.pendingMarks = Marks{1, 0, 0, 1, 0, 1};
       return v;
     }},
    {"QueuedStringArrayWithPendingTextsAndMarks",
     [](TObj&) {
       TValData v;
       v.type = vtString;
       v.dimCount = 1;
       v.dims = {3, 0, 0, 0};
       v.elementCount = 3;
       v.autoSize = true;
       v.texts = {"a", "", "カナ, \"quoted\""};
       v.pendingTexts = {"", "p", "\x01\xff"};
       v.queued = true;
       v.pendingMarks = Marks{0, 1, 1};
       return v;
     }},
    {"FourDimensionalAutoSizeDoubles",
     [](TObj&) {
       TValData v;
       v.type = vtDouble;
       v.dimCount = 4;
       v.dims = {1, 2, 1, 2};
       v.elementCount = 4;
       v.autoSize = true;
       v.doubles = {1, -0.0, 1e300, 5e-324};
       v.pendingDoubles = {0, 0, 0, 0};
       return v;
     }},
    {"WatchersAndEquationLists",
     [](TObj& root) {
       TValData v = Scalar(vtDouble);
       v.watchers = std::vector<ValueWatcher>{{&root, 12}, {&root, -1}};
       v.equationBlocks = std::vector<int32_t>{0, 4};
       return v;
     }},
    {"EmptyWatcherAndEquationLists",
     [](TObj&) {
       TValData v = Scalar(vtInt);
       v.watchers.emplace();
       v.equationBlocks.emplace();
       return v;
     }},
};

class ValueRecordRoundTrip : public ValueRecordTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(ValueRecordRoundTrip, ReadsBackAndWritesTheSameBytes) {
  const TValData original = GetParam().make(*root);
  const std::vector<uint8_t> bytes = Saved(original);
  TValData back;
  ASSERT_TRUE(Read(bytes, back));
  EXPECT_TRUE(back == original);
  EXPECT_EQ(back.owner, root.get());
  EXPECT_EQ(back.pendingMarks.has_value(), original.queued);
  if (original.queued) {
    EXPECT_EQ(back.pendingMarks, original.pendingMarks);
  }
  EXPECT_EQ(Saved(back), bytes);
}

INSTANTIATE_TEST_SUITE_P(EveryTypeAndShape, ValueRecordRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

// tests/fixtures/board/comma-text-value.bin, a queued String record of an older document, made by hand:
// type 2, flags 0, no connector, dimension byte 0x41 (queued, one dimension), 3 elements, dimensions
// {3, 0, 0, 0}; the values as one UTF-16 comma text `a,"b c",日本`, the pending values as one scrambled
// legacy comma text `x,,"y"`, then the marks 1, 0, 1.
TEST_F(ValueRecordTest, ACommaTextRecordOfAnOlderDocumentReadsBack) {
  std::ifstream file(std::string(QUILLORY_FIXTURES) + "/board/comma-text-value.bin", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 64u);
  TValData v;
  ASSERT_TRUE(Read(bytes, v));
  EXPECT_EQ(v.type, vtString);
  EXPECT_TRUE(v.queued);
  EXPECT_EQ(v.texts, (Texts{"a", "b c", "日本"}));
  EXPECT_EQ(v.pendingTexts, (Texts{"x", "", "y"}));
  EXPECT_EQ(v.pendingMarks, (Marks{1, 0, 1}));
  // Written again it takes the counted form, which reads back as the same value.
  TValData again;
  ASSERT_TRUE(Read(Saved(v), again));
  EXPECT_TRUE(again == v);
  EXPECT_EQ(again.pendingMarks, v.pendingMarks);
}

// Stored text forms, written here from the prefix table: a UTF-8 count, a count with bit 30 over UTF-16
// units, a count with bit 31 over system-code-page bytes each added to its index's low bits and inverted.
void PutCount(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutUtf8(std::vector<uint8_t>& out, const std::string& s) {
  PutCount(out, static_cast<uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

void PutUtf16(std::vector<uint8_t>& out, const std::u16string& s) {
  PutCount(out, 0x40000000u | static_cast<uint32_t>(s.size() * 2));
  for (char16_t u : s) {
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
  }
}

void PutScrambled(std::vector<uint8_t>& out, const std::vector<uint8_t>& codePage) {
  PutCount(out, 0x80000000u | static_cast<uint32_t>(codePage.size()));
  for (size_t i = 0; i < codePage.size(); ++i)
    out.push_back(static_cast<uint8_t>(~(codePage[i] + (i & 0x7F))));
}

TEST_F(ValueRecordTest, ACountedTextListReadsEveryStoredTextForm) {
  // A queued String array of three: type 2, flags 0, no connector, dimension byte 0x41, 3 elements,
  // dimensions {3, 0, 0, 0}; values and pending values each a count of 3 and three texts of mixed forms.
  std::vector<uint8_t> bytes = {vtString, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x41};
  for (uint32_t v : {3u, 3u, 0u, 0u, 0u}) PutCount(bytes, v);
  PutCount(bytes, 3);
  PutUtf8(bytes, "a");
  PutUtf16(bytes, u"ワイド");
  PutScrambled(bytes, {0x8C, 0xC3, 0x82, 0xA2});  // "古い" in the system code page
  PutCount(bytes, 3);
  PutScrambled(bytes, {'x'});
  PutUtf8(bytes, "");
  PutUtf16(bytes, u"y😀");
  bytes.insert(bytes.end(), {1, 0, 1});
  TValData v;
  ASSERT_TRUE(Read(bytes, v));
  EXPECT_EQ(v.texts, (Texts{"a", "ワイド", "古い"}));
  EXPECT_EQ(v.pendingTexts, (Texts{"x", "", "y😀"}));
  EXPECT_EQ(v.pendingMarks, (Marks{1, 0, 1}));
}

TEST_F(ValueRecordTest, AShortRecordHoldsOneDoubleZero) {
  // Flag 0x08 with an equation list: the record ends after it, whatever its type byte says.
  const std::vector<uint8_t> bytes = {vtString, 0x29, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 7, 0, 0, 0};
  TValData v;
  ASSERT_TRUE(Read(bytes, v));
  EXPECT_EQ(v.type, vtDouble);
  EXPECT_EQ(v.valueFlags, vfEquation);
  EXPECT_EQ(v.doubles, std::vector<double>{0.0});
  EXPECT_EQ(v.elementCount, 1);
  EXPECT_EQ(v.dimCount, 0);
  EXPECT_EQ(v.equationBlocks, std::vector<int32_t>{7});
}

}  // namespace
}  // namespace quillory::valdata_test

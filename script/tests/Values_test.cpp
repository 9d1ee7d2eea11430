/*
 * Runs the script value functions on hand-built values and checks the elements, the shape, and the
 * watcher and queue calls that follow. Most tests walk a table of cases: a builder makes a value,
 * the function under test changes a copy of it, and shared checks compare elements with
 * dimensions. The fixture installs its own script services and a run engine that writes a log, and
 * puts the previous ones back when it ends, so the order of its members matters. Watcher runs and
 * error reports arrive as text lines in a recorder, which table tests clear between cases. A
 * derived fixture joins two parts through connectors to follow a change from one variable into
 * another.
 */
#include "script/Values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "core/Numbers.h"
#include "run/Services.h"
#include "script/Scriptservices.h"
#include "tables/Services.h"
#include "tests/fakes/RecordingScriptReports.h"

namespace quillory::values_test {
namespace {

using Texts = std::vector<std::string>;
using Numbers = std::vector<double>;
using Dims = std::array<int32_t, 4>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// A value of `type` whose counted dimensions are `sizes` (none: a scalar), holding `numbers` (Double or
// Int) or `texts` (String); the pending copy is 0 or empty.
TValData Value(uint8_t type, std::vector<int32_t> sizes, Numbers numbers = {}, Texts texts = {}) {
  TValData v;
  v.type = type;
  v.dimCount = static_cast<uint8_t>(sizes.size());
  // Starting at 1 gives a scalar, which has no counted dimensions, one element. Sizes {2, 3} give
  // 1 * 2 * 3 = 6.
  v.elementCount = 1;
  for (size_t i = 0; i < sizes.size(); ++i) {
    v.dims[i] = sizes[i];
    v.elementCount *= sizes[i];
  }
  const auto n = static_cast<size_t>(v.elementCount);
  // A short or missing list is filled up with 0 or empty texts, so Value(vtInt, {600, 1}, {})
  // holds 600 zeros. A list longer than the count is cut.
  numbers.resize(n);
  texts.resize(n);
  if (type == vtDouble) {
    v.doubles = numbers;
    v.pendingDoubles.assign(n, 0.0);
  }
  if (type == vtInt) {
    // The cast is undefined for NaN or for numbers outside int32, so cases that need such input
    // build a Double value and let the tested function convert it.
    for (double x : numbers) v.ints.push_back(static_cast<int32_t>(x));
    v.pendingInts.assign(n, 0);
  }
  if (type == vtString) {
    v.texts = texts;
    v.pendingTexts.assign(n, "");
  }
  return v;
}

// The values as numbers, whatever their type.
Numbers NumbersOf(const TValData& v) {
  // The range constructor widens each int32 to a double, which is exact. A String or untyped value
  // falls through to its doubles, which Value leaves empty.
  if (v.type == vtInt) return Numbers(v.ints.begin(), v.ints.end());
  return v.doubles;
}

// Both copies hold the element count, which the counted dimensions multiply to.
void ExpectConsistent(const TValData& v) {
  // The product is taken in 64 bits so that large dimensions cannot overflow it. Entries past
  // dimCount are left out, because different functions leave them at 0 or at 1.
  int64_t product = 1;
  for (int32_t i = 0; i < v.dimCount; ++i) product *= v.dims[static_cast<size_t>(i)];
  EXPECT_EQ(product, v.elementCount);
  const auto n = static_cast<size_t>(v.elementCount);
  const auto sizes = [&v] {
    switch (v.type) {
      case vtDouble:
        return std::pair(v.doubles.size(), v.pendingDoubles.size());
      case vtInt:
        return std::pair(v.ints.size(), v.pendingInts.size());
      case vtString:
        return std::pair(v.texts.size(), v.pendingTexts.size());
      default:
        return std::pair(size_t{0}, size_t{0});
    }
  }();
  // An untyped value may keep an element count with no lists behind it, as after ChangeType to
  // vtUntyped, so its list sizes are not compared.
  if (v.type != vtUntyped) {
    EXPECT_EQ(sizes, std::pair(n, n));
  }
  // Marks are optional. When absent, a list of the right length takes their place and the check
  // passes; when present, there must be one mark per element.
  EXPECT_EQ(v.pendingMarks.value_or(std::vector<uint8_t>(n)).size(), n);
}

// The texts of a String value, else its numbers; and the shape holds together.
void ExpectElements(const TValData& v, const Numbers& numbers, const Texts& texts) {
  if (v.type == vtString) {
    EXPECT_EQ(v.texts, texts);
  } else {
    // Vectors compare element by element and NaN differs from itself, so an expected NaN would
    // fail here. The Assign test checks that case separately.
    EXPECT_EQ(NumbersOf(v), numbers);
  }
  ExpectConsistent(v);
}

// A run engine that logs the queue calls and answers the clock values of a run.
class QueueLog final : public NullRunServices {
 public:
  // The constructor keeps what Install returns, and the destructor installs it again. Such objects
  // must therefore end in the reverse order of their creation.
  QueueLog() : previous_(RunSlot::Install(this)) {}
  ~QueueLog() override { RunSlot::Install(previous_); }
  // The logged number is the element count at the moment of the call, which lets a test tell
  // whether the call came before or after a resize. The queued flag and the slot are left alone
  // here.
  void QueueChangedValue(TValData& v) override { log.push_back("queue:" + std::to_string(v.elementCount)); }
  void DequeueChangedValue(TValData& v) override {
    log.push_back("dequeue:" + std::to_string(v.elementCount));
    // Clearing the flag is this fake's part of leaving the queue. It does not touch queueSlot, so
    // a slot that is reset afterwards was reset by the caller.
    v.queued = false;
  }
  TObj* RunningRoot() override { return running; }
  int32_t LastTimeValue() override { return 123456; }
  int32_t LastDateValue() override { return 20261214; }

  std::vector<std::string> log;
  // While this is null the engine reports no running root, and the time and date tests then expect
  // the local clock instead of the two constants above.
  TObj* running = nullptr;

 private:
  RunServices* previous_;
};

// A table part's cells, as the table parts give them.
class TableCells final : public NullTablesServices {
 public:
  // Install and restore work as in QueueLog. A test creates this object as a local, so the table
  // services are replaced for that one test.
  TableCells() : previous_(TablesSlot::Install(this)) {}
  ~TableCells() override { TablesSlot::Install(previous_); }
  std::vector<std::string> DataLines(KindData&) override { return cells; }
  std::vector<std::string> cells;

 private:
  TablesServices* previous_;
};

// Members are built in the order they stand and destroyed in reverse. The script services exist
// before their address is installed, and the part tree goes away while the recorder and the run
// engine still exist.
class ValuesTest : public ::testing::Test {
 protected:
  ValuesTest() : previousScript_(ScriptSlot::Install(&script)) {}
  ~ValuesTest() override { ScriptSlot::Install(previousScript_); }

  // A part of `root` with a one-word code list, so that its watchers count as active.
  TObj& PartWithCode(const std::string& name) {
    TObj* part = TObj::CreateChild(*root, name, kindControl, -1);
    part->scriptData.code = {0};
    return *part;
  }
  // A watcher of `part` at `offset`, appended to the value's list.
  static void Watch(TValData& v, TObj& part, int32_t offset) {
    // The watcher list is optional and is created on first use, so a value nobody watches has no
    // list at all rather than an empty one.
    if (!v.watchers) v.watchers.emplace();
    // The entry holds the part's bare address, so the part must outlive the value's last
    // notification.
    v.watchers->push_back({&part, offset});
  }

  ScriptLanguageServices script;
  testing::RecordingScriptReports calls;
  QueueLog run;
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);

 private:
  ScriptServices* previousScript_;
};

// ---- Conversions ----

TEST(DoubleToInt, EachRuleKeepsItsOwnOutOfRangeAnswer) {
  // The three rules differ once the whole part leaves the int32 range. Clamping takes the nearer
  // limit, and wrapping keeps the low 32 bits of the 64-bit whole number: 1E12 less 233 *
  // 4294967296 is -727379968. Truncation gives no answer. A fraction alone does no harm:
  // -2147483648.9 cuts to -2147483648, which still fits.
  struct Case {
    const char* what;
    double in;
    int32_t clamped;
    int32_t wrapped;
    std::optional<int32_t> truncated;
  };
  const Case cases[] = {
      {"positive fraction", 3.99, 3, 3, 3},
      {"negative fraction", -3.99, -3, -3, -3},
      {"largest int32", 2147483647.0, kIntMax, kIntMax, kIntMax},
      {"largest int32 and a half", 2147483647.5, kIntMax, kIntMax, kIntMax},
      {"one past the largest", 2147483648.0, kIntMax, kIntMin, std::nullopt},
      {"smallest int32 less a fraction", -2147483648.9, kIntMin, kIntMin, kIntMin},
      {"one below the smallest", -2147483649.0, kIntMin, kIntMax, std::nullopt},
      {"1E12", 1e12, kIntMax, -727379968, std::nullopt},
      {"2^32 + 5", 4294967301.0, kIntMax, 5, std::nullopt},
      {"-1E12", -1e12, kIntMin, 727379968, std::nullopt},
      {"2^63: no 64-bit truncation", 9223372036854775808.0, kIntMax, 0, std::nullopt},
      {"-2^63: the smallest 64-bit value", -9223372036854775808.0, kIntMin, 0, std::nullopt},
      {"infinity", std::numeric_limits<double>::infinity(), kIntMax, 0, std::nullopt},
      {"NaN", kNaN, kIntMin, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // NaN has no nearer limit and clamps to the smallest int32. Wrapping gives 0 for NaN and for
    // infinity, which have no 64-bit whole number.
    EXPECT_EQ(ClampedInt(c.in), c.clamped);
    EXPECT_EQ(WrappedInt(c.in), c.wrapped);
    EXPECT_EQ(TruncatedInt(c.in), c.truncated);
  }
}

// Rounding to 15 digits comes before the choice of form. 999999999999999.4 rounds to
// 999999999999999 and stays plain, while 999999999999999.9 rounds up to a sixteenth digit and
// becomes 1E15. On the small side 0.00001 is still written out and 0.000001 turns into 1E-6.
// Negative zero loses its sign.
TEST(DoubleText, GeneralFormWithFifteenSignificantDigits) {
  struct Case {
    double in;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1.5, "1.5"},
      {-1.5, "-1.5"},
      {100, "100"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456789012345, "123456789012345"},
      {999999999999999.4, "999999999999999"},
      {999999999999999.9, "1E15"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {-2.5e100, "-2.5E100"},
      {0.00001, "0.00001"},
      {0.0000123, "0.0000123"},
      {0.000001, "1E-6"},
      {-1.5e-7, "-1.5E-7"},
      {kNaN, "NAN"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const Case& c : cases) EXPECT_EQ(DoubleText(c.in), c.text) << c.text;
}

// ---- ChangeType ----

TEST_F(ValuesTest, ChangeTypeConvertsBothCopiesAndTellsLossyTexts) {
  // The lossy result concerns texts whose spelling the number cannot give back: 1.50 reads as 1.5,
  // and 2.7 becomes the Int 2. Doubles that are cut or clamped on the way to Int, such as 1e12,
  // still expect false.
  struct Case {
    const char* what;
    TValData value;
    uint8_t to;
    bool lossy;
    Numbers numbers;  // Double or Int result
    Texts texts;      // String result
  };
  TValData pendingLossy = Value(vtString, {2}, {}, {"1", "2"});
  // Both committed texts convert exactly and so does the pending 7, so the pending 7.0 alone must
  // bring about the lossy result.
  pendingLossy.pendingTexts = {"7", "7.0"};
  const Case cases[] = {
      {"the text 1.50 reads as 1.5: lossy", Value(vtString, {}, {}, {"1.50"}), vtDouble, true, {1.5}, {}},
      {"the text 2 reads as 2", Value(vtString, {}, {}, {"2"}), vtDouble, false, {2}, {}},
      {"texts without digits are 0", Value(vtString, {2}, {}, {"abc", ""}), vtDouble, true, {0, 0}, {}},
      {"a text list to Int truncates", Value(vtString, {2}, {}, {"2.7", "-8"}), vtInt, true, {2, -8}, {}},
      {"pending texts count for the lossy result", pendingLossy, vtDouble, true, {1, 2}, {}},
      {"doubles to Int clamp", Value(vtDouble, {3}, {3.99, -3.99, 1e12}), vtInt, false, {3, -3, kIntMax}, {}},
      {"NaN to Int", Value(vtDouble, {}, {kNaN}), vtInt, false, {kIntMin}, {}},
      {"Int to Double exactly", Value(vtInt, {2}, {kIntMin, 7}), vtDouble, false, {kIntMin, 7}, {}},
      {"numbers to texts",
       Value(vtDouble, {3}, {1.5, 1e20, 0.00001}),
       vtString,
       false,
       {},
       {"1.5", "1E20", "0.00001"}},
      {"Int to texts", Value(vtInt, {2}, {-42, 0}), vtString, false, {}, {"-42", "0"}},
      {"untyped to Double: zeros", TValData(), vtDouble, false, {0}, {}},
      {"untyped to String: empty texts", TValData(), vtString, false, {}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case table is const and ChangeType works in place, so each case runs on its own copy.
    TValData v = c.value;
    EXPECT_EQ(ChangeType(v, c.to, nullptr), c.lossy);
    EXPECT_EQ(v.type, c.to);
    ExpectElements(v, c.numbers, c.texts);
    // The old elements are gone.
    EXPECT_EQ(v.doubles.size() + v.ints.size() + v.texts.size(), static_cast<size_t>(v.elementCount));
  }
  EXPECT_TRUE(calls.lines.empty());
}

TEST_F(ValuesTest, ChangeTypeConvertsThePendingCopyToo) {
  TValData v = Value(vtString, {2}, {}, {"1", "2"});
  v.pendingTexts = {"3.5", "x"};
  ChangeType(v, vtInt, nullptr);
  EXPECT_EQ(v.pendingInts, (std::vector<int32_t>{3, 0}));
}

TEST_F(ValuesTest, ChangeTypeOfAFixedOrSameTypeChangesNothing) {
  TValData fixed = Value(vtString, {}, {}, {"1.50"});
  // 1.50 would count as lossy if it were converted. The false result and the unchanged text
  // together show that a fixed type ends the call before any conversion.
  fixed.valueFlags = vfTypeFixed;
  EXPECT_FALSE(ChangeType(fixed, vtDouble, nullptr));
  EXPECT_EQ(fixed.type, vtString);
  EXPECT_EQ(fixed.texts, Texts{"1.50"});
  TValData same = Value(vtDouble, {}, {2});
  EXPECT_FALSE(ChangeType(same, vtDouble, nullptr));
  EXPECT_EQ(same.doubles, Numbers{2});
}

TEST_F(ValuesTest, ChangeTypeToAnyOtherTypeLeavesAnUntypedValueWithoutElements) {
  // 5 is tried beside vtUntyped as a type code with no element list of its own. Both drop the
  // elements but keep the count of 2, which is why ExpectConsistent skips list sizes for untyped
  // values.
  for (uint8_t to : {uint8_t{vtUntyped}, uint8_t{5}}) {
    TValData v = Value(vtDouble, {2}, {1, 2});
    EXPECT_FALSE(ChangeType(v, to, nullptr));
    EXPECT_EQ(v.type, vtUntyped);
    EXPECT_TRUE(v.doubles.empty() && v.pendingDoubles.empty());
    EXPECT_EQ(v.elementCount, 2);
  }
}

// ---- Resize and SetDims ----

TEST_F(ValuesTest, ResizeKeepsElementsAndAddsZeros) {
  // The request carries four sizes, but as many are read as the value has dimensions; the others
  // end as 0 in the result. For three dimensions, {2, 3, 2, 7} uses 2 * 3 * 2 = 12 elements, the
  // old 5 followed by eleven zeros. A scalar ignores the request and keeps its default dims.
  struct Case {
    const char* what;
    TValData value;
    Dims to;
    Dims dims;
    Numbers numbers;
    Texts texts;
  };
  const Case cases[] = {
      {"one dimension grows", Value(vtDouble, {2}, {1, 2}), {4, 9, 9, 9}, {4, 0, 0, 0}, {1, 2, 0, 0}, {}},
      {"one dimension shrinks", Value(vtInt, {3}, {1, 2, 3}), {1, 1, 1, 1}, {1, 0, 0, 0}, {1}, {}},
      {"sizes below 1 count as 1", Value(vtInt, {2, 2}, {1, 2, 3, 4}), {0, -5, 0, 0}, {1, 1, 0, 0}, {1}, {}},
      {"three dimensions",
       Value(vtDouble, {1, 1, 1}, {5}),
       {2, 3, 2, 7},
       {2, 3, 2, 0},
       {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {}},
      {"texts", Value(vtString, {1}, {}, {"a"}), {3, 0, 0, 0}, {3, 0, 0, 0}, {}, {"a", "", ""}},
      {"a scalar stays a scalar", Value(vtDouble, {}, {4}), {5, 5, 5, 5}, {1, 0, 0, 0}, {4}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TValData v = c.value;
    Resize(v, c.to, nullptr);
    EXPECT_EQ(v.dims, c.dims);
    ExpectElements(v, c.numbers, c.texts);
  }
  EXPECT_TRUE(calls.lines.empty());
}

TEST_F(ValuesTest, ResizeBeyondOneHundredMillionReportsErrorTwoAndLeavesOneElement) {
  root->name = "Owner";
  // 10001 * 10000 is 100,010,000, just past the limit, while 10000 * 10000 further down is
  // accepted, so the limit itself is allowed. The last pair multiplies to about 4.6E18, which fits
  // 64 bits but not 32, so a product taken in 32 bits could slip under the limit.
  for (const Dims& to : {Dims{20000, 20000, 0, 0}, Dims{10001, 10000, 0, 0}, Dims{kIntMax, kIntMax, 0, 0}}) {
    TValData v = Value(vtDouble, {2, 2}, {1, 2, 3, 4});
    v.owner = root.get();
    // Marks are present so that the test can see them dropped along with the four old elements.
    v.pendingMarks.emplace(4, 1);
    Resize(v, to, nullptr);
    // After a failure the four sizes are all 1 although two are counted, so the product still
    // agrees with the single element left.
    EXPECT_EQ(v.dims, (Dims{1, 1, 1, 1}));
    EXPECT_EQ(v.elementCount, 1);
    EXPECT_EQ(v.doubles, Numbers{0});
    EXPECT_EQ(v.pendingDoubles, Numbers{0});
    EXPECT_FALSE(v.pendingMarks.has_value());
  }
  // There is one report for each of the three refused sizes, and it carries the name of the
  // value's owner, which is why the root was renamed above.
  EXPECT_EQ(calls.lines, std::vector<std::string>(3, "run-time error Owner 2 配列ﾒﾓﾘ確保エラー ( 1 )"));
  // Exactly at the limit the sizes are taken; no element is touched by this test.
  TValData untyped;
  untyped.dimCount = 2;
  Resize(untyped, {10000, 10000, 0, 0}, nullptr);
  EXPECT_EQ(untyped.elementCount, 100000000);
  EXPECT_EQ(calls.lines.size(), 3u);
}

TEST_F(ValuesTest, AResizedQueuedValueLeavesTheQueueWithoutCommitting) {
  TValData v = Value(vtInt, {2}, {1, 2});
  v.queued = true;
  v.queueSlot = 7;
  // The pending numbers differ from the committed ones, so a commit during the resize would show
  // as 5 and 6 in the result.
  v.pendingInts = {5, 6};
  v.pendingMarks = std::vector<uint8_t>{1, 1};
  Resize(v, {3, 0, 0, 0}, nullptr);
  // The logged count is 2, the size before the change, so the value leaves the queue before its
  // lists are resized.
  EXPECT_EQ(run.log, std::vector<std::string>{"dequeue:2"});
  EXPECT_FALSE(v.queued);
  // The fake engine leaves the slot alone, so it is Resize that gives up slot 7.
  EXPECT_EQ(v.queueSlot, TValData::kNoQueueSlot);
  EXPECT_EQ(v.ints, (std::vector<int32_t>{1, 2, 0}));
  // Marks follow their elements: the two old ones stay set, and the new third element starts
  // unmarked.
  EXPECT_EQ(v.pendingMarks, (std::vector<uint8_t>{1, 1, 0}));
  // The same sizes again change nothing, not even the queue.
  v.queued = true;
  Resize(v, v.dims, nullptr);
  EXPECT_TRUE(v.queued);
  EXPECT_EQ(run.log.size(), 1u);
}

TEST_F(ValuesTest, SetDimsTakesTheAbsoluteCountAndResizesOnlyOnChange) {
  TValData v = Value(vtDouble, {3}, {1, 2, 3});
  // The value already has one dimension, so nothing is resized and its three elements survive.
  SetDims(v, 1);
  EXPECT_EQ(v.doubles, (Numbers{1, 2, 3}));
  SetDims(v, -2);
  EXPECT_EQ(v.dimCount, 2);
  // Going from one dimension to two does not carry the old size over. Both sizes become 1, and the
  // elements 2 and 3 are lost.
  EXPECT_EQ(v.dims, (Dims{1, 1, 0, 0}));
  EXPECT_EQ(v.doubles, Numbers{1});
  ExpectConsistent(v);
}

// ---- Grow ----

TEST_F(ValuesTest, GrowChangesTheLastDimensionUpToOneThousandElements) {
  // The target is a count of elements and is rounded up to whole steps of the last dimension. With
  // {3, 2} a step holds 3 elements, so 10 needs four steps and gives 12. The cap of 1000 rounds
  // down instead: steps of 600 leave room for one, and a single step of 1001 does not fit, so that
  // value stays as it is.
  struct Case {
    const char* what;
    TValData value;
    int32_t target;
    bool result;
    Dims dims;
    Numbers numbers;
  };
  // The parentheses matter here: they make 1000 elements of 9, where braces would make a list of
  // the two numbers 1000 and 9. The same holds for Numbers(600) below.
  Numbers thousand(1000, 9);
  const Case cases[] = {
      {"{3, 2} to 10 gives {3, 4}, repeating the last element",
       Value(vtInt, {3, 2}, {1, 2, 3, 4, 5, 6}),
       10,
       true,
       {3, 4, 0, 0},
       {1, 2, 3, 4, 5, 6, 6, 6, 6, 6, 6, 6}},
      {"shrinks", Value(vtDouble, {4}, {1, 2, 3, 4}), 2, true, {2, 0, 0, 0}, {1, 2}},
      {"a target of 0 counts as 1", Value(vtDouble, {4}, {1, 2, 3, 4}), 0, true, {1, 0, 0, 0}, {1}},
      {"a negative target leaves one row",
       Value(vtDouble, {2, 2}, {1, 2, 3, 4}),
       -7,
       true,
       {2, 1, 0, 0},
       {1, 2}},
      {"the same count", Value(vtDouble, {2}, {1, 2}), 2, false, {2, 0, 0, 0}, {1, 2}},
      {"a scalar never grows", Value(vtDouble, {}, {1}), 5, false, {1, 0, 0, 0}, {1}},
      {"2500 stops at 1000", Value(vtDouble, {1}, {9}), 2500, true, {1000, 0, 0, 0}, thousand},
      {"1001 stops at 1000", Value(vtDouble, {1}, {9}), 1001, true, {1000, 0, 0, 0}, thousand},
      {"1000 is reached", Value(vtDouble, {1}, {9}), 1000, true, {1000, 0, 0, 0}, thousand},
      {"rows of 600 hold one row under the cap",
       Value(vtInt, {600, 1}, {}),
       1500,
       true,
       {600, 1, 0, 0},
       Numbers(600)},
      {"leading dimensions of 1001 elements keep the value",
       Value(vtInt, {1001, 1}, {}),
       2002,
       false,
       {1001, 1, 0, 0},
       Numbers(1001)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TValData v = c.value;
    // The result is not simply a sign of changed sizes. The rows-of-600 case expects true although
    // its dimensions stay {600, 1}.
    EXPECT_EQ(Grow(v, c.target, nullptr), c.result);
    EXPECT_EQ(v.dims, c.dims);
    EXPECT_EQ(NumbersOf(v), c.numbers);
    ExpectConsistent(v);
  }
}

TEST_F(ValuesTest, GrowRepeatsTheLastTextInBothListsAndAddsUnmarkedMarks) {
  TValData v = Value(vtString, {2}, {}, {"a", "b"});
  v.pendingTexts = {"p", "q"};
  v.pendingMarks = std::vector<uint8_t>{1, 1};
  EXPECT_TRUE(Grow(v, 4, nullptr));
  EXPECT_EQ(v.texts, (Texts{"a", "b", "b", "b"}));
  // New pending texts repeat the last committed text, b, and not the pending q. They are unmarked,
  // so a commit of marked elements would pass them over.
  EXPECT_EQ(v.pendingTexts, (Texts{"p", "q", "b", "b"}));
  EXPECT_EQ(v.pendingMarks, (std::vector<uint8_t>{1, 1, 0, 0}));
  TValData d = Value(vtDouble, {1}, {1});
  d.pendingDoubles = {5};
  Grow(d, 3, nullptr);
  // For doubles the pending list repeats its own last number: 5 is expected here, although the
  // committed element is 1.
  EXPECT_EQ(d.pendingDoubles, (Numbers{5, 5, 5}));
}

// ---- Assign ----

TEST_F(ValuesTest, AssignConvertsRepeatsTheLastSourceElementAndNotifiesOnChange) {
  // A value takes the source's type unless its own is fixed, in which case the source elements are
  // converted: 2.7 becomes 2, 1e12 clamps and the text 3e2 reads as 300. Without autoSize the
  // value keeps its count, so 1, 2, 3 fills five places as 1, 2, 3, 3, 3.
  struct Case {
    const char* what;
    TValData value;
    TValData source;
    bool autoSize;
    bool fixed;
    uint8_t type;
    Numbers numbers;
    Texts texts;
    bool notified;
  };
  const Case cases[] = {
      {"a shorter source repeats its last element",
       Value(vtDouble, {5}, {}),
       Value(vtDouble, {3}, {1, 2, 3}),
       false,
       false,
       vtDouble,
       {1, 2, 3, 3, 3},
       {},
       true},
      {"auto-size takes the source's count",
       Value(vtDouble, {5}, {}),
       Value(vtDouble, {3}, {1, 2, 3}),
       true,
       false,
       vtDouble,
       {1, 2, 3},
       {},
       true},
      {"auto-size growing to the source",
       Value(vtInt, {1}, {7}),
       Value(vtInt, {3}, {1, 2, 3}),
       true,
       false,
       vtInt,
       {1, 2, 3},
       {},
       true},
      {"the source's type is taken",
       Value(vtDouble, {2}, {1, 2}),
       Value(vtString, {2}, {}, {"x", "1.50"}),
       false,
       false,
       vtString,
       {},
       {"x", "1.50"},
       true},
      {"a fixed Int takes clamped doubles",
       Value(vtInt, {2}, {}),
       Value(vtDouble, {2}, {2.7, 1e12}),
       false,
       true,
       vtInt,
       {2, kIntMax},
       {},
       true},
      {"a fixed String takes number texts",
       Value(vtString, {1}, {}, {""}),
       Value(vtDouble, {1}, {0.5}),
       false,
       true,
       vtString,
       {},
       {"0.5"},
       true},
      {"a fixed Double takes texts read as numbers",
       Value(vtDouble, {2}, {}),
       Value(vtString, {2}, {}, {"3e2", "x"}),
       false,
       true,
       vtDouble,
       {300, 0},
       {},
       true},
      {"the same elements notify nobody",
       Value(vtDouble, {2}, {1, 2}),
       Value(vtDouble, {2}, {1, 2}),
       false,
       false,
       vtDouble,
       {1, 2},
       {},
       false},
      {"a NaN always counts as a change",
       Value(vtDouble, {}, {kNaN}),
       Value(vtDouble, {}, {kNaN}),
       false,
       false,
       vtDouble,
       {kNaN},
       {},
       true},
      {"an untyped source to a fixed Int gives 0",
       Value(vtInt, {1}, {5}),
       TValData(),
       false,
       true,
       vtInt,
       {0},
       {},
       true},
  };
  TObj& watcher = PartWithCode("W");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder is shared by the cases, so lines left over from the one before would be counted
    // here.
    calls.lines.clear();
    TValData v = c.value;
    v.autoSize = c.autoSize;
    if (c.fixed) v.valueFlags = vfTypeFixed;
    Watch(v, watcher, 4);
    Assign(v, c.source, ExecCause::ConnectorValue);
    EXPECT_EQ(v.type, c.type);
    // NaN is unequal to itself, so a comparison of lists would fail even on the right result. The
    // same inequality explains why assigning NaN over NaN counts as a change.
    if (c.numbers.size() == 1 && std::isnan(c.numbers[0])) {
      EXPECT_TRUE(std::isnan(v.doubles.at(0)));
    } else {
      ExpectElements(v, c.numbers, c.texts);
    }
    // A recorded line holds the watching part's name, the watcher's offset and the number of the
    // cause, which is 205 for ConnectorValue.
    EXPECT_EQ(calls.lines,
              c.notified ? std::vector<std::string>{"execute W 4 205"} : std::vector<std::string>{});
  }
}

// ---- AssignFromPart ----

TEST_F(ValuesTest, AssignFromPartTakesEachPropertyByCode) {
  // The digits that end the name are what @n is expected to return, as the number 12.
  TObj& part = *TObj::CreateChild(*root, "Item12", kindControl, -1);
  part.pagePos = 1.5;
  part.x = -20.25;
  part.y = 30;
  part.alpha = 128;
  part.angle = 0.5;
  part.scaleX = 2;
  part.scaleY = 3;
  part.width = 640;
  part.height = 480;
  part.text = "hello";
  // This insertion brings the page count to 2. Selecting page 1 afterwards makes its name the one
  // that @pagename returns.
  part.InsertPage(1, "second", 77);
  part.pageIndex = 1;
  struct Case {
    const char* what;
    int32_t code;
    Numbers numbers;
    Texts texts;
  };
  const Case cases[] = {
      {"@p", 1, {1.5}, {}},
      {"@x", 2, {-20.25}, {}},
      {"@y", 3, {30}, {}},
      {"@r", 4, {128}, {}},
      {"@a", 5, {0.5}, {}},
      {"@mx", 6, {2}, {}},
      {"@width", 7, {640}, {}},
      {"@my", 8, {3}, {}},
      {"@height", 9, {480}, {}},
      {"@t", 10, {}, {"hello"}},
      {"@pagecount", 11, {2}, {}},
      {"@n", 13, {12}, {}},
      {"@pagename", 15, {}, {"second"}},
      {"reset pulse", 100, {0}, {}},
      {"set pulse", 101, {1}, {}},
      {"an unknown code", 77, {0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The start differs from the results in type, in dimensions and in count, so an assignment
    // that left one of them alone would fail.
    TValData v = Value(vtInt, {2, 2}, {1, 2, 3, 4});
    // The cast allows plain numbers in the table, including 77, which the test expects to behave
    // like a property with the value 0.
    AssignFromPart(v, part, static_cast<SysVarCode>(c.code), ExecCause::ConnectorValue);
    EXPECT_EQ(v.dimCount, 1);
    ExpectConsistent(v);
    // Numeric properties arrive as Double even when they are whole numbers, such as the alpha of
    // 128 or the page count.
    EXPECT_EQ(v.type, c.texts.empty() ? vtDouble : vtString);
    ExpectElements(v, c.numbers, c.texts);
  }
}

TEST_F(ValuesTest, AssignFromPartSplitsTextsAtCarriageReturns) {
  // A CR ends a line and takes one directly following LF with it; text after the last break is
  // added if there is some. So "a\r\n\nb" gives a, then the second LF opens the next line as
  // "\nb". Two CRs in a row leave an empty line between them.
  struct Case {
    const char* what;
    std::string text;
    Texts texts;
  };
  const Case cases[] = {
      {"CR LF breaks, nothing after the last", "a\r\nb\r\n", {"a", "b"}},
      {"a lone LF stays in its line", "a\nb\r", {"a\nb"}},
      {"lone CRs and a last line", "a\rb\r\rc", {"a", "b", "", "c"}},
      {"LF after a CR LF starts the next line", "a\r\n\nb", {"a", "\nb"}},
      {"a single CR is one empty line", "\r", {""}},
      {"Japanese lines", "日本\r\n語", {"日本", "語"}},
  };
  TObj& part = *TObj::CreateChild(*root, "Text", kindControl, -1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    part.text = c.text;
    TValData v = Value(vtDouble, {3}, {1, 2, 3});
    AssignFromPart(v, part, SysVarCode::Text, ExecCause::ConnectorValue);
    EXPECT_EQ(v.texts, c.texts);
    // Splitting sets the three sizes after the first to 1, whereas a value built by Value has 0
    // there.
    EXPECT_EQ(v.dims, (Dims{static_cast<int32_t>(c.texts.size()), 1, 1, 1}));
    ExpectConsistent(v);
  }
  // Without a CR the text is element 0 alone; the other elements stay.
  part.text = "a\nb";
  TValData v = Value(vtString, {3}, {}, {"x", "y", "z"});
  AssignFromPart(v, part, SysVarCode::Text, ExecCause::ConnectorValue);
  EXPECT_EQ(v.texts, (Texts{"a\nb", "y", "z"}));
  // The trailing zeros show that the value was not resized: a text without a CR goes through the
  // single-element path and keeps the old count of 3.
  EXPECT_EQ(v.dims, (Dims{3, 0, 0, 0}));
}

TEST_F(ValuesTest, AssignFromPartNotifiesOnlyWhenSomethingChanged) {
  TObj& part = *TObj::CreateChild(*root, "P", kindControl, -1);
  TObj& watcher = PartWithCode("W");
  part.text = "a\r\nb";
  TValData v = Value(vtString, {2}, {}, {"a", "b"});
  Watch(v, watcher, 8);
  AssignFromPart(v, part, SysVarCode::Text, ExecCause::ConnectorValue);
  EXPECT_TRUE(calls.lines.empty());
  part.text = "a\r\nc";
  AssignFromPart(v, part, SysVarCode::Text, ExecCause::ConnectorValue);
  EXPECT_EQ(v.texts, (Texts{"a", "c"}));
  // The value x already holds 5 in one dimension, so the assignment below changes nothing and its
  // watcher at offset 9 must stay silent.
  part.x = 5;
  TValData x = Value(vtDouble, {1}, {5});
  Watch(x, watcher, 9);
  AssignFromPart(x, part, SysVarCode::X, ExecCause::ConnectorValue);
  // A two-dimensional value becomes one-dimensional: a change even with the same first element.
  TValData grid = Value(vtDouble, {1, 1}, {5});
  Watch(grid, watcher, 10);
  AssignFromPart(grid, part, SysVarCode::X, ExecCause::ConnectorValue);
  // Offset 8 ran once, for the change from b to c; the first assignment of equal lines left no
  // entry.
  EXPECT_EQ(calls.lines, (std::vector<std::string>{"execute W 8 205", "execute W 10 205"}));
}

TEST_F(ValuesTest, AssignFromPartTakesDataLinesOrTableCells) {
  TableCells tables;
  TObj& plain = *TObj::CreateChild(*root, "Plain", kindControl, -1);
  TValData v = Value(vtDouble, {2, 2}, {});
  // A part without data lines gives one empty text, since a value keeps at least one element.
  AssignFromPart(v, plain, SysVarCode::Data, ExecCause::ConnectorValue);
  EXPECT_EQ(v.texts, Texts{""});
  EXPECT_EQ(plain.dataLines, Texts{""});  // the part got its empty line
  plain.dataLines = {"x", "y", "z"};
  AssignFromPart(v, plain, SysVarCode::Data, ExecCause::ConnectorValue);
  EXPECT_EQ(v.texts, (Texts{"x", "y", "z"}));
  EXPECT_EQ(v.dims, (Dims{3, 1, 1, 1}));
  ExpectConsistent(v);

  TObj& table = *TObj::CreateChild(*root, "Table", kindTable, -1);
  // The table services take the kind data by reference, so it has to exist before the cells are
  // asked for.
  table.kindData = std::make_unique<KindData>();
  tables.cells = {"c1", "c2"};
  AssignFromPart(v, table, SysVarCode::Data, ExecCause::ConnectorValue);
  EXPECT_EQ(v.texts, (Texts{"c1", "c2"}));
  // A table with no cells ends like a part with no lines, with one empty text and consistent
  // dimensions.
  tables.cells = {};
  AssignFromPart(v, table, SysVarCode::Data, ExecCause::ConnectorValue);
  EXPECT_EQ(v.texts, Texts{""});
  ExpectConsistent(v);
}

TEST_F(ValuesTest, NowTimeAndDateComeFromTheRunOrTheLocalClock) {
  TValData v;
  // With a root running, code 28 must give the engine's time and code 29 its date, both as plain
  // numbers held in a Double.
  run.running = root.get();
  AssignFromPart(v, *root, static_cast<SysVarCode>(28), ExecCause::ConnectorValue);
  EXPECT_EQ(v.doubles, Numbers{123456});
  AssignFromPart(v, *root, static_cast<SysVarCode>(29), ExecCause::ConnectorValue);
  EXPECT_EQ(v.doubles, Numbers{20261214});
  run.running = nullptr;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  AssignFromPart(v, *root, static_cast<SysVarCode>(29), ExecCause::ConnectorValue);
  // The date read a moment ago, unless midnight passed in between.
  const double date = (local.tm_year + 1900) * 10000.0 + (local.tm_mon + 1) * 100 + local.tm_mday;
  EXPECT_GE(v.doubles.at(0), date);
  // The widest step over one midnight is at the end of a year: from 20261231 to 20270101 is 8870,
  // which stays within 8900. The end of a month adds far less, for example 70 from 20260131 to
  // 20260201.
  EXPECT_LE(v.doubles.at(0), date + 8900);
  AssignFromPart(v, *root, static_cast<SysVarCode>(28), ExecCause::ConnectorValue);
  EXPECT_GE(v.doubles.at(0), 0);
  // The time is packed as hours, minutes and seconds, so 235959 is the last second of a day and
  // the two lowest digits stay below 60.
  EXPECT_LE(v.doubles.at(0), 235959);
  EXPECT_LT(std::fmod(v.doubles.at(0), 100), 60);
}

// ---- Clear ----

TEST_F(ValuesTest, ClearSetsEveryElementAndShrinksAutoSizeValues) {
  // Notification depends on a change of elements or of their count. An auto-size list of three
  // zeros notifies because two of them go away, though the zero that remains is the same.
  // ReplayOne writes 1, or the text 1, instead of clearing.
  struct Case {
    const char* what;
    TValData value;
    bool autoSize;
    ExecCause cause;
    Numbers numbers;
    Texts texts;
    bool notified;
  };
  const Case cases[] = {
      {"numbers become 0",
       Value(vtDouble, {3}, {1, 0, 2}),
       false,
       ExecCause::ConnectorCleared,
       {0, 0, 0},
       {},
       true},
      {"texts become empty",
       Value(vtString, {2}, {}, {"a", ""}),
       false,
       ExecCause::ConnectorCleared,
       {},
       {"", ""},
       true},
      {"already cleared", Value(vtInt, {2}, {0, 0}), false, ExecCause::ConnectorCleared, {0, 0}, {}, false},
      {"auto-size shrinks to one",
       Value(vtInt, {3}, {0, 0, 0}),
       true,
       ExecCause::ConnectorCleared,
       {0},
       {},
       true},
      {"cause 101 sets 1", Value(vtInt, {2}, {0, 5}), false, ExecCause::ReplayOne, {1, 1}, {}, true},
      {"cause 101 sets the text 1",
       Value(vtString, {1}, {}, {""}),
       false,
       ExecCause::ReplayOne,
       {},
       {"1"},
       true},
  };
  TObj& watcher = PartWithCode("W");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.lines.clear();
    TValData v = c.value;
    v.autoSize = c.autoSize;
    Watch(v, watcher, 2);
    Clear(v, c.cause);
    ExpectElements(v, c.numbers, c.texts);
    // The cases use different causes, so the number of lines is compared and not their wording.
    EXPECT_EQ(calls.lines.size(), c.notified ? 1u : 0u);
  }
}

// ---- CommitPending ----

TEST_F(ValuesTest, CommitPendingMovesSingleOrMarkedElements) {
  // A single element is committed whether or not it is marked, and its mark stays. In an array the
  // marks decide: {1, 2, 3} with pending {7, 8, 9} and marks {1, 0, 1} becomes {7, 2, 9}. Those
  // marks are then cleared, even where the pending number was equal and nothing changed. An array
  // without marks commits nothing.
  struct Case {
    const char* what;
    TValData value;
    Numbers pending;
    std::optional<std::vector<uint8_t>> marks;
    bool changed;
    Numbers numbers;
    std::optional<std::vector<uint8_t>> marksAfter;
  };
  const Case cases[] = {
      {"a single element without marks",
       Value(vtDouble, {}, {1}),
       {2},
       std::nullopt,
       true,
       {2},
       std::nullopt},
      {"a single element keeps its mark",
       Value(vtDouble, {}, {1}),
       {2},
       std::vector<uint8_t>{1},
       true,
       {2},
       std::vector<uint8_t>{1}},
      {"a single element, the same value",
       Value(vtDouble, {}, {2}),
       {2},
       std::nullopt,
       false,
       {2},
       std::nullopt},
      {"marked elements of an array",
       Value(vtInt, {3}, {1, 2, 3}),
       {7, 8, 9},
       std::vector<uint8_t>{1, 0, 1},
       true,
       {7, 2, 9},
       std::vector<uint8_t>{0, 0, 0}},
      {"marked but equal",
       Value(vtInt, {2}, {1, 2}),
       {1, 9},
       std::vector<uint8_t>{1, 0},
       false,
       {1, 2},
       std::vector<uint8_t>{0, 0}},
      {"an array without marks",
       Value(vtInt, {2}, {1, 2}),
       {7, 8},
       std::nullopt,
       false,
       {1, 2},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TValData v = c.value;
    // The pending numbers go into the list that matches the value's type; the other list would not
    // be looked at by the comparison.
    if (v.type == vtInt) {
      v.pendingInts.assign(c.pending.begin(), c.pending.end());
    } else {
      v.pendingDoubles = c.pending;
    }
    v.pendingMarks = c.marks;
    EXPECT_EQ(CommitPending(v), c.changed);
    EXPECT_EQ(NumbersOf(v), c.numbers);
    EXPECT_EQ(v.pendingMarks, c.marksAfter);
  }
  TValData t = Value(vtString, {}, {}, {"a"});
  t.pendingTexts = {"b"};
  EXPECT_TRUE(CommitPending(t));
  EXPECT_EQ(t.texts, Texts{"b"});
  EXPECT_TRUE(calls.lines.empty());
}

// ---- NotifyChanged ----

TEST_F(ValuesTest, NotifyChangedRunsTheWatchersInOrderAndDropsThoseWithoutCode) {
  TObj& a = PartWithCode("A");
  TObj& b = PartWithCode("B");
  // This part gets no code, so its watcher is the one expected to disappear from the list.
  TObj& gone = *TObj::CreateChild(*root, "Gone", kindControl, -1);
  TObj& late = PartWithCode("Late");
  TValData v = Value(vtDouble, {}, {1});
  Watch(v, a, 1);
  Watch(v, gone, 2);
  Watch(v, b, -1);
  Watch(v, b, 3);
  // The first statement run adds a watcher; the walk reaches it too.
  calls.onExecute = [&](TObj& part, int32_t, TValData* origin) {
    EXPECT_EQ(origin, &v);
    // The append happens while NotifyChanged walks this same list and may move its storage, so the
    // walk must not keep iterators or references across a statement run. A runs once, so Late is
    // added once.
    if (&part == &a) Watch(v, late, 4);
  };
  NotifyChanged(v, ExecCause::VariableChanged);
  EXPECT_EQ(calls.lines, (std::vector<std::string>{"execute A 1 0", "execute B 3 0", "execute Late 4 0"}));
  ASSERT_TRUE(v.watchers.has_value());
  // Offset -1 has no statement to run but stays in the list. Having no code is what removes a
  // watcher, not having no statement.
  EXPECT_EQ(*v.watchers, (std::vector<ValueWatcher>{{&a, 1}, {&b, -1}, {&b, 3}, {&late, 4}}));
  calls.lines.clear();
  // With the Compiled cause the watchers do not run at all, though the list still holds three with
  // statements.
  NotifyChanged(v, ExecCause::Compiled);
  EXPECT_TRUE(calls.lines.empty());
}

// Two sibling parts whose variables are linked to connectors joined to each other.
class ConnectorNetTest : public ValuesTest {
 protected:
  ConnectorNetTest() {
    run.running = root.get();
    source.scriptData.variables.push_back(
        {"v", 1 << 20, "", OwnedValue(new TValData(Value(vtDouble, {}, {7}))), nullptr});
    target.scriptData.variables.push_back(
        {"w", 1 << 20, "", OwnedValue(new TValData(Value(vtDouble, {}, {0}))), nullptr});
    v().owner = &source;
    w().owner = &target;
    Watch(w(), target, 6);
    for (TObj* part : {&source, &target}) {
      auto k = std::make_unique<TConnector>();
      k->owner = part;
      part->connectors.push_back(std::move(k));
      // The connector has its owner and its place in the list before it is linked. It is reached
      // through back() because k is empty after the move. Linking to variable 0 also enters this
      // connector as the variable's firstConnector.
      part->connectors.back()->SetValueIndex(0);
    }
    Join(*source.connectors[0], *target.connectors[0]);
  }
  static void Join(TConnector& a, TConnector& b) {
    // The link is entered on both sides, so a change can travel either way. The addresses stay
    // good when a part's list grows, because each connector is its own allocation.
    a.connections.push_back(&b);
    b.connections.push_back(&a);
  }
  TValData& v() { return *source.scriptData.variables[0].Value(); }
  TValData& w() { return *target.scriptData.variables[0].Value(); }

  // Both parts are created after ValuesTest has built the root and before the constructor body
  // uses them.
  TObj& source = PartWithCode("Source");
  TObj& target = PartWithCode("Target");
};

TEST_F(ConnectorNetTest, AChangedValuePassesIntoTheLinkedVariablesOfTheNet) {
  EXPECT_EQ(v().firstConnector, 0);
  NotifyChanged(v(), ExecCause::VariableChanged);
  EXPECT_EQ(w().doubles, Numbers{7});
  // The cause changes on the way: the notification starts as VariableChanged, and the receiving
  // side runs its watcher with 205.
  EXPECT_EQ(calls.lines, std::vector<std::string>{"execute Target 6 205"});
  // The busy count is raised only for the time of the pass; left above 0 it would block later
  // changes of this variable.
  EXPECT_EQ(source.connectors[0]->passBusy, 0);
}

TEST_F(ConnectorNetTest, EquationVariablesReceiveOnlyAndCauseTwoHundredPassesNothing) {
  // With this flag a change of v stays in v. The flag is cleared again before the second half, so
  // there it is the cause alone that stops the pass.
  v().valueFlags = vfEquation;
  NotifyChanged(v(), ExecCause::VariableChanged);
  EXPECT_EQ(w().doubles, Numbers{0});
  v().valueFlags = 0;
  NotifyChanged(v(), ExecCause::Compiled);
  EXPECT_EQ(w().doubles, Numbers{0});
  EXPECT_TRUE(calls.lines.empty());
}

TEST_F(ConnectorNetTest, ReceiveOnlyAndBusyConnectorsPassNothing) {
  struct Case {
    const char* what;
    void (*spoil)(TConnector&);
  };
  const Case cases[] = {
      {"receive only", [](TConnector& k) { k.kind = ckReceive; }},
      {"busy", [](TConnector& k) { k.passBusy = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil(*source.connectors[0]);
    NotifyChanged(v(), ExecCause::VariableChanged);
    EXPECT_EQ(w().doubles, Numbers{0});
    // The cases share one connector, so both settings are put back; otherwise the second case
    // could pass because of the first one's setting.
    source.connectors[0]->kind = ckPlain;
    source.connectors[0]->passBusy = 0;
  }
}

TEST_F(ConnectorNetTest, LaterConnectorsPassWhenLinkedToTheSameVariable) {
  source.scriptData.variables.push_back({"u", 1 << 20, "", OwnedValue(new TValData()), nullptr});
  TObj& third = PartWithCode("Third");
  third.scriptData.variables.push_back(
      {"x", 1 << 20, "", OwnedValue(new TValData(Value(vtDouble, {}, {0}))), nullptr});
  // The reference stays good because the value is allocated apart from the variable entry that
  // owns it.
  TValData& x = *third.scriptData.variables[0].Value();
  x.owner = &third;
  Watch(x, third, 1);
  for (TObj* part : {&source, &third}) {
    auto k = std::make_unique<TConnector>();
    k->owner = part;
    part->connectors.push_back(std::move(k));
  }
  third.connectors[0]->SetValueIndex(0);
  Join(*source.connectors[1], *third.connectors[0]);
  // Linked to the other variable "u": skipped.
  source.connectors[1]->valueIndex = 2;
  NotifyChanged(v(), ExecCause::VariableChanged);
  EXPECT_EQ(w().doubles, Numbers{7});
  EXPECT_EQ(x.doubles, Numbers{0});
  // Linked to "v" after a receive-only first connector: passes.
  w().doubles = {0};
  // Writing the index directly leaves firstConnector of v at 0. The search therefore meets the
  // receive-only connector first and must go on to the second to bring 7 to x.
  source.connectors[1]->valueIndex = 0;
  source.connectors[0]->kind = ckReceive;
  NotifyChanged(v(), ExecCause::VariableChanged);
  EXPECT_EQ(w().doubles, Numbers{0});
  EXPECT_EQ(x.doubles, Numbers{7});
}

TEST_F(ConnectorNetTest, AFirstConnectorOutsideTheListIsForgotten) {
  // The part has one connector, so 5 points past its list. The change is not passed even though
  // connector 0 is linked to v; the entry is set to -1 instead.
  v().firstConnector = 5;
  NotifyChanged(v(), ExecCause::VariableChanged);
  EXPECT_EQ(v().firstConnector, -1);
  EXPECT_EQ(w().doubles, Numbers{0});
}

TEST_F(ConnectorNetTest, AValuePassedBackIntoItsOwnBusyConnectorStops) {
  // The target's statement changes w, which would pass back into v; v's connector is still busy.
  Watch(v(), source, 3);
  calls.onExecute = [&](TObj& part, int32_t, TValData* origin) {
    // The check for 8 ends the recursion: the notification two lines down runs this handler again,
    // and it returns as soon as it finds the value already there.
    if (&part != &target || origin->doubles[0] == 8) return;
    origin->doubles[0] = 8;
    NotifyChanged(*origin, ExecCause::VariableChanged);
  };
  // The watchers of v run first, then 7 passes to w and its statement makes it 8. The notification
  // from inside runs the target again with cause 0, and then meets the source's connector, which
  // is still busy with the outer pass. So v keeps 7.
  NotifyChanged(v(), ExecCause::VariableChanged);
  EXPECT_EQ(w().doubles, Numbers{8});
  EXPECT_EQ(v().doubles, Numbers{7});
  EXPECT_EQ(calls.lines,
            (std::vector<std::string>{"execute Source 3 0", "execute Target 6 205", "execute Target 6 0"}));
  // Both counts are back at 0 after the nested passes, so the net is ready for the next change.
  EXPECT_EQ(source.connectors[0]->passBusy, 0);
  EXPECT_EQ(target.connectors[0]->passBusy, 0);
}

// ---- Questions and the services the board model calls ----

TEST_F(ValuesTest, AsDoubleReadsTheFirstElement) {
  struct Case {
    const char* what;
    TValData value;
    double number;
  };
  // A text is read as far as it still makes a number: in " 12.5e1abc" the blank is skipped and
  // 12.5e1 gives 125 before the letters end it. A text with no number at the start gives 0, as
  // does an untyped value.
  const Case cases[] = {
      {"Double", Value(vtDouble, {2}, {2.5, 9}), 2.5},
      {"Int", Value(vtInt, {}, {-7}), -7},
      {"leading blanks and trailing letters", Value(vtString, {}, {}, {" 12.5e1abc"}), 125},
      {"no digits", Value(vtString, {}, {}, {"abc"}), 0},
      {"a signed point number", Value(vtString, {}, {}, {"-.5"}), -0.5},
      {"untyped", TValData(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(AsDouble(c.value), c.number) << c.what;
}

TEST_F(ValuesTest, GetNameFindsTheEntryHoldingTheValue) {
  root->scriptData.variables.push_back({"first", 1 << 20, "", OwnedValue(new TValData()), nullptr});
  root->scriptData.variables.push_back({"second", 1 << 20, "", OwnedValue(new TValData()), nullptr});
  TValData* second = root->scriptData.variables[1].Value();
  // The name is looked up through the owner's variable list, so the value has to know its owner.
  second->owner = root.get();
  EXPECT_EQ(GetName(*second), "second");
  TValData stranger;
  stranger.owner = root.get();
  // The stranger has the right owner but is in none of its entries. The search goes by the value
  // itself, not by equal contents.
  EXPECT_EQ(GetName(stranger), "");
  stranger.owner = nullptr;
  EXPECT_EQ(GetName(stranger), "");
}

TEST_F(ValuesTest, ServicesAnswerWithTheValue) {
  std::string text;
  EXPECT_TRUE(script.ValueText(Value(vtDouble, {}, {1e20}), text));
  EXPECT_EQ(text, "1E20");
  EXPECT_TRUE(script.ValueText(Value(vtInt, {}, {-3}), text));
  EXPECT_EQ(text, "-3");
  // An array answers with its first element; an untyped value has no text to give and returns
  // false.
  EXPECT_TRUE(script.ValueText(Value(vtString, {2}, {}, {"x", "y"}), text));
  EXPECT_EQ(text, "x");
  EXPECT_FALSE(script.ValueText(TValData(), text));

  const ValueElements ints = script.Elements(Value(vtInt, {2}, {4, 5}));
  EXPECT_EQ(ints.type, 1);
  EXPECT_EQ(ints.numbers, (Numbers{4, 5}));
  const ValueElements texts = script.Elements(Value(vtString, {1}, {}, {"t"}));
  EXPECT_EQ(texts.type, 2);
  EXPECT_EQ(texts.texts, Texts{"t"});

  TValData watched = Value(vtDouble, {}, {1});
  EXPECT_FALSE(script.HasStatementWatcher(watched));
  // As in NotifyChanged, offset -1 stands for no statement. Offset 0 is a real one and counts.
  Watch(watched, *root, -1);
  EXPECT_FALSE(script.HasStatementWatcher(watched));
  Watch(watched, *root, 0);
  EXPECT_TRUE(script.HasStatementWatcher(watched));
  watched.valueFlags = vfEquation | vfAssigned | vfTypeFixed;
  EXPECT_EQ(script.ValueFlags(watched), vfEquation | vfAssigned | vfTypeFixed);

  // DestroyValue takes over the pointer, so the test does not delete it. A queued value must leave
  // the queue first, or the queue would still refer to freed memory. The second value is not
  // queued and adds no log entry.
  auto* queued = new TValData(Value(vtDouble, {3}, {}));
  queued->queued = true;
  script.DestroyValue(queued);
  script.DestroyValue(new TValData());
  EXPECT_EQ(run.log, std::vector<std::string>{"dequeue:3"});
}

TEST_F(ValuesTest, ACopyOfAQueuedValueKeepsItsPendingElementsAndJoinsTheQueue) {
  TValData source = Value(vtString, {2}, {}, {"a", "b"});
  source.valueFlags = vfAssigned;
  source.queued = true;
  source.queueSlot = 3;
  source.pendingTexts = {"p", "q"};
  source.pendingMarks = std::vector<uint8_t>{0, 1};
  // The connector, the watcher and the equation blocks are set so that their absence from the copy
  // can be seen: they belong to the source's place in its part.
  source.firstConnector = 2;
  Watch(source, *root, 5);
  source.equationBlocks = std::vector<int32_t>{1};
  OwnedValue copy = TValData::CreateCopy(root.get(), source);
  EXPECT_EQ(run.log, std::vector<std::string>{"queue:2"});
  EXPECT_EQ(copy->owner, root.get());
  EXPECT_EQ(copy->valueFlags, vfAssigned);
  EXPECT_TRUE(copy->queued);
  // The copy joins the queue as an entry of its own and must not take over slot 3, which belongs
  // to the source.
  EXPECT_EQ(copy->queueSlot, TValData::kNoQueueSlot);
  EXPECT_EQ(copy->texts, source.texts);
  EXPECT_EQ(copy->pendingTexts, source.pendingTexts);
  EXPECT_EQ(copy->pendingMarks, source.pendingMarks);
  EXPECT_EQ(copy->firstConnector, -1);
  EXPECT_FALSE(copy->watchers.has_value());
  EXPECT_FALSE(copy->equationBlocks.has_value());
  source.queued = false;
  OwnedValue plain = TValData::CreateCopy(root.get(), source);
  // The log still has its one entry from the first copy, so copying a value that is not queued
  // leaves the queue alone.
  EXPECT_EQ(run.log.size(), 1u);
}

}  // namespace
}  // namespace quillory::values_test

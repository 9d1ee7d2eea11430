// Figure parts: element streams built by hand (good, damaged, short and missing), saving without
// rewriting an unchanged stream, and tables for editing, bending, bounds, fitting, pen and paint
// inheritance, straightening, arrow heads, wire connectors and figures from pen gestures.
#include "parts/Figureobj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "board/Connector.h"
#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

// Comparison and readable values for the part's own types (found by argument-dependent lookup).
namespace quillory {

// The cast matters because a uint8_t sent to a stream prints as a character: type 1 would show up
// as a control code instead of a digit.
void PrintTo(const FigureElement& e, std::ostream* os) {
  *os << "{" << int(e.type) << ", " << e.x << ", " << e.y << "}";
}
// Coordinates are compared exactly, with no tolerance, so the tables need values that doubles
// reproduce bit for bit; rotated points are checked with EXPECT_NEAR instead. A NaN coordinate
// makes an element unequal even to itself.
bool operator==(const FigureElement& a, const FigureElement& b) {
  return a.type == b.type && a.x == b.x && a.y == b.y;
}
void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

}  // namespace quillory

namespace quillory::figureobj_test {
namespace {

using Bytes = std::vector<uint8_t>;
using Elements = std::vector<FigureElement>;

// The expected message box text, compared in full, carriage returns included. It names the part as
// "Board/F", without the "!0" ending that the stream name has.
constexpr char kDamagedText[] = "図形部品のデータが正しく読み込めません。\r\"Board/F\"\r";

// Appends the value's bytes in the host's memory order. Writing field by field keeps struct
// padding out of the record, so an element takes 1 + 8 + 8 = 17 bytes, which the length cases
// below rely on.
template <class T>
void Put(Bytes& b, T v) {
  uint8_t raw[sizeof v];
  std::memcpy(raw, &v, sizeof v);
  b.insert(b.end(), raw, raw + sizeof v);
}

// A figure stream laid out byte by byte from the format's table.
Bytes Record(const Elements& elements, TRect bounds, double strokeWidth, double strokeHeight,
             uint8_t reserved = 0) {
  Bytes b;
  // The count comes first and fixes the whole length: 4 + 17n for the elements, then 2 reserved
  // bytes, 16 for the bounds and 16 for the stroke sizes. That is 38 + 17n, so one element gives
  // 55 bytes and two give 72.
  Put<int32_t>(b, static_cast<int32_t>(elements.size()));
  for (const FigureElement& e : elements) {
    Put<uint8_t>(b, e.type);
    Put<double>(b, e.x);
    Put<double>(b, e.y);
  }
  // Two filler bytes between the elements and the bounds. A test passes a non-zero value here to
  // show that loading takes no meaning from them, while saving is compared with the default of
  // zero.
  Put<uint8_t>(b, reserved);
  Put<uint8_t>(b, reserved);
  // The braced list needs one common type, and the order left, top, right, bottom is part of the
  // layout.
  for (int32_t v : {bounds.left, bounds.top, bounds.right, bounds.bottom}) Put<int32_t>(b, v);
  Put<double>(b, strokeWidth);
  Put<double>(b, strokeHeight);
  return b;
}

// Builds a stream whose length is chosen independently of its count, so the two can disagree.
// resize fills with zeros, so a record of matching length decodes as elements of type 0 at (0, 0).
Bytes CountThenZeros(int32_t n, size_t length) {
  Bytes b;
  Put<int32_t>(b, n);
  b.resize(length);
  return b;
}

// Shared fixture: a 200 x 100 root called "Board" with one figure "F" on page 0, whose stream is
// therefore "Board/F!0". The parameterised fixtures below derive from it, so each table row gets a
// fresh tree, fresh recorders and an empty log.
class FigurePart : public ::testing::Test {
 protected:
  // Kinds are registered before SetUp creates parts of them. GoogleTest runs this once per test
  // suite, and the derived fixtures are suites of their own that inherit it, so the three
  // registrations are repeated within one process.
  static void SetUpTestSuite() {
    RegisterFigureKind();
    RegisterPenKind();
    RegisterPaintKind();
  }
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    root->width = 200;
    root->height = 100;
    fig = TObj::CreateChild(*root, "F", kindFigure, 0);
  }
  // The cast is unchecked, so pass only parts of kind kindFigure. On a pen or paint part it would
  // treat another kind's data as a figure's.
  static TDrawObjData& Data(TObj* part) { return static_cast<TDrawObjData&>(*part->kindData); }
  TDrawObjData& data() { return Data(fig); }
  TPFile& file() { return *root->container; }
  // Clearing first keeps the tail of an earlier, longer stream from remaining behind the new
  // bytes, which would upset the tests on exact length.
  void PutStream(const std::string& name, const Bytes& bytes) {
    TVFile s(&file(), name);
    s.Clear();
    s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  // A read that yields nothing becomes an empty vector, so a missing stream shows up as a failed
  // comparison rather than as access to an empty optional.
  Bytes StreamBytes(const std::string& name) {
    TVFile s(&file(), name);
    return s.ReadWhole().value_or(Bytes{});
  }
  // Assigns the vector directly, past SetElement, so neither change flags nor stored bounds
  // follow. Tests that look at bounds or size must call the method that computes them.
  void SetElements(const Elements& elements) { data().elements = elements; }
  // Hidden is an explicit argument because it decides how a pen or paint child is picked: a
  // figure's own hidden style beats an inherited one, a visible style does not.
  static TObj* AddChild(TObj& parent, const char* name, uint8_t kind, bool hidden, int32_t page = -1) {
    TObj* c = TObj::CreateChild(parent, name, kind, page);
    c->hidden = hidden;
    return c;
  }
  // The order of the calls counts. The tests add In, Out and InOut in that order and then expect
  // connector items 0, 2 and 4, twice each variable's position in the list.
  static void AddVariable(TObj& part, const char* name) {
    VariableEntry v;
    v.name = name;
    v.code = 1 << 20;  // a user variable
    part.scriptData.variables.push_back(std::move(v));
  }

  // Members are destroyed in reverse order, so the part tree held by root goes first, while the
  // recorders are still alive. fig is a plain pointer into that tree and owns nothing.
  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  std::unique_ptr<TObj> root;
  TObj* fig = nullptr;
};

// --- the stream ---

TEST_F(FigurePart, ReadsAHandBuiltRecordIgnoringTheReservedBytes) {
  PutStream("Board/F!0", Record({{0, 1.5, -2.25}, {2, 10, 20}}, {1, 2, 3, 4}, 0.5, 0.0001, 0xAB));
  data().Load();
  EXPECT_EQ(data().elements, (Elements{{0, 1.5, -2.25}, {2, 10, 20}}));
  EXPECT_EQ(data().bounds, (TRect{1, 2, 3, 4}));
  EXPECT_EQ(data().strokeWidth, 0.5);
  EXPECT_EQ(data().strokeHeight, 0.001);  // below the least stroke size
  EXPECT_TRUE(ui.boxes.empty());
}

// The stored box is 4 high but has left equal to right. One side without extent is enough for the
// whole box to be replaced, not just the flat side.
TEST_F(FigurePart, EmptyStoredBoundsBecomeTheSmallBox) {
  PutStream("Board/F!0", Record({{1, 0, 0}}, {5, 5, 5, 9}, 2, 3));
  data().Load();
  EXPECT_EQ(data().bounds, (TRect{-2, -2, 2, 2}));
}

// The width is set to 7 beforehand to show that a missing stream resets the stroke to its least
// size, unlike a damaged one, which leaves it alone. Loading must also not create the stream it
// looked for.
TEST_F(FigurePart, AMissingStreamIsAnEmptyFigureAndIsNotEntered) {
  data().strokeWidth = 7;
  data().Load();
  EXPECT_TRUE(data().elements.empty());
  EXPECT_EQ(data().strokeWidth, 0.001);
  EXPECT_EQ(data().strokeHeight, 0.001);
  EXPECT_EQ(data().bounds, (TRect{-2, -2, 2, 2}));
  EXPECT_FALSE(file().HasStream("Board/F!0"));
  EXPECT_TRUE(ui.boxes.empty());
}

// One stored stream and what loading it must give: whether the damage message appears, and how
// many elements remain.
struct StreamCase {
  const char* name;
  Bytes bytes;
  bool damaged;
  size_t elements;
};

class FigureStream : public FigurePart, public ::testing::WithParamInterface<StreamCase> {};

// The figure starts with one element and stroke width 7, so both outcomes are visible. Damage
// empties the elements but leaves the width. A count of 0 is accepted at any length, here 4 and
// 60. A count of -1 is refused although 38 - 17 = 21 matches its stream. For 252645135 elements
// the length is 2^32 + 37, which cut to 32 bits would equal the 37 bytes present, so the length
// must be computed in a wider type.
TEST_P(FigureStream, LengthMustMatchTheCountExactly) {
  const StreamCase& c = GetParam();
  data().elements = {{1, 9, 9}};
  data().strokeWidth = 7;
  PutStream("Board/F!0", c.bytes);
  data().Load();
  EXPECT_EQ(data().elements.size(), c.elements);
  if (c.damaged) {
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kDamagedText);
    EXPECT_EQ(data().strokeWidth, 7);  // nothing further is read
  } else {
    EXPECT_TRUE(ui.boxes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, FigureStream,
    ::testing::Values(StreamCase{"count0_alone", CountThenZeros(0, 4), false, 0},
                      StreamCase{"count0_longer_stream", CountThenZeros(0, 60), false, 0},
                      StreamCase{"count1_exact", CountThenZeros(1, 55), false, 1},
                      StreamCase{"count2_one_byte_short", CountThenZeros(2, 71), true, 0},
                      StreamCase{"count2_one_byte_long", CountThenZeros(2, 73), true, 0},
                      StreamCase{"negative_count_whose_sum_fits", CountThenZeros(-1, 21), true, 0},
                      StreamCase{"largest_count", CountThenZeros(0x7FFFFFFF, 38), true, 0},
                      StreamCase{"count_overflowing_32_bits", CountThenZeros(252645135, 37), true, 0},
                      StreamCase{"one_byte_count", Bytes{1}, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The bounds do not fit these elements, and they are written all the same: saving stores the
// fields and recomputes nothing.
TEST_F(FigurePart, SavesTheLayoutFieldsAsTheyStand) {
  data().elements = {{0, -1, 2}, {2, 3.5, -4.25}};
  data().bounds = {-7, -8, 9, 10};
  data().strokeWidth = 2;
  data().strokeHeight = 3;
  data().Save();
  EXPECT_EQ(StreamBytes("Board/F!0"), Record({{0, -1, 2}, {2, 3.5, -4.25}}, {-7, -8, 9, 10}, 2, 3));
}

// Comparing bytes alone could not show a needless rewrite, because the same content would be
// written again. The stream's generation is therefore compared too: it must stay the same after an
// unchanged save and differ after an edit.
TEST_F(FigurePart, AnUnchangedFigureNeverRewritesItsStream) {
  const Bytes stored = Record({{0, 1, 2}, {1, 30, 40}}, {-20, -20, 50, 50}, 4, 5);
  PutStream("Board/F!0", stored);
  data().Load();
  const uint64_t before = file().GetExtentList("Board/F!0")->generation;
  data().Save();
  EXPECT_EQ(file().GetExtentList("Board/F!0")->generation, before);
  EXPECT_EQ(StreamBytes("Board/F!0"), stored);

  // Only the x of the second element changes, from 30 to 31. The bounds and stroke sizes keep
  // their loaded values in the saved record, since SetElement does not recompute them.
  data().SetElement(1, feLine, 31, 40);
  data().Save();
  EXPECT_NE(file().GetExtentList("Board/F!0")->generation, before);
  EXPECT_EQ(StreamBytes("Board/F!0"), Record({{0, 1, 2}, {1, 31, 40}}, {-20, -20, 50, 50}, 4, 5));
}

// --- editing ---

struct SetElementCase {
  const char* name;
  int32_t index;
  uint8_t type;
  Elements expected;
};

class SetElementTable : public FigurePart, public ::testing::WithParamInterface<SetElementCase> {};

// The index is read differently for each type. With feDelete, -1 removes everything, -2 removes
// the last element and an index past the end removes nothing; with other types, an index outside
// the list appends. The change flags are expected in every row, even when the deletion finds
// nothing.
TEST_P(SetElementTable, SetsAppendsOrDeletes) {
  const SetElementCase& c = GetParam();
  SetElements({{1, 1, 1}, {1, 2, 2}, {1, 3, 3}});
  fig->changeFlags = 0;
  data().SetElement(c.index, c.type, 9, 9);
  EXPECT_EQ(data().elements, c.expected);
  EXPECT_EQ(fig->changeFlags & cfAllChanged, cfAllChanged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetElementTable,
    ::testing::Values(
        SetElementCase{"replace", 1, feArc, {{1, 1, 1}, {2, 9, 9}, {1, 3, 3}}},
        SetElementCase{"index_7_appends", 7, feLine, {{1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {1, 9, 9}}},
        SetElementCase{"index_3_appends", 3, feMove, {{1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {0, 9, 9}}},
        SetElementCase{"negative_index_appends", -3, feLine, {{1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {1, 9, 9}}},
        SetElementCase{"delete_all", -1, feDelete, {}},
        SetElementCase{"delete_last", -2, feDelete, {{1, 1, 1}, {1, 2, 2}}},
        SetElementCase{"delete_first", 0, feDelete, {{1, 2, 2}, {1, 3, 3}}},
        SetElementCase{"delete_missing", 5, feDelete, {{1, 1, 1}, {1, 2, 2}, {1, 3, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A segment to bend, named by the index of its end element, and the point it is bent to.
struct ArcCase {
  const char* name;
  Elements start;
  int32_t index;
  double x, y;
  Elements expected;
};

class ArcPointTable : public FigurePart, public ::testing::WithParamInterface<ArcCase> {};

// The point is judged by where it falls along the chord. For (0, 0) to (10, 0), x = 5 lies between
// the ends and goes in as an arc point; x = -2 and x = 12 lie outside, so the new element takes
// the end (10, 0) as a move or a line, and the last element becomes a move. An inner element is
// overwritten instead, with its neighbours as the chord: (15, 2) replaces (10, 0) between (5, 5)
// and (20, 0), and the arc before it turns into a line.
TEST_P(ArcPointTable, BendsOrCollapsesTheSegment) {
  const ArcCase& c = GetParam();
  SetElements(c.start);
  data().SetArcPoint(c.index, c.x, c.y, false);
  EXPECT_EQ(data().elements, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArcPointTable,
    ::testing::Values(
        ArcCase{"inside_the_chord", {{0, 0, 0}, {1, 10, 0}}, 1, 5, 3, {{0, 0, 0}, {2, 5, 3}, {1, 10, 0}}},
        ArcCase{"before_the_start", {{0, 0, 0}, {1, 10, 0}}, 1, -2, 3, {{0, 0, 0}, {0, 10, 0}, {0, 10, 0}}},
        ArcCase{"past_the_end", {{0, 0, 0}, {1, 10, 0}}, 1, 12, 3, {{0, 0, 0}, {1, 10, 0}, {0, 10, 0}}},
        ArcCase{"ends_coincide", {{0, 0, 0}, {1, 0, 0}}, 1, 5, 3, {{0, 0, 0}, {2, 5, 3}, {1, 0, 0}}},
        ArcCase{"negative_index", {{0, 0, 0}, {1, 10, 0}}, -1, 5, 3, {{0, 0, 0}, {1, 10, 0}}},
        ArcCase{"inner_element_and_previous_arc_reset",
                {{0, 0, 0}, {2, 5, 5}, {1, 10, 0}, {1, 20, 0}},
                2,
                15,
                2,
                {{0, 0, 0}, {1, 5, 5}, {2, 15, 2}, {1, 20, 0}}},
        ArcCase{"index_past_the_end_appends",
                {{0, 0, 0}, {1, 10, 0}},
                5,
                3,
                3,
                {{0, 0, 0}, {1, 10, 0}, {2, 3, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The hidden pen has two roles here: it gives the figure a child, without which no arrow is made,
// and it sizes the arrow head.
TEST_F(FigurePart, BendingPastTheEndShowsAnArrowWithThePenAndOtherBendsHideIt) {
  TObj* pen = AddChild(*fig, "Pen", kindPen, true);
  pen->width = 8;
  pen->height = 6;
  SetElements({{0, 0, 0}, {1, 10, 10}});
  data().SetArcPoint(1, 12, 12, true);

  TObj* arrow = fig->FindChild("Arrow");
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->kind, kindFigure);
  EXPECT_EQ(arrow->x, 10);
  // A part's y runs opposite to the y of its elements, so the line end (10, 10) places the arrow
  // at (10, -10), and the slope of 45 degrees becomes -pi / 4.
  EXPECT_EQ(arrow->y, -10);
  EXPECT_DOUBLE_EQ(arrow->angle, -std::numbers::pi / 4);
  EXPECT_EQ(arrow->alpha, 255);
  EXPECT_TRUE(arrow->relativeScale);
  EXPECT_EQ(arrow->anim.dragFlags, 0);
  // The head is sized by the inherited pen (height 6) and carries a visible clone of it.
  const double tip = -3.732 * 6;
  EXPECT_EQ(Data(arrow).elements, (Elements{{1, tip, 6}, {1, 0, 0}, {1, tip, -6}}));
  TObj* clone = arrow->FindChild("Pen");
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->kind, kindPen);
  EXPECT_FALSE(clone->hidden);

  // (5, 4) falls between the ends, so the arrow is no longer wanted. It stays in the tree with
  // alpha 0 rather than being deleted, which is why the pointer is still usable and no "Arrow1"
  // may appear.
  data().SetArcPoint(1, 5, 4, true);
  EXPECT_EQ(arrow->alpha, 0);
  EXPECT_EQ(fig->FindChild("Arrow1"), nullptr);
}

// The same kind of bend as above, but on a figure without a pen or any other child.
TEST_F(FigurePart, WithoutChildrenBendingPastTheEndMakesNoArrow) {
  SetElements({{0, 0, 0}, {1, 10, 0}});
  data().SetArcPoint(1, 12, 0, true);
  EXPECT_TRUE(fig->children.empty());
}

// --- bounds and fitting ---

struct BoundsCase {
  const char* name;
  Elements elements;
  TRect expected;
};

class BoundsTable : public FigurePart, public ::testing::WithParamInterface<BoundsCase> {};

// GetBounds both returns the box and stores it. An arc counts with the extremes it passes through,
// not just its points. In "arc_over_the_top_and_the_left" the centre is (0.5, 0.5), so the arc
// reaches -9.5 on both axes; widening gives -21.5, 18.5 and 20.5, cut toward zero to -21, 18 and
// 20. Coordinates beyond the int32 range must stop at its limits, because converting such a double
// directly is undefined behaviour.
TEST_P(BoundsTable, BoxWithArcExtremesWidenedBy12) {
  const BoundsCase& c = GetParam();
  SetElements(c.elements);
  EXPECT_EQ(data().GetBounds(), c.expected);
  EXPECT_EQ(data().bounds, c.expected);
}

// Arcs lie on circles of radius 10 around a centre with half-pixel coordinates, so that no extreme
// lands on a whole number where truncation would turn on rounding.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundsTable,
    ::testing::Values(BoundsCase{"no_elements", {}, {-12, -12, 12, 12}},
                      BoundsCase{"within_3_pixels", {{0, -3, -3}, {1, 3, 3}, {1, 2, -1}}, {-15, -15, 15, 15}},
                      BoundsCase{"full_circle_of_two_ends_and_an_arc",
                                 {{1, -10, 0}, {2, 10, 0}, {1, -10, 0}},
                                 {-22, -22, 22, 22}},
                      BoundsCase{"arc_over_the_top_and_the_left",
                                 {{1, 6.5, -7.5}, {2, -5.5, -7.5}, {1, -5.5, 8.5}},
                                 {-21, -21, 18, 20}},
                      BoundsCase{"arc_through_angle_zero",
                                 {{1, 8.5, 6.5}, {2, 8.5, -5.5}, {1, 0.5, -9.5}},
                                 {-11, -21, 22, 18}},
                      BoundsCase{"arc_point_on_its_start_is_a_full_circle",
                                 {{1, 0.5, 0.5}, {2, 0.5, 0.5}, {1, 20.5, 0.5}},
                                 {-11, -21, 32, 22}},
                      BoundsCase{"not_a_number_and_huge_points_saturate",
                                 {{1, NAN, 1e300}, {1, -1e300, 0}},
                                 {INT32_MIN, -12, INT32_MIN, INT32_MAX}}),
    [](const auto& info) { return std::string(info.param.name); });

// An arc point needs an element on each side to define its circle. GetBounds repairs the list
// itself, so asking for the bounds can change the elements.
TEST_F(FigurePart, FirstAndLastArcElementsBecomeLines) {
  SetElements({{2, 0, 0}, {1, 10, 10}, {2, 20, 0}});
  EXPECT_EQ(data().GetBounds(), (TRect{-12, -12, 32, 22}));
  EXPECT_EQ(data().elements, (Elements{{1, 0, 0}, {1, 10, 10}, {1, 20, 0}}));
}

struct FitCase {
  const char* name;
  Elements elements;
  int32_t width, height;
};

class FitTable : public FigurePart, public ::testing::WithParamInterface<FitCase> {};

// The size is taken symmetrically about the part's origin. In "off_centre" x spans -2 to 32 after
// widening, giving 2 * 32 = 64, and y spans -17 to 16, giving 34. A reach of 6012 would need 12024
// and is held at 10000.
TEST_P(FitTable, TwiceTheLargestExtentWithinLimits) {
  const FitCase& c = GetParam();
  SetElements(c.elements);
  data().FitSizeToBounds();
  EXPECT_EQ(fig->width, c.width);
  EXPECT_EQ(fig->height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, FitTable,
                         ::testing::Values(FitCase{"within_3_pixels", {{0, -3, 3}, {1, 3, -3}}, 30, 30},
                                           FitCase{"empty", {}, 24, 24},
                                           FitCase{"off_centre", {{0, 10, -5}, {1, 20, 4}}, 64, 34},
                                           FitCase{"reaching_6000", {{0, 6000, -1}, {1, -1, 1}}, 10000, 26}),
                         [](const auto& info) { return std::string(info.param.name); });

// Elements reaching 3 pixels need 2 * (3 + 12) = 30, the size already set, so the call must leave
// the change flags at 0.
TEST_F(FigurePart, FittingTheSizeItHasMarksNothing) {
  SetElements({{0, -3, 3}, {1, 3, -3}});
  fig->width = fig->height = 30;
  fig->changeFlags = 0;
  data().FitSizeToBounds();
  EXPECT_EQ(fig->changeFlags, 0);
}

// --- pen and paint ---

struct StyleCase {
  const char* name;
  bool outerIsFigure;
  bool outerHasStyle;
  int innerStyle;  // 0 none, 1 hidden, 2 visible, 3 on another page
  const char* expected;
};

class StyleTable : public FigurePart, public ::testing::WithParamInterface<std::tuple<StyleCase, uint8_t>> {};

// A hidden style of the inner figure wins; a visible one gives way to the enclosing figure's style
// and is kept only when that offers none. The outer part must itself be a figure to be asked. The
// result is also stored in the figure's pen or paint field.
TEST_P(StyleTable, OwnHiddenStyleElseTheEnclosingFigures) {
  const auto& [c, kind] = GetParam();
  TObj* outer = TObj::CreateChild(*root, "Outer", c.outerIsFigure ? kindFigure : kindControl, 0);
  TObj* inner = TObj::CreateChild(*outer, "Inner", kindFigure, 0);
  // Adds a second page, so that a style placed on page 1 exists but is not on the inner figure's
  // page 0.
  inner->InsertPage(1, "", -1);
  if (c.outerHasStyle) {
    TObj* s = AddChild(*outer, "OuterStyle", kind, false);
    s->width = 10, s->height = 4, s->scaleX = 2, s->scaleY = 0.5;
  }
  if (c.innerStyle != 0) {
    TObj* s = AddChild(*inner, "InnerStyle", kind, c.innerStyle == 1, c.innerStyle == 3 ? 1 : 0);
    s->width = 3, s->height = 5;
  }
  TDrawObjData& d = Data(inner);
  TObj* found = kind == kindPen ? d.FindPen() : d.FindPaint();
  EXPECT_EQ(found ? found->name : "none", c.expected);
  EXPECT_EQ(kind == kindPen ? d.pen : d.paint, found);
  // Stroke sizes follow the pen only. They are its size times its scale: 10 * 2 = 20 by 4 * 0.5 =
  // 2 for the outer pen, 3 by 5 for the inner one, and 1 by 1 when no pen is found.
  if (kind != kindPen) return;
  const std::string name = c.expected;
  EXPECT_EQ(d.strokeWidth, name == "OuterStyle" ? 20 : name == "InnerStyle" ? 3 : 1);
  EXPECT_EQ(d.strokeHeight, name == "OuterStyle" ? 2 : name == "InnerStyle" ? 5 : 1);
}

// Each row runs once with a pen and once with a paint, so the suffix is needed to keep the
// generated test names unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyleTable,
    ::testing::Combine(
        ::testing::Values(StyleCase{"own_hidden_wins", true, true, 1, "InnerStyle"},
                          StyleCase{"own_visible_gives_way", true, true, 2, "OuterStyle"},
                          StyleCase{"none_inherits", true, true, 0, "OuterStyle"},
                          StyleCase{"own_on_another_page_inherits", true, true, 3, "OuterStyle"},
                          StyleCase{"visible_kept_when_outer_has_none", true, false, 2, "InnerStyle"},
                          StyleCase{"none_anywhere", true, false, 0, "none"},
                          StyleCase{"outer_is_no_figure", false, true, 2, "InnerStyle"}),
        ::testing::Values(kindPen, kindPaint)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == kindPen ? "_pen" : "_paint");
    });

// --- straightening ---

TEST_F(FigurePart, AStrokeExactlyAFifthAsWideAsLongIsTurned) {
  fig->angle = 0.7;
  SetElements({{0, 0, 0}, {1, 50, 20}, {1, 100, 0}});
  data().AlignToStroke();
  EXPECT_EQ(fig->angle, 0);
}

TEST_F(FigurePart, AStrokeWiderThanAFifthIsLeftAlone) {
  fig->angle = 0.7;
  SetElements({{0, 0, 0}, {1, 50, 20.5}, {1, 100, 0}});
  data().AlignToStroke();
  EXPECT_EQ(fig->angle, 0.7);
  EXPECT_EQ(data().elements, (Elements{{0, 0, 0}, {1, 50, 20.5}, {1, 100, 0}}));
}

// The ends (0, 0) and (10, 10) give the direction. The middle point (6, 4) lies (6 + 4) / sqrt(2)
// = 5 sqrt(2) along it and (4 - 6) / sqrt(2) = -sqrt(2) across. The child turns the other way
// about the figure's origin, so the angles cancel: -pi / 4 + (0.2 + pi / 4) = 0.2.
TEST_F(FigurePart, ATurnedStrokeLiesAlongXAndTurnsItsChildren) {
  TObj* child = AddChild(*fig, "Pen", kindPen, true);
  child->x = 10;
  child->angle = 0.2;
  SetElements({{0, 0, 0}, {1, 6, 4}, {1, 10, 10}});
  data().AlignToStroke();
  const double q = std::numbers::pi / 4, r2 = std::sqrt(2.0);
  EXPECT_DOUBLE_EQ(fig->angle, -q);
  const Elements& e = data().elements;
  ASSERT_EQ(e.size(), 3u);
  EXPECT_NEAR(e[1].x, 5 * r2, 1e-12);
  EXPECT_NEAR(e[1].y, -r2, 1e-12);
  EXPECT_NEAR(e[2].x, 10 * r2, 1e-12);
  EXPECT_NEAR(e[2].y, 0, 1e-12);
  EXPECT_NEAR(child->x, 5 * r2, 1e-12);
  EXPECT_NEAR(child->y, 5 * r2, 1e-12);
  EXPECT_DOUBLE_EQ(child->angle, 0.2 + q);
}

// The second list ends about 0.00064 from its start, which counts as the same point, so there is
// no direction to align to. Comparing doubles for exact equality would not catch this.
TEST_F(FigurePart, StraighteningNeedsTwoDistinctEnds) {
  fig->angle = 0.7;
  for (const Elements& e : {Elements{{0, 0, 0}}, Elements{{0, 0, 0}, {1, 50, 1}, {1, 0.0005, 0.0004}}}) {
    SetElements(e);
    data().AlignToStroke();
    EXPECT_EQ(fig->angle, 0.7);
    EXPECT_EQ(data().elements, e);
  }
}

// --- arrow heads and connectors ---

struct HeadCase {
  const char* name;
  double penHeight;  // 0: no pen
  double a;
};

class ArrowHeadTable : public FigurePart, public ::testing::WithParamInterface<HeadCase> {};

// The head's half height is the pen's height but at least 4. Exactly the first three elements are
// overwritten, type included, and a fourth stays. Without a pen the tip is -3.732 * 4 = -14.928,
// so the width is 2 * trunc(26.928) = 52. The last check shows that the method also saves: four
// elements make 38 + 68 = 106 bytes.
TEST_P(ArrowHeadTable, ThreePointsSizedByThePenAtLeast4) {
  const HeadCase& c = GetParam();
  if (c.penHeight > 0) AddChild(*fig, "Pen", kindPen, true)->height = static_cast<int32_t>(c.penHeight);
  SetElements({{0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {0, 4, 4}});
  data().MakeArrowHead();
  const double tip = -3.732 * c.a;
  EXPECT_EQ(data().elements, (Elements{{1, tip, c.a}, {1, 0, 0}, {1, tip, -c.a}, {0, 4, 4}}));
  EXPECT_EQ(fig->width, 2 * static_cast<int32_t>(-(tip - 12)));
  EXPECT_EQ(StreamBytes("Board/F!0").size(), 38u + 4 * 17);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArrowHeadTable,
                         ::testing::Values(HeadCase{"no_pen", 0, 4}, HeadCase{"thin_pen", 2, 4},
                                           HeadCase{"pen_10", 10, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// One line with or without an arrow child. An alpha of 0 means that the child exists but is not
// shown, which must count as having no arrow.
struct WireCase {
  const char* name;
  int arrowAlpha;  // -1: no arrow child
  const char* script;
  int32_t outItem, inItem;
};

class ConnectableTable : public FigurePart, public ::testing::WithParamInterface<WireCase> {};

// The connectors sit at the last and then the first element; the middle point gets none. The
// script depends on whether an arrow is shown: with one, the line has a direction, so the Out item
// goes to the last end and the In item to the first; otherwise both ends share InOut.
TEST_P(ConnectableTable, ScriptAndTwoLinkedConnectorsAtTheEnds) {
  const WireCase& c = GetParam();
  if (c.arrowAlpha >= 0) AddChild(*fig, "Arrow", kindFigure, false)->alpha = c.arrowAlpha;
  for (const char* name : {"In", "Out", "InOut"}) AddVariable(*fig, name);
  SetElements({{0, -10, 0}, {1, 0, 5}, {1, 10, 0}});
  data().MakeConnectable();
  EXPECT_EQ(fig->scriptData.script, c.script);
  EXPECT_EQ(services.log.Starting({"compile:"}), std::vector<std::string>{"compile:F"});
  ASSERT_EQ(fig->connectors.size(), 2u);
  const TConnector& out = *fig->connectors[0];
  const TConnector& in = *fig->connectors[1];
  EXPECT_EQ(out.localX, 10);
  EXPECT_EQ(in.localX, -10);
  for (const TConnector* k : {&out, &in}) {
    EXPECT_EQ(k->kind, ckSnap);
    EXPECT_EQ(k->radius, 10);
    EXPECT_EQ(k->owner, fig);
  }
  EXPECT_EQ(out.valueIndex, c.outItem);
  EXPECT_EQ(in.valueIndex, c.inItem);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectableTable,
                         ::testing::Values(WireCase{"plain_line", -1, "InOut;\r\n", 4, 4},
                                           WireCase{"shown_arrow", 255, "Out=In;\r\n", 2, 0},
                                           WireCase{"hidden_arrow", 0, "InOut;\r\n", 4, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// A gap of 0.0005 between first and last element counts as closed. Such a figure has no free ends,
// so no script is set and nothing is compiled.
TEST_F(FigurePart, AClosedFigureGetsNoConnectors) {
  SetElements({{0, 0, 0}, {1, 10, 0}, {1, 0, 0.0005}});
  data().MakeConnectable();
  EXPECT_TRUE(fig->connectors.empty());
  EXPECT_EQ(fig->scriptData.script, "");
  EXPECT_TRUE(services.log.Starting({"compile:"}).empty());
}

// --- figures from pen gestures (parent 200 x 100, map 100 x 50) ---

TEST_F(FigurePart, GestureRectangleAndCircleAroundTheirCentre) {
  data().MakeFromGesture({300, 100, 900, 400}, 100, 50, 2);
  EXPECT_EQ(fig->x, 20);
  EXPECT_EQ(fig->y, 0);
  EXPECT_EQ(data().elements,
            (Elements{{1, -60, -30}, {1, 60, -30}, {1, 60, 30}, {1, -60, 30}, {1, -60, -30}}));
  EXPECT_EQ(fig->width, 144);
  EXPECT_EQ(fig->height, 84);

  data().MakeFromGesture({300, 100, 900, 400}, 100, 50, 3);
  EXPECT_EQ(data().elements, (Elements{{1, -60, -30}, {2, 60, 30}, {1, -60, -30}}));
  EXPECT_EQ(fig->width, 158);  // radius sqrt(4500) = 67.08, widened by 12 and truncated
  EXPECT_EQ(fig->height, 158);
  EXPECT_TRUE(fig->connectors.empty());
}

// The gesture covers the whole map, yet its centre is not 0: halving 101 as an integer gives 50
// instead of 50.5, which moves x by 200 * 0.5 / 101, about 0.99.
TEST_F(FigurePart, GestureHalvesOddMapSidesAsIntegers) {
  data().MakeFromGesture({0, 0, 1010, 510}, 101, 51, 2);
  // W / 2 = 50, H / 2 = 25: X = 200 (0 - 50) / 101 and 200 (101 - 50) / 101, likewise Y.
  const double x0 = 200 * -50.0 / 101, x1 = 200 * 51.0 / 101;
  const double y0 = 100 * -25.0 / 51, y1 = 100 * 26.0 / 51;
  EXPECT_DOUBLE_EQ(fig->x, (x0 + x1) / 2);
  EXPECT_DOUBLE_EQ(fig->y, -(y0 + y1) / 2);
}

// The tail is the end where the gesture starts. An item of -1 means that the connector is tied to
// no variable.
struct GestureLineCase {
  const char* name;
  int32_t mode;
  const char* script;
  int32_t tailItem, tipItem;
  bool arrow;
};

class GestureLineTable : public FigurePart, public ::testing::WithParamInterface<GestureLineCase> {};

// The line is stored flat along x and the slope goes into the part's angle, negated because part y
// runs against gesture y. Connector 0 is the tail and connector 1 the tip, the reverse of
// MakeConnectable's order. Mode 5 still gets both connectors, but no script.
TEST_P(GestureLineTable, TurnedLineWithConnectorsAndEndLookups) {
  const GestureLineCase& c = GetParam();
  for (const char* name : {"In", "Out", "InOut"}) AddVariable(*fig, name);
  data().MakeFromGesture({300, 150, 700, 350}, 100, 50, c.mode);  // (-40, -20) to (40, 20)
  const double half = std::hypot(80.0, 40.0) / 2;
  EXPECT_EQ(fig->x, 0);
  EXPECT_DOUBLE_EQ(fig->angle, std::atan2(-40.0, 80.0));
  EXPECT_EQ(data().elements, (Elements{{1, -half, 0}, {1, half, 0}}));
  EXPECT_EQ(fig->scriptData.script, c.script);
  ASSERT_EQ(fig->connectors.size(), 2u);
  EXPECT_EQ(fig->connectors[0]->localX, -half);
  EXPECT_EQ(fig->connectors[1]->localX, half);
  EXPECT_EQ(fig->connectors[0]->kind, ckSnap);
  EXPECT_EQ(fig->connectors[0]->valueIndex, c.tailItem);
  EXPECT_EQ(fig->connectors[1]->valueIndex, c.tipItem);
  TObj* arrow = fig->FindChild("Arrow");
  EXPECT_EQ(arrow != nullptr, c.arrow);
  if (arrow) {
    EXPECT_EQ(arrow->x, half);
    EXPECT_EQ(arrow->y, 0);
    // The arrow is a child of a line that is already turned, so its own angle stays 0; giving it
    // the slope as well would turn it twice.
    EXPECT_EQ(arrow->angle, 0);
    EXPECT_EQ(arrow->alpha, 255);
    EXPECT_TRUE(arrow->relativeScale);
    EXPECT_EQ(Data(arrow).elements.size(), 3u);
  }
  // Each end is announced as the dragged position ahead of its lookup, so entries 0 and 2 hold the
  // two ends. The last entry must clear it again, or a drag would seem to be still going on.
  const std::vector<std::string> lookups = services.log.Starting({"dragged:", "hit-test:"});
  ASSERT_EQ(lookups.size(), 5u);
  EXPECT_EQ(lookups[0], "dragged:" + testing::Num(-half) + ",0");
  EXPECT_EQ(lookups[2], "dragged:" + testing::Num(half) + ",0");
  EXPECT_EQ(lookups[4], "dragged:none");
}

INSTANTIATE_TEST_SUITE_P(Cases, GestureLineTable,
                         ::testing::Values(GestureLineCase{"arrow", 0, "Out=In;\r\n", 0, 2, true},
                                           GestureLineCase{"line", 1, "InOut;\r\n", 4, 4, false},
                                           GestureLineCase{"plain", 5, "", -1, -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The hit test is set to return a nested part. The connector belongs on its parent "Target", which
// lies directly in the root next to the figure, and not on the part that was hit.
TEST_F(FigurePart, APartUnderALineEndGetsAConnectorThere) {
  TObj* target = TObj::CreateChild(*root, "Target", kindControl, 0);
  target->width = target->height = 400;
  TObj* inside = TObj::CreateChild(*target, "Inside", kindControl, 0);
  services.shell.hitPart = inside;
  data().MakeFromGesture({100, 250, 900, 250}, 100, 50, 1);  // (-80, 0) to (80, 0)
  EXPECT_EQ(services.log.Starting({"hit-test:"}),
            (std::vector<std::string>{"hit-test:-80,0", "hit-test:80,0"}));
  // Each end adds a plain connector; the second drops the first, still free, as adding always does.
  ASSERT_EQ(target->connectors.size(), 1u);
  EXPECT_EQ(target->connectors[0]->worldX, 80);
  EXPECT_EQ(target->connectors[0]->worldY, 0);
  EXPECT_TRUE(inside->connectors.empty());
}

// The hit test can return the line itself, since its ends lie on it. The count must stay at the
// line's own two connectors.
TEST_F(FigurePart, TheFigureItselfUnderItsEndGetsNoExtraConnector) {
  services.shell.hitPart = fig;
  data().MakeFromGesture({100, 250, 900, 250}, 100, 50, 1);
  EXPECT_EQ(fig->connectors.size(), 2u);
}

// Two separate reasons to give up: equal start and end leave no direction, and a map width of 0
// would be a divisor. Both must be noticed before elements, connectors or script are touched.
TEST_F(FigurePart, ALineGestureWithoutLengthOrMapChangesNothing) {
  SetElements({{0, 1, 2}});
  data().MakeFromGesture({500, 250, 500, 250}, 100, 50, 1);
  data().MakeFromGesture({100, 250, 900, 250}, 0, 50, 1);
  EXPECT_EQ(data().elements, (Elements{{0, 1, 2}}));
  EXPECT_TRUE(fig->connectors.empty());
  EXPECT_EQ(fig->scriptData.script, "");
}

// --- the fill colour ---

TEST_F(FigurePart, FillColourSetsReplacesAndWithTheSameColourRemovesThePaint) {
  data().SetPaintColor(0x80FF0000);
  TObj* first = data().FindPaint();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "Paint");
  EXPECT_FALSE(first->hidden);
  EXPECT_EQ(first->alpha, 0x80);
  ASSERT_NE(PaintDataOf(first), nullptr);
  EXPECT_EQ(PaintDataOf(first)->subMode, 0);
  EXPECT_EQ(PaintDataOf(first)->colour, 0x80FF0000u);
  EXPECT_EQ(services.log.Starting({"added-removed:"}), std::vector<std::string>{"added-removed:F:F:-1:none"});

  // From here on the first paint has been replaced, so its pointer must not be used again; the new
  // part has to be looked up.
  data().SetPaintColor(0xFF00FF00);
  TObj* second = data().FindPaint();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(PaintDataOf(second)->colour, 0xFF00FF00u);
  EXPECT_EQ(second->alpha, 0xFF);
  EXPECT_EQ(fig->children.size(), 1u);

  data().SetPaintColor(0xFF00FF00);
  EXPECT_EQ(data().FindPaint(), nullptr);
  // The stored pointer has to be cleared along with the child, otherwise it would refer to a
  // removed part.
  EXPECT_EQ(data().paint, nullptr);
  // Each click tells the hub once with the snapshot; removing the old paint tells it of that too.
  EXPECT_EQ(services.log.Starting({"added-removed:F:F:-1:none"}).size(), 3u);
  EXPECT_EQ(services.log.Starting({"added-removed:Paint:none:"}).size(), 2u);
}

// --- the kind table ---

TEST_F(FigurePart, KindTableBoundsMovesTurnsFitsAndSaves) {
  const KindHandlers& k = KindTable(kindFigure);
  SetElements({{0, 10, 0}, {1, 20, 5}});
  EXPECT_EQ(k.GetContentRect(*fig->kindData), (TRect{-2, -12, 32, 17}));
  k.MoveDrawing(*fig->kindData, -5, 1);
  EXPECT_EQ(data().elements, (Elements{{0, 5, 1}, {1, 15, 6}}));
  // The matrix maps (x, y) to (-y, x), so (5, 1) becomes (-1, 5) and (15, 6) becomes (-6, 15). The
  // size is fitted afterwards: x reaches -18 and y reaches 27, giving 36 by 54. Had the 99s been
  // applied, both the points and the size would be far off.
  k.Transform(*fig->kindData, Affine{0, -1, 99, 1, 0, 99}, 0, 0);  // a quarter turn; translation unread
  EXPECT_EQ(data().elements, (Elements{{0, -1, 5}, {1, -6, 15}}));
  EXPECT_EQ(fig->width, 36);
  EXPECT_EQ(fig->height, 54);
  k.WriteForRecord(*fig->kindData, false);
  EXPECT_EQ(StreamBytes("Board/F!0"), Record(data().elements, data().bounds, 1, 1));
  uint8_t type = 9;
  EXPECT_EQ(k.FindPen(*fig->kindData, type), nullptr);
  TObj* pen = AddChild(*fig, "Pen", kindPen, true);
  PenDataOf(pen)->type = 3;
  EXPECT_EQ(k.FindPen(*fig->kindData, type), pen);
  EXPECT_EQ(type, 3);
}

// The figure has not read this stream before; Reload must replace what is in memory with the
// stored elements.
TEST_F(FigurePart, ReloadReadsTheReplacedStream) {
  PutStream("Board/F!0", Record({{1, 4, 4}}, {0, 0, 0, 0}, 1, 1));
  KindTable(kindFigure).Reload(*fig->kindData);
  EXPECT_EQ(data().elements, (Elements{{1, 4, 4}}));
}

}  // namespace
}  // namespace quillory::figureobj_test

// The message window's contents without a window: pacing of the queue, the caps and their closing lines,
// the speed box's texts and the reading of clicked lines.
#include "run/Printlines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quillory::printlines_test {
namespace {

using Lines = std::vector<std::string>;

// The start number lets a test add further lines that can be told apart from those already moved.
void QueueNumbered(PrintLines& lines, size_t count, size_t from = 0) {
  for (size_t i = from; i < from + count; ++i) lines.Queue("line " + std::to_string(i));
}

// --- Pacing ---

struct PacingCase {
  // A tick moves half of the queue rounded up, but at most 10 lines. From 25 it moves 10, from the
  // remaining 15 ceil(7.5) = 8, then 4 of 7, 2 of 3 and the last one.
  size_t queued;
  std::vector<size_t> perTick;  // lines moved by each tick until the queue is empty
};

class PacingTest : public ::testing::TestWithParam<PacingCase> {};

TEST_P(PacingTest, TicksMoveHalfAShortQueueAndTenOtherwise) {
  PrintLines lines;
  QueueNumbered(lines, GetParam().queued);
  std::vector<size_t> moved;
  while (!lines.Queued().empty()) {
    // Pending must hold before each tick as long as lines wait; it goes out only with the last
    // line.
    ASSERT_TRUE(lines.DisplayPending());
    // The number of returned lines equals the number taken from the queue only because these lines
    // contain no breaks and stay below the text cap.
    moved.push_back(lines.MoveQueued().size());
  }
  EXPECT_EQ(moved, GetParam().perTick);
  EXPECT_FALSE(lines.DisplayPending());
  // Order is kept.
  ASSERT_EQ(lines.TextLines().size(), GetParam().queued);
  for (size_t i = 0; i < GetParam().queued; ++i) EXPECT_EQ(lines.TextLines()[i], "line " + std::to_string(i));
}

// 19 and 20 both begin with 10, once as 9.5 rounded up and once as an exact half; 40 shows the
// limit of 10 holding for three ticks.
INSTANTIATE_TEST_SUITE_P(Queues, PacingTest,
                         ::testing::Values(PacingCase{25, {10, 8, 4, 2, 1}}, PacingCase{1, {1}},
                                           PacingCase{3, {2, 1}}, PacingCase{19, {10, 5, 2, 1, 1}},
                                           PacingCase{20, {10, 5, 3, 1, 1}},
                                           PacingCase{40, {10, 10, 10, 5, 3, 1, 1}}));

TEST(PrintLinesTest, AnEmptyQueueMovesNothingAndClearsPending) {
  PrintLines lines;
  // Set by hand, since an empty queue would not set it, to show that the tick itself clears it.
  lines.SetDisplayPending(true);
  EXPECT_TRUE(lines.MoveQueued().empty());
  EXPECT_FALSE(lines.DisplayPending());
}

// --- Queue limit ---

TEST(PrintLinesTest, TheQueueTakesLinesUpTo10001AndDropsTheRest) {
  PrintLines lines;
  // The bound is included, so the loop adds one line more than kMaxQueued: a queue that already
  // holds 10000 lines still takes one.
  for (size_t i = 0; i <= PrintLines::kMaxQueued; ++i) ASSERT_TRUE(lines.Queue("x")) << i;
  EXPECT_EQ(lines.Queued().size(), 10001u);
  EXPECT_FALSE(lines.Queue("dropped"));
  EXPECT_EQ(lines.Queued().size(), 10001u);
  EXPECT_EQ(lines.Queued().back(), "x");
}

// --- Text cap ---

// Fills the text area to `count` lines, tick by tick.
void FillText(PrintLines& lines, size_t count) {
  // Keep the count at 9999 or less if the area is to stay open: reaching 10000 adds the closing
  // line.
  QueueNumbered(lines, count);
  while (!lines.Queued().empty()) lines.MoveQueued();
}

TEST(PrintLinesTest, TheFilledTextAreaGetsTheClosingLineAndTakesNothingUntilCleared) {
  PrintLines lines;
  FillText(lines, 9999);
  // Half of five rounded up would be 3 lines, but only one fits below the cap of 10000. The
  // closing line comes on top, which makes 10001, and the other four are discarded.
  QueueNumbered(lines, 5, 9999);
  const Lines added = lines.MoveQueued();
  // Line 10000 is the last shown; the closing line follows and the queue is emptied.
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0], "line 9999");
  EXPECT_EQ(added[1], kTextFullLine);
  EXPECT_TRUE(lines.Queued().empty());
  EXPECT_EQ(lines.TextLines().size(), 10001u);

  // Further lines wait (up to the queue's limit) and do not appear.
  QueueNumbered(lines, 20000, 20000);
  EXPECT_EQ(lines.Queued().size(), 10001u);
  for (int tick = 0; tick < 3; ++tick) {
    EXPECT_TRUE(lines.MoveQueued().empty());
    // Unlike with an empty queue, pending stays set here although nothing moves. A loop that ticks
    // until the queue is empty would not end in this state.
    EXPECT_TRUE(lines.DisplayPending());
  }
  EXPECT_EQ(lines.TextLines().size(), 10001u);
  EXPECT_EQ(lines.TextLines().back(), kTextFullLine);

  // The clear button empties both; new lines show again.
  lines.Clear();
  EXPECT_TRUE(lines.TextLines().empty());
  EXPECT_TRUE(lines.Queued().empty());
  lines.Queue("after");
  // The cleared area takes lines again, so Clear also lifts the closed state and not just the
  // contents.
  EXPECT_EQ(lines.MoveQueued(), Lines{"after"});
}

TEST(PrintLinesTest, TextAreaOneBelowTheCapTakesOneMoreWithoutClosing) {
  PrintLines lines;
  FillText(lines, 9998);
  // The area holds 9998 lines, so a and b bring it to exactly 10000. The closing line follows in
  // the same tick and c is lost.
  lines.Queue("a");
  lines.Queue("b");
  lines.Queue("c");
  // ceil(3 / 2) = 2 lines: the area reaches 10000 and closes.
  EXPECT_EQ(lines.MoveQueued(), (Lines{"a", "b", std::string(kTextFullLine)}));
  EXPECT_TRUE(lines.Queued().empty());
}

TEST(PrintLinesTest, ALineWithBreaksTakesATextLinePerPieceUpToTheCap) {
  PrintLines lines;
  // CR LF counts as one break, otherwise an empty piece would appear after the first word. The
  // whole text is one queue entry, so a single tick moves all four pieces.
  lines.Queue("one\r\ntwo\nthree\rfour");
  EXPECT_EQ(lines.MoveQueued(), (Lines{"one", "two", "three", "four"}));

  PrintLines full;
  FillText(full, 9998);
  full.Queue("p\nq\nr");
  EXPECT_EQ(full.MoveQueued(), (Lines{"p", "q", std::string(kTextFullLine)}));
  EXPECT_EQ(full.TextLines().size(), 10001u);
}

// --- Room for an error report ---

TEST(PrintLinesTest, MakeRoomForErrorEmptiesAQueueOf9901OrMore) {
  // The values lie just below the threshold, on it, and at a completely full queue.
  for (const size_t waiting : {size_t{9900}, size_t{9901}, size_t{10001}}) {
    PrintLines lines;
    QueueNumbered(lines, waiting);
    lines.MakeRoomForError();
    if (waiting < 9901) {
      EXPECT_EQ(lines.Queued().size(), waiting);
      EXPECT_EQ(lines.Queued().back(), "line 9899");
    } else {
      // The waiting lines are given up and the notice takes their place, which leaves the queue
      // free for the report.
      ASSERT_EQ(lines.Queued().size(), 1u) << waiting;
      EXPECT_EQ(lines.Queued().front(), kClearedForErrorLine);
    }
  }
}

// --- Saved text ---

TEST(PrintLinesTest, FileBytesAreUtf8WithAByteOrderMarkAndCrLf) {
  PrintLines lines;
  lines.Queue("Board/A >> 表ﾃﾞｰﾀ");
  lines.Queue("");
  // Two waiting lines need two ticks, as half of two is one. The empty line is kept and gives a CR
  // LF of its own.
  lines.MoveQueued();
  lines.MoveQueued();
  EXPECT_EQ(lines.FileBytes(),
            "\xEF\xBB\xBF"
            "Board/A >> 表ﾃﾞｰﾀ\r\n\r\n");
  // Without any text the byte order mark is still written.
  EXPECT_EQ(PrintLines().FileBytes(), "\xEF\xBB\xBF");
}

// --- Speed box ---

TEST(PrintLinesTest, SpeedBoxShowsTheClampedSpeedWithItsWord) {
  struct Case {
    double percent;
    const char* text;
  };
  // Speeds are held between 1 and 99999, and the word depends on whether the result is below, at
  // or above 100. NaN becomes 1, and 1e300 is limited like any other value that is too large.
  const Case cases[] = {
      {250, "250:高速"},      {100, "100:標準"},        {99, "99:低速"},      {101, "101:高速"},
      {0, "1:低速"},          {-5, "1:低速"},           {1, "1:低速"},        {99999, "99999:高速"},
      {100000, "99999:高速"}, {std::nan(""), "1:低速"}, {1e300, "99999:高速"}};
  for (const Case& c : cases) EXPECT_EQ(SpeedBoxText(ClampShownSpeed(c.percent)), c.text) << c.percent;
}

TEST(PrintLinesTest, LeadingIntegerReadsBlanksSignAndDigits) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Reading stops at the first character that does not fit, so 1.9 gives 1. Text without digits
  // gives 0, and numbers beyond 32 bits end at the nearest limit instead of wrapping round.
  const Case cases[] = {{"250", 250},
                        {"250:高速", 250},
                        {"  42abc", 42},
                        {"-7", -7},
                        {"+8", 8},
                        {"", 0},
                        {"   ", 0},
                        {"abc", 0},
                        {"-", 0},
                        {"1.9", 1},
                        {"99999999999999999999", std::numeric_limits<int32_t>::max()},
                        {"-99999999999999999999", std::numeric_limits<int32_t>::min()}};
  for (const Case& c : cases) EXPECT_EQ(LeadingInteger(c.text), c.value) << c.text;
}

// --- Clicked lines ---

struct SourceCase {
  // Also becomes part of the test's name, so it has to be unique and made of letters, digits or
  // underscores only.
  const char* name;
  const char* line;
  SourceLine expected;
};

class SourceLineTest : public ::testing::TestWithParam<SourceCase> {};

// Only the text is parsed and no part is looked up, so a result may carry a path that names
// nothing, such as "15 apples".
TEST_P(SourceLineTest, ReadsPathAndLine) { EXPECT_EQ(ParseSourceLine(GetParam().line), GetParam().expected); }

// The number is read after the first parenthesis, so "(5) > (1) text" gives 5; without one it is
// read from the start of the line. Unlike LeadingInteger it takes fractions and exponents: -3.7 is
// cut to -3, 1.2e1 gives 12, and 1e999 ends at the largest 32-bit value.
INSTANTIATE_TEST_SUITE_P(
    Lines, SourceLineTest,
    ::testing::Values(
        // Script traces: "|-" per level, the path, "(line) ", the statement and the cause.
        SourceCase{"TraceWithBlank", "|-|-Board/A (12)", {"Board/A", 12}},
        SourceCase{"Trace", "|-Board/Group/B(3) x = y + 1; <<ｲﾍﾞﾝﾄ>>", {"Board/Group/B", 3}},
        SourceCase{"DeepTrace", "|-|-|-|-Board/A(7)if (a) b = 1;", {"Board/A", 7}},
        // Debugging prints and the pause lines: path, "(line)", " > ", the value.
        SourceCase{"Print", "Board/A(5) > 42", {"Board/A", 5}},
        SourceCase{"PrintOfText", "Board/A(5) > (1) text", {"Board/A", 5}},
        SourceCase{"Pause", "Board/A(9) > Pause by SimStop()", {"Board/A", 9}},
        // Log lines: "path >> text", and ">>text" without a part.
        SourceCase{"Log", "Board/A >> 表ﾃﾞｰﾀが壊れています", {"Board/A", 0}},
        SourceCase{"LogWithParenthesis", "Board/A >> ランタイムエラー (12)", {"Board/A", 12}},
        SourceCase{"LogWithoutPart", ">>ﾌｧｲﾙが見つかりません", {"ﾌｧｲﾙが見つかりません", 0}},
        // Compile errors: "** ｴﾗｰ ** path (line,column) ..." keep their marks, which name no part.
        SourceCase{"CompileError", "** ｴﾗｰ ** Board/A (3,5) \"x\" << 構文ｴﾗｰ >>", {"** ｴﾗｰ ** Board/A", 3}},
        // Marks: "#..." up to a blank, "?", "|", ">", "-", blanks.
        SourceCase{"Numbered", "#12 Board/A(4)", {"Board/A", 4}},
        SourceCase{"Question", "?? -> Board/A(2)", {"Board/A", 2}},
        SourceCase{"HashWithoutBlank", "#Board/A(4)", {"Board/A", 4}},
        SourceCase{"PathWithEquals", "Board/A=5(2)", {"Board/A", 2}},
        SourceCase{"NoParenthesis", "Board/A", {"Board/A", 0}},
        SourceCase{"NumberWithoutParenthesis", "15 apples", {"15 apples", 15}},
        // Damaged lines.
        SourceCase{"Empty", "", {"", 0}}, SourceCase{"MarksOnly", "|-|-", {"|-|-", 0}},
        SourceCase{"ParenthesisOnly", "(", {"", 0}},
        SourceCase{"Unclosed", "Board/A(  12abc", {"Board/A", 12}},
        SourceCase{"Fraction", "Board/A(-3.7)", {"Board/A", -3}},
        SourceCase{"Exponent", "Board/A(1.2e1)", {"Board/A", 12}},
        SourceCase{"HugeExponent", "Board/A(1e999)", {"Board/A", std::numeric_limits<int32_t>::max()}},
        SourceCase{"HugeNegative", "Board/A(-1e999)", {"Board/A", std::numeric_limits<int32_t>::min()}},
        SourceCase{"TinyExponent", "Board/A(1e-999)", {"Board/A", 0}},
        SourceCase{"PointOnly", "Board/A(.)", {"Board/A", 0}},
        SourceCase{"ExponentWithoutDigits", "Board/A(4e)", {"Board/A", 4}},
        SourceCase{"CutUtf8", "|-Board/\xE8\xA1(1)", {"Board/\xE8\xA1", 1}}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::printlines_test

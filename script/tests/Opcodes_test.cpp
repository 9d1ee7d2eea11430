/*
 * Checks the opcode table, the length of single operations and the walk over a list of compiled
 * statements. The table is compared with a second, hand-written one in a compact letter notation.
 * Operation lengths follow from the fixed operands plus an optional counted list, and bad counts
 * or cut-off operands must give no length. The walking tests build statements as word vectors,
 * with start word, header holding length and state bits, operations, end word and position word,
 * and expect the walker to step from header to header and to stop with a damage flag at a
 * malformed one.
 */
#include "script/Opcodes.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quillory::opcodes_test {
namespace {

// --- The table, row by row ---

// Operands as letters: H header, I value, N number constant, S string constant, V variable, K count,
// E equation block, J skip, C condition, P part reference; "*X" as many X words as the last counts.
// Pops: a number, "k" as many as the count operand, "b" the equation block's arguments.
struct OpcodeRow {
  // Equals the row's index in the table; another test enforces this.
  int code;
  // Blank-separated words, at most two fixed operands and then possibly a list. "V K *V" means a
  // variable, a count and as many further variables as the count says.
  const char* operands;
  // Kept as text because two rows need letters: "k" maps to kPopsCounted and "b" to kPopsBlock,
  // while the rest is read as a decimal number.
  const char* pops;
  int pushes;
};

// Rows must stay in code order without gaps, from 0 to 130. A new opcode needs its row at the end,
// or the size check against kOpcodeCount fails.
const OpcodeRow kOpcodeRows[] = {
    {0, "H", "0", 0},    {1, "", "0", 0},     {2, "K", "k", 0},    {3, "I", "0", 1},
    {4, "N", "0", 1},    {5, "S", "0", 1},    {6, "V", "0", 1},    {7, "V K", "k", 1},
    {8, "V", "0", 1},    {9, "V", "0", 2},    {10, "V K", "k", 1}, {11, "V K", "k", 2},
    {12, "V K", "k", 1}, {13, "V K", "k", 1}, {14, "", "2", 1},    {15, "", "2", 1},
    {16, "", "2", 1},    {17, "", "2", 1},    {18, "", "1", 1},    {19, "", "1", 1},
    {20, "", "1", 1},    {21, "", "1", 1},    {22, "", "1", 1},    {23, "", "2", 1},
    {24, "", "2", 1},    {25, "", "2", 1},    {26, "", "2", 1},    {27, "", "2", 1},
    {28, "", "2", 1},    {29, "", "2", 1},    {30, "", "2", 1},    {31, "", "2", 1},
    {32, "", "2", 1},    {33, "", "2", 1},    {34, "", "2", 1},    {35, "", "2", 1},
    {36, "", "2", 1},    {37, "", "2", 1},    {38, "", "2", 1},    {39, "", "2", 1},
    {40, "", "2", 1},    {41, "", "2", 1},    {42, "E", "b", 0},   {43, "K *C", "0", 0},
    {44, "C", "0", 0},   {45, "J", "1", 0},   {46, "J", "0", 0},   {47, "V K *V", "k", 1},
    {48, "K", "k", 1},   {49, "P", "3", 1},   {50, "", "2", 1},    {51, "", "2", 1},
    {52, "", "2", 1},    {53, "", "0", 0},    {54, "", "2", 1},    {55, "P", "2", 1},
    {56, "P", "2", 1},   {57, "P", "3", 1},   {58, "P", "2", 1},   {59, "P", "0", 1},
    {60, "P", "1", 1},   {61, "P", "0", 1},   {62, "P", "1", 1},   {63, "P", "2", 1},
    {64, "P", "3", 1},   {65, "", "2", 1},    {66, "P", "1", 1},   {67, "P", "2", 1},
    {68, "", "2", 1},    {69, "", "2", 1},    {70, "", "2", 1},    {71, "", "2", 1},
    {72, "", "2", 1},    {73, "", "3", 1},    {74, "", "1", 1},    {75, "", "1", 1},
    {76, "", "1", 1},    {77, "", "1", 1},    {78, "", "1", 1},    {79, "", "1", 1},
    {80, "", "2", 1},    {81, "", "1", 1},    {82, "", "1", 1},    {83, "", "1", 1},
    {84, "", "1", 1},    {85, "", "1", 1},    {86, "", "1", 1},    {87, "", "1", 1},
    {88, "", "1", 1},    {89, "", "2", 1},    {90, "", "1", 1},    {91, "", "1", 1},
    {92, "", "1", 1},    {93, "", "2", 1},    {94, "", "2", 1},    {95, "", "2", 1},
    {96, "", "1", 1},    {97, "", "0", 1},    {98, "", "1", 1},    {99, "", "1", 1},
    {100, "", "1", 1},   {101, "", "1", 1},   {102, "", "1", 1},   {103, "", "1", 1},
    {104, "", "2", 1},   {105, "", "2", 1},   {106, "", "1", 1},   {107, "", "1", 1},
    {108, "", "1", 1},   {109, "", "1", 1},   {110, "", "0", 1},   {111, "", "1", 1},
    {112, "", "1", 1},   {113, "P", "1", 1},  {114, "P", "2", 1},  {115, "P", "0", 1},
    {116, "", "2", 1},   {117, "", "2", 1},   {118, "P", "4", 1},  {119, "P", "4", 1},
    {120, "", "3", 1},   {121, "", "0", 0},   {122, "", "2", 1},   {123, "", "2", 1},
    {124, "", "0", 1},   {125, "", "0", 1},   {126, "", "2", 1},   {127, "", "2", 1},
    {128, "", "4", 1},   {129, "", "5", 1},   {130, "", "6", 1},
};

OperandKind KindOfLetter(char letter) {
  static const std::map<char, OperandKind> kKinds = {
      {'H', OperandKind::Header},      {'I', OperandKind::Value},    {'N', OperandKind::NumberConst},
      {'S', OperandKind::StringConst}, {'V', OperandKind::Variable}, {'K', OperandKind::Count},
      {'E', OperandKind::Equation},    {'J', OperandKind::Skip},     {'C', OperandKind::Condition},
      {'P', OperandKind::PartRef}};
  // A letter missing from the map makes at() throw std::out_of_range, so a typing error in a row
  // fails the test instead of passing as some kind.
  return kKinds.at(letter);
}

// Parses each row's operand string into fixed operands and a list kind, then compares both and the
// stack effect with InfoOf. For code 43, "K *C" gives one fixed Count and Condition as list word.
TEST(Opcodes, TableHasEachCodesOperandsAndStackEffect) {
  for (const OpcodeRow& row : kOpcodeRows) {
    SCOPED_TRACE("code " + std::to_string(row.code));
    const OpcodeInfo& info = InfoOf(static_cast<Opcode>(row.code));
    // Confirms that the entry found is the one for this code, which would catch a table whose
    // entries are out of order.
    EXPECT_EQ(static_cast<int>(info.code), row.code);
    std::vector<OperandKind> fixed;
    OperandKind list = OperandKind::None;
    std::istringstream words(row.operands);
    for (std::string word; words >> word;) {
      if (word[0] == '*') {
        // The letter follows the star, hence index 1. The list is not a fixed operand and must not
        // raise operandCount.
        list = KindOfLetter(word[1]);
      } else {
        fixed.push_back(KindOfLetter(word[0]));
      }
    }
    // Stops at a wrong count, since the loop below pairs the entry's operands with the row's by
    // index.
    ASSERT_EQ(info.operandCount, fixed.size());
    for (size_t i = 0; i < fixed.size(); ++i) EXPECT_EQ(info.operands[i], fixed[i]) << i;
    // Unused slots of the two have to be None, so code may look at both without consulting
    // operandCount.
    for (size_t i = fixed.size(); i < 2; ++i) EXPECT_EQ(info.operands[i], OperandKind::None) << i;
    EXPECT_EQ(info.listWord, list);
    const std::string pops = row.pops;
    // The letters are tested first because std::stoi throws on text without digits.
    const int expectedPops = pops == "k" ? kPopsCounted : pops == "b" ? kPopsBlock : std::stoi(pops);
    EXPECT_EQ(info.pops, expectedPops);
    EXPECT_EQ(info.pushes, row.pushes);
    // A counted stack effect or list always reads the last fixed operand, which must be a count.
    if (info.pops == kPopsCounted || info.listWord != OperandKind::None) {
      // Guards the index operandCount - 1 in the next check, which would be out of range with no
      // operands.
      ASSERT_GT(info.operandCount, 0);
      EXPECT_EQ(info.operands[info.operandCount - 1], OperandKind::Count);
    }
  }
}

TEST(Opcodes, EveryCodeHasItsRow) {
  // Has to abort on a mismatch: the loop runs to kOpcodeCount and would read past a shorter array.
  ASSERT_EQ(std::size(kOpcodeRows), static_cast<size_t>(kOpcodeCount));
  for (int32_t code = 0; code < kOpcodeCount; ++code) EXPECT_EQ(kOpcodeRows[code].code, code);
}

// --- Operation lengths ---

struct LengthCase {
  const char* name;
  std::vector<uint32_t> words;
  // Index of the operation's first word. In {3, 1, 6, 4} an offset of 2 selects operation 6 with
  // its one operand, so the length is 2.
  size_t at;
  int length;  // -1: none
};

// The word for -1. It is an ordinary operand value in some rows, a negative list count in another,
// and as an operation word it counts as unknown.
constexpr uint32_t kMinusOne = 0xFFFFFFFF;

// The length is one word for the code, plus the fixed operands, plus the list: {47, 8, 3, 10, 12,
// 14} gives 1 + 2 + 3 = 6. Codes 2 and 48 have a count but no list, so their count adds no words.
// An unknown code has length 1. A list count that is negative or reaches past the end yields no
// length.
const LengthCase kLengths[] = {
    {"NoOperands", {23}, 0, 1},
    {"OneOperand", {3, 42}, 0, 2},
    {"TwoOperands", {7, 5, 2}, 0, 3},
    {"EmptyTextConstant", {5, kMinusOne}, 0, 2},
    {"OwnPartReference", {56, kMinusOne}, 0, 2},
    {"GuardWithTwoConditions", {43, 2, 0x10004, 6, 1}, 0, 4},
    {"GuardWithoutConditions", {43, 0}, 0, 2},
    {"CallWithThreeArguments", {47, 8, 3, 10, 12, 14}, 0, 6},
    {"RepetitionCountIsNoList", {48, 5}, 0, 2},
    {"DropCountIsNoList", {2, 3}, 0, 2},
    {"AtAnOffset", {3, 1, 6, 4}, 2, 2},
    {"FirstWordThatIsNoOperation", {131}, 0, 1},
    {"HighestWordIsNoOperation", {kMinusOne, 3}, 0, 1},
    {"OperandPastTheEnd", {7, 5}, 0, -1},
    {"GuardListPastTheEnd", {43, 3, 1, 2}, 0, -1},
    {"CallListPastTheEnd", {47, 8, 2, 10}, 0, -1},
    {"NegativeListCount", {43, kMinusOne, 1}, 0, -1},
    {"HugeListCount", {43, 0x7FFFFFFF}, 0, -1},
    {"OffsetPastTheEnd", {1}, 1, -1},
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class OperationLengthCase : public ::testing::TestWithParam<LengthCase> {};

TEST_P(OperationLengthCase, CountsTheOperationAndItsOperands) {
  const LengthCase& c = GetParam();
  const std::optional<uint32_t> length = OperationLength(c.words, c.at);
  // A negative expectation stands for an empty optional, so the two outcomes are compared
  // separately.
  if (c.length < 0) {
    EXPECT_EQ(length, std::nullopt);
  } else {
    EXPECT_EQ(length, std::optional<uint32_t>(c.length));
  }
}

INSTANTIATE_TEST_SUITE_P(Opcodes, OperationLengthCase, ::testing::ValuesIn(kLengths),
                         [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

// --- Walking a code list ---

constexpr uint32_t kStart = static_cast<uint32_t>(Opcode::StatementStart);
constexpr uint32_t kEnd = static_cast<uint32_t>(Opcode::StatementEnd);

// A statement "x = 1" of `length` words (at least 9) whose header carries `stateBits`, padded with no-ops.
std::vector<uint32_t> Statement(uint32_t length, uint32_t stateBits, uint32_t firstToken) {
  // Two words of start and header and five of operations; with the end and position words this
  // makes 9. The length must not be smaller, or the header would disagree with the words that
  // follow. A length of 12 is filled up with three no-ops.
  std::vector<uint32_t> words = {kStart, stateBits | length, 8, 0, 3, 1, 14};
  while (words.size() < length - 2) words.push_back(static_cast<uint32_t>(Opcode::Nop53));
  words.push_back(kEnd);
  words.push_back(kPositionFlag | firstToken);
  return words;
}

// An if-variable statement: its last four words are 44, the if-variable's index, 1 and the position.
std::vector<uint32_t> IfVariableStatement(uint32_t stateBits) {
  // The 13 in the header is written by hand and must match the number of words listed; the walker
  // relies on it to find the next statement.
  return {kStart, stateBits | 13, 6, 2, 3, 1, 35, 2, 1, 44, 4, kEnd, kPositionFlag | 7};
}

// A guarded statement: 43 with one negated condition right after the header.
std::vector<uint32_t> GuardedStatement(uint32_t stateBits) {
  // The length 10 is made of start and header, three words of guard (43, its count and one
  // condition), three more operation words, and the end and position words.
  return {kStart, stateBits | 10, 43, 1, 0x10004, 8, 6, 14, kEnd, kPositionFlag | 12};
}

struct WalkCase {
  const char* name;
  // Well-formed statements laid back to back; their sizes alone determine the offsets the walk
  // should visit.
  std::vector<std::vector<uint32_t>> statements;
  std::vector<uint32_t> tail;  // words after the last statement
  // True when the tail cannot be walked. The statements before it must still be visited, but the
  // tail's own start must not be.
  bool damaged;
};

// Four words are the shortest statement. The damaged tails cover a header claiming 9 words where 4
// remain, lengths of 3 and 0, a first word other than the start word, and a start word with no
// header after it.
const WalkCase kWalks[] = {
    {"EmptyList", {}, {}, false},
    {"OneStatement", {Statement(9, 0, 0)}, {}, false},
    {"ShortestStatement", {{kStart, 4, kEnd, kPositionFlag}}, {}, false},
    {"StateBitsDoNotChangeTheLength",
     {Statement(9, StatementHeader::kRunning, 0), Statement(12, StatementHeader::kReentered, 4),
      Statement(10, StatementHeader::kEquationOrRestart, 8),
      Statement(9,
                StatementHeader::kRunning | StatementHeader::kReentered | StatementHeader::kEquationOrRestart,
                12)},
     {},
     false},
    {"IfVariableAndGuardedStatements",
     {IfVariableStatement(StatementHeader::kEquationOrRestart), GuardedStatement(StatementHeader::kRunning),
      GuardedStatement(0)},
     {},
     false},
    {"LengthPastTheEnd", {Statement(9, 0, 0)}, {kStart, 9, kEnd, kPositionFlag}, true},
    {"LengthBelowTheShortest", {Statement(9, 0, 0)}, {kStart, 3, kEnd}, true},
    {"ZeroLength", {}, {kStart, StatementHeader::kRunning, kEnd, kPositionFlag}, true},
    {"NoStatementStart", {Statement(9, 0, 0)}, {kEnd, 4, kEnd, kPositionFlag}, true},
    {"LoneStartWithoutHeader", {Statement(9, 0, 0)}, {kStart}, true},
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class CodeWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(CodeWalk, VisitsEveryStatementStartOnce) {
  const WalkCase& c = GetParam();
  std::vector<uint32_t> code;
  std::vector<uint32_t> starts;
  for (const auto& statement : c.statements) {
    // Taken before the words are appended, so it is the offset at which this statement begins.
    starts.push_back(static_cast<uint32_t>(code.size()));
    code.insert(code.end(), statement.begin(), statement.end());
  }
  code.insert(code.end(), c.tail.begin(), c.tail.end());
  CodeWalker walker(code);
  std::vector<uint32_t> visited;
  while (const std::optional<uint32_t> offset = walker.Next()) visited.push_back(*offset);
  EXPECT_EQ(visited, starts);
  EXPECT_EQ(walker.Damaged(), c.damaged);
  // Asking again after the end or after damage must not restart the walk or move it on.
  EXPECT_EQ(walker.Next(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Opcodes, CodeWalk, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

// Running statements sets and clears bits 29-31 between steps of a walk; the walk reads each header when it
// reaches it.
TEST(Opcodes, WalkGoesOnWhileStatementsChangeTheirStateBits) {
  // The statements are 9, 13 and 11 words long, so the expected starts are 0, 9 and 9 + 13 = 22.
  std::vector<uint32_t> code = Statement(9, 0, 0);
  const std::vector<uint32_t> second = IfVariableStatement(0);
  code.insert(code.end(), second.begin(), second.end());
  const std::vector<uint32_t> third = Statement(11, 0, 20);
  code.insert(code.end(), third.begin(), third.end());
  CodeWalker walker(code);
  std::vector<uint32_t> visited;
  while (const std::optional<uint32_t> offset = walker.Next()) {
    visited.push_back(*offset);
    // Changes the header of the first statement, which the walk has already reached. The bit
    // kAlwaysZero is left out of the mask and stays clear.
    code[kHeaderWord] |= StatementHeader::kStateBits & ~StatementHeader::kAlwaysZero;
    // Marks the statement just returned before the walk moves on. The step to the next one must
    // ignore these bits, otherwise the length would come out far too large.
    code[*offset + kHeaderWord] |= StatementHeader::kRunning | StatementHeader::kReentered;
  }
  EXPECT_EQ(visited, (std::vector<uint32_t>{0, 9, 22}));
  EXPECT_FALSE(walker.Damaged());
}

// Within a statement, stepping by operation lengths from word 0 reaches operation 1 just before the
// position word.
TEST(Opcodes, OperationsOfAStatementEndAtItsEnd) {
  for (const std::vector<uint32_t>& statement :
       {Statement(9, 0, 0), GuardedStatement(StatementHeader::kRunning), Statement(12, 0, 3)}) {
    size_t at = 0;
    // Leaves out the last two words, since the position word is no operation. The guarded
    // statement of 10 words is stepped through as 0, 2, 5, 7, 8 and ends on the end word.
    while (at + 2 < statement.size()) {
      const std::optional<uint32_t> length = OperationLength(statement, at);
      // Without a length the step below would have nothing to add, so the test stops here and
      // prints the offset.
      ASSERT_TRUE(length.has_value()) << at;
      at += *length;
    }
    // A wrong length somewhere in the statement makes the steps jump over this index or land on an
    // operand, so one check at the end covers the whole chain.
    EXPECT_EQ(at, statement.size() - 2);
    EXPECT_EQ(statement[at], kEnd);
    // Length has to mask out the state bits: the guarded statement carries kRunning in its header
    // and must still give 10.
    EXPECT_EQ(StatementHeader::Length(statement[kHeaderWord]), statement.size());
  }
}

}  // namespace
}  // namespace quillory::opcodes_test

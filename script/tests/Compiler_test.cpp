/*
 * Drives the compiler's entry points on small boards and checks what they leave behind: error
 * lists, code, variable tables, run order and bindings. A test builds parts under a root, calls
 * CompilePart, RunPartCode or a related function, then reads the root's scriptRegistry, the global
 * compile state or the recording fakes. DriverReports sits in the report slot and writes statement
 * runs down without executing them. A test kind gives recording and execution parts hooks that can
 * start further compiles from inside a compile. Expected texts are exact, so a change in wording,
 * order or byte counting shows up here.
 */
#include "script/Compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Valdata.h"
#include "script/Bindings.h"
#include "script/Codecheck.h"
#include "script/Opcodes.h"
#include "script/Parser.h"
#include "script/Scriptservices.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::compiler_test {
namespace {

using Lines = std::vector<std::string>;

// The driver's own reports, with the statements it runs written down instead of run.
class DriverReports final : public CompilerReports {
 public:
  // Takes over the report slot for as long as the object lives and keeps what was there for the
  // destructor to put back. Several such objects would have to be destroyed in the reverse order
  // of their creation.
  DriverReports() : previous_(ScriptReportSlot::Install(this)) {}
  ~DriverReports() override { ScriptReportSlot::Install(previous_); }
  DriverReports(const DriverReports&) = delete;
  DriverReports& operator=(const DriverReports&) = delete;

  // "<part>:<code offset>:<cause>", with ":origin" when a changed value is passed.
  void Execute(TObj& part, int32_t codeOffset, TValData* origin, ExecCause cause) override {
    runs.push_back(part.name + ":" + std::to_string(codeOffset) + ":" +
                   std::to_string(static_cast<int32_t>(cause)) + (origin ? ":origin" : ""));
    // Called after the run is written down, so a hook that reports an error still finds its own
    // statement in the list.
    if (onExecute) onExecute(part, codeOffset);
  }
  Lines runs;
  std::function<void(TObj&, int32_t)> onExecute;

 private:
  ScriptReports* previous_;
};

// The kind data of the recording and execution parts the tests make: the recording's message lines
// and the execution part's kind updates, with a hook run at each update.
struct TestKindData final : KindData {
  explicit TestKindData(TObj& owner) : part(owner) {}
  // Lets the UpdateKind handler pass the part to the hook, since the handler itself is given just
  // the kind data.
  TObj& part;
  std::vector<std::pair<std::string, int32_t>> messages;
  // Raised before the hook is called, so a hook reads 1 during the part's first compile. The
  // nested-compile tests use this number to decide when to stop asking for more.
  int32_t updates = 0;
  std::function<void(TObj&)> onUpdate;
};

// The unchecked cast holds because the fixture registers TestKindData for recording and execution
// parts. A control part has no kind data in these tests, so it must not be passed here.
TestKindData& Data(TObj& part) { return static_cast<TestKindData&>(*part.kindData); }

// Statements of the smallest layout: operation 0, header, operation 1, position word.
std::vector<uint32_t> Statements(int32_t count) {
  // Statement i starts at word 4 * i and carries i in its position word. Statements(3) thus has
  // the starts 0, 4 and 8, the offsets seen in the expected run lists.
  std::vector<uint32_t> code;
  for (int32_t i = 0; i < count; ++i)
    code.insert(code.end(), {0u, kMinStatementLength, 1u, kPositionFlag | static_cast<uint32_t>(i)});
  return code;
}

// An entry of `kind` (a user variable when `code` is 0) naming `value` or `part`.
VariableEntry Entry(const std::string& name, RefKind kind, int32_t code, TValData* value, TObj* part) {
  VariableEntry e;
  e.name = name;
  // The reference kind goes from bit 20 up and the system variable code from bit 8 up, so code 2
  // adds 0x200 and a user variable leaves those bits clear.
  e.code = static_cast<int32_t>(kind) << 20 | code << 8;
  // A fixed text by which a test can tell that clearing an entry leaves this field alone.
  e.refName = "q";
  e.refValue = value;
  e.part = part;
  return e;
}

// Makes an entry that owns its value through ownValue, in contrast to Entry, whose refValue points
// at a value that something else owns.
VariableEntry OwnVariable(const std::string& name) {
  VariableEntry e;
  e.name = name;
  e.code = 0x100000;
  e.ownValue.reset(new TValData());
  return e;
}

// Builds the root and swaps in test handlers for two kinds, and undoes both in TearDown. The
// members stand in the order services, reports, root, so the report slot is filled once the
// services exist and given back before they go.
class CompilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheCompileState() = CompileState();
    KindHandlers k;
    k.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<TestKindData>(part); };
    k.RecordMessageCount = [](KindData& d) {
      return static_cast<int32_t>(static_cast<TestKindData&>(d).messages.size());
    };
    k.AddRecordMessage = [](KindData& d, const std::string& line, int32_t object) {
      static_cast<TestKindData&>(d).messages.emplace_back(line, object);
    };
    // The tests take one call of this handler as the mark of one compile of the part. That is how
    // they count compiles and, through the hook, start others while one is under way.
    k.UpdateKind = [](KindData& d) {
      auto& data = static_cast<TestKindData&>(d);
      ++data.updates;
      if (data.onUpdate) data.onUpdate(data.part);
    };
    // RegisterKind hands back the handlers it replaces; they are kept so that later tests find the
    // two kinds as they were.
    previousRecording_ = RegisterKind(kindRecording, k);
    previousExecution_ = RegisterKind(kindExecution, k);
    // The tree is made after the registration, so that a recording or execution part added to it
    // gets its TestKindData from the create handler.
    root = TObj::CreateRoot("Board", kindControl);
  }
  void TearDown() override {
    // The parts go first, while the handlers that made their kind data are still registered.
    root.reset();
    RegisterKind(kindRecording, previousRecording_);
    RegisterKind(kindExecution, previousExecution_);
    // Some tests switch these process-wide flags on and rely on this to switch them off again.
    ModeFlags().player = false;
    ModeFlags().BoardRunning = false;
    TheCompileState() = CompileState();
  }

  // The kind comes before the parent, so a nested control part has to spell out kindControl. The
  // script is stored and not compiled.
  TObj& Part(const std::string& name, const std::string& script, uint8_t kind = kindControl,
             TObj* parent = nullptr) {
    TObj& part = *TObj::CreateChild(parent ? *parent : *root, name, kind, -1);
    part.scriptData.script = script;
    return part;
  }
  // Puts the owning part's name before the line and keeps the list's order, so one comparison
  // covers text, owner and order.
  Lines ErrorLines() const {
    Lines out;
    for (const auto& [line, part] : root->scriptRegistry) out.push_back(part->name + "|" + line);
    return out;
  }

  testing::RecordingServices services;
  DriverReports reports;
  std::unique_ptr<TObj> root;

 private:
  KindHandlers previousRecording_;
  KindHandlers previousExecution_;
};

// --- The board's compile-error list ---

struct ErrorCase {
  const char* name;
  const char* script;
  int32_t token;
  // Translates postfix positions into token indices. A token value of 1000001 means element 1
  // here, which is 2 for the map {4, 2} and so the third token; 1000002 falls behind the two
  // elements.
  std::vector<int32_t> postfixMap;
  const char* where;  // "(line,column) \"token\""
};

class CompileErrorLine : public CompilerTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CompileErrorLine, LocatesTheTokenInBytesWithoutCarriageReturns) {
  const ErrorCase& c = GetParam();
  TObj& part = Part("P", c.script);
  // Set by hand in place of a compile, because AddCompileError reads the map from the global
  // state.
  TheCompileState().postfixMap = c.postfixMap;
  AddCompileError(part, c.token, "メッセージ");
  EXPECT_TRUE(TheCompileState().compileError);
  EXPECT_EQ(ErrorLines(), Lines{"P|** ｴﾗｰ ** Board/P " + std::string(c.where) + " << メッセージ >>"});
}

INSTANTIATE_TEST_SUITE_P(
    Driver, CompileErrorLine,
    ::testing::Values(ErrorCase{"FirstToken", "abc = 1;", 0, {}, "(1,1) \"abc\""},
                      ErrorCase{"AfterTwoLineFeedsAndFiveBytes", "a;\n\nabcd x;", 3, {}, "(3,6) \"x\""},
                      ErrorCase{"CarriageReturnsNotCounted", "a;\r\nq\r= 5;", 3, {}, "(2,2) \"=\""},
                      ErrorCase{"JapaneseCountsThreeBytes", "あ = い;", 2, {}, "(1,7) \"い\""},
                      ErrorCase{"StringWithoutItsQuotes", "s = \"hi\";", 2, {}, "(1,5) \"hi\""},
                      ErrorCase{"NegativeCountsAsFirst", "abc = 1;", -3, {}, "(1,1) \"abc\""},
                      ErrorCase{"PastTheTokensIsTheLastByte", "a = 1;\nb", 99, {}, "(2,1) \"b\""},
                      ErrorCase{"PostfixPositionMapsToItsToken", "abc = 1;", 1000001, {4, 2}, "(1,7) \"1\""},
                      ErrorCase{"PostfixPositionOutsideTheMap", "abc = 1;", 1000002, {4, 2}, "(1,8) \";\""},
                      ErrorCase{"EmptyScript", "", 0, {}, "(1,1) \"\""}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST_F(CompilerTest, ErrorLinesOfACompilePlaceEachTokenInItsSource) {
  // Four faults in one compile, on lines with carriage returns and three-byte characters before them.
  TObj& part = Part("P", "あ = ((1;\r\nい = (2));\r\n\r\n  う[ = 3;");
  CompilePart(part, false);
  EXPECT_EQ(ErrorLines(), (Lines{
                              "P|** ｴﾗｰ ** Board/P (1,10) \";\" << 対応する')'がありません。 >>",
                              "P|** ｴﾗｰ ** Board/P (1,10) \";\" << 対応する')'がありません。 >>",
                              "P|** ｴﾗｰ ** Board/P (2,10) \")\" << 対応する'('がありません。 >>",
                              "P|** ｴﾗｰ ** Board/P (4,11) \";\" << 対応する']'がありません。 >>",
                          }));
}

// A part keeps its first hundred error lines and a "…" line for the rest.
struct CapCase {
  const char* name;
  char bracket;
  int32_t count;
  size_t lines;  // with the "…" line
  const char* first;
  const char* last;
};

class CappedErrorList : public CompilerTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(CappedErrorList, EndsInOneEllipsisLine) {
  const CapCase& c = GetParam();
  // A faulty neighbour that is listed first shows that the cap counts the lines of P alone and
  // that compiling P again leaves the line of O in place.
  TObj& other = Part("O", "x = )");
  CompilePart(other, false);
  TObj& part = Part("P", std::string(static_cast<size_t>(c.count), c.bracket));
  // The second round must replace the lines of the first; if they piled up, the count or the
  // closing line would differ.
  for (int round = 0; round < 2; ++round) {
    CompilePart(part, false);
    EXPECT_TRUE(TheCompileState().compileError);
    const Lines lines = ErrorLines();
    ASSERT_EQ(lines.size(), c.lines + 1);
    EXPECT_EQ(lines[0], "O|** ｴﾗｰ ** Board/O (1,5) \")\" << 対応する'('がありません。 >>");
    EXPECT_EQ(lines[1], c.first);
    EXPECT_EQ(lines.back(), c.last);
  }
}

// A hundred stray brackets fill the list exactly and bring no ellipsis; one more turns into the
// ellipsis line. With 100000 open brackets the first report stands at column 1025, so 1024 of them
// were taken before the compiler objected.
INSTANTIATE_TEST_SUITE_P(
    Driver, CappedErrorList,
    ::testing::Values(CapCase{"AtTheLimit", ')', 100, 100,
                              "P|** ｴﾗｰ ** Board/P (1,1) \")\" << 対応する'('がありません。 >>",
                              "P|** ｴﾗｰ ** Board/P (1,100) \")\" << 対応する'('がありません。 >>"},
                      CapCase{"OnePast", ')', 101, 101,
                              "P|** ｴﾗｰ ** Board/P (1,1) \")\" << 対応する'('がありません。 >>", "P|…"},
                      CapCase{"HundredThousandOpenBrackets", '(', 100000, 101,
                              "P|** ｴﾗｰ ** Board/P (1,1025) \"(\" << '('の数が多すぎます。 >>", "P|…"}),
    [](const ::testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

TEST_F(CompilerTest, ErrorsReportedOutsideACompileAreCappedToo) {
  TObj& part = Part("P", "a b");
  // The token alternates between a and b, so the hundredth message, m99, names b at column 3. The
  // fifty reports after it leave a single ellipsis line.
  for (int i = 0; i < 150; ++i) AddCompileError(part, i % 2, "m" + std::to_string(i));
  const Lines lines = ErrorLines();
  ASSERT_EQ(lines.size(), 101u);
  EXPECT_EQ(lines[99], "P|** ｴﾗｰ ** Board/P (1,3) \"b\" << m99 >>");
  EXPECT_EQ(lines[100], "P|…");
}

// --- Lines the compiler once turned into code that the check of stored code refuses ---

// Such a line is a compile error at its own line: the part's statements never run, and what the failed
// compile leaves still passes the check.
struct BadLineCase {
  const char* name;
  const char* line;
  const char* error;  // "(2,column) \"token\" << message >>"
};
void PrintTo(const BadLineCase& c, std::ostream* os) { *os << c.line; }

class BadLine : public CompilerTest, public ::testing::WithParamInterface<BadLineCase> {};

TEST_P(BadLine, IsACompileErrorAtItsLineAndNothingRuns) {
  TObj& part = Part("P", std::string("double z; z=5;\r\n") + GetParam().line);
  CompilePart(part, true);
  EXPECT_TRUE(TheCompileState().compileError);
  EXPECT_EQ(ErrorLines(), Lines{"P|** ｴﾗｰ ** Board/P " + std::string(GetParam().error)});
  EXPECT_EQ(reports.runs, Lines{});
  const CodeCheckResult check = CheckCode(part);
  EXPECT_TRUE(check.ok) << check.fault;
}

// Columns count from 1 within the second line: in "double y; 2*y=" the "=" is byte 14. In the
// faulty declarations the error falls on the comma or on the second assignment operator, not on
// the word that opens the declaration.
INSTANTIATE_TEST_SUITE_P(
    Driver, BadLine,
    ::testing::Values(
        BadLineCase{"EquationWithoutRightHandSide",
                    "double y; 2*y=", "(2,14) \"=\" << 方程式エラー \"=\"が方程式の文法に一致しません。 >>"},
        BadLineCase{"NestedConditionsWithEmptyBranches", "a?b?::", "(2,5) \":\" << 式の構文エラーです。 >>"},
        BadLineCase{"ConditionWithoutFalseBranch", "x = a ? b :;", "(2,11) \":\" << 式の構文エラーです。 >>"},
        BadLineCase{"DeclarationRunningIntoUndeclaredNames", "double x,+d=v",
                    "(2,9) \",\" << 式の構文エラーです。 >>"},
        BadLineCase{"DeclarationOfAnExpression", "double x, y + 1;",
                    "(2,9) \",\" << 式の構文エラーです。 >>"},
        BadLineCase{"BracketClosedOverAnOpenParenthesis", "x[(]",
                    "(2,4) \"]\" << 対応する')'がありません。 >>"},
        BadLineCase{"ParenthesisClosedOverAnOpenBracket", "(x[)",
                    "(2,4) \")\" << 対応する']'がありません。 >>"},
        BadLineCase{"DeclarationWhoseInitialValueIsAssignedTo", "double x, a = b - 2*y = 1;",
                    "(2,23) \"=\" << 式の構文エラーです。 >>"},
        BadLineCase{"DeclarationWhoseInitialValueIsAddedTo", "double x, a = -b += 1;",
                    "(2,18) \"+=\" << 式の構文エラーです。 >>"}),
    [](const ::testing::TestParamInfo<BadLineCase>& info) { return std::string(info.param.name); });

// --- Brackets: what a compile makes of nested, unmatched and quoted brackets ---

// A script compiled after `before` (when given): its code words, every table entry (name, flags word and,
// for an own value, type, dimensions and open end) and the board's error lines.
struct BracketCase {
  const char* name;
  const char* before;
  const char* script;
  const char* compiled;
};

class BracketShapes : public CompilerTest, public ::testing::WithParamInterface<BracketCase> {
 protected:
  // Puts code, table and errors into one text, so that a single comparison covers them and a
  // failure shows both versions in full.
  static std::string Compiled(const TObj& part, const Lines& errors) {
    std::ostringstream out;
    out << std::hex;
    // A line per statement; its header word holds its length in the low bits.
    const std::vector<uint32_t>& code = part.scriptData.code;
    for (size_t at = 0; at < code.size();) {
      // The length is taken from the low 16 bits because equation statements carry a flag above
      // them: 2000000c is a length of 12. A length of 0 is raised to 1 and one that runs past the
      // end is cut, so the loop also ends on damaged code.
      const size_t end = at + 1 < code.size()
                             ? std::min(code.size(), at + std::max(code[at + 1] & 0xFFFFu, 1u))
                             : code.size();
      out << "code";
      for (; at < end; ++at) out << ' ' << code[at];
      out << "\n";
    }
    for (const VariableEntry& entry : part.scriptData.variables) {
      // Switches back to hex, since the entry before may have left the stream in decimal.
      out << std::hex << entry.name << ' ' << entry.code;
      if (entry.ownValue) {
        out << std::dec << " type " << int{entry.ownValue->type} << " dims " << int{entry.ownValue->dimCount}
            << (entry.ownValue->autoSize ? " open" : "");
      }
      out << "\n";
    }
    for (const std::string& line : errors) out << line << "\n";
    return out.str();
  }
};

TEST_P(BracketShapes, CompileAsTheyAlwaysDid) {
  const BracketCase& c = GetParam();
  TObj& part = Part("P", c.before);
  // Compiling another script first leaves its variable table in the part, so the row shows which
  // entries the second compile keeps, drops or moves.
  if (*c.before) CompilePart(part, false);
  part.scriptData.script = c.script;
  CompilePart(part, false);
  EXPECT_EQ(Compiled(part, ErrorLines()), c.compiled) << c.script;
}

// How to read a row: "code 0 b 8 0 3 1 e 2 1 1 80000000" is a statement of 11 words that names
// variable 0, pushes 1, stores, drops one value and ends; the last word is the position flag plus
// a token index, here 0. Variable indices are twice the table position, and "2b 1 10006" guards on
// the negation of variable 6. In these rows a flags word starts with 58 for a variable that
// compiled code assigns, with 40 for a condition left from the earlier script, and otherwise with
// 50.
INSTANTIATE_TEST_SUITE_P(
    Driver, BracketShapes,
    ::testing::Values(
        // User function calls: "," directly inside the call's brackets, "(" and "[" counted alike.
        BracketCase{"CallArguments", "", "f_1 = 0; f_2 = 0; y = f(a[1, 2], f(b), (c, d));",
                    "f_1 50100009 type 0 dims 1 open\n"
                    "f_2 50100009 type 0 dims 1 open\n"
                    "y 50100009 type 0 dims 1 open\n"
                    "f 50100009 type 0 dims 1 open\n"
                    "a 50100009 type 0 dims 1 open\n"
                    "b 50100009 type 0 dims 1 open\n"
                    "c 50100009 type 0 dims 1 open\n"
                    "d 50100009 type 0 dims 1 open\n"
                    "P|** ｴﾗｰ ** Board/P (1,23) \"f\" << 引数 f_3 が見つかりません。 >>\n"},
        BracketCase{"CallWithoutArguments", "", "f = 1; y = f();",
                    "code 0 b 8 0 3 1 e 2 1 1 80000000\n"
                    "code 0 c 8 2 2f 0 0 e 2 1 1 80000004\n"
                    "f 58100009 type 0 dims 1 open\n"
                    "y 58100009 type 0 dims 1 open\n"},
        BracketCase{"CallClosedByTheOtherShape", "", "f_1 = 0; y = f(a[1), 2];",
                    "f_1 50100009 type 0 dims 1 open\n"
                    "y 50100009 type 0 dims 1 open\n"
                    "f 50100009 type 0 dims 1 open\n"
                    "a 50100009 type 0 dims 1 open\n"
                    "P|** ｴﾗｰ ** Board/P (1,14) \"f\" << 引数 f_2 が見つかりません。 >>\n"},
        BracketCase{"CallLeftOpen", "", "f_1 = 0; f_2 = 0; g_1 = 0; y = f(1, g(2, 3",
                    "f_1 50100009 type 0 dims 1 open\n"
                    "f_2 50100009 type 0 dims 1 open\n"
                    "g_1 50100009 type 0 dims 1 open\n"
                    "y 50100009 type 0 dims 1 open\n"
                    "f 50100009 type 0 dims 1 open\n"
                    "g 50100009 type 0 dims 1 open\n"
                    "P|** ｴﾗｰ ** Board/P (1,37) \"g\" << 引数 g_2 が見つかりません。 >>\n"},
        BracketCase{"CallAtTheEnd", "", "f(",
                    "f 50100009 type 0 dims 1 open\n"
                    "P|** ｴﾗｰ ** Board/P (1,1) \"f\" << 引数 f_1 が見つかりません。 >>\n"},
        BracketCase{"NestedCallsLeftOpen", "", "a(a(a(a(",
                    "a 50100009 type 0 dims 1 open\n"
                    "P|** ｴﾗｰ ** Board/P (1,1) \"a\" << 引数 a_1 が見つかりません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,3) \"a\" << 引数 a_1 が見つかりません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,5) \"a\" << 引数 a_1 が見つかりません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,7) \"a\" << 引数 a_1 が見つかりません。 >>\n"},
        BracketCase{"NestedArgumentsLeftOpen", "", "f(1,f(1,f(1,",
                    "f 50100009 type 0 dims 1 open\n"
                    "P|** ｴﾗｰ ** Board/P (1,1) \"f\" << 引数 f_1 が見つかりません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,1) \"f\" << 引数 f_2 が見つかりません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,5) \"f\" << 引数 f_1 が見つかりません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,5) \"f\" << 引数 f_2 が見つかりません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,9) \"f\" << 引数 f_1 が見つかりません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,9) \"f\" << 引数 f_2 が見つかりません。 >>\n"},
        BracketCase{"CallAfterAStrayCloser", "", "f_1 = 0; f_2 = 0; ) ] y = f(1, 2);",
                    "code 0 b 8 0 3 0 e 2 1 1 80000000\n"
                    "code 0 b 8 2 3 0 e 2 1 1 80000004\n"
                    "code 0 4 1 80000008\n"
                    "f_1 58100009 type 0 dims 1 open\n"
                    "f_2 58100009 type 0 dims 1 open\n"
                    "y 50100009 type 0 dims 1 open\n"
                    "f 50100009 type 0 dims 1 open\n"
                    "P|** ｴﾗｰ ** Board/P (1,19) \")\" << 対応する'('がありません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,21) \"]\" << 対応する'['がありません。 >>\n"},
        // Array dimensions: "[" groups counted by square brackets alone.
        BracketCase{"Dimensions", "", "double a[2][3], b[]; int n[a[1][2]][2]; c = a[1][b[0]];",
                    "code 0 10 3 2 3 3 c 0 2 c 2 0 2 1 1 80000000\n"
                    "code 0 12 3 1 3 2 7 0 2 3 2 c 4 2 2 1 1 8000000d\n"
                    "code 0 13 8 6 3 1 3 0 7 2 1 7 0 2 e 2 1 1 8000001c\n"
                    "a 50100000 type 0 dims 2\n"
                    "b 50100000 type 0 dims 1 open\n"
                    "n 50100001 type 1 dims 2\n"
                    "c 58100009 type 0 dims 1 open\n"},
        BracketCase{"FiveDimensions", "", "int m[1][2][3][4][5];",
                    "P|** ｴﾗｰ ** Board/P (1,18) \"[\" << 配列宣言は、４次元までしか使用出来ません。 >>\n"},
        BracketCase{
            "EmptyGroupBeforeTheLast", "", "int e[][2];",
            "P|** ｴﾗｰ ** Board/P (1,6) \"[\" << 要素なし宣言の[]は、最後の次元にしか使用出来ません。 >>\n"},
        BracketCase{"LastGroupLeftOpen", "", "int z[2][",
                    "code 0 4 1 80000000\n"
                    "z 50100001 type 1 dims 2\n"
                    "P|** ｴﾗｰ ** Board/P (1,9) \"[\" << 対応する']'がありません。 >>\n"},
        BracketCase{"EmptyGroupThenOneLeftOpen", "", "int w[][",
                    "code 0 4 1 80000000\n"
                    "w 50100001 type 1 dims 2 open\n"
                    "P|** ｴﾗｰ ** Board/P (1,8) \"[\" << 対応する']'がありません。 >>\n"},
        BracketCase{"InnerGroupLeftOpen", "", "int v[y[1]; ",
                    "code 0 4 1 80000000\n"
                    "v 50100001 type 1 dims 1\n"
                    "y 50100009 type 0 dims 1 open\n"
                    "P|** ｴﾗｰ ** Board/P (1,11) \";\" << 対応する']'がありません。 >>\n"},
        BracketCase{"RoundBracketsInsideAGroup", "", "int u[(1])][2];",
                    "code 0 4 1 80000000\n"
                    "u 50100001 type 1 dims 1\n"
                    "P|** ｴﾗｰ ** Board/P (1,9) \"]\" << 対応する')'がありません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,10) \")\" << 対応する'('がありません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,11) \"]\" << 対応する'['がありません。 >>\n"},
        BracketCase{"NestedIndexesLeftOpen", "", "x[x[x[x[",
                    "code 0 4 1 80000000\n"
                    "x 50100009 type 0 dims 1 open\n"
                    "P|** ｴﾗｰ ** Board/P (1,8) \"[\" << 対応する']'がありません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,8) \"[\" << 対応する']'がありません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,8) \"[\" << 対応する']'がありません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,8) \"[\" << 対応する']'がありません。 >>\n"},
        // "if" conditions: round brackets alone, none inside strings or comments.
        BracketCase{"Condition", "", "if (a > (b + 1)) { c = 1; } else { c = 2; }",
                    "code 0 10 6 0 6 2 3 1 74 25 2 1 2c 6 1 80000001\n"
                    "code 0 e 2b 1 6 8 4 3 1 e 2 1 1 8000000b\n"
                    "code 0 e 2b 1 10006 8 4 3 2 e 2 1 1 80000012\n"
                    "a 50100009 type 0 dims 1 open\n"
                    "b 50100009 type 0 dims 1 open\n"
                    "c 58100009 type 0 dims 1 open\n"
                    "(a>(b+1)) 50100001 type 1 dims 1\n"},
        BracketCase{"ConditionLeftOpen", "", "if ((a) { b = 1; }",
                    "code 0 4 1 80000001\n"
                    "code 0 4 1 80000006\n"
                    "a 50100009 type 0 dims 1 open\n"
                    "b 50100009 type 0 dims 1 open\n"
                    "P|** ｴﾗｰ ** Board/P (1,4) \"(\" << if()内の式が正しくありません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,9) \"{\" << 対応する')'がありません。 >>\n"},
        BracketCase{"ConditionClosedAtTheEnd", "", "if (a)",
                    "code 0 4 1 80000001\n"
                    "a 50100009 type 0 dims 1 open\n"
                    "P|** ｴﾗｰ ** Board/P (1,4) \"(\" << if()内の式が正しくありません。 >>\n"},
        BracketCase{"ConditionWithoutBlock", "", "if (a) b = 1;",
                    "code 0 a 6 0 2 1 2c 4 1 80000001\n"
                    "code 0 7 2b 1 4 1 80000004\n"
                    "a 50100009 type 0 dims 1 open\n"
                    "b 50100009 type 0 dims 1 open\n"
                    "(a) 50100001 type 1 dims 1\n"
                    "P|** ｴﾗｰ ** Board/P (1,6) \")\" << if()の後には、{文} が必要です。 >>\n"},
        BracketCase{"BracketInAString", "", "if (s == \"(\") { t = \")]\"; }",
                    "code 0 d 6 0 5 0 23 2 1 2c 4 1 80000001\n"
                    "code 0 e 2b 1 4 8 2 5 1 e 2 1 1 80000007\n"
                    "s 50100009 type 0 dims 1 open\n"
                    "t 58100009 type 0 dims 1 open\n"
                    "(s==\"(\") 50100001 type 1 dims 1\n"},
        BracketCase{"BracketsInComments", "", "/* ( */ if (a /* ) */ [1]) { b = 1; } // (",
                    "code 0 d 3 1 7 0 1 2 1 2c 4 1 80000001\n"
                    "code 0 e 2b 1 4 8 2 3 1 e 2 1 1 80000008\n"
                    "a 50100009 type 0 dims 1 open\n"
                    "b 58100009 type 0 dims 1 open\n"
                    "(a[1]) 50100001 type 1 dims 1\n"},
        BracketCase{"NestedIfs", "", "if (x[1] > 0) { if ((y)) { z = 1; } else { z = 2; } }",
                    "code 0 10 3 1 7 0 1 3 0 25 2 1 2c 6 1 80000001\n"
                    "code 0 a 6 2 2 1 2c 8 1 8000000b\n"
                    "code 0 f 2b 2 6 8 8 4 3 1 e 2 1 1 80000011\n"
                    "code 0 f 2b 2 6 10008 8 4 3 2 e 2 1 1 80000018\n"
                    "x 50100009 type 0 dims 1 open\n"
                    "y 50100009 type 0 dims 1 open\n"
                    "z 58100009 type 0 dims 1 open\n"
                    "(x[1]>0) 50100001 type 1 dims 1\n"
                    "((y)) 50100001 type 1 dims 1\n"},
        BracketCase{"IfInACondition", "", "if (if (a)) { b = 1; }",
                    "code 0 4 1 80000001\n"
                    "code 0 7 2b 1 4 1 80000008\n"
                    "a 50100009 type 0 dims 1 open\n"
                    "b 50100009 type 0 dims 1 open\n"
                    "(if(a)) 50100001 type 1 dims 1\n"
                    "P|** ｴﾗｰ ** Board/P (1,22) \"}\" << 対応する')'がありません。 >>\n"},
        BracketCase{"NestedConditionsLeftOpen", "", "if(if(if(if(",
                    "code 0 4 1 80000001\n"
                    "code 0 4 1 80000003\n"
                    "code 0 4 1 80000005\n"
                    "code 0 4 1 80000007\n"
                    "P|** ｴﾗｰ ** Board/P (1,3) \"(\" << if()内の式が正しくありません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,12) \"(\" << 対応する')'がありません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,12) \"(\" << 対応する')'がありません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,12) \"(\" << 対応する')'がありません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,12) \"(\" << 対応する')'がありません。 >>\n"},
        BracketCase{"NestedConditionsClosed", "", "if(if(if(a))){b=1;}",
                    "code 0 4 1 80000001\n"
                    "code 0 7 2b 1 4 1 8000000b\n"
                    "a 50100009 type 0 dims 1 open\n"
                    "b 50100009 type 0 dims 1 open\n"
                    "(if(if(a))) 50100001 type 1 dims 1\n"
                    "P|** ｴﾗｰ ** Board/P (1,19) \"}\" << 対応する')'がありません。 >>\n"},
        BracketCase{"InnerConditionKeepsItsVariable", "if (a) { b = 1; }", "if (if (a)) { b = 1; }",
                    "code 0 4 1 80000001\n"
                    "code 0 7 2b 1 6 1 80000008\n"
                    "a 50100009 type 0 dims 1 open\n"
                    "b 50100009 type 0 dims 1 open\n"
                    "(a) 40100001 type 1 dims 1\n"
                    "(if(a)) 50100001 type 1 dims 1\n"
                    "P|** ｴﾗｰ ** Board/P (1,22) \"}\" << 対応する')'がありません。 >>\n"},
        BracketCase{"ConditionsKeptAcrossACompile", "if (a) { b = 1; } if ((c)) { d = 1; }",
                    "if ((c)) { d = 2; }",
                    "code 0 a 6 0 2 1 2c 4 1 80000001\n"
                    "code 0 e 2b 1 4 8 2 3 2 e 2 1 1 80000007\n"
                    "c 50100009 type 0 dims 1 open\n"
                    "d 58100009 type 0 dims 1 open\n"
                    "((c)) 50100001 type 1 dims 1\n"},
        // Equations: "=" and arithmetic at the statement's own bracket level.
        BracketCase{"Equations", "",
                    "double x, y, f, f_1, f_2; x + y = 3; (x) - y = 1; f(x + 1, y) = 2; x = (y + 1);",
                    "code 0 10 6 0 6 2 6 4 6 6 6 8 2 1 1 80000000\n"
                    "code 0 2000000c 3 1 3 1 3 3 2a 0 1 8000000b\n"
                    "code 0 20000004 1 80000011\n"
                    "code 0 4 1 80000015\n"
                    "code 0 4 1 80000019\n"
                    "code 0 4 1 80000024\n"
                    "x 50100000 type 0 dims 0\n"
                    "y 50100000 type 0 dims 0\n"
                    "f 50100000 type 0 dims 0\n"
                    "f_1 50100000 type 0 dims 0\n"
                    "f_2 50100000 type 0 dims 0\n"
                    "P|** ｴﾗｰ ** Board/P (1,38) \"(\" << 方程式エラー *変数 が見つかりません >>\n"},
        BracketCase{
            "EquationAfterAStrayCloser", "", "double x, y; x ) ( + y = 1;",
            "code 0 a 6 0 6 2 2 1 1 80000000\n"
            "code 0 20000004 1 80000005\n"
            "code 0 4 1 80000009\n"
            "x 50100000 type 0 dims 0\n"
            "y 50100000 type 0 dims 0\n"
            "P|** ｴﾗｰ ** Board/P (1,14) \"x\" << 方程式エラー \"+\"が方程式の文法に一致しません。 >>\n"},
        BracketCase{"ArithmeticBelowTheLevel", "", "double x, y; x ) + y = 1;",
                    "code 0 a 6 0 6 2 2 1 1 80000000\n"
                    "code 0 4 1 80000005\n"
                    "x 50100000 type 0 dims 0\n"
                    "y 50100000 type 0 dims 0\n"
                    "P|** ｴﾗｰ ** Board/P (1,16) \")\" << 対応する'('がありません。 >>\n"},
        BracketCase{"StatementsEndedByElse", "", "a + else b = 1; c - else d + e = 2;",
                    "code 0 20000004 1 80000000\n"
                    "code 0 4 1 80000003\n"
                    "code 0 20000004 1 80000007\n"
                    "code 0 20000004 1 8000000a\n"
                    "code 0 4 1 8000000c\n"
                    "a 50100009 type 0 dims 1 open\n"
                    "b 50100009 type 0 dims 1 open\n"
                    "c 50100009 type 0 dims 1 open\n"
                    "d 50100009 type 0 dims 1 open\n"
                    "e 50100009 type 0 dims 1 open\n"
                    "P|** ｴﾗｰ ** Board/P (1,1) \"a\" << 方程式エラー "
                    "方程式の変数が配列です。変数名[0]等を使用下さい >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,5) \"else\" << else に対応するifが見つかりません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,17) \"c\" << 方程式エラー "
                    "方程式の変数が配列です。変数名[0]等を使用下さい >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,21) \"else\" << else に対応するifが見つかりません。 >>\n"
                    "P|** ｴﾗｰ ** Board/P (1,26) \"d\" << 方程式エラー "
                    "方程式の変数が配列です。変数名[0]等を使用下さい >>\n"},
        BracketCase{"QueueAndCompoundAssignments", "", "a + b #= 1; (c) + d += 2; e ? f : g = 3;",
                    "code 0 4 1 80000000\n"
                    "code 0 4 1 80000006\n"
                    "code 0 4 1 8000000e\n"
                    "a 50100009 type 0 dims 1 open\n"
                    "b 50100009 type 0 dims 1 open\n"
                    "c 50100009 type 0 dims 1 open\n"
                    "d 50100009 type 0 dims 1 open\n"
                    "e 50100009 type 0 dims 1 open\n"
                    "f 50100009 type 0 dims 1 open\n"
                    "g 50100009 type 0 dims 1 open\n"
                    "P|** ｴﾗｰ ** Board/P (1,7) \"#=\" << 代入先+が変数ではありません。 >>\n"}),
    [](const ::testing::TestParamInfo<BracketCase>& info) { return std::string(info.param.name); });

TEST_F(CompilerTest, AnErrorRaisedWhileTheSourceIsTokenizedAgainIsDropped) {
  // Tokenizing this source again reports its open string once more; only the first report is listed.
  TObj& part = Part("P", "x = \"abc");
  AddCompileError(part, 0, "first");
  EXPECT_EQ(ErrorLines(), Lines{"P|** ｴﾗｰ ** Board/P (1,1) \"x\" << first >>"});
  EXPECT_EQ(TheCompileState().errorDepth, 0);
}

TEST_F(CompilerTest, CompilingAPartRemovesOnlyItsOwnLines) {
  TObj& a = Part("A", "x = \"open");
  TObj& b = Part("B", "y = \"open");
  CompilePart(a, false);
  CompilePart(b, false);
  EXPECT_TRUE(TheCompileState().compileError);
  ASSERT_EQ(ErrorLines().size(), 2u);

  a.scriptData.script = "x = 1;";
  CompilePart(a, false);
  // The flag tells how the latest compile went and not whether the board is free of errors: it is
  // false here although the line of B is still listed.
  EXPECT_FALSE(TheCompileState().compileError);
  EXPECT_EQ(ErrorLines(), Lines{"B|** ｴﾗｰ ** Board/B (1,5) \"open   \" << 文字列が\"で閉じていません。 >>"});
}

TEST_F(CompilerTest, ClearCompileErrorsWithDescendantsLeavesOtherParts) {
  TObj& a = Part("A", "");
  TObj& child = Part("C", "", kindControl, &a);
  TObj& b = Part("B", "");
  // Filled by hand with two lines of A that do not stand together, to show that both are removed
  // and that the remaining lines keep their order.
  root->scriptRegistry = {{"a", &a}, {"b", &b}, {"c", &child}, {"a2", &a}};
  ClearCompileErrors(a, false);
  EXPECT_EQ(ErrorLines(), (Lines{"B|b", "C|c"}));
  ClearCompileErrors(a, true);
  EXPECT_EQ(ErrorLines(), Lines{"B|b"});
}

TEST_F(CompilerTest, CompileTimeIsTheLocalTimeOfTheStart) {
  // Has to exist before the compile, which is meant to take its start time from this clock.
  testing::ManualClock clock;
  CompilePart(Part("P", ""), false);
  const std::time_t wall = clock.wallSeconds;
  std::tm local{};
  localtime_r(&wall, &local);
  char expected[16];
  // The hour is padded with a blank and not with a zero, so five past nine reads " 9:05:00".
  std::snprintf(expected, sizeof expected, "%2d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  EXPECT_EQ(TheCompileState().compileTime, expected);
}

// --- The recording part's message list ---

TEST_F(CompilerTest, RecordWarningsTakeTheirTwoLineForms) {
  TObj& rec = Part("Rec", "", kindRecording);
  AddRecordWarning(rec, "a = 1;\nb c", 5, "bad", 1);
  AddRecordWarning(rec, "  ", 0, "empty", 7);
  AddRecordWarning(rec, "a = 1;", 40, "end", 2);
  EXPECT_TRUE(TheCompileState().compileError);
  using Message = std::pair<std::string, int32_t>;
  EXPECT_EQ(Data(rec).messages, (std::vector<Message>{
                                    {"** 警告 ** Board/Rec (2,3) \"c\" << bad >>", 1},
                                    {"** 警告 ** Board/Rec (1,2) << empty >>", 7},
                                    {"** 警告 ** Board/Rec (1,6) \";\" << end >>", 2},
                                }));
}

TEST_F(CompilerTest, RecordWarningsStopAtAHundredAndTheNotice) {
  TObj& rec = Part("Rec", "", kindRecording);
  for (int i = 0; i < 150; ++i) AddRecordWarning(rec, "x", 0, "m" + std::to_string(i), 1);
  const auto& messages = Data(rec).messages;
  // A hundred warnings and the notice: the notice takes the place of m100, and the 49 warnings
  // after it add nothing.
  ASSERT_EQ(messages.size(), 101u);
  EXPECT_EQ(messages[99].first, "** 警告 ** Board/Rec (1,1) \"x\" << m99 >>");
  EXPECT_EQ(messages[100].first,
            "** 警告 ** Board/Rec (1,1) \"x\" << ﾒｯｾｰｼﾞが100を超えたためﾒｯｾｰｼﾞの追加を中断しました。 >>");
}

TEST_F(CompilerTest, RecordWarningOfAnotherKindOnlySetsTheFlag) {
  TObj& part = Part("P", "");
  AddRecordWarning(part, "x", 0, "m", 1);
  EXPECT_TRUE(TheCompileState().compileError);
  // A control part has no message list here, so the text is dropped: it appears neither in kind
  // data nor in the board's error list, and the flag is what remains of the warning.
  EXPECT_FALSE(part.kindData);
  EXPECT_TRUE(root->scriptRegistry.empty());
}

TEST_F(CompilerTest, AWarningRaisedWhileTheTextIsTokenizedAgainIsDropped) {
  TObj& rec = Part("Rec", "", kindRecording);
  // Token 2 is the unclosed string itself. Splitting the text to find its column raises that fault
  // as well, and the list must still hold just the outer message.
  AddRecordWarning(rec, "x = \"abc", 2, "outer", 4);
  ASSERT_EQ(Data(rec).messages.size(), 1u);
  EXPECT_EQ(Data(rec).messages[0].first, "** 警告 ** Board/Rec (1,5) \"abc    \" << outer >>");
}

// --- Running a part's statements ---

TEST_F(CompilerTest, RunPartCodeRunsEveryStatementWithCause200ChildrenFirst) {
  TObj& a = Part("A", "");
  TObj& a1 = Part("A1", "", kindControl, &a);
  TObj& b = Part("B", "");
  root->scriptData.code = Statements(1);
  a.scriptData.code = Statements(2);
  a1.scriptData.code = Statements(1);
  b.scriptData.code = Statements(1);
  // The two statements of A show that a part finishes before the next one starts. A1 comes before
  // its parent A, and the root, as the outermost parent, runs last.
  RunPartCode(*root, true);
  EXPECT_EQ(reports.runs, (Lines{"A1:0:200", "A:0:200", "A:4:200", "B:0:200", "Board:0:200"}));

  reports.runs.clear();
  RunPartCode(*root, false);
  EXPECT_EQ(reports.runs, Lines{"Board:0:200"});
}

TEST_F(CompilerTest, RunPartCodeStopsAtADamagedStatement) {
  TObj& p = Part("P", "");
  p.scriptData.code = Statements(3);
  p.scriptData.code[4 + kHeaderWord] = 0;  // a length of 0 would never move on
  RunPartCode(p, false);
  // The third statement, at word 8, is intact, but the way to it leads through the length of the
  // damaged one, so the run ends after the first.
  EXPECT_EQ(reports.runs, Lines{"P:0:200"});
}

TEST_F(CompilerTest, AReportedRunTimeErrorStopsTheRestOfTheRun) {
  TObj& a = Part("A", "");
  TObj& b = Part("B", "");
  a.scriptData.code = Statements(3);
  b.scriptData.code = Statements(1);
  root->scriptData.code = Statements(1);
  reports.onExecute = [](TObj& part, int32_t offset) {
    // The middle statement of A raises the error, which leaves the rest of A as well as B and the
    // root to be skipped.
    if (part.name == "A" && offset == 4)
      ReportRunTimeError(nullptr, &part, RunErrorCode::DivisionByZero, "ゼロ除算エラー");
  };
  // Ignored by the default settings, the error stops nothing.
  RunPartCode(*root, true);
  EXPECT_EQ(reports.runs, (Lines{"A:0:200", "A:4:200", "A:8:200", "B:0:200", "Board:0:200"}));
  EXPECT_FALSE(TheCompileState().compileError);

  reports.runs.clear();
  // With this setting off the error is shown and sets compileError. The run ends at A:4, so A:8, B
  // and Board are missing from the list.
  services.whiteboard.ignoreDivisionByZero = false;
  RunPartCode(*root, true);
  EXPECT_EQ(reports.runs, (Lines{"A:0:200", "A:4:200"}));
  EXPECT_TRUE(TheCompileState().compileError);
  EXPECT_EQ(services.run.lines, Lines{"Board/A >> ゼロ除算エラー"});
}

TEST_F(CompilerTest, AFailedCompileRunsNothing) {
  TObj& p = Part("P", "x = \"open");
  // Code is in place before the compile, so the empty run list shows that a failed compile runs
  // neither old statements nor a partial result.
  p.scriptData.code = Statements(1);
  CompilePart(p, true);
  EXPECT_TRUE(TheCompileState().compileError);
  EXPECT_TRUE(reports.runs.empty());
}

TEST_F(CompilerTest, ConnectorsStayLinkedByNameAcrossRecompiles) {
  ScriptLanguageServices values;
  // Keeps the language services in the script slot until the end of the test, so that the
  // connector's look-ups by name are made with them in place.
  platform::ScopedService<ScriptSlot, ScriptServices> valueSlot(&values);
  TObj& p = Part("P", "a = 1;\nb = 2;");
  CompilePart(p, false);
  auto connector = std::make_unique<TConnector>();
  connector->owner = &p;
  TConnector& c = *p.connectors.emplace_back(std::move(connector));
  c.LinkValueByName("b");
  ASSERT_EQ(c.GetValueName(), "b");
  // Kept to show that the link follows the name and not the position: the name must stay b while
  // the index gets smaller.
  const int32_t before = c.valueIndex;
  // "a" goes, so "b" moves up in the table.
  p.scriptData.script = "b = 2;";
  CompilePart(p, false);
  EXPECT_EQ(c.GetValueName(), "b");
  EXPECT_LT(c.valueIndex, before);
}

TEST_F(CompilerTest, WithRunTheStatementsRunOnceAfterACleanCompileOnly) {
  TObj& p = Part("P", "x = 1;\ny = x + 1;");
  CompilePart(p, true);
  ASSERT_FALSE(TheCompileState().compileError) << ::testing::PrintToString(ErrorLines());
  // The statements are recorded and not executed, so the count shows how often they were handed
  // over: once for each of the two.
  ASSERT_EQ(reports.runs.size(), 2u);
  EXPECT_EQ(reports.runs[0], "P:0:200");

  reports.runs.clear();
  CompilePart(p, false);
  EXPECT_TRUE(reports.runs.empty());

  p.scriptData.script = "x = 1;\ny = ;";
  CompilePart(p, true);
  EXPECT_TRUE(TheCompileState().compileError);
  EXPECT_TRUE(reports.runs.empty());
}

// --- Nested compiles ---

TEST_F(CompilerTest, ACompileAskedForWhileThePartCompilesComesOnceAfterIt) {
  TObj& p = Part("P", "x = 1;", kindExecution);
  Data(p).onUpdate = [](TObj& part) {
    // The hook runs again in the compile that its own requests bring about. Without this stop it
    // would ask for another one each time, with no end.
    if (Data(part).updates > 1) return;
    CompileAgain(part);
    CompileAgain(part);
  };
  CompilePart(p, false);
  // Two requests made while P was still compiling end in one further compile, hence two updates
  // and not three.
  EXPECT_EQ(Data(p).updates, 2);
  EXPECT_TRUE(TheCompileState().compiling.empty());
  EXPECT_TRUE(TheCompileState().deferred.empty());
}

TEST_F(CompilerTest, PartsThatRecompileEachOtherStopAfterOneRoundEach) {
  TObj& a = Part("A", "", kindExecution);
  TObj& b = Part("B", "", kindExecution);
  // Each compile of one asks for the other: B's request for A waits until A's compile ends.
  Data(a).onUpdate = [&](TObj&) {
    if (Data(a).updates <= 2) CompileAgain(b);
  };
  Data(b).onUpdate = [&](TObj&) {
    if (Data(b).updates <= 2) CompileAgain(a);
  };
  // The first compile of A compiles B at once, and B's request for A waits because A is still at
  // work. When A ends it compiles a second time and B with it, which asks for A once more. The
  // third compile of A asks for nothing, so the counts end at 3 and 2.
  CompilePart(a, false);
  EXPECT_EQ(Data(a).updates, 3);
  EXPECT_EQ(Data(b).updates, 2);
}

TEST_F(CompilerTest, ANestedCompileKeepsTheCallersFlag) {
  TObj& a = Part("A", "x = 1;", kindExecution);
  TObj& b = Part("B", "y = \"open");
  Data(a).onUpdate = [&](TObj&) { CompileAgain(b); };
  CompilePart(a, false);
  // B fails inside the compile of A, but the flag answers for the compile that the caller asked
  // for, so it reports A's success. The failure of B can still be read from the error list.
  EXPECT_FALSE(TheCompileState().compileError);
  ASSERT_EQ(ErrorLines().size(), 1u);
  EXPECT_EQ(ErrorLines()[0].substr(0, 2), "B|");

  // The reverse case: a flag that is already set must outlast a nested compile that succeeds, or
  // the caller would lose its own error.
  TheCompileState().compileError = true;
  b.scriptData.script = "y = 1;";
  CompileAgain(b);
  EXPECT_TRUE(TheCompileState().compileError);
  EXPECT_TRUE(root->scriptRegistry.empty());
}

TEST_F(CompilerTest, ACompileThatRunsOutOfMemoryStopsCleanly) {
  TObj& p = Part("P", "x = 1;", kindExecution);
  // Throws in the middle of the compile, while P is marked as compiling. CompilePart must not let
  // the exception out, and it has to take the mark off again.
  Data(p).onUpdate = [](TObj&) { throw std::bad_alloc(); };
  CompilePart(p, false);
  EXPECT_EQ(Data(p).updates, 1);
  EXPECT_TRUE(TheCompileState().compiling.empty());
  // The part is no longer marked as compiling: asking again compiles it at once.
  Data(p).onUpdate = nullptr;
  CompileAgain(p);
  EXPECT_EQ(Data(p).updates, 2);
}

TEST_F(CompilerTest, CompilePartTreeCompilesChildrenBeforeTheirParent) {
  std::vector<std::string> order;
  TObj& x = Part("X", "", kindExecution);
  TObj& x1 = Part("X1", "", kindExecution, &x);
  TObj& y = Part("Y", "", kindExecution);
  // The hooks write down the names as the parts compile. The root is a control part without kind
  // data, so its own compile leaves no name in the order.
  for (TObj* p : {&x, &x1, &y}) Data(*p).onUpdate = [&](TObj& part) { order.push_back(part.name); };
  CompilePartTree(*root, false);
  EXPECT_EQ(order, (Lines{"X1", "X", "Y"}));
}

TEST_F(CompilerTest, RecompileDependantsCompilesEachListedPartOnceKeepingTheFlag) {
  TObj& a = Part("A", "", kindExecution);
  TObj& b = Part("B", "", kindExecution);
  TObj& definer = Part("D", "");
  // The registry stands for parts with errors that may compile now that D has changed. A is listed
  // twice and must still be compiled once.
  root->scriptRegistry = {{"a", &a}, {"b", &b}, {"a again", &a}};
  // Set beforehand, because the clean compiles of A and B would leave it false if the call did not
  // put the old state back.
  TheCompileState().compileError = true;
  RecompileDependants(definer);
  EXPECT_EQ(Data(a).updates, 1);
  EXPECT_EQ(Data(b).updates, 1);
  EXPECT_TRUE(TheCompileState().compileError);
  EXPECT_TRUE(root->scriptRegistry.empty());
}

TEST_F(CompilerTest, APartThatFailedForAMissingSiblingCompilesOnceTheSiblingDefinesTheVariable) {
  TObj& a = Part("A", "y = @B@v;");
  CompilePart(a, false);
  ASSERT_EQ(ErrorLines().size(), 1u);
  EXPECT_EQ(ErrorLines()[0].substr(0, 2), "A|");

  TObj& b = Part("B", "v = 2;");
  // Compiling B defines v, and that alone gives A, which is on the error list, another compile;
  // the test does not compile A a second time itself.
  CompilePart(b, false);
  EXPECT_TRUE(root->scriptRegistry.empty()) << ::testing::PrintToString(ErrorLines());
  const int32_t ref = FindVariableIndex(a, "@B@v");
  const int32_t own = FindVariableIndex(b, "v");
  ASSERT_GE(ref, 0);
  ASSERT_GE(own, 0);
  // FindVariableIndex gives twice the table position, so half of it selects the entry. Both
  // entries must yield the same value object: the reference in A points at the value that B owns
  // and not at a copy.
  EXPECT_EQ(a.scriptData.variables[ref / 2].Value(), b.scriptData.variables[own / 2].Value());
}

// --- Bindings ---

TEST_F(CompilerTest, DetachPartFromVariablesDropsOnlyThePartsBindings) {
  TObj& p = Part("P", "");
  TObj& other = Part("O", "");
  TObj& target = Part("T", "");
  TValData shared;
  // P watches twice with another part's watcher in between, so the removal has to go through the
  // list and may not stop at its first hit.
  shared.watchers = std::vector<ValueWatcher>{{&p, 0}, {&other, 4}, {&p, 8}};
  TValData alone;
  alone.watchers = std::vector<ValueWatcher>{{&p, 0}};
  p.scriptData.variables.push_back(Entry("x", RefKind::Child, 2, nullptr, &target));
  p.scriptData.variables.push_back(Entry("v", RefKind::Child, 0, &shared, nullptr));
  p.scriptData.variables.push_back(Entry("w", RefKind::Sibling, 0, &alone, nullptr));
  // The table of P names T for x alone, yet its binding on Y has to go as well: a binding is
  // removed because P is its program, whatever its code.
  target.scriptData.events = {{SysVarCode::X, &p, 0}, {SysVarCode::X, &other, 4}, {SysVarCode::Y, &p, 8}};
  root->scriptData.events = {{SysVarCode{27}, &other, 0}, {SysVarCode{27}, &p, 12}};
  ModeFlags().BoardRunning = true;
  // Makes the board the running root, which is what brings the run engine into the removal.
  services.run.runningRoot = root.get();

  DetachPartFromVariables(p);
  ASSERT_EQ(target.scriptData.events.size(), 1u);
  EXPECT_EQ(target.scriptData.events[0].program, &other);
  ASSERT_EQ(root->scriptData.events.size(), 1u);
  EXPECT_EQ(root->scriptData.events[0].program, &other);
  EXPECT_EQ(shared.watchers, (std::vector<ValueWatcher>{{&other, 4}}));
  // When the last watcher goes, the list itself is dropped: the optional becomes empty and does
  // not hold a vector of size 0.
  EXPECT_FALSE(alone.watchers.has_value());
  // Only the running root's list keeps positions in the run engine.
  EXPECT_EQ(services.log.Starting({"remove-event-entry"}), Lines{"remove-event-entry:3"});
}

TEST_F(CompilerTest, ClearReferenceEntriesBlanksAllButOwnVariables) {
  TObj& p = Part("P", "");
  TObj& target = Part("T", "");
  TValData value;
  p.scriptData.variables.push_back(OwnVariable("own"));
  p.scriptData.variables.push_back(Entry("c", RefKind::Child, 0, &value, nullptr));
  p.scriptData.variables.push_back(Entry("@x", RefKind::OwnSystem, 2, nullptr, &target));
  // The entries are blanked in place and not erased, so the remaining ones keep their positions
  // and with them the indices that code uses for them.
  ClearReferenceEntries(p);
  const auto& v = p.scriptData.variables;
  EXPECT_EQ(v[0].name, "own");
  EXPECT_TRUE(v[0].ownValue);
  for (size_t k : {1u, 2u}) {
    EXPECT_EQ(v[k].name, "") << k;
    EXPECT_EQ(v[k].Value(), nullptr) << k;
    EXPECT_EQ(v[k].part, nullptr) << k;
    EXPECT_EQ(v[k].refName, "q") << k;
  }
}

TEST_F(CompilerTest, ANewVariableUnbindsParentReferencesBelowThePart) {
  // Board > Par (Total) > {P > W, Q}: W lies below P, Q does not.
  TObj& par = Part("Par", "");
  TObj& p = Part("P", "", kindControl, &par);
  TObj& w = Part("W", "", kindControl, &p);
  TObj& q = Part("Q", "", kindControl, &par);
  par.scriptData.variables.push_back(OwnVariable("Total"));
  TValData& value = *par.scriptData.variables[0].ownValue;
  w.scriptData.variables.push_back(Entry("total", RefKind::Parent, 0, &value, nullptr));
  q.scriptData.variables.push_back(Entry("total", RefKind::Parent, 0, &value, nullptr));
  value.watchers = std::vector<ValueWatcher>{{&w, 0}, {&q, 4}};

  std::vector<TObj*> parts;
  TValData mine;
  // Acts as if P had just received a total of its own. For W that variable is nearer than the one
  // in Par, so its reference is cut and W is listed for another compile. Q does not look upward
  // through P and stays bound.
  CollectRebindParts(p, "total", mine, parts);
  EXPECT_EQ(parts, std::vector<TObj*>{&w});
  EXPECT_EQ(w.scriptData.variables[0].refValue, nullptr);
  EXPECT_EQ(q.scriptData.variables[0].refValue, &value);
  // The watcher of W goes together with its reference; left behind, the value in Par would still
  // name code of W that no longer refers to it.
  EXPECT_EQ(value.watchers, (std::vector<ValueWatcher>{{&q, 4}}));
}

TEST_F(CompilerTest, ANewVariableUnbindsSiblingReferencesToItsNamesakeBelowTheParent) {
  // Board > {Par > {P, S}, P (Total), Z}: S lies below Par, Z does not.
  TObj& par = Part("Par", "");
  TObj& p = Part("P", "", kindControl, &par);
  TObj& s = Part("S", "", kindControl, &par);
  TObj& namesake = Part("P", "");
  TObj& z = Part("Z", "");
  namesake.scriptData.variables.push_back(OwnVariable("Total"));
  TValData& value = *namesake.scriptData.variables[0].ownValue;
  s.scriptData.variables.push_back(Entry("total", RefKind::Sibling, 0, &value, nullptr));
  s.scriptData.variables.push_back(Entry("total", RefKind::Parent, 0, &value, nullptr));
  z.scriptData.variables.push_back(Entry("total", RefKind::Sibling, 0, &value, nullptr));
  value.watchers = std::vector<ValueWatcher>{{&z, 0}, {&s, 4}};

  std::vector<TObj*> parts;
  TValData mine;
  // The upper-case name shows that case is ignored. For parts below Par, the P in there is a
  // nearer match for a sibling of that name than the P on the board. S is therefore unbound and
  // listed, while Z lies outside Par and keeps its reference.
  CollectRebindParts(p, "TOTAL", mine, parts);
  EXPECT_EQ(parts, std::vector<TObj*>{&s});
  EXPECT_EQ(s.scriptData.variables[0].refValue, nullptr);
  EXPECT_EQ(s.scriptData.variables[1].refValue, &value);  // not a sibling reference
  EXPECT_EQ(z.scriptData.variables[0].refValue, &value);
  EXPECT_EQ(value.watchers, (std::vector<ValueWatcher>{{&z, 0}}));
}

TEST_F(CompilerTest, ANewVariableNamedLikeASystemVariableTakesOverItsBindings) {
  TObj& p = Part("P", "");
  TObj& w = Part("W", "");
  TObj& other = Part("O", "");
  // These entries name system variables of P by code, 2 for x and 3 for y, and have no value
  // pointer.
  w.scriptData.variables.push_back(Entry("x", RefKind::Sibling, 2, nullptr, &p));
  w.scriptData.variables.push_back(Entry("y", RefKind::Sibling, 3, nullptr, &p));
  p.scriptData.events = {{SysVarCode::X, &w, 0}, {SysVarCode::Y, &w, 4}, {SysVarCode::X, &other, 8}};
  other.scriptData.variables.push_back(Entry("x", RefKind::Sibling, 2, nullptr, &p));

  std::vector<TObj*> parts;
  TValData mine;
  // A user variable x hides the system variable x of P, so W and O must be compiled again to find
  // it, and their bindings on X go. The binding of W on y has nothing to do with the new name and
  // stays.
  CollectRebindParts(p, "x", mine, parts);
  EXPECT_EQ(parts, (std::vector<TObj*>{&w, &other}));
  EXPECT_EQ(w.scriptData.variables[0].part, nullptr);
  EXPECT_EQ(w.scriptData.variables[1].part, &p);
  EXPECT_EQ(other.scriptData.variables[0].part, nullptr);
  ASSERT_EQ(p.scriptData.events.size(), 1u);
  EXPECT_EQ(p.scriptData.events[0].code, SysVarCode::Y);
}

// Found by fuzzing: compiling the root unbinds a system variable, which compiles B again inside the
// root's first pass; B's clean-up frees one of its own values that the root's table, not yet watching it,
// still names. No table may keep a value that was freed.
TEST_F(CompilerTest, AValueFreedByANestedCompileLeavesNoTableNamingIt) {
  // The broken syntax is what brings about the nested compile, so the scripts have to stay exactly
  // as they are; tidied up, they would no longer reach this case.
  root->scriptData.script = "double x, ;y= B@qdouble x, ;";
  TObj& a = Part("A", "@@y;\nw double x, ;");
  Part("B", "@@y;\nw + x +\xab\xab+ x +\xab\xab\xab");
  Part("C", "", kindControl, &a);
  CompilePartTree(*root, false);

  std::vector<const TObj*> parts{root.get()};
  std::vector<const TValData*> owned;
  // Walks the tree through the list it is filling: children added at the end are visited later in
  // the same loop. It goes by index because push_back may move the elements.
  for (size_t i = 0; i < parts.size(); ++i) {
    for (const auto& child : parts[i]->children) parts.push_back(child.get());
    for (const VariableEntry& e : parts[i]->scriptData.variables)
      if (e.ownValue) owned.push_back(e.ownValue.get());
  }
  for (const TObj* part : parts)
    for (const VariableEntry& e : part->scriptData.variables)
      if (e.refValue) {
        // A reference must point at a value that a part of the tree owns at this moment. The
        // address is compared and not followed, so a stale pointer is reported without being read.
        EXPECT_NE(std::find(owned.begin(), owned.end(), e.refValue), owned.end()) << part->name;
      }
}

// --- The part-information window's look-ups ---

// Byte positions (1-based): a 1, ";" 6, CR CR LF 7-9, "if" 10, "(" 13, a 14, ")" 19, c 21, A 25, LF 27,
// "if" 28, "(" 30, x 31, ")" 32, y 33, ";" 36.
constexpr const char* kLookupScript = "a = b;\r\r\nif (a > 1) c = A;\nif(x)y=1;";

struct LengthCase {
  const char* name;
  const char* script;
  int32_t position;
  int32_t length;
};

class TokenLengthAt : public CompilerTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(TokenLengthAt, MeasuresToTheNextTokenWithOneLineBreak) {
  const LengthCase& c = GetParam();
  EXPECT_EQ(GetTokenLengthAt(Part("P", c.script), c.position), c.length);
}

// The length runs from a token to the start of the next one, and a line break counts with one
// carriage return at the most. At 6 the ";" is followed by two carriage returns and a line feed,
// which gives 1 + 2 = 3. Position 7 lies between tokens, so the "if" at 10 is measured instead:
// two letters and a blank. A script without tokens gives its whole length.
INSTANTIATE_TEST_SUITE_P(
    Driver, TokenLengthAt,
    ::testing::Values(LengthCase{"TokenAndBlank", kLookupScript, 1, 2},
                      LengthCase{"OnlyTheFirstCarriageReturnCounts", kLookupScript, 6, 3},
                      LengthCase{"BetweenTokensTakesTheNext", kLookupScript, 7, 3},
                      LengthCase{"LastToken", kLookupScript, 36, 1},
                      LengthCase{"PastTheLastToken", kLookupScript, 37, 0},
                      LengthCase{"NoTokens", "   ", 1, 3}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

struct NameCase {
  const char* name;
  const char* script;
  const char* find;
  int32_t position;
  // Line times 65536 plus column, both from 1, or -1 when nothing is found.
  int32_t result;
  int32_t length;
};

class NameInSource : public CompilerTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameInSource, FindsTheNextNameIgnoringCase) {
  const NameCase& c = GetParam();
  // A value that a search does not yield, so the rows can tell an untouched length from one that
  // was written.
  int32_t length = -7;
  EXPECT_EQ(FindNameInSource(Part("P", c.script), c.find, c.position, length), c.result);
  EXPECT_EQ(length, c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Driver, NameInSource,
    ::testing::Values(NameCase{"FirstAfterTheStart", kLookupScript, "A", 0, 1 * 65536 + 1, 1},
                      NameCase{"NextAfterThePosition", kLookupScript, "A", 1, 2 * 65536 + 5, 1},
                      NameCase{"OtherCase", kLookupScript, "a", 14, 2 * 65536 + 16, 1},
                      NameCase{"NoneAfterTakesTheFirst", kLookupScript, "a", 30, 1 * 65536 + 1, 1},
                      NameCase{"CarriageReturnsCounted", "x\r y = 1;", "Y", 0, 1 * 65536 + 4, 1},
                      NameCase{"KeywordIsNoName", kLookupScript, "if", 0, -1, -7},
                      NameCase{"Missing", kLookupScript, "zz", 0, -1, -7}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

struct IfCase {
  const char* name;
  const char* script;
  // Which "if" of the script is meant, counted from 0.
  int32_t n;
  int32_t result;
  int32_t length;
};

class IfCondition : public CompilerTest, public ::testing::WithParamInterface<IfCase> {};

TEST_P(IfCondition, SpansTheConditionUpToTheNextToken) {
  const IfCase& c = GetParam();
  int32_t length = -7;
  EXPECT_EQ(FindIfCondition(Part("P", c.script), c.n, length), c.result);
  EXPECT_EQ(length, c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Driver, IfCondition,
    ::testing::Values(IfCase{"First", kLookupScript, 0, 2 * 65536 + 1, 11},
                      IfCase{"SecondWithoutBlanks", kLookupScript, 1, 3 * 65536 + 1, 5},
                      IfCase{"NoSuchIf", kLookupScript, 2, 65536 + 1, -7},
                      IfCase{"NestedBrackets", "if ((a) > (b)) c = 1;", 0, 65536 + 1, 15},
                      IfCase{"UnclosedRunsToTheEnd", "b;if (a", 0, 65536 + 3, 5}),
    [](const ::testing::TestParamInfo<IfCase>& info) { return std::string(info.param.name); });

TEST_F(CompilerTest, ThePlaybackProgramHasNoLookUps) {
  ModeFlags().player = true;
  TObj& p = Part("P", kLookupScript);
  int32_t length = -7;
  EXPECT_EQ(GetTokenLengthAt(p, 1), 0);
  EXPECT_EQ(FindNameInSource(p, "a", 0, length), -1);
  EXPECT_EQ(FindIfCondition(p, 0, length), 65536 + 1);
  EXPECT_EQ(length, -7);
}

// --- The run-time error report ---

struct RunTimeCase {
  const char* name;
  RunErrorCode code;
  const char* text;
  bool ignoreDivision;
  bool silence;
  bool withdraw;     // the "@error" script clears the error text
  bool interpreter;  // an interpreter state is given
  bool player;
  bool noPart;                     // the running root stands in
  std::vector<std::string> shown;  // the calls after the report's end
};

class RunTimeError : public CompilerTest, public ::testing::WithParamInterface<RunTimeCase> {};

// Runs the "@error" bindings, clearing the error text when the case asks for it.
class ErrorScripts final : public NullScriptServices {
 public:
  ErrorScripts(testing::RecordingRun& run, bool withdraw) : run_(run), withdraw_(withdraw) {}
  void Execute(TObj& program, int32_t entry, TObj* source, SysVarCode event) override {
    // Records the error text as it stands at the moment of the call, which shows that the script
    // can read it before the settings or the script itself clear it.
    run_.calls.push_back("execute:" + program.name + ":" + std::to_string(entry) + ":" +
                         testing::NameOf(source) + ":" + std::to_string(CodeOf(event)) + ":" +
                         run_.errorText);
    // Clearing the text is how a script withdraws the error: with nothing left, no line is
    // written.
    if (withdraw_) run_.SetErrorText("");
  }

 private:
  testing::RecordingRun& run_;
  bool withdraw_;
};

TEST_P(RunTimeError, FiresErrorEventsBeforeTheSettingsAndWritesWhatIsLeft) {
  const RunTimeCase& c = GetParam();
  TObj& p = Part("P", "");
  TObj& target = c.noPart ? *root : p;
  // The binding on X must not run; an extra execute line for entry 20 would break the comparison.
  target.scriptData.events = {{SysVarCode::Error, &p, 12}, {SysVarCode::X, &p, 20}};
  services.run.runningRoot = root.get();
  services.whiteboard.ignoreDivisionByZero = c.ignoreDivision;
  services.whiteboard.silenceScriptErrors = c.silence;
  ModeFlags().player = c.player;
  ErrorScripts scripts(services.run, c.withdraw);
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot(&scripts);
  alignas(TExecDM) unsigned char interpreter[8] = {};

  ScriptReport().ReportRunTimeError(c.interpreter ? reinterpret_cast<TExecDM*>(interpreter) : nullptr,
                                    c.noPart ? nullptr : &p, static_cast<int32_t>(c.code), c.text);
  const std::string code = std::to_string(static_cast<int32_t>(c.code));
  Lines expected{"error-part:" + target.name, "error-text:" + code + ":" + c.text,
                 "execute:P:12:" + target.name + ":43:" + code + ":" + c.text};
  if (c.withdraw) expected.push_back("error-text:");
  // An error that the settings hide is cleared here, after the script has run and before the error
  // part is released. A withdrawn text is empty already and is not cleared a second time.
  if (!c.withdraw && (c.silence || (c.ignoreDivision && c.code == RunErrorCode::DivisionByZero)))
    expected.push_back("error-text:");
  // The error part is released whether or not the error is shown. What comes after it belongs to a
  // shown error: the text is cleared and room is made for the line.
  expected.push_back("error-part:none");
  expected.insert(expected.end(), c.shown.begin(), c.shown.end());
  EXPECT_EQ(services.log.Starting({"error-", "execute:", "make-room"}), expected);
  // A shown error sets the flag and a hidden one leaves it alone. The run tests above find the
  // same flag set when an error cuts a run short.
  EXPECT_EQ(TheCompileState().compileError, !c.shown.empty());
  if (c.shown.empty()) {
    EXPECT_TRUE(services.run.lines.empty());
  } else {
    EXPECT_EQ(services.run.lines, Lines{target.GetFullPath() + " >> " + c.text});
  }
  EXPECT_EQ(services.run.errorText, "");
}

const std::vector<std::string> kShown{"error-text:", "make-room"};
// The trace line comes when an interpreter is given and the playback program is not running;
// otherwise kShown applies.
const std::vector<std::string> kShownWithTrace{"error-text:", "make-room", "error-trace: << RunTime Err >>"};

// The silence setting is shown with a time-out, and the division setting hides a division by zero
// but not a run-time error. In the last row no part is given, so the running root takes its place:
// as the error part, as the holder of the "@error" binding and in the path of the written line.
INSTANTIATE_TEST_SUITE_P(
    Driver, RunTimeError,
    ::testing::Values(RunTimeCase{"DivisionByZeroIgnoredByDefault",
                                  RunErrorCode::DivisionByZero,
                                  "ゼロ除算エラー",
                                  true,
                                  false,
                                  false,
                                  true,
                                  false,
                                  false,
                                  {}},
                      RunTimeCase{"DivisionByZeroShownWhenNotIgnored", RunErrorCode::DivisionByZero,
                                  "ゼロ除算エラー", false, false, false, true, false, false, kShownWithTrace},
                      RunTimeCase{"OtherCodesIgnoreTheDivisionSetting", RunErrorCode::RunTime,
                                  "ランタイムエラー x", true, false, false, true, false, false,
                                  kShownWithTrace},
                      RunTimeCase{"SilencedBySetting",
                                  RunErrorCode::TimeOut,
                                  "実行時間タイムオーバー(３０秒)エラー",
                                  false,
                                  true,
                                  false,
                                  true,
                                  false,
                                  false,
                                  {}},
                      RunTimeCase{"WithdrawnByTheErrorScript",
                                  RunErrorCode::RunTime,
                                  "ランタイムエラー x",
                                  true,
                                  false,
                                  true,
                                  true,
                                  false,
                                  false,
                                  {}},
                      RunTimeCase{"NoTraceWithoutInterpreter", RunErrorCode::UnknownSet,
                                  "@Set q is not found.", true, false, false, false, false, false, kShown},
                      RunTimeCase{"NoTraceInThePlaybackProgram", RunErrorCode::UnknownGet,
                                  "@Get q is not found.", true, false, false, true, true, false, kShown},
                      RunTimeCase{"RunningRootWithoutPart", RunErrorCode::StackOverflow,
                                  "計算スタックオーバーフローエラー", true, false, false, true, false, true,
                                  kShownWithTrace}),
    [](const ::testing::TestParamInfo<RunTimeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::compiler_test

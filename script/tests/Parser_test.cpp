/*
 * Drives the script compiler from text to code words and checks what each pass leaves behind:
 * reports, variable entries and generated code. Most tests go through CompileScript, which runs
 * the passes in order on one part; the others tokenize a text and call a single pass. Compiling
 * the same part twice shows what a recompile keeps, so the order of the compiles within a test
 * matters. Faults arrive by two ways, as lines gathered by the report recorder declared at the
 * start of a test and as a flag in the shared compile state, which has to be cleared before each
 * run.
 */
#include "script/Parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Valdata.h"
#include "script/Codecheck.h"
#include "script/Compiler.h"
#include "script/Opcodes.h"
#include "tests/fakes/RecordingScriptReports.h"

namespace quillory::parser_test {
namespace {

// Marks the last word of a statement. The lower bits carry the index of the statement's first
// token: in "if (a > 1) { b = 2; }" the token b is number 7, so that statement ends with kEnd + 7.
constexpr uint32_t kEnd = 0x80000000u;
// Registration sets this bit; the binding code's own tests check it.
constexpr int32_t kWithoutRegistered = ~kEntryRegistered;

// The text must be a known operator, since the result of the lookup is used without a check.
uint32_t Op(const char* text) { return static_cast<uint32_t>(TheProgF().FindToken(text)->opcode); }

// The list takes 64-bit values so that signed opcodes and words with the top bit set can stand
// side by side without a narrowing error; each is then cut to 32 bits.
std::vector<uint32_t> Words(std::initializer_list<int64_t> words) {
  std::vector<uint32_t> out;
  for (int64_t word : words) out.push_back(static_cast<uint32_t>(word));
  return out;
}

// The passes in the order the compile driver runs them, on the part's own script.
void CompileScript(TObj& part, const std::string& script) {
  part.scriptData.script = script;
  // The flag is shared and outlives a compile. Left set by an earlier one, it would keep
  // GenerateCode below from running at all.
  TheCompileState().compileError = false;
  TokenList tokens;
  Tokenize(part, tokens, nullptr, "");
  CheckTokenSequence(part, tokens, true);
  std::vector<std::string> conditions;
  // Has to come before the table is built, because each condition collected here gets a variable
  // of its own there, named by its text, such as "(a>1)".
  CollectIfConditions(tokens, conditions);
  BuildVariableTable(part, tokens, conditions);
  // Code and constants start afresh, but the variables stay: the recompile tests rely on the table
  // finding its earlier entries and values again.
  part.scriptData.code.clear();
  part.scriptData.numberConsts.clear();
  part.scriptData.stringConsts.clear();
  part.scriptData.equations.clear();
  // A fault in an earlier pass leaves the code empty, and faults that only code generation would
  // find are not reported.
  if (!TheCompileState().compileError) GenerateCode(part, tokens);
}

// Takes the index as the code words hold it, which is twice the position in the table: index 4 is
// the third entry. An index outside the table throws.
const VariableEntry& Entry(const TObj& part, int32_t index) {
  return part.scriptData.variables.at(index / 2);
}

// Follows one plain assignment through the code, the table entries, the values created for them
// and the list of watched variables.
TEST(GenerateCode, AssignmentReadsOnlyItsRightHandSide) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  CompileScript(*part, "x = y + 1;");
  EXPECT_TRUE(reports.lines.empty());
  EXPECT_FALSE(TheCompileState().compileError);
  // The second word of a statement is its length, frame included: 14 words here. The target x
  // appears as index 0 and y as index 2.
  EXPECT_EQ(part->scriptData.code, Words({0, 14, 8, 0, 6, 2, 3, 1, 116, 14, 2, 1, 1, kEnd}));

  ASSERT_EQ(part->scriptData.variables.size(), 2u);
  const VariableEntry& x = Entry(*part, 0);
  const VariableEntry& y = Entry(*part, 2);
  EXPECT_EQ(x.name, "x");
  EXPECT_EQ(y.name, "y");
  EXPECT_EQ(x.code & kWithoutRegistered, 0x18100009);  // own, assigned, mentioned, no definition
  // Differs from x only by 0x08000000, the mark for a variable that the script assigns.
  EXPECT_EQ(y.code & kWithoutRegistered, 0x10100009);
  for (const VariableEntry* entry : {&x, &y}) {
    ASSERT_NE(entry->ownValue, nullptr);
    EXPECT_EQ(entry->ownValue->owner, part.get());
    // A name used without a definition gets a Double with one dimension that grows as needed.
    EXPECT_EQ(entry->ownValue->type, vtDouble);
    EXPECT_EQ(entry->ownValue->dimCount, 1);
    EXPECT_TRUE(entry->ownValue->autoSize);
  }
  EXPECT_EQ(x.ownValue->valueFlags, vfAssigned);
  EXPECT_EQ(y.ownValue->valueFlags, 0);

  // The statement watches y, not its target x.
  TokenList tokens;
  Tokenize(*part, tokens, nullptr, "");
  part->scriptData.code.clear();
  std::vector<int32_t> watch;
  // The return value is the index of the token after the statement: "x = y + 1;" takes tokens 0 to
  // 5, so the next one would start at 6.
  EXPECT_EQ(CompileStatement(*part, tokens, 0, watch, {}), 6);
  // The watch list uses the same doubled indices as the code, so 2 means y.
  EXPECT_EQ(watch, std::vector<int32_t>{2});
}

// Compiles the definition twice: once as a whole script for its code and entry, then as a single
// statement to see its watch list.
TEST(GenerateCode, DefinitionDeclaresAFixedArrayWithoutWatchingIt) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  CompileScript(*part, "int a[10];");
  EXPECT_TRUE(reports.lines.empty());
  EXPECT_EQ(part->scriptData.code, Words({0, 11, 3, 10, 12, 0, 1, 2, 1, 1, kEnd}));
  ASSERT_EQ(part->scriptData.variables.size(), 1u);
  const VariableEntry& a = Entry(*part, 0);
  // The 8 that undefined variables carry in their lowest digit is gone, because the script now
  // defines a.
  EXPECT_EQ(a.code & kWithoutRegistered, 0x10100001);
  EXPECT_EQ(a.ownValue->type, vtInt);
  EXPECT_EQ(a.ownValue->valueFlags, vfTypeFixed);
  EXPECT_EQ(a.ownValue->dimCount, 1);
  EXPECT_FALSE(a.ownValue->autoSize);

  TokenList tokens;
  Tokenize(*part, tokens, nullptr, "");
  // CompileStatement is called directly here, so the names before brackets have to be marked by
  // hand first.
  MarkArrayNames(tokens);
  std::vector<int32_t> watch;
  CompileStatement(*part, tokens, 0, watch, {});
  EXPECT_TRUE(watch.empty());
}

// An if has no jump in the code: the condition becomes a statement that stores its truth in a
// hidden variable, and every statement in the blocks names that variable as a guard.
TEST(GenerateCode, IfAndElseBlocksAreGuardedByTheConditionVariable) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  const std::string script = "if (a > 1) { b = 2; } else { b = 3; }";
  CompileScript(*part, script);
  EXPECT_TRUE(reports.lines.empty());

  ASSERT_EQ(part->scriptData.variables.size(), 3u);
  const VariableEntry& condition = Entry(*part, 4);
  EXPECT_EQ(condition.name, "(a>1)");
  // Compared without the registration mask, so a condition variable must not carry that bit.
  EXPECT_EQ(condition.code, 0x50100001);
  EXPECT_EQ(condition.refName, "");
  ASSERT_NE(condition.ownValue, nullptr);
  EXPECT_EQ(condition.ownValue->type, vtInt);
  EXPECT_EQ(condition.ownValue->dimCount, 1);

  // The guard list begins with 43 and the number of guards, followed by the condition's index. The
  // else block uses the same index 4 with 0x10000 added, which asks for the opposite truth. The
  // condition's own statement has no guard.
  const std::vector<uint32_t> expected = Words({
      0, 13, 6,  0, 3,       1, Op(">"), 2, 1, 44, 4, 1, kEnd + 1,             // the condition
      0, 14, 43, 1, 4,       8, 2,       3, 2, 14, 2, 1, 1,        kEnd + 7,   // b = 2
      0, 14, 43, 1, 0x10004, 8, 2,       3, 3, 14, 2, 1, 1,        kEnd + 14,  // b = 3
  });
  EXPECT_EQ(part->scriptData.code, expected);

  // A recompile finds the same condition variable and the same entries.
  const TValData* value = condition.ownValue.get();
  CompileScript(*part, script);
  EXPECT_TRUE(reports.lines.empty());
  EXPECT_EQ(part->scriptData.code, expected);
  ASSERT_EQ(part->scriptData.variables.size(), 3u);
  // The same value object, not an equal copy, so whatever refers to it stays valid over a
  // recompile.
  EXPECT_EQ(Entry(*part, 4).ownValue.get(), value);
  EXPECT_EQ(Entry(*part, 4).code, 0x50100001);
}

// Covers guards that add up inwards and the else of an outer if.
TEST(GenerateCode, NestedIfCarriesBothGuardsAndItsConditionNone) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  CompileScript(*part, "if (a) { if (b) { c = 1; } } else { d = 2; }");
  EXPECT_TRUE(reports.lines.empty());
  // Entries: a 0, b 2, c 4, d 6, then the conditions (a) 8 and (b) 10.
  EXPECT_EQ(Entry(*part, 8).name, "(a)");
  EXPECT_EQ(Entry(*part, 10).name, "(b)");
  // The condition (b) is worked out whatever (a) gives, so its truth alone says nothing about the
  // outer block. That is why c = 1 lists two guards, 8 and 10, and is one word longer than d = 2,
  // which needs only the outer condition with the else mark.
  const std::vector<uint32_t> expected = Words({
      0, 10, 6,  0, 2,       1,  44, 8,  1, kEnd + 1,  // (a)
      0, 10, 6,  2, 2,       1,  44, 10, 1, kEnd + 6,  // (b), unguarded inside the block
      0, 15, 43, 2, 8,       10, 8,  4,  3, 1,        14, 2, 1, 1,         kEnd + 10,  // c = 1
      0, 14, 43, 1, 0x10008, 8,  6,  3,  2, 14,       2,  1, 1, kEnd + 18,             // d = 2
  });
  EXPECT_EQ(part->scriptData.code, expected);
}

// An undefined variable may be read with up to two subscripts although its value has a single
// dimension; the third is one too many and is reported at the name, token 2.
TEST(GenerateCode, AVariableUsedBeforeItsDefinitionIsAnOpenDoubleOfOneDimension) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  CompileScript(*part, "y = x[1][2];");
  EXPECT_TRUE(reports.lines.empty());
  const VariableEntry& x = Entry(*part, 2);
  EXPECT_EQ(x.code & kWithoutRegistered, 0x10100009);
  EXPECT_EQ(x.ownValue->dimCount, 1);
  EXPECT_TRUE(x.ownValue->autoSize);

  CompileScript(*part, "y = x[1][2][3];");
  EXPECT_EQ(reports.lines, std::vector<std::string>{"error  2 []の数が多すぎます。"});
}

// The script's own names win over the built-in ones: the same call "Sin(x)" compiles to the
// built-in opcode as long as no variable Sin exists, and to a call of the variable once the script
// assigns one.
TEST(GenerateCode, BuiltInNameCallsTheUserFunctionOfThatName) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  CompileScript(*part, "y = Sin(x);");
  EXPECT_TRUE(reports.lines.empty());
  const uint32_t sine = static_cast<uint32_t>(TheProgF().FindOverload("Sin", 1)->opcode);
  EXPECT_EQ(part->scriptData.code, Words({0, 12, 8, 0, 6, 2, sine, 14, 2, 1, 1, kEnd}));

  CompileScript(*part, "Sin_1 = 2; Sin = Sin_1 * 2; y = Sin(x);");
  EXPECT_TRUE(reports.lines.empty());
  // Entries: y 0 and x 2 kept from before, Sin_1 4, Sin 6.
  const std::vector<uint32_t>& code = part->scriptData.code;
  // The call names the function's entry 6, then its one argument, whose entry is 4. The argument
  // goes in through the variable Sin_1, named after the function and the argument's position. Only
  // this piece is searched for, because the code of the two assignments stands before it.
  const std::vector<uint32_t> call = Words({8, 0, 6, 2, 47, 6, 1, 4, 14});
  EXPECT_NE(std::search(code.begin(), code.end(), call.begin(), call.end()), code.end());
}

// Three compiles of one part: a plain mention, a definition and a plain mention again. The value
// of y has to live through all of them.
TEST(BuildVariableTable, RecompileKeepsMentionedValuesAndDropsTheRest) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  CompileScript(*part, "x = y + 1;");
  TValData* y = Entry(*part, 2).ownValue.get();
  // Planted by hand as a Double, to be found again as an Int after the definition has changed the
  // type.
  y->doubles = {5.0};

  CompileScript(*part, "int y[3][]; z = y;");
  EXPECT_TRUE(reports.lines.empty());
  ASSERT_EQ(part->scriptData.variables.size(), 2u);
  const VariableEntry& kept = Entry(*part, 0);
  // x is no longer mentioned and has been dropped, so y moves from index 2 to 0. Indices hold for
  // one compile only, whereas the pointer to the value goes on.
  EXPECT_EQ(kept.name, "y");
  EXPECT_EQ(kept.ownValue.get(), y);
  EXPECT_EQ(kept.code & kWithoutRegistered, 0x10100001);
  EXPECT_EQ(y->type, vtInt);
  EXPECT_EQ(y->valueFlags, vfTypeFixed);
  EXPECT_EQ(y->dimCount, 2);
  // The last dimension was written empty, "[]", so it stays open while the first is fixed.
  EXPECT_TRUE(y->autoSize);
  EXPECT_EQ(Entry(*part, 2).name, "z");
  EXPECT_EQ(y->ints, std::vector<int32_t>{5});

  // Back to a plain mention: one open dimension, the definition's type kept, no longer fixed.
  CompileScript(*part, "z = y;");
  EXPECT_EQ(Entry(*part, 0).ownValue.get(), y);
  EXPECT_EQ(Entry(*part, 0).code & kWithoutRegistered, 0x10100009);
  EXPECT_EQ(y->dimCount, 1);
  EXPECT_EQ(y->valueFlags, 0);
  EXPECT_EQ(y->type, vtInt);
}

// Sets up two entries that differ only in having a watcher. Neither is mentioned by the new
// script, so the watcher alone decides which one stays.
TEST(BuildVariableTable, ImplicitVariableStaysOnlyWhileWatched) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  auto other = TObj::CreateBlank();
  for (const char* name : {"watched", "unwatched"}) {
    // The mark for a mentioned variable, 0x10000000, is set here and has to be gone after the
    // compile.
    OwnedValue value(new TValData());
    value->owner = part.get();
    part->scriptData.variables.push_back({name, 0x11100000, "", std::move(value), nullptr, nullptr});
  }
  // The watcher points to the other part, which therefore has to live until the end of the test.
  Entry(*part, 0).ownValue->watchers = std::vector<ValueWatcher>{{other.get(), 0}};
  CompileScript(*part, "x = 1;");
  EXPECT_TRUE(reports.lines.empty());
  ASSERT_EQ(part->scriptData.variables.size(), 2u);
  EXPECT_EQ(Entry(*part, 0).name, "watched");
  EXPECT_EQ(Entry(*part, 0).code, 0x01100000);  // implicit again, not mentioned
  EXPECT_EQ(Entry(*part, 2).name, "x");
}

// The entry is put into the table beforehand, so that "@x" is found there and has no need to be
// looked up by name.
TEST(BuildVariableTable, OwnSystemVariableCalledAsAFunctionIsRejected) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  // The entry a previous compile left for "@x" (code 2).
  const int32_t flags = (2 << 20) | (2 << 8) | kEntryTypeUnset;
  part->scriptData.variables.push_back({"x", flags, "", nullptr, nullptr, part.get()});
  CompileScript(*part, "y = @x;");
  EXPECT_TRUE(reports.lines.empty());
  EXPECT_EQ(Entry(*part, 0).code & kWithoutRegistered, flags | kEntryMentioned);
  // The earlier entry keeps index 0, so the new variable y gets index 2 and the read of "@x" names
  // 0.
  EXPECT_EQ(part->scriptData.code, Words({0, 11, 8, 2, 6, 0, 14, 2, 1, 1, kEnd}));

  CompileScript(*part, "y = @x(1);");
  EXPECT_EQ(reports.lines, std::vector<std::string>{"error  2 ｼｽﾃﾑ変数は、関数としての使用は出来ません。"});
}

struct FaultRow {
  const char* name;
  std::string script;
  // Each line begins with the index of the token the report points to, counted from 0 over the
  // whole script.
  std::vector<std::string> lines;  // "token message"
};
// GoogleTest finds this by its name and prints the row's label in a failure instead of the raw
// bytes of the struct.
void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

class CompileFaults : public ::testing::TestWithParam<FaultRow> {};

// The whole list is compared, so a report too many fails just as one missing or out of order does.
TEST_P(CompileFaults, ReportEachMessageAtItsToken) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  CompileScript(*part, GetParam().script);
  std::vector<std::string> expected;
  for (const std::string& line : GetParam().lines) expected.push_back("error  " + line);
  EXPECT_EQ(reports.lines, expected);
  EXPECT_TRUE(TheCompileState().compileError);
}

// The token numbers can be counted off the script: in "int a[1][2][3][4][5];" the fifth "[" is
// token 14. A call of a user function needs a variable for each argument, so f(2) without an f_1
// is a fault at f, token 6. The last two rows differ in the pass that fails: with two faulty
// definitions the table pass reports both and no code is generated, so the open bracket and the
// stray brace go unmentioned. Without them, code generation reports its own three.
INSTANTIATE_TEST_SUITE_P(
    Parser, CompileFaults,
    ::testing::Values(
        FaultRow{"BracketAfterConstant", "x = 1 [2];", {"3 \"[\"は、\"]\"か変数の後にしか書けません。"}},
        FaultRow{"TwoOperands", "x = y 2;", {"3 変数、定数や関数が演算子なしで連続しています。"}},
        FaultRow{"TypeNotFirst", "x = int y;", {"2 変数定義は行の先頭にしか書けません。"}},
        FaultRow{"EmptyName", "box@ = 1;", {"0 変数名がありません。"}},
        FaultRow{"AtInName", "@a@b@c = 1;", {"0 変数名部分に@が含まれています。"}},
        FaultRow{"DotInName", "a.b = 1;", {"0 変数名部分に.が含まれています。"}},
        FaultRow{"DefinedSystemVariable", "int @x;", {"1 ｼｽﾃﾑ変数に対して変数定義は出来ません。"}},
        FaultRow{
            "DefinedChildVariable", "int box@x;", {"1 自分自身以外の変数に対して変数定義は出来ません。"}},
        FaultRow{"DefinedAfterUse", "x = 1; double x;", {"5 変数が２回以上か使用後に定義されています。"}},
        FaultRow{"UnknownSystemVariable", "@nosuch = 1;", {"0 変数が見つかりません。"}},
        FaultRow{"UnknownFunction",
                 "y = f.g(1);",
                 {"2 変数名部分に.が含まれています。", "2 関数が見つかりません。"}},
        FaultRow{"MissingArgument", "f = 1; y = f(2);", {"6 引数 f_1 が見つかりません。"}},
        FaultRow{
            "FiveDimensions", "int a[1][2][3][4][5];", {"14 配列宣言は、４次元までしか使用出来ません。"}},
        FaultRow{"EmptyDimensionNotLast",
                 "int a[][2];",
                 {"2 要素なし宣言の[]は、最後の次元にしか使用出来ません。"}},
        FaultRow{"LoneCloseBrace", "}", {"0 {} の数が一致していません。"}},
        FaultRow{"UnclosedBrace", "x = 1; {", {"4 {} の数が一致していません。"}},
        FaultRow{"IfWithoutCondition", "if;", {"1 if()内の式が正しくありません。"}},
        FaultRow{"IfConditionUnclosed",
                 "if (x = 1;",
                 {"1 if()内の式が正しくありません。", "5 対応する')'がありません。"}},
        // Without a value the condition has no truth to store.
        FaultRow{"IfWithEmptyCondition", "if () { b = 1; }", {"1 if()内の式が正しくありません。"}},
        FaultRow{"IfWithoutBlock", "if (a) b = 1;", {"3 if()の後には、{文} が必要です。"}},
        FaultRow{"ElseWithoutBlock", "if (a) {} else b = 1;", {"6 else の後には、{文} が必要です。"}},
        FaultRow{"ElseWithoutIf", "else {}", {"0 else に対応するifが見つかりません。"}},
        // After a fault every later statement still reports its own.
        FaultRow{"LaterStatementsStillReport",
                 "int @x; int @y; a = (1; b = 2); }",
                 {"1 ｼｽﾃﾑ変数に対して変数定義は出来ません。", "4 ｼｽﾃﾑ変数に対して変数定義は出来ません。"}},
        FaultRow{"LaterStatementsStillReportInCode",
                 "a = (1; b = 2); }",
                 {"4 対応する')'がありません。", "8 対応する'('がありません。",
                  "10 {} の数が一致していません。"}}),
    [](const ::testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.name); });

TEST(GenerateCode, AfterAFaultStatementsKeepOnlyTheirFrame) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  CompileScript(*part, "a = (1; b = 2;");
  ASSERT_EQ(reports.lines.size(), 1u);
  // The second statement converts (and may report) but emits no body.
  const std::vector<uint32_t>& code = part->scriptData.code;
  ASSERT_GE(code.size(), 4u);
  // The four words of an empty frame: the second is the length 4, and the last names token 5, the
  // b that starts the second statement.
  EXPECT_EQ(std::vector<uint32_t>(code.end() - 4, code.end()), Words({0, 4, 1, kEnd + 5}));
}

// Whatever a failed compile emits, the check of stored code lets it run: the statement that fails and
// every later one keep their frames alone, whichever emitter wrote them.
struct FailedCodeRow {
  const char* name;
  const char* script;
};
void PrintTo(const FailedCodeRow& row, std::ostream* os) { *os << row.script; }

class FailedCompileCode : public ::testing::TestWithParam<FailedCodeRow> {};

// Links the compiler to the check of stored code: lengths and end words have to be right even when
// the body of a statement was given up halfway.
TEST_P(FailedCompileCode, PassesTheCheck) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  CompileScript(*part, GetParam().script);
  // A script that compiled after all would pass the check below without testing anything, so the
  // row has to have failed first.
  ASSERT_TRUE(TheCompileState().compileError);
  const CodeCheckResult check = CheckCode(*part);
  EXPECT_TRUE(check.ok) << check.fault;
}

// Sin takes one argument, so Sin(1, 2) is a fault that fits into any expression. The rows move it,
// or an unclosed bracket ahead of it, into a condition, brackets, a branch, a subscript and an
// equation, since each of these writes its code in its own way.
INSTANTIATE_TEST_SUITE_P(
    Parser, FailedCompileCode,
    ::testing::Values(FailedCodeRow{"ConditionAfterAFault", "a = (1; if (b) { c = 1; }"},
                      FailedCodeRow{"FaultInTheCondition", "if (Sin(1, 2)) { c = 1; }"},
                      FailedCodeRow{"FaultInsideBrackets", "x = (1 + Sin(1, 2)) * 2;"},
                      FailedCodeRow{"FaultInABranch", "x = 1 ? Sin(1, 2) : 3;"},
                      FailedCodeRow{"FaultInASubscript", "double d[2]; d[Sin(1, 2)] = 1;"},
                      FailedCodeRow{"EquationAfterAFault", "a = (1; double d, e; d + e = 2;"},
                      FailedCodeRow{"FaultInACoefficient", "double d; Sin(1, 2) * d = 1;"},
                      FailedCodeRow{"EquationThatFailsAfterItsTerms", "double d; d + 0 = 1;"}),
    [](const ::testing::TestParamInfo<FailedCodeRow>& info) { return std::string(info.param.name); });

TEST(CheckTokenSequence, WithoutReportingTheFirstFaultOnlySetsTheFlag) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  TokenList tokens;
  // Two faults on purpose: two operands in a row, and a bracket after a constant.
  Tokenize(*part, tokens, nullptr, "x = y z; 1 [2];");
  TheCompileState().compileError = false;
  EXPECT_FALSE(CheckTokenSequence(*part, tokens, false));
  EXPECT_TRUE(reports.lines.empty());
  EXPECT_TRUE(TheCompileState().compileError);

  // The quiet run has set the flag, so it is cleared to give the reporting run a fresh start. That
  // run goes on after the first fault and reports both.
  TheCompileState().compileError = false;
  EXPECT_FALSE(CheckTokenSequence(*part, tokens, true));
  EXPECT_EQ(reports.lines.size(), 2u);

  TokenList clean;
  Tokenize(*part, clean, nullptr, "a[1][2] = b;");
  TheCompileState().compileError = false;
  EXPECT_TRUE(CheckTokenSequence(*part, clean, true));
  EXPECT_FALSE(TheCompileState().compileError);
}

// The joined text serves as the name of the condition's variable, so spacing must not matter,
// while a text constant has to come back with its quotes and escapes. An if without a bracket and
// one whose bracket never closes give no condition and do not disturb the others.
TEST(CollectIfConditions, JoinsTheConditionAsWritten) {
  auto part = TObj::CreateBlank();
  TokenList tokens;
  Tokenize(*part, tokens, nullptr, "if ( a == \"q\\\"t\" ) {} if x {} if(Max(b, 2)>1){} if (c");
  std::vector<std::string> conditions;
  CollectIfConditions(tokens, conditions);
  EXPECT_EQ(conditions, (std::vector<std::string>{"(a==\"q\\\"t\")", "(Max(b,2)>1)"}));
}

struct EquationRow {
  const char* name;
  std::string text;
  // True when the statement has arithmetic outside brackets before a plain "=", so that it is to
  // be solved and not stored.
  bool equation;
};
void PrintTo(const EquationRow& row, std::ostream* os) { *os << row.name; }

class EquationTest : public ::testing::TestWithParam<EquationRow> {};

// The leading "z;" takes tokens 0 and 1, so the statement starts at 2, and a check that always
// began at the first token would fail.
TEST_P(EquationTest, DecidesAtTheFirstAssignment) {
  auto part = TObj::CreateBlank();
  TokenList tokens;
  Tokenize(*part, tokens, nullptr, "z; " + GetParam().text);
  EXPECT_EQ(IsEquationStatement(tokens, 2), GetParam().equation);
}

// Only operators at the top level count: in "a[i + 1] = 2" the plus is inside a subscript, and in
// "(x + y) = 1" inside brackets, so both are assignments. A leading minus is enough, as in "-x =
// 1". Compound and queued stores are never equations, and neither is a statement with a comma or a
// question mark before its "=".
INSTANTIATE_TEST_SUITE_P(
    Parser, EquationTest,
    ::testing::Values(
        EquationRow{"SumOfUnknowns", "x + y = 10;", true}, EquationRow{"LeadingMinus", "-x = 1;", true},
        EquationRow{"Coefficient", "2 * x = 1", true},
        EquationRow{"FunctionArgumentsAreInside", "Max(a, b) * x = 1;", true},
        EquationRow{"PlainAssignment", "x = y + 1;", false},
        EquationRow{"ArithmeticOnlyInSubscript", "a[i + 1] = 2;", false},
        EquationRow{"BracketedLeftSide", "(x + y) = 1;", false},
        EquationRow{"CompoundAssignment", "x + y += 1;", false},
        EquationRow{"QueuedStore", "x + y #= 1;", false}, EquationRow{"CommaAtTop", "x, y + z = 1;", false},
        EquationRow{"Question", "c ? x + y = 1 : 2;", false}, EquationRow{"NoAssignment", "x + y", false}),
    [](const ::testing::TestParamInfo<EquationRow>& info) { return std::string(info.param.name); });

struct DimsRow {
  const char* name;
  std::string text;  // a name and its groups
  // Negative when the last group is empty: "a[1][2][]" gives -3, three dimensions with the last
  // one open.
  int32_t dims;
  std::string line;  // the report, "" none
};
void PrintTo(const DimsRow& row, std::ostream* os) { *os << row.name; }

class DimsTest : public ::testing::TestWithParam<DimsRow> {};

// Counting starts at token 1, the bracket after the name.
TEST_P(DimsTest, CountsTheGroups) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  TokenList tokens;
  Tokenize(*part, tokens, nullptr, GetParam().text);
  EXPECT_EQ(ParseArrayDims(*part, tokens, 1), GetParam().dims);
  EXPECT_EQ(reports.lines, GetParam().line.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{"error  " + GetParam().line});
}

// A fault also returns -1, the same as a single open dimension; only the report tells "a[];" from
// "a[][2];". A group inside a subscript does not count, so "a[b[1]][2]" has two.
INSTANTIATE_TEST_SUITE_P(
    Parser, DimsTest,
    ::testing::Values(
        DimsRow{"One", "a[10] = 1;", 1, ""}, DimsRow{"NestedSubscript", "a[b[1]][2];", 2, ""},
        DimsRow{"Four", "a[1][2][3][4];", 4, ""}, DimsRow{"OpenOnly", "a[];", -1, ""},
        DimsRow{"OpenLast", "a[1][2][];", -3, ""},
        DimsRow{"Five", "a[1][2][3][4][5];", -1, "13 配列宣言は、４次元までしか使用出来ません。"},
        DimsRow{"OpenFirst", "a[][2];", -1, "1 要素なし宣言の[]は、最後の次元にしか使用出来ません。"}),
    [](const ::testing::TestParamInfo<DimsRow>& info) { return std::string(info.param.name); });

// The part matters as well as the text: "@@x" means the parent's x in the child, but the part's
// own x in the root, which has no parent.
TEST(SplitWrittenName, TakesTheFiveFormsApart) {
  auto root = TObj::CreateRoot("Board", kindControl);
  // A plain pointer into the tree, so root has to stay alive as long as child is used.
  TObj* child = TObj::CreateChild(*root, "Box", kindText, 0);
  struct Row {
    const TObj* part;
    std::string written;
    RefKind kind;
    std::string qualifier;
    std::string name;
  };
  const std::vector<Row> rows = {
      {child, "@", RefKind::OwnSystem, "", ""},
      {child, "@x", RefKind::OwnSystem, "", "x"},
      {child, "@@x", RefKind::Parent, "", "x"},
      {root.get(), "@@x", RefKind::Own, "", "x"},
      {child, "@Box@x", RefKind::Sibling, "Box", "x"},
      {child, "Box@x", RefKind::Child, "Box", "x"},
      {child, "x", RefKind::Own, "", "x"},
      {child, "@a@b@c", RefKind::Sibling, "a", "b@c"},
  };
  // The last row splits at the second "@" only and leaves "b@c" as the name; refusing such a name
  // is left to the compile, as the AtInName row above shows.
  for (const Row& row : rows) {
    const WrittenName split = SplitWrittenName(*row.part, row.written);
    EXPECT_EQ(split.kind, row.kind) << row.written;
    EXPECT_EQ(split.qualifier, row.qualifier) << row.written;
    EXPECT_EQ(split.name, row.name) << row.written;
  }
}

// Three entries share the name v and differ in kind and qualifier, so a lookup by name alone would
// return the wrong one. Results are doubled indices, 0, 2 and 4 for the three entries, and -1 when
// nothing matches.
TEST(FindTableEntry, QualifiersCompareExactlyNamesIgnoreCase) {
  auto part = TObj::CreateBlank();
  auto other = TObj::CreateBlank();
  auto& table = part->scriptData.variables;
  table.push_back({"v", 1 << 20, "", OwnedValue(new TValData()), nullptr, nullptr});
  table.push_back({"v", (3 << 20) | kEntryTypeUnset, "Box", nullptr, nullptr, other.get()});
  table.push_back({"v", (2 << 20) | kEntryTypeUnset, "", nullptr, nullptr, part.get()});
  EXPECT_EQ(FindTableEntry(*part, "V"), 0);
  EXPECT_EQ(FindTableEntry(*part, "Box@V"), 2);
  // The qualifier has to match to the letter, so "box" does not find "Box", although the V in the
  // line above finds v.
  EXPECT_EQ(FindTableEntry(*part, "box@v"), -1);
  EXPECT_EQ(FindTableEntry(*part, "@v"), 4);
  EXPECT_EQ(FindTableEntry(*part, "@@v"), 0);  // own in a part without a parent
  EXPECT_EQ(FindTableEntry(*part, "w"), -1);
  EXPECT_EQ(FindTableEntry(*TObj::CreateBlank(), "v"), -1);
}

// The marking changes the tokens in place. Token 0 is a, which a bracket follows; token 5 is b,
// which ends the text, so looking at the next token must not run past the end.
TEST(MarkArrayNames, MarksNamesFollowedByABracket) {
  auto part = TObj::CreateBlank();
  TokenList tokens;
  Tokenize(*part, tokens, nullptr, "a[1] + b");
  MarkArrayNames(tokens);
  EXPECT_EQ(tokens[0].info->kind, TokenKind::ArrayName);
  EXPECT_EQ(tokens[5].info->kind, TokenKind::Name);
}

}  // namespace
}  // namespace quillory::parser_test

/*
 * Checks the diagnostic texts of the script engine by exact string comparison: the source of a
 * statement, the reason it ran, the line for a variable and the list of parts that refer to it. A
 * fixture builds a fresh part tree and compile state for a test; the test then either compiles
 * short scripts into parts or fills code words, tables and connectors by hand, and compares what
 * the formatting functions return. The compile state, the report slot and the mode flags are
 * global, so the fixture puts them back afterwards. Parts that are referred to are compiled before
 * the parts that refer to them, so that the variables already exist.
 */
#include "script/Diagnostics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Valdata.h"
#include "script/Compiler.h"
#include "script/Opcodes.h"
#include "script/Parser.h"
#include "script/Scriptservices.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::diagnostics_test {
namespace {

using Lines = std::vector<std::string>;

// The flags word of a table entry of `kind` naming system variable `code` (0: a user variable).
int32_t Flags(RefKind kind, int32_t code = 0) { return static_cast<int32_t>(kind) << 20 | code << 8; }

// Makes a table entry by hand for tests that need a reference without compiling one. It sets no
// own value, so `DiagnosticsTest::Own` would pass over such an entry.
VariableEntry Entry(const std::string& name, int32_t flags, TValData* value, TObj* part) {
  VariableEntry e;
  e.name = name;
  e.code = flags;
  e.refValue = value;
  e.part = part;
  return e;
}

// Kind data for a table part; its cells and size come from the recording tables.
struct TableData final : KindData {};

// Gives a test a root part named Board and an empty compile state. Where a part is created decides
// how others name it: directly under the root it is a sibling written @S, under another part it is
// a child written by its bare name, and a parent is written @@.
class DiagnosticsTest : public ::testing::Test {
 protected:
  // The compile state is cleared before the root is created, so nothing left by an earlier test
  // can reach the new tree. The slot's previous reports are kept for the destructor.
  DiagnosticsTest() : previousReports_(ScriptReportSlot::Install(&reports_)) {
    TheCompileState() = CompileState();
    root = TObj::CreateRoot("Board", kindControl);
  }
  // The tree goes first, while this fixture's reports are still installed; the slot would
  // otherwise point to a member that is about to die. The player flag is cleared here too, so a
  // test that ends with it set cannot change the results of the next one.
  ~DiagnosticsTest() override {
    root.reset();
    ScriptReportSlot::Install(previousReports_);
    TheCompileState() = CompileState();
    ModeFlags().player = false;
  }

  // Without a parent the new part goes directly under the root, which makes parts created that way
  // siblings of one another.
  TObj& Part(const std::string& name, TObj* parent = nullptr) {
    return *TObj::CreateChild(parent ? *parent : *root, name, kindControl, -1);
  }
  // Compiles `script` into `part` without running it; the compile must succeed.
  void Compile(TObj& part, const std::string& script) {
    // A failed ASSERT returns from this helper, not from the calling test, which goes on with
    // whatever the part then holds. Errors are looked for in the root's registry, whichever part
    // was compiled.
    part.scriptData.script = script;
    CompilePart(part, false);
    ASSERT_TRUE(root->scriptRegistry.empty()) << root->scriptRegistry.front().first;
  }
  // The own user variable `name` of `part`.
  TValData& Own(TObj& part, const std::string& name) {
    // An entry for another part's variable has a reference value but no own value, so the second
    // condition skips it even if the name matches. The failure is not fatal because a reference
    // must still be returned; `missing_` serves as that target.
    for (VariableEntry& e : part.scriptData.variables)
      if (e.name == name && e.ownValue) return *e.ownValue;
    ADD_FAILURE() << "no variable " << name;
    return missing_;
  }
  // Int elements; a list of several becomes a one-dimensional array, one keeps the value's shape (the
  // compiler makes a variable that a statement only assigns an array of one).
  static void SetInts(TValData& v, std::vector<int32_t> ints) {
    // For {1, 2, 3} this gives one dimension of 3, printed as a[3]. For {-7} the dimensions stay
    // as they were: a new value prints as plain s, while a compiled array of one prints as x[1].
    v.type = vtInt;
    v.elementCount = static_cast<int32_t>(ints.size());
    if (ints.size() > 1) {
      v.dimCount = 1;
      v.dims = {v.elementCount, 0, 0, 0};
    }
    // Moved last, because the element count and the dimension above are read from the list's size.
    v.ints = std::move(ints);
  }

  // Declared before the root, so it is destroyed after it. Table tests put cells and sizes in its
  // `tables`, from which the formatter gets them.
  testing::RecordingServices services;
  std::unique_ptr<TObj> root;

 private:
  // Must stay declared before `previousReports_`: members are built in this order, and the
  // initializer of the next one hands out this one's address.
  CompilerReports reports_;
  ScriptReports* previousReports_;
  TValData missing_;
};

// --- Statement source from compiled scripts ---

struct CompiledCase {
  const char* name;
  const char* script;
  Lines statements;  // GetStatementSource of every statement, in code order
};

class CompiledStatementSource : public DiagnosticsTest, public ::testing::WithParamInterface<CompiledCase> {};

// Walks the compiled code statement by statement and asks for the text at each offset until the
// walker has no more. In "a = 1; b = 2; c = 3;\n" the first statement stops before its semicolon,
// the token ahead of b. The other two are the last two, so they run on to the end of the line and
// give "b = 2; c = 3;" and "c = 3;".
TEST_P(CompiledStatementSource, ShowsEachStatementsLineAndText) {
  const CompiledCase& c = GetParam();
  TObj& part = Part("P");
  Compile(part, c.script);
  Lines shown;
  CodeWalker walk(part.scriptData.code);
  while (const auto at = walk.Next())
    shown.push_back(GetStatementSource(part, static_cast<int32_t>(*at), true, ""));
  EXPECT_EQ(shown, c.statements);
}

// A statement's text runs to the token before the next statement's first token, except for the last two
// statements, whose texts run to the source's last byte (left out) and stop at a line feed.
INSTANTIATE_TEST_SUITE_P(
    Diagnostics, CompiledStatementSource,
    ::testing::Values(
        CompiledCase{"TwoLines", "a = 1;\nb = a + 2;", {"(1) a = 1;", "(2) b = a + 2"}},
        CompiledCase{
            "ThreeOnOneLine", "a = 1; b = 2; c = 3;\n", {"(1) a = 1", "(1) b = 2; c = 3;", "(1) c = 3;"}},
        CompiledCase{
            "StatementOverTwoLinesShowsTheFirst", "a = 1 +\n 2;\nb = 1;", {"(1) a = 1 +", "(3) b = 1"}},
        CompiledCase{"BlocksCutAtTheirBraces",
                     "if (a > 1) { b = 2; c = 3; } else { d = 4; }\ne = 5;",
                     {"(1) (a > 1)", "(1) b = 2", "(1) c = 3; }", "(1) d = 4; }", "(2) e = 5"}},
        CompiledCase{
            "BraceInAStringDoesNotCut", "s = \"x{y\";  t = 1; ", {"(1) s = \"x{y\";  t = 1;", "(1) t = 1;"}},
        CompiledCase{"CarriageReturnsTrimmed", "a = 1;\r\n\r\nb = 2;\r\n", {"(1) a = 1;", "(3) b = 2;"}}),
    [](const ::testing::TestParamInfo<CompiledCase>& info) { return std::string(info.param.name); });

// --- Statement source from code the compiler did not make ---

// Statements of the smallest layout whose position words name `firstTokens`, then one more so that
// the checks of the statement that follows each of them can pass.
std::vector<uint32_t> CodeNaming(const std::vector<uint32_t>& firstTokens) {
  // Each statement takes four words: a zero that starts it, its length, the end operation 1, and
  // the position word with the flag and the token index. {0, 4, 8} thus gives 16 words with
  // statements at offsets 0, 4, 8 and 12, and the extra last one names token 0.
  std::vector<uint32_t> code;
  for (uint32_t token : firstTokens)
    code.insert(code.end(), {0u, kMinStatementLength, 1u, kPositionFlag | token});
  code.insert(code.end(), {0u, kMinStatementLength, 1u, kPositionFlag});
  return code;
}

// The source and the code are set independently, so a case can pair them in ways the compiler
// would not. The offset counts code words, not statements or characters. With `showText` false the
// result is the line number alone, and the prefix is dropped as well.
struct CraftedCase {
  const char* name;
  const char* source;
  std::vector<uint32_t> code;
  int32_t offset;
  bool showText;
  const char* prefix;
  const char* expected;
};

class CraftedStatementSource : public DiagnosticsTest, public ::testing::WithParamInterface<CraftedCase> {};

// Script and code are assigned directly and nothing is compiled, so the result depends on the
// words of the case. A statement whose header does not hold together must give an empty string
// instead of a read past the code.
TEST_P(CraftedStatementSource, ReadsOnlyWhatTheWordsAllow) {
  const CraftedCase& c = GetParam();
  TObj& part = Part("P");
  part.scriptData.script = c.source;
  part.scriptData.code = c.code;
  EXPECT_EQ(GetStatementSource(part, c.offset, c.showText, c.prefix), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Diagnostics, CraftedStatementSource,
    ::testing::Values(
        // Tokens: a = 1 ; b = 2 ; c = 3 ;
        CraftedCase{"UpToTheNextStatement", "a = 1; b = 2; c = 3;", CodeNaming({0, 4, 8}), 0, true, "",
                    "(1) a = 1"},
        CraftedCase{"PrefixInFront", "a = 1; b = 2;", CodeNaming({0, 4}), 0, true, "if(k){",
                    "(1) if(k){a = 1"},
        CraftedCase{"LineOnlyWithoutText", "\n\na = 1; b = 2;", CodeNaming({0, 4}), 0, false, "if(k){",
                    "(3) "},
        CraftedCase{"NoCode", "a = 1;", {}, 0, true, "", ""},
        CraftedCase{"NotAStatementStart", "a = 1; b = 2;", CodeNaming({0, 4}), 1, true, "", ""},
        CraftedCase{"NegativeOffset", "a = 1; b = 2;", CodeNaming({0, 4}), -4, true, "", ""},
        CraftedCase{"OffsetPastTheEnd", "a = 1; b = 2;", CodeNaming({0, 4}), 12, true, "", ""},
        CraftedCase{"StartWithoutAHeader", "a = 1;", {0, 4, 1, kPositionFlag, 0}, 4, true, "", ""},
        CraftedCase{"HeaderPastTheEnd", "a = 1;", {0, 99, 1, kPositionFlag}, 0, true, "", ""},
        CraftedCase{"HeaderOfNothing", "a = 1;", {0, 0}, 0, true, "", ""},
        CraftedCase{
            "NoEndOperation", "a = 1;", {0, 4, 2, kPositionFlag, 0, 4, 1, kPositionFlag}, 0, true, "", ""},
        CraftedCase{
            "PositionWordWithoutItsFlag", "a = 1;", {0, 4, 1, 0, 0, 4, 1, kPositionFlag}, 0, true, "", ""},
        CraftedCase{"TokenBeyondTheSourceIsItsEnd", "a;\nb;\nc", CodeNaming({99}), 0, true, "", "(3) "},
        CraftedCase{"NextTokenBeforeItsOwnGivesNoText", "a = 1; b = 2;", CodeNaming({4, 1}), 0, true, "",
                    "(1) "},
        // Tokens: b = 2 { c } ; z
        CraftedCase{"OpeningBraceCutsBefore", "b = 2 { c }; z", CodeNaming({0, 7}), 0, true, "", "(1) b = 2"},
        // Tokens: d = 4 ; } else { e
        CraftedCase{"ClosingBraceCutsAfter", "d = 4; } else { e", CodeNaming({0, 7}), 0, true, "",
                    "(1) d = 4; }"},
        // Tokens: s = "{" + t ; u
        CraftedCase{"BraceInAStringKept", "s = \"{\" + t; u", CodeNaming({0, 6}), 0, true, "",
                    "(1) s = \"{\" + t"},
        // Tokens: a = b { c d
        CraftedCase{"LastCharacterNotExamined", "a = b{ c d", CodeNaming({0, 5}), 0, true, "", "(1) a = b{"},
        // Tokens: x ; \n y = 1 ; z
        CraftedCase{"LineOfALaterToken", "x;\r\ny = 1\r\n + 2; z", CodeNaming({0, 2, 8}), 4, true, "",
                    "(2) y = 1"}),
    [](const ::testing::TestParamInfo<CraftedCase>& info) { return std::string(info.param.name); });

// One cache serves all parts, so asking about A, then B, then A again makes it change source
// twice. Both scripts have three statements so that the first is not among the last two, whose
// texts run to the end of the source.
TEST_F(DiagnosticsTest, StatementSourceUsesTheCompilersLookUpCache) {
  TObj& a = Part("A");
  TObj& b = Part("B");
  Compile(a, "x = 1; y = 2; z = 3;");
  Compile(b, "\nq = 7; r = 8; s = 9;");
  // Each request brings the one cache up to date for its part's source.
  EXPECT_EQ(GetStatementSource(a, 0, true, ""), "(1) x = 1");
  EXPECT_EQ(TheCompileState().lookupText, a.scriptData.script);
  EXPECT_EQ(GetStatementSource(b, 0, true, ""), "(2) q = 7");
  EXPECT_EQ(TheCompileState().lookupText, b.scriptData.script);
  // Three statements of four tokens each, the semicolon included, make 12. The leading line feed
  // adds no token, only a line, hence the (2) above.
  EXPECT_EQ(TheCompileState().lookupTokens.size(), 12u);
  EXPECT_EQ(GetStatementSource(a, 0, true, ""), "(1) x = 1");
}

TEST_F(DiagnosticsTest, StatementSourceReadsTheSourceAsItIsNow) {
  TObj& part = Part("P");
  Compile(part, "a = 1; b = 2; c = 3;");
  part.scriptData.script = "\n\nlonger = 1; b = 2; c = 3;";
  EXPECT_EQ(GetStatementSource(part, 0, true, ""), "(3) longer = 1");
}

// --- Why a statement ran ---

class CauseTextTest : public DiagnosticsTest {
 protected:
  // Board (z) > P (x; reads C@y, @@z, @S@w and system variables of itself and its relatives), C (y)
  // under P, S (w) beside P.
  void SetUp() override {
    // P is compiled last because its script names variables of C, S and the root. Its table then
    // holds user variables in v and system variables in h, reached in each of the four ways: own,
    // child, parent and sibling.
    p = &Part("P");
    c = &Part("C", p);
    s = &Part("S");
    Compile(*c, "y = 1;");
    Compile(*s, "w = 1;");
    Compile(*root, "z = 1;");
    Compile(*p, "x = 1; v = x + C@y + @@z + @S@w; h = @x + C@a + @@width + @S@height;");
  }
  TObj* p = nullptr;
  TObj* c = nullptr;
  TObj* s = nullptr;
};

// A variable is looked up by its value in the table of the part that ran, so the text has the name
// as that part writes it. C's y appears as C@y when P ran. The number of the cause selects the
// wording around the name.
TEST_F(CauseTextTest, VariableCausesNameTheVariableAsThePartWritesIt) {
  struct Case {
    TObj* part;
    TValData* value;
    int32_t cause;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {p, &Own(*p, "x"), 0, " << 変数 x による実行"},
      {p, &Own(*c, "y"), 0, " << 変数 C@y による実行"},
      {p, &Own(*root, "z"), 0, " << 変数 @@z による実行"},
      {p, &Own(*s, "w"), 0, " << 変数 @S@w による実行"},
      {p, &Own(*p, "x"), 204, " << 変数 x (ｺﾈｸﾀ)による実行"},
      {p, &Own(*c, "y"), 205, " << 変数 C@y (ｺﾈｸﾀ)による実行"},
      {p, &Own(*p, "x"), 206, " << 変数 x による遅延実行"},
      {p, &Own(*p, "x"), 207, " << 変数 x (関数の引数)による実行"},
      {p, &Own(*p, "x"), 208, " << 変数 x (関数の呼出)による実行"},
      {p, &Own(*p, "x"), 209, " << If変数 x による実行"},
      {p, &Own(*p, "x"), 210, " << 記録部品からの変数更新 x による実行"},
      // A value the part's table does not hold leaves the name empty.
      {s, &Own(*c, "y"), 209, " << If変数  による実行"},
      {p, nullptr, 0, " << 変数  による実行"},
  };
  // No fired part is given, so the value is the sole way to the name. If it is null or not in the
  // table the wording stays and just the name is missing, which leaves two blanks in a row in the
  // expected text.
  for (const Case& k : cases)
    EXPECT_EQ(GetExecutionCauseText(*k.part, ExecOrigin{nullptr, k.value}, static_cast<ExecCause>(k.cause)),
              k.expected);
}

// Neither cause looks at the origin's value: it is null here, and the texts contain no name.
TEST_F(CauseTextTest, CompileAndEquationCausesHaveFixedTexts) {
  EXPECT_EQ(GetExecutionCauseText(*p, ExecOrigin{p, nullptr}, ExecCause::Compiled),
            " << 関係式の更新による実行");
  for (int32_t cause : {201, 202, 203})
    EXPECT_EQ(GetExecutionCauseText(*p, ExecOrigin{}, static_cast<ExecCause>(cause)), " << 方程式による実行");
}

// For an event the cause number is the code of the system variable itself, and the fired part
// decides which entry of that code is meant. With a null fired part the text is "@width", although
// the root's event gives "@@width". If the table has no entry of the code the whole text is empty,
// unlike for variable causes, which keep their wording.
TEST_F(CauseTextTest, EventsNameTheFiredPartBySeenFromThePart) {
  TObj& stranger = Part("Q");
  struct Case {
    TObj* fired;
    SysVarCode event;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {p, SysVarCode::X, " << ｼｽﾃﾑ変数 @x による実行"},
      {c, SysVarCode::Angle, " << ｼｽﾃﾑ変数 C@a による実行"},
      {root.get(), SysVarCode::Width, " << ｼｽﾃﾑ変数 @@width による実行"},
      {s, SysVarCode::Height, " << ｼｽﾃﾑ変数 @S@height による実行"},
      // No entry for the fired part: the first entry of that code.
      {&stranger, SysVarCode::X, " << ｼｽﾃﾑ変数 @x による実行"},
      {nullptr, SysVarCode::Width, " << ｼｽﾃﾑ変数 @width による実行"},
      // No entry of that code at all.
      {p, SysVarCode::Text, ""},
  };
  for (const Case& k : cases)
    EXPECT_EQ(
        GetExecutionCauseText(*p, ExecOrigin{k.fired, nullptr}, static_cast<ExecCause>(CodeOf(k.event))),
        k.expected)
        << k.expected;
}

// --- Numbers ---

TEST(FormatDouble, AlwaysShowsAPoint) {
  // The point marks a number as floating: an int 3 prints as "3", a double 3 as "3.". If the
  // digits contain no point it goes to the very end, even behind an exponent, as in "1E20.";
  // "-1.5E-7" has one already and gets no second.
  const std::vector<std::pair<double, std::string>> cases = {
      {3, "3."},       {2.5, "2.5"},         {-0.25, "-0.25"},          {0, "0."},
      {1e20, "1E20."}, {-1.5e-7, "-1.5E-7"}, {123456789, "123456789."},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(FormatDouble(x), text) << text;
}

// --- Variable lines ---

TEST_F(DiagnosticsTest, UserVariableLinesListTheElements) {
  // Values are built by hand to control type, shape and owner separately. Two dimensions {2, 1}
  // print as d[2][1], and the elements follow in one flat list.
  TObj& part = Part("P");
  TValData scalar;
  scalar.owner = &part;
  SetInts(scalar, {-7});
  TValData ints;
  ints.owner = &part;
  SetInts(ints, {1, 2, 3});
  TValData doubles;
  doubles.owner = &part;
  doubles.type = vtDouble;
  doubles.dimCount = 2;
  doubles.dims = {2, 1, 0, 0};
  doubles.elementCount = 2;
  doubles.doubles = {3, 2.5};
  TValData texts;
  texts.owner = &part;
  texts.type = vtString;
  texts.texts = {"say \"hi\"\nnow"};
  TValData untyped;
  untyped.owner = &part;
  TValData ownerless;
  SetInts(ownerless, {1});

  // Code 0 marks a user variable, so the line is made from the value. A value without an owner
  // gives four question marks and a null value three; in the last call the part passed along does
  // not change that.
  const int32_t own = Flags(RefKind::Own);
  EXPECT_EQ(FormatVariableValue("s", own, &scalar, nullptr), "s = -7");
  EXPECT_EQ(FormatVariableValue("a", own, &ints, nullptr), "a[3] = 1 ,2 ,3");
  EXPECT_EQ(FormatVariableValue("d", own, &doubles, nullptr), "d[2][1] = 3. ,2.5");
  EXPECT_EQ(FormatVariableValue("t", own, &texts, nullptr), "t = \"say \\\"hi\\\"\\nnow\"");
  EXPECT_EQ(FormatVariableValue("u", own, &untyped, nullptr), "u = ");
  EXPECT_EQ(FormatVariableValue("o", own, &ownerless, nullptr), "o = ????");
  EXPECT_EQ(FormatVariableValue("n", own, nullptr, &part), "n = ???");
}

// The length is tested after an element has been added, so the element that crosses the limit is
// still shown in full before the cut mark.
TEST_F(DiagnosticsTest, LongListsStopOnceTheLineExceeds256Bytes) {
  TObj& part = Part("P");
  TValData v;
  v.owner = &part;
  std::vector<int32_t> ints(100);
  for (int32_t i = 0; i < 100; ++i) ints[static_cast<size_t>(i)] = i;
  SetInts(v, ints);
  // "a[100] = " and "0 ," .. "9 ," take 39 bytes, each later element 4: after 64 the line has 259.
  std::string expected = "a[100] = ";
  for (int32_t i = 0; i <= 64; ++i) expected += std::to_string(i) + " ,";
  // After element 63 the line has 255 bytes, which is within the limit, so 64 is added as well.
  // That makes 259, and the mark ",,," replaces the rest.
  expected += ",,,";
  EXPECT_EQ(FormatVariableValue("a", Flags(RefKind::Own), &v, nullptr), expected);
  // The limit holds for the whole line: a pending list behind a long one stops after its first element.
  v.queued = true;
  EXPECT_EQ(FormatVariableValue("a", Flags(RefKind::Own), &v, nullptr), expected + " (0 ,,,,)");

  // A list that ends before the limit gets no mark, even when its last element passes it.
  TValData texts;
  texts.owner = &part;
  texts.type = vtString;
  // The first text leaves the line at 248 bytes: 4 for "t = ", 242 with its quotes and 2 for the
  // separator. The second brings it to 260, but there is no further element to cut off.
  texts.texts = {std::string(240, 'x'), std::string(10, 'y')};
  EXPECT_EQ(FormatVariableValue("t", Flags(RefKind::Own), &texts, nullptr),
            "t = \"" + std::string(240, 'x') + "\" ,\"" + std::string(10, 'y') + "\"");
}

// The brackets show the elements as they will be once the queue is applied. An element with its
// mark set comes from the pending list, any other from the current one: marks {0, 1, 0} with
// pending {0, 9, 0} turn 1, 2, 3 into 1, 9, 3, and the unmarked zeros do not appear.
TEST_F(DiagnosticsTest, QueuedValuesShowTheirPendingElements) {
  TObj& part = Part("P");
  TValData v;
  v.owner = &part;
  SetInts(v, {1, 2, 3});
  v.queued = true;
  v.pendingInts = {0, 9, 0};
  v.pendingMarks = std::vector<uint8_t>{0, 1, 0};
  EXPECT_EQ(FormatVariableValue("q", Flags(RefKind::Own), &v, nullptr), "q[3] = 1 ,2 ,3 (1 ,9 ,3)");

  // Missing pending elements or marks fall back to the current ones.
  v.pendingInts = {5};
  // The marks now claim three pending elements but the list has one. Element 0 becomes 5, and the
  // other two show their current 2 and 3 because the list must not be read past its end.
  v.pendingMarks = std::vector<uint8_t>{1, 1, 1};
  EXPECT_EQ(FormatVariableValue("q", Flags(RefKind::Own), &v, nullptr), "q[3] = 1 ,2 ,3 (5 ,2 ,3)");
  // Without marks the pending 5 is ignored too, so both lists are the same.
  v.pendingMarks.reset();
  EXPECT_EQ(FormatVariableValue("q", Flags(RefKind::Own), &v, nullptr), "q[3] = 1 ,2 ,3 (1 ,2 ,3)");

  TValData d;
  d.owner = &part;
  d.type = vtDouble;
  d.doubles = {1};
  d.pendingDoubles = {4};
  d.pendingMarks = std::vector<uint8_t>{1};
  d.queued = true;
  EXPECT_EQ(FormatVariableValue("d", Flags(RefKind::Own), &d, nullptr), "d = 1. (4.)");
  TValData t;
  t.owner = &part;
  t.type = vtString;
  t.texts = {"a"};
  t.pendingTexts = {"b"};
  t.pendingMarks = std::vector<uint8_t>{1};
  t.queued = true;
  EXPECT_EQ(FormatVariableValue("t", Flags(RefKind::Own), &t, nullptr), "t = \"a\" (\"b\")");
}

// The same three values are printed from both ends: first through P's table, with names as P
// writes them, then as variables of their owners. The referrers in angle brackets belong to the
// second form.
TEST_F(DiagnosticsTest, ReferencedVariablesShowTheirOwnerAndNoReferrers) {
  TObj& p = Part("P");
  TObj& c = Part("C", &p);
  TObj& s = Part("S");
  Compile(c, "y = 1;");
  Compile(s, "w = 1;");
  Compile(*root, "z = 1;");
  Compile(p, "x = C@y + @@z + @S@w;");
  SetInts(Own(c, "y"), {1});
  SetInts(Own(*root, "z"), {2});
  SetInts(Own(s, "w"), {3});
  Lines lines;
  // P's own x has no reference value and is skipped, which leaves the three references in the
  // order of the script.
  for (const VariableEntry& e : p.scriptData.variables)
    if (e.refValue) lines.push_back(FormatVariableValue(e.name, e.code, e.refValue, nullptr));
  EXPECT_EQ(lines, (Lines{"C@y[1] = 1", "@@z[1] = 2", "@S@w[1] = 3"}));
  // The owners' own lines name who refers to them.
  EXPECT_EQ(FormatVariableValue("y", Flags(RefKind::Own), &Own(c, "y"), nullptr), "y[1] <@@> = 1");
  // Referrers are named as the owner sees them, so P has a different name in each line: @P for its
  // sibling S, plain P for its parent, the root, and @@ for its child C above.
  EXPECT_EQ(FormatVariableValue("w", Flags(RefKind::Own), &Own(s, "w"), nullptr), "w[1] <@P> = 3");
  EXPECT_EQ(FormatVariableValue("z", Flags(RefKind::Own), &Own(*root, "z"), nullptr), "z[1] <P> = 2");
}

// B assigns r without reading x and is there to show that a part that merely exists near P is not
// listed.
TEST_F(DiagnosticsTest, ReferrersAreParentThenSiblingsThenChildren) {
  TObj& p = Part("P");
  TObj& a = Part("A");
  TObj& b = Part("B");
  TObj& c1 = Part("C1", &p);
  TObj& c2 = Part("C2", &p);
  Compile(p, "x = 1;");
  Compile(*root, "r = P@x;");
  Compile(a, "r = @P@x;");
  Compile(b, "r = 2;");
  Compile(c1, "r = @@x;");
  Compile(c2, "r = @@x;");
  TValData& x = Own(p, "x");
  // Code 0 means a user variable, so the match is made by the value and a null value matches
  // nothing.
  EXPECT_EQ(GetReferrersText(p, 0, &x), "@@,@A,C1,C2");
  EXPECT_TRUE(RefersTo(p, 0, &x, a));
  EXPECT_FALSE(RefersTo(p, 0, &x, b));
  EXPECT_FALSE(RefersTo(p, 0, nullptr, a));
  // Without the parent's reference the first sibling opens the text.
  Compile(*root, "r = 1;");
  EXPECT_EQ(GetReferrersText(p, 0, &x), "@A,C1,C2");
}

// Adds connectors to the referrer list. Connectors of x are listed with their number, position and
// the variables at the other ends of their net, after any parts whose scripts refer to x.
class ConnectorTextTest : public DiagnosticsTest {
 protected:
  // P (x, linked to connectors 0 and 2; connector 1 linked to v) beside B (y) and D (u) whose
  // connectors join P's connector 0 in one net.
  void SetUp() override {
    p = &Part("P");
    TObj& b = Part("B");
    TObj& d = Part("D");
    Compile(*p, "x = 1; v = 2;");
    Compile(b, "y = 1;");
    Compile(d, "u = 1;");
    // Positions are printed without fraction and with the sign of y turned: (10.7, 5.2) becomes
    // (10,-5) and (-3.9, -4.5) becomes (-3,4). Positive and negative values are both used so that
    // cutting toward zero can be told from rounding down.
    Connector(*p, 10.7, 5.2, 0);
    Connector(*p, 1, 1, 2);
    Connector(*p, -3.9, -4.5, 0);
    TConnector& k = *p->connectors[0];
    // B and D are both joined to P's connector, not to each other, and the text lists them in the
    // order in which they are joined here.
    Join(k, Connector(b, 0, 0, 0));
    Join(k, Connector(d, 0, 0, 0));
    x = &Own(*p, "x");
    SetInts(*x, {1});
    x->firstConnector = 0;
  }
  // The vector holds pointers to the connectors, so a returned reference stays valid when later
  // connectors are added to the same part.
  static TConnector& Connector(TObj& owner, double lx, double ly, int32_t item) {
    owner.connectors.push_back(std::make_unique<TConnector>());
    TConnector& k = *owner.connectors.back();
    k.owner = &owner;
    k.localX = lx;
    k.localY = ly;
    k.valueIndex = item;
    return k;
  }
  // A link is entered on both sides, so the net can be followed from either connector.
  static void Join(TConnector& a, TConnector& b) {
    a.connections.push_back(&b);
    b.connections.push_back(&a);
  }
  TObj* p = nullptr;
  TValData* x = nullptr;
};

TEST_F(ConnectorTextTest, ConnectorsOfTheVariableListTheirNets) {
  // Connector 1 is left out because it is linked to v. Connector 2 belongs to x but is joined to
  // nothing, so just its position is shown.
  EXPECT_EQ(GetReferrersText(*p, 0, x), "(ｺﾈｸﾀ0(10,-5)@B@y,@D@u),(ｺﾈｸﾀ2(-3,4))");
  EXPECT_EQ(FormatVariableValue("x", Flags(RefKind::Own), x, nullptr),
            "x[1] <(ｺﾈｸﾀ0(10,-5)@B@y,@D@u),(ｺﾈｸﾀ2(-3,4))> = 1");
  // Counting starts at the value's first connector.
  x->firstConnector = 2;
  EXPECT_EQ(GetReferrersText(*p, 0, x), "(ｺﾈｸﾀ2(-3,4))");
  // The connector part follows the referring parts.
  Compile(Part("C", p), "r = @@x;");
  EXPECT_EQ(GetReferrersText(*p, 0, x), "C,(ｺﾈｸﾀ2(-3,4))");
}

// Making the text also repairs the value: a first connector outside the part's list is set to -1.
// P has connectors 0 to 2, so 3 is the first index past the end.
TEST_F(ConnectorTextTest, AFirstConnectorThatNamesNoConnectorIsForgotten) {
  for (int32_t stale : {3, 100, -2}) {
    x->firstConnector = stale;
    EXPECT_EQ(GetReferrersText(*p, 0, x), "") << stale;
    EXPECT_EQ(x->firstConnector, -1) << stale;
  }
  TObj& lone = Part("L");
  Compile(lone, "x = 1;");
  TValData& y = Own(lone, "x");
  SetInts(y, {1});
  y.firstConnector = 0;
  // A part without connectors makes even index 0 invalid. Formatting the line resets it in the
  // same way, and with no referrers left the angle brackets are omitted.
  EXPECT_EQ(FormatVariableValue("x", Flags(RefKind::Own), &y, nullptr), "x[1] = 1");
  EXPECT_EQ(y.firstConnector, -1);
}

struct SystemCase {
  const char* name;
  int32_t code;
  const char* expected;  // the line for "@" and the code's name "n", owner "Knob12"
};

// Runs one line per system variable code against a part whose fields hold distinguishable values,
// so a wrong field shows up in the text.
class SystemVariableLine : public DiagnosticsTest, public ::testing::WithParamInterface<SystemCase> {};

// The name "n" is just a label; the code selects what is read from the part. Floating fields print
// with a point and whole-number ones without: x gives 12.5 and pagePos 1., but width gives 40. The
// part's name ends in 12 for the case that prints the name's number.
TEST_P(SystemVariableLine, ShowsThePartsValue) {
  TObj& part = Part("Knob12");
  part.pagePos = 1;
  part.x = 12.5;
  part.y = -3;
  part.alpha = 200;
  part.angle = 0.5;
  part.scaleX = 2;
  part.width = 40;
  part.scaleY = 1.25;
  part.height = 30;
  part.text = "a\"b\nc";
  part.InsertPage(0, "Intro", -1);  // before the page the part was made with
  // Two insertions in front of the original page make three pages. Index 1 is then this one, whose
  // quotes must be escaped in the line.
  part.InsertPage(1, "Main \"one\"", -1);
  part.pageIndex = 1;
  part.editorPageChange = 1;
  EXPECT_EQ(FormatVariableValue("n", Flags(RefKind::OwnSystem, GetParam().code), nullptr, &part),
            GetParam().expected);
}

// Codes 29 and 30 test the border at which the closing label changes from system variable to part
// function; 36 and 43 lie above it and still carry the system variable label. Codes without a
// printable value end in " = ..." behind the usual equals sign.
INSTANTIATE_TEST_SUITE_P(Diagnostics, SystemVariableLine,
                         ::testing::Values(SystemCase{"PagePosition", 1, "@n = 1. (ｼｽﾃﾑ変数)"},
                                           SystemCase{"X", 2, "@n = 12.5 (ｼｽﾃﾑ変数)"},
                                           SystemCase{"Y", 3, "@n = -3. (ｼｽﾃﾑ変数)"},
                                           SystemCase{"Alpha", 4, "@n = 200 (ｼｽﾃﾑ変数)"},
                                           SystemCase{"Angle", 5, "@n = 0.5 (ｼｽﾃﾑ変数)"},
                                           SystemCase{"ScaleX", 6, "@n = 2. (ｼｽﾃﾑ変数)"},
                                           SystemCase{"Width", 7, "@n = 40 (ｼｽﾃﾑ変数)"},
                                           SystemCase{"ScaleY", 8, "@n = 1.25 (ｼｽﾃﾑ変数)"},
                                           SystemCase{"Height", 9, "@n = 30 (ｼｽﾃﾑ変数)"},
                                           SystemCase{"Text", 10, "@n = \"a\\\"b\\nc\" (ｼｽﾃﾑ変数)"},
                                           SystemCase{"PageCount", 11, "@n = 3 (ｼｽﾃﾑ変数)"},
                                           SystemCase{"RepetitionIndex", 12, "@n = ? (ｼｽﾃﾑ変数)"},
                                           SystemCase{"NameNumber", 13, "@n = 12 (ｼｽﾃﾑ変数)"},
                                           SystemCase{"DataOfAPartThatIsNoTable", 14, "@n =  (ｼｽﾃﾑ変数)"},
                                           SystemCase{"PageName", 15, "@n = \"Main \\\"one\\\"\" (ｼｽﾃﾑ変数)"},
                                           SystemCase{"OtherBelow30", 29, "@n =  = ... (ｼｽﾃﾑ変数)"},
                                           SystemCase{"PartFunctionFrom30", 30, "@n =  = ... (部品関数)"},
                                           SystemCase{"EditorPageChange", 36, "@n = 1 (ｼｽﾃﾑ変数)"},
                                           SystemCase{"Error", 43, "@n =  = ... (ｼｽﾃﾑ変数)"},
                                           SystemCase{"PartFunction", 53, "@n =  = ... (部品関数)"}),
                         [](const ::testing::TestParamInfo<SystemCase>& info) {
                           // The framework needs unique test names made of letters, digits or
                           // underscores, so the cases carry such names instead of using their
                           // code or text.
                           return std::string(info.param.name);
                         });

// The same part and field are printed under different reference kinds, and only the prefix
// changes: @, P@, @@ or @P@. It comes from the flags and the part's name, not from where the part
// stands in the tree.
TEST_F(DiagnosticsTest, SystemVariablesArePrefixedByHowTheyAreReached) {
  TObj& p = Part("P");
  TObj& c = Part("C", &p);
  p.x = 4;
  const int32_t x = CodeOf(SysVarCode::X);
  EXPECT_EQ(FormatVariableValue("x", Flags(RefKind::Own, x), nullptr, &p), "@x = 4. (ｼｽﾃﾑ変数)");
  EXPECT_EQ(FormatVariableValue("x", Flags(RefKind::Child, x), nullptr, &p), "P@x = 4. (ｼｽﾃﾑ変数)");
  EXPECT_EQ(FormatVariableValue("x", Flags(RefKind::Parent, x), nullptr, &p), "@@x = 4. (ｼｽﾃﾑ変数)");
  EXPECT_EQ(FormatVariableValue("x", Flags(RefKind::Sibling, x), nullptr, &p), "@P@x = 4. (ｼｽﾃﾑ変数)");
  // With no part there is nothing to read, and the name then appears without its "@".
  EXPECT_EQ(FormatVariableValue("x", Flags(RefKind::OwnSystem, x), nullptr, nullptr), "x = ???");
  // Only the part's own lines name who refers to the variable.
  Compile(c, "r = @@x;");
  EXPECT_EQ(FormatVariableValue("x", Flags(RefKind::OwnSystem, x), nullptr, &p), "@x <C> = 4. (ｼｽﾃﾑ変数)");
  EXPECT_EQ(FormatVariableValue("x", Flags(RefKind::Parent, x), nullptr, &p), "@@x = 4. (ｼｽﾃﾑ変数)");
}

// Cells and sizes are filed under the address of the part's kind data, so that data must be in
// place before either map is filled. The 4 behind the colon is the number of cells, and an empty
// cell still shows as a pair of quotes.
TEST_F(DiagnosticsTest, TableDataShowsItsSizeAndCells) {
  TObj& table = *TObj::CreateChild(*root, "T", kindTable, -1);
  table.kindData = std::make_unique<TableData>();
  services.tables.dataLines[table.kindData.get()] = {"1", "x\"y", "", "4"};
  services.tables.sizes[table.kindData.get()] = {2, 2};
  EXPECT_EQ(FormatVariableValue("d", Flags(RefKind::OwnSystem, CodeOf(SysVarCode::Data)), nullptr, &table),
            "@D[2][2]:4 = \"1\" ,\"x\\\"y\" ,\"\" ,\"4\" (ｼｽﾃﾑ変数)");

  std::vector<std::string> many(100, "abc");
  services.tables.dataLines[table.kindData.get()] = many;
  services.tables.sizes[table.kindData.get()] = {10, 10};
  // "@D[10][10]:100 = " is 17 bytes and each cell 7 more: the line passes 256 after the 35th.
  std::string expected = "@D[10][10]:100 = ";
  // After 34 cells the line has 255 bytes and may go on; the 35th makes it 262. The closing label
  // is added after the cut mark, so it survives the limit.
  for (int32_t i = 0; i < 35; ++i) expected += "\"abc\" ,";
  expected += ",,, (ｼｽﾃﾑ変数)";
  EXPECT_EQ(FormatVariableValue("d", Flags(RefKind::OwnSystem, CodeOf(SysVarCode::Data)), nullptr, &table),
            expected);
}

// --- Who refers to a part's system variable ---

TEST_F(DiagnosticsTest, ReferenceNamesComeFromParentThenSiblingsThenChildren) {
  // The references are added from the lowest rank to the highest, child, sibling, then parent, so
  // each new one must take over from the one found before. The made-up names tell which entry was
  // picked.
  TObj& p = Part("P");
  TObj& s = Part("S");
  TObj& c = Part("C", &p);
  TObj& other = Part("O");
  const int32_t x = CodeOf(SysVarCode::X);
  // The kind is Sibling for all of these entries, even those in the parent and the child: the
  // lookup must go by code and target part.
  auto refer = [&](TObj& from, const std::string& name, TObj* target, int32_t code) {
    from.scriptData.variables.push_back(Entry(name, Flags(RefKind::Sibling, code), nullptr, target));
  };
  refer(c, "fromChild", &p, x);
  EXPECT_EQ(FindReferrerName(p, x), "fromChild");
  // Two near misses come ahead of the right entry in S's table, one with another code and one with
  // another part, so a match on half the condition would return the wrong name.
  refer(s, "wrongCode", &p, CodeOf(SysVarCode::Y));
  refer(s, "wrongPart", &other, x);
  refer(s, "fromSibling", &p, x);
  EXPECT_EQ(GetReferenceName(p, x, s), "fromSibling");
  EXPECT_EQ(FindReferrerName(p, x), "fromSibling");
  refer(*root, "fromParent", &p, x);
  EXPECT_EQ(FindReferrerName(p, x), "fromParent");
  EXPECT_TRUE(RefersTo(p, x, nullptr, s));
  EXPECT_FALSE(RefersTo(p, x, nullptr, other));
  // Code 0 names no system variable.
  EXPECT_EQ(GetReferenceName(p, 0, s), "");
  EXPECT_EQ(FindReferrerName(p, CodeOf(SysVarCode::Text)), "");
  // The user variable is null and the code is set, so the parts are found through their system
  // variable entries, in the same order as for user variables.
  EXPECT_EQ(GetReferrersText(p, x, nullptr), "@@,@S,C");
}

// An index equal to the count and a negative one both lie outside the list and give an empty
// string without the blanks.
TEST(QuoteListItem, QuotesAnItemBetweenBlanks) {
  const TokenList tokens = {Token{"a", nullptr}, Token{"b c", nullptr}};
  EXPECT_EQ(QuoteListItem(tokens, 0), " \"a\" ");
  EXPECT_EQ(QuoteListItem(tokens, 1), " \"b c\" ");
  EXPECT_EQ(QuoteListItem(tokens, 2), "");
  EXPECT_EQ(QuoteListItem(tokens, -1), "");
}

// In player mode the statement source, the cause and the quoted item still work, while variable
// lines and referrer lookups return empty or false. C really refers to x, and the entry added by
// hand gives the name lookup something to find, so the empty answers can come from the mode alone.
TEST_F(DiagnosticsTest, ThePlayerHasTheTraceTextsButNoVariableTexts) {
  TObj& p = Part("P");
  TObj& c = Part("C", &p);
  Compile(p, "x = 1; y = x; z = 2;");
  Compile(c, "r = @@x + @@y;");
  TValData& x = Own(p, "x");
  SetInts(x, {1});
  // P has no connectors, so outside the player making the referrer text would reset this to -1.
  // That it is still 7 later shows that the player does not touch the value.
  x.firstConnector = 7;
  const int32_t code = CodeOf(SysVarCode::X);
  c.scriptData.variables.push_back(Entry("x", Flags(RefKind::Parent, code), nullptr, &p));
  ModeFlags().player = true;
  EXPECT_EQ(GetStatementSource(p, 0, true, ""), "(1) x = 1");
  EXPECT_EQ(GetExecutionCauseText(p, ExecOrigin{nullptr, &x}, ExecCause::VariableChanged),
            " << 変数 x による実行");
  EXPECT_EQ(QuoteListItem({Token{"a", nullptr}}, 0), " \"a\" ");
  EXPECT_EQ(FormatVariableValue("x", Flags(RefKind::Own), &x, nullptr), "");
  EXPECT_EQ(GetReferrersText(p, 0, &x), "");
  EXPECT_EQ(x.firstConnector, 7);
  EXPECT_FALSE(RefersTo(p, 0, &x, c));
  EXPECT_EQ(GetReferenceName(p, code, c), "");
  EXPECT_EQ(FindReferrerName(p, code), "");
  // The same lookup succeeds once the flag is cleared, which proves that the entry was there all
  // along.
  ModeFlags().player = false;
  EXPECT_EQ(FindReferrerName(p, code), "x");
}

}  // namespace
}  // namespace quillory::diagnostics_test

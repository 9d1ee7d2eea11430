// Scripts of older documents rewritten before their first compile: the three rewrites on tables of
// texts, the question about "+" once for a part and its descendants and again for each sibling, and
// fixture boards at each version where a rewrite starts or stops, opened and compiled for real.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/tests/Docfixture.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Scriptservices.h"
#include "script/Upgrade.h"
#include "script/tests/Scripttree.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::upgrade_test {
namespace {

struct TextCase {
  const char* name;
  std::string source;
  std::string expected;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.source; }
std::string TextCaseName(const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; }

// ---- old names of system variables ----

class RenameTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RenameTest, OldNamesBecomeTodays) {
  const TextCase& c = GetParam();
  EXPECT_EQ(RenameOldSystemVariables(c.source), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RenameTest,
    ::testing::Values(
        TextCase{"InsideExpressions", "@POSX=@POSY+1", "@X=@Y+1"},
        TextCase{"InsideLongerNames", "@TEXTCOLOR = 1", "@TCOLOR = 1"},
        TextCase{"AnyLetterCase", "@pageno = @TextColor", "@P = @TColor"},
        TextCase{"EveryRow", "@PAGENO @POSX @POSY @MAGX @MAGY @DRAWRATE @ANGLE @TEXT",
                 "@P @X @Y @MX @MY @R @A @T"},
        // Today's names: rewriting them would turn them into names the language does not know.
        TextCase{"WidthAndHeightStay", "@WIDTH = @height + @Width", "@WIDTH = @height + @Width"},
        TextCase{"InStringsAndComments", "s = \"@posx\" // @angle\r\n/* @MAGY */",
                 "s = \"@X\" // @A\r\n/* @MY */"},
        TextCase{"PartQualified", "Ball@POSX = Ball@magx", "Ball@X = Ball@MX"},
        TextCase{"JapaneseBefore", "表示 = \"日本語\" + 位置@DRAWRATE", "表示 = \"日本語\" + 位置@R"},
        // A rewritten name followed by the rest can spell another old name; that one goes too.
        TextCase{"RewriteSpellsAnotherOldName", "@TEXTEXT;@PAGENOOSX;@pagenoagenoosy", "@T;@X;@Y"},
        TextCase{"NothingOld", "@@pos @ @P @x @posz", "@@pos @ @P @x @posz"},
        TextCase{"AtTheEnd", "x = @ANGL", "x = @ANGL"}, TextCase{"Empty", "", ""},
        TextCase{"BytesThatAreNoUtf8Kept", "\xff@POSX\xfe\x80", "\xff@X\xfe\x80"}),
    TextCaseName);

// ---- GET and ":=" ----

class OperatorTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(OperatorTest, OldOperatorsBecomeTodays) {
  const TextCase& c = GetParam();
  EXPECT_EQ(ReplaceOldOperators(c.source), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, OperatorTest,
    ::testing::Values(TextCase{"GetAsWord", "x = get y", "x = # y"},
                      // The letter before its GET is no delimiter.
                      TextCase{"GetInsideNameStays", "target = GET(a)", "target = #(a)"},
                      TextCase{"AtStartAndEnd", "GET x;y = get", "# x;y = #"},
                      TextCase{"GetxAtEndStays", "y = GETX", "y = GETX"}, TextCase{"GetAlone", "Get", "#"},
                      TextCase{"LineBreakAndTabAreNoDelimiters", "y =\nget\tx;\tGET", "y =\nget\tx;\tGET"},
                      TextCase{"EveryDelimiterEndsTheWord", "(get)[GET]{get}\"get\"+get-get*get,get",
                               "(#)[#]{#}\"#\"+#-#*#,#"},
                      TextCase{"GetTwiceTogetherStays", "GETGET getget", "GETGET getget"},
                      TextCase{"JapaneseAround", "値 = get 量; 値get = 1", "値 = # 量; 値get = 1"},
                      TextCase{"ColonEquals", "a := 3", "a #= 3"},
                      TextCase{"ColonEqualsWithoutWordTest", "a:=b::=c:=", "a#=b:#=c#="},
                      TextCase{"GetBetweenColonAndEquals", ":GET= get:=1", ":#= ##=1"},
                      TextCase{"ColonAloneStays", "x ? a : b; c[1:2]", "x ? a : b; c[1:2]"},
                      TextCase{"Empty", "", ""}),
    TextCaseName);

// ---- "+" next to a string constant becomes "!!", and the question ----

// A board "Board" with children "A" (which holds "C") and "B", each with its script; the answers the
// user gives, in order.
struct ConcatCase {
  const char* name;
  std::vector<std::string> scripts;  // Board, A, C, B
  std::vector<int> answers;
  bool ask;
  std::vector<std::string> expected;  // Board, A, C, B
  int questions;
  int32_t result;
};
void PrintTo(const ConcatCase& c, std::ostream* os) { *os << c.name; }

class ConcatTest : public ::testing::TestWithParam<ConcatCase> {
 protected:
  ConcatTest() : previous_(ScriptReportSlot::Install(&reports)) {
    a = TObj::CreateChild(*root, "A", kindControl, -1);
    c = TObj::CreateChild(*a, "C", kindControl, -1);
    b = TObj::CreateChild(*root, "B", kindControl, -1);
  }
  ~ConcatTest() override { ScriptReportSlot::Install(previous_); }

  std::vector<TObj*> Parts() { return {root.get(), a, c, b}; }

  testing::RecordingUiHost ui;
  testing::RecordingServices services;
  CompilerReports reports;  // records compile errors into the board's list
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);
  TObj* a = nullptr;
  TObj* b = nullptr;
  TObj* c = nullptr;

 private:
  ScriptReports* previous_;
};

constexpr int kYes = platform::mrYes;
constexpr int kNo = platform::mrNo;

TEST_P(ConcatTest, PlusNextToAStringBecomesTheJoinOperator) {
  const ConcatCase& k = GetParam();
  for (size_t i = 0; i < 4; ++i) Parts()[i]->scriptData.script = k.scripts[i];
  ui.answers.assign(k.answers.begin(), k.answers.end());

  EXPECT_EQ(ConvertOldStringConcat(*root, k.ask), k.result);

  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Parts()[i]->scriptData.script, k.expected[i]) << Parts()[i]->name;
  ASSERT_EQ(static_cast<int>(ui.boxes.size()), k.questions);
  for (const auto& box : ui.boxes) {
    EXPECT_EQ(box.buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(box.text,
              "Board 部品の古いバージョンの関係式において\r"
              "文字列定数の文字列加算に＋の演算子が使われている可能性があります。\r"
              "+をカットした現バージョンの文字列加算の式に変換しますか？");
  }
  // The compile that follows reports what is wrong with a script; the rewrite reports nothing.
  EXPECT_TRUE(root->scriptRegistry.empty());
}

const std::string kAB = R"(s = "a" + "b")";
const std::string kABCut = R"(s = "a" !! "b")";
const std::string kNum = "n = 1 + 2";

INSTANTIATE_TEST_SUITE_P(
    Trees, ConcatTest,
    ::testing::Values(
        // Without asking: every "+" with a string constant on either side, and no other.
        ConcatCase{"StringOnEitherSide",
                   {R"(s = "a" + n + "b")", R"(t = 1 + "個" + 2)", R"(u = "x"+"y"+"z")", kNum},
                   {},
                   false,
                   {R"(s = "a" !! n !! "b")", R"(t = 1 !! "個" !! 2)", R"(u = "x"!!"y"!!"z")", kNum},
                   0,
                   1},
        ConcatCase{"OtherPlusesStay",
                   {R"(s += "a"; t = "a" * +"b")", R"(u = "a+b")", R"(v = (1) + ("b"))", ""},
                   {},
                   false,
                   {R"(s += "a"; t = "a" * +"b")", R"(u = "a+b")", R"(v = (1) + ("b"))", ""},
                   0,
                   1},
        // The first and the last token are never looked at.
        ConcatCase{"FirstAndLastToken",
                   {R"(+"a")", R"("a"+)", R"(+ "a" +)", "+"},
                   {},
                   false,
                   {R"(+"a")", R"("a"+)", R"(+ "a" +)", "+"},
                   0,
                   1},
        ConcatCase{"CommentsAndJapaneseBefore",
                   {"/* 古い + \"式\" */ 表示 = \"日本\" // 注\r\n + \"語\"", "", "", ""},
                   {},
                   false,
                   {"/* 古い + \"式\" */ 表示 = \"日本\" // 注\r\n !! \"語\"", "", "", ""},
                   0,
                   1},
        // A string without its closing quote still counts; the compile reports it later.
        ConcatCase{"UnclosedString",
                   {R"(s = 1 + "abc)", "", "", ""},
                   {},
                   false,
                   {R"(s = 1 !! "abc)", "", "", ""},
                   0,
                   1},
        // Asked once for the board; the answer stands for its descendants.
        ConcatCase{"BoardAndDescendantsAskedOnce",
                   {kAB, "", kAB, kAB},
                   {kYes},
                   true,
                   {kABCut, "", kABCut, kABCut},
                   1,
                   1},
        ConcatCase{"NoChangesNothing", {kAB, kAB, kAB, kAB}, {kNo}, true, {kAB, kAB, kAB, kAB}, 1, -1},
        ConcatCase{"TwoPlusesOneQuestion",
                   {R"(s = "a" + "b" + "c")", "", "", ""},
                   {kYes},
                   true,
                   {R"(s = "a" !! "b" !! "c")", "", "", ""},
                   1,
                   1},
        // Siblings under a board without any: each is asked; A's answer stands for its child C.
        ConcatCase{"SiblingsAskedEach",
                   {kNum, kAB, kAB, kAB},
                   {kYes, kYes},
                   true,
                   {kNum, kABCut, kABCut, kABCut},
                   2,
                   1},
        ConcatCase{"ChildAskedWhenItsParentHadNone",
                   {"", "", kAB, kAB},
                   {kYes, kYes},
                   true,
                   {"", "", kABCut, kABCut},
                   2,
                   1},
        // A later No keeps what an earlier Yes cut and ends the walk.
        ConcatCase{
            "NoForTheSecondSibling", {"", kAB, "", kAB}, {kYes, kNo}, true, {"", kABCut, "", kAB}, 2, -1},
        ConcatCase{"NothingToCutNoQuestion",
                   {kNum, "s = \"a\"", "", "x = \"+\""},
                   {},
                   true,
                   {kNum, "s = \"a\"", "", "x = \"+\""},
                   0,
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the tree operations ----

TEST(UpgradeTreeTest, RenamesAndOperatorsReachEveryDescendant) {
  testing::RecordingServices services;
  auto root = TObj::CreateRoot("Board", kindControl);
  TObj* a = TObj::CreateChild(*root, "A", kindControl, -1);
  TObj* c = TObj::CreateChild(*a, "C", kindControl, -1);
  TObj* b = TObj::CreateChild(*root, "B", kindControl, -1);
  root->scriptData.script = "@POSX = get a";
  c->scriptData.script = "@pageno := 1";
  b->scriptData.script = "@Angle = 2";

  ConvertOldSystemVariableNames(*root);
  EXPECT_EQ(root->scriptData.script, "@X = get a");
  EXPECT_EQ(c->scriptData.script, "@P := 1");
  EXPECT_EQ(b->scriptData.script, "@A = 2");
  EXPECT_EQ(a->scriptData.script, "");

  ConvertOldOperators(*root);
  EXPECT_EQ(root->scriptData.script, "@X = # a");
  EXPECT_EQ(c->scriptData.script, "@P #= 1");
}

// ---- fixture boards at the version boundaries ----

std::string Fixture(const std::string& name) { return std::string(QUILLORY_FIXTURES) + "/documents/" + name; }

// The fixtures' scripts (make_upgrades.py) and what each rewrite makes of them.
const std::string kBoardOld = "色 = \"赤\"; @POSX = @posy + 1; n = get m; m = 2; k := 3";
const std::string kBoardOperators = "色 = \"赤\"; @POSX = @posy + 1; n = # m; m = 2; k #= 3";
const std::string kBoardAll = "色 = \"赤\"; @X = @Y + 1; n = # m; m = 2; k #= 3";
const std::string kKidOld = R"(t = "x" + "y")";
const std::string kKidCut = R"(t = "x" !! "y")";
const std::string kSubOld = R"(w = 1 + "個")";
const std::string kSubCut = R"(w = 1 !! "個")";
const std::string kPalOld = R"(u = "前" + getx; getx = 5)";
const std::string kPalCut = R"(u = "前" !! getx; getx = 5)";

struct BoundaryCase {
  const char* file;
  std::vector<int> answers;
  std::vector<std::string> expected;  // Board, Kid, Sub, Pal
  int questions;
};
void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.file; }

// Documents opened with the real compiler and interpreter installed.
class UpgradeOpenBase : public testing::DocTest {
 protected:
  UpgradeOpenBase() {
    TheCompileState() = CompileState();
    InstallExecDM(&interp);
  }
  ~UpgradeOpenBase() override {
    InstallExecDM(nullptr);
    TheCompileState() = CompileState();
  }

  std::unique_ptr<TObj> Open(const std::string& name) {
    std::filesystem::copy_file(Fixture(name), dir / name);
    return TObj::OpenDocument(dir / name);
  }

  ScriptLanguageServices script;
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot{&script};
  TExecDM interp;
  testing::ScriptTreeReports reports{interp};
};

class UpgradeOpenTest : public UpgradeOpenBase, public ::testing::WithParamInterface<BoundaryCase> {};
class UpgradeRunTest : public UpgradeOpenBase {};

TEST_P(UpgradeOpenTest, ScriptsAreRewrittenByVersionBeforeTheyCompile) {
  const BoundaryCase& k = GetParam();
  ui.answers.assign(k.answers.begin(), k.answers.end());
  auto board = Open(k.file);
  ASSERT_NE(board->kind, kindShell);
  TObj* kid = board->FindChild("Kid");
  TObj* pal = board->FindChild("Pal");
  ASSERT_TRUE(kid && pal && kid->FindChild("Sub"));
  const std::vector<TObj*> parts = {board.get(), kid, kid->FindChild("Sub"), pal};
  for (size_t i = 0; i < parts.size(); ++i)
    EXPECT_EQ(parts[i]->scriptData.script, k.expected[i]) << parts[i]->name;
  EXPECT_EQ(static_cast<int>(ui.boxes.size()), k.questions);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, UpgradeOpenTest,
    ::testing::Values(
        // Kid's answer stands for Sub; Pal, its sibling, is asked again.
        BoundaryCase{"upgrade0200.bhn", {kYes, kYes}, {kBoardAll, kKidCut, kSubCut, kPalCut}, 2},
        BoundaryCase{"upgrade0201.bhn", {kYes, kYes}, {kBoardOperators, kKidCut, kSubCut, kPalCut}, 2},
        BoundaryCase{"upgrade0609.bhn", {kYes, kNo}, {kBoardOperators, kKidCut, kSubCut, kPalOld}, 2},
        BoundaryCase{"upgrade0610.bhn", {kNo}, {kBoardOld, kKidOld, kSubOld, kPalOld}, 1},
        BoundaryCase{"upgrade0611.bhn", {kYes}, {kBoardOld, kKidOld, kSubOld, kPalOld}, 0},
        BoundaryCase{"upgrade0969.bhn", {}, {kBoardOld, kKidOld, kSubOld, kPalOld}, 0},
        BoundaryCase{"upgrade0970.bhn", {}, {kBoardOld, kKidOld, kSubOld, kPalOld}, 0}),
    [](const auto& info) { return std::string(info.param.file).substr(0, 11); });

// Rewritten, the oldest board compiles without errors and runs: "!!" joins where "+" joined the texts
// (a blank in its place would leave two operands in a row, which does not compile).
TEST_F(UpgradeRunTest, RewrittenBoardCompilesAndRuns) {
  ui.answers = {kYes, kYes};
  auto board = Open("upgrade0200.bhn");
  ASSERT_NE(board->kind, kindShell);
  std::vector<std::string> errors;
  for (const auto& [text, part] : board->scriptRegistry) errors.push_back(text);
  EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
  EXPECT_EQ(testing::ScriptTree::Elements(*board->FindChild("Kid"), "t"), "xy");
  EXPECT_EQ(testing::ScriptTree::Elements(*board->FindChild("Kid")->FindChild("Sub"), "w"), "1個");
  EXPECT_EQ(testing::ScriptTree::Elements(*board, "m"), "2");
}

}  // namespace
}  // namespace quillory::upgrade_test

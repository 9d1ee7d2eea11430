/*
 * Feeds short script texts to Tokenize and compares the tokens, their positions and the recorded
 * reports with expected values. Render flattens a token list into one line, so a table row needs
 * just the source text and that line, while ExpectSharedEntries checks by address which vocabulary
 * entry a token points to. Rows grouped by rule family go through one parameterised test that
 * lexes each text twice, with and without positions. Separate tests cover the choice between given
 * text and the part's own script, appending to a filled list, and strings left open. Where reports
 * are checked, a recorder is created before the first Tokenize call and stays alive during it.
 */
#include "script/Lexer.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "tests/fakes/RecordingScriptReports.h"

namespace quillory::lexer_test {
namespace {

// Tokens as "text/kind/position", separated by blanks; a token whose table entry has a text other than
// its own shows that entry's text in brackets ("IF/51(if)/1").
std::string Render(const TokenList& tokens, const std::vector<int32_t>& positions) {
  const TProgF& vocab = TheProgF();
  std::string out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TokenInfo& info = *tokens[i].info;
    // The test is on out rather than on the token text, because an empty string constant still
    // renders as "/12/3" and the token after it needs its blank.
    if (!out.empty()) out += ' ';
    // The kind is printed as its number, so the expected lines pin the numeric values of the
    // enumeration; renumbering the kinds means rewriting the rows.
    out += tokens[i].text + "/" + std::to_string(static_cast<int>(info.kind));
    const std::string& entryText = vocab.TextOf(info);
    // For "sin\r\n(x)" the token keeps the spelling "sin" while its entry says "Sin", which gives
    // "sin/5(Sin)/1". An entry without text adds no brackets.
    if (!entryText.empty() && entryText != tokens[i].text) out += "(" + entryText + ")";
    // A position list shorter than the token list shows up as "?" in the comparison instead of an
    // access past its end.
    out += "/" + (i < positions.size() ? std::to_string(positions[i]) : std::string("?"));
  }
  return out;
}

// Every token carries the first table entry of its text, or the kind's own entry for text-less ones,
// except the overloads "+" and "-", whose entry the lexer chooses.
void ExpectSharedEntries(const TokenList& tokens) {
  const TProgF& vocab = TheProgF();
  for (const Token& token : tokens) {
    const TokenInfo& info = *token.info;
    const std::string& entryText = vocab.TextOf(info);
    if (entryText.empty()) {
      // Addresses are compared, not contents: an equal copy of the entry would fail here.
      EXPECT_EQ(&info, &vocab.EntryOf(info.kind)) << token.text;
    } else if (entryText != "+" && entryText != "-") {
      // The lookup uses the entry's text, not the token's, so "IF" is checked against the entry
      // found for "if". The signs are left out because each has two kinds, such as 26 and 31 for
      // "+", and one lookup by text can return just one of them.
      EXPECT_EQ(&info, vocab.FindToken(entryText)) << token.text;
    }
  }
}

// One source text with its expected rendering; the name appears in the failure trace alone, so it
// need not be unique across families.
struct LexRow {
  const char* name;
  // Must not be empty, since Tokenize would then read the part's own script; a row about blanks
  // therefore holds real blanks.
  std::string text;
  std::string tokens;
};

// The rows of one rule family run in one test; a failing row names itself.
struct LexFamily {
  // Becomes the suffix of the generated test name, so it has to be unique in the suite and made of
  // letters, digits or underscores.
  const char* name;
  std::vector<LexRow> rows;
};

// GoogleTest finds this overload by argument lookup and prints the family name instead of a dump
// of the object's bytes.
void PrintTo(const LexFamily& family, std::ostream* os) { *os << family.name; }

class LexerCases : public ::testing::TestWithParam<LexFamily> {};

// Each row is lexed twice: the first run checks rendering, returned length and shared entries, the
// second checks that leaving out the positions changes neither texts nor entries. The recorder is
// examined once at the end, so a report from any row fails the whole family.
TEST_P(LexerCases, TokensEntriesAndPositions) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  for (const LexRow& row : GetParam().rows) {
    SCOPED_TRACE(row.name);
    // Both lists are created anew for each row, because Tokenize appends to what it is given.
    TokenList tokens;
    std::vector<int32_t> positions;
    const int32_t length = Tokenize(*part, tokens, &positions, row.text);
    EXPECT_EQ(Render(tokens, positions), row.tokens);
    // The length counts bytes and includes the three blanks put after the text: "a==b" gives 4 + 3
    // = 7. Positions are byte based too, so two Japanese characters of three bytes and a blank put
    // the next token at 8.
    EXPECT_EQ(length, static_cast<int32_t>(row.text.size() + 3));
    ExpectSharedEntries(tokens);

    // Without positions the tokens are the same.
    TokenList alone;
    Tokenize(*part, alone, nullptr, row.text);
    // Ends the test on a mismatch, which keeps the indexing below within both lists.
    ASSERT_EQ(alone.size(), tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
      EXPECT_EQ(alone[i].text, tokens[i].text);
      // Compares pointers, so both runs must choose the very same entry, including the unary or
      // binary one for a sign.
      EXPECT_EQ(alone[i].info, tokens[i].info);
    }
  }
  EXPECT_TRUE(reports.lines.empty());
}

// Several rows depend on what surrounds a token. A sign is binary after a name, a number, a string
// or a closing bracket, and unary at the start or after an operator. A colon directly inside
// square brackets is a range (49) unless it answers a question mark of the same level (54). A
// missing range bound becomes an empty string token at the colon's own position: "x[:]" yields
// "/12/3 :/49/3 /12/3". In "x[::]" one empty string serves as upper bound of the first range and
// lower bound of the second.
INSTANTIATE_TEST_SUITE_P(
    Rules, LexerCases,
    ::testing::Values(
        LexFamily{"Blanks",
                  {LexRow{"BlanksOnly", " \t\r\n ", ""},
                   LexRow{"ControlBytesSeparate", "a\tb\001c", "a/2/1 b/2/3 c/2/5"}}},
        LexFamily{
            "Operators",
            {LexRow{"NamesJoinedByEquality", "a==b", "a/2/1 ==/42/2 b/2/4"},
             LexRow{"EqualsWithBlankStayTwo", "a= =b", "a/2/1 =/24/2 =/24/4 b/2/5"},
             LexRow{"CharacterAndEquals", "== != >= <= += -= *= /= &= ^= |= %= #=",
                    "==/42/1 !=/43/4 >=/46/7 <=/47/10 +=/25/13 -=/25/16 *=/25/19 /=/25/22 &=/25/25 ^=/25/28 "
                    "|=/25/31 %=/25/34 #=/24/37"},
             LexRow{"DoubledCharacters", "!! && || ?? << >>",
                    "!!/32/1 &&/37/4 ||/38/7 ?\?/30/10 <</40/13 >>/41/16"},
             LexRow{"ThreeCharacterAssignments", "<<= >>= =+= =-= =*= =/= =&= =^= =|= =%=",
                    "<<=/25/1 >>=/25/5 =+=/25/9 =-=/25/13 =*=/25/17 =/=/25/21 =&=/25/25 =^=/25/29 =|=/25/33 "
                    "=%=/25/37"},
             LexRow{"CompoundFormWrittenTogether", "a=+=1", "a/2/1 =+=/25/2 1/10/5"},
             LexRow{"EqualsThenUnaryPlus", "a=+1", "a/2/1 =/24/2 +/26/3 1/10/4"},
             LexRow{
                 "SplitsWhatNoRuleJoins", "a===b<<<c!==d&&=e=<=f=#=g",
                 "a/2/1 ==/42/2 =/24/4 b/2/5 <</40/6 </45/8 c/2/9 !=/43/10 =/24/12 d/2/13 &&/37/14 =/24/16 "
                 "e/2/17 =/24/18 <=/47/19 f/2/21 =/24/22 #=/24/23 g/2/25"},
             LexRow{"PlusesNeverJoin", "a+++b", "a/2/1 +/31/2 +/26/3 +/26/4 b/2/5"},
             LexRow{"QuestionMarksOutsideBrackets", "a??b?c:d",
                    "a/2/1 ?\?/30/2 b/2/4 ?/52/5 c/2/6 :/54/7 d/2/8"}}},
        LexFamily{"Signs",
                  {LexRow{"SignsByWhatPrecedes", "-1-a-(b)-x[1]-\"s\"-2.5*-c",
                          "-/27/1 1/10/2 -/33/3 a/2/4 -/33/5 (/18/6 b/2/7 )/19/8 -/33/9 x/2/10 [/20/11 "
                          "1/10/12 ]/21/13 "
                          "-/33/14 s/12/15 -/33/18 2.5/11/19 */34/22 -/27/23 c/2/24"},
                   LexRow{"SignsAfterOpenersAndOperators", "[+a]=(+b)",
                          "[/20/1 +/26/2 a/2/3 ]/21/4 =/24/5 (/18/6 +/26/7 b/2/8 )/19/9"}}},
        LexFamily{"Numbers",
                  {LexRow{"ExponentJoinsSignedPower", "1.5e+3 2E-10 .5e-2 1e+5abc",
                          "1.5e+3/11/1 2E-10/11/8 .5e-2/11/14 1e+5abc/11/20"},
                   LexRow{"ExponentNeedsDigitAfterSign", "1e+x", "1e/11/1 +/31/3 x/2/4"},
                   LexRow{"HexadecimalNeverTakesExponent", "0x1e+5", "0x1e/10/1 +/31/5 5/10/6"},
                   LexRow{"NameEndingInEIsNoNumber", "x1e+5", "x1e/2/1 +/31/4 5/10/5"},
                   LexRow{"HexadecimalIntegers", "0x1F 0X10", "0x1F/10/1 0X10/10/6"},
                   LexRow{"IntegersUpToTheLimit", "2147483647 2147483648 99999999999",
                          "2147483647/10/1 2147483648/11/12 99999999999/11/23"},
                   LexRow{"FloatsByPointOrExponent", "1.5 1e5 7.", "1.5/11/1 1e5/11/5 7./11/9"},
                   LexRow{"DigitWordWithAtIsAName", "3@p", "3@p/2/1"}}},
        LexFamily{"Strings",
                  {LexRow{"StringEscapes", R"("a\nb\rc\td\"e\\f\qg")", "a\nb\rc\td\"e\\fqg/12/1"},
                   LexRow{"HexadecimalEscapes", R"(x="\x41\x4a\xZZ\x4G!")", "x/2/1 =/24/2 AJ!/12/3"},
                   LexRow{"HexadecimalEscapeKeepsItsByte", R"("\xff\xE3")", "\xff\xe3/12/1"},
                   LexRow{"EmptyString", R"(a="")", "a/2/1 =/24/2 /12/3"},
                   LexRow{"StringHoldsDelimitersAndComments", R"("a /* b */ // c")", "a /* b */ // c/12/1"}}},
        LexFamily{"Comments",
                  {LexRow{"NestedBlockComments", "a /* b /* c */ d */ e", "a/2/1 e/2/21"},
                   LexRow{"MarksShareTheirMiddleStar", "a /* x /*/ y */ c", "a/2/1 c/2/17"},
                   LexRow{"OpeningMarkIsNoClosingOne", "a /*/ b */ c", "a/2/1 c/2/12"},
                   LexRow{"UnclosedBlockCommentSwallowsTheRest", "a /* b", "a/2/1"},
                   LexRow{"LineCommentEndsAtLineFeed", "a // b c\nd", "a/2/1 d/2/10"},
                   LexRow{"LineCommentAtTheEnd", "a//b", "a/2/1"},
                   LexRow{"DivideIsNoComment", "a/b/=c", "a/2/1 //35/2 b/2/3 /=/25/4 c/2/6"}}},
        LexFamily{
            "Colons",
            {LexRow{"ColonAnsweringQuestion", "a?b:c", "a/2/1 ?/52/2 b/2/3 :/54/4 c/2/5"},
             LexRow{"RangeColonInBrackets", "x[1:2]", "x/2/1 [/20/2 1/10/3 :/49/4 2/10/5 ]/21/6"},
             LexRow{"ColonInParenthesesIsPlain", "f(a:b)", "f/4/1 (/18/2 a/2/3 :/54/4 b/2/5 )/19/6"},
             LexRow{"ColonInParenthesesInBrackets", "x[(1:2)]",
                    "x/2/1 [/20/2 (/18/3 1/10/4 :/54/5 2/10/6 )/19/7 ]/21/8"},
             LexRow{"ColonAnsweringQuestionInBrackets", "x[a?b:c]",
                    "x/2/1 [/20/2 a/2/3 ?/52/4 b/2/5 :/54/6 c/2/7 ]/21/8"},
             LexRow{"QuestionsCountPerLevel", "a?x[1:2]:c",
                    "a/2/1 ?/52/2 x/2/3 [/20/4 1/10/5 :/49/6 2/10/7 ]/21/8 :/54/9 c/2/10"},
             LexRow{"ColonAfterClosedBracket", "x[1]:2", "x/2/1 [/20/2 1/10/3 ]/21/4 :/54/5 2/10/6"},
             LexRow{"ClosersNeverLeaveTheOutermostLevel", ")a?b:c", ")/19/1 a/2/2 ?/52/3 b/2/4 :/54/5 c/2/6"},
             LexRow{"OpenLowerBound", "x[:2]", "x/2/1 [/20/2 /12/3 :/49/3 2/10/4 ]/21/5"},
             LexRow{"OpenUpperBound", "x[1:]", "x/2/1 [/20/2 1/10/3 :/49/4 /12/4 ]/21/5"},
             LexRow{"BothBoundsOpen", "x[:]", "x/2/1 [/20/2 /12/3 :/49/3 /12/3 ]/21/4"},
             LexRow{"TwoRangesShareAnEmptyString", "x[::]",
                    "x/2/1 [/20/2 /12/3 :/49/3 /12/3 :/49/4 /12/4 ]/21/5"},
             LexRow{
                 "UpperBoundsThatNeedNoString", "x[:-1] y[1:#z] w[a:(b)] v[1:!c] u[1:Sin(d)]",
                 "x/2/1 [/20/2 /12/3 :/49/3 -/27/4 1/10/5 ]/21/6 y/2/8 [/20/9 1/10/10 :/49/11 #/48/12 z/2/13 "
                 "]/21/14 w/2/16 [/20/17 a/2/18 :/49/19 (/18/20 b/2/21 )/19/22 ]/21/23 v/2/25 [/20/26 "
                 "1/10/27 "
                 ":/49/28 !/28/29 c/2/30 ]/21/31 u/2/33 [/20/34 1/10/35 :/49/36 Sin/5/37 (/18/40 d/2/41 "
                 ")/19/42 "
                 "]/21/43"},
             LexRow{"LowerBoundsThatNeedNoString", "x[\"a\":1] y[f(1):2] z[w[1]:2]",
                    "x/2/1 [/20/2 a/12/3 :/49/6 1/10/7 ]/21/8 y/2/10 [/20/11 f/4/12 (/18/13 1/10/14 )/19/15 "
                    ":/49/16 2/10/17 ]/21/18 z/2/20 [/20/21 w/2/22 [/20/23 1/10/24 ]/21/25 :/49/26 2/10/27 "
                    "]/21/28"},
             LexRow{"RangeColonAtTheEnd", "[1:", "[/20/1 1/10/2 :/49/3 /12/3"}}},
        LexFamily{"QuestionSwap",
                  {LexRow{"ThreeQuestionMarks", "a???b", "a/2/1 ?/52/4 ?\?/30/2 b/2/5"},
                   LexRow{"FourQuestionMarks", "a????b", "a/2/1 ?\?/30/2 ?\?/30/4 b/2/6"}}},
        LexFamily{
            "BuiltIns",
            {LexRow{"BuiltInBeforeParenthesis", "Sin (x)", "Sin/5/1 (/18/5 x/2/6 )/19/7"},
             LexRow{"BuiltInAcrossLineBreak", "sin\r\n(x)", "sin/5(Sin)/1 (/18/6 x/2/7 )/19/8"},
             LexRow{"BuiltInAloneIsAName", "Sin+1", "Sin/2/1 +/31/4 1/10/5"},
             LexRow{"BuiltInBeforeCommentIsAName", "Sin/**/(x)", "Sin/4/1 (/18/8 x/2/9 )/19/10"},
             LexRow{"BuiltInBeforeBracketIsAName", "Sin[1]", "Sin/2/1 [/20/4 1/10/5 ]/21/6"},
             LexRow{"AtFunctionAndAtName", "@(1) @+1", "@/5/1 (/18/2 1/10/3 )/19/4 @/2/6 +/31/7 1/10/8"},
             LexRow{"UserFunctionCall", "f(1)+g (2)",
                    "f/4/1 (/18/2 1/10/3 )/19/4 +/31/5 g/4/6 (/18/8 2/10/9 )/19/10"},
             LexRow{"KeywordsIgnoreCase", "IF(a)Int b;ELSE",
                    "IF/51(if)/1 (/18/3 a/2/4 )/19/5 Int/13(int)/6 b/2/10 ;/17/11 ELSE/53(else)/12"}}},
        LexFamily{
            "PartFunctions",
            {LexRow{"PartFunctionAlone", "@Run(1)", "@Run/6/1 (/18/5 1/10/6 )/19/7"},
             LexRow{"PartFunctionNotCalledIsAName", "@Run;", "@Run/2/1 ;/17/5"},
             LexRow{"SignsLeaveAFunctionAsItIs", "@Run+1", "@Run/6/1 +/26/5 1/10/6"},
             LexRow{"PartFunctionBeforeBracketIsAnArrayName", "@Run[1]", "@Run/3/1 [/20/5 1/10/6 ]/21/7"},
             LexRow{"PartNameThenFunction", "P@run(1)", "P@run/6(@Run)/1 (/18/6 1/10/7 )/19/8"},
             LexRow{"AtPartNameThenFunction", "@P@Run(1) @@Set(1,2)",
                    "@P@Run/6(@Run)/1 (/18/7 1/10/8 )/19/9 @@Set/6(@Set)/11 (/18/16 1/10/17 ,/50/18 2/10/19 "
                    ")/19/20"},
             LexRow{"AtPartNameThenFunctionNotCalled", "@P@Run;", "@P@Run/2/1 ;/17/7"},
             LexRow{"PartNameThenUnknownFunction", "P@Foo(1)", "P@Foo/4/1 (/18/6 1/10/7 )/19/8"},
             LexRow{"TrailingAtIsNoPartFunction", "@P@ x@y", "@P@/2/1 x@y/2/5"}}},
        LexFamily{"Japanese",
                  {LexRow{"JapaneseNamesAndStrings", "変数 = \"日本語\" + 名前",
                          "変数/2/1 =/24/8 日本語/12/10 +/31/22 名前/2/24"},
                   LexRow{"JapaneseWordsEndAtDelimiters", "値+1;配列[2]",
                          "値/2/1 +/31/4 1/10/5 ;/17/6 配列/2/7 [/20/13 2/10/14 ]/21/15"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty text argument selects the part's script. The six bytes of "a = 1;" plus three blanks
// return 9, whereas an empty script returns 0 rather than 3 and adds no tokens.
TEST(Lexer, EmptyTextReadsThePartsOwnSource) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  part->scriptData.script = "a = 1;";
  TokenList tokens;
  std::vector<int32_t> positions;
  EXPECT_EQ(Tokenize(*part, tokens, &positions, ""), 9);
  EXPECT_EQ(Render(tokens, positions), "a/2/1 =/24/3 1/10/5 ;/17/6");

  part->scriptData.script.clear();
  // Without this the tokens of the first call would remain in the list and the emptiness check
  // below would fail.
  tokens.clear();
  EXPECT_EQ(Tokenize(*part, tokens, &positions, ""), 0);
  EXPECT_TRUE(tokens.empty());
  EXPECT_TRUE(reports.lines.empty());
}

// The second call must leave the first token alone and insert its empty range bounds among its own
// tokens. Positions are appended in step with the tokens but count from 1 again for each text,
// hence two tokens at position 1.
TEST(Lexer, AppendsToTheGivenList) {
  auto part = TObj::CreateBlank();
  TokenList tokens;
  std::vector<int32_t> positions;
  Tokenize(*part, tokens, &positions, "a");
  Tokenize(*part, tokens, &positions, "x[:]");
  EXPECT_EQ(Render(tokens, positions), "a/2/1 x/2/1 [/20/2 /12/3 :/49/3 /12/3 ]/21/4");
}

// A string without its closing quote takes the rest of the text, the three blanks the lexer appends
// included, and is reported once at the number its token ends up with, after the empty strings a range
// inserts before it.
struct UnterminatedCase {
  const char* name;
  // True passes an empty text so that the part's script is read; false passes the same characters
  // as a separate text.
  bool ownSource;
  // The first number is the string's zero-based index: x, [, the inserted empty string, :, 2, ]
  // and = come before it, so it is 7. Counted before the insertion it would be 6.
  std::string report;
};

void PrintTo(const UnterminatedCase& c, std::ostream* os) { *os << c.name; }

class LexerUnterminated : public ::testing::TestWithParam<UnterminatedCase> {};

// Script and text hold the same characters in both cases, so the tokens must agree and just the
// kind of report depends on the source.
TEST_P(LexerUnterminated, ReportsOnceAtTheToken) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  part->name = "P";
  // The backslash before the second quote makes it part of the string, so the text ends with the
  // string still open.
  const std::string text = "x[:2] = \"ab\\\"c";
  part->scriptData.script = text;
  TokenList tokens;
  std::vector<int32_t> positions;
  Tokenize(*part, tokens, &positions, GetParam().ownSource ? "" : text);
  EXPECT_EQ(Render(tokens, positions), "x/2/1 [/20/2 /12/3 :/49/3 2/10/4 ]/21/5 =/24/7 ab\"c   /12/9");
  // Comparing the whole list also rules out a second report for the same string.
  EXPECT_EQ(reports.lines, std::vector<std::string>{GetParam().report});
}

INSTANTIATE_TEST_SUITE_P(
    Sources, LexerUnterminated,
    ::testing::Values(UnterminatedCase{"OwnSourceIsACompileError", true,
                                       "error P 7 文字列が\"で閉じていません。"},
                      UnterminatedCase{"OtherTextIsARecordWarning", false,
                                       "warning P 7 8 文字列が\"で閉じていません。 in x[:2] = \"ab\\\"c"}),
    [](const auto& info) { return std::string(info.param.name); });

// The escape takes the two characters after \x whatever they are. Here these are the closing quote
// and the semicolon, which are no hexadecimal digits and add nothing, so the string runs on
// through " b" and the three appended blanks.
TEST(Lexer, HexadecimalEscapeMayConsumeTheClosingQuote) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  part->name = "P";
  TokenList tokens;
  std::vector<int32_t> positions;
  Tokenize(*part, tokens, &positions, "\"a\\x\"; b");
  EXPECT_EQ(Render(tokens, positions), "a b   /12/1");
  EXPECT_EQ(reports.lines.size(), 1u);
}

// Lexes two open strings one after the other, first from the part's script and then from a given
// text. The exact list shows that the second call adds one warning and does not repeat the earlier
// error, and that reporting works without a position list.
TEST(Lexer, EachUnterminatedStringIsReportedOnce) {
  testing::RecordingScriptReports reports;
  auto part = TObj::CreateBlank();
  part->name = "P";
  part->scriptData.script = "a = \"x";
  TokenList tokens;
  Tokenize(*part, tokens, nullptr, "");
  Tokenize(*part, tokens, nullptr, "b = \"y");
  EXPECT_EQ(reports.lines,
            (std::vector<std::string>{"error P 2 文字列が\"で閉じていません。",
                                      "warning P 2 5 文字列が\"で閉じていません。 in b = \"y"}));
}

}  // namespace
}  // namespace quillory::lexer_test

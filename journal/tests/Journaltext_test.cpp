// The journal's text form: written text builds back to the same entries, statements build the entries
// they stand for, and every problem is reported at its token.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "journal/Recobj.h"
#include "journal/tests/Ownvariable.h"
#include "script/Lexer.h"
#include "tests/fakes/RecordingScriptReports.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::journaltext_test {
namespace {

// Flattens the entries into three consecutive words each, in the order ref, code, value. That is
// the layout of the journal's Entries vector, so tests can compare the two directly.
std::vector<int32_t> Words(std::initializer_list<JournalEntry> entries) {
  std::vector<int32_t> words;
  for (const JournalEntry& e : entries) words.insert(words.end(), {e.ref, e.code, e.value});
  return words;
}

// Entries are plain int32_t words, so the packed value is narrowed the same way before it is
// compared.
int32_t Int(int32_t n) { return static_cast<int32_t>(IntegerValue(n)); }

// A board with a recording part "Rec" holding a child "Sound", parts "A" and "A/B", and variables "v" on
// the board and "w" on A.
class JournalText : public ::testing::Test {
 protected:
  // Parents are created before their children, and the journal last, because it is bound to the
  // recording part. "Rec" and "A" are siblings under the board, so texts reach A by its bare name
  // and Rec's own child through "+/".
  JournalText() {
    board = TObj::CreateRoot("Board", kindShell);
    rec = TObj::CreateChild(*board, "Rec", kindRecording, -1);
    sound = TObj::CreateChild(*rec, "Sound", kindSound, -1);
    a = TObj::CreateChild(*board, "A", kindControl, -1);
    b = TObj::CreateChild(*a, "B", kindControl, -1);
    v = testing::AddOwnVariable(*board, "v", 0);
    w = testing::AddOwnVariable(*a, "w", 0);
    journal = std::make_unique<TRecObjData>(*rec);
  }

  // Replaces the whole text and builds again. A test may call this repeatedly: the entries
  // expected afterwards are those of the last text alone.
  void BuildFrom(const std::string& text) {
    journal->Content = text;
    journal->Build();
  }

  // The recorded warnings as "(line,column) <token> << <message> >>", line and column 1-based.
  std::vector<std::string> Warnings() const {
    // Reports carry only a token index, so the text is tokenized again to find that token's
    // spelling and position. This works only while Content is still the text that was built.
    TokenList tokens;
    std::vector<int32_t> positions;
    Tokenize(*rec, tokens, &positions, journal->Content);
    std::vector<std::string> out;
    for (const std::string& line : reports.lines) {
      // "warning Rec <token> <length> <message> in <text>"
      size_t at = line.find(' ', 8) + 1;
      // The search began at index 8, just past "warning ", so the part name must contain no space.
      // In "warning Rec 4 ..." the space is found at 11 and the number starts at 12; stoi stops at
      // the space after it.
      const int32_t token = std::stoi(line.substr(at));
      at = line.find(' ', at) + 1;
      at = line.find(' ', at) + 1;
      // The last " in " separates the message from the quoted text, so a message may contain those
      // characters but the script text of a test must not.
      const std::string message = line.substr(at, line.rfind(" in ") - at);
      // An index past the last token means the problem was found at the end of the text, where
      // there is no token to spell or position to look up.
      if (token >= static_cast<int32_t>(tokens.size())) {
        out.push_back("(end) << " + message + " >>");
        continue;
      }
      int32_t row = 1, column = 1;
      // Positions are 1-based, so this walks over just the characters before the token. In
      // "A/@x=1;\r\nC/@x=2;" the C has position 10; c runs from 0 to 8, the line feed at 8 starts
      // row 2, and the result is (2,1). Carriage returns take no column.
      for (int32_t c = 0; c + 1 < positions[token]; ++c) {
        if (journal->Content[c] == '\n') {
          ++row;
          column = 1;
        } else if (journal->Content[c] != '\r') {
          ++column;
        }
      }
      out.push_back("(" + std::to_string(row) + "," + std::to_string(column) + ") " + tokens[token].text +
                    " << " + message + " >>");
    }
    return out;
  }

  // The raw pointers below point into the tree that board owns. Members are destroyed in reverse
  // order, so the journal, declared last, goes before the parts it was built on.
  testing::RecordingServices services;
  testing::RecordingScriptReports reports;
  std::unique_ptr<TObj> board;
  TObj* rec;
  TObj* sound;
  TObj* a;
  TObj* b;
  TValData* v;
  TValData* w;
  std::unique_ptr<TRecObjData> journal;
};

// --- Building from text ---

TEST_F(JournalText, EmptyTextBuildsTheEmptyWaitEntry) {
  BuildFrom("");
  EXPECT_EQ(journal->Entries, Words({{kWaitRef, 0, 0}}));
  EXPECT_TRUE(journal->IsEmpty());
  // A build sets Messages even when it has nothing to report, so having a value does not mean that
  // something failed.
  EXPECT_TRUE(journal->Messages.has_value());
  EXPECT_TRUE(reports.lines.empty());
}

TEST_F(JournalText, WaitsGoIntoTheEntryUpTo127AndStandAloneBeyond) {
  BuildFrom("#200;A/@x=5;");
  EXPECT_EQ(journal->Entries, Words({{kWaitRef, 0, 200}, {0, 2, Int(5)}}));
  // A short wait travels in the top byte of the following entry's code: 100 << 24 beside code 2.
  // 127 is the largest wait that leaves the sign bit of the word clear.
  BuildFrom("#100;A/@x=5;");
  EXPECT_EQ(journal->Entries, Words({{0, 100 << 24 | 2, Int(5)}}));
  // A negative wait is not added to the positive one before it; each keeps its own entry.
  BuildFrom("#5;#-3;");
  EXPECT_EQ(journal->Entries, Words({{kWaitRef, 0, 5}, {kWaitRef, 0, -3}}));
  // Adjacent positive waits add up: 60 + 70 = 130, which is over 127 and so stands alone. The
  // closing 9 would fit into an entry, but no statement follows to carry it.
  BuildFrom("#60;#70;A/B/@y=-7;#9;");
  EXPECT_EQ(journal->Entries, Words({{kWaitRef, 0, 130}, {0, 3, Int(-7)}, {kWaitRef, 0, 9}}));
  EXPECT_EQ(journal->PartRefs[0].path, "A/B");
}

TEST_F(JournalText, ValuesTakeTheirKindFromTheirForm) {
  BuildFrom("A/@x=1.5,-2,3;+/@m=10,-20;A/@x=0x1F;A/@x=\"a\\tb\";A/@x=70000;a/b/@Y=-0.5,4;");
  ASSERT_EQ(journal->EntryCount(), 6);
  // A value made of doubles holds the index of its first number in Doubles. The placement takes 0
  // to 2, so 70000 lands at 3 and the closing pair at 4 and 5, six in all.
  EXPECT_EQ(journal->EntryAt(0).value, static_cast<int32_t>(MakeValue(jvPlacement, 0)));
  EXPECT_EQ(std::vector<double>(journal->Doubles.begin(), journal->Doubles.begin() + 3),
            (std::vector<double>{1.5, -2, 3}));
  // The pointer pair is packed into the value word itself and uses no row of Doubles.
  EXPECT_EQ(journal->EntryAt(1).value, static_cast<int32_t>(PackPoint(10, -20)));
  EXPECT_EQ(journal->PartRefs[journal->EntryAt(1).ref].path, "Rec");
  EXPECT_EQ(journal->EntryAt(2).value, Int(31));
  EXPECT_EQ(journal->EntryAt(3).value, static_cast<int32_t>(MakeValue(jvString, 0)));
  EXPECT_EQ(journal->Strings, std::vector<std::string>{"a\tb"});
  // 70000 is written as a whole number but is too large for the integer form, so it is stored as a
  // double.
  EXPECT_EQ(journal->EntryAt(4).value, static_cast<int32_t>(MakeValue(jvDouble, 3)));
  EXPECT_EQ(journal->Doubles[3], 70000);
  EXPECT_EQ(journal->EntryAt(5).value, static_cast<int32_t>(MakeValue(jvTwoDoubles, 4)));
  // The text said "a/b"; the reference row keeps the spelling of the part names, not that of the
  // text.
  EXPECT_EQ(journal->PartRefs[journal->EntryAt(5).ref].path, "A/B");
  EXPECT_EQ(journal->DoubleCount, 6);
  EXPECT_EQ(journal->Doubles.size(), 6u);  // trimmed to the count
}

TEST_F(JournalText, PointerPairsBeyondTheIntRangeWrapLikeThoseWithin) {
  // 4294967301 is 2^32 + 5 and -4294967316 is -(2^32 + 20), so the first pair must wrap to the
  // same point as the second. In the third, -7.9 loses its fraction towards zero and gives -7.
  BuildFrom("+/@m=4294967301,-4294967316;+/@m=5,-20;+/@m=1e300,-7.9;");
  ASSERT_EQ(journal->EntryCount(), 3);
  EXPECT_EQ(journal->EntryAt(0).value, static_cast<int32_t>(PackPoint(5, -20)));
  EXPECT_EQ(journal->EntryAt(1).value, static_cast<int32_t>(PackPoint(5, -20)));
  EXPECT_EQ(PointX(static_cast<JournalValue>(journal->EntryAt(2).value)), 0);  // 1e300 is a multiple of 2^15
  EXPECT_EQ(PointY(static_cast<JournalValue>(journal->EntryAt(2).value)), -7);
}

TEST_F(JournalText, VariablesTakeEqualsOrChangedElements) {
  // Variables and parts have separate reference tables, so ref 0 appears twice below: as v in
  // VarRefs and as the board in PartRefs. The "#" after a name sets the low bit of the code, and
  // "A/W" finds w regardless of case.
  BuildFrom("v#=3;A/W=4;+zoom=0.1,0.2,0.3,0.4;");
  EXPECT_EQ(journal->Entries, Words({{0, static_cast<int32_t>(kVariableEntry | 1), Int(3)},
                                     {1, static_cast<int32_t>(kVariableEntry), Int(4)},
                                     {0, 52, static_cast<int32_t>(MakeValue(jvView, 0))}}));
  EXPECT_EQ(journal->VarRefs[0].var, v);
  EXPECT_EQ(journal->VarRefs[1].var, w);
  EXPECT_EQ(journal->PartRefs[0].part, board.get());
  EXPECT_TRUE(reports.lines.empty());
}

TEST_F(JournalText, DataBlocksAreNamedByIndex) {
  // The text can only point at a block, not describe its contents, so the blocks must be in place
  // before the build, and the build must leave them there.
  journal->Blocks.push_back(std::make_unique<TRecArrayData>());
  journal->Blocks.push_back(std::make_unique<TRecArrayData>());
  BuildFrom("A/@d=d1;+kr=D0;");
  EXPECT_EQ(journal->Entries, Words({{0, 14, static_cast<int32_t>(MakeValue(jvBlock, 1))},
                                     {1, 50, static_cast<int32_t>(MakeValue(jvBlock, 0))}}));
  EXPECT_EQ(journal->Blocks.size(), 2u);
}

// --- Messages ---

struct MessageCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  const char* text;
  // Expected warnings in the order they are reported, in the format that Warnings() produces.
  std::vector<std::string> warnings;
};

class JournalTextMessages : public JournalText, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(JournalTextMessages, ReportsAtTheToken) {
  // Gives the text valid names D0 to D4, so the cases that ask for D7 and D9 refer to blocks that
  // do not exist.
  for (int i = 0; i < 5; ++i) journal->Blocks.push_back(std::make_unique<TRecArrayData>());
  BuildFrom(GetParam().text);
  EXPECT_EQ(Warnings(), GetParam().warnings);
  EXPECT_EQ(journal->MessageCount, static_cast<int32_t>(GetParam().warnings.size()));
  // Messages put the marker entry first, and the statements that read still count.
  EXPECT_EQ(journal->EntryAt(0).ref, 0);
  EXPECT_EQ(journal->EntryAt(0).code, 0);
  EXPECT_EQ(journal->EntryAt(0).value, -2);
  // The marker alone keeps the journal from counting as empty, even in cases such as "#x;" where
  // no statement could be built.
  EXPECT_FALSE(journal->IsEmpty());
}

// After an error the parser skips to the next semicolon, so one bad statement does not set off a
// string of follow-up warnings. In the last case the stray "2 3" is not reported, nor is the
// unknown C that follows the minus string before the same semicolon. A missing block after "@d="
// does give two warnings at one token, first for the block and then for the value, while after
// "+kr=" it gives one. Comments yield no token but their lines still count.
INSTANTIATE_TEST_SUITE_P(
    Parser, JournalTextMessages,
    ::testing::Values(
        MessageCase{"MissingPart", "A/@x=1;\r\nC/@x=2;", {"(2,1) C << 部品名 C が見つかりません。 >>"}},
        MessageCase{"UnknownName", "A/@zz=1;", {"(1,3) @zz << 設定する変数が見つかりません。 >>"}},
        MessageCase{"UnknownVariable", "A/q=1;", {"(1,3) q << 設定する変数が見つかりません。 >>"}},
        MessageCase{"PathThenOtherToken", "A/@x 1;", {"(1,6) 1 << 設定する変数が見つかりません。 >>"}},
        MessageCase{"NoValue", "A/@x=;", {"(1,6) ; << 設定する値が見つかりません。 >>"}},
        MessageCase{"MissingBlock",
                    "A/@d=D7;",
                    {"(1,6) D7 << ﾃﾞｰﾀ D7 が記録ﾃﾞｰﾀにありません。 >>",
                     "(1,6) D7 << 設定する値が見つかりません。 >>"}},
        MessageCase{"MinusString", "A/@x=-\"s\";", {"(1,7) s << 文字列定数にマイナスは付けられません。 >>"}},
        MessageCase{"WaitWithoutNumber", "#x;", {"(1,2) x << #の後に数値がありません。 >>"}},
        MessageCase{
            "UnknownPlusWord", "+foo=1;", {"(1,2) foo << +の後の foo に一致する単語が見つかりません。 >>"}},
        MessageCase{"PlusWithoutEquals", "+kr D0;", {"(1,5) D0 << +krの後の=がありません。 >>"}},
        MessageCase{"InkWithoutBlock", "+kr=5;", {"(1,5) 5 << +krに設定する値が見つかりません。 >>"}},
        MessageCase{"InkBeyondBlocks", "+kr=D9;", {"(1,5) D9 << ﾃﾞｰﾀ D9 が記録ﾃﾞｰﾀにありません。 >>"}},
        MessageCase{"ShortZoom", "+zoom=0.1,0.2;", {"(1,14) ; << Zoomﾃﾞｰﾀが４つありません。 >>"}},
        MessageCase{"FailedStatementIsSkipped",
                    "// c\r\nC/@x=1 2 3;\r\n  A/@x=-\"s\" C/@x;",
                    {"(2,1) C << 部品名 C が見つかりません。 >>",
                     "(3,9) s << 文字列定数にマイナスは付けられません。 >>"}}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST_F(JournalText, ShortZoomKeepsTheDefaultsOfTheMissingNumbers) {
  // The statement is warned about yet still built. Its entry sits at index 1 because the marker
  // takes index 0, and the two numbers not given are stored as 1.
  BuildFrom("+zoom=0.1,0.2;");
  ASSERT_EQ(journal->EntryCount(), 2);
  EXPECT_EQ(journal->EntryAt(1).code, 52);
  EXPECT_EQ(std::vector<double>(journal->Doubles.begin(), journal->Doubles.end()),
            (std::vector<double>{0.1, 0.2, 1, 1}));
}

TEST_F(JournalText, WithoutParentNothingIsParsed) {
  // This journal belongs to the root itself, which has no parent to resolve names against. One
  // warning is given for the whole text and only the marker entry remains.
  TRecObjData own(*board);
  own.Content = "@x=1;";
  own.Build();
  EXPECT_EQ(own.Entries, Words({{0, 0, -2}}));
  ASSERT_EQ(reports.lines.size(), 1u);
  EXPECT_EQ(reports.lines[0],
            "warning Board 0 2 記録対象となる親部品がないため記録や再生が出来ません。 in @x=1;");
}

TEST_F(JournalText, EveryMessageIsReportedAndEveryStatementSkipped) {
  std::string text;
  for (int i = 0; i < 150; ++i) text += "C/@x=1;";
  text += "A/@x=2;";
  BuildFrom(text);
  EXPECT_EQ(journal->MessageCount, 150);
  EXPECT_EQ(reports.lines.size(), 150u);
  EXPECT_EQ(journal->Entries, Words({{0, 0, -2}, {0, 2, Int(2)}}));
}

// --- Writing ---

TEST_F(JournalText, EmptyJournalWritesNoText) {
  // The leftover text shows that writing goes by the entries and replaces Content; with no entries
  // not even the header is written.
  journal->Content = "old";
  journal->WriteText();
  EXPECT_EQ(journal->Content, "");
}

TEST_F(JournalText, WritesHeaderAndOneLinePerEntry) {
  // The date fields are year, day, month, and the time fields begin with minute and then hour,
  // with the second last: {5, 9, 0, 7} is written as 09:05:07.
  journal->StartDate = {2026, 14, 12};
  journal->StartTime = {5, 9, 0, 7};
  const int32_t aRef = journal->GetPartRefId(a);
  journal->AppendEntry(aRef, 2, 0, IntegerValue(5));
  // A part below the recording part is written with a path from there, "+/Sound", while A is named
  // from the board.
  journal->AppendEntry(journal->GetPartRefId(sound), 3, 20, IntegerValue(-1));
  journal->AppendEntry(journal->GetVariableRefId(v), static_cast<int32_t>(kVariableEntry | 1), 300,
                       IntegerValue(2));
  journal->Entries.insert(journal->Entries.end(), {kWaitRef, 0, -40});
  journal->WriteText();
  EXPECT_EQ(journal->Content,
            "// \r\n// 記録作成 2026/12/14 09:05:07(3.60sec)\r\n// \r\n"
            "A/@x=5;\r\n#20;\r\n+/Sound/@y=-1;\r\n#300;\r\nv#=2;\r\n#-40;\r\n");
  // Waits count by their size whatever their sign: 20 + 300 + 40 = 360 steps, shown in the header
  // as 3.60 seconds.
  EXPECT_EQ(journal->PlayCounters[kPlayTotalSteps], 360);
}

TEST_F(JournalText, StringBlocksWriteAsTheirText) {
  auto addBlock = [&](std::vector<std::string> strings) {
    auto block = std::make_unique<TRecArrayData>();
    block->Type = btStrings;
    // The size must be read here, before the strings are moved into the block on the next line.
    block->Ranges = {0, static_cast<int32_t>(strings.size())};
    block->StringData = std::move(strings);
    journal->Blocks.push_back(std::move(block));
    return MakeValue(jvBlock, static_cast<int32_t>(journal->Blocks.size()) - 1);
  };
  const int32_t ref = journal->GetPartRefId(a);
  journal->AppendEntry(ref, 14, 0, addBlock({"12.5"}));
  journal->AppendEntry(ref, 14, 0, addBlock({"a\"b"}));
  journal->AppendEntry(ref, 10, 0, addBlock({"abc"}));
  journal->AppendEntry(ref, 14, 0, addBlock({"x", "y"}));
  journal->WriteText();
  // A block with one string is written as its text: bare if it reads as a number, otherwise
  // quoted, with a leading space for @d but not for @t. Two strings have no such form, so that
  // block is written by its index, D3. Only a part of Content is searched for because the header
  // comes first.
  EXPECT_NE(journal->Content.find("A/@d=12.5;\r\nA/@d=\" a\\\"b\";\r\nA/@t=\"abc\";\r\nA/@d=D3;\r\n"),
            std::string::npos)
      << journal->Content;
}

TEST_F(JournalText, UnresolvedReferencesAreLeftOutWithTheirWaits) {
  journal->AppendEntry(journal->GetPartRefId(b), 2, 0, IntegerValue(1));
  journal->AppendEntry(journal->GetVariableRefId(w), static_cast<int32_t>(kVariableEntry), 9,
                       IntegerValue(2));
  journal->AppendEntry(journal->GetPartRefId(sound), 2, 0, IntegerValue(3));
  // Rows follow the order of first use, so row 0 is B and the sound is row 1. Both path and
  // pointer are replaced, so the part cannot be found again by its path either.
  journal->PartRefs[0] = {"A/Gone", nullptr};
  journal->VarRefs[0] = {"A/gone", nullptr};
  journal->WriteText();
  journal->Build();
  // The wait of 9 went with the variable's line, so the code is a plain 2 with nothing in its top
  // byte, and the sound has moved up to reference 0.
  EXPECT_EQ(journal->Entries, Words({{0, 2, Int(3)}}));
  EXPECT_EQ(journal->PartRefs[0].part, sound);
}

// A text naming many parts and variables, in any case and in random order: each name finds the first
// part (variable) of that name in list order, ignoring case, each part and variable gets one reference
// row in the order of first use, and the text written from the entries builds back to them.
TEST_F(JournalText, ManyPartsAndVariablesFindTheFirstOfTheirNameInListOrder) {
  std::vector<TObj*> parts;
  std::vector<TValData*> vars;
  for (int k = 0; k < 300; ++k) {
    parts.push_back(TObj::CreateChild(*board, "P" + std::to_string(k), kindControl, -1));
    vars.push_back(testing::AddOwnVariable(*parts.back(), "v" + std::to_string(k), 0));
  }
  // A later part whose name differs only in case, and a later variable of the same name: never chosen.
  TObj* shadow = TObj::CreateChild(*board, "p7", kindControl, -1);
  testing::AddOwnVariable(*parts[7], "V7", 0);
  ASSERT_EQ(board->children.NamedIgnoringCase("P7"), parts[7]);

  std::mt19937 random(7);
  std::string text;
  std::vector<TObj*> expectedParts;
  std::vector<TValData*> expectedVars;
  std::vector<int32_t> refs;
  // Models the reference table: returns the row of an item already seen, or appends it and returns
  // the new row, which gives rows in the order of first use.
  const auto row = [](auto& rows, auto* item) {
    const auto at = std::find(rows.begin(), rows.end(), item);
    if (at != rows.end()) return static_cast<int32_t>(at - rows.begin());
    rows.push_back(item);
    return static_cast<int32_t>(rows.size()) - 1;
  };
  for (int i = 0; i < 2000; ++i) {
    const int k = static_cast<int>(random() % 300);
    const bool upper = random() % 2 == 0;
    const std::string part = (upper ? "P" : "p") + std::to_string(k);
    if (random() % 3 == 0) {
      text += part + "/" + (upper ? "V" : "v") + std::to_string(k) + "=" + std::to_string(i) + ";\r\n";
      refs.push_back(row(expectedVars, vars[static_cast<size_t>(k)]));
    } else {
      text += part + "/@x=" + std::to_string(i) + ";\r\n";
      refs.push_back(row(expectedParts, parts[static_cast<size_t>(k)]));
    }
  }
  BuildFrom(text);
  // The streamed expression is evaluated only when the assertion fails, and then there is a first
  // line to show.
  ASSERT_TRUE(reports.lines.empty()) << reports.lines.front();
  ASSERT_EQ(journal->EntryCount(), 2000);
  // Without waits or messages each statement gives exactly one entry, so entry i belongs to
  // statement i.
  for (int32_t i = 0; i < journal->EntryCount(); ++i)
    ASSERT_EQ(journal->EntryAt(i).ref, refs[static_cast<size_t>(i)]) << i;
  ASSERT_EQ(journal->PartRefs.size(), expectedParts.size());
  for (size_t r = 0; r < expectedParts.size(); ++r) {
    EXPECT_EQ(journal->PartRefs[r].part, expectedParts[r]);
    // The text mixes "P" and "p", but the path must be the name of the part that was found.
    EXPECT_EQ(journal->PartRefs[r].path, expectedParts[r]->name);
  }
  ASSERT_EQ(journal->VarRefs.size(), expectedVars.size());
  for (size_t r = 0; r < expectedVars.size(); ++r) EXPECT_EQ(journal->VarRefs[r].var, expectedVars[r]);
  EXPECT_EQ(std::count_if(journal->PartRefs.begin(), journal->PartRefs.end(),
                          [shadow](const PartRef& r) { return r.part == shadow; }),
            0);

  // Copied because the build below replaces Entries. A second write must then give the same text
  // character for character.
  const std::vector<int32_t> entries = journal->Entries;
  journal->WriteText();
  const std::string written = journal->Content;
  journal->Build();
  EXPECT_EQ(journal->Entries, entries);
  journal->WriteText();
  EXPECT_EQ(journal->Content, written);
}

// Journals of random entries with every value kind, waits short, long and negative, both assignments,
// paths from the target and from the recording part: their text builds back to the same entries.
TEST_F(JournalText, WrittenTextBuildsBackTheSameEntries) {
  journal->Blocks.push_back(std::make_unique<TRecArrayData>());
  TObj* parts[] = {a, b, sound, board.get(), rec};
  TValData* vars[] = {v, w};
  // Covers signs, exponents both ways, 65536 just outside the integers used in case 0, and 0.1,
  // which has no exact binary form and must still survive being written and read.
  const double numbers[] = {1.5, -2.25, 1e20, -1.5e-7, 65536, 123456789.125, 0.1};
  const std::string strings[] = {"", "plain", "q\"uote\\", "line\nfeed\r\ttab\x01"};
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    TRecObjData made(*rec);
    made.Blocks.push_back(std::make_unique<TRecArrayData>());
    // Adds the numbers one after another and returns the index of the first, which is what the
    // multi-number values store.
    auto addDoubles = [&](std::initializer_list<double> values) {
      const int32_t first = made.DoubleCount;
      for (double value : values) made.AddDouble(value);
      return first;
    };
    for (int i = 0; i < 40; ++i) {
      // About a third of the entries get a wait of 0 to 399, so both the form inside the code and
      // the separate entry above 127 occur.
      const int wait = pick(3) == 0 ? pick(400) : 0;
      if (pick(10) == 0) {
        // A positive wait is inserted by hand only in front of a negative one. Two positive waits
        // in a row would be added together by the build, and the entry counts would no longer
        // agree.
        if (wait != 0) made.Entries.insert(made.Entries.end(), {kWaitRef, 0, wait});
        made.Entries.insert(made.Entries.end(), {kWaitRef, 0, -1 - pick(500)});
        continue;
      }
      if (pick(4) == 0) {
        made.AppendEntry(made.GetVariableRefId(vars[pick(2)]), static_cast<int32_t>(kVariableEntry | pick(2)),
                         wait, IntegerValue(pick(100)));
        continue;
      }
      // Adds a reference row even if the code chosen below turns out to name the board instead, so
      // the table may hold rows that no entry uses.
      const int32_t ref = made.GetPartRefId(parts[pick(5)]);
      JournalValue value = 0;
      int32_t code = 2;
      switch (pick(10)) {
        case 0:
          // Gives -65535 to 65535.
          value = IntegerValue(pick(131071) - 65535);
          break;
        case 1:
          value = MakeValue(jvDouble, made.AddDouble(numbers[pick(7)]));
          break;
        case 2:
          value = MakeValue(jvString, made.AddString(strings[pick(4)]));
          break;
        case 3:
          value = MakeValue(jvBlock, 0);
          code = 14;
          break;
        case 4:
          value = MakeValue(jvView, addDoubles({numbers[pick(7)], 0.25, -3, 4}));
          code = pick(2) ? 52 : 121;
          break;
        case 5:
          value = MakeValue(jvPlacement, addDoubles({numbers[pick(7)], 2, numbers[pick(7)]}));
          break;
        case 6:
          value = MakeValue(jvTwoDoubles, addDoubles({numbers[pick(7)], -1}));
          code = 131;
          break;
        case 7:
          value = MakeValue(jvFiveDoubles, addDoubles({1, 2, numbers[pick(7)], 4, 5}));
          code = 133;
          break;
        case 8:
          // Each coordinate runs from -16384 to 16383, the signed 15-bit range, so nothing wraps
          // here.
          value = PackPoint(pick(32768) - 16384, pick(32768) - 16384);
          code = 55;
          break;
        default:
          value = MakeValue(jvBlock, 0);
          code = 50;
          break;
      }
      // The view and ink changes always name the document root.
      made.AppendEntry(code == 50 || code == 52 ? made.GetPartRefId(board.get()) : ref, code, wait, value);
    }
    // The last entry is never a positive wait of its own, so this closing one has nothing to merge
    // with.
    if (pick(2)) made.Entries.insert(made.Entries.end(), {kWaitRef, 0, 1 + pick(1000)});
    made.WriteText();

    TRecObjData built(*rec);
    // The text names block 0 only by index, so the second journal needs its own block before it
    // builds.
    built.Blocks.push_back(std::make_unique<TRecArrayData>());
    built.Content = made.Content;
    built.Build();
    SCOPED_TRACE(made.Content);
    EXPECT_EQ(built.MessageCount, 0);
    // Entries, references and lists may come in another order only where the text does not say it.
    ASSERT_EQ(built.EntryCount(), made.EntryCount());
    for (int32_t i = 0; i < made.EntryCount(); ++i) {
      const JournalEntry x = made.EntryAt(i), y = built.EntryAt(i);
      // For entries with a short wait, the code also holds that wait in its top byte, so it is
      // compared here too.
      ASSERT_EQ(x.code, y.code) << i;
      if (x.ref == kWaitRef) {
        EXPECT_EQ(y.ref, kWaitRef);
        EXPECT_EQ(x.value, y.value);
        continue;
      }
      // Row numbers may differ between the two journals, so the parts or variables they lead to
      // are compared instead.
      if (static_cast<uint32_t>(x.code) & kVariableEntry) {
        EXPECT_EQ(made.ResolveVariableRef(x.ref), built.ResolveVariableRef(y.ref)) << i;
      } else {
        EXPECT_EQ(made.ResolvePartRef(x.ref), built.ResolvePartRef(y.ref)) << i;
      }
    }
    // The loop compared values only for waits, since others may be indexes into lists that are
    // ordered differently. Writing both journals to the same text covers those values.
    built.WriteText();
    EXPECT_EQ(built.Content, made.Content);
  }
}

}  // namespace
}  // namespace quillory::journaltext_test

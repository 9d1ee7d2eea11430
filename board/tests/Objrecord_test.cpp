// The record reader on damaged and edge-case input: numbered load errors, silent failures, the object
// table's size rules and every truncation of a valid stream.
#include <array>
#include <cmath>
#include <limits>

#include "board/tests/Docfixture.h"
#include "core/Progress.h"
#include "tests/fakes/ManualClock.h"

namespace quillory::objrecord_test {
namespace {

using testing::DocTest;

// The "/" bytes of a tree: table size, then the root's record.
std::vector<uint8_t> TreeBytes(TObj& root) {
  // Numbering has to run before saving, because the records name objects by number.
  // AssignObjectNumbers also returns the table size, which goes first in the stream so that a
  // reader can size its table before the root's record.
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  out.I32(root.AssignObjectNumbers(0));
  SaveObject(root, out);
  return bytes;
}

// The offset of the first occurrence of `needle`.
size_t Find(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& needle) {
  // Only the first match counts, so a needle must not occur by chance earlier in the stream. That
  // is why the callers search for a length together with a name, or for a marker value, instead of
  // a bare letter.
  const auto it = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
  EXPECT_NE(it, bytes.end());
  return static_cast<size_t>(it - bytes.begin());
}

// A name as the records hold it: a 32-bit byte count, then the bytes without a terminator. A
// one-letter name takes 5 bytes, which is the `+ 5` in the offset sums below.
std::vector<uint8_t> LengthAndName(const std::string& name) {
  std::vector<uint8_t> b;
  testing::PutI32(b, static_cast<int32_t>(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  return b;
}

// memcpy is used because the patched field can sit at any byte offset, where a direct int32_t
// access might be misaligned. Four bytes must exist from `at` on.
void PatchI32(std::vector<uint8_t>& bytes, size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

class RecordTest : public DocTest {
 protected:
  // Reads `bytes` as a "/" stream into a fresh root, as the opener does.
  bool Load(const std::vector<uint8_t>& bytes) {
    // Each call builds a new root, so a test may load several streams in turn without one result
    // leaking into the next. The messages expected below end in empty quotes, in keeping with the
    // cleared name.
    target = NewDocument("Target");
    target->name.clear();
    MemorySource source(bytes);
    ByteReader in(source);
    // The table size must be read here, before LoadObject reads the root's record. The last
    // argument bounds the object numbers by the stream's length: 400 bytes give a limit of 102.
    ObjectTable table(in.I32(), target.get(), static_cast<int64_t>(bytes.size() / 4 + 2));
    // Reading to the end is not enough. AllAdopted must hold as well, and it is asked only after
    // the whole tree has been read.
    return LoadObject(*target, in, table) && table.AllAdopted();
  }
  // A small valid tree: a root with children X and Y, X with an event bound to Y.
  std::unique_ptr<TObj> SmallTree() {
    // Numbering starts with the root at 0 and X at 1, which the cases that patch numbers rely on.
    auto root = NewDocument();
    TObj* x = TObj::CreateChild(*root, "X", kindControl, -1);
    TObj* y = TObj::CreateChild(*root, "Y", kindControl, -1);
    // 0x5A5A5A5A is a marker that tests can find in the bytes. The four bytes just before it hold
    // the number of the part the event is bound to, here Y's.
    x->scriptData.events = {{SysVarCode::Angle, y, 0x5A5A5A5A}};
    return root;
  }
  // Outlives Load so that a test can inspect the tree that was read. Pointers taken from it are
  // good only until the next Load.
  std::unique_ptr<TObj> target;
};

TEST_F(RecordTest, NumberedErrorsNameTheDocument) {
  struct Case {
    const char* what;
    void (*spoil)(TObj& x);
    const char* message;
  };
  // The damage is done to the tree before it is saved, so the stream itself is well formed and
  // carries just one unacceptable value. Page positions count from 0, so with one page the
  // position 1 is the first that is too high.
  const Case cases[] = {
      {"star name", [](TObj& x) { x.name = "*X"; }, "部品が正しく読み込めません。#1 \r\"\""},
      {"page position at the page count", [](TObj& x) { x.pagePos = 1; },
       "部品が正しく読み込めません。#3\r\"\""},
      {"equation with too many terms",
       [](TObj& x) {
         auto* block = new TEquationData(&x);
         block->variableRefs.assign(65537, 0);
         x.scriptData.equations.emplace_back(block);
       },
       "部品が正しく読み込めません。#2\r\"\""},
  };
  for (const Case& c : cases) {
    auto root = SmallTree();
    c.spoil(*root->FindChild("X"));
    const size_t boxes = ui.boxes.size();
    EXPECT_FALSE(Load(TreeBytes(*root))) << c.what;
    // Exactly one new box is required. The check is an ASSERT because back() on an empty list
    // would be undefined.
    ASSERT_EQ(ui.boxes.size(), boxes + 1) << c.what;
    EXPECT_EQ(ui.boxes.back().text, c.message) << c.what;
  }
}

TEST_F(RecordTest, PagePositionThatIsNoNumberReadsAsZero) {
  auto root = SmallTree();
  // A NaN compares false with every bound, so a plain range comparison may not catch it. The load
  // has to succeed with position and page 0 instead of raising error #3.
  root->FindChild("X")->pagePos = std::numeric_limits<double>::quiet_NaN();
  std::vector<uint8_t> bytes = TreeBytes(*root);
  EXPECT_TRUE(Load(bytes));
  EXPECT_EQ(target->FindChild("X")->pagePos, 0);
  EXPECT_EQ(target->FindChild("X")->pageIndex, 0);
}

TEST_F(RecordTest, BadNumbersFailWithoutAMessage) {
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>& bytes);
  };
  // Offsets are taken from landmarks. The number of Y lies in the 4 bytes before its name; after
  // the name (5 bytes) and 4 more bytes comes a block of fixed fields, in which 76 is the
  // connector count, 84 the code list's count and 104 the child count. A change to the record
  // layout means changing these offsets too.
  const Case cases[] = {
      {"event part out of range",
       [](std::vector<uint8_t>& b) {
         // 0x0FFFFFFF is far above the limit of `bytes / 4 + 2` that Load derives from this short
         // stream.
         PatchI32(b, Find(b, {0x5A, 0x5A, 0x5A, 0x5A}) - 4, 0x0FFFFFFF);
       }},
      {"event part never defined",
       [](std::vector<uint8_t>& b) {
         // 9 is a plausible number for the table, but the tree defines only a root and two
         // children, so no record ever supplies that object.
         PatchI32(b, Find(b, {0x5A, 0x5A, 0x5A, 0x5A}) - 4, 9);
       }},
      {"event bound to a negative number",
       [](std::vector<uint8_t>& b) {
         PatchI32(b, Find(b, {0x5A, 0x5A, 0x5A, 0x5A}) - 4, -1);
       }},
      {"child numbered as the root",
       [](std::vector<uint8_t>& b) { PatchI32(b, Find(b, LengthAndName("Y")) - 4, 0); }},
      {"two children of one number",
       [](std::vector<uint8_t>& b) { PatchI32(b, Find(b, LengthAndName("Y")) - 4, 1); }},
      {"connector count above 10000",
       [](std::vector<uint8_t>& b) { PatchI32(b, Find(b, LengthAndName("Y")) + 5 + 4 + 76, 10001); }},
      {"oversized child count",
       [](std::vector<uint8_t>& b) { PatchI32(b, Find(b, LengthAndName("Y")) + 5 + 4 + 104, 0x7FFFFFFF); }},
      {"string count minus data-line count overflows",
       [](std::vector<uint8_t>& b) {
         const size_t header = Find(b, LengthAndName("Y")) + 5 + 4;
         // INT32_MIN minus INT32_MAX is -4294967295, which wraps to 1 in 32 bits. A reader that
         // subtracted without a wider type could take that for a sensible count.
         PatchI32(b, header + 92, INT32_MIN);
         PatchI32(b, header + 36, INT32_MAX);
       }},
      {"oversized code list",
       [](std::vector<uint8_t>& b) { PatchI32(b, Find(b, LengthAndName("Y")) + 5 + 4 + 84, 0x40000000); }},
  };
  for (const Case& c : cases) {
    auto root = SmallTree();
    std::vector<uint8_t> bytes = TreeBytes(*root);
    // The undamaged stream must load first; otherwise the failure below could have a cause other
    // than the patch.
    ASSERT_TRUE(Load(bytes)) << c.what;
    c.spoil(bytes);
    const size_t boxes = ui.boxes.size();
    EXPECT_FALSE(Load(bytes)) << c.what;
    // These failures are silent, unlike the numbered errors: the number of message boxes must stay
    // the same.
    EXPECT_EQ(ui.boxes.size(), boxes) << c.what;
  }
}

// A board of many parts opened during a progress phase shows how far the root's parts are read, once the
// phase is a second old; the parts below them are not counted.
TEST_F(RecordTest, ReadingTheRootsPartsShowsTheShareRead) {
  testing::ManualClock clock;
  // The progress state is global, so whatever an earlier test left there is cleared before this
  // phase begins.
  ProgressGlobals() = ProgressState{};
  auto root = NewDocument();
  for (int i = 0; i < 200; ++i) TObj::CreateChild(*root, "P", kindControl, -1);
  // These 50 go under the last of the root's parts, so that parts below the root are still being
  // read when the share is at its highest.
  for (int i = 0; i < 50; ++i) TObj::CreateChild(*root->children.back(), "Q", kindControl, -1);
  const std::vector<uint8_t> bytes = TreeBytes(*root);
  SetProgressTitle("起動中", false);
  // The clock moves after the title has started the phase and before the load, so the phase is
  // already older than a second when the first part is read.
  clock.Advance(2000);
  ASSERT_TRUE(Load(bytes));
  EXPECT_TRUE(ui.progress.visible);
  EXPECT_EQ(ui.progress.label, "読み込み中");
  // 99 is the whole percentage for 199 of 200 parts (199 * 100 / 200 = 99.5, cut to 99), the state
  // while the last part is being read.
  EXPECT_EQ(ui.progress.bar, 99);
  SetProgressTitle("", false);
}

TEST_F(RecordTest, NestingBeyondAThousandLevelsFails) {
  // The levels are counted below the root: 1000 nested parts load, one more does not.
  for (const auto& [levels, readable] : {std::pair{1000, true}, std::pair{1001, false}}) {
    auto root = NewDocument();
    TObj* part = root.get();
    // `part` moves down to each new child, so this builds a single chain and not a row of
    // siblings.
    for (int i = 0; i < levels; ++i) part = TObj::CreateChild(*part, "N", kindControl, -1);
    EXPECT_EQ(Load(TreeBytes(*root)), readable) << levels;
  }
}

TEST_F(RecordTest, TenThousandConnectorsAreRead) {
  auto root = SmallTree();
  TObj* x = root->FindChild("X");
  // The largest accepted count, the counterpart of the 10001 that BadNumbersFailWithoutAMessage
  // expects to fail.
  for (int i = 0; i < 10000; ++i) x->connectors.push_back(std::make_unique<TConnector>());
  for (auto& c : x->connectors) c->owner = x;
  EXPECT_TRUE(Load(TreeBytes(*root)));
  EXPECT_EQ(target->FindChild("X")->connectors.size(), 10000u);
}

TEST_F(RecordTest, ValueNumberNamingAPartFails) {
  auto root = SmallTree();
  TObj* x = root->FindChild("X");
  // The descriptor 2 << 20 marks a reference to another variable's value, 1 << 20 a variable with
  // a value of its own.
  x->scriptData.variables.push_back({"r", 2 << 20, "", nullptr, nullptr});
  auto* value = new TValData();
  root->FindChild("Y")->scriptData.variables.push_back({"v", 1 << 20, "", OwnedValue(value), nullptr});
  // X only points to the value; Y's variable owns it. X's record comes before Y's, so the reader
  // meets the number before the value it names.
  x->scriptData.variables[0].refValue = value;
  std::vector<uint8_t> bytes = TreeBytes(*root);
  ASSERT_TRUE(Load(bytes));
  // X's reference now names Y's part number instead of Y's value.
  const size_t at = Find(bytes, LengthAndName("r")) + 5 + 4 + 4;
  // The sum passes over the name (5 bytes), the descriptor (4) and the zero length of the empty
  // second name (4) to reach the value number. The part number from `root` fits because TreeBytes
  // assigned it when saving.
  PatchI32(bytes, at, root->FindChild("Y")->objectNumber);
  EXPECT_FALSE(Load(bytes));
}

TEST_F(RecordTest, EveryTruncationOfARichBoardFailsCleanly) {
  auto board = RichBoard();
  const std::vector<uint8_t> bytes = TreeBytes(*board);
  // The complete stream has to load, so that the failures below can only come from the missing
  // end.
  ASSERT_TRUE(Load(bytes));
  // Most fields are 4 bytes wide and 3 shares no factor with 4, so the cuts fall at all four
  // positions within such fields at a third of the work. The first round is an empty stream,
  // without even a table size.
  for (size_t n = 0; n < bytes.size(); n += 3) {
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(Load(part)) << n;
  }
}

TEST(ObjectTableSize, StoredSizesOutsideTheRangeGive1024AndLookupsGrowIt) {
  struct Case {
    int32_t stored;
    int32_t size;
  };
  // Sizes from 1024 to 0x10000000 are kept, both ends included; one step outside either end gives
  // 1024. The huge third argument keeps the stream limit out of these results.
  for (const Case& c : {Case{0, 1024}, Case{1023, 1024}, Case{0x10000001, 1024}, Case{0x10000000, 0x10000000},
                        Case{-5, 1024}, Case{2000, 2000}}) {
    ObjectTable table(c.stored, nullptr, int64_t{1} << 40);
    EXPECT_EQ(table.Size(), c.size) << c.stored;
  }
  ObjectTable table(1024, nullptr, int64_t{1} << 40);
  EXPECT_TRUE(table.Reach(5000));
  // 5120 is 5 * 1024, the smallest multiple of 1024 with room for number 5000.
  EXPECT_EQ(table.Size(), 5120);
  // Number 0x10000000 would need a table one larger than the largest permitted size.
  EXPECT_FALSE(table.Reach(0x10000000));
  // The stored size of 1024 does not help here: the limit of 100 decides, leaving 0 to 99 as the
  // usable numbers.
  ObjectTable small(1024, nullptr, 100);
  EXPECT_FALSE(small.Reach(100));  // no stream of 400 bytes defines 100 objects
}

TEST_F(RecordTest, TildeNamesAreCleanedAndTheirStreamsFollow) {
  auto root = SmallTree();
  root->FindChild("Y")->name = "Y~1";
  std::vector<uint8_t> bytes = TreeBytes(*root);
  // Load is not used because it makes its own target, and this one needs the part's stream in its
  // container before the tree is read.
  target = NewDocument("Board");
  testing::PutStream(*target->container, "Board/Y~1!0", "pixels");
  MemorySource source(bytes);
  ByteReader in(source);
  ObjectTable table(in.I32(), target.get(), static_cast<int64_t>(bytes.size()));
  target->name.clear();
  ASSERT_TRUE(LoadObject(*target, in, table));
  ASSERT_NE(target->FindChild("Y1"), nullptr);
  // The stream must be moved, not copied: its text is found under the cleaned name and the old
  // name is gone.
  EXPECT_EQ(testing::StreamText(*target->container, "Board/Y1!0"), "pixels");
  EXPECT_FALSE(target->container->HasStream("Board/Y~1!0"));
}

TEST_F(RecordTest, OpeningWithoutATreeGivesKindZeroAndNoContainer) {
  auto doc = NewDocument();
  testing::PutStream(*doc->container, "other", "x");
  std::vector<uint8_t> image;
  VectorSink sink(image);
  doc->container->SaveToStream(sink, {});
  // A failed open still returns an object. Callers recognise failure by kindShell and the null
  // container, not by a null result, and a file that does not exist ends the same way.
  auto opened = TObj::OpenFromStream(image);
  EXPECT_EQ(opened->kind, kindShell);
  EXPECT_EQ(opened->container, nullptr);
  auto missing = TObj::OpenDocument(dir / "nothing.krb");
  EXPECT_EQ(missing->kind, kindShell);
  EXPECT_EQ(missing->container, nullptr);
}

TEST_F(RecordTest, DescriptorsReadBackExactlyAsWritten) {
  struct Case {
    int32_t code;
    bool part;
    bool record;
  };
  // In order: a value of its own, a part (bit 12 makes it one even with 1 << 20 set), a part
  // again, and a reference to another variable's value.
  for (const Case& c : {Case{1 << 20, false, true}, Case{(1 << 20) | (1 << 12), true, false},
                        Case{1 << 17, true, false}, Case{3 << 20, false, false}}) {
    auto root = SmallTree();
    TObj* y = root->FindChild("Y");
    // This value is the target for the reference case. It has one pending entry for its one
    // element, as the two lists must be equally long.
    auto* own = new TValData();
    own->type = vtDouble;
    own->doubles = {7};
    own->pendingDoubles = {0};
    y->scriptData.variables.push_back({"own", 1 << 20, "", OwnedValue(own), nullptr});
    VariableEntry v{"v", c.code, "w", nullptr, nullptr};
    if (c.part) v.part = y;
    if (!c.part && c.record) v.ownValue.reset(new TValData());
    if (!c.part && !c.record) v.refValue = own;
    root->FindChild("X")->scriptData.variables.push_back(std::move(v));
    ASSERT_TRUE(Load(TreeBytes(*root))) << c.code;
    const VariableEntry& back = target->FindChild("X")->scriptData.variables.at(0);
    EXPECT_EQ(back.part != nullptr, c.part) << c.code;
    // Value() covers own and referenced values alike, so it is null only in the two part cases.
    EXPECT_EQ(back.Value() != nullptr, !c.part) << c.code;
    if (!c.part && !c.record) {
      // The pointers are compared, not the contents: the reference must lead to the very value
      // that the loaded Y owns.
      EXPECT_EQ(back.Value(), target->FindChild("Y")->scriptData.variables.at(0).Value());
    }
  }
}

// ---- records built by hand ----

using testing::BoardWithVariables;
using testing::HandBytes;
using testing::ValueHead;

// Opens a container image that holds `tree` as its "/" stream.
std::unique_ptr<TObj> OpenTree(const std::vector<uint8_t>& tree) {
  // Unlike Load, this goes through the whole opener, so a damaged record shows up as an object of
  // kindShell.
  return TObj::OpenFromStream(testing::BuildImage({{"/", std::string(tree.begin(), tree.end())}}));
}

// One own variable "s" (number 1) whose value record is `record`.
std::vector<uint8_t> BoardWithOwnValue(const HandBytes& record) {
  HandBytes pair;
  // The fields follow the order in which a pair is stored: name, descriptor, second name, value
  // number, value record. Number 1 is free because the board itself takes 0.
  pair.Text("s").I32(1 << 20).Text("").I32(1).Raw(record.bytes);
  return BoardWithVariables(pair, 1);
}

// A text prefix with the UTF-16 bit and the UTF-16 bytes of `text` (ASCII and kana).
HandBytes WideText(std::u16string_view text) {
  HandBytes b;
  // The prefix counts bytes, not characters: "a,b" has three units and gives 0x40000006.
  b.I32(0x40000000 | static_cast<int32_t>(text.size() * 2));
  for (char16_t unit : text) b.Put(static_cast<uint16_t>(unit));
  return b;
}

// A text prefix with the legacy bit and `text` (ASCII) scrambled: each byte plus its position's low
// seven bits, inverted.
HandBytes LegacyText(std::string_view text) {
  // For "p q" the bytes are 0x70, 0x20 + 1 and 0x71 + 2, which inverted give 0x8F, 0xDE and 0x8C.
  HandBytes b;
  b.I32(static_cast<int32_t>(0x80000000u | text.size()));
  for (size_t i = 0; i < text.size(); ++i)
    b.U8(static_cast<uint8_t>(~(static_cast<uint8_t>(text[i]) + (i & 0x7F))));
  return b;
}

TEST_F(RecordTest, TextListsStoredAsOneCommaTextAreRead) {
  using Texts = std::vector<std::string>;
  struct Case {
    const char* what;
    HandBytes record;
    Texts texts;
    Texts pending;
  };
  // In the first text the blank after a comma is skipped and a doubled quote inside quotes stands
  // for one. In the queued case the 0x40 bit announces a second text and two trailing bytes, and
  // the comma ending "c," yields a last, empty text. Without that bit the pending list is filled
  // with empty texts, one per element.
  const Case cases[] = {
      {"UTF-16 comma text with quoted blanks, commas and quotes",
       ValueHead(vtString, 1, 3).Raw(WideText(u"x, \"y, \"\"z\"\"\",\u3042").bytes),
       {"x", "y, \"z\"", "\u3042"},
       {"", "", ""}},
      {"legacy comma text split at a blank",
       ValueHead(vtString, 1, 2).Raw(LegacyText("p q").bytes),
       {"p", "q"},
       {"", ""}},
      {"queued: the pending list is a second comma text",
       ValueHead(vtString, 0x41, 2).Raw(WideText(u"a,b").bytes).Raw(WideText(u"c,").bytes).U8(1).U8(0),
       {"a", "b"},
       {"c", ""}},
  };
  for (const Case& c : cases) {
    auto board = OpenTree(BoardWithOwnValue(c.record));
    // A failed open has kindShell, so this stops the round before the variables are touched.
    ASSERT_EQ(board->kind, kindControl) << c.what;
    ASSERT_EQ(board->scriptData.variables.size(), 1u) << c.what;
    const TValData* value = board->scriptData.variables[0].Value();
    ASSERT_NE(value, nullptr) << c.what;
    EXPECT_EQ(value->texts, c.texts) << c.what;
    EXPECT_EQ(value->pendingTexts, c.pending) << c.what;
  }
}

TEST_F(RecordTest, TextListsOfAnotherLengthThanTheElementCountFailTheOpen) {
  struct Case {
    const char* what;
    HandBytes record;
  };
  // 0x40100000 is the UTF-16 bit plus a length of 1048576 bytes. 0x40000010 promises 16 bytes, but
  // the record supplies only 4. The last case uses the counted form, a count followed by separate
  // texts, and its count of 1 contradicts the 2 elements.
  const Case cases[] = {
      {"more elements than the text can hold", ValueHead(vtString, 1, 3).Raw(WideText(u"a").bytes)},
      {"comma text with fewer texts than elements", ValueHead(vtString, 1, 2).Raw(WideText(u"a").bytes)},
      {"comma text with more texts than elements", ValueHead(vtString, 1, 1).Raw(WideText(u"a,b").bytes)},
      {"queued: pending comma text of another length",
       ValueHead(vtString, 0x41, 2).Raw(WideText(u"a,b").bytes).Raw(WideText(u"c").bytes).U8(0).U8(0)},
      {"a prefix counting beyond the text limit reads an empty text, which holds no text",
       ValueHead(vtString, 1, 1).I32(0x40100000)},
      {"text shorter than its prefix says", ValueHead(vtString, 1, 1).I32(0x40000010).I32(0x00610061)},
      {"counted list of another length", ValueHead(vtString, 1, 2).I32(1).Text("a")},
  };
  for (const Case& c : cases) {
    auto board = OpenTree(BoardWithOwnValue(c.record));
    EXPECT_EQ(board->kind, kindShell) << c.what;
  }
}

// An Int record with `dimByte`, `count` and the four dimensions `dims`, holding `ints` elements 1, 2, ...
HandBytes IntRecord(uint8_t dimByte, int32_t count, std::array<int32_t, 4> dims, int32_t ints) {
  HandBytes b;
  b.U8(vtInt).U8(0).I32(-1).U8(dimByte).I32(count);
  // All four sizes are stored whatever the number of dimensions, so the elements start at the same
  // offset in every record.
  for (int32_t d : dims) b.I32(d);
  for (int32_t i = 1; i <= ints; ++i) b.I32(i);
  return b;
}

TEST_F(RecordTest, ElementCountsMustBeTheProductOfAtMostFourDimensions) {
  struct Case {
    const char* what;
    HandBytes record;
    bool opens;
  };
  // The low four bits of the dimension byte give the number of dimensions: 0x82 means two. With
  // none, the product is 1. In the last case 6 * 715827883 is 4294967298, which is 2^32 + 2 and
  // would pass for the count of 2 in 32-bit arithmetic.
  const Case cases[] = {
      {"no dimensions, one element", IntRecord(0, 1, {1, 0, 0, 0}, 1), true},
      {"no dimensions, the unused sizes ignored", IntRecord(0, 1, {7, 9, 0, 0}, 1), true},
      {"four dimensions holding their product", IntRecord(4, 12, {2, 1, 3, 2}, 12), true},
      {"two dimensions, the sizes beyond them ignored", IntRecord(0x82, 6, {2, 3, 5, 0}, 6), true},
      {"five dimensions", IntRecord(5, 1, {1, 1, 1, 1}, 1), false},
      {"fifteen dimensions", IntRecord(0x0F, 1, {1, 1, 1, 1}, 1), false},
      {"no dimensions, two elements", IntRecord(0, 2, {2, 0, 0, 0}, 2), false},
      {"two dimensions, one element short of their product", IntRecord(2, 5, {2, 3, 0, 0}, 5), false},
      {"two dimensions, one element past their product", IntRecord(2, 7, {2, 3, 0, 0}, 7), false},
      {"a dimension of 0", IntRecord(1, 1, {0, 0, 0, 0}, 1), false},
      {"sizes whose product wraps to the count in 32 bits", IntRecord(2, 2, {6, 715827883, 0, 0}, 2), false},
  };
  for (const Case& c : cases) {
    auto board = OpenTree(BoardWithOwnValue(c.record));
    EXPECT_EQ(board->kind, c.opens ? kindControl : kindShell) << c.what;
  }
}

TEST_F(RecordTest, OwnVariableWithoutValueIsWrittenWithTheValueOfANewVariable) {
  auto root = NewDocument();
  root->scriptData.variables.push_back({"none", 1 << 20, "", nullptr, nullptr});
  auto* value = new TValData();
  value->type = vtInt;
  value->ints = {7};
  value->pendingInts = {0};
  root->scriptData.variables.push_back({"v", 1 << 20, "", OwnedValue(value), nullptr});
  const std::vector<uint8_t> bytes = TreeBytes(*root);
  // clang-format off
  const std::vector<uint8_t> expected = {
      4, 0, 0, 0, 'n', 'o', 'n', 'e',  // name
      0, 0, 0x10, 0,                   // descriptor: an own variable
      0, 0, 0, 0,                      // no second name
      1, 0, 0, 0,                      // number: the first after the part
      9, 0,                            // untyped, no flags
      0xFF, 0xFF, 0xFF, 0xFF,          // no connector
      0,                               // no dimensions
      1, 0, 0, 0,                      // one element
      1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // dimensions {1, 0, 0, 0}
      1, 0, 0, 0, 'v',                                 // the next pair
      0, 0, 0x10, 0, 0, 0, 0, 0,
      2, 0, 0, 0,                                      // the value numbered after the one of "none"
  };
  // clang-format on
  const size_t at = Find(bytes, LengthAndName("none"));
  // Guards the two iterators below, which would otherwise run past the end of a stream that came
  // out too short.
  ASSERT_LE(at + expected.size(), bytes.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + expected.size())),
            expected);

  ASSERT_TRUE(Load(bytes));
  ASSERT_EQ(target->scriptData.variables.size(), 2u);
  ASSERT_NE(target->scriptData.variables[0].Value(), nullptr);
  // After a round trip the missing value has become a real one, equal to a newly made TValData.
  EXPECT_TRUE(*target->scriptData.variables[0].Value() == TValData());
  ASSERT_NE(target->scriptData.variables[1].Value(), nullptr);
  EXPECT_EQ(target->scriptData.variables[1].Value()->ints, std::vector<int32_t>{7});
}

TEST_F(RecordTest, ValueRecordFollowsAnOwnVariableNumberedMinusOne) {
  HandBytes pairs;
  pairs.Text("gone").I32(1 << 20).Text("").I32(-1);
  // The record is present although the number is -1, and it must be read in full. If it were
  // skipped, the pair "kept" would be looked for in the middle of this value.
  pairs.Raw(ValueHead(vtInt, 1, 2).I32(5).I32(6).bytes);
  pairs.Text("kept").I32(1 << 20).Text("").I32(1);
  pairs.Raw(ValueHead(vtDouble, 0, 1).F64(2.5).bytes);
  auto board = OpenTree(BoardWithVariables(pairs, 2));
  ASSERT_EQ(board->kind, kindControl);
  ASSERT_EQ(board->scriptData.variables.size(), 2u);
  // The value numbered -1 is read but not kept, while the variable itself stays in the list.
  EXPECT_EQ(board->scriptData.variables[0].Value(), nullptr);
  ASSERT_NE(board->scriptData.variables[1].Value(), nullptr);
  EXPECT_EQ(board->scriptData.variables[1].Value()->doubles, std::vector<double>{2.5});
}

// A container image whose "/" stream lists `extents` runs that all cover the first `length` bytes of
// the file: each run lies inside the file, but together they claim far more than it holds.
std::vector<uint8_t> ImageWithOverlappingTree(int32_t extents, int32_t length) {
  ContainerHeader header{};
  std::memcpy(header.signature, "Lumetrixa 021000", 16);
  header.directoryOffset = 4096;
  // The sum mirrors what is written below: two 32-bit numbers, the one-byte name, the size of the
  // run list, then 8 bytes for each run. The two must be changed together.
  header.directorySize = 4 + 4 + 1 + 4 + 8 * extents;
  HandBytes image;
  image.Raw(std::string_view(reinterpret_cast<const char*>(&header), sizeof header));
  // Fills the gap so that the directory starts exactly at the offset given in the header.
  image.Zeros(4096 - sizeof header);
  image.I32(1).I32(1).U8('/').I32(8 * extents);
  for (int32_t i = 0; i < extents; ++i) image.I32(0).I32(length);
  // Pads the file to `length`, so that each run really ends inside it. std::min keeps the unsigned
  // subtraction from wrapping when the directory alone is already longer.
  image.Zeros(static_cast<size_t>(length) - std::min(image.bytes.size(), static_cast<size_t>(length)));
  return image.bytes;
}

TEST_F(RecordTest, TreeStreamLargerThanTheFileGivesTheOpenErrorNotAnAbort) {
  // 120,000 runs of 1 MiB: a stream of over 100 GiB inside a file of 1 MiB.
  const std::vector<uint8_t> image = ImageWithOverlappingTree(120000, 1 << 20);
  ASSERT_EQ(image.size(), size_t{1} << 20);
  // The runs add up to 120000 * 1048576 = 125829120000 bytes. Opening from memory and from a file
  // must both report this as an ordinary failed open.
  auto fromMemory = TObj::OpenFromStream(image);
  EXPECT_EQ(fromMemory->kind, kindShell);
  EXPECT_EQ(fromMemory->container, nullptr);
  testing::WriteAll(dir / "overlapping.krb", image);
  auto fromFile = TObj::OpenDocument(dir / "overlapping.krb");
  EXPECT_EQ(fromFile->kind, kindShell);
  EXPECT_EQ(fromFile->container, nullptr);
}

}  // namespace
}  // namespace quillory::objrecord_test

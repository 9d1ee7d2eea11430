// Journal data blocks: the element and ink-change builders, the blocks of board changes, both byte forms
// against hand-laid bytes of the layout tables, damaged forms, lazy reading from the block stream and
// the journal's adders.
#include "journal/Recarray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Binio.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "journal/Recobj.h"
#include "journal/tests/Lebytes.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::recarray_test {
namespace {

using Bytes = std::vector<uint8_t>;

using testing::Le;

// Builds journal data blocks, writes and reads them in both byte forms and compares the bytes with
// ones laid by hand. A form is the number of range items, the items, the type and then the
// elements; the stream form starts there, while the memory form puts its size in front. One table
// of cases feeds the writing and the reading tests, a second one holds forms that must be refused.
// Later tests build blocks from a small board and check how the journal numbers blocks and loads
// them one after another from its stream.
std::string Text(const Bytes& b, size_t from) {
  return std::string(b.begin() + static_cast<ptrdiff_t>(from), b.end());
}

// The fields a byte form carries: an empty block has no type.
void ExpectSameBlock(const TRecArrayData& a, const TRecArrayData& b) {
  // A block without ranges is written as its count of 0 alone, so its type is lost in the form and
  // cannot be compared.
  if (!b.Ranges.empty()) {
    EXPECT_EQ(a.Type, b.Type);
  }
  EXPECT_EQ(a.Ranges, b.Ranges);
  EXPECT_EQ(a.Data, b.Data);
  EXPECT_EQ(a.StringData, b.StringData);
}

void ExpectEmpty(const TRecArrayData& block) {
  EXPECT_EQ(block.Type, 0);
  EXPECT_TRUE(block.Ranges.empty());
  EXPECT_TRUE(block.Data.empty());
  EXPECT_TRUE(block.StringData.empty());
}

// A board with A in it and B in A, so that paths such as "A/B/" have two steps. Streams lie in the
// board's own container, under the names the tests give them.
class BlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    a = TObj::CreateChild(*root, "A", kindControl, 0);
    b = TObj::CreateChild(*a, "B", kindControl, 0);
    // Paths inside blocks start at the shown document; a part outside it gets an empty path.
    services.shell.documentRoot = root.get();
  }
  TPFile& file() { return *root->container; }
  Bytes StreamBytes(const std::string& name) { return *TVFile(&file(), name).ReadWhole(); }
  void PutStream(const std::string& name, const Bytes& bytes) {
    TVFile f(&file(), name);
    // Clearing first keeps the end of an older, longer content from staying behind the new bytes.
    f.Clear();
    f.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  // Blocks that pass through a scratch stream must leave it empty, so the tests expect 0 here
  // afterwards.
  int64_t ScratchSize(const std::string& name) { return TVFile(FileM().scratchFile(), name).GetSize(); }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  std::unique_ptr<TObj> root;
  TObj* a = nullptr;
  TObj* b = nullptr;
};

// --- both byte forms against the layout table ---

struct FormCase {
  const char* name;
  std::function<void(TRecArrayData&)> build;
  Bytes form;  // the block-stream form
};

const int32_t kInts[] = {7, -1, 0x12345678, 9, -300};
const double kDoubles[] = {1.5, -2.25, 1e300};
const std::vector<std::string> kStrings = {"a",
                                           "\xC3\xA4"
                                           "b",
                                           ""};
// Flagged neighbours join into half-open runs: 0 1 1 0 1 gives (1, 3) and (4, 5), and the elements
// 1, 2 and 4 are stored one after another.
const uint8_t kFlags01101[] = {0, 1, 1, 0, 1};
const uint8_t kFlags101[] = {1, 0, 1};
const uint8_t kFlags011[] = {0, 1, 1};
const uint8_t kNoFlags[] = {0, 0, 0, 0, 0};

// In the element types the ranges are pairs of start and end. A change without a flagged element
// has no ranges and is just the count 0, whereas an array of zero elements keeps its pair (0, 0)
// and its type.
const FormCase kFormCases[] = {
    {"IntsWhole", [](TRecArrayData& d) { d.SetInts(3, kInts); },
     Le().I32(2).I32(0).I32(3).I32(1).I32(7).I32(-1).I32(0x12345678).b},
    {"ChangedIntsTwoRuns", [](TRecArrayData& d) { d.SetChangedInts(5, kFlags01101, kInts); },
     Le().I32(4).I32(1).I32(3).I32(4).I32(5).I32(1).I32(-1).I32(0x12345678).I32(-300).b},
    {"DoublesWhole", [](TRecArrayData& d) { d.SetDoubles(2, kDoubles); },
     Le().I32(2).I32(0).I32(2).I32(2).F64(1.5).F64(-2.25).b},
    {"ChangedDoubles", [](TRecArrayData& d) { d.SetChangedDoubles(3, kFlags101, kDoubles); },
     Le().I32(4).I32(0).I32(1).I32(2).I32(3).I32(2).F64(1.5).F64(1e300).b},
    {"StringsWhole", [](TRecArrayData& d) { d.SetStrings(2, kStrings); },
     Le().I32(2)
         .I32(0)
         .I32(2)
         .I32(3)
         .Str("a")
         .Str("\xC3\xA4"
              "b")
         .b},
    {"ChangedStringsEndingEmpty", [](TRecArrayData& d) { d.SetChangedStrings(3, kFlags011, kStrings); },
     Le().I32(2)
         .I32(1)
         .I32(3)
         .I32(3)
         .Str("\xC3\xA4"
              "b")
         .Str("")
         .b},
    {"NoneFlaggedIsEmpty", [](TRecArrayData& d) { d.SetChangedInts(5, kNoFlags, kInts); }, Le().I32(0).b},
    {"ZeroElements", [](TRecArrayData& d) { d.SetInts(0, kInts); }, Le().I32(2).I32(0).I32(0).I32(1).b},
    {"InkChange",
     [](TRecArrayData& d) {
       // The first pair (0, 4) covers the width and height, so pixel positions are shifted by 4:
       // pixels 1 and 2 give (5, 7) and pixel 5 gives (9, 10).
       const uint8_t ink[] = {1, 2, 3, 4, 5, 6}, mask[] = {0, 1, 1, 0, 0, 1};
       d.SetInkChange(nullptr, 3, 2, 0, 0, 3, 2, ink, mask, false);
     },
     Le().I32(6).I32(0).I32(4).I32(5).I32(7).I32(9).I32(10).I32(7).U16(3).U16(2).Raw("\x02\x03\x06").b},
    {"InkChangeForUndoHoldsOnlyItsSizeAndPixels",
     [](TRecArrayData& d) {
       // For undo the first pair ends at 260, which is 256 + 4, though the data still starts with
       // the 4 bytes of width and height. Summing the pairs would count 256 bytes that are not
       // there.
       const uint8_t ink[] = {1, 2, 3, 4, 5, 6}, mask[] = {0, 1, 1, 0, 0, 1};
       d.SetInkChange(nullptr, 3, 2, 0, 0, 3, 2, ink, mask, true);
     },
     Le().I32(6).I32(0).I32(260).I32(5).I32(7).I32(9).I32(10).I32(7).U16(3).U16(2).Raw("\x02\x03\x06").b},
    {"TotalAndParametersOfType9Up",
     [](TRecArrayData& d) {
       d.Type = btImage;
       // For this type the items are no pairs: 6 is the total number of data bytes, 2 the length
       // of the path at their end and 4 the page. That is why their count may be odd.
       d.Ranges = {6, 2, 4};
       d.Data = {1, 2, 3, 4, 'A', '/'};
     },
     Le().I32(3)
         .I32(6)
         .I32(2)
         .I32(4)
         .I32(10)
         .Raw("\x01\x02\x03\x04"
              "A/")
         .b},
};

class BlockForm : public BlockTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(BlockForm, StreamFormIsTheLayout) {
  TRecArrayData block;
  GetParam().build(block);
  TVFile f(&file(), "Board!1");
  f.WriteInt(-5);  // a block is written at the stream's position
  block.WriteTo(&f);
  EXPECT_EQ(f.Position(), 4 + static_cast<int64_t>(GetParam().form.size()));
  EXPECT_EQ(StreamBytes("Board!1"), Le().I32(-5).Raw(GetParam().form).b);
}

TEST_P(BlockForm, StreamFormReadsBack) {
  TRecArrayData expected;
  GetParam().build(expected);
  // The 99 behind the block shows that reading stops at the block's end, where the next block of a
  // stream would begin.
  PutStream("Board!1", Le().I32(-5).Raw(GetParam().form).I32(99).b);
  TVFile f(&file(), "Board!1");
  f.Seek(4);
  TRecArrayData block;
  block.SetInts(3, kInts);  // what the block held before goes
  ASSERT_TRUE(block.ReadFrom(&f));
  ExpectSameBlock(block, expected);
  EXPECT_EQ(f.Position(), 4 + static_cast<int64_t>(GetParam().form.size()));
}

TEST_P(BlockForm, MemoryFormIsSizeThenLayout) {
  TRecArrayData block;
  GetParam().build(block);
  // The byte in front stands for earlier output: the writer starts at position 1 and must leave it
  // untouched.
  Bytes out = {0xEE};
  VectorSink sink(out);
  ByteWriter w(sink, 1);
  const int32_t size = block.WriteToMemory(w);
  // In memory an empty block writes nothing at all, not even a size, while the stream form still
  // writes its count of 0.
  if (block.Ranges.empty()) {
    EXPECT_EQ(size, 0);
    EXPECT_EQ(out, Bytes{0xEE});
    return;
  }
  // The size counts its own 4 bytes: three whole ints have a form of 28 bytes, and the size
  // written is 32.
  EXPECT_EQ(size, 4 + static_cast<int32_t>(GetParam().form.size()));
  EXPECT_EQ(w.Pos(), 1u + static_cast<uint64_t>(size));
  EXPECT_EQ(out, Le().Raw(Bytes{0xEE}).I32(size).Raw(GetParam().form).b);
}

TEST_P(BlockForm, MemoryFormReadsBack) {
  TRecArrayData expected;
  GetParam().build(expected);
  TRecArrayData block;
  block.SetDoubles(2, kDoubles);
  // The reader takes the form without the size in front, so a caller holding the written bytes
  // skips the first 4.
  ASSERT_TRUE(block.ReadFromMemory(GetParam().form));
  ExpectSameBlock(block, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockForm, ::testing::ValuesIn(kFormCases),
                         [](const ::testing::TestParamInfo<FormCase>& i) {
                           return std::string(i.param.name);
                         });

// --- damaged forms ---

struct DamagedCase {
  const char* name;
  Bytes form;
};

// Each form promises something its bytes do not hold. In the reversed pair, 5 to 3 would give a
// length of -2. In the huge pairs, 0x7FFFFFFF less -0x7FFFFFFF is 4294967294, which wraps to -2 in
// 32 bits, so lengths must be summed in a wider type. The ink pairs ask for 4 + 6 = 10 bytes where
// 8 follow.
const DamagedCase kDamagedCases[] = {
    {"NoBytes", {}},
    {"NegativeRangeCount", Le().I32(-1).b},
    {"RangeCountBeyondBytes", Le().I32(3).I32(0).I32(1).b},
    {"TypeMissing", Le().I32(2).I32(0).I32(1).b},
    {"ReversedPair", Le().I32(2).I32(5).I32(3).I32(1).I32(0).I32(0).b},
    {"IntsBeyondBytes", Le().I32(2).I32(0).I32(2).I32(1).I32(7).b},
    {"HugeIntRanges", Le().I32(4).I32(-0x7FFFFFFF).I32(0x7FFFFFFF).I32(-0x7FFFFFFF).I32(0x7FFFFFFF).I32(2).b},
    {"InkBytesBeyondBytes", Le().I32(4).I32(0).I32(4).I32(4).I32(10).I32(7).I32(0).I32(0).b},
    {"StringCountBeyondBytes", Le().I32(2).I32(0).I32(2).I32(3).Str("ab").b},
    {"StringLengthBeyondBytes", Le().I32(2).I32(0).I32(1).I32(3).I32(100).Raw("ab").b},
    {"NegativeStringLength", Le().I32(2).I32(0).I32(1).I32(3).I32(-4).Raw("abcd").b},
    {"TotalBeyondBytes", Le().I32(2).I32(10).I32(0).I32(9).Raw("abc").b},
    {"NegativeTotal", Le().I32(2).I32(-1).I32(0).I32(16).b},
};

class DamagedBlock : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedBlock, ReadsAsEmpty) {
  TRecArrayData block;
  // The block starts out filled, so anything that a failed read left of the old or the new content
  // would show.
  block.SetInts(3, kInts);
  EXPECT_FALSE(block.ReadFromMemory(GetParam().form));
  ExpectEmpty(block);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedBlock, ::testing::ValuesIn(kDamagedCases),
                         [](const ::testing::TestParamInfo<DamagedCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(RecArray, MemoryFormReadsOnlyItsBuffer) {
  const Bytes form = Le().I32(2).I32(0).I32(2).I32(1).I32(7).I32(8).b;
  TRecArrayData block;
  // The form has 24 bytes and the span 23. The last byte does lie in memory behind the span, so a
  // reader that ran past its end would succeed here.
  EXPECT_FALSE(block.ReadFromMemory(std::span(form).first(form.size() - 1)));
  ExpectEmpty(block);
}

// --- ink changes ---

// A 4 x 3 layer whose ink byte is 10 + the pixel index.
struct InkLayer {
  static constexpr int32_t w = 4, h = 3;
  InkLayer() {
    for (int32_t i = 0; i < w * h; ++i) ink[i] = static_cast<uint8_t>(10 + i);
  }
  uint8_t ink[w * h];
};

// The mask has a flag for each pixel, row by row, and the rectangle leaves out x1 and y1.
struct InkCase {
  const char* name;
  std::vector<uint8_t> mask;
  int32_t x0, y0, x1, y1;
  bool undo;
  int32_t result;  // 4 + the pixels kept, 0 none
  std::vector<int32_t> ranges;
  Bytes pixels;
};

// In the first case pixels 2 and 3 give (6, 8) and pixel 4 gives (8, 9): they touch, but a run
// ends with its row, so they stay apart. In the second the rectangle from (1, 1) to (3, 3) keeps
// pixels 5, 6, 9 and 10, whose ink bytes are 15, 16, 19 and 20. Without a flagged pixel the first
// pair stays but there is no data, so callers must go by the result 0.
const InkCase kInkCases[] = {
    {"RunsCloseAtTheRowEnd",
     {0, 0, 1, 1,  //
      1, 0, 0, 0,  //
      1, 1, 1, 1},
     0,
     0,
     4,
     3,
     false,
     4 + 7,
     {0, 4, 6, 8, 8, 9, 12, 16},
     {12, 13, 14, 18, 19, 20, 21}},
    {"UndoHeaderAndRectangleEdges",
     {1, 1, 1, 1,  //
      1, 1, 1, 1,  //
      1, 1, 1, 1},
     1,
     1,
     3,
     3,
     true,
     4 + 4,
     {0, 260, 9, 11, 13, 15},
     {15, 16, 19, 20}},
    {"NoFlaggedPixelGivesZero", std::vector<uint8_t>(12, 0), 0, 0, 4, 3, false, 0, {0, 4}, {}},
};

class InkChange : public ::testing::TestWithParam<InkCase> {};

TEST_P(InkChange, KeepsTheFlaggedPixelsInRuns) {
  const InkCase& c = GetParam();
  InkLayer layer;
  TRecArrayData block;
  // No journal is passed, so this builds the block without marking any baseline.
  EXPECT_EQ(block.SetInkChange(nullptr, 4, 3, c.x0, c.y0, c.x1, c.y1, layer.ink, c.mask.data(), c.undo),
            c.result);
  EXPECT_EQ(block.Type, btInkChange);
  EXPECT_EQ(block.Ranges, c.ranges);
  EXPECT_EQ(block.Data, c.result == 0 ? Bytes{} : Le().U16(4).U16(3).Raw(c.pixels).b);
}

INSTANTIATE_TEST_SUITE_P(Cases, InkChange, ::testing::ValuesIn(kInkCases),
                         [](const ::testing::TestParamInfo<InkCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(BlockTest, InkChangeMarksTheJournalBaseline) {
  TObj* rec = TObj::CreateChild(*root, "Rec", kindRecording, 0);
  TRecObjData journal(*rec);
  journal.InkWidth = 4;
  journal.InkHeight = 3;
  journal.InkBase.assign(4 * 5 * 2 + 4, 0);
  // The baseline is one buffer: 20 bytes of ink and the mask from byte 20 on. InkMask points into
  // InkBase, so the vector must not grow or be assigned again after this.
  journal.InkMask = journal.InkBase.data() + 4 * 5;
  InkLayer layer;
  const uint8_t mask[] = {0, 1, 0, 0,  //
                          0, 0, 0, 0,  //
                          0, 0, 0, 1};
  TRecArrayData block;
  // 4 for the width and height plus the 2 flagged pixels, 1 and 11.
  EXPECT_EQ(block.SetInkChange(&journal, 4, 3, 0, 0, 4, 3, layer.ink, mask, false), 6);
  Bytes marks(journal.InkMask, journal.InkMask + 12);
  EXPECT_EQ(marks, Bytes(mask, mask + 12));
  // Only the mask's half takes the marks; the ink in front of it stays 0.
  EXPECT_TRUE(
      std::all_of(journal.InkBase.begin(), journal.InkBase.begin() + 20, [](uint8_t v) { return v == 0; }));
}

// --- blocks of board changes ---

TEST_F(BlockTest, StreamBlockHoldsTheBytesThenPathAndSuffix) {
  PutStream("Board/A!2", Bytes{1, 2, 3});
  TVFile stream(&file(), "Board/A!2");
  TRecArrayData block;
  block.SetStream(a, "!2", &stream);
  EXPECT_EQ(block.Type, btStream);
  // The first item is the whole data, 3 stream bytes and 5 of text; the second is the length of
  // the text "A/,!2", which lets a reader find it from the end.
  EXPECT_EQ(block.Ranges, (std::vector<int32_t>{8, 5}));
  EXPECT_EQ(block.Data, Le().Raw(Bytes{1, 2, 3}).Raw("A/,!2").b);
}

TEST_F(BlockTest, PartInfoBlockHoldsTheSnapshotThenThePath) {
  b->memo = "memo";
  TVFile expected(&file(), "expected");
  b->SaveSnapshot(expected);
  const Bytes snapshot = StreamBytes("expected");
  TRecArrayData block;
  block.SetPartInfo(b);
  EXPECT_EQ(block.Type, btPartInfo);
  EXPECT_EQ(block.Ranges, (std::vector<int32_t>{static_cast<int32_t>(snapshot.size()) + 4, 4}));
  EXPECT_EQ(block.Data, Le().Raw(snapshot).Raw("A/B/").b);
  // The snapshot goes through a scratch stream, which must be empty again for the next block.
  EXPECT_EQ(ScratchSize("SetChangeObjInfo2"), 0);
}

TEST_F(BlockTest, ImageBlockHoldsTheBlobThenPathAndPage) {
  std::unique_ptr<TImg> image = TImg::CreateInRect(-2, -1, 2, 1);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) image->Row(y)[x] = 0x80000000u | static_cast<uint32_t>(x * 60 + y * 100);
  TRecArrayData block;
  block.SetImage(a, image.get(), 2);
  EXPECT_EQ(block.Type, btImage);
  ASSERT_EQ(block.Ranges.size(), 3u);
  EXPECT_EQ(block.Ranges[0], static_cast<int32_t>(block.Data.size()));
  EXPECT_EQ(block.Ranges[1], 2);
  EXPECT_EQ(block.Ranges[2], 2);
  EXPECT_EQ(Text(block.Data, block.Data.size() - 2), "A/");
  std::unique_ptr<TImg> back = TImg::CreateInRect(-2, -1, 2, 1);
  // The last 2 bytes are the path, so the image blob is what remains in front of them.
  back->LoadFromMemory(block.Data.data(), block.Data.size() - 2);
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(back->Row(1)[x] >> 24, 0x80u);  // the alpha is kept exactly
  EXPECT_EQ(ScratchSize("*TempImgRecObj"), 0);
}

TEST_F(BlockTest, PartBlockSavesAParentlessCopyAndNamesThePart) {
  TRecArrayData block;
  block.SetPart(nullptr, a);
  EXPECT_EQ(services.net.dropped, std::vector<TObj*>{a});
  EXPECT_EQ(block.Type, btPart);
  ASSERT_EQ(block.Ranges.size(), 2u);
  EXPECT_EQ(block.Ranges[0], static_cast<int32_t>(block.Data.size()));
  EXPECT_EQ(block.Ranges[1], 2);
  EXPECT_EQ(Text(block.Data, block.Data.size() - 2), "A/");
  // The saved part opens by itself once the 2 path bytes are cut off, and it brings its child B
  // along.
  std::unique_ptr<TObj> loaded = TObj::OpenFromStream(std::span(block.Data).first(block.Data.size() - 2));
  ASSERT_NE(loaded->kind, 0);
  EXPECT_EQ(loaded->name, "A");
  EXPECT_NE(loaded->FindChild("B"), nullptr);
  EXPECT_EQ(a->parent, root.get());  // the part itself stays in place
}

TEST_F(BlockTest, PartBlockPathComesFromTheShownDocument) {
  std::unique_ptr<TObj> elsewhere = TObj::CreateRoot("Other", kindControl);
  TObj* c = TObj::CreateChild(*elsewhere, "C", kindControl, 0);
  struct Case {
    TObj* other;
    TObj* part;
    std::string path;
  };
  // The path comes from whichever of the two parts lies in the shown document: C is in another
  // tree, so (B, C) and (C, B) both name B, and with C alone the path is empty.
  for (const Case& k : {Case{b, c, "A/B/"}, Case{c, b, "A/B/"}, Case{c, c, ""}, Case{b, nullptr, "A/B/"}}) {
    TRecArrayData block;
    block.SetPart(k.other, k.part);
    EXPECT_EQ(block.Ranges[1], static_cast<int32_t>(k.path.size()));
    EXPECT_EQ(Text(block.Data, block.Data.size() - k.path.size()), k.path);
  }
  TRecArrayData pathOnly;
  pathOnly.SetPart(b, nullptr);
  // Without a part to save the data is just the path, so the total and the path length are both 4.
  EXPECT_EQ(pathOnly.Ranges, (std::vector<int32_t>{4, 4}));
}

class PageListBlock : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    root->InsertPage(1, "second", -1);
    root->InsertPage(2, "third", -1);
    // Position 1.25 is a quarter of the way on from page 1. The text writes it with the page's id
    // in place of the index, so it still names the right page after the list changes.
    root->StorePagePos(1.25);
  }
  std::string Ids() {
    return std::to_string(root->GetPageId(0)) + "," + std::to_string(root->GetPageId(1)) + "," +
           std::to_string(root->GetPageId(2));
  }
};

TEST_F(PageListBlock, RemovedPageHoldsOnlyTheText) {
  const int32_t id = root->GetPageId(1);
  TRecArrayData block;
  block.SetPageList(root.get(), id, 0xFFFFF);
  // The text lists the removed page, the inserted one, the position and then all page ids in
  // order. 0xFFFFF, written as 1048575, fills the side that has no page.
  const std::string text = std::to_string(id) + ",1048575," + std::to_string(id) + ".25," + Ids();
  EXPECT_EQ(block.Type, btPageList);
  EXPECT_EQ(Text(block.Data, 0), text);
  EXPECT_EQ(block.Ranges,
            (std::vector<int32_t>{static_cast<int32_t>(text.size()), static_cast<int32_t>(text.size())}));
}

TEST_F(PageListBlock, InsertedPageIsExtractedBeforeTheText) {
  const int32_t id = root->GetPageId(2);
  TRecArrayData block;
  block.SetPageList(root.get(), 0xFFFFF, id);
  const std::string text =
      "1048575," + std::to_string(id) + "," + std::to_string(root->GetPageId(1)) + ".25," + Ids();
  ASSERT_EQ(block.Ranges.size(), 2u);
  // The extracted page comes first and the text last; the total less the text's length tells where
  // the page's bytes end.
  EXPECT_EQ(block.Ranges[0], static_cast<int32_t>(block.Data.size()));
  EXPECT_EQ(block.Ranges[1], static_cast<int32_t>(text.size()));
  ASSERT_GT(block.Data.size(), text.size());
  EXPECT_EQ(Text(block.Data, block.Data.size() - text.size()), text);
  std::unique_ptr<TObj> page =
      TObj::OpenFromStream(std::span(block.Data).first(block.Data.size() - text.size()));
  ASSERT_NE(page->kind, 0);
  EXPECT_EQ(page->PageCount(), 1);
  EXPECT_EQ(page->GetPageName(0), "third");
  EXPECT_EQ(root->PageCount(), 3);  // the board keeps its page
}

TEST_F(PageListBlock, InsertedPageThatIsMissingGivesOnlyTheText) {
  TRecArrayData block;
  block.SetPageList(root.get(), 0xFFFFF, 999);
  // No page has the id 999, so nothing is put in front of the text and both lengths agree.
  EXPECT_EQ(block.Ranges[0], block.Ranges[1]);
}

TEST_F(BlockTest, ParentChildBlockHasARecordPerPlacingPage) {
  TObj* c = TObj::CreateChild(*a, "C", kindControl, 0);
  a->InsertPage(1, "", -1);
  a->InsertPage(2, "", -1);
  // B now has placements on pages 0 and 2 but none on page 1, so two records are expected and page
  // 1 is passed over.
  Placement& p = b->EnsurePlacement(2);
  p.alpha = 77, p.targetPage = -1, p.x = 1.5, p.y = -2, p.scaleX = 3, p.scaleY = 4, p.angle = 0.5,
  p.pagePos = 1.25;
  c->EnsurePlacement(2);
  std::iter_swap(a->PageList(2)->begin(), a->PageList(2)->begin() + 1);  // b second on page 2
  const Placement& p0 = *b->GetPlacement(0);
  TRecArrayData block;
  block.SetParentChildData(b);
  EXPECT_EQ(block.Type, btParentChild);
  // A record is the id of the parent's page, the part's index in that page's list, two 16-bit
  // values and six doubles: 4 + 4 + 2 + 2 + 48 = 60 bytes.
  const Bytes records = Le().I32(a->GetPageId(0))
                            .I32(0)
                            .I16(p0.alpha)
                            .I16(p0.targetPage)
                            .F64(p0.x)
                            .F64(p0.y)
                            .F64(p0.scaleX)
                            .F64(p0.scaleY)
                            .F64(p0.angle)
                            .F64(p0.pagePos)
                            .I32(a->GetPageId(2))
                            .I32(1)
                            .I16(77)
                            .I16(-1)
                            .F64(1.5)
                            .F64(-2)
                            .F64(3)
                            .F64(4)
                            .F64(0.5)
                            .F64(1.25)
                            .b;
  EXPECT_EQ(block.Data, Le().Raw(records).Raw("A/B/").b);
  EXPECT_EQ(block.Ranges, (std::vector<int32_t>{2 * 60 + 4, 4}));

  TRecArrayData ofRoot;
  ofRoot.SetParentChildData(root.get());
  EXPECT_EQ(ofRoot.Type, btParentChild);
  // The root has no parent to be placed on, so its block gets the type but no ranges and is
  // written as an empty one.
  EXPECT_TRUE(ofRoot.Ranges.empty());
}

TEST_F(BlockTest, ConnectorBlockHoldsPlacesTypesLinksAndConnections) {
  for (TObj* owner : {a, a, b}) {
    owner->connectors.push_back(std::make_unique<TConnector>());
    owner->connectors.back()->owner = owner;
  }
  TConnector& k0 = *a->connectors[0];
  TConnector& k1 = *a->connectors[1];
  k0.localX = 1.5, k0.localY = -3, k0.radius = 0x12345, k0.kind = ckReceive;
  k1.localX = 0, k1.localY = 8, k1.radius = 10, k1.kind = ckRelay;
  a->scriptData.variables.push_back(VariableEntry{"v", 0x1000, "", nullptr, nullptr, nullptr});
  // The connector refers to its variable by index, but the block stores the name "v", so it does
  // not depend on the order of the variable table.
  k1.valueIndex = 0;
  k0.ConnectTo(*b->connectors[0], nullptr);
  TRecArrayData block;
  block.SetConnectors(a);
  // After the places and types come the connections: k0 has 1, stored as the part "B" and
  // connector 0, and k1 has 0.
  const Bytes sections = Le().I32(2)
                             .F64(1.5)
                             .F64(-3)
                             .I32(0x2345 | 0x5000000)  // the radius's low 16 bits only
                             .F64(0)
                             .F64(8)
                             .I32(10 | 0x8000000 | 0x2000000)
                             .Str("v")
                             .I32(2)
                             .I32(1)
                             .Str("B")
                             .I32(0)
                             .I32(0)
                             .b;
  EXPECT_EQ(block.Type, btConnectors);
  EXPECT_EQ(block.Data, Le().Raw(sections).Raw("A/").b);
  EXPECT_EQ(block.Ranges, (std::vector<int32_t>{static_cast<int32_t>(sections.size()) + 2, 2}));

  TRecArrayData none;
  none.SetConnectors(root.get());
  EXPECT_EQ(none.Ranges, (std::vector<int32_t>{0, 0}));
}

TEST_F(BlockTest, BoardBlocksRoundTripThroughBothForms) {
  PutStream("Board/A!2", Bytes{1, 2, 3});
  TVFile stream(&file(), "Board/A!2");
  std::unique_ptr<TImg> image = TImg::CreateInRect(-1, -1, 1, 1);
  a->connectors.push_back(std::make_unique<TConnector>());
  a->connectors.back()->owner = a;
  std::vector<TRecArrayData> blocks(6);
  blocks[0].SetStream(a, "!2", &stream);
  blocks[1].SetPartInfo(b);
  blocks[2].SetImage(a, image.get(), 1);
  blocks[3].SetPart(nullptr, b);
  blocks[4].SetConnectors(a);
  blocks[5].SetParentChildData(b);
  for (const TRecArrayData& block : blocks) {
    SCOPED_TRACE(static_cast<int>(block.Type));
    Le layout;
    // The expected bytes are laid from the block's own fields, so this checks the forms and not
    // the content, which the tests above cover.
    layout.I32(static_cast<int32_t>(block.Ranges.size()));
    for (int32_t item : block.Ranges) layout.I32(item);
    layout.I32(block.Type).Raw(block.Data);

    TVFile f(&file(), "Board!1");
    f.Clear();
    block.WriteTo(&f);
    EXPECT_EQ(StreamBytes("Board!1"), layout.b);
    TRecArrayData fromStream;
    ASSERT_TRUE(fromStream.ReadFrom(&f.Seek(0)));
    ExpectSameBlock(fromStream, block);

    Bytes memory;
    VectorSink sink(memory);
    ByteWriter w(sink);
    EXPECT_EQ(block.WriteToMemory(w), static_cast<int32_t>(layout.b.size()) + 4);
    TRecArrayData fromMemory;
    // Skips the size, which the writer puts in front and the reader does not expect.
    ASSERT_TRUE(fromMemory.ReadFromMemory(std::span(memory).subspan(4)));
    ExpectSameBlock(fromMemory, block);
  }
}

// --- the journal's blocks ---

class JournalBlocks : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    rec = TObj::CreateChild(*root, "Rec", kindRecording, 0);
    journal = std::make_unique<TRecObjData>(*rec);
  }
  TObj* rec = nullptr;
  std::unique_ptr<TRecObjData> journal;
};

TEST_F(JournalBlocks, AddersAppendAndAnswerKind4) {
  PutStream("Board/A!2", Bytes{5});
  TVFile stream(&file(), "Board/A!2");
  std::unique_ptr<TImg> image = TImg::CreateInRect(-1, -1, 1, 1);
  // The answer is a journal value: kind 4 from bit 24 up and the block's index below it, so the
  // third block is 0x4000002.
  EXPECT_EQ(journal->AddImageBlock(a, image.get(), 0), 0x4000000u);
  EXPECT_EQ(journal->AddPartInfoBlock(a), 0x4000001u);
  EXPECT_EQ(journal->AddStreamBlock(a, "!2", &stream), 0x4000002u);
  EXPECT_EQ(journal->AddPartBlock(nullptr, b, 4007), 0x4000003u);
  EXPECT_EQ(journal->AddConnectorBlock(a), 0x4000004u);
  EXPECT_EQ(journal->AddParentChildBlock(a), 0x4000005u);
  ASSERT_EQ(journal->Blocks.size(), 6u);
  const uint8_t types[] = {btImage, btPartInfo, btStream, btPart, btConnectors, btParentChild};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(journal->Blocks[i]->Type, types[i]) << i;
  // The number given with the part is kept beside the block; the path and the data do not hold it.
  EXPECT_EQ(journal->Blocks[3]->Param, 4007);
}

TEST_F(JournalBlocks, LazyReadingStopsAtTheAskedBlockAndGoesOnFromThere) {
  const Bytes first = Le().I32(2).I32(0).I32(1).I32(1).I32(11).b;
  const Bytes second = Le().I32(2).I32(0).I32(1).I32(3).Str("two").b;
  const Bytes third = Le().I32(2).I32(0).I32(1).I32(2).F64(3.5).b;
  PutStream("Board/Rec!1", Le().Raw(first).Raw(second).Raw(third).b);
  // A null slot means a block that is known but not yet read. The stream holds three blocks, and
  // the fourth slot shows that nothing beyond the asked index is touched.
  journal->Blocks.resize(4);
  journal->EnsureBlockLoaded(0);
  ASSERT_NE(journal->Blocks[0], nullptr);
  EXPECT_EQ(journal->Blocks[0]->Data, Le().I32(11).b);
  EXPECT_EQ(journal->Blocks[1], nullptr);
  EXPECT_EQ(journal->NextBlockToRead, 1);
  // Blocks differ in length and the stream has no index, so the journal keeps the place where the
  // next one starts, here 20 bytes in.
  EXPECT_EQ(journal->BlockReadPos, static_cast<int32_t>(first.size()));

  journal->BlockStream->Seek(0);  // somebody else moved the kept stream
  // Block 1 has to be read on the way to block 2, since its length is known only after reading it.
  // Reading starts from the kept position and not from where the stream stands.
  journal->EnsureBlockLoaded(2);
  ASSERT_NE(journal->Blocks[1], nullptr);
  ASSERT_NE(journal->Blocks[2], nullptr);
  EXPECT_EQ(journal->Blocks[1]->StringData, std::vector<std::string>{"two"});
  EXPECT_EQ(journal->Blocks[2]->Data, Le().F64(3.5).b);
  EXPECT_EQ(journal->Blocks[3], nullptr);
  EXPECT_EQ(journal->NextBlockToRead, 3);
  EXPECT_EQ(journal->BlockReadPos, static_cast<int32_t>(first.size() + second.size() + third.size()));

  // Emptying the loaded block makes a second read visible: it would bring the element back.
  journal->Blocks[0]->Data.clear();
  journal->EnsureBlockLoaded(0);  // present: nothing is read
  journal->EnsureBlockLoaded(4);  // beyond the list
  EXPECT_TRUE(journal->Blocks[0]->Data.empty());
  EXPECT_EQ(journal->NextBlockToRead, 3);
}

TEST_F(JournalBlocks, ABlockThatDoesNotFitEmptiesTheBlocksAfterIt) {
  const Bytes first = Le().I32(2).I32(0).I32(1).I32(1).I32(11).b;
  // The range promises 1000 ints where one and the next block follow. Since the block's true end
  // is unknown, the start of the third cannot be found either, and it becomes empty although its
  // own bytes are whole.
  const Bytes damaged = Le().I32(2).I32(0).I32(1000).I32(1).I32(12).b;
  const Bytes third = Le().I32(2).I32(0).I32(1).I32(1).I32(13).b;
  PutStream("Board/Rec!1", Le().Raw(first).Raw(damaged).Raw(third).b);
  journal->Blocks.resize(3);
  journal->EnsureBlockLoaded(2);
  EXPECT_EQ(journal->Blocks[0]->Data, Le().I32(11).b);
  ExpectEmpty(*journal->Blocks[1]);
  ExpectEmpty(*journal->Blocks[2]);
  // All three count as read, so the damaged place is not tried again at the next request.
  EXPECT_EQ(journal->NextBlockToRead, 3);
}

}  // namespace
}  // namespace quillory::recarray_test

// Ink into parts and back: the colour conversions, the cell-region fill, grouping strokes into "Image"
// parts, "$DrawImage" parts and their merge, cutting the page background, figures from gestures and the
// straightness test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "journal/Services.h"
#include "parts/Figureobj.h"
#include "parts/Imageobj.h"
#include "parts/Penobj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Fakes.h"
#include "whiteboard/tests/Inkboard.h"

namespace quillory::inkconvert_test {
namespace {

using testing::FakeRun;
using testing::FakeShell;

// Turns small ink maps, stored draw data, a page picture and gesture points into parts, and
// compares the outcome byte by byte or pixel by pixel. Start binds the engine and loads the page's
// ink, so it must run before a test touches the map through At or Bar; tests on stored draw data
// or on point lists alone do without it. The recording journal, the fake run's active part and the
// engine's counter show what a conversion reported, selected and triggered. The colour and
// region-fill tests need no board at all.
class RecordingJournal final : public NullJournalServices {
 public:
  RecordingJournal() : installed_(this) {}
  void NotifyPartAddedOrRemoved(TObj* removed, TObj* added, int32_t page, TObj*) override {
    // Only pure additions are recorded. A removal or a replacement passes a removed part and is
    // left out, so the list's size is the number of parts added.
    if (removed == nullptr && added != nullptr) added_.push_back({added, page});
  }
  void NotifyDrawLayerChanged(const TRect* rect, int32_t page, TObj*, int32_t) override {
    // A null rectangle is stored as an empty one, which the tests read as the whole page.
    inkNotices.push_back({rect != nullptr ? *rect : TRect{}, page});
  }
  void NotifyImageChanged(TObj& part, const TImg&, int32_t page, TObj*, const TImg& old) override {
    // The old picture is only a reference for the length of this call, so its size is copied here
    // instead of keeping a pointer to it.
    images.push_back({&part, page, old.width(), old.height()});
  }
  struct Added {
    TObj* part;
    int32_t page;
  };
  struct InkNotice {
    TRect rect;
    int32_t page;
  };
  struct ImageNotice {
    TObj* part;
    int32_t page, oldWidth, oldHeight;
  };
  std::vector<Added> added_;
  std::vector<InkNotice> inkNotices;
  std::vector<ImageNotice> images;

 private:
  // Declared last and so destroyed first: the registration ends before the vectors that the
  // notifications write to.
  platform::ScopedService<JournalSlot, JournalServices> installed_;
};

class Engine final : public TKRExeDM {
 public:
  using TKRExeDM::InvalidateRect;
  // Drops repaint requests. The using line above keeps the base's other overloads callable, which
  // this override would otherwise hide.
  void InvalidateRect(const TRect&) override {}
  // Counts the calls instead of running the base's work, so a test can require exactly one per
  // conversion.
  void AfterBoardChange() override { ++afterBoardChanges; }
  int32_t afterBoardChanges = 0;
};

// The pixel of an ink byte: every 2-bit field times 85.
uint32_t Pixel(uint8_t b) {
  // Bits 6-7 hold alpha, 4-5 blue, 2-3 green and 0-1 red. 0xC3 has alpha 3 and red 3 and becomes
  // 0xFFFF0000; 0x6A has alpha 1 and the colours at 2 and becomes 0x55AAAAAA.
  return uint32_t(b >> 6) * 85 << 24 | uint32_t(b & 3) * 85 << 16 | uint32_t((b >> 2) & 3) * 85 << 8 |
         uint32_t((b >> 4) & 3) * 85;
}

// The picture stored as a picture part's current page.
std::unique_ptr<TImg> StoredPicture(TObj& part) {
  // Finds the stream's name through the function table of the part's kind and decodes it from the
  // root's container, so a test sees what was really stored and not a picture held in memory.
  auto stream = KindTable(part.kind).GetPageImageStream;
  const std::string name = stream(*part.kindData, part.pageIndex);
  TVFile pixels(part.root->container.get(), name);
  const TRect box = CenteredRect(part.width, part.height);
  return TImg::CreateFromStreamRegion(&pixels, box, box);
}

class InkConvert : public ::testing::Test {
 protected:
  // The tests create parts by kind and call through KindTable, so the kinds must be registered
  // before the first fixture is built.
  static void SetUpTestSuite() {
    RegisterImageKinds();
    RegisterFigureKind();
    RegisterPenKind();
  }
  // Runs before the fixture's members are destroyed, while engine and root still exist.
  void TearDown() override { engine.ink.FreeDrawDataCaches(true); }

  void Start(int32_t w, int32_t h, bool highRes) { testing::StartInkBoard(engine, *root, w, h, highRes); }
  uint8_t& At(int32_t x, int32_t y) { return testing::InkAt(engine, x, y); }
  // A horizontal stroke of `b` from x0 to x1 (inclusive), `rows` rows high from y.
  void Bar(int32_t x0, int32_t x1, int32_t y, int32_t rows, uint8_t b) {
    for (int32_t j = y; j < y + rows; ++j)
      for (int32_t i = x0; i <= x1; ++i) At(i, j) = b;
  }
  // Looks at direct children only and keeps their order. It matches a prefix, so names with
  // something added after it are found as well, while "Image" does not match "$DrawImage".
  std::vector<TObj*> PartsNamed(TObj& parent, const std::string& prefix) {
    std::vector<TObj*> parts;
    for (const auto& c : parent.children)
      if (c->name.starts_with(prefix)) parts.push_back(c.get());
    return parts;
  }

  FakeShell shell;
  FakeRun run;
  RecordingJournal journal;
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  // Declared after the root and the fakes, so it is destroyed before them; the slot below lets go
  // of the engine first.
  Engine engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};
};

// --- Colour conversions ---

TEST(InkColours, EveryInkByteBecomesItsFieldsTimes85) {
  for (int32_t b = 0; b < 256; ++b) EXPECT_EQ(InkToArgb(uint8_t(b)), Pixel(uint8_t(b))) << b;
}

TEST(InkColours, EveryChannelLevelRoundsByTheMergeFormula) {
  // Each channel c becomes (3c + 127) / 255, in its own field.
  for (uint32_t c = 0; c < 256; ++c) {
    // Integer division rounds to the nearest of four levels: 42 gives 253 / 255 = 0 and 43 gives
    // 256 / 255 = 1.
    const uint32_t level = (3 * c + 127) / 255;
    EXPECT_EQ(ArgbToInk(c << 24), level << 6) << "alpha " << c;
    // Full alpha always contributes 0xC0, so the remaining bits show the level of the one channel
    // under test.
    EXPECT_EQ(ArgbToInk(0xFF000000u | c << 16), 0xC0 | level) << "red " << c;
    EXPECT_EQ(ArgbToInk(0xFF000000u | c << 8), 0xC0 | level << 2) << "green " << c;
    EXPECT_EQ(ArgbToInk(0xFF000000u | c), 0xC0 | level << 4) << "blue " << c;
  }
}

struct AlphaCase {
  uint32_t alpha;
  uint8_t level;
};

class MergeAlphaRounding : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(MergeAlphaRounding, GivesTheNearestOfFourLevels) {
  EXPECT_EQ(ArgbToInk(GetParam().alpha << 24) >> 6, GetParam().level);
}

// Apart from the ends 0 and 255, the values come in neighbouring pairs around a step: 127 gives
// 508 / 255 = 1 and 128 gives 511 / 255 = 2, 212 gives 763 / 255 = 2 and 213 gives 766 / 255 = 3.
INSTANTIATE_TEST_SUITE_P(Thresholds, MergeAlphaRounding,
                         ::testing::Values(AlphaCase{0, 0}, AlphaCase{42, 0}, AlphaCase{43, 1},
                                           AlphaCase{127, 1}, AlphaCase{128, 2}, AlphaCase{212, 2},
                                           AlphaCase{213, 3}, AlphaCase{255, 3}),
                         [](const auto& info) { return "Alpha" + std::to_string(info.param.alpha); });

TEST(InkColours, EveryInkByteSurvivesTheWayToAPixelAndBack) {
  // Starts at 64, because lower bytes have alpha 0 and are no ink. The levels 85, 170 and 255 fall
  // back to 1, 2 and 3 by the formula above.
  for (int32_t b = 64; b < 256; ++b) EXPECT_EQ(ArgbToInk(InkToArgb(uint8_t(b))), b) << b;
}

// --- The cell-region fill ---

// A grid from rows of '.', '1' characters.
std::vector<uint8_t> Grid(const std::vector<std::string>& rows) {
  // The rows are joined without a gap, so they must all be as long as the width passed to the
  // fill.
  std::vector<uint8_t> g;
  for (const auto& r : rows)
    for (char c : r) g.push_back(c == '1' ? 1 : 0);
  return g;
}

TEST(FillCellRegion, MarksTheFourConnectedRegionOnlyReachingAroundCorners) {
  const std::vector<std::string> rows = {
      "1111111.1",  //
      "1.....1..",  //
      "1.111.1.1",  //
      "1.1.1.1..",  //
      "1.1...1.1",  //
      "1.11111..",  //
      "1........",  //
  };
  std::vector<uint8_t> g = Grid(rows);
  // The start at column 3, row 2 lies in the middle of the winding. From there the fill has to go
  // down to row 5, up column 6, along the top and down column 0. The single cells in column 8 keep
  // their 1, since the empty column 7 separates them.
  TKRExeDM::FillCellRegion(g.data(), 9, 7, 3, 2);
  const std::vector<std::string> expected = {
      "2222222.1",  //
      "2.....2..",  //
      "2.222.2.1",  //
      "2.2.2.2..",  //
      "2.2...2.1",  //
      "2.22222..",  //
      "2........",  //
  };
  // The expected grid needs its own reader, as Grid turns a '2' into 0.
  EXPECT_EQ(g, [&] {
    std::vector<uint8_t> e;
    for (const auto& r : expected)
      for (char c : r) e.push_back(c == '2' ? 2 : c == '1' ? 1 : 0);
    return e;
  }());
}

TEST(FillCellRegion, AStartOutsideARegionChangesNothing) {
  std::vector<uint8_t> g = Grid({"1.1", "...", "1.1"});
  const std::vector<uint8_t> before = g;
  // The start cell in the middle is 0, so it belongs to no region and the single cells at the
  // corners must not be touched.
  TKRExeDM::FillCellRegion(g.data(), 3, 3, 1, 1);
  EXPECT_EQ(g, before);
}

TEST(FillCellRegion, ALongSerpentineRegionFillsWithoutADeepStack) {
  // 1000 rows joined alternately at the right and left ends: one span per row, each reached from the last.
  const int32_t w = 64, h = 2000;
  std::vector<uint8_t> g(size_t(w) * h, 0);
  for (int32_t y = 0; y < h; y += 2) {
    std::fill_n(g.begin() + size_t(y) * w, w, 1);
    // The joining cell is at the right end below rows 0, 4, 8 and at the left end below rows 2, 6,
    // 10, so the fill must cross a whole row to reach the next. The last one, in row 1999, leads
    // nowhere, which is why 1000 joining cells are counted and not 999.
    if (y + 1 < h) g[size_t(y + 1) * w + ((y / 2) % 2 == 0 ? w - 1 : 0)] = 1;
  }
  TKRExeDM::FillCellRegion(g.data(), w, h, 0, 0);
  EXPECT_EQ(std::count(g.begin(), g.end(), 1), 0);
  EXPECT_EQ(std::count(g.begin(), g.end(), 2), 1000 * w + 1000);
}

// --- Strokes into "Image" parts ---

struct GapCase {
  const char* name;
  int32_t gap;  // empty pixels between the two strokes
  size_t parts;
};

class StrokeGrouping : public InkConvert, public ::testing::WithParamInterface<GapCase> {};

TEST_P(StrokeGrouping, StrokesCloseTogetherBecomeOnePart) {
  Start(200, 60, false);
  Bar(10, 50, 20, 3, 0xC3);
  // The first stroke ends at column 50, so the gap counts the empty columns from 51 on. The two
  // strokes differ in colour, and the case without a gap shows that this does not split them.
  Bar(51 + GetParam().gap, 81 + GetParam().gap, 20, 3, 0xFC);
  engine.InkToImageParts(false);
  EXPECT_EQ(PartsNamed(*root, "Image").size(), GetParam().parts);
}

// Fifteen empty pixels still join two strokes and forty part them; the exact limit between the two
// is left open.
INSTANTIATE_TEST_SUITE_P(Gaps, StrokeGrouping,
                         ::testing::Values(GapCase{"Apart15", 15, 1}, GapCase{"Apart40", 40, 2},
                                           GapCase{"Apart0", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InkConvert, InkToImagePartsLeavesTheLayerEmptyTheSnapshotFullAndEachPartInPlace) {
  Start(100, 50, true);  // a 200 x 100 map: parts are scaled by one half
  Bar(20, 40, 10, 4, 0xC3);
  At(30, 12) = 0x6A;  // a translucent pixel inside the stroke
  Bar(150, 170, 80, 2, 0xF0);
  // The conversion empties the active map, so the ink is copied first to compare both the snapshot
  // and the parts' pixels with it.
  const std::vector<uint8_t> before(engine.ink.ActiveInkMap, engine.ink.ActiveInkMap + 200 * 100);

  engine.InkToImageParts(false);

  EXPECT_TRUE(std::all_of(engine.ink.ActiveInkMap, engine.ink.ActiveInkMap + 200 * 100,
                          [](uint8_t b) { return b == 0; }));
  ASSERT_EQ(engine.ink.SnapshotValid, 1);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), engine.ink.InkSnapshot.get()));
  // The buffer goes on behind the map: the byte that lies InkBufferSize after the one for pixel
  // 30,12 must have its lowest bit set once the ink there was taken out.
  EXPECT_EQ(engine.ink.ActiveInkMap[30 + 12 * 200 + engine.ink.InkBufferSize] & 1, 1);
  EXPECT_TRUE(engine.ink.InkDirty);

  const std::vector<TObj*> parts = PartsNamed(*root, "Image");
  ASSERT_EQ(parts.size(), 2u);
  struct Want {
    TRect box;  // in map pixels
  };
  // Boxes have exclusive right and bottom edges, so the stroke over columns 20 to 40 gives 20..41.
  // The left stroke comes first in the list of children.
  const Want want[] = {{{20, 10, 41, 14}}, {{150, 80, 171, 82}}};
  for (size_t i = 0; i < 2; ++i) {
    TObj& p = *parts[i];
    const TRect& box = want[i].box;
    SCOPED_TRACE(p.name);
    EXPECT_EQ(p.kind, kindPicture);
    EXPECT_EQ(p.anim.runFlags & 0x10, 0x10);
    EXPECT_EQ(p.anim.dragFlags & 0x0F, 0);
    // The picture keeps its size in map pixels, 21 x 4 for the first stroke, and the scale brings
    // it down to board units, as the map has two pixels to a unit.
    EXPECT_DOUBLE_EQ(p.scaleX, 0.5);
    EXPECT_DOUBLE_EQ(p.scaleY, 0.5);
    // The box's centre in board units, from the board's centre, y upward.
    EXPECT_DOUBLE_EQ(p.x, (box.left + box.right) / 4.0 - 50);
    // One half of the division by 4 finds the centre and the other turns map pixels into board
    // units. For the first box x is 61 / 4 - 50 = -34.75 and y is -(24 / 4 - 25) = 19.
    EXPECT_DOUBLE_EQ(p.y, -((box.top + box.bottom) / 4.0 - 25));
    ASSERT_EQ(p.width, box.Width());
    ASSERT_EQ(p.height, box.Height());
    const auto picture = StoredPicture(p);
    ASSERT_TRUE(picture && picture->HasPixels());
    for (int32_t y = box.top; y < box.bottom; ++y)
      for (int32_t x = box.left; x < box.right; ++x)
        ASSERT_EQ(picture->Row(y - box.top)[x - box.left], Pixel(before[size_t(y) * 200 + x]))
            << x << "," << y;
  }
  // Of several new parts the first one ends up selected, and the change is announced once for all
  // of them.
  EXPECT_EQ(run.activePart, parts[0]);
  EXPECT_EQ(engine.afterBoardChanges, 1);
  ASSERT_EQ(journal.added_.size(), 2u);
  ASSERT_FALSE(journal.inkNotices.empty());
  EXPECT_TRUE(journal.inkNotices.back().rect.IsEmpty());  // the whole page
}

TEST_F(InkConvert, FixedPartsGetLayerMode4) {
  Start(64, 32, false);
  Bar(5, 20, 5, 2, 0xFF);
  // With true the low four bits of dragFlags become 4; the test above passes false and expects 0
  // there.
  engine.InkToImageParts(true);
  const auto parts = PartsNamed(*root, "Image");
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0]->anim.dragFlags & 0x0F, 4);
}

TEST_F(InkConvert, BytesBelow64AreNoInkAndMakeNoPart) {
  Start(64, 32, false);
  // 0x3F has its colour fields full but alpha 0, one below the first byte that counts as ink. It
  // makes no part and is also left in the map.
  Bar(5, 20, 5, 2, 0x3F);
  engine.InkToImageParts(false);
  EXPECT_TRUE(PartsNamed(*root, "Image").empty());
  EXPECT_EQ(run.activePart, nullptr);
  EXPECT_EQ(At(5, 5), 0x3F);
}

TEST_F(InkConvert, InkInTheLastPartialCellsAndAtTheEdgesIsCut) {
  Start(63, 31, false);  // sides that are no multiple of four
  At(0, 0) = 0xC1;
  // The last pixel of the map. As 63 = 15 * 4 + 3 and 31 = 7 * 4 + 3, it lies in a cell that is
  // only three pixels wide and high, which a rounded-down cell count would miss.
  At(62, 30) = 0xC2;
  engine.InkToImageParts(false);
  EXPECT_EQ(PartsNamed(*root, "Image").size(), 2u);
  EXPECT_EQ(At(0, 0), 0);
  EXPECT_EQ(At(62, 30), 0);
}

// --- "$DrawImage" parts and back ---

// Stores a w x h map of `page` in which every ink byte 64..255 appears, with empty pixels around.
std::vector<uint8_t> EveryByteMap(int32_t w, int32_t h, int32_t shift) {
  std::vector<uint8_t> map(size_t(w) * (h + 2), 0);
  for (int32_t i = 0; i < 192; ++i) {
    // Sixteen bytes to a row, in every second column, on rows 2 to 13: i = 17 puts byte 81 at
    // column 5 + shift, row 3. The last column is 33 + shift, so shift 7 still fits a width of 48.
    const int32_t x = 3 + (i % 16) * 2 + shift, y = 2 + (i / 16);
    map[size_t(y) * w + x] = uint8_t(64 + i);
  }
  return map;
}

TEST_F(InkConvert, DrawImagePartsAndTheirMergeGiveEveryInkByteBack) {
  root->width = 48;
  root->height = 20;
  root->InsertPage(1, "", -1);
  root->InsertPage(2, "", -1);
  const auto page0 = EveryByteMap(48, 20, 0), page2 = EveryByteMap(48, 20, 7);
  ASSERT_TRUE(SaveDrawData(*root, 0, 48, 20, page0.data()));
  ASSERT_TRUE(SaveDrawData(*root, 2, 48, 20, page2.data()));

  // A null target puts the parts on the source itself, and page -1 stands for all pages.
  TObj* last = DrawDataToImageParts(*root, nullptr, -1);

  const auto parts = PartsNamed(*root, "$DrawImage");
  ASSERT_EQ(parts.size(), 2u);  // page 1 has no ink
  // The part returned is the last one made, here the one on page 2.
  EXPECT_EQ(last, root->PageList(2)->front()->part);
  for (TObj* p : parts) {
    EXPECT_EQ(p->anim.runFlags & 0x10, 0x10);
    EXPECT_EQ(p->anim.dragFlags & 0x0F, 0);
  }
  // Converting within the same root moves the ink: the draw data is gone from all pages until the
  // merge below writes it back and removes the parts.
  for (int32_t p = 0; p < 3; ++p) EXPECT_FALSE(LoadDrawData(*root, p)) << p;
  EXPECT_EQ(root->pageIndex, 0);

  MergeDrawImagesIntoDrawData(*root, *root);

  EXPECT_TRUE(PartsNamed(*root, "$DrawImage").empty());
  for (const auto& [page, map] : {std::pair{0, &page0}, std::pair{2, &page2}}) {
    const auto ink = LoadDrawData(*root, page);
    ASSERT_TRUE(ink) << page;
    ASSERT_EQ(ink->width, 48);
    ASSERT_EQ(ink->height, 20);
    // Exact equality is possible because the map holds only 0 and bytes from 64 up, which survive
    // the way to a pixel and back.
    EXPECT_TRUE(std::equal(map->begin(), map->begin() + 48 * 20, ink->map.get())) << page;
  }
  EXPECT_FALSE(LoadDrawData(*root, 1));
}

TEST_F(InkConvert, DrawImagePartsOfAnotherTargetAreScaledToItsSize) {
  root->width = 40;
  root->height = 20;
  std::vector<uint8_t> map(size_t(80) * 42, 0);
  for (int32_t x = 10; x < 30; ++x) map[size_t(4) * 80 + x] = 0xFF;  // the box x 10..29, y 4
  ASSERT_TRUE(SaveDrawData(*root, 0, 80, 40, map.data()));
  auto target = TObj::CreateRoot("Copy", kindShell);
  target->width = 40;
  target->height = 20;

  TObj* part = DrawDataToImageParts(*root, target.get(), 0);

  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->parent, target.get());
  EXPECT_DOUBLE_EQ(part->scaleX, 0.5);
  EXPECT_DOUBLE_EQ(part->scaleY, 0.5);
  // The ink box is 10..30 x 4..5 with its centre at 20, 4.5, and the 80 x 40 map has its centre at
  // 40, 20. At half scale this puts the part at x = -10 and y = 7.75, with y upward.
  EXPECT_DOUBLE_EQ(part->x, (20.0 - 40) * 0.5);
  EXPECT_DOUBLE_EQ(part->y, (20 - 4.5) * 0.5);
  // Unlike a conversion within one root, one into another target leaves the draw data where it
  // was.
  EXPECT_TRUE(LoadDrawData(*root, 0));  // the source keeps its ink
}

TEST_F(InkConvert, DrawDataToImagePartsNeedsADocumentRoot) {
  root->width = 16;
  root->height = 16;
  TObj* child = TObj::CreateChild(*root, "Child", kindShell, 0);
  // The source is a child part and not a root, so the call returns null and adds nothing, although
  // the target is a proper root.
  EXPECT_EQ(DrawDataToImageParts(*child, root.get(), -1), nullptr);
  EXPECT_TRUE(PartsNamed(*root, "$DrawImage").empty());
}

TEST_F(InkConvert, CopyDrawImagesWritesTheShiftedPagesAndKeepsTheParts) {
  root->width = 48;
  root->height = 20;
  root->InsertPage(1, "", -1);
  const auto page1 = EveryByteMap(48, 20, 3);
  ASSERT_TRUE(SaveDrawData(*root, 1, 48, 20, page1.data()));
  // The copy works from "$DrawImage" parts, so the stored ink has to be turned into them first.
  DrawDataToImageParts(*root, nullptr, -1);
  auto target = TObj::CreateRoot("Copy", kindShell);
  target->width = 48;
  target->height = 20;
  // The target needs pages up to 3, because source page 1 is written two pages further on.
  for (int32_t p = 1; p < 4; ++p) target->InsertPage(p, "", -1);

  CopyDrawImagesToDrawData(*root, *target, 0, 1, 2);

  EXPECT_EQ(PartsNamed(*root, "$DrawImage").size(), 1u);
  // Source page 0 would land here, but it has no ink and so writes nothing.
  EXPECT_FALSE(LoadDrawData(*target, 2));
  const auto ink = LoadDrawData(*target, 3);
  ASSERT_TRUE(ink);
  EXPECT_TRUE(std::equal(page1.begin(), page1.begin() + 48 * 20, ink->map.get()));
}

// --- The page background into "Image" parts ---

TEST_F(InkConvert, FlattenPageCutsThePicturesGroupsIntoPartsAndClearsIt) {
  auto board = TObj::CreateRoot("Picture", kindPicture);
  board->width = 40;
  board->height = 20;
  TImg picture(40, 20);
  for (int32_t y = 2; y < 6; ++y)
    for (int32_t x = 3; x < 9; ++x) picture.Row(y)[x] = 0xFF112233;
  picture.Row(18)[38] = 0x80445566;
  KindTable(kindPicture).SetPageImage(*board->kindData, 0, picture, nullptr);
  // The root is exchanged before Start, which hands its address to the engine; afterwards the
  // engine would be left with a destroyed root.
  root.reset();
  root = std::move(board);
  Start(40, 20, false);

  engine.FlattenPage();

  const auto parts = PartsNamed(*root, "Image");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0]->width, 6);
  EXPECT_EQ(parts[0]->height, 4);
  // The block covers columns 3 to 8 and rows 2 to 5, with its centre at 6, 4, which is -14, 6 from
  // the board's centre. Both sums are even, so the integer division loses nothing.
  EXPECT_DOUBLE_EQ(parts[0]->x, (3 + 9) / 2 - 20);
  EXPECT_DOUBLE_EQ(parts[0]->y, 10 - (2 + 6) / 2);
  EXPECT_EQ(parts[0]->anim.dragFlags & 0x04, 0x04);
  EXPECT_EQ(parts[0]->anim.runFlags & 0x10, 0x10);
  EXPECT_EQ(StoredPicture(*parts[0])->Row(0)[0], 0xFF112233u);
  // The pixel keeps its exact colour and alpha. Going through ink bytes would have rounded alpha
  // 0x80 to level 2, which is 0xAA.
  EXPECT_EQ(StoredPicture(*parts[1])->Row(0)[0], 0x80445566u);
  const auto cleared = StoredPicture(*root);
  ASSERT_TRUE(cleared && cleared->HasPixels());
  // The page still has a picture with pixels after the cut, only an empty one, and the journal
  // hears of that change once.
  EXPECT_TRUE(cleared->IsTransparent());
  ASSERT_EQ(journal.images.size(), 1u);
  EXPECT_EQ(journal.images[0].part, root.get());
  EXPECT_EQ(run.activePart, parts[0]);
  EXPECT_EQ(engine.afterBoardChanges, 1);
}

// --- Figures from gestures ---

TEST_F(InkConvert, AGestureWithMode2BecomesARectangleFigureWithAHiddenPen) {
  Start(100, 50, true);
  engine.Tool = 7;
  engine.Settings.PenKind[7] = 2;  // a marker
  engine.Settings.PenColor[7] = 0x123456;
  // Two points of x and y, followed by one more value, the mode. Mode 2 makes a rectangle with
  // these points as opposite corners.
  engine.StrokePointsPrev = {100, 100, 900, 500, 2};

  engine.StrokeToFigure();

  const auto figures = PartsNamed(*root, "Draw");
  ASSERT_EQ(figures.size(), 1u);
  TObj& figure = *figures[0];
  EXPECT_EQ(figure.kind, kindFigure);
  const auto pens = PartsNamed(figure, "Pen");
  ASSERT_EQ(pens.size(), 1u);
  TObj& pen = *pens[0];
  EXPECT_TRUE(pen.hidden);
  EXPECT_EQ(pen.alpha, 128);
  const double w = engine.ink.GetPenWidth(7);
  // A pen part at scale 1 stands for a width of 32, so the tool's width becomes a scale.
  EXPECT_DOUBLE_EQ(pen.scaleX, w / 32);
  EXPECT_DOUBLE_EQ(pen.scaleY, w / 32);
  const auto& penData = static_cast<TPenObjData&>(*pen.kindData);
  // The colour itself is opaque, the setting's value with alpha 0xFF; what makes the marker
  // translucent is the part's alpha of 128 above.
  EXPECT_EQ(penData.colour, 0xFF123456u);
  EXPECT_EQ(penData.type, 0);
  const auto& drawing = static_cast<TDrawObjData&>(*figure.kindData);
  EXPECT_GE(drawing.elements.size(), 4u);  // four corners at least
  // Only the figure is reported as added, not the pen inside it.
  ASSERT_EQ(journal.added_.size(), 1u);
  EXPECT_EQ(journal.added_[0].part, &figure);
}

TEST_F(InkConvert, AGestureOfTwoValuesMakesNoFigure) {
  Start(100, 50, true);
  // One point alone, without a second one or a mode, is too little for a shape.
  engine.StrokePointsPrev = {100, 100};
  engine.StrokeToFigure();
  EXPECT_TRUE(PartsNamed(*root, "Draw").empty());
}

// --- Straight strokes ---

struct StraightCase {
  const char* name;
  std::vector<int32_t> points;
  bool straight;
  std::vector<int32_t> after;  // the list afterwards
};

class StrokeStraightness : public InkConvert, public ::testing::WithParamInterface<StraightCase> {};

TEST_P(StrokeStraightness, FollowsTheTenthOfTheLongestChord) {
  // The list is set directly and no board is started, as the test works on the points alone. A
  // straight stroke is cut down to its two ends and a closing 0; otherwise the list must come back
  // unchanged.
  engine.StrokePoints = GetParam().points;
  EXPECT_EQ(engine.IsStrokeStraight(), GetParam().straight);
  EXPECT_EQ(engine.StrokePoints, GetParam().after);
}

// The chord runs from the first point to the one farthest from it, and the other points may lie
// off its line by a tenth of its length: 10 of 100 passes, 11 does not. An odd value at the end is
// no point. Between equally far points the earlier one wins. With fewer than two points, or with
// all in one place, there is no chord. The last case has differences of 4294967295, which do not
// fit 32 bits.
const StraightCase kStraightCases[] = {
    {"WithinATenth", {0, 0, 50, 10, 100, 0, 7}, true, {0, 0, 100, 0, 0}},
    {"JustBeyondATenth", {0, 0, 50, 11, 100, 0}, false, {0, 0, 50, 11, 100, 0}},
    {"FarthestPointInTheMiddle", {0, 0, 100, 100, 50, 50, 3}, true, {0, 0, 100, 100, 0}},
    {"FirstOfEqualDistancesKept", {0, 0, 100, 0, -100, 0}, true, {0, 0, 100, 0, 0}},
    {"ThreeValues", {0, 0, 100}, false, {0, 0, 100}},
    {"AllOnePoint", {5, 5, 5, 5, 5, 5}, false, {5, 5, 5, 5, 5, 5}},
    {"Empty", {}, false, {}},
    {"EndsAsFarApartAsThe32BitsGo",
     {INT32_MIN, INT32_MIN, 0, 0, INT32_MAX, INT32_MAX},
     true,
     {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0}},
};

INSTANTIATE_TEST_SUITE_P(Strokes, StrokeStraightness, ::testing::ValuesIn(kStraightCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InkConvert, AStraightStrokeKeepsItsEndsAsTheStraightLineRectangle) {
  engine.StrokePoints = {300, 40, 200, 42, 100, 40};
  ASSERT_TRUE(engine.IsStrokeStraight());
  // The rectangle holds the first point and then the far one without sorting them, so left may be
  // greater than right. The middle point is off by 2 on a chord of 200.
  EXPECT_EQ(engine.StraightLineRect, (TRect{300, 40, 100, 40}));
}

}  // namespace
}  // namespace quillory::inkconvert_test

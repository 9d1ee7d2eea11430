// Ink streams and page caches: the run code byte for byte (expected codes written out by hand from the
// code table), hand-laid streams that our encoder did not make, damaged headers, and the page caches'
// eviction, write-back, failure and rescaling rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "render/Ink.h"
#include "render/tests/Inkdocument.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Services.h"

namespace quillory::inkstore_test {
namespace {

using testing::Bytes;
using Board = testing::InkDocument;

class BytesSink final : public InkCodeSink {
 public:
  bool Write(const uint8_t* bytes, size_t count) override {
    out.insert(out.end(), bytes, bytes + count);
    ++writes;
    return true;
  }
  Bytes out;
  int writes = 0;
};

Bytes Encode(const Bytes& pixels) {
  BytesSink sink;
  EXPECT_TRUE(EncodeInkRunCode(pixels.data(), pixels.size(), sink));
  return sink.out;
}

Bytes Decode(const Bytes& code, size_t count) {
  Bytes pixels(count, 0);
  DecodeInkRunCode(code, pixels.data(), count);
  return pixels;
}

Bytes Le32(int32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// --- The code of one run, by length, as the code table lays it out ---

struct RunCase {
  const char* name;
  uint32_t length;
  Bytes code;
};

class RunCode : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunCode, IsWrittenAsTheTableSaysAndDecodesBack) {
  const RunCase& c = GetParam();
  const Bytes pixels(c.length, 0xD5);
  EXPECT_EQ(Encode(pixels), c.code);
  EXPECT_EQ(Decode(c.code, c.length), pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, RunCode,
    ::testing::Values(RunCase{"single", 1, {0xD5}}, RunCase{"two", 2, {1, 0xD5}},
                      RunCase{"sixty", 60, {59, 0xD5}}, RunCase{"sixty_one", 61, {60, 60, 0xD5}},
                      RunCase{"byte_count_max", 256, {60, 255, 0xD5}},
                      RunCase{"two_byte_count_min", 257, {61, 1, 0, 0xD5}},
                      RunCase{"two_byte_count_max", 65536, {61, 255, 255, 0xD5}},
                      RunCase{"three_byte_count_min", 65537, {62, 1, 0, 0, 0xD5}},
                      RunCase{"three_byte_count_max", 16777216, {62, 255, 255, 255, 0xD5}},
                      RunCase{"four_byte_count_min", 16777217, {63, 1, 0, 0, 0, 0xD5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InkRunCode, StoresEveryEmptyPixelAsZeroAndEndsWithTheLastRun) {
  // Alpha-0 bytes with colour bits join the empty runs around them; the final run is written.
  const Bytes pixels = {0x3F, 0x00, 0x01, 0x40, 0x40, 0xFF, 0x00, 0x3F, 0x7E};
  EXPECT_EQ(Encode(pixels), (Bytes{2, 0, 1, 0x40, 0xFF, 1, 0, 0x7E}));
  EXPECT_EQ(Decode(Encode(pixels), pixels.size()), (Bytes{0, 0, 0, 0x40, 0x40, 0xFF, 0, 0, 0x7E}));
}

TEST(InkRunCode, LongCodeGoesOutInBlocksAndReadsBackAcrossTheRefillMark) {
  // 200000 alternating opaque bytes: one byte of code each, past three refills of the 64 KiB block.
  Bytes pixels(200000);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i & 1) ? 0xC1 : 0xF0;
  BytesSink sink;
  ASSERT_TRUE(EncodeInkRunCode(pixels.data(), pixels.size(), sink));
  EXPECT_EQ(sink.out, pixels);
  EXPECT_EQ(sink.writes, 4);  // 65521 + 65521 + 65521 + the rest
  EXPECT_EQ(Decode(sink.out, pixels.size()), pixels);
}

TEST(InkRunCode, HandLaidCodesDecodeAcrossTheRefillMark) {
  // 65519 one-pixel codes, then six-byte codes that straddle the point where the reader refills.
  Bytes code(65519, 0x41);
  Bytes expected(65519, 0x41);
  for (int k = 0; k < 4; ++k) {
    const Bytes run = {63, 0, 0, 0, 9, static_cast<uint8_t>(0xC0 + k)};
    code.insert(code.end(), run.begin(), run.end());
    expected.insert(expected.end(), 10, static_cast<uint8_t>(0xC0 + k));
  }
  EXPECT_EQ(Decode(code, expected.size()), expected);
}

TEST(InkRunCode, RunsPastTheMapAreCutAndShortCodeLeavesTheRestEmpty) {
  EXPECT_EQ(Decode({60, 200, 0xC3, 0xFF}, 5), Bytes(5, 0xC3));
  // The count of a 62 code is there but its value byte is missing: that run and the rest stay empty.
  EXPECT_EQ(Decode({0xC2, 2, 0xD0, 62, 0, 0}, 8), (Bytes{0xC2, 0xD0, 0xD0, 0xD0, 0, 0, 0, 0}));
  EXPECT_EQ(Decode({}, 4), Bytes(4, 0));
}

// --- Streams in a container ---

InkMapData MapOf(int32_t w, int32_t h, const Bytes& pixels) {
  return {testing::InkMapOf(w, h, pixels), w, h};
}

Bytes PixelsOf(const InkMapData& m) { return Bytes(m.map.get(), m.map.get() + size_t(m.width) * m.height); }

struct PatternCase {
  const char* name;
  int32_t width, height;
  Bytes pixels;
  Bytes stream;  // the stored bytes, written out by hand
};

class StreamPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(StreamPattern, StoredBytesAreExactAndLoadBack) {
  const PatternCase& c = GetParam();
  Board b;
  const InkMapData m = MapOf(c.width, c.height, c.pixels);
  ASSERT_TRUE(SaveDrawData(*b.root, 0, c.width, c.height, m.map.get()));
  EXPECT_EQ(b.Stream(0), c.stream);
  const auto loaded = LoadDrawData(*b.root, 0);
  if (c.stream.empty()) {
    EXPECT_FALSE(loaded);
    return;
  }
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->width, c.width);
  EXPECT_EQ(loaded->height, c.height);
  Bytes expected = c.pixels;
  for (uint8_t& p : expected)
    if (p < 64) p = 0;
  EXPECT_EQ(PixelsOf(*loaded), expected);
  EXPECT_EQ(loaded->map[size_t(c.width) * (c.height + 2) + 3], 0);  // margin and spare bytes are there
}

INSTANTIATE_TEST_SUITE_P(
    Maps, StreamPattern,
    ::testing::Values(
        PatternCase{"empty", 3, 2, Bytes(6, 0), {}},
        PatternCase{"alpha_zero_only", 3, 2, {1, 0x3F, 0x20, 0, 0x10, 0x3F}, {}},
        PatternCase{
            "first_pixel_alpha_zero", 3, 1, {0x05, 0xC0, 0xC0}, Cat({Le32(3), Le32(1), {0, 1, 0xC0}})},
        PatternCase{"top_left", 3, 2, {0xFF, 0, 0, 0, 0, 0}, Cat({Le32(3), Le32(2), {0xFF, 4, 0}})},
        PatternCase{"top_right", 3, 2, {0, 0, 0xFF, 0, 0, 0}, Cat({Le32(3), Le32(2), {1, 0, 0xFF, 2, 0}})},
        PatternCase{"bottom_left", 3, 2, {0, 0, 0, 0xFF, 0, 0}, Cat({Le32(3), Le32(2), {2, 0, 0xFF, 1, 0}})},
        PatternCase{"bottom_right", 3, 2, {0, 0, 0, 0, 0, 0xFF}, Cat({Le32(3), Le32(2), {4, 0, 0xFF}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InkStream, HandLaidStreamLoads) {
  Board b;
  // 4 x 3: a run of 5 blue-green, one empty pixel, a 60-code run of 3 red, one translucent white, a
  // 61-code run that the map's end cuts.
  b.PutStream(2, Cat({Le32(4), Le32(3), {4, 0xFC, 0, 60, 2, 0xC3, 0x7F, 61, 0, 9, 0xC8}}));
  const auto m = LoadDrawData(*b.root, 2);
  ASSERT_TRUE(m);
  EXPECT_EQ(PixelsOf(*m), (Bytes{0xFC, 0xFC, 0xFC, 0xFC, 0xFC, 0, 0xC3, 0xC3, 0xC3, 0x7F, 0xC8, 0xC8}));
}

struct HeaderCase {
  const char* name;
  Bytes stream;
};

class RejectedHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(RejectedHeader, MeansNoInk) {
  Board b;
  b.PutStream(0, GetParam().stream);
  EXPECT_FALSE(LoadDrawData(*b.root, 0));
}

INSTANTIATE_TEST_SUITE_P(Streams, RejectedHeader,
                         ::testing::Values(HeaderCase{"empty", {}},
                                           HeaderCase{"height_missing", {4, 0, 0, 0}},
                                           HeaderCase{"zero_width", Cat({Le32(0), Le32(5), {0xFF}})},
                                           HeaderCase{"zero_height", Cat({Le32(5), Le32(0), {0xFF}})},
                                           HeaderCase{"negative", Cat({Le32(-3), Le32(5), {0xFF}})},
                                           HeaderCase{"too_wide", Cat({Le32(20001), Le32(1), {0xFF}})},
                                           HeaderCase{"too_tall", Cat({Le32(1), Le32(20001), {0xFF}})},
                                           HeaderCase{"huge", Cat({Le32(0x7FFFFFFF), Le32(0x7FFFFFFF)})}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InkStream, LargestSideLoadsAndAMissingPageIsNone) {
  Board b;
  b.PutStream(0, Cat({Le32(20000), Le32(1), {60, 2, 0xC3}}));
  const auto m = LoadDrawData(*b.root, 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->map[2], 0xC3);
  EXPECT_EQ(m->map[3], 0);
  EXPECT_FALSE(LoadDrawData(*b.root, 5));
  EXPECT_FALSE(b.file().HasStream("DrawData.5"));  // looking did not create it
  EXPECT_FALSE(LoadDrawData(*b.root, -2));
}

TEST(InkStream, PlayerWritesNothing) {
  Board b;
  b.PutStream(1, Cat({Le32(1), Le32(1), {0xFF}}));
  ModeFlags().player = true;
  const InkMapData m = MapOf(1, 1, {0xC1});
  EXPECT_TRUE(SaveDrawData(*b.root, 1, 1, 1, m.map.get()));
  ModeFlags().player = false;
  EXPECT_EQ(b.Stream(1), Cat({Le32(1), Le32(1), {0xFF}}));
}

// --- Page caches ---

class PageCaches : public ::testing::Test {
 protected:
  PageCaches() { board.Bind(ink); }
  // Shows page `page` and returns its active cache.
  TKRDrawDataCache* Show(int32_t page) {
    board.root->pageIndex = page;
    return ink.LoadPageInk();
  }
  // Writes a pen pixel into the active map as a stroke does, and the hub marks the cache dirty.
  void Scribble(uint8_t value) {
    ink.ActiveInkMap[0] = value;
    ink.InkDirty = true;
    ink.ActiveCache->dirty = true;
  }
  std::vector<int32_t> CachedPages() {
    std::vector<int32_t> pages;
    for (const auto& c : *ink.CacheList) pages.push_back(c->page);
    return pages;
  }
  void FillWorkFile() {
    saved = board.file().blockBitmap;
    board.file().blockBitmap.assign(524288 / 32, 0xFFFFFFFFu);
  }
  void FreeWorkFile() { board.file().blockBitmap = saved; }

  testing::RecordingUiHost ui;
  testing::CallLog log;
  testing::RecordingWhiteboard settings{log};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> installed{&settings};
  Board board;
  InkLayer ink;
  std::vector<uint32_t> saved;
};

TEST_F(PageCaches, ThirteenthPageEvictsTheLeastRecentlyUsedAfterSavingIt) {
  for (int32_t p = 0; p < 12; ++p) Show(p);
  Show(3);  // page 0 is now the least recently used, then 1
  Show(0);
  Scribble(0xC5);
  Show(1);  // page 0 left dirty; page 2 is the least recently used unreferenced one now
  Show(12);
  EXPECT_EQ(ink.CacheList->size(), kMaxDrawDataCaches);
  EXPECT_EQ(CachedPages(), (std::vector<int32_t>{12, 1, 0, 3, 11, 10, 9, 8, 7, 6, 5, 4}));
  Show(13);                                   // evicts page 4, clean
  Show(14);                                   // evicts page 5
  for (int32_t p = 15; p < 22; ++p) Show(p);  // ... down to page 3, then page 0, which is saved first
  EXPECT_EQ(CachedPages(), (std::vector<int32_t>{21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 1, 0}));
  Show(22);
  EXPECT_EQ(CachedPages(), (std::vector<int32_t>{22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 1}));
  EXPECT_EQ(board.Stream(0), Cat({Le32(4), Le32(3), {0xC5, 10, 0}}));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PageCaches, TheActivePageIsNeverEvicted) {
  Show(0);
  for (int32_t p = 1; p < 12; ++p) ink.GetDrawDataCache(p);
  ink.GetDrawDataCache(12);  // page 0 is the last but referenced: page 1 goes
  const auto pages = CachedPages();
  EXPECT_EQ(ink.CacheList->size(), kMaxDrawDataCaches);
  EXPECT_EQ(pages.back(), 0);
  EXPECT_EQ(std::count(pages.begin(), pages.end(), 1), 0);
  EXPECT_EQ(ink.ActiveCache->page, 0);
  EXPECT_EQ(ink.ActiveCache->GetRefCount(), 1);
}

TEST_F(PageCaches, FailedWriteBackOnEvictionKeepsTheInkAndShowsTheError) {
  Show(0);
  Scribble(0xD9);
  for (int32_t p = 1; p < 12; ++p) Show(p);
  FillWorkFile();
  Show(12);  // page 0 is dirty and cannot be written
  EXPECT_EQ(ink.CacheList->size(), kMaxDrawDataCaches + 1);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text.rfind("ファイルの書き込みエラーが発生しました。", 0), 0u);
  EXPECT_EQ(CachedPages().back(), 0);
  EXPECT_TRUE(ink.CacheList->back()->dirty);
  FreeWorkFile();
  Show(13);  // now it can be written and goes
  EXPECT_EQ(ink.CacheList->size(), kMaxDrawDataCaches + 1);
  EXPECT_EQ(board.Stream(0), Cat({Le32(4), Le32(3), {0xD9, 10, 0}}));
  const auto pages = CachedPages();
  EXPECT_EQ(std::count(pages.begin(), pages.end(), 0), 0);
}

TEST_F(PageCaches, FreeWritesDirtyCachesUnlessDiscarding) {
  for (const bool discard : {true, false}) {
    SCOPED_TRACE(discard ? "discard" : "write back");
    Board fresh;
    fresh.Bind(ink);
    fresh.root->pageIndex = 1;
    ink.LoadPageInk();
    Scribble(0xE6);
    ink.ActiveCache->dirty = false;  // only the active map knows
    fresh.root->pagePos = 1;
    ink.FreeDrawDataCaches(discard);
    EXPECT_FALSE(ink.CacheList);
    EXPECT_EQ(ink.ActiveCache, nullptr);
    EXPECT_EQ(ink.ActiveInkMap, nullptr);
    EXPECT_FALSE(ink.InkDirty);
    EXPECT_TRUE(ink.InkEverChanged);
    EXPECT_EQ(fresh.Stream(1), discard ? Bytes{} : Cat({Le32(4), Le32(3), {0xE6, 10, 0}}));
    ink.InkEverChanged = false;
  }
}

TEST_F(PageCaches, SaveCurrentInkWritesTheActivePageOnlyWhenChanged) {
  Show(2);
  ink.SaveCurrentInk();
  EXPECT_FALSE(board.file().HasStream("DrawData.2"));
  Scribble(0xC1);
  ink.SaveCurrentInk();
  EXPECT_EQ(board.Stream(2), Cat({Le32(4), Le32(3), {0xC1, 10, 0}}));
  EXPECT_FALSE(ink.InkDirty);
  EXPECT_FALSE(ink.ActiveCache->dirty);
  EXPECT_TRUE(ink.InkEverChanged);
}

TEST_F(PageCaches, AutomaticEraserClearsThePageBeforeSaving) {
  board.PutStream(2, Cat({Le32(4), Le32(3), {0xC1, 10, 0}}));
  settings.eraserButtonAction = 3;
  Show(2);
  Scribble(0xC2);
  ink.SaveCurrentInk();
  EXPECT_EQ(board.Stream(2), Bytes{});
  EXPECT_EQ(ink.ActiveInkMap[0], 0);
}

TEST_F(PageCaches, SaveAllInkWritesEveryDirtyCache) {
  Show(0);
  Scribble(0xC1);
  Show(1);
  ink.CacheList->back()->dirty = true;  // the hub learnt of page 0's change
  Scribble(0xC2);
  ink.SaveAllInk();
  EXPECT_EQ(board.Stream(0), Cat({Le32(4), Le32(3), {0xC1, 10, 0}}));
  EXPECT_EQ(board.Stream(1), Cat({Le32(4), Le32(3), {0xC2, 10, 0}}));
}

TEST_F(PageCaches, PlayerCachesWorkButWriteNothing) {
  ModeFlags().player = true;
  Show(0);
  Scribble(0xC1);
  ink.SaveAllInk();
  ink.FreeDrawDataCaches(false);
  ModeFlags().player = false;
  EXPECT_FALSE(board.file().HasStream("DrawData.0"));
}

TEST_F(PageCaches, AnActiveMapHasTheInkPlaneTheChangePlaneAndThePageSize) {
  board.PutStream(0, Cat({Le32(4), Le32(3), {11, 0xC7}}));
  TKRDrawDataCache* cache = Show(0);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(ink.InkWidth, 4);
  EXPECT_EQ(ink.InkHeight, 3);
  EXPECT_EQ(ink.InkBufferSize, 20);
  EXPECT_EQ(cache->changePlane, ink.ActiveInkMap + ink.InkBufferSize);
  EXPECT_EQ(Bytes(ink.ActiveInkMap, ink.ActiveInkMap + 12), Bytes(12, 0xC7));
  EXPECT_EQ(Bytes(ink.ActiveInkMap + 12, ink.ActiveInkMap + 2 * 20 + 4), Bytes(32, 0));
  EXPECT_EQ(ink.SnapshotPendingRect, (TRect{0, 0, 4, 3}));
  EXPECT_EQ(ink.SnapshotWidth, 4);
}

TEST_F(PageCaches, HighResolutionMapsDoubleThePageAndRescaleAStoredMap) {
  settings.highResInk = true;
  // A stored 4 x 3 map, opaque white in its top left pixel: rescaled to 8 x 6 when it becomes active.
  board.PutStream(0, Cat({Le32(4), Le32(3), {0xFF, 10, 0}}));
  Show(0);
  ASSERT_EQ(ink.InkWidth, 8);
  ASSERT_EQ(ink.InkHeight, 6);
  // Worked out by hand: halfway to an empty neighbour the pair's alpha weight halves (384 of 768: alpha
  // 2) while the colour stays white; halfway in both directions a quarter is left (alpha 1).
  EXPECT_EQ(Bytes(ink.ActiveInkMap, ink.ActiveInkMap + 8), (Bytes{0xFF, 0xBF, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(ink.ActiveInkMap + 8, ink.ActiveInkMap + 16), (Bytes{0xBF, 0x7F, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(ink.ActiveInkMap + 16, ink.ActiveInkMap + 48), Bytes(32, 0));
  // A page without ink gets an empty map of the board size, doubled.
  Show(1);
  EXPECT_EQ(ink.InkWidth, 8);
  EXPECT_EQ(ink.InkHeight, 6);
}

TEST_F(PageCaches, ResizeCopiesEqualNeighboursAndBlendsTheBottomRowTowardEmpty) {
  TKRDrawDataCache cache(ink, nullptr, 0);
  cache.Load();  // no owner: the board's empty map
  ASSERT_EQ(cache.width, 4);
  std::memset(cache.InkPlane(), 0x2A, 12);  // alpha-0 bytes: copied where all four neighbours are equal
  cache.Resize(2, 3);
  ASSERT_EQ(cache.width, 2);
  ASSERT_EQ(cache.height, 3);
  // Rows 0 and 1 sample equal neighbours (copied); row 2 samples the last row and the empty margin
  // below it (no alpha: 0).
  EXPECT_EQ(Bytes(cache.InkPlane(), cache.InkPlane() + 6), (Bytes{0x2A, 0x2A, 0x2A, 0x2A, 0, 0}));
  EXPECT_EQ(cache.changePlane, cache.InkPlane() + 10);
}

TEST_F(PageCaches, ResetZeroesEveryMapAndClearsTheDirtyFlags) {
  board.PutStream(0, Cat({Le32(4), Le32(3), {11, 0xC7}}));
  Show(0);
  ink.ActiveCache->changePlane[3] = 1;
  ink.ActiveCache->dirty = true;
  ink.ResetDrawDataCaches();
  EXPECT_EQ(Bytes(ink.ActiveInkMap, ink.ActiveInkMap + 44), Bytes(44, 0));
  EXPECT_FALSE(ink.ActiveCache->dirty);
}

TEST(InkCacheStream, WriteRleUsesAnyStreamAndClearsTheDirtyFlag) {
  Board b;
  InkLayer ink;
  TKRDrawDataCache cache(ink, nullptr, 0);
  TVFile stream(&b.file(), "Elsewhere");
  EXPECT_TRUE(cache.WriteRle(stream));  // no map: empty
  ink.BoardWidth = 2;
  ink.BoardHeight = 1;
  cache.Load();
  cache.InkPlane()[1] = 0xC9;
  cache.dirty = true;
  EXPECT_TRUE(cache.WriteRle(stream));
  EXPECT_FALSE(cache.dirty);
  EXPECT_EQ(*TVFile(&b.file(), "Elsewhere").ReadWhole(), Cat({Le32(2), Le32(1), {0, 0xC9}}));
}

}  // namespace
}  // namespace quillory::inkstore_test

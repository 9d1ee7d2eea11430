// The dirty rectangle and the compositor: invalidation clipping and merging, nested paints, and golden
// images of each layer on small boards, their expected pixels worked out from the compositing rules
// (ink levels expanded to 0, 85, 170, 255; the resampled alpha (weight + 384) / 768 of 256; the grid
// blend (old x old alpha + line x line alpha) / (old alpha + line alpha)).
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/Kinddata.h"
#include "board/Obj.h"
#include "board/Pages.h"
#include "core/Img.h"
#include "core/Imgpixel.h"
#include "core/Progress.h"
#include "core/Rowworkers.h"
#include "render/Drawkind.h"
#include "render/Ink.h"
#include "render/tests/Solidkind.h"
#include "shell/Services.h"
#include "whiteboard/Composegrid.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Fakes.h"

namespace quillory::compose_test {
namespace {

using testing::DrawSolid;
using testing::FakeFrames;
using testing::FakeJournal;
using testing::FakeNet;
using testing::FakeRun;
using testing::FakeShell;
using testing::NewSolid;

constexpr uint8_t Ink(int level, int r, int g, int b) {
  return static_cast<uint8_t>(level << 6 | b << 4 | g << 2 | r);
}

uint32_t Rgb8(uint8_t d) {
  return uint32_t{(d & 3) * 85u} << 16 | uint32_t{((d >> 2) & 3) * 85u} << 8 | ((d >> 4) & 3) * 85u;
}

// Colour `rgb` at alpha a (of 256) over p: nothing at 0, opaque from 255 on, as it is over a clear
// pixel, else each channel (old x (256 - a) + ink x a) / 256 with the larger alpha.
uint32_t Over(uint32_t p, uint32_t a, uint32_t rgb) {
  if (a == 0) return p;
  if (a >= 255) return 0xFF000000u | rgb;
  const uint32_t old = p >> 24;
  if (old == 0) return a << 24 | rgb;
  uint32_t out = std::max(a, old) << 24;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((((p >> shift) & 0xFF) * (256 - a) + ((rgb >> shift) & 0xFF) * a) / 256) << shift;
  return out;
}

// An ink byte read 1:1.
uint32_t InkOver(uint32_t p, uint8_t d) { return Over(p, (d >> 6) * 85u, Rgb8(d)); }

// Resampled ink: samples (byte, position weight of 65536); each weighs its alpha level times its
// position weight; alpha (total + 384) / 768, colour the weighed mean.
uint32_t MixOver(uint32_t p, const std::vector<std::pair<uint8_t, int32_t>>& samples) {
  int64_t total = 0, r = 0, g = 0, b = 0;
  for (const auto& [d, w] : samples) {
    const int64_t lw = (d >> 6) * int64_t{w};
    total += lw;
    r += lw * (d & 3) * 85;
    g += lw * ((d >> 2) & 3) * 85;
    b += lw * ((d >> 4) & 3) * 85;
  }
  if (total == 0) return p;
  const auto a = static_cast<uint32_t>((total + 384) / 768);
  return Over(p, a,
              static_cast<uint32_t>(r / total) << 16 | static_cast<uint32_t>(g / total) << 8 |
                  static_cast<uint32_t>(b / total));
}

// Ink bytes of every kind: empty, alpha level 0 with colour, and levels 1 to 3 in varied colours.
std::vector<uint8_t> MixedInk(int32_t w, int32_t h) {
  std::vector<uint8_t> bytes(static_cast<size_t>(w) * h);
  uint32_t seed = 12345;
  for (uint8_t& d : bytes) {
    seed = seed * 1103515245u + 12345u;
    d = static_cast<uint8_t>(seed >> 16);
    if ((seed >> 28) < 5) d = 0;  // about a third stays empty
  }
  return bytes;
}

class Compose : public ::testing::Test {
 protected:
  void SetUp() override {
    ModeFlags() = BoardModeFlags{};
    previousDraw_ = RegisterDrawRoutine(kindShape, DrawSolid);
    root = TObj::CreateRoot("Board", kindShell);
    SetBoard(16, 12);
  }
  void TearDown() override {
    RegisterDrawRoutine(kindShape, previousDraw_);
    dm.ink.ActiveInkMap = nullptr;
    ModeFlags() = BoardModeFlags{};
  }

  // A w x h board over a page of the same size, each pixel its own colour: column 0 clear, column 1
  // translucent, the others opaque. The ink map is empty and of the board's size.
  void SetBoard(int32_t w, int32_t h) {
    root->width = w;
    root->height = h;
    dm.Container = root.get();
    dm.Board = TImg::CreateInRect(0, 0, w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t alpha = x == 0 ? 0 : x == 1 ? 0x80 : 0xFF;
        dm.Board->Row(y)[x] =
            alpha << 24 | uint32_t(x * 13 & 0xFF) << 16 | uint32_t(y * 17 & 0xFF) << 8 | 0x40;
      }
    dm.BoardWidth = w;
    dm.BoardHeight = h;
    dm.ViewRect = {0, 0, w, h};
    shell.clientSize = {w, h};
    SetInk(w, h, {});
  }
  void FillBoard(uint32_t colour) { dm.Board->Fill(colour); }
  // An ink map of w x h holding `bytes` in row order.
  void SetInk(int32_t w, int32_t h, const std::vector<uint8_t>& bytes) {
    map = AllocInkBuffer(*InkPlaneBytes(w, h) + 4);
    if (!bytes.empty()) std::memcpy(map.get(), bytes.data(), bytes.size());
    dm.ink.ActiveInkMap = map.get();
    dm.ink.InkWidth = w;
    dm.ink.InkHeight = h;
  }
  uint8_t InkAt(int32_t x, int32_t y) const { return map[static_cast<size_t>(y) * dm.ink.InkWidth + x]; }
  uint32_t BoardAt(int32_t x, int32_t y) const { return dm.Board->Row(y)[x]; }

  // Composes the rectangle and returns the one image presented.
  const TImg& Paint(const TRect& r) {
    shell.presented.clear();
    dm.ComposeView(r.left, r.top, r.right, r.bottom, false);
    EXPECT_EQ(shell.presented.size(), 1u);
    if (shell.presented.empty()) return empty_;
    EXPECT_EQ(shell.presented[0].rect, r);
    EXPECT_EQ(shell.presented[0].image->placeRect(), r);
    return *shell.presented[0].image;
  }
  const TImg& PaintAll() { return Paint({0, 0, dm.BoardWidth, dm.BoardHeight}); }
  // Each pixel of `rect` shows the alpha-weighted mean of its 2 x 2 block of ink over the board.
  void ExpectMeansOf2x2Blocks(const TImg& out, const TRect& rect) const {
    for (int32_t y = rect.top; y < rect.bottom; ++y)
      for (int32_t x = rect.left; x < rect.right; ++x) {
        const int32_t w = 128 * 128;
        const uint32_t expected = MixOver(BoardAt(x, y), {{InkAt(2 * x, 2 * y), w},
                                                          {InkAt(2 * x + 1, 2 * y), w},
                                                          {InkAt(2 * x, 2 * y + 1), w},
                                                          {InkAt(2 * x + 1, 2 * y + 1), w}});
        ASSERT_EQ(out.GetPixel(x, y), expected) << x << "," << y;
      }
  }

  // A solid part w x h centred at (x, y) of the page container's frame, on its current page.
  TObj* Part(const std::string& name, int32_t w, int32_t h, double x, double y, uint32_t colour) {
    TObj* c = NewSolid(*root, name, kindShape, w, h, colour);
    Placement& k = c->EnsurePlacement(root->pageIndex);
    k.x = c->x = x;
    k.y = c->y = y;
    return c;
  }

  FakeShell shell;
  FakeJournal journal;
  FakeNet net;
  FakeRun run;
  FakeFrames frames;
  std::unique_ptr<TObj> root;
  InkBuffer map;
  TKRExeDM dm;

 private:
  DrawRoutine previousDraw_ = nullptr;
  TImg empty_;
};

// --- Invalidation ---

struct InvalidateCase {
  const char* name;
  bool pending;    // a rectangle is pending before
  TRect before;    // the pending one
  TRect rect;      // invalidated
  int32_t result;  // non-zero: something was left
  TRect dirty;     // the dirty rectangle afterwards
};

class InvalidateRectCases : public Compose, public ::testing::WithParamInterface<InvalidateCase> {};

TEST_P(InvalidateRectCases, ClipsToTheBoardAndMergesIntoOneRectangle) {
  const InvalidateCase& c = GetParam();
  dm.DirtyPending = c.pending;
  dm.DirtyRect = c.before;
  EXPECT_EQ(dm.InvalidateRect(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom) != 0, c.result != 0);
  EXPECT_EQ(dm.DirtyRect, c.dirty);
  EXPECT_EQ(dm.DirtyPending, c.pending || c.result != 0);
  EXPECT_EQ(shell.updateRequests, c.result != 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Compose, InvalidateRectCases,
    ::testing::Values(
        InvalidateCase{"inside", false, {}, {2, 3, 5, 7}, 1, {2, 3, 5, 7}},
        InvalidateCase{"clipped_to_the_board", false, {}, {-4, -1, 30, 5}, 1, {0, 0, 16, 5}},
        InvalidateCase{"outside_leaves_nothing", false, {}, {16, 0, 20, 12}, 0, {}},
        InvalidateCase{
            "outside_keeps_the_pending_rect", true, {1, 1, 2, 2}, {-5, -5, 0, 12}, 0, {1, 1, 2, 2}},
        InvalidateCase{"empty_rect", false, {}, {4, 4, 4, 9}, 0, {}},
        InvalidateCase{"union_with_the_pending_rect", true, {1, 1, 3, 3}, {8, 5, 10, 14}, 1, {1, 1, 10, 12}},
        InvalidateCase{
            "stale_rect_replaced_when_not_pending", false, {0, 0, 16, 12}, {4, 4, 6, 6}, 1, {4, 4, 6, 6}}),
    [](const ::testing::TestParamInfo<InvalidateCase>& info) { return std::string(info.param.name); });

TEST_F(Compose, InvalidateRectWithoutABoardImageAnswersZero) {
  dm.Board.reset();
  EXPECT_EQ(dm.InvalidateRect(0, 0, 4, 4), 0);
  EXPECT_FALSE(dm.DirtyPending);
  EXPECT_EQ(shell.updateRequests, 0);
}

TEST_F(Compose, ViewToImageRectMapsThroughTheZoomedViewAndGrowsByOne) {
  dm.ViewRect = {4, 3, 12, 9};  // half the board, shown at twice the size
  EXPECT_EQ(dm.ViewToImageRect(5, 4, 7, 6, false), (TRect{1, 1, 7, 7}));
  EXPECT_FALSE(dm.DirtyPending);
  EXPECT_EQ(dm.ViewToImageRect(5, 4, 7, 6, true), (TRect{1, 1, 7, 7}));
  EXPECT_TRUE(dm.ink.InkDirty);
  EXPECT_TRUE(dm.DirtyPending);
  EXPECT_EQ(dm.DirtyRect, (TRect{1, 1, 7, 7}));
  dm.ViewRect = {0, 0, 16, 12};
  EXPECT_EQ(dm.ViewToImageRect(5, 4, 7, 6, false), (TRect{5, 4, 7, 6}));
}

TEST_F(Compose, PaintDirtyPaintsTwoInvalidationsAsTheirBoundingBoxOnce) {
  dm.InvalidateRect(2, 2, 4, 4);
  dm.InvalidateRect(9, 6, 11, 10);
  dm.PaintDirty();
  ASSERT_EQ(shell.presented.size(), 1u);
  EXPECT_EQ(shell.presented[0].rect, (TRect{2, 2, 11, 10}));
  EXPECT_FALSE(dm.DirtyPending);
  dm.PaintDirty();
  EXPECT_EQ(shell.presented.size(), 1u);
}

TEST_F(Compose, APaintCoveringThePendingRectangleClearsIt) {
  dm.InvalidateRect(2, 2, 4, 4);
  PaintAll();
  EXPECT_FALSE(dm.DirtyPending);
  dm.InvalidateRect(2, 2, 8, 8);
  shell.updateRequests = 0;
  Paint({0, 0, 5, 5});
  EXPECT_TRUE(dm.DirtyPending);
  EXPECT_EQ(shell.updateRequests, 1);  // the board window runs another pass
}

TEST_F(Compose, APaintHoldsThePumpLockUnlessItWasPumped) {
  static int32_t lockWhilePainting = -1;
  journal.onDrawPointers = [] { lockWhilePainting = ProgressGlobals().pumpLock; };
  ProgressGlobals() = ProgressState{};
  Paint({0, 0, 4, 4});
  EXPECT_EQ(lockWhilePainting, 1);
  EXPECT_EQ(ProgressGlobals().pumpLock, 0);
  dm.InvalidateRect(0, 0, 4, 4);
  dm.PaintDirty();
  EXPECT_EQ(lockWhilePainting, 0);
  journal.onDrawPointers = nullptr;
}

TEST_F(Compose, ANestedPaintOnlyInvalidates) {
  static TKRExeDM* engine = nullptr;
  engine = &dm;
  journal.onDrawPointers = [] { engine->ComposeView(12, 8, 14, 10, false); };
  Paint({0, 0, 8, 6});
  EXPECT_EQ(shell.presented.size(), 1u);
  EXPECT_TRUE(dm.DirtyPending);
  EXPECT_EQ(dm.DirtyRect, (TRect{12, 8, 14, 10}));
  EXPECT_EQ(dm.PaintDepth, 0);
  EXPECT_GE(shell.updateRequests, 1);
  journal.onDrawPointers = nullptr;
  dm.PaintDirty();
  ASSERT_EQ(shell.presented.size(), 2u);
  EXPECT_EQ(shell.presented[1].rect, (TRect{12, 8, 14, 10}));
}

struct MissingCase {
  const char* name;
  bool container, board, ink;
  TRect rect;
};

class NothingToCompose : public Compose, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(NothingToCompose, PresentsNothing) {
  const MissingCase& c = GetParam();
  if (!c.container) dm.Container = nullptr;
  if (!c.board) dm.Board.reset();
  if (!c.ink) dm.ink.ActiveInkMap = nullptr;
  dm.ComposeView(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, false);
  EXPECT_TRUE(shell.presented.empty());
  EXPECT_EQ(dm.PaintDepth, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Compose, NothingToCompose,
    ::testing::Values(MissingCase{"no_page_container", false, true, true, {0, 0, 4, 4}},
                      MissingCase{"no_board_image", true, false, true, {0, 0, 4, 4}},
                      MissingCase{"no_ink_map", true, true, false, {0, 0, 4, 4}},
                      MissingCase{"outside_the_board", true, true, true, {16, 0, 20, 4}}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

// --- Ink ---

TEST_F(Compose, InkOfTheBoardSizeIsComposedPixelForPixel) {
  SetBoard(40, 12);  // rows long enough for the vector loop
  SetInk(40, 12, MixedInk(40, 12));
  const TImg& out = PaintAll();
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 40; ++x)
      ASSERT_EQ(out.GetPixel(x, y), InkOver(BoardAt(x, y), InkAt(x, y))) << x << "," << y;
}

TEST_F(Compose, TranslucentInkOverClearAndOpaquePixels) {
  // Alpha level 1 white over the clear column 0 and the opaque column 2.
  SetInk(16, 12, {Ink(1, 3, 3, 3), 0, Ink(1, 3, 3, 3)});
  const TImg& out = Paint({0, 0, 3, 1});
  EXPECT_EQ(out.GetPixel(0, 0), 0x55FFFFFFu);
  EXPECT_EQ(out.GetPixel(2, 0) >> 24, 0xFFu);
}

TEST_F(Compose, HighResolutionInkShowsTheAlphaWeightedMeanOfEach2x2Block) {
  SetInk(32, 24, MixedInk(32, 24));
  const TRect rect{3, 2, 14, 11};
  ExpectMeansOf2x2Blocks(Paint(rect), rect);
}

TEST_F(Compose, OneThinInkPixelOfAHighResolutionBlockStillShows) {
  // One opaque black ink pixel of four: weight 3 x 128 x 128, alpha (49152 + 384) / 768 = 64.
  std::vector<uint8_t> bytes(32 * 24);
  bytes[static_cast<size_t>(2 * 32 + 5)] = Ink(3, 0, 0, 0);
  SetInk(32, 24, bytes);
  const TImg& out = Paint({2, 1, 3, 2});
  const uint32_t board = BoardAt(2, 1);
  const auto channel = [&](int shift) { return (((board >> shift) & 0xFF) * (256 - 64) / 256) << shift; };
  EXPECT_EQ(out.GetPixel(2, 1), 0xFF000000u | channel(16) | channel(8) | channel(0));
}

TEST_F(Compose, EveryInkByteOfAHighResolutionRowShowsAmongBytesBelowLevelOne) {
  // Window row 2 of the 16 x 12 board reads ink rows 4 and 5; each of their bytes in turn is opaque black,
  // every other byte of the map coloured at level 0.
  FillBoard(0xFF808080);
  for (int32_t inkY = 4; inkY <= 5; ++inkY)
    for (int32_t inkX = 0; inkX < 32; ++inkX) {
      SCOPED_TRACE(::testing::Message() << "ink byte " << inkX << "," << inkY);
      std::vector<uint8_t> bytes(32 * 24, Ink(0, 3, 3, 3));
      bytes[static_cast<size_t>(inkY * 32 + inkX)] = Ink(3, 0, 0, 0);
      SetInk(32, 24, bytes);
      const TImg& out = Paint({0, 0, 16, 12});
      for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x) {
          const uint32_t board = BoardAt(x, y);
          // One opaque pixel of four: alpha 64.
          const auto channel = [&](int shift) {
            return (((board >> shift) & 0xFF) * (256 - 64) / 256) << shift;
          };
          const uint32_t expected =
              x == inkX / 2 && y == 2 ? 0xFF000000u | channel(16) | channel(8) | channel(0) : board;
          ASSERT_EQ(out.GetPixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(Compose, InkShownSmallerSamplesEachWindowPixelsCentreBetweenItsInkPixels) {
  // Ink of 24 x 18 on the 16 x 12 board: step 49152 (1.5 ink pixels per window pixel). Window pixel x
  // samples u = x * 49152 + 8192 of 32768 per ink pixel: ink column u / 32768 and the next, the next one
  // weighing (u / 128) mod 256 of 256 (64, 192, 64, ...); likewise the rows.
  SetInk(24, 18, MixedInk(24, 18));
  const TImg& out = PaintAll();
  const auto tap = [](int32_t i, int32_t size) {
    const int64_t u = int64_t{i} * 49152 + 8192;
    const auto index = static_cast<int32_t>(u / 32768);
    return std::pair{index, index < size - 1 ? static_cast<int32_t>((u / 128) % 256) : 0};
  };
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const auto [c, fx] = tap(x, 24);
      const auto [r, fy] = tap(y, 18);
      const uint32_t expected = MixOver(BoardAt(x, y), {{InkAt(c, r), (256 - fx) * (256 - fy)},
                                                        {InkAt(c + 1, r), fx * (256 - fy)},
                                                        {InkAt(c, r + 1), (256 - fx) * fy},
                                                        {InkAt(c + 1, r + 1), fx * fy}});
      ASSERT_EQ(out.GetPixel(x, y), expected) << x << "," << y;
    }
}

TEST_F(Compose, ZoomedInInkIsSampledNearest) {
  SetInk(16, 12, MixedInk(16, 12));
  dm.ViewRect = {4, 3, 12, 9};  // step 16384: window (x, y) reads ink (x / 2 + 4, y / 2 + 3)
  const TImg& out = PaintAll();
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 16; ++x)
      ASSERT_EQ(out.GetPixel(x, y), MixOver(BoardAt(x, y), {{InkAt(x / 2 + 4, y / 2 + 3), 65536}}))
          << x << "," << y;
}

// The row loops of each instruction set, on boards wide enough for their blocks of pixels.
class ComposeLoops : public Compose, public ::testing::WithParamInterface<pixel::Simd> {
 protected:
  void SetUp() override {
    if (!pixel::SimdSupported(GetParam())) GTEST_SKIP() << "the processor lacks this instruction set";
    Compose::SetUp();
    previous_ = pixel::UseSimd(GetParam());
  }
  void TearDown() override {
    if (!pixel::SimdSupported(GetParam())) return;
    pixel::UseSimd(previous_);
    Compose::TearDown();
  }

 private:
  pixel::Simd previous_ = pixel::Simd::kSse2;
};

std::string SimdName(const ::testing::TestParamInfo<pixel::Simd>& info) {
  return info.param == pixel::Simd::kAvx2 ? "avx2" : "sse2";
}

TEST_P(ComposeLoops, HighResolutionInkOfAWideBoardShowsTheMeanOfEach2x2Block) {
  // 75 columns: two blocks of 32 pixels, then groups and single pixels; the board's first columns clear
  // and translucent.
  SetBoard(75, 6);
  SetInk(150, 12, MixedInk(150, 12));
  ExpectMeansOf2x2Blocks(PaintAll(), {0, 0, 75, 6});
}

TEST_P(ComposeLoops, HighResolutionInkOfAShiftedViewLeavesTheBoardWhereNoInkLies) {
  // The view shifted by whole pixels reads ink block x + shift for window column x: the columns whose block
  // lies left or right of the map show the board alone, on either side of the inked ones. A dirty
  // rectangle from column 1 to the bottom row puts its rows and ink at odd offsets.
  SetBoard(80, 6);
  SetInk(160, 12, MixedInk(160, 12));
  for (const int32_t shift : {-3, 0, 3}) {
    SCOPED_TRACE(::testing::Message() << "shift " << shift);
    dm.ViewRect = {shift, 0, 80 + shift, 6};
    const TRect rect{1, 1, 79, 6};
    const TImg& out = Paint(rect);
    for (int32_t y = rect.top; y < rect.bottom; ++y)
      for (int32_t x = rect.left; x < rect.right; ++x) {
        const int32_t inkX = 2 * (x + shift);
        const int32_t w = 128 * 128;
        const uint32_t expected = inkX < 0 || inkX >= 160
                                      ? BoardAt(x, y)
                                      : MixOver(BoardAt(x, y), {{InkAt(inkX, 2 * y), w},
                                                                {InkAt(inkX + 1, 2 * y), w},
                                                                {InkAt(inkX, 2 * y + 1), w},
                                                                {InkAt(inkX + 1, 2 * y + 1), w}});
        ASSERT_EQ(out.GetPixel(x, y), expected) << x << "," << y;
      }
  }
}

TEST_P(ComposeLoops, EachInkByteOfAWideHighResolutionRowShowsAlone) {
  // Window row 1 of a 72-pixel board reads ink rows 2 and 3; each of their bytes in turn is opaque black
  // among bytes below level 1, at every position of the blocks and groups the row is passed over in;
  // one opaque byte of four gives alpha 64: 128 x (256 - 64) / 256 = 96 of each grey channel.
  SetBoard(72, 3);
  FillBoard(0xFF808080);
  for (int32_t inkY = 2; inkY <= 3; ++inkY)
    for (int32_t inkX = 0; inkX < 144; ++inkX) {
      SCOPED_TRACE(::testing::Message() << "ink byte " << inkX << "," << inkY);
      std::vector<uint8_t> bytes(144 * 6, Ink(0, 3, 3, 3));
      bytes[static_cast<size_t>(inkY * 144 + inkX)] = Ink(3, 0, 0, 0);
      SetInk(144, 6, bytes);
      const TImg& out = PaintAll();
      for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 72; ++x)
          ASSERT_EQ(out.GetPixel(x, y), x == inkX / 2 && y == 1 ? 0xFF606060u : 0xFF808080u) << x << "," << y;
    }
}

TEST_P(ComposeLoops, EveryMixOfLevelsAndRedsInA2x2BlockShowsItsMean) {
  // Each of the 256 x 256 window pixels reads its own four ink bytes: the pixel's index gives each byte's
  // level and red (four bits a byte), green and blue follow the red, so that every sum of levels meets
  // every sum of level-weighed channels.
  SetBoard(256, 256);
  std::vector<uint8_t> bytes(512 * 512);
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x)
      for (int32_t k = 0; k < 4; ++k) {
        const int nibble = ((y * 256 + x) >> (4 * k)) & 15;
        const int red = nibble & 3;
        bytes[static_cast<size_t>((2 * y + k / 2) * 512 + 2 * x + k % 2)] =
            Ink(nibble >> 2, red, (red + 1) & 3, (red + 2) & 3);
      }
  SetInk(512, 512, bytes);
  ExpectMeansOf2x2Blocks(PaintAll(), {0, 0, 256, 256});
}

INSTANTIATE_TEST_SUITE_P(Compose, ComposeLoops, ::testing::Values(pixel::Simd::kSse2, pixel::Simd::kAvx2),
                         SimdName);

// Keeps the calling thread on the CPU it runs on while it lives, so that what it composes meanwhile is
// composed by it alone.
class OnOneCpu {
 public:
  OnOneCpu() {
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  ~OnOneCpu() { sched_setaffinity(0, sizeof saved_, &saved_); }
  OnOneCpu(const OnOneCpu&) = delete;
  OnOneCpu& operator=(const OnOneCpu&) = delete;

 private:
  cpu_set_t saved_{};
};

// A large view, composed by several threads in chunks of rows, under grid lines every 10 pixels.
struct LargeViewCase {
  const char* name;
  int32_t inkWidth, inkHeight;
  TRect view;
};

class LargeView : public Compose, public ::testing::WithParamInterface<LargeViewCase> {};

TEST_P(LargeView, ComposedBySeveralThreadsEqualsComposedByOne) {
  if (UsableCpus() < 2) GTEST_SKIP() << "one CPU composes alone either way";
  const LargeViewCase& c = GetParam();
  SetBoard(1024, 600);
  SetInk(c.inkWidth, c.inkHeight, MixedInk(c.inkWidth, c.inkHeight));
  dm.ViewRect = c.view;
  dm.Settings.GridDisplay = true;
  dm.Settings.GridTable[0][kGridNormal] = 10;
  dm.Settings.GridTable[1][kGridNormal] = 0x2060A0;
  dm.Settings.GridTable[3][kGridNormal] = 90;
  const auto pixels = [](const TImg& out) {
    return std::vector<uint32_t>(out.pixels(), out.pixels() + size_t(out.width()) * size_t(out.height()));
  };
  const std::vector<uint32_t> shared = pixels(PaintAll());
  std::vector<uint32_t> alone;
  {
    const OnOneCpu pinned;
    alone = pixels(PaintAll());
  }
  ASSERT_EQ(shared.size(), alone.size());
  for (size_t i = 0; i < shared.size(); ++i)
    ASSERT_EQ(shared[i], alone[i]) << "pixel " << i % 1024 << "," << i / 1024;
}

INSTANTIATE_TEST_SUITE_P(
    Compose, LargeView,
    ::testing::Values(
        // Each window pixel the mean of its 2 x 2 ink block, the view shifted so that the left columns
        // and the bottom rows lie outside the ink.
        LargeViewCase{"HighResolutionShifted", 2048, 1200, {-5, 4, 1019, 604}},
        LargeViewCase{"InkOfTheBoardSize", 1024, 600, {0, 0, 1024, 600}},
        // One and a half ink pixels a window pixel: every pixel mixes its neighbours at its own weights.
        LargeViewCase{"ResampledShifted", 1536, 900, {7, -3, 1031, 597}}),
    [](const ::testing::TestParamInfo<LargeViewCase>& info) { return std::string(info.param.name); });

TEST_F(Compose, ToolOutlineIsSampledNearestAndStaysSolidOverVisiblePixels) {
  InkBuffer mask = AllocInkBuffer(*InkPlaneBytes(16, 12) * 2 + 4);
  mask[0] = Ink(1, 3, 0, 0);       // over the clear column 0
  mask[2] = Ink(1, 3, 0, 0);       // over an opaque pixel
  mask[16 + 1] = Ink(2, 0, 0, 3);  // over the translucent column 1
  dm.ink.CutMask = std::move(mask);
  const TImg& out = Paint({0, 0, 4, 2});
  EXPECT_EQ(out.GetPixel(0, 0), 0x55FF0000u);
  EXPECT_EQ(out.GetPixel(2, 0), InkOver(BoardAt(2, 0), Ink(1, 3, 0, 0)) | 0xFF000000u);
  EXPECT_EQ(out.GetPixel(1, 1), InkOver(BoardAt(1, 1), Ink(2, 0, 0, 3)) | 0xFF000000u);
  EXPECT_EQ(out.GetPixel(3, 1), BoardAt(3, 1));
}

// --- Page slide ---

struct SlideCase {
  const char* name;
  double moved;       // PagePosDragged - PagePosAtPress
  int32_t direction;  // PageDragDirection
  bool slides;        // the two pages slide (no ink)
};

class PageSlide : public Compose, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(PageSlide, ShowsBothPagesShiftedFromOneHundredthOfAPageOn) {
  const SlideCase& c = GetParam();
  std::vector<uint8_t> ink(16 * 12, Ink(3, 3, 3, 3));
  SetInk(16, 12, ink);
  dm.PageDragImage = TImg::CreateInRect(0, 0, 16, 12);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 16; ++x)
      dm.PageDragImage->Row(y)[x] = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
  dm.GestureState = 102;
  dm.PagePosAtPress = 0;
  dm.PagePosDragged = c.moved;
  dm.PageDragDirection = c.direction;
  const TImg& out = PaintAll();
  const int64_t shift = std::llround(16 * c.moved);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      uint32_t expected = 0xFFFFFFFFu;  // opaque white ink over the board
      if (c.slides) {
        const int64_t s = x + shift;
        expected = 0;
        if (c.direction == 1) expected = s < 16 ? BoardAt(int32_t(s), y) : dm.PageDragImage->Row(y)[s - 16];
        if (c.direction == 2) expected = s < 0 ? dm.PageDragImage->Row(y)[s + 16] : BoardAt(int32_t(s), y);
      }
      ASSERT_EQ(out.GetPixel(x, y), expected) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Compose, PageSlide,
                         ::testing::Values(SlideCase{"below_one_hundredth_shows_the_ink", 0.0099, 1, false},
                                           SlideCase{"forward", 0.25, 1, true},
                                           SlideCase{"forward_from_one_hundredth", 0.01, 1, true},
                                           SlideCase{"backward", -0.25, 2, true},
                                           SlideCase{"backward_from_one_hundredth", -0.01, 2, true},
                                           SlideCase{"unknown_direction_is_transparent", 0.5, 3, true},
                                           SlideCase{"no_direction_shows_the_ink", 0.5, -1, false}),
                         [](const ::testing::TestParamInfo<SlideCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(Compose, APageSlideSkipsTheFramesAndTheGrid) {
  dm.PageDragImage = TImg::CreateInRect(0, 0, 16, 12);
  dm.GestureState = 102;
  dm.PagePosDragged = 0.5;
  dm.PageDragDirection = 1;
  Part("A", 4, 4, 0, 0, 0xFF0000FF);
  dm.ScissorsFrameColor = 0xFF0000;
  dm.Settings.GridDisplay = true;
  dm.Settings.GridTable[0][kGridNormal] = 2;
  dm.Settings.GridTable[3][kGridNormal] = 255;
  const TImg& out = PaintAll();
  EXPECT_TRUE(frames.frames.empty());
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(out.GetPixel(x, 0), BoardAt(x + 8, 0)) << x;
}

// --- Parts and frames ---

TEST_F(Compose, ToolPartsAndTheHeldFigureAreDrawnOverTheInk) {
  SetInk(16, 12, std::vector<uint8_t>(16 * 12, Ink(3, 3, 0, 0)));
  shell.scrollOffset = {-8, -6};  // the page container's centre at window (8, 6)
  TObj* tool = Part("Tool", 4, 2, -4, 0, 0xFF00FF00);
  DisplayItem item;
  item.part = tool;
  item.box = tool->GetBoundsRect(root.get(), 1, 1, &item.transform);
  shell.toolPartItems.push_back(item);
  dm.HeldFigure = Part("Figure", 2, 2, 4, -2, 0xFF0000FF);
  const TImg& out = PaintAll();
  // The tool part covers window columns 2 to 5 of rows 5 and 6, the figure columns 11 and 12 of rows 7
  // and 8; the ink shows around them.
  for (int32_t x = 1; x < 7; ++x)
    for (int32_t y = 5; y < 7; ++y)
      EXPECT_EQ(out.GetPixel(x, y), x >= 2 && x < 6 ? 0xFF00FF00u : 0xFFFF0000u) << x << "," << y;
  for (int32_t x = 10; x < 14; ++x)
    EXPECT_EQ(out.GetPixel(x, 8), x >= 11 && x < 13 ? 0xFF0000FFu : 0xFFFF0000u) << x;
}

TEST_F(Compose, TheCapturedBackgroundGetsItsFrameOverTheDesktopInBorderlessFullScreen) {
  Part("Front", 4, 4, 0, 0, 0xFF0000FF);
  TObj* captured = Part("Captured", 6, 6, 2, 2, 0xFF0000FF);
  captured->anim.dragFlags = 7;
  Part("Second", 4, 4, 0, 0, 0xFF0000FF)->anim.dragFlags = 7;
  root->pageAttributes.EnsureEffects(1, WithWindowMode(kDefaultPageEffect, 1));
  shell.scrollOffset = {-8, -6};
  shell.windowMode = 2;
  Paint({1, 1, 9, 9});
  ASSERT_EQ(frames.frames.size(), 1u);
  EXPECT_EQ(frames.frames[0].part, "Captured");
  EXPECT_EQ(frames.frames[0].style, 11);
  EXPECT_EQ(frames.frames[0].band, -12);
  EXPECT_EQ(frames.frames[0].place, (TRect{-7, -5, 1, 3}));  // drawn in part coordinates
  frames.frames.clear();
  shell.windowMode = 0;
  PaintAll();
  EXPECT_TRUE(frames.frames.empty());
}

TEST_F(Compose, ScissorsMarkEveryPartAndTheActivePartGetsItsFrame) {
  shell.scrollOffset = {-8, -6};
  Part("A", 4, 4, -4, 0, 0xFF0000FF);
  TObj* b = Part("B", 4, 4, 4, 0, 0xFF0000FF);
  dm.ScissorsFrameColor = 0xFF0000;
  const TImg& out = PaintAll();
  ASSERT_EQ(frames.frames.size(), 2u);
  for (const auto& f : frames.frames) {
    EXPECT_EQ(f.style, 5);
    EXPECT_EQ(f.band, -4);
  }
  // B's frame rectangle begins at (2, -2) of the part coordinates, window (10, 4).
  EXPECT_EQ(frames.frames[1].rect.left, 2);
  EXPECT_EQ(out.GetPixel(10, 4), frames.frameColour);
  frames.frames.clear();
  dm.ScissorsFrameColor = 0;
  run.activePart = b;
  PaintAll();
  ASSERT_FALSE(frames.frames.empty());
  EXPECT_EQ(frames.frames[0].part, "B");
  frames.frames.clear();
  run.activePart = root.get();  // the page container itself gets none
  PaintAll();
  EXPECT_TRUE(frames.frames.empty());
}

// --- Grid ---

// The expected line state of window column x for lines at centre + k * step.
enum class Line { kNone, kMajor, kMinor, kAfter };
Line LineAt(int32_t x, double centre, double step) {
  for (int k = -100; k <= 100; ++k) {
    const double crossed = std::floor(centre + k * step);
    if (crossed == x) return k % 5 == 0 ? Line::kMajor : Line::kMinor;
  }
  for (int k = -100; k <= 100; ++k)
    if (std::floor(centre + k * step) + 1 == x) return Line::kAfter;
  return Line::kNone;
}

uint32_t GridOver(uint32_t p, uint32_t colour, uint32_t a) {
  const uint32_t old = p >> 24;
  uint32_t out = std::max(old, a) << 24;
  for (int shift = 0; shift < 24; shift += 8)
    out |= (((p >> shift) & 0xFF) * old + ((colour >> shift) & 0xFF) * a) / (old + a) << shift;
  return out;
}

struct GridCase {
  const char* name;
  int32_t step;      // page pixels
  TRect view;        // empty: the whole board
  double shownStep;  // window pixels between lines
  double centreX;    // the page centre's window column
};

class Grid : public Compose, public ::testing::WithParamInterface<GridCase> {};

TEST_P(Grid, LinesRunFromThePageCentreEveryFifthStronger) {
  const GridCase& c = GetParam();
  SetBoard(40, 12);
  FillBoard(0xFF808080);
  if (!c.view.IsEmpty()) dm.ViewRect = c.view;
  dm.Settings.GridDisplay = true;
  dm.Settings.GridTable[0][kGridNormal] = c.step;
  dm.Settings.GridTable[1][kGridNormal] = 0x0000FF;
  dm.Settings.GridTable[3][kGridNormal] = 64;
  const TImg& out = PaintAll();
  // Row 5 lies on no row line (rows cross at 6 + k x step at this zoom's centre row).
  const int32_t y = 5;
  for (int32_t x = 0; x < 40; ++x) {
    uint32_t expected = 0xFF808080;
    switch (LineAt(x, c.centreX, c.shownStep)) {
      case Line::kMajor:
        expected = GridOver(expected, 0x0000FF, 64);
        break;
      case Line::kMinor:
        expected = GridOver(expected, 0x0000FF, 32);
        break;
      case Line::kAfter:
        expected = GridOver(expected, 0xFFFFFF, 32);
        break;
      case Line::kNone:
        break;
    }
    ASSERT_EQ(out.GetPixel(x, y), expected) << "column " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Compose, Grid,
    ::testing::Values(GridCase{"step_1_widened_to_3", 1, {}, 3, 20},
                      GridCase{"step_2_widened_to_4", 2, {}, 4, 20}, GridCase{"step_3_kept", 3, {}, 3, 20},
                      GridCase{"step_7_kept", 7, {}, 7, 20},
                      // Zoomed to twice the size: step 2 shows as 4, the centre column 20 at (20 - 12) x 2.
                      GridCase{"zoomed_twice", 2, {12, 3, 32, 9}, 4, 16},
                      // Step 1 zoomed twice shows as 2, widened to 4.
                      GridCase{"zoomed_and_widened", 1, {12, 3, 32, 9}, 4, 16}),
    [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

TEST_F(Compose, GridRowsAndCrossingsTakeTheStrongerState) {
  SetBoard(40, 12);
  FillBoard(0xFF808080);
  dm.Settings.GridDisplay = true;
  dm.Settings.GridTable[0][kGridNormal] = 3;
  dm.Settings.GridTable[1][kGridNormal] = 0x00FF00;
  dm.Settings.GridTable[3][kGridNormal] = 100;
  const TImg& out = PaintAll();
  // Row 6 is the centre line (every fifth): the whole row in the full opacity.
  EXPECT_EQ(out.GetPixel(23, 6), GridOver(0xFF808080, 0x00FF00, 100));
  EXPECT_EQ(out.GetPixel(24, 6), GridOver(0xFF808080, 0x00FF00, 100));
  // Row 7 follows it: white at half, except where a column line crosses.
  EXPECT_EQ(out.GetPixel(22, 7), GridOver(0xFF808080, 0xFFFFFF, 50));
  EXPECT_EQ(out.GetPixel(23, 7), GridOver(0xFF808080, 0x00FF00, 50));
  // Row 9 is an ordinary line.
  EXPECT_EQ(out.GetPixel(22, 9), GridOver(0xFF808080, 0x00FF00, 50));
  EXPECT_EQ(out.GetPixel(20, 9), GridOver(0xFF808080, 0x00FF00, 100));
}

TEST(GridSums, DivideExactlyForEveryDivisorOfTheBlend) {
  // n x r(d) grows with n, so that the quotient is exact for every n once it is at each whole quotient
  // q and just below it.
  for (int32_t d = 1; d <= 510; ++d)
    for (int32_t q = 0; q <= 255; ++q) {
      ASSERT_EQ(DivideGridSum(q * d, d), q) << q * d << " / " << d;
      if (q > 0) {
        ASSERT_EQ(DivideGridSum(q * d - 1, d), q - 1) << q * d - 1 << " / " << d;
      }
    }
}

// The grid over a board with clear and translucent pixels among opaque ones, blended in the row pass or,
// when a part layer comes between the ink and the grid, in a pass of its own.
// The grid step (4 or 10) gives runs of other lengths between crossings, whole vectors and not.
class GridPasses : public Compose,
                   public ::testing::WithParamInterface<std::tuple<pixel::Simd, bool, int32_t>> {
 protected:
  void SetUp() override {
    if (!pixel::SimdSupported(std::get<0>(GetParam())))
      GTEST_SKIP() << "the processor lacks this instruction set";
    Compose::SetUp();
    previous_ = pixel::UseSimd(std::get<0>(GetParam()));
  }
  void TearDown() override {
    if (!pixel::SimdSupported(std::get<0>(GetParam()))) return;
    pixel::UseSimd(previous_);
    Compose::TearDown();
  }

 private:
  pixel::Simd previous_ = pixel::Simd::kSse2;
};

TEST_P(GridPasses, BlendEveryPixelByItsLineState) {
  SetBoard(64, 12);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const uint32_t alpha = (x + 3 * y) % 23 == 0 ? 0 : (x + 5 * y) % 29 == 7 ? 0x80 : 0xFF;
      dm.Board->Row(y)[x] = alpha << 24 | uint32_t(x * 13 & 0xFF) << 16 | uint32_t(y * 17 & 0xFF) << 8 | 0x40;
    }
  dm.Settings.GridDisplay = true;
  const int32_t step = std::get<2>(GetParam());
  dm.Settings.GridTable[0][kGridNormal] = step;
  dm.Settings.GridTable[1][kGridNormal] = 0x2060A0;
  dm.Settings.GridTable[3][kGridNormal] = 90;
  if (std::get<1>(GetParam())) {
    shell.scrollOffset = {-32, -6};
    run.activePart = Part("Far", 2, 2, 1000, 1000, 0xFF0000FF);  // framed, but far outside the window
  }
  // The whole board, and a dirty rectangle whose edges cut pixels of a line from their neighbours: a line
  // pixel in its last column, the pixel after a line in its first.
  for (const TRect& rect : {TRect{0, 0, 64, 12}, TRect{1, 1, 63, 11}}) {
    SCOPED_TRACE(::testing::Message() << "from column " << rect.left);
    const TImg& out = Paint(rect);
    EXPECT_EQ(frames.frames.empty(), !std::get<1>(GetParam()));
    for (int32_t y = rect.top; y < rect.bottom; ++y)
      for (int32_t x = rect.left; x < rect.right; ++x) {
        const Line row = LineAt(y, 6, step), column = LineAt(x, 32, step);
        const Line state = row == Line::kNone ? column : column == Line::kNone ? row : std::min(row, column);
        uint32_t expected = BoardAt(x, y);
        if (state == Line::kMajor) expected = GridOver(expected, 0x2060A0, 90);
        if (state == Line::kMinor) expected = GridOver(expected, 0x2060A0, 45);
        if (state == Line::kAfter) expected = GridOver(expected, 0xFFFFFF, 45);
        ASSERT_EQ(out.GetPixel(x, y), expected) << x << "," << y;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Compose, GridPasses,
                         ::testing::Combine(::testing::Values(pixel::Simd::kSse2, pixel::Simd::kAvx2),
                                            ::testing::Bool(), ::testing::Values(4, 10)),
                         [](const ::testing::TestParamInfo<std::tuple<pixel::Simd, bool, int32_t>>& info) {
                           return std::string(std::get<0>(info.param) == pixel::Simd::kAvx2 ? "avx2"
                                                                                            : "sse2") +
                                  (std::get<1>(info.param) ? "_after_a_part_layer" : "_in_the_row_pass") +
                                  "_step" + std::to_string(std::get<2>(info.param));
                         });

TEST_F(Compose, NoGridWithoutAStepOrAnOpacity) {
  FillBoard(0xFF808080);
  dm.Settings.GridDisplay = true;
  dm.Settings.GridTable[0][kGridNormal] = 0;
  dm.Settings.GridTable[3][kGridNormal] = 64;
  const TImg& noStep = PaintAll();
  EXPECT_EQ(noStep.GetPixel(8, 6), 0xFF808080u);
  dm.Settings.GridTable[0][kGridNormal] = 2;
  dm.Settings.GridTable[3][kGridNormal] = 0;
  const TImg& noOpacity = PaintAll();
  EXPECT_EQ(noOpacity.GetPixel(8, 6), 0xFF808080u);
}

TEST_F(Compose, ConnectorMarksComeWithTheGridWhenTheSettingShowsThem) {
  SetBoard(40, 12);
  FillBoard(0xFF808080);
  shell.scrollOffset = {-20, -6};
  Part("Connected", 8, 8, 0, 0, 0xFF0000FF)->AddConnector(0, 0, nullptr);
  dm.Settings.GridDisplay = true;  // a grid without lines: opacity 0
  dm.Settings.GridTable[0][kGridNormal] = 4;
  dm.Settings.GridTable[3][kGridNormal] = 0;
  dm.Settings.GridShown = false;
  const TImg& hidden = PaintAll();
  EXPECT_EQ(hidden.GetPixel(20, 6), 0xFF808080u);
  dm.Settings.GridShown = true;
  const TImg& shown = PaintAll();
  EXPECT_NE(shown.GetPixel(20, 6), 0xFF808080u);  // the mark at the connector, the container's centre
  EXPECT_EQ(shown.GetPixel(0, 0), 0xFF808080u);
}

// --- Tool bar and overlays ---

// A face transform that shows a 50 x 50 face on `rect`, `rect` being `size` pixels square.
FaceTransform FaceOn(const TRect& rect, int32_t size) {
  const double s = 50.0 / size;
  return {s, 0, -rect.left * s, 0, s, -rect.top * s, 1 / s, 0, double(rect.left), 0, 1 / s, double(rect.top)};
}

uint32_t Mixed(uint32_t under, uint32_t over, uint32_t opacity) {
  const uint32_t a = (over >> 24) * opacity / 255;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((((over >> shift) & 0xFF) * a + ((under >> shift) & 0xFF) * (255 - a)) / 255) << shift;
  return out;
}

void ExpectNear(uint32_t actual, uint32_t expected, const std::string& where) {
  for (int shift = 0; shift < 32; shift += 8)
    EXPECT_NEAR(int((actual >> shift) & 0xFF), int((expected >> shift) & 0xFF), 1) << where;
}

TEST_F(Compose, FacesAreDrawnOnBothRectanglesOfTheirSlotAtTheToolbarOpacity) {
  FillBoard(0xFF808080);
  dm.ToolbarShown = true;
  dm.Settings.ButtonCount = 2;
  dm.Settings.ToolbarAlpha = 128;
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t pressed = 0; pressed < 2; ++pressed) {
      dm.ButtonFaces[i][pressed] = std::make_unique<TImg>(50, 50);
      dm.ButtonFaces[i][pressed]->Fill(pressed ? 0xFFFF0000 : i == 0 ? 0xFF0000FF : 0xFF00FF00);
    }
  dm.ButtonStates = {0, 1};
  dm.ButtonRects[0] = {0, 0, 5, 5};
  dm.ButtonTransforms[0] = FaceOn(dm.ButtonRects[0], 5);
  dm.ButtonRects2[0] = {11, 0, 16, 5};
  dm.ButtonTransforms2[0] = FaceOn(dm.ButtonRects2[0], 5);
  dm.ButtonRects[1] = {0, 5, 5, 10};
  dm.ButtonTransforms[1] = FaceOn(dm.ButtonRects[1], 5);
  dm.ButtonRects2[1] = {-100000, -100000, -100000, -100000};
  const TImg& out = PaintAll();
  ExpectNear(out.GetPixel(2, 2), Mixed(0xFF808080, 0xFF0000FF, 128), "slot 0");
  ExpectNear(out.GetPixel(13, 2), Mixed(0xFF808080, 0xFF0000FF, 128), "slot 0, second rectangle");
  ExpectNear(out.GetPixel(2, 7), Mixed(0xFF808080, 0xFFFF0000, 128), "slot 1 pressed");
  EXPECT_EQ(out.GetPixel(7, 2), 0xFF808080u);
  dm.ToolbarShown = false;
  EXPECT_EQ(PaintAll().GetPixel(2, 2), 0xFF808080u);
}

// With nothing between them and the board, the faces are drawn band by band with the rows they cover;
// a tool outline between them (here one that marks nothing) has them drawn over the whole output after
// it. Both give the same pixels, for faces across band edges at half opacity, where a face drawn twice
// or cut short would show.
TEST_F(Compose, FacesDrawnWithTheRowsEqualFacesDrawnAfterThem) {
  SetBoard(200, 120);
  SetInk(400, 240, MixedInk(400, 240));
  dm.Settings.GridDisplay = true;
  dm.Settings.GridTable[0][kGridNormal] = 10;
  dm.Settings.GridTable[3][kGridNormal] = 90;
  dm.ToolbarShown = true;
  dm.Settings.ButtonCount = 2;
  dm.Settings.ToolbarAlpha = 128;
  for (int32_t i = 0; i < 2; ++i) {
    dm.ButtonFaces[i][0] = std::make_unique<TImg>(50, 50);
    for (int32_t y = 0; y < 50; ++y)
      for (int32_t x = 0; x < 50; ++x)
        dm.ButtonFaces[i][0]->Row(y)[x] = 0xFF000000u | uint32_t(x * 5 << 8 | y * 5);
  }
  dm.ButtonRects[0] = {10, 5, 60, 55};
  dm.ButtonTransforms[0] = FaceOn(dm.ButtonRects[0], 50);
  dm.ButtonRects2[0] = {130, 30, 155, 55};
  dm.ButtonTransforms2[0] = FaceOn(dm.ButtonRects2[0], 25);
  dm.ButtonRects[1] = {80, 60, 130, 110};
  dm.ButtonTransforms[1] = FaceOn(dm.ButtonRects[1], 50);
  dm.ButtonRects2[1] = {-100000, -100000, -100000, -100000};
  const auto pixels = [](const TImg& out) {
    return std::vector<uint32_t>(out.pixels(), out.pixels() + size_t(out.width()) * size_t(out.height()));
  };
  const std::vector<uint32_t> inRows = pixels(PaintAll());
  dm.ink.CutMask = AllocInkBuffer(*InkPlaneBytes(400, 240) + 4);
  const std::vector<uint32_t> after = pixels(PaintAll());
  dm.ToolbarShown = false;
  const std::vector<uint32_t> without = pixels(PaintAll());
  EXPECT_NE(inRows[size_t(30) * 200 + 30], without[size_t(30) * 200 + 30]);
  ASSERT_EQ(inRows.size(), after.size());
  for (size_t i = 0; i < inRows.size(); ++i)
    ASSERT_EQ(inRows[i], after[i]) << "pixel " << i % 200 << "," << i / 200;
}

TEST_F(Compose, ActionButtonsAreTranslucentWithRoundedCornersAtTheToolbarSize) {
  SetBoard(60, 60);
  FillBoard(0xFF808080);
  dm.Settings.ToolbarAlpha = 255;
  dm.ButtonTransforms[0] = FaceOn({0, 0, 50, 50}, 50);
  dm.FeedbackKind = 6;  // without an active part its buttons are empty
  dm.FeedbackButtonCount = 2;
  dm.FeedbackButtonRects[0] = {5, 5, 55, 55};
  dm.FeedbackButtonRects[1] = {100, 100, 150, 150};  // off the board
  const TImg& out = PaintAll();
  const uint32_t button = Mixed(0xFF808080, 0xC0FFFFFF, 255);
  for (const auto& [x, y] :
       std::vector<std::pair<int32_t, int32_t>>{{5, 5}, {7, 5}, {6, 6}, {5, 7}, {54, 5}, {54, 54}, {52, 54}})
    EXPECT_EQ(out.GetPixel(x, y), 0xFF808080u) << x << "," << y;
  for (const auto& [x, y] :
       std::vector<std::pair<int32_t, int32_t>>{{8, 5}, {7, 6}, {30, 30}, {54, 8}, {51, 54}})
    ExpectNear(out.GetPixel(x, y), button, std::to_string(x) + "," + std::to_string(y));
  EXPECT_EQ(out.GetPixel(4, 30), 0xFF808080u);
  dm.ButtonTransforms[0] = FaceOn({0, 0, 25, 25}, 25);  // buttons at half the size
  const TImg& half = PaintAll();
  ExpectNear(half.GetPixel(30, 30), button, "centre");
  EXPECT_EQ(half.GetPixel(10, 30), 0xFF808080u);
}

// --- Pointers and the player ---

TEST_F(Compose, RecordingAndRemotePointersAreDrawnIntoThePaintRectangle) {
  journal.pointerX = 3, journal.pointerY = 4;
  net.pointerX = 5, net.pointerY = 6;
  const TImg& out = Paint({2, 2, 8, 8});
  EXPECT_EQ(out.GetPixel(3, 4), journal.pointerColour);
  EXPECT_EQ(out.GetPixel(5, 6), net.pointerColour);
  EXPECT_EQ(journal.pointerRects.back(), (TRect{2, 2, 8, 8}));
  EXPECT_EQ(net.pointerRects.back(), (TRect{2, 2, 8, 8}));
}

TEST_F(Compose, ThePlayerLeavesOutTheGridToolBarFeedbackAndRemotePointers) {
  FillBoard(0xFF808080);
  dm.Settings.GridDisplay = true;
  dm.Settings.GridTable[0][kGridNormal] = 3;
  dm.Settings.GridTable[3][kGridNormal] = 255;
  dm.ToolbarShown = true;
  dm.Settings.ButtonCount = 1;
  dm.ButtonFaces[0][0] = std::make_unique<TImg>(50, 50);
  dm.ButtonFaces[0][0]->Fill(0xFF0000FF);
  dm.ButtonRects[0] = {0, 0, 5, 5};
  dm.ButtonTransforms[0] = FaceOn(dm.ButtonRects[0], 5);
  dm.FeedbackKind = 6;
  dm.FeedbackButtonCount = 1;
  dm.FeedbackButtonRects[0] = {10, 6, 15, 11};
  journal.pointerX = net.pointerX = 6;
  journal.pointerY = 0;
  net.pointerY = 1;
  ModeFlags().player = true;
  const TImg& out = PaintAll();
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      if (x != 6 || y != 0) {
        ASSERT_EQ(out.GetPixel(x, y), 0xFF808080u) << x << "," << y;
      }
    }
  EXPECT_EQ(out.GetPixel(6, 0), journal.pointerColour);
  EXPECT_TRUE(net.pointerRects.empty());
  ModeFlags().player = false;
  const TImg& full = PaintAll();
  EXPECT_NE(full.GetPixel(2, 2), 0xFF808080u);
  EXPECT_NE(full.GetPixel(12, 9), 0xFF808080u);
  EXPECT_EQ(full.GetPixel(6, 1), net.pointerColour);
}

TEST_F(Compose, TheInputPadIsComposedOverEverything) {
  dm.InputPadImage = TImg::CreateInRect(4, 4, 8, 6);
  dm.InputPadImage->Fill(0xFF00FFFF);
  dm.InputPadMode = 1;
  const TImg& out = Paint({0, 0, 6, 6});
  EXPECT_EQ(out.GetPixel(4, 4), 0xFF00FFFFu);
  EXPECT_EQ(out.GetPixel(5, 5), 0xFF00FFFFu);
  EXPECT_EQ(out.GetPixel(3, 4), BoardAt(3, 4));
  dm.InputPadMode = 0;
  EXPECT_EQ(Paint({0, 0, 6, 6}).GetPixel(4, 4), BoardAt(4, 4));
}

}  // namespace
}  // namespace quillory::compose_test

// Drawing a part into the ink layer: every byte of the map against the merge written out step by step,
// the change marks, the repaint and the hub's notice; nothing for a part that draws nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "parts/Imageobj.h"
#include "render/Render.h"
#include "whiteboard/tests/Inkboard.h"
#include "whiteboard/tests/Parteditboard.h"

namespace quillory::partink_test {
namespace {

using testing::EditLog;
using testing::Parteditboard;

// The merge of one picture pixel into one ink byte, each step as the formula states it.
uint8_t MergeStepByStep(uint8_t v, uint32_t pixel) {
  const int32_t a = static_cast<int32_t>(pixel >> 24);
  const int32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  const int32_t d = (v >> 6) * 85;
  const int32_t b0 = ((v >> 4) & 3) * 85, g0 = ((v >> 2) & 3) * 85, r0 = (v & 3) * 85;
  const int32_t f = std::max(d, a);
  const int32_t w = (d * 255) / f;
  const auto channel = [w](int32_t old, int32_t source) {
    return (((w * old + (255 - w) * source) * 3) / 255 + 127) / 255;
  };
  const int32_t alphaBits = (f * 3 + 127) / 255;
  return static_cast<uint8_t>(alphaBits * 64 + channel(b0, b) * 16 + channel(g0, g) * 4 + channel(r0, r));
}

class PartInk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterImageKinds(); }
  void TearDown() override { t.engine.ink.FreeDrawDataCaches(true); }

  // A picture part of w x h at (x, y) whose pixels `pixel` gives.
  TObj* Picture(int32_t w, int32_t h, double x, double y, uint32_t (*pixel)(int32_t, int32_t)) {
    TObj* part = TObj::CreateChild(*t.board, "Pic", kindPicture, 0);
    part->width = w;
    part->height = h;
    part->x = x;
    part->y = y;
    part->StoreX(false, nullptr);
    part->StoreY(false, nullptr);
    TImg image(w, h);
    for (int32_t j = 0; j < h; ++j)
      for (int32_t i = 0; i < w; ++i) image.Row(j)[i] = pixel(i, j);
    KindTable(part->kind).SetPageImage(*part->kindData, 0, image, nullptr);
    return part;
  }

  // Every ink byte value over the map in one band of rows, then a band of empty and one of opaque ink.
  void FillInk() {
    InkLayer& ink = t.engine.ink;
    for (int32_t y = 0; y < ink.InkHeight; ++y)
      for (int32_t x = 0; x < ink.InkWidth; ++x) {
        const auto any = static_cast<uint8_t>(x * 7 + y * 13);
        const int32_t band = (y / 4) % 3;
        ink.ActiveInkMap[static_cast<size_t>(y) * ink.InkWidth + x] = band == 0   ? any
                                                                      : band == 1 ? uint8_t(any & 0x3F)
                                                                                  : uint8_t(any | 0xC0);
      }
  }

  // The map the merge should give: the part rendered as the engine renders it, merged pixel by pixel.
  std::vector<uint8_t> Expected(TObj& part, const std::vector<uint8_t>& before, std::vector<bool>& marked) {
    const InkLayer& ink = t.engine.ink;
    const int32_t w = ink.InkWidth, h = ink.InkHeight;
    const double sx = double(w) / t.board->width, sy = double(h) / t.board->height;
    const TRect rect = Intersect({-(w / 2), -(h / 2), w - w / 2, h - h / 2},
                                 part.GetTreeBounds(t.board.get(), sx, sy, false, false));
    std::vector<uint8_t> after = before;
    marked.assign(before.size(), false);
    if (rect.IsEmpty()) return after;
    auto picture = TImg::CreateInRect(rect.left, rect.top, rect.right, rect.bottom);
    DrawObjectsToImage(part, *t.board, *picture, part.pagePos, sx, sy);
    for (int32_t j = 0; j < rect.Height(); ++j)
      for (int32_t i = 0; i < rect.Width(); ++i) {
        const int32_t x = rect.left + w / 2 + i, y = rect.top + h / 2 + j;
        const uint32_t pixel = picture->Row(j)[i];
        if (x < 0 || y < 0 || x >= w || y >= h || (pixel >> 24) == 0) continue;
        const size_t at = static_cast<size_t>(y) * w + x;
        after[at] = MergeStepByStep(before[at], pixel);
        marked[at] = true;
      }
    return after;
  }

  void ExpectMerged(TObj& part, int32_t page) {
    InkLayer& ink = t.engine.ink;
    const size_t n = static_cast<size_t>(ink.InkWidth) * ink.InkHeight;
    const std::vector<uint8_t> before(ink.ActiveInkMap, ink.ActiveInkMap + n);
    std::vector<bool> marked;
    const std::vector<uint8_t> expected = Expected(part, before, marked);
    std::memset(ink.ActiveInkMap + ink.InkBufferSize, 0, n);
    t.engine.PaintDirty();
    t.engine.DrawPartIntoInk(part, 0, page);
    size_t wrong = 0, merged = 0;
    for (size_t i = 0; i < n; ++i) {
      if (ink.ActiveInkMap[i] != expected[i] && ++wrong < 5)
        ADD_FAILURE() << "pixel " << i << ": " << int(ink.ActiveInkMap[i]) << " instead of "
                      << int(expected[i]) << " (ink " << int(before[i]) << ")";
      EXPECT_EQ((ink.ActiveInkMap[i + ink.InkBufferSize] & 1) != 0, marked[i]) << "change mark " << i;
      merged += marked[i];
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(merged, 0u);
    // The merged box, in client pixels, is repainted with one more pixel above and left, two below and right.
    TRect box{ink.InkWidth, ink.InkHeight, 0, 0};
    for (size_t i = 0; i < n; ++i)
      if (marked[i]) {
        const int32_t x = static_cast<int32_t>(i % ink.InkWidth), y = static_cast<int32_t>(i / ink.InkWidth);
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
               std::max(box.bottom, y + 1)};
      }
    const int32_t bw = t.engine.BoardWidth, bh = t.engine.BoardHeight;
    const TRect repaint{box.left * bw / ink.InkWidth - 1, box.top * bh / ink.InkHeight - 1,
                        box.right * bw / ink.InkWidth + 2, box.bottom * bh / ink.InkHeight + 2};
    EXPECT_TRUE(t.engine.DirtyPending);
    EXPECT_EQ(t.engine.DirtyRect, Intersect(repaint, {0, 0, bw, bh}));
    EXPECT_TRUE(ink.InkDirty);
    EXPECT_EQ(t.log.back(), "ink changed page " + std::to_string(page) + " undo 1");
  }

  Parteditboard t;
};

// Every alpha from 0 to 255 over every ink byte, in colours that cover all levels.
uint32_t Varied(int32_t i, int32_t j) {
  const uint32_t a = static_cast<uint32_t>(i * 5 + j * 3) & 0xFF;
  return a << 24 | static_cast<uint32_t>(i * 37 + j * 11) % 256 << 16 |
         static_cast<uint32_t>(j * 29) % 256 << 8 | static_cast<uint32_t>(i * 19 + 7) % 256;
}

TEST_F(PartInk, EveryByteFollowsTheFormulaAndIsMarked) {
  testing::StartInkBoard(t.engine, *t.board, 200, 100, false);
  FillInk();
  TObj* part = Picture(64, 52, -20, 10, Varied);
  ExpectMerged(*part, -1);
  EXPECT_EQ(t.engine.DirtyRect, (TRect{47, 13, 114, 68})) << "48..112 x 14..66 merged";
}

// Opaque pixels of every colour, with a few hidden ones.
uint32_t Photo(int32_t i, int32_t j) {
  const uint32_t alpha = (i * 3 + j) % 41 == 0 ? 0 : 0xFF;
  return alpha << 24 | static_cast<uint32_t>(i * 37 + j * 11) % 256 << 16 |
         static_cast<uint32_t>(j * 29 + i) % 256 << 8 | static_cast<uint32_t>(i * 19 + 7) % 256;
}

TEST_F(PartInk, AnOpaquePictureOverEmptyOpaqueAndTranslucentInk) {
  testing::StartInkBoard(t.engine, *t.board, 200, 100, false);
  FillInk();
  TObj* part = Picture(120, 80, 10, -5, Photo);
  ExpectMerged(*part, -1);
}

TEST_F(PartInk, HighResolutionInkTakesThePartAtTwiceItsSize) {
  t.engine.ink.FreeDrawDataCaches(true);
  testing::StartInkBoard(t.engine, *t.board, 100, 60, true);
  ASSERT_EQ(t.engine.ink.InkWidth, 200);
  FillInk();
  TObj* part = Picture(40, 30, 35, -20, Varied);  // over the right edge: cut there
  ExpectMerged(*part, -1);
}

TEST_F(PartInk, OpaqueInkKeepsItsColourAndEmptyInkTakesThePictures) {
  testing::StartInkBoard(t.engine, *t.board, 40, 20, false);
  uint8_t* map = t.engine.ink.ActiveInkMap;
  std::fill_n(map, 40 * 20, uint8_t{0});
  std::fill_n(map, 40 * 10, uint8_t{0xC0 | 0x03});  // opaque red over the top half
  TObj* part = Picture(40, 20, 0, 0, [](int32_t, int32_t) { return 0xFF0000FFu; });  // opaque blue
  t.engine.DrawPartIntoInk(*part, 0, -1);
  EXPECT_EQ(map[5 * 40 + 20], 0xC3) << "the ink stays red";
  EXPECT_EQ(map[15 * 40 + 20], 0xF0) << "below it the picture is taken";
}

TEST_F(PartInk, APartOfOneColumnIsStillRepaintedAndReported) {
  testing::StartInkBoard(t.engine, *t.board, 40, 20, false);
  t.engine.PaintDirty();
  TObj* part = Picture(3, 8, 0, 0, [](int32_t i, int32_t) { return i == 1 ? 0xFF102030u : 0u; });
  t.engine.DrawPartIntoInk(*part, 0, -1);
  EXPECT_EQ(t.log.back(), "ink changed page -1 undo 1");
  EXPECT_TRUE(t.engine.DirtyPending);
  EXPECT_EQ(t.engine.DirtyRect, (TRect{19, 5, 23, 16}));
}

TEST_F(PartInk, APartThatDrawsNothingChangesNothing) {
  testing::StartInkBoard(t.engine, *t.board, 40, 20, false);
  t.engine.PaintDirty();
  TObj* part = Picture(10, 10, 0, 0, [](int32_t, int32_t) { return 0x00FFFFFFu; });
  TObj* away = Picture(10, 10, 500, 0, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
  t.log.clear();
  t.engine.DrawPartIntoInk(*part, 0, -1);
  t.engine.DrawPartIntoInk(*away, 0, -1);
  EXPECT_TRUE(t.log.empty());
  EXPECT_FALSE(t.engine.DirtyPending);
  EXPECT_TRUE(std::all_of(t.engine.ink.ActiveInkMap, t.engine.ink.ActiveInkMap + 800,
                          [](uint8_t v) { return v == 0; }));
}

}  // namespace
}  // namespace quillory::partink_test

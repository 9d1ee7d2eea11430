// The paint bucket's fills: the outside of an outline, the connected area of one colour, and the colour
// test between a board pixel under the ink and a seed colour.
//
// Both fills are scan-line fills. They keep their own stack of spans on the heap instead of recursing:
// a long winding region would otherwise need one stack frame per span. The stack visits the spans in
// exactly the order a recursion would, so the same cells are changed and counted.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// A span whose neighbouring rows are still being looked at: columns l..r of row y, the next column j to
// look at, and the side (0 the row above, 1 the row below).
struct SpanFrame {
  int32_t l, r, y, j;
  int32_t side;
};

// Fills from (x, y) over a width x height plane. `walkable(x, y)` tells whether a row walk goes on over a
// cell, `mark(x, y)` changes one, `seedable(x, y)` whether a cell of a neighbouring row starts a new
// span, `onSpan(l, r, y)` hears of every span. The walk to the left marks every cell it passes but the
// seed; the walk to the right marks the seed and what follows. Returns the number of cells marked.
template <class Walkable, class Mark, class Seedable, class OnSpan>
int64_t ScanFill(int32_t width, int32_t height, int32_t x, int32_t y, Walkable walkable, Mark mark,
                 Seedable seedable, OnSpan onSpan) {
  std::vector<SpanFrame> stack;
  int64_t count = 0;
  auto walk = [&](int32_t sx, int32_t sy) {
    int32_t i = sx;
    for (; i >= 0 && walkable(i, sy); --i)
      if (i != sx) {
        mark(i, sy);
        ++count;
      }
    const int32_t l = i + 1;
    for (i = sx; i < width && walkable(i, sy); ++i) {
      mark(i, sy);
      ++count;
    }
    const int32_t r = i - 1;
    if (l > r) return;
    onSpan(l, r, sy);
    stack.push_back({l, r, sy, l, 0});
  };
  walk(x, y);
  while (!stack.empty()) {
    SpanFrame& f = stack.back();
    const int32_t ny = f.side == 0 ? f.y - 1 : f.y + 1;
    if (f.j > f.r || ny < 0 || ny >= height) {
      if (f.side == 0) {
        f.side = 1;
        f.j = f.l;
      } else {
        stack.pop_back();
      }
      continue;
    }
    const int32_t j = f.j++;
    if (seedable(j, ny)) walk(j, ny);
  }
  return count;
}

// The board column (or row) under ink column x of a map `inkSide` wide on a board `boardSide` wide.
int32_t BoardCoordinate(int32_t x, int32_t inkSide, int32_t boardSide) {
  const int64_t b = (static_cast<int64_t>(x) * boardSide + inkSide / 2) / inkSide;
  return static_cast<int32_t>(std::min<int64_t>(b, boardSide - 1));
}

// The colour seen where ink byte `d` lies over the board pixel `p`.
uint32_t InkOverPixel(uint8_t d, uint32_t p) {
  const uint32_t a = (d >> 6) * 255 / 3;
  if (a == 0) return p;
  const uint32_t r = (d & 3) * 255 / 3, g = ((d >> 2) & 3) * 255 / 3, b = ((d >> 4) & 3) * 255 / 3;
  if (p == 0) return a << 24 | r << 16 | g << 8 | b;
  if (a == 255) return 0xFF000000 | r << 16 | g << 8 | b;
  const uint32_t k = 256 - a;
  const uint32_t pr = (((p >> 16) & 0xFF) * k + r * a) >> 8;
  const uint32_t pg = (((p >> 8) & 0xFF) * k + g * a) >> 8;
  const uint32_t pb = ((p & 0xFF) * k + b * a) >> 8;
  return 0xFF000000 | pr << 16 | pg << 8 | pb;
}

}  // namespace

int32_t TKRExeDM::FillMaskSpan(uint8_t* mask, int32_t x, int32_t y) {
  const int32_t w = ink.InkWidth, h = ink.InkHeight;
  if (mask == nullptr || x < 0 || y < 0 || x >= w || y >= h) return 0;
  auto at = [&](int32_t i, int32_t j) -> uint8_t& { return mask[static_cast<size_t>(j) * w + i]; };
  return static_cast<int32_t>(ScanFill(
      w, h, x, y, [&](int32_t i, int32_t j) { return at(i, j) < 192; },
      [&](int32_t i, int32_t j) { at(i, j) |= 3; }, [&](int32_t i, int32_t j) { return at(i, j) == 0; },
      [](int32_t, int32_t, int32_t) {}));
}

int32_t TKRExeDM::FillInkSpan(int32_t x, int32_t y, uint8_t inkByte, uint32_t reference) {
  const int32_t w = ink.InkWidth, h = ink.InkHeight;
  uint8_t* map = ink.ActiveInkMap;
  uint8_t* fill = CutWorkBuffer.get();
  if (map == nullptr || fill == nullptr || x < 0 || y < 0 || x >= w || y >= h) return 0;
  uint8_t* changes = map + ink.InkBufferSize;
  // The board coordinates under every ink column and row, worked out once for the whole fill.
  const TImg* board = Board.get();
  const bool hasBoard = board != nullptr && board->HasPixels() && board->width() > 0 && board->height() > 0;
  std::vector<int32_t> columns(hasBoard ? w : 0), rows(hasBoard ? h : 0);
  for (int32_t i = 0; hasBoard && i < w; ++i) columns[i] = BoardCoordinate(i, w, board->width());
  for (int32_t j = 0; hasBoard && j < h; ++j) rows[j] = BoardCoordinate(j, h, board->height());
  auto offset = [w](int32_t i, int32_t j) { return static_cast<size_t>(j) * w + i; };
  auto matches = [&](int32_t i, int32_t j) {
    const uint32_t p = hasBoard ? board->Row(rows[j])[columns[i]] : 0;
    return IsSimilarColor(InkOverPixel(map[offset(i, j)], p), reference);
  };
  auto mark = [&](int32_t i, int32_t j) {
    const size_t o = offset(i, j);
    map[o] = inkByte;
    changes[o] = 1;
    fill[o] = 255;
  };
  auto seedable = [&](int32_t i, int32_t j) { return map[offset(i, j)] != inkByte && matches(i, j); };
  auto widen = [&](int32_t l, int32_t r, int32_t j) {
    if (FillBox.IsEmpty()) FillBox = {l, j, r + 1, j + 1};
    FillBox = {std::min(FillBox.left, l), std::min(FillBox.top, j), std::max(FillBox.right, r + 1),
               std::max(FillBox.bottom, j + 1)};
  };
  return static_cast<int32_t>(ScanFill(w, h, x, y, matches, mark, seedable, widen));
}

void TKRExeDM::GrowFillMask(uint8_t* mask, int32_t width, int32_t height) {
  if (mask == nullptr || width < 5 || height < 5) return;
  auto orSpan = [&](int32_t row, int32_t from, int32_t to) {
    uint8_t* p = mask + static_cast<size_t>(row) * width;
    for (int32_t i = from; i <= to; ++i) p[i] |= 0x80;
  };
  // Each run of filled cells marks its rows at once; marking never makes a cell 255, so the runs found
  // later are those of the fill.
  for (int32_t y = 2; y < height - 2; ++y) {
    const uint8_t* row = mask + static_cast<size_t>(y) * width;
    for (int32_t x = 2; x < width - 2;) {
      if (row[x] != 255) {
        ++x;
        continue;
      }
      const int32_t s = x;
      while (x < width - 2 && row[x] == 255) ++x;
      const int32_t e = x - 1;
      for (int32_t dy = -1; dy <= 1; ++dy) orSpan(y + dy, s - 2, e + 2);
      orSpan(y - 2, s - 1, e + 1);
      orSpan(y + 2, s - 1, e + 1);
    }
  }
}

void TKRExeDM::PaintFillHalo(const uint8_t* mask, int32_t width, int32_t height, uint8_t inkByte) {
  uint8_t* map = ink.ActiveInkMap;
  if (mask == nullptr || map == nullptr) return;
  uint8_t* changes = map + ink.InkBufferSize;
  const uint8_t paint = inkByte == 0 ? 0 : (inkByte | 0xC0);
  const size_t count = static_cast<size_t>(width) * height;
  for (size_t o = 0; o < count; ++o)
    if (mask[o] == 0x80 && map[o] < 192) {
      map[o] = paint;
      changes[o] = 1;
    }
}

uint32_t TKRExeDM::InkColorAt(int32_t x, int32_t y) const {
  const int32_t w = ink.InkWidth, h = ink.InkHeight;
  if (ink.ActiveInkMap == nullptr || x < 0 || y < 0 || x >= w || y >= h) return 0;
  const TImg* board = Board.get();
  uint32_t p = 0;
  if (board != nullptr && board->HasPixels() && board->width() > 0 && board->height() > 0)
    p = board->Row(BoardCoordinate(y, h, board->height()))[BoardCoordinate(x, w, board->width())];
  return InkOverPixel(ink.ActiveInkMap[static_cast<size_t>(y) * w + x], p);
}

bool TKRExeDM::IsSimilarColor(uint32_t a, uint32_t b) {
  const int32_t alphaA = static_cast<int32_t>(a >> 24), alphaB = static_cast<int32_t>(b >> 24);
  if (std::abs(alphaA - alphaB) >= 8) return false;
  const int32_t m = (alphaA + alphaB) / 2;
  for (int32_t shift : {0, 8, 16}) {
    const int32_t d = static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF);
    if (m * std::abs(d) >= 2040) return false;
  }
  return true;
}

}  // namespace quillory

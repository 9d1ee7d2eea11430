#include "render/Transitions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <tuple>

#include "board/Obj.h"
#include "board/Pages.h"
#include "core/Img.h"

namespace quillory {

namespace {

// Variants per family 1-4; a variant equal to the count means random within the family.
constexpr uint32_t kVariantCounts[5] = {0, 12, 8, 8, 4};
// Mode 5 draws its family from here: scrolls three times as often as blends.
constexpr uint32_t kFamilyPool[8] = {1, 1, 1, 2, 2, 3, 3, 4};

// A product with the progress, truncated toward zero.
inline int32_t Times(int32_t n, double x) { return static_cast<int32_t>(n * x); }

// Copies the `count` pixels of `src` at (x, y) onward into `dst`; pixels outside `src` are transparent.
// `dst` may overlap the row read.
void CopyFrom(uint32_t* dst, const TImg& src, int32_t x, int32_t y, int32_t count) {
  const TRect& p = src.placeRect();
  if (!src.HasPixels() || y < p.top || y >= p.bottom) {
    std::fill_n(dst, count, 0u);
    return;
  }
  const int64_t lead = std::clamp<int64_t>(int64_t{p.left} - x, 0, count);
  const int64_t end = std::clamp<int64_t>(int64_t{p.right} - x, lead, count);
  std::fill_n(dst, lead, 0u);
  std::memmove(dst + lead, src.Row(y - p.top) + (x + lead - p.left), static_cast<size_t>(end - lead) * 4);
  std::fill(dst + end, dst + count, 0u);
}

// Pixels [i0, i1) of row j of `img` from `src` at the same coordinates shifted by (ox, oy).
void PutSpan(TImg& img, int32_t j, int32_t i0, int32_t i1, const TImg& src, int32_t ox, int32_t oy) {
  if (i1 <= i0) return;
  const TRect& p = img.placeRect();
  CopyFrom(img.Row(j) + i0, src, p.left + i0 + ox, p.top + j + oy, i1 - i0);
}

void CopyPicture(TImg& img, const TImg& next) {
  for (int32_t j = 0; j < img.height(); ++j) PutSpan(img, j, 0, img.width(), next, 0, 0);
}

// The stored picture's size and where the image's first pixel lies in it: the families 2-4 work in the
// stored picture's columns c and rows r.
struct Frame {
  int32_t sw, sh;  // stored size
  int32_t c0, r0;  // stored column and row of the image's pixel (0, 0)

  explicit Frame(const TImg& img) {
    const TRect stored = img.storedRect().IsEmpty() ? img.placeRect() : img.storedRect();
    sw = stored.Width(), sh = stored.Height();
    c0 = img.placeRect().left - stored.left, r0 = img.placeRect().top - stored.top;
  }
};

// The picture `pic` shows, for reading at the image's placement `place` shifted by (ox, oy): a window
// with a stream is re-read there, so that content outside the window moves in; otherwise its own pixels.
const TImg& Shifted(const TImg& pic, const TRect& place, int32_t ox, int32_t oy,
                    std::unique_ptr<TImg>& hold) {
  if (pic.placeRect() == pic.storedRect() || !pic.source()) return pic;
  hold = TImg::CreateFromStreamRegion(pic.source(), pic.storedRect(),
                                      {place.left + ox, place.top + oy, place.right + ox, place.bottom + oy});
  return *hold;
}

// Scroll variants 0-3: the current picture moves out by d along one axis while the next one follows
// it in. The current picture's span is written first and rows are visited away from the move, so that an
// image shifted within its own rows never reads a pixel already written.
void Push(TImg& img, const TImg& next, uint32_t v, double x) {
  const Frame f(img);
  const bool across = v < 2;
  const int32_t size = across ? f.sw : f.sh, d = Times(size, x);
  // Offsets of the read position from the written one, for the current and next picture.
  const int32_t cur = v % 2 == 0 ? d : -d, nxt = v % 2 == 0 ? d - size : size - d;
  // The first written position (image coordinates) that shows the second picture of the axis.
  const int32_t split = (v % 2 == 0 ? size - d : d) - (across ? f.c0 : f.r0);
  const TRect& place = img.placeRect();
  std::unique_ptr<TImg> holdCur, holdNext;
  const TImg& c = across ? Shifted(img, place, cur, 0, holdCur) : Shifted(img, place, 0, cur, holdCur);
  const TImg& n = across ? Shifted(next, place, nxt, 0, holdNext) : Shifted(next, place, 0, nxt, holdNext);
  const int32_t w = img.width(), h = img.height();
  if (across) {
    const int32_t s = std::clamp(split, 0, w);
    for (int32_t j = 0; j < h; ++j) {
      if (v == 0) {
        PutSpan(img, j, 0, s, c, cur, 0);
        PutSpan(img, j, s, w, n, nxt, 0);
      } else {
        PutSpan(img, j, s, w, c, cur, 0);
        PutSpan(img, j, 0, s, n, nxt, 0);
      }
    }
    return;
  }
  const bool curFirst = v == 2;  // the current picture lies above the split
  for (int32_t k = 0; k < h; ++k) {
    const int32_t j = v == 2 ? k : h - 1 - k;
    if ((j < split) == curFirst)
      PutSpan(img, j, 0, w, c, 0, cur);
    else
      PutSpan(img, j, 0, w, n, 0, nxt);
  }
}

// Scroll variants 4-11: the current picture slides away over the unmoved next one. The next image is
// the work area and holds the result afterwards.
void Move(TImg& img, TImg& next, uint32_t v, double x) {
  const Frame f(img);
  const int32_t ax = Times(f.sw, x), ay = Times(f.sh, x);
  static constexpr int8_t kDirX[8] = {-1, 1, 0, 0, -1, 1, -1, 1};
  static constexpr int8_t kDirY[8] = {0, 0, -1, 1, 1, 1, -1, -1};
  const int32_t dx = kDirX[v] * ax, dy = kDirY[v] * ay;
  std::unique_ptr<TImg> hold;
  const TImg& cur = Shifted(img, next.placeRect(), -dx, -dy, hold);
  const TRect shown = Intersect(cur.placeRect(), cur.storedRect());
  const TRect& np = next.placeRect();
  const int32_t i0 = std::clamp(shown.left + dx - np.left, 0, next.width());
  const int32_t i1 = std::clamp(shown.right + dx - np.left, i0, next.width());
  for (int32_t j = 0; j < next.height(); ++j) {
    const int32_t y = np.top + j - dy;
    if (y >= shown.top && y < shown.bottom) PutSpan(next, j, i0, i1, cur, -dx, -dy);
  }
  CopyPicture(img, next);
}

// Reveals the next picture where `reveal(c, r)` holds. On each row the rule must change at most once
// left of the centre column, at it and right of it; each side is then split by a binary search, so a row
// costs a few tests and the copies.
template <class Reveal>
void RevealBySides(TImg& img, const TImg& next, const Reveal& reveal) {
  const Frame f(img);
  const int32_t w = img.width(), centre = std::clamp(f.sw / 2 - f.c0, 0, w);
  const int32_t bounds[4] = {0, centre, std::min(centre + 1, w), w};
  for (int32_t j = 0; j < img.height(); ++j) {
    const int32_t r = f.r0 + j;
    for (int32_t side = 0; side < 3; ++side) {
      const int32_t a = bounds[side], b = bounds[side + 1];
      if (a >= b) continue;
      const bool first = reveal(f.c0 + a, r), last = reveal(f.c0 + b - 1, r);
      int32_t lo = a + 1, hi = b - 1;  // the first column whose answer differs from `first`
      if (first == last) {
        lo = b;
      } else {
        while (lo < hi) {
          const int32_t mid = lo + (hi - lo) / 2;
          if (reveal(f.c0 + mid, r) != first)
            hi = mid;
          else
            lo = mid + 1;
        }
      }
      if (first) PutSpan(img, j, a, lo, next, 0, 0);
      if (last && first != last) PutSpan(img, j, lo, b, next, 0, 0);
    }
  }
}

void StraightWipe(TImg& img, const TImg& next, uint32_t v, double x) {
  const Frame f(img);
  const int32_t sw = f.sw, sh = f.sh, fx = Times(sw, x), fy = Times(sh, x);
  RevealBySides(img, next, [=](int32_t c, int32_t r) {
    switch (v) {
      case 0:
        return c > sw - fx;
      case 1:
        return c < fx;
      case 2:
        return r > sh - fy;
      case 3:
        return r < fy;
      case 4:
        return std::abs(c - sw / 2) < fx / 2;
      case 5:
        return std::abs(c - sw / 2) >= (sw - fx) / 2;
      case 6:
        return std::abs(r - sh / 2) < fy / 2;
      default:
        return std::abs(r - sh / 2) >= (sh - fy) / 2;
    }
  });
}

// The clock wipe's rule at `x`: the sector swept clockwise from twelve o'clock.
struct Clock {
  int32_t a;  // degrees swept
  int64_t t;  // slope threshold x 100000

  explicit Clock(double x) : a(Times(360, x)) {
    const double mu = std::numbers::pi / 2 - 2 * std::numbers::pi * x;
    const double sin = std::sin(mu), cos = std::cos(mu);
    // A vertical edge: a threshold beyond every pixel slope, on the side of the sine.
    constexpr int64_t kBeyond = int64_t{1} << 62;
    t = std::abs(cos) <= 0.00001 ? (sin > 0 ? kBeyond : -kBeyond) : static_cast<int64_t>(sin / cos * 100000);
  }
  bool Reveals(int64_t dx, int64_t dy) const {
    if (dx == 0) return dy > 0 ? a > 180 : a > 0;
    const int64_t s = dy * -100000 / dx;
    return dx > 0 ? (a >= 180 || s >= t) : (a > 180 && s >= t);
  }
};

void ShapeWipe(TImg& img, const TImg& next, uint32_t v, double x) {
  const Frame f(img);
  const int32_t sw = f.sw, sh = f.sh, fx = Times(sw, x), fy = Times(sh, x);
  // 1999396 = 1414^2: the ellipse reaches the corners at the end.
  const double grow = x * x * 1999396, shrink = (1 - x) * (1 - x) * 1999396;
  const Clock clockwise(x), counter(1 - x);
  RevealBySides(img, next, [&](int32_t c, int32_t r) {
    const int64_t dx = c - sw / 2, dy = r - sh / 2;
    const int64_t nx = dx * 2000 / sw, ny = dy * 2000 / sh;
    switch (v) {
      case 0:
        return std::abs(dx) > (sw - fx) / 2 || std::abs(dy) > (sh - fy) / 2;
      case 1:
        return std::abs(dx) < fx / 2 && std::abs(dy) < fy / 2;
      case 2:
        return static_cast<double>(nx * nx + ny * ny) > shrink;
      case 3:
        return static_cast<double>(nx * nx + ny * ny) < grow;
      case 4:
        return std::abs(dx) > (sw - fx) / 2 && std::abs(dy) > (sh - fy) / 2;
      case 5:
        return std::abs(dx) < fx / 2 || std::abs(dy) < fy / 2;
      case 6:
        return clockwise.Reveals(dx, dy);
      default:
        return !counter.Reveals(dx, dy);
    }
  });
}

// Each pixel weighted by its alpha; where both are invisible, the colours are mixed by o alone.
inline uint32_t MixPixel(uint32_t b, uint32_t n, uint32_t o) {
  const uint32_t fw = (n >> 24) * o, gw = (b >> 24) * (256 - o), s = fw + gw;
  uint32_t out = (s / 256) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t bc = (b >> shift) & 0xFF, nc = (n >> shift) & 0xFF;
    out |= (s == 0 ? (o * nc + (256 - o) * bc) / 256 : (gw * bc + fw * nc) / s) << shift;
  }
  return out;
}

// `next` itself when it lies exactly on the image's placement, else a copy of it there (no pixels when
// memory ran out).
const TImg& Aligned(const TImg& img, const TImg& next, std::unique_ptr<TImg>& hold) {
  if (next.placeRect() == img.placeRect() && next.HasPixels()) return next;
  const TRect& p = img.placeRect();
  hold = TImg::CreateInRect(p.left, p.top, p.right, p.bottom);
  if (hold->HasPixels()) CopyPicture(*hold, next);
  return *hold;
}

// Eight pixels, and their bytes widened for products.
using Pixels8 = uint32_t __attribute__((vector_size(32)));
using Bytes32 = uint8_t __attribute__((vector_size(32)));
using Words32 = uint16_t __attribute__((vector_size(64)));

// Where both pixels are opaque the weights of the rule cancel to o / 256 for every byte, the alpha
// staying 255; the rule is decided per eight pixels so that the row is read once. The loop is compiled
// for AVX2 as well and chosen at load time.
[[gnu::target_clones("avx2", "default")]] void BlendRow(uint32_t* row, const uint32_t* nrow, int32_t w,
                                                        uint32_t o) {
  const auto wb = static_cast<uint16_t>(256 - o), wn = static_cast<uint16_t>(o);
  int32_t i = 0;
  for (; i + 8 <= w; i += 8) {
    Pixels8 b, n;
    std::memcpy(&b, row + i, sizeof b);
    std::memcpy(&n, nrow + i, sizeof n);
    const Pixels8 seeThrough = ~(b & n) & 0xFF000000u;
    uint64_t lanes[4];
    std::memcpy(lanes, &seeThrough, sizeof lanes);
    if ((lanes[0] | lanes[1] | lanes[2] | lanes[3]) != 0) {
      for (int32_t k = i; k < i + 8; ++k) row[k] = MixPixel(row[k], nrow[k], o);
      continue;
    }
    Bytes32 bb, nb;
    std::memcpy(&bb, row + i, sizeof bb);
    std::memcpy(&nb, nrow + i, sizeof nb);
    const Words32 mixed =
        (__builtin_convertvector(bb, Words32) * wb + __builtin_convertvector(nb, Words32) * wn) >> 8;
    const Bytes32 out = __builtin_convertvector(mixed, Bytes32);
    std::memcpy(row + i, &out, sizeof out);
  }
  for (; i < w; ++i) row[i] = MixPixel(row[i], nrow[i], o);
}

[[gnu::target_clones("avx2", "default")]] void SelectRow(uint32_t* row, const uint32_t* nrow,
                                                         const uint32_t* mask, int32_t w) {
  for (int32_t i = 0; i < w; ++i) row[i] = (row[i] & ~mask[i]) | (nrow[i] & mask[i]);
}

void Blend(TImg& img, const TImg& next, double x) {
  std::unique_ptr<TImg> hold;
  const TImg& n = Aligned(img, next, hold);
  if (!n.HasPixels()) return;
  const auto o = static_cast<uint32_t>(Times(256, x));
  for (int32_t j = 0; j < img.height(); ++j) BlendRow(img.Row(j), n.Row(j), img.width(), o);
}

// The fixed pseudo-random cell sequence in 32-bit wrap-around, shifted arithmetically.
inline uint32_t MosaicHash(uint32_t n, uint32_t p, uint32_t q, uint32_t r) {
  const uint32_t v = n * n * (p * n + q) + r * n;
  return static_cast<uint32_t>(static_cast<int32_t>(v) >> 12);
}

// a mod d for 32-bit numbers by two multiplications (exact for every a and d >= 1): the cell choice is
// mostly modulos.
class FastMod {
 public:
  explicit FastMod(uint32_t d) : m_(~uint64_t{0} / d + 1), d_(d) {}
  uint32_t operator()(uint32_t a) const {
    return static_cast<uint32_t>((static_cast<unsigned __int128>(m_ * a) * d_) >> 64);
  }

 private:
  uint64_t m_;
  uint32_t d_;
};

// Eight mask pixels from the marks of the cells under their two halves (cells are at least four wide).
constexpr uint32_t kOn = 0xFFFFFFFF;
alignas(32) constexpr uint32_t kHalfMasks[4][8] = {{0, 0, 0, 0, 0, 0, 0, 0},
                                                   {kOn, kOn, kOn, kOn, 0, 0, 0, 0},
                                                   {0, 0, 0, 0, kOn, kOn, kOn, kOn},
                                                   {kOn, kOn, kOn, kOn, kOn, kOn, kOn, kOn}};

void Mosaic(TImg& img, const TImg& next, uint32_t v, double x) {
  std::unique_ptr<TImg> hold;
  const TImg& n = Aligned(img, next, hold);
  const Frame f(img);
  const int32_t shift = static_cast<int32_t>(v) + 1, k = 1 << shift;  // 4, 8 or 16
  const uint32_t cols = static_cast<uint32_t>(f.sw / k + 1), rows = static_cast<uint32_t>(f.sh / k + 1);
  const uint64_t cells = uint64_t{cols} * rows;
  // Image columns [i0, i1) lie on the stored picture; the mask covers their stored columns in whole groups
  // of eight, from stored column `first` on.
  const int32_t i0 = std::clamp(-f.c0, 0, img.width()), i1 = std::clamp(f.sw - f.c0, i0, img.width());
  if (i0 == i1) return;
  const uint32_t first = static_cast<uint32_t>(f.c0 + i0) / 8 * 8;
  const auto groups = (static_cast<uint32_t>(f.c0 + i1) - first + 7) / 8;
  std::unique_ptr<uint8_t[]> marks(new (std::nothrow) uint8_t[cells]());
  std::unique_ptr<uint32_t[]> mask(new (std::nothrow) uint32_t[size_t{groups} * 8]);
  if (!marks || !mask || !n.HasPixels()) return;
  uint32_t t = 12345;
  const FastMod modCols(cols), modRows(rows);
  const auto candidate = [&] {
    const uint64_t cell =
        modCols(MosaicHash(t, 9, 5, 15)) + uint64_t{modRows(MosaicHash(t + 1, 11, 7, 17))} * cols;
    t += 2;
    return cell;
  };
  const auto count = static_cast<uint64_t>(static_cast<double>(cells) * x);
  for (uint64_t m = 0; m < count; ++m) {
    uint64_t cell = candidate();
    for (int tries = 0; marks[cell] && tries < 10; ++tries) cell = candidate();
    marks[cell] = 1;
  }
  // Per row of cells, a mask of the revealed columns selects between the pictures.
  int32_t maskRow = -1;
  for (int32_t j = 0; j < img.height(); ++j) {
    const int32_t r = f.r0 + j;
    if (r < 0 || r >= f.sh) continue;
    if (r >> shift != maskRow) {
      maskRow = r >> shift;
      const uint8_t* line = marks.get() + uint64_t(maskRow) * cols;
      const uint32_t last = cols - 1;
      for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t c = first + g * 8;
        const uint32_t halves = line[c >> shift] | line[std::min((c + 4) >> shift, last)] << 1;
        std::memcpy(mask.get() + size_t{g} * 8, kHalfMasks[halves], sizeof kHalfMasks[0]);
      }
    }
    SelectRow(img.Row(j) + i0, n.Row(j) + i0, mask.get() + (f.c0 + i0 - first), i1 - i0);
  }
}

}  // namespace

std::pair<uint32_t, uint32_t> TAnimEffectDM::Choose(uint32_t m, double progress, uint32_t& word) {
  const auto g = static_cast<uint32_t>(progress * 100);
  uint32_t variant = word & 0xFF, family = (word >> 8) & 0xFF, h = (word >> 16) & 0xFF, l = word >> 24;
  // The choice holds while the progress keeps moving one way.
  if (family != 0 && ((h <= l && l <= g) || (g <= l && l <= h))) {
    if (l != g) h = l, l = g;
  } else {
    family = m == 5 ? kFamilyPool[random_.Next() % 8] : m;
    variant = random_.Next() % kVariantCounts[family];
    h = l = g;
  }
  word = variant | family << 8 | h << 16 | l << 24;
  return {family, variant};
}

void TAnimEffectDM::DrawTransition(TImg& image, TImg* next, uint32_t effectWord, double progress,
                                   TObj* part) {
  uint32_t m = EffectKind(effectWord), v = EffectParam(effectWord);
  if (m == 0 || m > 5 || !(progress > 1e-10) || !image.HasPixels()) return;
  if (progress >= 0.999) {
    if (part && part->PageCount() == 1 && m != 1)
      image.Fill(0);
    else if (next)
      CopyPicture(image, *next);
    return;
  }
  if (m == 5 || v >= kVariantCounts[m]) {
    uint32_t word = part ? static_cast<uint32_t>(part->TransitionChoice) : choiceWord_;
    std::tie(m, v) = Choose(m, progress, word);
    if (part)
      part->TransitionChoice = static_cast<int32_t>(word);
    else
      choiceWord_ = word;
  }
  if (m < 1 || m > 4 || v >= kVariantCounts[m]) return;
  std::unique_ptr<TImg> copy;
  if (!next) {
    copy = TImg::CreateCopy(image);
    if (!copy->HasPixels()) return;
    next = copy.get();
  }
  switch (m) {
    case 1:
      if (v < 4)
        Push(image, *next, v, progress);
      else
        Move(image, *next, v - 4, progress);
      break;
    case 2:
      StraightWipe(image, *next, v, progress);
      break;
    case 3:
      ShapeWipe(image, *next, v, progress);
      break;
    default:
      if (v == 0)
        Blend(image, *next, progress);
      else
        Mosaic(image, *next, v, progress);
  }
}

const std::vector<std::string>* TAnimEffectDM::GetVariantNames(int32_t family) {
  static const std::vector<std::string> kNames[4] = {
      {"0:右から左", "1:左から右", "2:下から上", "3:上から下", "4:左へ移動", "5:右へ移動", "6:上へ移動",
       "7:下へ移動", "8:左下へ移動", "9:右下へ移動", "10:左上へ移動", "11:右上へ移動", "12:ランダム"},
      {"0:右から左", "1:左から右", "2:下から上", "3:上から下", "4:中央から左右", "5:左右から中央",
       "6:中央から上下", "7:上下から中央", "8:ランダム"},
      {"0:四角(外側から）", "1:四角(内側から）", "2:円(外側から）", "3:円(内側から）", "4:十字(外側から）",
       "5:十字(内側から）", "6:時計(時計周り）", "7:時計(反時計周り）", "8:ランダム"},
      {"0:合成（平均）", "1:モザイク（小）", "2:モザイク（中）", "3:モザイク（大）", "4:ランダム"},
  };
  return family >= 0 && family < 4 ? &kNames[family] : nullptr;
}

TAnimEffectDM& AnimEffectDM() {
  static TAnimEffectDM module(std::random_device{}());
  return module;
}

}  // namespace quillory

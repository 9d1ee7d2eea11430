// Background removal: a key colour unmixed into transparency, and the background that surrounds the
// subject cleared with a softened edge.
//
// The outer-background pass works on a byte map of the picture, one byte per pixel in rows, with a margin
// of two rows and two bytes before and after it. Its neighbour passes step by index (up to two pixels
// away, diagonals one): at the left and right edges a step lands on the next or previous row, above and
// below it lands in the margins, which start empty and are read and written like the rest of the map.
// The flood fills alone keep to the picture's rows and columns.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/Img.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr int32_t kSolidAlpha = 64;       // from here on a pixel belongs to the subject
constexpr int32_t kBackgroundReach = 25;  // largest channel difference still taken as background
constexpr int32_t kClearedFrom = 6;       // marked pixels around a pixel that clear it
constexpr uint8_t kFlooded = 0x10;
constexpr uint8_t kOuter = 0x80;
constexpr size_t kBins = 64 * 64 * 64;

inline int32_t AlphaBits(uint32_t p) { return static_cast<int32_t>(p >> 24); }
inline int32_t Red(uint32_t p) { return static_cast<int32_t>((p >> 16) & 0xFF); }
inline int32_t Green(uint32_t p) { return static_cast<int32_t>((p >> 8) & 0xFF); }
inline int32_t Blue(uint32_t p) { return static_cast<int32_t>(p & 0xFF); }

// The colour bin of a pixel: the top six bits of red, green and blue.
inline size_t Bin(uint32_t p) {
  return size_t(Red(p) / 4) * 4096 + size_t(Green(p) / 4) * 64 + size_t(Blue(p) / 4);
}

// One byte per pixel, row-major, between two margins of two rows and two bytes, all starting at 0.
class WorkMap {
 public:
  WorkMap(int32_t w, int32_t h)
      : w_(w),
        h_(h),
        margin_(2 * size_t(w) + 2),
        total_(size_t(w) * size_t(h) + 2 * margin_),
        bytes_(new (std::nothrow) uint8_t[total_]()) {}

  bool ok() const { return bytes_ != nullptr; }
  int32_t width() const { return w_; }
  int32_t height() const { return h_; }
  ptrdiff_t stride() const { return static_cast<ptrdiff_t>(w_); }
  size_t total() const { return total_; }
  size_t Index(int32_t x, int32_t y) const { return margin_ + size_t(y) * size_t(w_) + size_t(x); }
  uint8_t& operator[](size_t i) { return bytes_[i]; }
  uint8_t* Row(int32_t y) { return bytes_.get() + Index(0, y); }
  // Calls visit(map index, pixel index) for every pixel of the picture in row-major order.
  template <class Visit>
  void ForPixels(Visit&& visit) const {
    for (size_t k = 0, n = size_t(w_) * size_t(h_); k < n; ++k) visit(margin_ + k, k);
  }

 private:
  int32_t w_, h_;
  size_t margin_, total_;
  std::unique_ptr<uint8_t[]> bytes_;
};

// Marks with kFlooded the 4-connected area of zero bytes around (x, y), whose byte is 0, row run by row
// run from an explicit stack of seeds; never leaves the picture. False when the stack could not grow
// (the map is then partly marked).
bool MarkOutside(WorkMap& map, int32_t x, int32_t y) {
  std::vector<std::pair<int32_t, int32_t>> seeds;
  try {
    seeds.emplace_back(x, y);
    while (!seeds.empty()) {
      const auto [sx, sy] = seeds.back();
      seeds.pop_back();
      uint8_t* row = map.Row(sy);
      if (row[sx] != 0) continue;  // reached through another run since it was pushed
      int32_t left = sx, right = sx;
      while (left > 0 && row[left - 1] == 0) --left;
      while (right + 1 < map.width() && row[right + 1] == 0) ++right;
      std::fill(row + left, row + right + 1, kFlooded);
      for (const int32_t ny : {sy - 1, sy + 1}) {
        if (ny < 0 || ny >= map.height()) continue;
        const uint8_t* next = map.Row(ny);
        for (int32_t cx = left; cx <= right; ++cx)
          if (next[cx] == 0 && (cx == left || next[cx - 1] != 0)) seeds.emplace_back(cx, ny);
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Floods every zero byte connected to the picture's border: the top and bottom pixel of each column,
// then the left and right pixel of each row. False when memory ran out.
bool FloodFromBorder(WorkMap& map) {
  const int32_t w = map.width(), h = map.height();
  for (int32_t x = 0; x < w; ++x)
    for (const int32_t y : {0, h - 1})
      if (map.Row(y)[x] == 0 && !MarkOutside(map, x, y)) return false;
  for (int32_t y = 0; y < h; ++y)
    for (const int32_t x : {0, w - 1})
      if (map.Row(y)[x] == 0 && !MarkOutside(map, x, y)) return false;
  return true;
}

// The 3 x 3 neighbourhood of a map byte.
template <class Apply>
void ForNeighbourhood(WorkMap& map, size_t i, Apply&& apply) {
  const ptrdiff_t s = map.stride();
  for (const ptrdiff_t dy : {-s, ptrdiff_t{0}, s})
    for (const ptrdiff_t dx : {-1, 0, 1}) apply(map[i + dy + dx]);
}

// The reference colour of the background: the fullest bin of the subject's rim (pixels two steps from
// the grown outer region, weighted by alpha), or of the border lines when there is no such rim.
uint32_t ReferenceColour(const TImg& img, WorkMap& map, uint32_t* bins) {
  const int32_t w = img.width(), h = img.height();
  const uint32_t* pixels = img.pixels();
  const ptrdiff_t two = 2, twoRows = 2 * map.stride();
  bool rim = false;
  map.ForPixels([&](size_t i, size_t k) {
    const uint32_t p = pixels[k];
    if (map[i] != 0 || AlphaBits(p) < kSolidAlpha) return;
    if (map[i + two] || map[i + twoRows] || map[i - two] || map[i - twoRows]) {
      bins[Bin(p)] += static_cast<uint32_t>(AlphaBits(p) / 64);
      rim = true;
    }
  });
  if (!rim) {
    for (int32_t x = 0; x < w; ++x) ++bins[Bin(img.Row(0)[x])], ++bins[Bin(img.Row(h - 1)[x])];
    for (int32_t y = 0; y < h; ++y) ++bins[Bin(img.Row(y)[0])], ++bins[Bin(img.Row(y)[w - 1])];
  }
  const auto fullest = static_cast<uint32_t>(std::max_element(bins, bins + kBins) - bins);
  return (fullest / 4096 * 4) << 16 | (fullest / 64 % 64 * 4) << 8 | (fullest % 64 * 4);
}

// Leaves in each pixel's map byte the number (0-9) of pixels in its 3 x 3 neighbourhood that belong to
// the background reached from the border. False when memory ran out.
bool CountOuterBackground(const TImg& img, WorkMap& map) {
  const uint32_t* pixels = img.pixels();
  // The subject, and the transparent area around it grown by one pixel.
  map.ForPixels([&](size_t i, size_t k) { map[i] = AlphaBits(pixels[k]) >= kSolidAlpha; });
  if (!FloodFromBorder(map)) return false;
  for (size_t i = 0; i < map.total(); ++i) map[i] &= 0xF0;
  map.ForPixels([&](size_t i, size_t) {
    if (map[i] & kFlooded) ForNeighbourhood(map, i, [](uint8_t& b) { b |= 1; });
  });
  for (size_t i = 0; i < map.total(); ++i) map[i] &= 1;

  std::unique_ptr<uint32_t[]> bins(new (std::nothrow) uint32_t[kBins]());
  if (!bins) return false;
  const uint32_t ref = ReferenceColour(img, map, bins.get());
  bins.reset();

  // Transparent pixels and those of the reference colour are passable; a reference-coloured pixel also
  // opens the gap of one pixel between it and a passable pixel two steps away.
  const ptrdiff_t s = map.stride();
  map.ForPixels([&](size_t i, size_t k) {
    const uint32_t p = pixels[k];
    if (AlphaBits(p) < kSolidAlpha) {
      map[i] = 1;
    } else if (std::abs(Red(p) - Red(ref)) <= kBackgroundReach &&
               std::abs(Green(p) - Green(ref)) <= kBackgroundReach &&
               std::abs(Blue(p) - Blue(ref)) <= kBackgroundReach) {
      map[i] = 2;
      for (const ptrdiff_t step : {ptrdiff_t{-1}, ptrdiff_t{1}, -s, s})
        if (map[i + 2 * step] == 1) map[i + step] = 2;
    }
  });
  map.ForPixels([&](size_t i, size_t) { map[i] = map[i] == 0; });
  if (!FloodFromBorder(map)) return false;
  map.ForPixels([&](size_t i, size_t) { map[i] = map[i] == kFlooded ? kOuter : 0; });
  map.ForPixels([&](size_t i, size_t) {
    if (map[i] & kOuter) ForNeighbourhood(map, i, [](uint8_t& b) { ++b; });
  });
  map.ForPixels([&](size_t i, size_t) { map[i] &= 0x7F; });
  return true;
}

}  // namespace

void TImg::MakeBackgroundTransparent(int32_t flags, uint32_t keyColour) {
  if (flags & 2) RemoveOuterBackground();
  if (flags & 1) ColorToAlpha(keyColour);
}

void TImg::ColorToAlpha(uint32_t keyColour) {
  if (!HasPixels() || ModeFlags().player) return;
  const int32_t key[3] = {Red(keyColour), Green(keyColour), Blue(keyColour)};
  uint32_t* p = pixels();
  for (size_t k = 0, n = size_t(width_) * size_t(height_); k < n; ++k) {
    const int32_t alpha = AlphaBits(p[k]);
    const int32_t channel[3] = {Red(p[k]), Green(p[k]), Blue(p[k])};
    // How far the pixel, flattened over the key, stands from it.
    int32_t d = 0;
    for (int c = 0; c < 3; ++c) {
      const int32_t flat = alpha < 255 ? (alpha * channel[c] + (255 - alpha) * key[c]) / 255 : channel[c];
      d = std::max(d, std::abs(flat - key[c]));
    }
    int32_t a = alpha * d / 255;
    if (a < 4) a = 0;
    // Doubling the alpha must not make a translucent pixel more opaque than it was.
    a = std::min({2 * a, 255, alpha});
    if (a == 0) {
      p[k] = keyColour & 0xFFFFFFu;
      continue;
    }
    uint32_t out = uint32_t(a) << 24;
    for (int c = 0; c < 3; ++c)
      out |= uint32_t(std::clamp(key[c] + (channel[c] - key[c]) * 255 / a, 0, 255)) << (16 - 8 * c);
    p[k] = out;
  }
}

void TImg::RemoveOuterBackground() {
  if (!HasPixels() || ModeFlags().player) return;
  WorkMap map(width_, height_);
  if (!map.ok() || !CountOuterBackground(*this, map)) return;
  uint32_t* p = pixels();
  map.ForPixels([&](size_t i, size_t k) {
    const int32_t around = map[i];
    if (around >= kClearedFrom)
      p[k] = 0;
    else
      p[k] = uint32_t(AlphaBits(p[k]) * (5 - around) / 5) << 24 | (p[k] & 0xFFFFFFu);
  });
}

}  // namespace quillory

// The ink of the current page and the tools' outline in the composed view: read 1:1 when the ink map
// matches the window, else resampled in fixed point (32768 per ink pixel, 256 steps per weight).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Img.h"
#include "render/Ink.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr int64_t kOne = 32768;
// Ink bytes looked at at once for a stretch without ink.
constexpr int64_t kChunk = 32;

uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Whether kChunk bytes from `p` hold no ink.
bool EmptyChunk(const uint8_t* p) { return (Load8(p) | Load8(p + 8) | Load8(p + 16) | Load8(p + 24)) == 0; }

// Where one window column or row reads the ink map: ink index `index`, and while `pair` also the next
// index, weighed frac / 256 against (256 - frac) / 256.
struct Tap {
  int64_t index;
  int32_t frac;
  bool pair;
};

// Window index i at `step`. Where the window shows more than one ink pixel per window pixel, the window
// pixel's centre is sampled between its ink pixels, so that at twice the size each window pixel weighs
// its 2 x 2 block alike; otherwise the nearest ink pixel at its left or top edge is taken.
Tap TapAt(int64_t i, int64_t step, int64_t offset, int64_t size) {
  if (step <= kOne) return {i * step / kOne + offset, 0, false};
  const int64_t u = i * step + (step - kOne) / 2;
  const int64_t index = u / kOne + offset;
  const bool pair = index < size - 1;
  return {index, pair ? static_cast<int32_t>((u / 128) & 255) : 0, pair};
}

// The samples of one window pixel, each weighed by its alpha level times its position weight.
struct Mix {
  int32_t weight = 0;
  int32_t r = 0, g = 0, b = 0;  // weighted 2-bit channel values

  void Add(uint8_t d, int32_t positionWeight) {
    const int32_t w = (d >> 6) * positionWeight;
    weight += w;
    r += w * (d & 3);
    g += w * ((d >> 2) & 3);
    b += w * ((d >> 4) & 3);
  }
};

// The mix over one pixel: alpha (weight + 384) / 768 on a scale of 256 (nothing at 0), the weighed mean
// colour; opaque from 255 on, else taken as it is over a clear pixel and blended over a visible one.
void BlendMix(uint32_t& p, const Mix& m) {
  const uint32_t a = static_cast<uint32_t>(m.weight + 384) / 768;
  if (a == 0) return;
  const auto channel = [&m](int32_t sum) { return static_cast<uint32_t>(85 * sum / m.weight); };
  const uint32_t r = channel(m.r), g = channel(m.g), b = channel(m.b);
  const uint32_t old = p >> 24;
  if (a >= 255) {
    p = 0xFF000000u | r << 16 | g << 8 | b;
  } else if (old == 0) {
    p = a << 24 | r << 16 | g << 8 | b;
  } else {
    const auto mix = [&](int shift, uint32_t ink) {
      return ((((p >> shift) & 0xFF) * (256 - a) + ink * a) >> 8) << shift;
    };
    p = std::max(a, old) << 24 | mix(16, r) | mix(8, g) | mix(0, b);
  }
}

}  // namespace

TKRExeDM::InkSampling TKRExeDM::GetInkSampling() const {
  InkSampling s;
  if (BoardWidth <= 0 || BoardHeight <= 0) return s;
  const auto step = [](int64_t inkSide, int64_t viewSide, int64_t boardSide) {
    const double v = std::floor(static_cast<double>(inkSide) * kOne * static_cast<double>(viewSide) /
                                    (static_cast<double>(boardSide) * static_cast<double>(boardSide)) +
                                0.5);
    return static_cast<int64_t>(std::clamp(v, 0.0, 0x1p40));
  };
  s.stepX = step(ink.InkWidth, ViewRect.Width(), BoardWidth);
  s.stepY = step(ink.InkHeight, ViewRect.Height(), BoardHeight);
  s.offsetX = int64_t{ViewRect.left} * ink.InkWidth / BoardWidth;
  s.offsetY = int64_t{ViewRect.top} * ink.InkHeight / BoardHeight;
  s.scaled = ink.InkWidth != BoardWidth || ink.InkHeight != BoardHeight || ViewRect.Width() != BoardWidth ||
             ViewRect.Height() != BoardHeight;
  return s;
}

void TKRExeDM::ComposeInk(TImg& out, const InkSampling& s) const {
  const uint8_t* map = ink.ActiveInkMap;
  const int64_t W = ink.InkWidth, H = ink.InkHeight;
  const TRect& r = out.placeRect();
  if (!s.scaled) {
    const TRect area = Intersect(r, {0, 0, ink.InkWidth, ink.InkHeight});
    for (int32_t y = area.top; y < area.bottom; ++y)
      ComposeInkSpan(map + y * W + area.left, out.Row(y - r.top) + (area.left - r.left),
                     static_cast<size_t>(area.Width()));
    return;
  }
  // The columns' taps from window column x0 on, up to the first that reads past the map.
  std::vector<Tap> cols;
  int32_t x0 = r.left;
  for (int32_t x = r.left; x < r.right; ++x) {
    const Tap t = TapAt(x, s.stepX, s.offsetX, W);
    if (t.index >= W) break;
    if (t.index < 0) x0 = x + 1;
    else cols.push_back(t);
  }
  if (cols.empty()) return;
  const size_t n = cols.size();
  // firstFrom[k]: the first tap whose highest ink column is at least cols[0].index + k, so that a stretch
  // without ink is passed over at once.
  const int64_t base = cols[0].index;
  std::vector<size_t> firstFrom(static_cast<size_t>(cols[n - 1].index - base + kChunk + 2));
  for (size_t k = 0, i = 0; k < firstFrom.size(); ++k) {
    while (i < n && cols[i].index + cols[i].pair < base + static_cast<int64_t>(k)) ++i;
    firstFrom[k] = i;
  }
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const Tap row = TapAt(y, s.stepY, s.offsetY, H);
    if (row.index >= H) break;
    if (row.index < 0) continue;
    const int32_t fy = row.frac;
    const uint8_t* r0 = map + row.index * W;
    const uint8_t* r1 = fy > 0 ? r0 + W : r0;
    uint32_t* pixels = out.Row(y - r.top) + (x0 - r.left);
    for (size_t i = 0; i < n;) {
      const int64_t c = cols[i].index;
      if (c + kChunk <= W && EmptyChunk(r0 + c) && EmptyChunk(r1 + c)) {
        const int64_t k = c + kChunk - base;
        i = std::max(i + 1, k < static_cast<int64_t>(firstFrom.size()) ? firstFrom[static_cast<size_t>(k)] : n);
        continue;
      }
      const int32_t fx = cols[i].frac;
      Mix m;
      m.Add(r0[c], (256 - fx) * (256 - fy));
      if (fx > 0) m.Add(r0[c + 1], fx * (256 - fy));
      if (fy > 0) {
        m.Add(r1[c], (256 - fx) * fy);
        if (fx > 0) m.Add(r1[c + 1], fx * fy);
      }
      BlendMix(pixels[i], m);
      ++i;
    }
  }
}

void TKRExeDM::ComposeToolOutline(TImg& out, const InkSampling& s) const {
  const uint8_t* mask = ink.CutMask.get();
  if (mask == nullptr) return;
  const int64_t W = ink.InkWidth, H = ink.InkHeight;
  const TRect& r = out.placeRect();
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const int64_t row = y * s.stepY / kOne + s.offsetY;
    if (row >= H) break;
    if (row < 0) continue;
    uint32_t* pixels = out.Row(y - r.top) - r.left;
    for (int32_t x = r.left; x < r.right; ++x) {
      const int64_t col = x * s.stepX / kOne + s.offsetX;
      if (col >= W) break;
      if (col < 0) continue;
      const uint8_t d = mask[row * W + col];
      if (d < 64) continue;
      // The outline stays solid over anything visible.
      const bool visible = pixels[x] > 0x00FFFFFFu;
      ComposeInkPixel(pixels[x], d);
      if (visible) pixels[x] |= 0xFF000000u;
    }
  }
}

}  // namespace quillory

// Compositing of one image onto another: the straight-alpha over operation, tiling, the centred stamp,
// the affine draw and the text coverage masks. Pixel arithmetic is integer throughout.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/Img.h"

namespace quillory {

namespace {

inline int32_t Ch(uint32_t p, int shift) { return static_cast<int32_t>((p >> shift) & 0xFF); }

inline uint32_t Pack(int32_t a, int32_t r, int32_t g, int32_t b) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The over rule for an effective alpha `a` in 1..254 (0 and 255 are handled by the callers); `bias` is
// added to each weighted channel sum before the division by 255.
inline uint32_t Blend(uint32_t d, uint32_t s, int32_t a, int32_t bias) {
  const int32_t ad = static_cast<int32_t>(d >> 24);
  if (ad == 255) {
    const int32_t na = 255 - a;
    return Pack(255, (a * Ch(s, 16) + na * Ch(d, 16) + bias) / 255,
                (a * Ch(s, 8) + na * Ch(d, 8) + bias) / 255, (a * Ch(s, 0) + na * Ch(d, 0) + bias) / 255);
  }
  if (ad == 0) return (s & 0xFFFFFF) | uint32_t(a) << 24;
  const int32_t outA = 255 - (255 - a) * (255 - ad) / 255;
  const int32_t w = a * 255 / outA, nw = 255 - w;
  return Pack(outA, (w * Ch(s, 16) + nw * Ch(d, 16) + bias) / 255,
              (w * Ch(s, 8) + nw * Ch(d, 8) + bias) / 255, (w * Ch(s, 0) + nw * Ch(d, 0) + bias) / 255);
}

// One row of the over operation at `opacity` (1..255).
void OverRow(uint32_t* dst, const uint32_t* src, int32_t n, int32_t opacity) {
  if (opacity == 255) {
    int32_t i = 0;
    while (i < n) {
      // Opaque runs are copied whole: the common case of pictures without transparency.
      int32_t j = i;
      while (j < n && (src[j] >> 24) == 255) ++j;
      if (j > i) {
        std::memcpy(dst + i, src + i, static_cast<size_t>(j - i) * 4);
        i = j;
        continue;
      }
      const int32_t a = static_cast<int32_t>(src[i] >> 24);
      if (a != 0) dst[i] = Blend(dst[i], src[i], a, 127);
      ++i;
    }
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t a = (opacity * static_cast<int32_t>(src[i] >> 24) + 128) / 255;
    if (a == 0) continue;
    dst[i] = a == 255 ? src[i] : Blend(dst[i], src[i], a, 127);
  }
}

// The composite of the affine draw: effective alpha `c`, `bias` 127 (bilinear) or 0 (nearest).
inline void AffinePut(uint32_t& d, uint32_t p, int32_t c, int32_t bias) {
  if (c == 0) return;
  d = c == 255 ? p : Blend(d, p, c, bias);
}

// The class library's colour value (0x00BBGGRR, or a system colour 0xFF0000nn) as 0x00RRGGBB. The
// system colours are those of a light desktop theme.
uint32_t MaskColourToRgb(uint32_t colour) {
  if ((colour >> 24) == 0xFF) {
    // Window text, button text and the like are black; everything else of the theme is white.
    static constexpr uint32_t kSystem[] = {
        0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
        0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
        0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
        0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x0078D7, 0xF0F0F0};
    const uint32_t index = colour & 0xFFFFFF;
    return index < std::size(kSystem) ? kSystem[index] : 0;
  }
  return (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

}  // namespace

void TImg::DrawTo(TImg& dest, const TRect& rect, int32_t opacity) const {
  if (!HasPixels() || !dest.HasPixels() || opacity <= 0) return;
  opacity = std::min(opacity, 255);
  int32_t dx = rect.left - dest.placeRect_.left, dy = rect.top - dest.placeRect_.top;
  int32_t w = rect.Width(), h = rect.Height(), sx = 0, sy = 0;
  if (dx < 0) w += dx, sx = -dx, dx = 0;
  if (dy < 0) h += dy, sy = -dy, dy = 0;
  if (dx + w > dest.width_) w = dest.width_ - dx;
  if (dy + h > dest.height_) h = dest.height_ - dy;
  // A rect larger than the source must not read past the source's store.
  w = std::min(w, width_ - sx);
  h = std::min(h, height_ - sy);
  if (w <= 0 || h <= 0) return;
  for (int32_t i = 0; i < h; ++i) OverRow(dest.Row(dy + i) + dx, Row(sy + i) + sx, w, opacity);
}

void TImg::TileTo(TImg& dest, const TRect& rect) const {
  if (!HasPixels() || !dest.HasPixels()) return;
  const TRect r = Intersect(rect, dest.placeRect_);  // the rect lies inside; this only guards the store
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint32_t* src = Row((y - rect.top) % height_);
    uint32_t* dst = dest.Row(y - dest.placeRect_.top) - dest.placeRect_.left;
    for (int32_t x = r.left; x < r.right;) {
      const int32_t j = (x - rect.left) % width_;
      const int32_t n = std::min(r.right - x, width_ - j);
      OverRow(dst + x, src + j, n, 255);
      x += n;
    }
  }
}

void TImg::DrawPartTo(TImg& dest, const TRect& rect, int32_t opacity, int32_t offset) const {
  if (!HasPixels() || !dest.HasPixels() || opacity <= 0 || rect.IsEmpty()) return;
  opacity = std::min(opacity, 255);
  const TRect r = Intersect(rect, dest.placeRect_);  // guards the destination's store
  const int64_t last = int64_t{offset} + int64_t{rect.Height() - 1} * width_ + rect.Width();
  if (r.IsEmpty() || offset < 0 || last > int64_t{width_} * height_) return;  // the block lies in the source
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint32_t* src = pixels() + offset + int64_t{y - rect.top} * width_ + (r.left - rect.left);
    OverRow(dest.Row(y - dest.placeRect_.top) + (r.left - dest.placeRect_.left), src, r.Width(), opacity);
  }
}

uint32_t StampOver(uint32_t d, uint32_t s) {
  const int32_t as = static_cast<int32_t>(s >> 24);
  const int32_t ad = static_cast<int32_t>(d >> 24);
  const int32_t t = ad * (255 - as) / 255, sum = as + t;
  return Pack(std::max(as, ad), (as * Ch(s, 16) + t * Ch(d, 16) + sum / 2) / sum,
              (as * Ch(s, 8) + t * Ch(d, 8) + sum / 2) / sum, (as * Ch(s, 0) + t * Ch(d, 0) + sum / 2) / sum);
}

void TImg::StampCentered(int32_t x, int32_t y, const TImg& source) {
  if (!HasPixels() || !source.HasPixels()) return;
  const int32_t ox = x - source.width_ / 2 - placeRect_.left;
  const int32_t oy = y - source.height_ / 2 - placeRect_.top;
  for (int32_t i = std::max(0, -oy); i < source.height_ && oy + i < height_; ++i) {
    const uint32_t* src = source.Row(i);
    uint32_t* dst = Row(oy + i);
    for (int32_t j = std::max(0, -ox); j < source.width_ && ox + j < width_; ++j) {
      if ((src[j] >> 24) != 0) dst[ox + j] = StampOver(dst[ox + j], src[j]);
    }
  }
}

void TImg::DrawAffine(TImg& dest, const TRect& clip, const double m[6], int32_t opacity, double offsetX,
                      double offsetY) const {
  if (opacity <= 0 || !HasPixels() || !dest.HasPixels() || clip.Width() <= 0) return;
  opacity = std::min(opacity, 255);
  const auto fixed = [](double v) { return static_cast<int64_t>(std::floor(v * 32768 + 0.5)); };
  const int64_t A = fixed(m[0]), B = fixed(m[1]), C = fixed(m[3]), D = fixed(m[4]);
  const auto tx = static_cast<int64_t>((offsetX + m[2] - placeRect_.left) * 32768);
  const auto ty = static_cast<int64_t>((offsetY + m[5] - placeRect_.top) * 32768);
  const bool unitAxes =
      A * B == 0 && std::abs(A) + std::abs(B) == 32768 && C * D == 0 && std::abs(C) + std::abs(D) == 32768;
  const bool nearest = FastDrawFlag() || unitAxes;
  // The caller's clip lies inside the destination; intersecting only guards the store.
  const TRect r = Intersect(clip, dest.placeRect_);
  const int64_t sw = int64_t{width_} * 32768, sh = int64_t{height_} * 32768;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint32_t* dst = dest.Row(y - dest.placeRect_.top) - dest.placeRect_.left;
    int64_t sx = tx + B * y + A * r.left, sy = ty + D * y + C * r.left;
    for (int32_t x = r.left; x < r.right; ++x, sx += A, sy += C) {
      if (nearest) {
        if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) continue;
        const uint32_t p = Row(static_cast<int32_t>(sy >> 15))[sx >> 15];
        AffinePut(dst[x], p, opacity * static_cast<int32_t>(p >> 24) / 255, 0);
      } else {
        if (sx < -32768 || sy < -32768 || sx >= sw || sy >= sh) continue;
        const BilinearSample s = SampleBilinear(static_cast<int32_t>(sx / 32), static_cast<int32_t>(sy / 32));
        if (s.a == 0) continue;
        AffinePut(dst[x], s.pixel, opacity * s.a / 255, 127);
      }
    }
  }
}

void TImg::DrawAffine2(TImg& dest, const TRect& clip, const double matrix[6], int32_t opacity, double offsetX,
                       double offsetY) const {
  DrawAffine(dest, clip, matrix, opacity, offsetX, offsetY);
}

void TImg::DrawMask4x(const uint8_t* bits, int32_t stride, uint32_t colour, int32_t x, int32_t y, int32_t w,
                      int32_t h, bool vertical, bool inverted) {
  if (!HasPixels() || !bits) return;
  const uint32_t rgb = MaskColourToRgb(colour);
  uint32_t table[17];
  for (int k = 0; k <= 16; ++k) {
    const int level = inverted ? 16 - k : k;
    table[k] = level == 0 ? 0 : rgb | uint32_t(level == 16 ? 255 : 16 * level) << 24;
  }
  const int32_t dw = width_, dh = height_;
  if (!vertical) {
    if (x + w > dw) w = dw - x;
    if (y + h > dh) h = dh - y;
  } else {
    if (y + h > dw) h = dw - y;
    if (x + w > dh) w = dh - x;
  }
  w = std::min(w, 8192);
  if (w <= 0 || h <= 0) return;
  for (int32_t i = 0; i < h; ++i) {
    const int32_t line = y + i;
    if (line < 0 || line >= (vertical ? dw : dh)) continue;
    const uint8_t* rows[4];
    for (int k = 0; k < 4; ++k) rows[k] = bits + static_cast<size_t>(4 * i + k) * stride;
    for (int32_t j = std::max(0, -x); j < w; ++j) {
      const int shift = (j & 1) ? 0 : 4;
      int ones = 0;
      for (int k = 0; k < 4; ++k)
        ones += std::popcount(static_cast<unsigned>((rows[k][j >> 1] >> shift) & 0xF));
      const uint32_t entry = table[16 - ones];
      if (vertical)
        Row(x + j)[dw - 1 - line] |= entry;
      else
        Row(line)[x + j] |= entry;
    }
  }
}

void TImg::BlendMask2x(const uint8_t* bits, int32_t stride, uint32_t colour, int32_t x, int32_t y, int32_t w,
                       int32_t h, bool inverted) {
  if (!HasPixels() || !bits) return;
  static constexpr int32_t kLevels[5] = {0, 64, 128, 192, 255};
  const int32_t dw = width_, dh = height_;
  if (x >= dw || y >= dh) return;
  if (x + w > dw) w = dw - x;
  if (y + h > dh) h = dh - y;
  w = std::min(w, 16384);
  for (int32_t i = 0; i < h; ++i) {
    if (y + i < 0 || y + i >= dh) continue;
    const uint8_t* r0 = bits + static_cast<size_t>(2 * i) * stride;
    const uint8_t* r1 = r0 + stride;
    uint32_t* dst = Row(y + i) + x;
    for (int32_t j = std::max(0, -x); j < w; ++j) {
      const int shift = 6 - 2 * (j & 3);
      const int cov = std::popcount(static_cast<unsigned>((r0[j >> 2] >> shift) & 3)) +
                      std::popcount(static_cast<unsigned>((r1[j >> 2] >> shift) & 3));
      const int32_t m = kLevels[inverted ? 4 - cov : cov];
      if (m == 0) continue;
      const uint32_t d = dst[j];
      const int32_t ad = static_cast<int32_t>(d >> 24);
      const int32_t t = ad * (255 - m) / 255, sum = m + t;
      dst[j] = Pack(std::max(m, ad), (Ch(colour, 16) * m + Ch(d, 16) * t) / sum,
                    (Ch(colour, 8) * m + Ch(d, 8) * t) / sum, (Ch(colour, 0) * m + Ch(d, 0) * t) / sum);
    }
  }
}

}  // namespace quillory

// Pixels and raw picture bytes for the part tests: pictures laid out by hand, row by row.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Img.h"

namespace quillory::testing {

using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint32_t>;

inline constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// The raw picture form of the pixels (4 bytes B, G, R, A each).
inline Bytes RawOf(const Pixels& p) {
  Bytes b(p.size() * 4);
  std::memcpy(b.data(), p.data(), b.size());
  return b;
}

// A w x h image (centred) holding the pixels, rows top first.
inline std::unique_ptr<TImg> ImageOf(int32_t w, int32_t h, const Pixels& p) {
  auto img = std::make_unique<TImg>(w, h);
  std::memcpy(img->pixels(), p.data(), p.size() * 4);
  return img;
}

// `n` pixels of one colour.
inline Pixels Fill(size_t n, uint32_t colour) { return Pixels(n, colour); }

inline Pixels PixelsOf(const TImg& img) {
  return Pixels(img.pixels(), img.pixels() + static_cast<size_t>(img.width()) * img.height());
}

}  // namespace quillory::testing

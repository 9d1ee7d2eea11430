// "@Draw": parts stamped into the ink layer of the running board's current page at the next step.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Procutil.h"
#include "render/Ink.h"
#include "render/Render.h"
#include "run/Simmain.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

// Offsets beyond this many map pixels miss every map; they are brought here before they become integers.
constexpr double kOffsetBound = 1 << 30;

// The ink map being drawn into: one byte per pixel, row after row.
struct InkTarget {
  uint8_t* map = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// A 64-bit rectangle, so that a far offset cannot wrap before the clip.
struct WideRect {
  int64_t left, top, right, bottom;
};

// The ink byte `old` with picture pixel `pixel` painted over it at opacity `mode` (1-255). The pixel's
// weight is its alpha times the opacity / 255; weight 0 leaves the byte. Written without branches or
// divisions by anything but constants, so that the compiler runs it over several pixels at once: the
// quotients of the blend are replaced by the thresholds where they reach the next 2-bit level.
[[gnu::always_inline]] inline uint8_t PaintedInk(uint8_t old, uint32_t pixel, uint16_t mode) {
  // Every intermediate value stays below 65536: 16-bit lanes carry twice the pixels of 32-bit ones.
  using U = uint16_t;
  const U weighted = static_cast<U>(static_cast<U>(pixel >> 24) * mode);
  const U w = static_cast<U>((weighted + 1 + (weighted >> 8)) >> 8);  // weighted / 255
  const U level = old >> 6, a0 = static_cast<U>(level * 85);
  const U a = std::max(a0, w);
  // w * 255 / a: 255 when the picture's weight is the larger, else a is 85, 170 or 255 and the
  // quotient w * 6 / 2, w * 3 / 2 or w * 2 / 2.
  const U factor = static_cast<U>(8 - 2 * level - ((level >> 1) & ~level & 1));
  const U wp = a0 <= w ? U{255} : static_cast<U>((w * factor) >> 1);
  // (x * 3 / 255 + 127) / 255 for x = p * wp + k * (255 - wp) reaches 1, 2, 3 at these x.
  const auto mix = [wp](U p, U k) {
    const U x = static_cast<U>(p * wp + k * (255 - wp));
    return static_cast<U>((x >= 10880) + (x >= 32555) + (x >= 54230));
  };
  // (a * 3 + 127) / 255.
  const U q = static_cast<U>((a >= 43) + (a >= 128) + (a >= 213));
  const U painted =
      static_cast<U>((q << 6) | (mix(pixel & 0xFF, static_cast<U>(((old >> 4) & 3) * 85)) << 4) |
                     (mix((pixel >> 8) & 0xFF, static_cast<U>(((old >> 2) & 3) * 85)) << 2) |
                     mix((pixel >> 16) & 0xFF, static_cast<U>((old & 3) * 85)));
  return static_cast<uint8_t>(w != 0 ? painted : old);
}

// Paints `n` picture pixels over `n` ink bytes; once for any processor and once with AVX2's wider lanes.
void PaintRowPlain(uint8_t* __restrict ink, const uint32_t* __restrict picture, int64_t n, int32_t mode) {
  for (int64_t j = 0; j < n; ++j) ink[j] = PaintedInk(ink[j], picture[j], static_cast<uint16_t>(mode));
}
[[gnu::target("avx2")]] void PaintRowAvx2(uint8_t* __restrict ink, const uint32_t* __restrict picture,
                                          int64_t n, int32_t mode) {
  for (int64_t j = 0; j < n; ++j) ink[j] = PaintedInk(ink[j], picture[j], static_cast<uint16_t>(mode));
}
void PaintRow(uint8_t* ink, const uint32_t* picture, int64_t n, int32_t mode) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  (avx2 ? PaintRowAvx2 : PaintRowPlain)(ink, picture, n, mode);
}

// The first and last of `n` picture pixels whose weight at opacity `mode` is not 0; false when none is.
bool WeightedSpan(const uint32_t* picture, int64_t n, int32_t mode, int64_t& first, int64_t& last) {
  const auto weighted = [mode](uint32_t pixel) { return static_cast<int32_t>(pixel >> 24) * mode >= 255; };
  first = 0;
  while (first < n && !weighted(picture[first])) ++first;
  if (first == n) return false;
  last = n - 1;
  while (!weighted(picture[last])) --last;
  return true;
}

}  // namespace

void TSimMainF::RegisterDraw(TObj& part, double x, double y, int32_t mode, TObj* caller) {
  auto it = std::find_if(drawRequests.begin(), drawRequests.end(),
                         [&part](const DrawRequest& r) { return r.part == &part; });
  if (it == drawRequests.end()) {
    if (drawRequests.size() >= kMaxDrawParts) {
      const std::string text =
          "@Draw()関数は同時に" + std::to_string(kMaxDrawParts) + "までしか描画出来ません。";
      if (caller)
        LogMessage(caller->GetFullPath(), text);
      else
        LogMessage(text);
      return;
    }
    it = drawRequests.insert(drawRequests.end(), DrawRequest{&part});
  }
  it->x = x;
  it->y = y;
  it->mode = std::min(mode, 255);
}

void TSimMainF::DrawRegisteredParts() {
  for (int32_t i = 0; i < static_cast<int32_t>(drawRequests.size());)
    if (DrawPartIntoInk(i)) ++i;
  drawRequests.clear();
}

std::unique_ptr<TImg> TSimMainF::RenderForDraw(TObj& part, double sx, double sy) {
  const TRect tree = part.GetTreeBounds(part.parent, sx, sy, false, false);
  std::unique_ptr<TImg> image = TImg::CreateInRect(tree.left, tree.top, tree.right, tree.bottom);
  ++drawRenders;
  if (image && image->HasPixels()) {
    DrawObjectsToImage(part, part.parent ? *part.parent : part, *image, -1, sx, sy);
    const TRect own = part.GetBoundsRect(part.parent, sx, sy, nullptr);
    image->MovePlaceRect(tree.left - (own.left + own.right) / 2, tree.top - (own.top + own.bottom) / 2);
  }
  return image;
}

void TSimMainF::FreeRenderedPictureBelow(TObj& part) {
  const auto slot = std::find_if(drawImages.begin(), drawImages.end(),
                                 [&part](const DrawnImage& d) { return part.IsSelfOrAncestorOf(d.part); });
  if (slot != drawImages.end()) drawImages.erase(slot);
}

void TSimMainF::FreeRenderedPictureOf(TObj& root) {
  std::erase_if(drawImages, [&root](const DrawnImage& d) { return d.part == &root; });
}

bool TSimMainF::DrawPartIntoInk(int32_t index) {
  const DrawRequest request = drawRequests[static_cast<size_t>(index)];
  TObj& part = *request.part;
  if (runningRoot == nullptr || !runningRoot->IsSelfOrDescendant(&part)) {
    drawRequests.erase(drawRequests.begin() + index);
    std::erase_if(drawImages, [&part](const DrawnImage& d) { return d.part == &part; });
    return false;
  }
  TObj& root = *runningRoot;
  InkLayer* ink = WhiteboardService().Ink();
  if (ink == nullptr || root.width <= 0 || root.height <= 0) return true;

  // The target map and its size.
  InkTarget target;
  TKRDrawDataCache* cache = nullptr;
  if (offlineRun) {
    target = {WhiteboardService().GetObjectInkMap(root, ink->InkWidth, ink->InkHeight, root.pageIndex),
              ink->InkWidth, ink->InkHeight};
  } else {
    cache = ink->LoadPageInk();
    if (cache) target = {cache->InkPlane(), cache->width, cache->height};
  }
  if (target.map == nullptr || target.width <= 0 || target.height <= 0) return true;

  // The position in the root's frame.
  double X = request.x, Y = request.y;
  if (part.parent != nullptr && part.parent != &root) {
    DrawTransform t;
    part.parent->GetBoundsRect(&root, 1, 1, &t);
    const Affine& m = t.toTarget;
    X = m.a * request.x - m.b * request.y + m.c;
    Y = -(m.d * request.x - m.e * request.y + m.f);
  }
  const double sx = static_cast<double>(target.width) / root.width;
  const double sy = static_cast<double>(target.height) / root.height;

  // The rectangle, part-centred for a picture, in the parent's frame for the erasing mode 0.
  const int32_t mode = request.mode;
  const TImg* image = nullptr;
  TRect box;
  if (mode == 0) {
    box = part.GetTreeBounds(part.parent, sx, sy, false, false);
  } else {
    auto slot = std::find_if(drawImages.begin(), drawImages.end(),
                             [&part](const DrawnImage& d) { return d.part == &part; });
    if (slot == drawImages.end()) {
      // Rendering may mark parts changed, which frees cache entries: the slot is taken only afterwards.
      std::unique_ptr<TImg> rendered = RenderForDraw(part, sx, sy);
      if (drawImages.size() < kMaxDrawParts) {
        slot = drawImages.insert(drawImages.end(), DrawnImage{});
      } else {
        slot = drawImages.end() - 1;
      }
      *slot = DrawnImage{&part, std::move(rendered)};
    }
    image = slot->image.get();
    if (image == nullptr || !image->HasPixels()) return true;
    box = image->placeRect();
  }

  // Moved to the position, clipped against the map, in map pixels.
  const double dx = sx * X, dy = -sy * Y;
  if (std::isnan(dx) || std::isnan(dy)) return true;
  const auto offX = static_cast<int64_t>(std::clamp(dx, -kOffsetBound, kOffsetBound));
  const auto offY = static_cast<int64_t>(std::clamp(dy, -kOffsetBound, kOffsetBound));
  const WideRect placed{box.left + offX, box.top + offY, box.right + offX, box.bottom + offY};
  const int64_t halfW = target.width / 2, halfH = target.height / 2;
  const WideRect clip{std::max(placed.left, -halfW), std::max(placed.top, -halfH),
                      std::min(placed.right, halfW), std::min(placed.bottom, halfH)};
  if (clip.left >= clip.right || clip.top >= clip.bottom) return true;

  int64_t minX = 99999, minY = 99999, maxX = -99999, maxY = -99999;
  const int64_t n = clip.right - clip.left;
  for (int64_t row = clip.top; row < clip.bottom; ++row) {
    uint8_t* line = target.map + static_cast<size_t>(row + halfH) * static_cast<size_t>(target.width) +
                    static_cast<size_t>(clip.left + halfW);
    const uint32_t* source =
        image ? image->Row(static_cast<int32_t>(row - placed.top)) + (clip.left - placed.left) : nullptr;
    int64_t first = n, last = -1;
    if (mode > 0) {
      if (WeightedSpan(source, n, mode, first, last))
        PaintRow(line + first, source + first, last - first + 1, mode);
    } else {
      for (int64_t j = 0; j < n; ++j) {
        // Mode 0 clears all ink under the box, a negative mode the ink under the picture's visible pixels.
        if ((line[j] & 0xC0) == 0 || (mode < 0 && (source[j] >> 24) == 0)) continue;
        line[j] = 0;
        first = std::min(first, j);
        last = j;
      }
    }
    if (last < first) continue;
    minX = std::min(minX, clip.left + first + halfW);
    maxX = std::max(maxX, clip.left + last + halfW);
    minY = std::min(minY, row + halfH);
    maxY = std::max(maxY, row + halfH);
  }
  if (maxX < minX) return true;

  const int64_t viewW = ink->BoardWidth, viewH = ink->BoardHeight;
  const TRect repaint{static_cast<int32_t>(minX * viewW / target.width - 1),
                      static_cast<int32_t>(minY * viewH / target.height - 1),
                      static_cast<int32_t>(maxX * viewW / target.width + 2),
                      static_cast<int32_t>(maxY * viewH / target.height + 2)};
  ink->InkDirty = true;
  if (cache) cache->dirty = true;
  WhiteboardService().InvalidateRect(repaint);
  return true;
}

}  // namespace quillory

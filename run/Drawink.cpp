// "@Draw": parts stamped into the ink layer of the running board's current page at the next step.
#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The ink byte after painting picture pixel `pixel` over `ink` at opacity `mode` (1-255); `changed`
// when the picture pixel takes part.
inline uint8_t PaintedInk(uint8_t ink, uint32_t pixel, int32_t mode, bool& changed) {
  const int32_t w = static_cast<int32_t>(pixel >> 24) * mode / 255;
  if (w == 0) return ink;
  changed = true;
  const int32_t a0 = (ink >> 6) * 85, b0 = ((ink >> 4) & 3) * 85, g0 = ((ink >> 2) & 3) * 85, r0 = (ink & 3) * 85;
  const int32_t a = std::max(a0, w);
  const int32_t wp = w * 255 / a;
  const auto mix = [wp](int32_t p, int32_t k) { return ((p * wp + k * (255 - wp)) * 3 / 255 + 127) / 255; };
  const int32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return static_cast<uint8_t>((((a * 3 + 127) / 255) << 6) + (mix(b, b0) << 4) + (mix(g, g0) << 2) + mix(r, r0));
}

}  // namespace

void TSimMainF::RegisterDraw(TObj& part, double x, double y, int32_t mode, TObj* caller) {
  auto it = std::find_if(drawRequests.begin(), drawRequests.end(),
                         [&part](const DrawRequest& r) { return r.part == &part; });
  if (it == drawRequests.end()) {
    if (drawRequests.size() >= kMaxDrawParts) {
      const std::string text = "@Draw()関数は同時に" + std::to_string(kMaxDrawParts) + "までしか描画出来ません。";
      if (caller) LogMessage(caller->GetFullPath(), text);
      else LogMessage(text);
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
    auto slot = std::find_if(drawImages.begin(), drawImages.end(), [&part](const DrawnImage& d) { return d.part == &part; });
    if (slot == drawImages.end()) {
      if (drawImages.size() < kMaxDrawParts) {
        slot = drawImages.insert(drawImages.end(), DrawnImage{});
      } else {
        slot = drawImages.end() - 1;
        slot->image.reset();
      }
      slot->part = &part;
      const TRect tree = part.GetTreeBounds(part.parent, sx, sy, false, false);
      slot->image = TImg::CreateInRect(tree.left, tree.top, tree.right, tree.bottom);
      ++drawRenders;
      if (slot->image && slot->image->HasPixels()) {
        DrawObjectsToImage(part, part.parent ? *part.parent : part, *slot->image, -1, sx, sy);
        const TRect own = part.GetBoundsRect(part.parent, sx, sy, nullptr);
        slot->image->MovePlaceRect(tree.left - (own.left + own.right) / 2, tree.top - (own.top + own.bottom) / 2);
      }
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
  const WideRect clip{std::max(placed.left, -halfW), std::max(placed.top, -halfH), std::min(placed.right, halfW),
                      std::min(placed.bottom, halfH)};
  if (clip.left >= clip.right || clip.top >= clip.bottom) return true;

  int64_t minX = 99999, minY = 99999, maxX = -99999, maxY = -99999;
  for (int64_t row = clip.top; row < clip.bottom; ++row) {
    uint8_t* line = target.map + static_cast<size_t>(row + halfH) * static_cast<size_t>(target.width);
    const uint32_t* source = image ? image->Row(static_cast<int32_t>(row - placed.top)) : nullptr;
    bool rowChanged = false;
    int64_t first = clip.right, last = clip.left - 1;
    for (int64_t column = clip.left; column < clip.right; ++column) {
      uint8_t& b = line[column + halfW];
      bool changed = false;
      if (mode == 0) {
        changed = (b & 0xC0) != 0;
        if (changed) b = 0;
      } else if (mode < 0) {
        changed = (source[column - placed.left] >> 24) != 0 && (b & 0xC0) != 0;
        if (changed) b = 0;
      } else {
        b = PaintedInk(b, source[column - placed.left], mode, changed);
      }
      if (changed) {
        rowChanged = true;
        first = std::min(first, column);
        last = column;
      }
    }
    if (!rowChanged) continue;
    minX = std::min(minX, first + halfW);
    maxX = std::max(maxX, last + halfW);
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

// Drawing a part into a page's ink layer: the part is rendered at the ink map's scale and every visible
// pixel is merged into the 2-bit ink bytes, the ink already there keeping its share by its own alpha.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "journal/Services.h"
#include "render/Ink.h"
#include "render/Render.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// The 2-bit level of an 8-bit value: (3c + 127) div 255.
constexpr std::array<uint8_t, 256> kInkLevel = [] {
  std::array<uint8_t, 256> t{};
  for (int32_t c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>((c * 3 + 127) / 255);
  return t;
}();

// The old ink's weight w = (D x 255) div max(D, A) for its alpha level (D = level x 85) and the picture's
// alpha A.
constexpr std::array<std::array<uint8_t, 256>, 4> kInkWeight = [] {
  std::array<std::array<uint8_t, 256>, 4> t{};
  for (int32_t level = 0; level < 4; ++level)
    for (int32_t a = 1; a < 256; ++a) {
      const int32_t d = level * 85;
      t[level][a] = static_cast<uint8_t>(d * 255 / std::max(d, a));
    }
  return t;
}();

// One channel: the old 2-bit level weighted by w against the picture's 8-bit value.
inline int32_t MergeChannel(int32_t w, int32_t oldLevel, int32_t source) {
  return ((w * oldLevel * 85 + (255 - w) * source) * 3 / 255 + 127) / 255;
}

// The picture pixel 0xAARRGGBB (alpha above 0) merged into ink byte v.
inline uint8_t MergeInkByte(uint8_t v, uint32_t pixel) {
  const uint32_t a = pixel >> 24;
  const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  const int32_t level = v >> 6;
  if (level == 0)  // no old ink: the picture's colour
    return static_cast<uint8_t>(kInkLevel[a] << 6 | kInkLevel[b] << 4 | kInkLevel[g] << 2 | kInkLevel[r]);
  if (level == 3) return v;  // opaque ink keeps its colour whatever lies behind it
  const int32_t w = kInkWeight[level][a];
  const int32_t alpha = kInkLevel[std::max<uint32_t>(level * 85, a)];
  return static_cast<uint8_t>(alpha << 6 | MergeChannel(w, (v >> 4) & 3, static_cast<int32_t>(b)) << 4 |
                              MergeChannel(w, (v >> 2) & 3, static_cast<int32_t>(g)) << 2 |
                              MergeChannel(w, v & 3, static_cast<int32_t>(r)));
}

// Merges the picture, whose pixel (0, 0) lies on map pixel (left, top), into the rows of `area` (map
// pixels, inside the map) and sets the change marks `changeOffset` bytes after each ink byte; returns the
// box of the merged pixels, empty when none was.
TRect MergePictureIntoInk(const TImg& picture, int32_t left, int32_t top, const TRect& area, uint8_t* map,
                          int32_t mapWidth, size_t changeOffset) {
  TRect box{area.right, area.bottom, area.left, area.top};
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const uint32_t* row = picture.Row(y - top) - left;
    uint8_t* ink = map + static_cast<size_t>(y) * mapWidth;
    int32_t first = -1, last = -1;
    for (int32_t x = area.left; x < area.right; ++x) {
      const uint32_t pixel = row[x];
      if ((pixel >> 24) == 0) continue;
      ink[x] = MergeInkByte(ink[x], pixel);
      ink[x + changeOffset] |= 1;
      if (first < 0) first = x;
      last = x;
    }
    if (first < 0) continue;
    box.left = std::min(box.left, first);
    box.right = std::max(box.right, last + 1);
    box.top = std::min(box.top, y);
    box.bottom = y + 1;
  }
  return box.left < box.right ? box : TRect{};
}

// The document's background colour 0x00RRGGBB, which transparency takes as the key colour.
uint32_t DocumentBackColour(const TObj& container) {
  const TObj* root = container.root != nullptr ? container.root : &container;
  return root->container ? root->container->header.backgroundColor & 0xFFFFFF : 0xFFFFFF;
}

}  // namespace

void TKRExeDM::DrawPartIntoInk(TObj& part, int32_t transparencyFlags, int32_t page) {
  if (Container == nullptr || Container->width <= 0 || Container->height <= 0) return;
  TKRDrawDataCache* cache = page < 0 ? (ink.ActiveCache != nullptr ? ink.ActiveCache : ink.LoadPageInk())
                                     : ink.GetDrawDataCache(page);
  if (cache == nullptr || cache->InkPlane() == nullptr || cache->width <= 0 || cache->height <= 0) return;
  const int32_t w = cache->width, h = cache->height;
  const double sx = static_cast<double>(w) / Container->width;
  const double sy = static_cast<double>(h) / Container->height;
  ink.InkDirty = true;
  // The undo of the ink takes its "before" from the snapshot, which must hold the ink as it is now.
  if (cache == ink.ActiveCache) ink.TakeInkSnapshot();
  const TRect boardRect{-(w / 2), -(h / 2), -(w / 2) + w, -(h / 2) + h};
  const TRect rect = Intersect(boardRect, part.GetTreeBounds(Container, sx, sy, false, false));
  if (rect.IsEmpty()) return;
  std::unique_ptr<TImg> picture = TImg::CreateInRect(rect.left, rect.top, rect.right, rect.bottom);
  if (!picture || !picture->HasPixels()) return;
  DrawObjectsToImage(part, *Container, *picture, part.pagePos, sx, sy);
  if (transparencyFlags != 0) picture->MakeBackgroundTransparent(transparencyFlags, DocumentBackColour(*Container));
  const int32_t left = rect.left + w / 2, top = rect.top + h / 2;
  const TRect area = Intersect({left, top, left + rect.Width(), top + rect.Height()}, {0, 0, w, h});
  const TRect box = MergePictureIntoInk(*picture, left, top, area, cache->InkPlane(), w, cache->PlaneBytes());
  if (box.IsEmpty()) return;
  const auto scaled = [](int32_t v, int32_t client, int32_t map) {
    return static_cast<int32_t>(static_cast<int64_t>(v) * client / map);
  };
  InvalidateRect(scaled(box.left, BoardWidth, w) - 1, scaled(box.top, BoardHeight, h) - 1,
                 scaled(box.right, BoardWidth, w) + 2, scaled(box.bottom, BoardHeight, h) + 2);
  JournalService().NotifyDrawLayerChanged(nullptr, page, nullptr, 1);
}

}  // namespace quillory

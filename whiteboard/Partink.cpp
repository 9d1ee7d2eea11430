// Drawing a part into a page's ink layer: the part is rendered at the ink map's scale and every visible
// pixel is merged into the 2-bit ink bytes, the ink already there keeping its share by its own alpha.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "journal/Services.h"
#include "render/Ink.h"
#include "render/Render.h"
#include "whiteboard/Cutmask.h"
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
constexpr int32_t MergeChannel(int32_t w, int32_t oldLevel, int32_t source) {
  return ((w * oldLevel * 85 + (255 - w) * source) * 3 / 255 + 127) / 255;
}

// The channels an opaque picture pixel gives over ink of alpha level 1 or 2 (w = 85 x level), by that
// level, the old channel's level and the picture's value.
constexpr std::array<std::array<std::array<uint8_t, 256>, 4>, 3> kOpaqueOverInk = [] {
  std::array<std::array<std::array<uint8_t, 256>, 4>, 3> t{};
  for (int32_t level = 1; level < 3; ++level)
    for (int32_t old = 0; old < 4; ++old)
      for (int32_t c = 0; c < 256; ++c)
        t[level][old][c] = static_cast<uint8_t>(MergeChannel(level * 85, old, c));
  return t;
}();

// The picture pixel 0xAARRGGBB (alpha above 0) merged into ink byte v.
inline uint8_t MergeInkByte(uint8_t v, uint32_t pixel) {
  const uint32_t a = pixel >> 24;
  const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  const int32_t level = v >> 6;
  if (level == 0)  // no old ink: the picture's colour
    return static_cast<uint8_t>(kInkLevel[a] << 6 | kInkLevel[b] << 4 | kInkLevel[g] << 2 | kInkLevel[r]);
  if (level == 3) return v;  // opaque ink keeps its colour whatever lies behind it
  if (a == 255) {
    const auto& t = kOpaqueOverInk[level];
    return static_cast<uint8_t>(0xC0 | t[(v >> 4) & 3][b] << 4 | t[(v >> 2) & 3][g] << 2 | t[v & 3][r]);
  }
  const int32_t w = kInkWeight[level][a];
  const int32_t alpha = kInkLevel[std::max<uint32_t>(level * 85, a)];
  return static_cast<uint8_t>(alpha << 6 | MergeChannel(w, (v >> 4) & 3, static_cast<int32_t>(b)) << 4 |
                              MergeChannel(w, (v >> 2) & 3, static_cast<int32_t>(g)) << 2 |
                              MergeChannel(w, v & 3, static_cast<int32_t>(r)));
}

// Whether eight picture pixels are all opaque, and all visible. Groups of opaque pixels over empty ink
// take the pixels' colours at full alpha eight at a time (`OpaqueOverEmpty`).
struct PixelGroup {
  bool opaque = false;
  bool visible = false;
};

#if defined(__SSE2__)
inline PixelGroup ReadGroup(const uint32_t* pixels) {
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int32_t>(0xFF000000));
  const __m128i a0 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)), alphaMask);
  const __m128i a1 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4)), alphaMask);
  const __m128i zero = _mm_setzero_si128();
  return {_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(a0, alphaMask), _mm_cmpeq_epi32(a1, alphaMask))) ==
              0xFFFF,
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi32(a0, zero), _mm_cmpeq_epi32(a1, zero))) == 0};
}

// The ink bytes of four opaque pixels over empty ink, one in each 32-bit lane.
inline __m128i OpaqueOverEmpty4(__m128i p) {
  const __m128i byte = _mm_set1_epi32(0xFF), bias = _mm_set1_epi32(127), one = _mm_set1_epi32(1);
  const auto level = [&](__m128i c) {
    const __m128i x = _mm_add_epi32(_mm_add_epi32(c, _mm_add_epi32(c, c)), bias);
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, one), _mm_srli_epi32(x, 8)), 8);  // x div 255
  };
  const __m128i b = level(_mm_and_si128(p, byte)), g = level(_mm_and_si128(_mm_srli_epi32(p, 8), byte));
  const __m128i r = level(_mm_and_si128(_mm_srli_epi32(p, 16), byte));
  return _mm_or_si128(_mm_or_si128(_mm_set1_epi32(0xC0), _mm_slli_epi32(b, 4)),
                      _mm_or_si128(_mm_slli_epi32(g, 2), r));
}

inline void OpaqueOverEmpty(const uint32_t* pixels, uint8_t* ink) {
  const __m128i v0 = OpaqueOverEmpty4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)));
  const __m128i v1 = OpaqueOverEmpty4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4)));
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v0, v1), _mm_setzero_si128());
  _mm_storel_epi64(reinterpret_cast<__m128i*>(ink), bytes);
}
#else
inline PixelGroup ReadGroup(const uint32_t* pixels) {
  uint32_t all = 0xFF;
  bool visible = true;
  for (int32_t k = 0; k < 8; ++k) {
    all &= pixels[k] >> 24;
    visible = visible && (pixels[k] >> 24) != 0;
  }
  return {all == 0xFF, visible};
}

inline void OpaqueOverEmpty(const uint32_t* pixels, uint8_t* ink) {
  for (int32_t k = 0; k < 8; ++k) ink[k] = MergeInkByte(0, pixels[k]);
}
#endif

constexpr uint64_t kEveryByte = 0x0101010101010101;

// Merges the picture, whose pixel (0, 0) lies on map pixel (left, top), into the rows of `area` (map
// pixels, inside the map) and sets the change marks `changeOffset` bytes after each ink byte; returns the
// box of the merged pixels, empty when none was.
TRect MergePictureIntoInk(const TImg& picture, int32_t left, int32_t top, const TRect& area, uint8_t* map,
                          int32_t mapWidth, size_t changeOffset) {
  TRect box{area.right, area.bottom, area.left, area.top};
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const uint32_t* row = picture.Row(y - top);
    uint8_t* ink = map + static_cast<size_t>(y) * mapWidth;
    int32_t first = -1, last = -1;
    const auto mergeOne = [&](int32_t x) {
      const uint32_t pixel = row[x - left];
      if ((pixel >> 24) == 0) return;
      ink[x] = MergeInkByte(ink[x], pixel);
      ink[x + changeOffset] |= 1;
      if (first < 0) first = x;
      last = x;
    };
    int32_t x = area.left;
    // Eight at a time where the whole group is common: an opaque picture over empty ink, or any visible
    // picture over opaque ink (which stays as it is).
    for (; x + 8 <= area.right; x += 8) {
      const PixelGroup group = ReadGroup(row + x - left);
      const uint64_t alphaBits = Load8(ink + x) & (kEveryByte * 0xC0);
      const bool empty = alphaBits == 0, opaque = alphaBits == kEveryByte * 0xC0;
      if ((empty && group.opaque) || (opaque && group.visible)) {
        if (empty) OpaqueOverEmpty(row + x - left, ink + x);
        const uint64_t marks = Load8(ink + x + changeOffset) | kEveryByte;
        std::memcpy(ink + x + changeOffset, &marks, 8);
        if (first < 0) first = x;
        last = x + 7;
        continue;
      }
      for (int32_t k = 0; k < 8; ++k) mergeOne(x + k);
    }
    for (; x < area.right; ++x) mergeOne(x);
    if (first < 0) continue;
    box.left = std::min(box.left, first);
    box.right = std::max(box.right, last + 1);
    box.top = std::min(box.top, y);
    box.bottom = y + 1;
  }
  return box.left < box.right ? box : TRect{};
}

}  // namespace

uint32_t DocumentBackColour(const TObj& container) {
  const TObj* root = container.root != nullptr ? container.root : &container;
  return root->container ? root->container->header.backgroundColor & 0xFFFFFF : 0xFFFFFF;
}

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
  if (transparencyFlags != 0)
    picture->MakeBackgroundTransparent(transparencyFlags, DocumentBackColour(*Container));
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

// A test part kind that paints its part's box: what the rendering tests and the compositor's tests draw
// parts with, so that expected pixels can be worked out by hand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "board/Kinddata.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Rect.h"
#include "render/Drawkind.h"

namespace quillory::testing {

// A part that paints its box (centred width x height) in `colour`, its right half (u >= 0) in
// `rightColour` when that is set, at the colour's alpha times the dispatched alpha, sampling each target
// pixel's integer position through the transform.
struct SolidData : KindData {
  TObj* owner = nullptr;
  uint32_t colour = 0xFF0000FF;
  uint32_t rightColour = 0;
};

inline void DrawSolid(KindData& data, const DrawCall& call) {
  const auto& solid = static_cast<SolidData&>(data);
  const TRect r = CenteredRect(solid.owner->width, solid.owner->height);
  const TRect& place = call.target.placeRect();
  for (int32_t y = call.clip.top; y < call.clip.bottom; ++y)
    for (int32_t x = call.clip.left; x < call.clip.right; ++x) {
      const double u = call.transform.toLocal.X(x, y), v = call.transform.toLocal.Y(x, y);
      if (u < r.left || u >= r.right || v < r.top || v >= r.bottom) continue;
      const uint32_t colour = u >= 0 && solid.rightColour ? solid.rightColour : solid.colour;
      const uint32_t a = static_cast<uint32_t>(call.alpha) * (colour >> 24) / 255;
      call.target.Row(y - place.top)[x - place.left] = (a << 24) | (colour & 0xFFFFFF);
    }
}

// A new child of `parent` of kind `kind` (whose draw routine is DrawSolid), w x h in `colour`, not yet
// placed on a page.
inline TObj* NewSolid(TObj& parent, const std::string& name, uint8_t kind, int32_t w, int32_t h,
                      uint32_t colour) {
  TObj* c = TObj::CreateChild(parent, name, kind, -1);
  auto data = std::make_unique<SolidData>();
  data->owner = c;
  data->colour = colour;
  c->kindData = std::move(data);
  c->width = w;
  c->height = h;
  return c;
}

}  // namespace quillory::testing

// What lower subsystems ask of the renderer. Until the renderer install their implementation, the null one
// below answers.
#pragma once

#include "board/Geometry.h"
#include "core/Rect.h"
#include "platform/Serviceslot.h"

#include <cstdint>
#include <vector>

namespace quillory {

class TObj;
class TImg;

// One listed part of a render's display list: where and how it is drawn, and the placement values it
// had before the list wrote interpolated ones into it (RestoreDisplayItem puts them back).
struct DisplayItem {
  TRect box;                // the part's bounds in the target's placement coordinates
  TObj* part = nullptr;     // the part drawn
  int32_t zIndex = 0;       // its keyframe's index on the parent's current page; not used for ordering
  DrawTransform transform;  // relative to the render's reference part at its zooms
  int32_t savedAlpha = 255;
  double savedX = 0, savedY = 0, savedScaleX = 1, savedScaleY = 1, savedAngle = 0;
  double savedPagePos = 0;
  // False for a part the list only visits (Local, kind 0): it is not drawn, only restored.
  bool drawn = true;
};

class RenderServices {
 public:
  virtual ~RenderServices() = default;

  // Appends a display item for `part` and for the parts shown below it at `pagePos` (TObj::BuildDisplayList).
  virtual void BuildDisplayList(TObj& part, TObj& ancestor, double pagePos, double zoomX, double zoomY,
                                std::vector<DisplayItem>& list) = 0;
  // `TObj::RestoreDisplayItem`: writes the item's saved values back into its part.
  virtual void RestoreDisplayItem(DisplayItem& item) = 0;
  // `TObj::DrawThumbnail`: renders `part` and its subtree at `page` (negative: the page of its page
  // position) uniformly scaled into the picture's pixels.
  virtual void DrawThumbnail(TObj& part, TImg& picture, int32_t page) = 0;
  // `TObj::DrawTreeToImage`: draws the tree at `pagePos` (-1: the current one) into the image with the
  // scale factors; with `controlsOpaque` control parts at full opacity.
  virtual void DrawTreeToImage(TObj& part, TObj& anchor, TImg& image, double pagePos, double scaleX,
                               double scaleY, bool controlsOpaque) = 0;
  // `TObj::InvalidateIcon`: sets change flag 0x10 and empties the part's stored icon.
  virtual void InvalidateIcon(TObj& part) = 0;
  // `TObj::DrawSelectionFrame`: draws the selection frame of `part` (bounds `rect`, transform `t`) in
  // `style` with `band` and the frame widths into `image`.
  virtual void DrawSelectionFrame(TObj& part, TImg* image, const TRect& rect, const DrawTransform& t,
                                  const TObj* ancestor, int32_t style, int32_t band, int32_t frameWidthX,
                                  int32_t frameWidthY) = 0;
  // `TObj::DrawSelfToImage`: draws the part alone (no children) at its current page, scale 1, into the
  // image, which covers its centred rectangle.
  virtual void DrawSelfToImage(TObj& part, TImg& image) = 0;
};

// `RenderDepth`: every rendering and every document save raises it for its duration; while it is above
// 0 the run engine skips its steps.
inline int32_t& RenderDepth() {
  static int32_t depth = 0;
  return depth;
}

// Raises `RenderDepth` for its life, so that no return path leaves it raised.
class RenderDepthGuard {
 public:
  RenderDepthGuard() { ++RenderDepth(); }
  ~RenderDepthGuard() { --RenderDepth(); }
  RenderDepthGuard(const RenderDepthGuard&) = delete;
  RenderDepthGuard& operator=(const RenderDepthGuard&) = delete;
};

class NullRenderServices : public RenderServices {
 public:
  void BuildDisplayList(TObj&, TObj&, double, double, double, std::vector<DisplayItem>&) override {}
  void RestoreDisplayItem(DisplayItem&) override {}
  void DrawThumbnail(TObj&, TImg&, int32_t) override {}
  void DrawTreeToImage(TObj&, TObj&, TImg&, double, double, double, bool) override {}
  void InvalidateIcon(TObj&) override {}
  void DrawSelectionFrame(TObj&, TImg*, const TRect&, const DrawTransform&, const TObj*, int32_t, int32_t,
                          int32_t, int32_t) override {}
  void DrawSelfToImage(TObj&, TImg&) override {}
};

using RenderSlot = platform::ServiceSlot<RenderServices, NullRenderServices>;

inline RenderServices& RenderService() { return RenderSlot::Get(); }

}  // namespace quillory

// What lower subsystems ask of the renderer. Until the renderer install their implementation, the null one
// below answers.
#pragma once

#include "platform/Serviceslot.h"

#include <cstdint>
#include <vector>

namespace quillory {

class TObj;
class TImg;
struct DrawTransform;
struct TRect;

// One drawn part of a display list: the part, and the translation of its forward transform (where its
// origin lands in the target).
struct DisplayItem {
  TObj* part = nullptr;
  double tx = 0;
  double ty = 0;
};

class RenderServices {
 public:
  virtual ~RenderServices() = default;

  // Appends a display item for `part` and for the parts shown below it at `pagePos` (TObj::BuildDisplayList).
  virtual void BuildDisplayList(TObj& part, TObj& ancestor, double pagePos, double zoomX, double zoomY,
                                std::vector<DisplayItem>& list) = 0;
  // `TObj::DrawSelectionFrame`: draws the selection frame of `part` (bounds `rect`, transform `t`) in
  // `style` with `band` and the frame widths into `image`.
  virtual void DrawSelectionFrame(TObj& part, TImg* image, const TRect& rect, const DrawTransform& t,
                                  const TObj* ancestor, int32_t style, int32_t band, int32_t frameWidthX,
                                  int32_t frameWidthY) = 0;
  // `TObj::DrawSelfToImage`: draws the part alone (no children) at its current page, scale 1, into the
  // image, which covers its centred rectangle.
  virtual void DrawSelfToImage(TObj& part, TImg& image) = 0;
};

class NullRenderServices : public RenderServices {
 public:
  void BuildDisplayList(TObj&, TObj&, double, double, double, std::vector<DisplayItem>&) override {}
  void DrawSelectionFrame(TObj&, TImg*, const TRect&, const DrawTransform&, const TObj*, int32_t, int32_t,
                          int32_t, int32_t) override {}
  void DrawSelfToImage(TObj&, TImg&) override {}
};

using RenderSlot = platform::ServiceSlot<RenderServices, NullRenderServices>;

inline RenderServices& RenderService() { return RenderSlot::Get(); }

}  // namespace quillory

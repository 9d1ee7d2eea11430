// What lower subsystems ask of the renderer. Until the renderer install their implementation, the null one
// below answers.
#pragma once

#include "platform/Serviceslot.h"

#include <vector>

namespace quillory {

class TObj;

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
};

class NullRenderServices : public RenderServices {
 public:
  void BuildDisplayList(TObj&, TObj&, double, double, double, std::vector<DisplayItem>&) override {}
};

using RenderSlot = platform::ServiceSlot<RenderServices, NullRenderServices>;

inline RenderServices& RenderService() { return RenderSlot::Get(); }

}  // namespace quillory

// What lower subsystems ask of the renderer. Until the renderer install their implementation, the null one
// below answers.
#pragma once

#include "platform/Serviceslot.h"

namespace quillory {

class RenderServices {
 public:
  virtual ~RenderServices() = default;
};

class NullRenderServices final : public RenderServices {};

using RenderSlot = platform::ServiceSlot<RenderServices, NullRenderServices>;

inline RenderServices& RenderService() { return RenderSlot::Get(); }

}  // namespace quillory

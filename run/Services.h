// What lower subsystems ask of the run engine. Until the run engine install their implementation, the null one
// below answers.
#pragma once

#include "platform/Serviceslot.h"

namespace quillory {

class RunServices {
 public:
  virtual ~RunServices() = default;
};

class NullRunServices final : public RunServices {};

using RunSlot = platform::ServiceSlot<RunServices, NullRunServices>;

inline RunServices& RunService() { return RunSlot::Get(); }

}  // namespace quillory

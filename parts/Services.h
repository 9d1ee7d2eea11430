// What lower subsystems ask of the part kinds. Until the part kinds install their implementation, the null one
// below answers.
#pragma once

#include "platform/Serviceslot.h"

namespace quillory {

class PartsServices {
 public:
  virtual ~PartsServices() = default;
};

class NullPartsServices : public PartsServices {};

using PartsSlot = platform::ServiceSlot<PartsServices, NullPartsServices>;

inline PartsServices& PartsService() { return PartsSlot::Get(); }

}  // namespace quillory

// What lower subsystems ask of media. Until media install their implementation, the null one
// below answers.
#pragma once

#include "platform/Serviceslot.h"

namespace quillory {

class MediaServices {
 public:
  virtual ~MediaServices() = default;
};

class NullMediaServices final : public MediaServices {};

using MediaSlot = platform::ServiceSlot<MediaServices, NullMediaServices>;

inline MediaServices& MediaService() { return MediaSlot::Get(); }

}  // namespace quillory

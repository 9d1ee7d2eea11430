// What lower subsystems ask of the whiteboard engine. Until the whiteboard engine install their implementation, the null one
// below answers.
#pragma once

#include "platform/Serviceslot.h"

namespace quillory {

class WhiteboardServices {
 public:
  virtual ~WhiteboardServices() = default;
};

class NullWhiteboardServices final : public WhiteboardServices {};

using WhiteboardSlot = platform::ServiceSlot<WhiteboardServices, NullWhiteboardServices>;

inline WhiteboardServices& WhiteboardService() { return WhiteboardSlot::Get(); }

}  // namespace quillory

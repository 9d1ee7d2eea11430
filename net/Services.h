// What lower subsystems ask of network and external links. Until network and external links install their implementation, the null one
// below answers.
#pragma once

#include "platform/Serviceslot.h"

namespace quillory {

class NetServices {
 public:
  virtual ~NetServices() = default;
};

class NullNetServices final : public NetServices {};

using NetSlot = platform::ServiceSlot<NetServices, NullNetServices>;

inline NetServices& NetService() { return NetSlot::Get(); }

}  // namespace quillory

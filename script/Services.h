// What lower subsystems ask of the script language. Until the script language install their implementation, the null one
// below answers.
#pragma once

#include "platform/Serviceslot.h"

namespace quillory {

class ScriptServices {
 public:
  virtual ~ScriptServices() = default;
};

class NullScriptServices final : public ScriptServices {};

using ScriptSlot = platform::ServiceSlot<ScriptServices, NullScriptServices>;

inline ScriptServices& ScriptService() { return ScriptSlot::Get(); }

}  // namespace quillory

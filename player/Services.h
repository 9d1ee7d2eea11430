// What lower subsystems ask of the player program. Until the player installs its implementation, the null
// one below answers.
#pragma once

#include "platform/Serviceslot.h"

namespace quillory {

class PlayerServices {
 public:
  virtual ~PlayerServices() = default;
  // --- Board window: caption ---
  // While the control bar is in use: decides again whether the bar must be shown and has it updated when
  // that differs from its state.
  virtual void ReevaluateControlBar() = 0;
};

// Without the player there is no control bar.
class NullPlayerServices : public PlayerServices {
 public:
  // --- Board window: caption ---
  void ReevaluateControlBar() override {}
};

using PlayerSlot = platform::ServiceSlot<PlayerServices, NullPlayerServices>;

inline PlayerServices& PlayerService() { return PlayerSlot::Get(); }

}  // namespace quillory

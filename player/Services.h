// What lower subsystems ask of the player program. Until the player installs its implementation, the null
// one below answers.
#pragma once

#include <cstdint>

#include "platform/Serviceslot.h"

namespace quillory {

class PlayerServices {
 public:
  virtual ~PlayerServices() = default;
  // --- Board window: caption ---
  // While the control bar is in use: decides again whether the bar must be shown and has it updated when
  // that differs from its state.
  virtual void ReevaluateControlBar() = 0;
  // --- Pointer input routing (shell/Pointerrouting.cpp) ---
  // A press, move or release at client point (x, y) is offered to the control bar first; `button` 0 left,
  // 1 right, 2 middle. True when the bar took the press or the release.
  virtual bool OfferControlBarPress(int32_t x, int32_t y, int32_t button) = 0;
  virtual void OfferControlBarMove(int32_t x, int32_t y) = 0;
  virtual bool OfferControlBarRelease(int32_t x, int32_t y, int32_t button) = 0;
  // --- Keyboard routing (shell/Keyrouting.cpp) ---
  // The player's full-screen command (Escape), which also shows or hides its control bar.
  virtual void FullScreenMItemClick() = 0;
  // The control bar shows the volume again after a volume key.
  virtual void RedrawVolume() = 0;
};

// Without the player there is no control bar.
class NullPlayerServices : public PlayerServices {
 public:
  // --- Board window: caption ---
  void ReevaluateControlBar() override {}
  // --- Pointer input routing: no bar takes anything ---
  bool OfferControlBarPress(int32_t, int32_t, int32_t) override { return false; }
  void OfferControlBarMove(int32_t, int32_t) override {}
  bool OfferControlBarRelease(int32_t, int32_t, int32_t) override { return false; }
  // --- Keyboard routing ---
  void FullScreenMItemClick() override {}
  void RedrawVolume() override {}
};

using PlayerSlot = platform::ServiceSlot<PlayerServices, NullPlayerServices>;

inline PlayerServices& PlayerService() { return PlayerSlot::Get(); }

}  // namespace quillory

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
  // --- Keyboard routing (shell/Keyrouting.cpp) ---
  // The player's menu commands its keys run: repeated playback (Ctrl+R), saving the recording as a
  // video (Ctrl+S), full screen (Escape), the window border (F2), the translucent display (F3), pause.
  virtual void KRP_RepMItemClick() = 0;
  virtual void SaveAVIFileMItemClick() = 0;
  virtual void FullScreenMItemClick() = 0;
  virtual void DispBoarderMItemClick() = 0;
  virtual void DispTrMItemClick() = 0;
  virtual void KRP_PauseMItemClick() = 0;
  // The control bar shows the volume again after a volume key.
  virtual void RedrawVolume() = 0;
};

// Without the player there is no control bar.
class NullPlayerServices : public PlayerServices {
 public:
  // --- Board window: caption ---
  void ReevaluateControlBar() override {}
  // --- Keyboard routing ---
  void KRP_RepMItemClick() override {}
  void SaveAVIFileMItemClick() override {}
  void FullScreenMItemClick() override {}
  void DispBoarderMItemClick() override {}
  void DispTrMItemClick() override {}
  void KRP_PauseMItemClick() override {}
  void RedrawVolume() override {}
};

using PlayerSlot = platform::ServiceSlot<PlayerServices, NullPlayerServices>;

inline PlayerServices& PlayerService() { return PlayerSlot::Get(); }

}  // namespace quillory

// What lower subsystems ask of the player program. Until the player installs its implementation, the null
// one below answers.
#pragma once

#include <cstdint>

#include "platform/Serviceslot.h"

namespace quillory {

class TImg;
class TObj;

class PlayerServices {
 public:
  virtual ~PlayerServices() = default;
  // --- Board window: caption ---
  // While the control bar is in use: decides again whether the bar must be shown and has it updated when
  // that differs from its state.
  virtual void ReevaluateControlBar() = 0;
  // --- Pointer input routing (shell/Pointerrouting.cpp) ---
  // A press, move or release at client point (x, y) goes to the control bar first; true when the bar
  // took it and the event ends there. Any button counts.
  virtual bool PlayerBarMouseDown(int32_t x, int32_t y) = 0;
  virtual bool PlayerBarMouseMove(int32_t x, int32_t y) = 0;
  virtual bool PlayerBarMouseUp(int32_t x, int32_t y) = 0;
  // --- Keyboard routing (shell/Keyrouting.cpp) ---
  // The player's full-screen command (Escape), which also shows or hides its control bar.
  virtual void FullScreenMItemClick() = 0;
  // --- Board view and repaint ---
  // Repaints a part of the bar: -1 all, 0 the progress update, 1 the left buttons, 2 speaker and gauge,
  // 3 the full-screen button, 4 the seek tip's region.
  virtual void InvalidatePlayerBar(int32_t part) = 0;
  // The bar is shown; draws its pixels inside `image` (placed in client coordinates); composites the
  // seek tip into a frame image.
  virtual bool ControlBarShown() = 0;
  virtual void DrawPlayerBar(TImg& image) = 0;
  virtual void DrawSeekTip(TImg& image) = 0;
  // --- Pointer watch: a pending seek is carried out, then the bar's progress is updated ---
  virtual void ApplySeekRequest() = 0;
  // --- Start-up ---
  // Readies a loaded document for playing, all its parts at every depth.
  virtual void PreparePlayerDocument(TObj& part) = 0;
  // In recording playback mode: the root starts at its first page in page mode 3, a one-page recording
  // gets a second page, and the bar's times are built.
  virtual void PrepareRecording(TObj& root) = 0;
};

// Without the player there is no control bar.
class NullPlayerServices : public PlayerServices {
 public:
  // --- Board window: caption ---
  void ReevaluateControlBar() override {}
  // --- Pointer input routing: no bar takes anything ---
  bool PlayerBarMouseDown(int32_t, int32_t) override { return false; }
  bool PlayerBarMouseMove(int32_t, int32_t) override { return false; }
  bool PlayerBarMouseUp(int32_t, int32_t) override { return false; }
  // --- Keyboard routing ---
  void FullScreenMItemClick() override {}
  // --- Board view and repaint: nothing to draw ---
  void InvalidatePlayerBar(int32_t) override {}
  bool ControlBarShown() override { return false; }
  void DrawPlayerBar(TImg&) override {}
  void DrawSeekTip(TImg&) override {}
  void ApplySeekRequest() override {}
  // --- Start-up: the document plays as loaded ---
  void PreparePlayerDocument(TObj&) override {}
  void PrepareRecording(TObj&) override {}
};

using PlayerSlot = platform::ServiceSlot<PlayerServices, NullPlayerServices>;

inline PlayerServices& PlayerService() { return PlayerSlot::Get(); }

}  // namespace quillory

// What `KRPlayer` adds to the board window: the control bar in recording playback mode, the player's
// full screen and the preparation of its documents. `KRPlayer` installs it for the life of its window.
#pragma once

#include <QRect>
#include <memory>

#include "player/Playerbar.h"
#include "player/Services.h"

namespace quillory {

class TMainForRunF;

// Readies `part` and all its descendants for the player: camera-capture launchers do nothing when
// clicked, sound, MIDI and recording parts are hidden, and in a recording (`recording`) no part drags.
void PrepareForPlayer(TObj& part, bool recording);

class TPlayerProgram final : public PlayerServices, public PlayerBarHost {
 public:
  // Installs itself into the player slot until it is destroyed.
  explicit TPlayerProgram(TMainForRunF& window);
  ~TPlayerProgram() override;
  TPlayerProgram(const TPlayerProgram&) = delete;
  TPlayerProgram& operator=(const TPlayerProgram&) = delete;

  TPlayerBar& Bar() { return bar_; }

  // --- PlayerServices ---
  void ReevaluateControlBar() override;
  bool PlayerBarMouseDown(int32_t x, int32_t y) override { return bar_.PlayerBarMouseDown(x, y); }
  bool PlayerBarMouseMove(int32_t x, int32_t y) override { return bar_.PlayerBarMouseMove(x, y); }
  bool PlayerBarMouseUp(int32_t x, int32_t y) override { return bar_.PlayerBarMouseUp(x, y); }
  // Bordered: borderless, maximised over the monitor and on top; borderless: a sizeable normal window.
  void FullScreenMItemClick() override;
  void InvalidatePlayerBar(int32_t part) override { bar_.InvalidatePlayerBar(part); }
  bool ControlBarShown() override { return bar_.shown; }
  void DrawPlayerBar(TImg& image) override { bar_.DrawPlayerBar(image); }
  void DrawSeekTip(TImg& image) override { bar_.DrawSeekTip(image); }
  void ApplySeekRequest() override { bar_.ApplySeekRequest(); }
  void PreparePlayerDocument(TObj& part) override;
  void PrepareRecording(TObj& root) override;

  // --- PlayerBarHost ---
  TObj* Root() override;
  int32_t ClientWidth() override;
  int32_t ClientHeight() override;
  bool FullScreen() override;
  bool PointerPresent() override;
  int32_t HeldButtons() override;
  bool RunPaused() override;
  void ToggleRunPause() override;
  void StartPlay(int32_t loops, int32_t wait) override;
  void SeekRoot(int32_t page, int32_t ms, bool feedSound) override;
  void ToggleFullScreen() override { FullScreenMItemClick(); }
  void SaveVideo() override;
  void UpdateCaption() override;
  int32_t Volume() override;
  void SetVolume(int32_t volume) override;
  void RepaintRectNow(const TRect& rect) override;
  void SetCursor(int32_t cursor) override;

 private:
  TMainForRunF& window_;
  TPlayerBar bar_{*this};
  // Where the bordered window stood before full screen; it goes back there.
  QRect normalBounds_;
  PlayerServices* previous_ = nullptr;
};

}  // namespace quillory

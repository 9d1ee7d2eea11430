// The player's control bar: a 24-pixel strip along the bottom of the board window, drawn pixel by pixel
// into images, hit-tested in the window's own pointer handlers and acting through its host. No widget:
// the bar is a model that the board window draws and feeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Rect.h"

namespace quillory {

class TImg;
class TObj;

inline constexpr int32_t kPlayerBarHeight = 24;

// The x boundaries of the bar's parts for a client width; the track is at least 1 pixel wide.
struct PlayerBarLayout {
  int32_t A = 46, B = 73, C = 100, D = 0, E = 0, F = 0;
  int32_t trackWidth = 1;
};
PlayerBarLayout LayoutPlayerBar(int32_t clientWidth);

// Zone codes of the bar; a pressed button holds the negative of its code.
enum PlayerBarZone : int32_t {
  pzNone = 0,
  pzPlay = 1,
  pzTrack = 2,
  pzTime = 3,
  pzMute = 4,
  pzVolume = 5,
  pzFullScreen = 6,
  pzRepeat = 7,
  pzSave = 8,
};
// The zone at x of a row inside the bar.
int32_t PlayerBarZoneAt(const PlayerBarLayout& layout, int32_t x);

// Entry i: the sum of the durations of pages 0..i of `root` in ms; a negative duration counts as 0.
std::vector<int64_t> PageEndTimes(TObj& root);
// The last end time, at least 1.
int64_t TotalTime(const std::vector<int64_t>& ends);

// The page position a seek drag asks for at track offset `a` (pixels right of the track's start): 0 left
// of the track, just below the page count right of it, else the page holding that share of the total
// time and the share of that page that is past.
double SeekPositionAt(const std::vector<int64_t>& ends, int32_t pageCount, int64_t a, int64_t trackWidth,
                      int64_t total);

// The volume a drag in the gauge sets at x: a bar's step, 0 to 100.
int32_t VolumeAt(int32_t x, int32_t gaugeLeft);

// "mm:ss/mm:ss" (three-digit minutes for both once the total reaches 100 minutes) and the tip's "mm:ss".
std::string PlayerTimeText(int64_t played, int64_t total);
std::string PlayerTipText(int64_t played);

// What the bar does and asks through: the board window, the run engine and the document root.
class PlayerBarHost {
 public:
  virtual ~PlayerBarHost() = default;
  // The document root; none before start-up.
  virtual TObj* Root() = 0;
  // The whole client area, bar included.
  virtual int32_t ClientWidth() = 0;
  virtual int32_t ClientHeight() = 0;
  // The window has no border; a real pointer move came since the last synthetic one; bit 0 the left
  // button is held.
  virtual bool FullScreen() = 0;
  virtual bool PointerPresent() = 0;
  virtual int32_t HeldButtons() = 0;
  virtual bool RunPaused() = 0;
  virtual void ToggleRunPause() = 0;
  // `TSimMainF::StartPlay` of the root.
  virtual void StartPlay(int32_t loops, int32_t wait) = 0;
  // `TSimMainF::SeekRoot`.
  virtual void SeekRoot(int32_t page, int32_t ms, bool feedSound) = 0;
  // The player's full-screen toggle; the video save command; the caption.
  virtual void ToggleFullScreen() = 0;
  virtual void SaveVideo() = 0;
  virtual void UpdateCaption() = 0;
  // The window's master volume, 0..100 or -1; setting it re-applies the MIDI player's volume.
  virtual int32_t Volume() = 0;
  virtual void SetVolume(int32_t volume) = 0;
  // Repaints a client rectangle now, or later when painting is held off.
  virtual void RepaintRectNow(const TRect& rect) = 0;
  virtual void SetCursor(int32_t cursor) = 0;
};

class TPlayerBar {
 public:
  explicit TPlayerBar(PlayerBarHost& host) : host_(host) {}

  // --- Pointer (the board window's handlers call these first; true: the event ends there) ---
  bool PlayerBarMouseMove(int32_t x, int32_t y);
  bool PlayerBarMouseDown(int32_t x, int32_t y);
  bool PlayerBarMouseUp(int32_t x, int32_t y);

  // --- Drawing ---
  // -1 whole bar, 0 progress update, 1 left buttons, 2 speaker and gauge, 3 full-screen button, 4 the
  // tip's region around the knob.
  void InvalidatePlayerBar(int32_t part);
  // Draws the bar's pixels that fall inside `image` (placed in client coordinates).
  void DrawPlayerBar(TImg& image);
  // Composites the seek tip into a frame image placed in client coordinates.
  void DrawSeekTip(TImg& image);

  // --- Playback ---
  // Builds the page end times and the total from the root's durations.
  void RebuildEndTimes();
  // The play button shows the play triangle.
  bool DisplayStopped();
  // The full-screen toggle changed the border: the bar shows in a bordered window, hides in full screen.
  void FollowFullScreen(bool fullScreen);
  // Carries out a pending seek request; then the progress update.
  void ApplySeekRequest();

  // --- State ---
  int32_t zone = 0;
  bool shown = true;
  bool tooltipActive = false;
  bool displayStopped = false;
  bool resumeAfterSeek = false;
  int32_t savedVolume = 100;
  int64_t played = 0;
  int64_t totalTime = 1;
  std::vector<int64_t> endTimes;
  int64_t knob = 0;
  double seekRequest = -1;

 private:
  PlayerBarLayout Layout() { return LayoutPlayerBar(host_.ClientWidth()); }
  int32_t Top() { return host_.ClientHeight() - kPlayerBarHeight; }
  void Invalidate(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void InvalidateTip(int64_t knobOffset);
  void RequestSeek(int32_t x);
  void DragVolume(int32_t x);
  void PressTrack();
  void ToggleRepeat();
  void PlayOrPause();
  void UpdateProgress();
  PlayerBarHost& host_;
};

}  // namespace quillory

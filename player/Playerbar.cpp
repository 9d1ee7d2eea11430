/*
 * Hit-tests the pointer against the playback bar, turns presses and drags into calls on the host,
 * and paints the bar and its seek tip. Pointer moves set zone; press and release act on it. A
 * track drag only stores seekRequest, which ApplySeekRequest or the release carries out, setting
 * the root's animPos; UpdateProgress derives played and knob from that for the drawing methods.
 * Positions are page numbers with a fraction, converted to and from time through endTimes and
 * totalTime, so RebuildEndTimes has to run again after page durations change.
 */
#include "player/Playerbar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "board/Obj.h"
#include "core/Img.h"
#include "platform/Textengine.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr uint32_t kLight = 0xDADADA, kDark = 0x202020, kTrackDark = 0x2F2F2F, kElapsed = 0xBBBBBB;
constexpr uint32_t kShadow = 0x505050, kTimeText = 0xC0C0C0, kWhite = 0xFFFFFF, kBlack = 0x000000;
// Keeps the end position just below the page count, so that truncating it still gives the last
// page: with 3 pages it truncates to index 2, while 3.0 would name a page past the end.
constexpr double kLastPosition = 1e-10;
// The times are written in the board window's own font: the system's fallback face runs "mm:ss/mm:ss"
// past the time's part into the speaker.
constexpr char kTimeFace[] = "ＭＳ Ｐゴシック";

// The button glyphs, 15 columns by 12 rows, bit 14 the leftmost column.
constexpr uint16_t kRepeatMask[12] = {0b000001000000000, 0b000001100000000, 0b001111110011100,
                                      0b011111110011110, 0b110001100000111, 0b110001000000011,
                                      0b110000000000011, 0b110000000100011, 0b111000001100011,
                                      0b011110011111110, 0b001110011111100, 0b000000001100000};
constexpr uint16_t kSaveMask[12] = {0b011111111111110, 0b101000000000101, 0b101000000000101,
                                    0b101000000000101, 0b101000000000101, 0b100111111111001,
                                    0b100000000000001, 0b100000000000001, 0b100011111110001,
                                    0b100011000110001, 0b100011000110001, 0b011111111111110};

// Writes opaque pixels given in client coordinates into an image placed in client coordinates.
class BarCanvas {
 public:
  explicit BarCanvas(TImg& image) : image_(image), place_(image.placeRect()) {}
  // Clipping here lets the drawing code use whole-bar coordinates on an image that covers only
  // part of the bar. The right and bottom edges are exclusive.
  void Put(int32_t x, int32_t y, uint32_t rgb) {
    if (x < place_.left || x >= place_.right || y < place_.top || y >= place_.bottom) return;
    image_.Row(y - place_.top)[x - place_.left] = 0xFF000000u | rgb;
  }
  // Both x0 and x1 are inclusive. A span with x1 left of x0 draws nothing, which the play triangle
  // relies on.
  void Span(int32_t x0, int32_t x1, int32_t y, uint32_t rgb) {
    if (y < place_.top || y >= place_.bottom) return;
    const int32_t from = std::max(x0, place_.left), to = std::min(x1 + 1, place_.right);
    uint32_t* row = image_.Row(y - place_.top);
    for (int32_t x = from; x < to; ++x) row[x - place_.left] = 0xFF000000u | rgb;
  }
  bool MeetsColumns(int32_t x0, int32_t x1) const { return x1 >= place_.left && x0 < place_.right; }
  // Text at half of a 36-pixel face, blended by 2x2 coverage, its bitmap's top-left at (x, y).
  void Text(const std::string& text, int32_t bitmapWidth, int32_t x, int32_t y, uint32_t rgb) {
    // The mask has one bit per pixel at twice the drawn size, with rows padded to whole bytes. A
    // bitmapWidth of 200 gives a stride of 25 and 900 bytes, blended into 100 by 18 pixels.
    const int32_t stride = (bitmapWidth + 7) / 8;
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * 36, 0);
    platform::MonoSurface surface{bits.data(), stride, bitmapWidth, 36, true};
    platform::DrawTextMono(surface, platform::TextFont{kTimeFace, 36}, 0, 23, text);
    image_.BlendMask2x(bits.data(), stride, rgb, x - place_.left, y - place_.top, bitmapWidth / 2, 18, false);
  }
  const TRect& place() const { return place_; }

 private:
  TImg& image_;
  TRect place_;
};

uint32_t Grey(int32_t g) { return static_cast<uint32_t>(g) * 0x010101u; }

// The ramp of bar row r; the lighter one of a hovered button.
uint32_t RowColour(int32_t r, bool light) {
  // The edge rows are the same on both ramps, so hovering changes only the rows between them.
  // There the grey falls from 128 in row 1 to 67 in row 22, or from 160 to 99 on the lighter ramp.
  if (r == 0) return 0x909085;
  if (r == 23) return 0x202020;
  return Grey((light ? 160 : 128) - 64 * (r - 1) / 22);
}

// Places the glyph in rows 6 to 17 below top; clear bits leave the background as it is.
void DrawMask(BarCanvas& canvas, const uint16_t (&mask)[12], int32_t left, int32_t top, uint32_t rgb) {
  for (int32_t row = 0; row < 12; ++row)
    for (int32_t col = 0; col < 15; ++col)
      if (mask[row] & (1u << (14 - col))) canvas.Put(left + col, top + 6 + row, rgb);
}

// The format widths are minimums: 425 seconds give "07:05", or "007:05" when wide, and longer
// minute counts are written in full.
std::string MinutesSeconds(int64_t seconds, bool wide) {
  char text[48];
  std::snprintf(text, sizeof text, wide ? "%03lld:%02lld" : "%02lld:%02lld",
                static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace

PlayerBarLayout LayoutPlayerBar(int32_t clientWidth) {
  PlayerBarLayout l;
  // The parts right of the track have fixed widths and are measured from the right edge, so the
  // track takes what is left. A width of 800 gives F 772, E 708, D 608 and a track of 481; the 27
  // pixels taken off are 13 before the track and 14 after it.
  l.F = clientWidth - 28;
  l.E = l.F - 64;
  l.D = l.E - 100;
  l.trackWidth = std::max(1, l.D - l.C - 27);
  return l;
}

int32_t PlayerBarZoneAt(const PlayerBarLayout& l, int32_t x) {
  // The tests depend on their order. A separator column belongs to the part on its right, so x
  // equal to A gives pzRepeat. The first 18 pixels from E are the speaker, the rest up to F the
  // gauge.
  if (x < l.A) return pzPlay;
  if (x < l.B) return pzRepeat;
  if (x < l.C) return pzSave;
  if (x < l.D) return pzTrack;
  if (x < l.E) return pzTime;
  if (x < l.E + 18) return pzMute;
  if (x < l.F) return pzVolume;
  return pzFullScreen;
}

std::vector<int64_t> PageEndTimes(TObj& root) {
  std::vector<int64_t> ends;
  const int32_t count = root.PageCount();
  ends.reserve(static_cast<size_t>(std::max(0, count)));
  int64_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Counting negative durations as 0 keeps the end times from falling, which the search in
    // SeekPositionAt needs.
    sum += std::max<int64_t>(0, root.GetPageDuration(i));
    ends.push_back(sum);
  }
  return ends;
}

int64_t TotalTime(const std::vector<int64_t>& ends) {
  // The total is a divisor in UpdateProgress, so an empty or zero-length document must not give 0.
  return ends.empty() ? 1 : std::max<int64_t>(1, ends.back());
}

double SeekPositionAt(const std::vector<int64_t>& ends, int32_t pageCount, int64_t a, int64_t trackWidth,
                      int64_t total) {
  const double last = pageCount - kLastPosition;
  if (a <= 0) return 0;
  if (a >= trackWidth || ends.empty()) return last;
  // With ends {1000, 3000}, a track of 400 and an offset of 200, t is 1500. Page 1 runs from 1000
  // to 3000, so the result is 1 + 500 / 2000 = 1.25.
  const int64_t t = a * total / std::max<int64_t>(1, trackWidth);
  const auto n = static_cast<int64_t>(ends.size());
  const auto end = [&](int64_t i) { return i < 0 ? int64_t{0} : ends[static_cast<size_t>(i)]; };
  // Halving steps bring i near the page; walking down and scanning up then find the first page holding t,
  // as a scan from page 0 would.
  int64_t i = n / 2, step = n / 2;
  // The step shrinks to 1, which ends the loop, and i is kept within 0 to n - 1 on both sides.
  while (step > 1) {
    step = (step + 1) / 2;
    if (t < end(i - 1))
      i = std::max<int64_t>(0, i - step);
    else if (end(i) < t)
      i = std::min(n - 1, i + step);
    else
      break;
  }
  while (i > 0 && t < end(i - 1)) --i;
  // A page of zero length has from equal to to and cannot match, so the division below never has a
  // zero divisor. If no page matches, as when all durations are 0, the end position is returned.
  for (; i < n; ++i) {
    const int64_t from = end(i - 1), to = end(i);
    if (from <= t && t < to)
      return static_cast<double>(i) + static_cast<double>(t - from) / static_cast<double>(to - from);
  }
  return last;
}

// Dividing before multiplying gives steps of 10. The first gauge bar starts at gaugeLeft + 20 and
// gives 4 / 4 * 10 = 10; the last starts at gaugeLeft + 56 and gives 100.
int32_t VolumeAt(int32_t x, int32_t gaugeLeft) { return std::clamp((x - gaugeLeft - 16) / 4 * 10, 0, 100); }

std::string PlayerTimeText(int64_t played, int64_t total) {
  // Times are rounded to the nearest second, so 1500 ms shows as 2. The total alone picks the
  // minute width, which keeps both halves in the same format throughout playback.
  const int64_t s = (played + 500) / 1000, S = (total + 500) / 1000;
  const bool wide = S / 60 >= 100;
  return MinutesSeconds(s, wide) + "/" + MinutesSeconds(S, wide);
}

std::string PlayerTipText(int64_t played) {
  // The tip has no total to go by and widens once the played time itself reaches 100 minutes.
  const int64_t s = (played + 500) / 1000;
  return MinutesSeconds(s, s / 60 > 99);
}

// --- Pointer ---

bool TPlayerBar::PlayerBarMouseMove(int32_t x, int32_t y) {
  const int32_t h = host_.ClientHeight();
  const bool held = host_.HeldButtons() != 0;
  const bool inRows = y >= h - kPlayerBarHeight && y < h && host_.PointerPresent();
  // In full screen the bar shows only while the pointer is in its rows. A held button suspends
  // this, so a drag that leaves the rows does not hide the bar.
  if (host_.FullScreen() && !held && shown != inRows) {
    shown = inRows;
    InvalidatePlayerBar(-1);
  }
  const PlayerBarLayout l = Layout();
  // The zone is frozen while a button is held: a drag goes on acting on the part it began in,
  // wherever the pointer is.
  if (!held) {
    const int32_t old = zone;
    zone = inRows ? PlayerBarZoneAt(l, x) : pzNone;
    if (zone != old) {
      if (zone == pzTrack) tooltipActive = true;
      const auto either = [&](std::initializer_list<int32_t> codes) {
        // A release leaves zone negative until the next move without a button, so the sign of old
        // is dropped. The new zone comes from the hit test and is not negative here.
        for (int32_t c : codes)
          if (std::abs(old) == c || zone == c) return true;
        return false;
      };
      if (either({pzPlay, pzRepeat, pzSave})) InvalidatePlayerBar(1);
      if (either({pzTrack})) InvalidatePlayerBar(4);
      if (either({pzFullScreen})) InvalidatePlayerBar(3);
    }
  }
  if (zone != pzNone) host_.SetCursor(zone == pzTime ? platform::crDefault : BoardCursorIds::CURPTOFF);
  if (host_.HeldButtons() & 1) {
    if (zone == pzTrack) RequestSeek(x);
    if (zone == pzVolume) DragVolume(x);
  }
  return zone != pzNone;
}

// Acts on the zone the last move set, not on the coordinates. Negating a button's code also
// removes its hover ramp, because DrawPlayerBar lights positive codes only. The speaker waits for
// the release, and the gauge for a move with the left button held.
bool TPlayerBar::PlayerBarMouseDown(int32_t x, int32_t) {
  switch (zone) {
    case pzNone:
      return false;
    case pzPlay:
    case pzRepeat:
    case pzSave:
      zone = -zone;
      InvalidatePlayerBar(1);
      break;
    case pzFullScreen:
      zone = -zone;
      InvalidatePlayerBar(3);
      break;
    case pzTrack:
      PressTrack();
      // A click without a drag jumps too: the press point is the first seek point.
      RequestSeek(x);
      break;
    default:
      break;
  }
  return true;
}

// Keeps the run paused while the track is dragged. ToggleRunPause flips the state, so each call is
// guarded by RunPaused. The flag is set before the pause, so that DisplayStopped does not take
// this pause for a stop.
void TPlayerBar::PressTrack() {
  TObj* root = host_.Root();
  if (root != nullptr && !root->anim.playing) {
    if (!host_.RunPaused()) host_.ToggleRunPause();
    host_.StartPlay(-1, -1);
  }
  resumeAfterSeek = !host_.RunPaused();
  if (resumeAfterSeek) host_.ToggleRunPause();
}

bool TPlayerBar::PlayerBarMouseUp(int32_t, int32_t) {
  if (zone == pzNone) return false;
  // This has to come before the tests for play below: ToggleRepeat may change zone to -pzPlay, and
  // the same release then goes on to PlayOrPause.
  if (zone == -pzRepeat) ToggleRepeat();
  if (zone == -pzSave) {
    if (!host_.RunPaused()) host_.ToggleRunPause();
    InvalidatePlayerBar(1);
    host_.SaveVideo();
    InvalidatePlayerBar(1);
    host_.UpdateCaption();
  }
  if (zone == pzMute) {
    const int32_t volume = host_.Volume();
    if (volume == -1) {
      // A fixed volume stays as it is.
    } else if (volume != 0) {
      // Kept only when muting from a level above 0, so the next press on the speaker can restore
      // it. Before the first mute it is 100.
      savedVolume = volume;
      host_.SetVolume(0);
    } else {
      host_.SetVolume(savedVolume);
    }
    InvalidatePlayerBar(2);
    host_.UpdateCaption();
  } else if (zone == -pzPlay) {
    PlayOrPause();
  } else if (zone == -pzFullScreen) {
    host_.ToggleFullScreen();
  } else if (zone == pzTrack) {
    TObj* root = host_.Root();
    if (root != nullptr) {
      // A request the timer has not carried out yet is where the release seeks to.
      if (seekRequest != -1) {
        // The page has to be set before pageIndex and the page duration are read below, or the
        // seek would go to the page shown before the drag.
        const auto p = static_cast<int32_t>(std::trunc(seekRequest));
        if (p != root->pageIndex) root->SetPagePos(p);
        root->anim.animPos = seekRequest;
        seekRequest = -1;
      }
      const int32_t page = root->pageIndex;
      const int64_t d = root->GetCurrentPageDuration();
      // The play position may have left the page meanwhile: the seek stays inside it.
      const double into = std::clamp(root->anim.animPos - page, 0.0, 1.0);
      // A share of 0.25 in a page of 2000 ms seeks to 500 ms. The release passes true for
      // feedSound, while the seeks during a drag pass false.
      if (d > 0) host_.SeekRoot(page, static_cast<int32_t>(std::trunc(into * static_cast<double>(d))), true);
    }
    // Resumes only a run that the press itself paused; one that was already paused stays so.
    if (resumeAfterSeek && host_.RunPaused()) host_.ToggleRunPause();
  }
  resumeAfterSeek = false;
  return true;
}

void TPlayerBar::ToggleRepeat() {
  TObj* root = host_.Root();
  if (root == nullptr) return;
  // A loop count of 0 is the repeat state, for which DrawPlayerBar lights the repeat glyph.
  if (root->anim.loopCount == 0) {
    root->SetLoopCount(1);
  } else {
    root->SetLoopCount(0);
    // Switching repeat on while stopped also starts playback.
    if (DisplayStopped()) zone = -pzPlay;
  }
  InvalidatePlayerBar(1);
  host_.UpdateCaption();
}

void TPlayerBar::PlayOrPause() {
  if (DisplayStopped()) {
    // A root that is still playing only needs the pause lifted and goes on from where it was.
    // StartPlay is for a root that is not playing, with 0 loops for repeat and 1 otherwise.
    if (host_.RunPaused()) host_.ToggleRunPause();
    TObj* root = host_.Root();
    if (root != nullptr && !root->anim.playing) host_.StartPlay(root->anim.loopCount == 0 ? 0 : 1, 0);
  } else if (!host_.RunPaused()) {
    host_.ToggleRunPause();
  }
  InvalidatePlayerBar(1);
  host_.UpdateCaption();
}

void TPlayerBar::RequestSeek(int32_t x) {
  TObj* root = host_.Root();
  if (root == nullptr) return;
  const PlayerBarLayout l = Layout();
  // C + 13 is the first pixel of the elapsed part, so it is offset 0. The seek is only stored
  // here, and a later move overwrites a request that has not been carried out yet.
  const double position =
      SeekPositionAt(endTimes, root->PageCount(), x - (l.C + 13), l.trackWidth, totalTime);
  if (position != root->anim.animPos) seekRequest = position;
}

void TPlayerBar::DragVolume(int32_t x) {
  // VolumeAt returns steps of 10, so moves within one step stop at the comparison below and cause
  // no repaint. A volume of -1 is fixed and stays untouched.
  const int32_t v = VolumeAt(x, Layout().E);
  if (host_.Volume() == -1 || v == host_.Volume()) return;
  host_.SetVolume(v);
  InvalidatePlayerBar(2);
  host_.UpdateCaption();
}

// --- Playback ---

void TPlayerBar::RebuildEndTimes() {
  TObj* root = host_.Root();
  endTimes = root != nullptr ? PageEndTimes(*root) : std::vector<int64_t>{};
  totalTime = TotalTime(endTimes);
}

bool TPlayerBar::DisplayStopped() {
  TObj* root = host_.Root();
  // A pause made by a press on the track does not count as stopped, so the button keeps its pause
  // bars during the drag.
  return (host_.RunPaused() && !resumeAfterSeek) || root == nullptr || !root->anim.playing;
}

void TPlayerBar::FollowFullScreen(bool fullScreen) {
  shown = !fullScreen;
  InvalidatePlayerBar(-1);
}

void TPlayerBar::ApplySeekRequest() {
  TObj* root = host_.Root();
  if (root != nullptr && seekRequest != -1) {
    const double r = seekRequest;
    const auto p = static_cast<int32_t>(std::trunc(r));
    if (p != root->pageIndex) root->SetPagePos(p);
    const int64_t d = root->GetCurrentPageDuration();
    // A request of 1.25 on a page of 2000 ms seeks to page 1 at 500 ms. A page without duration
    // skips this call and gets only its position set.
    if (d > 0) host_.SeekRoot(p, static_cast<int32_t>(std::trunc((r - p) * static_cast<double>(d))), false);
    // Written after the seek so that animPos holds the exact request rather than one cut to whole
    // milliseconds; the progress update below reads it.
    root->anim.animPos = r;
  }
  seekRequest = -1;
  InvalidatePlayerBar(0);
}

// --- Drawing ---

void TPlayerBar::Invalidate(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // The host may repaint inside this call, so callers must first update the fields that drawing
  // reads. Empty rectangles are dropped.
  if (right > left && bottom > top) host_.RepaintRectNow({left, top, right, bottom});
}

void TPlayerBar::InvalidateTip(int64_t knobOffset) {
  // x is the knob's column. The rectangle holds the 50 by 28 pixel tip with one spare column on
  // the right, and ends where the bar begins.
  const int32_t x = Layout().C + static_cast<int32_t>(knobOffset) + 13;
  const int32_t h = host_.ClientHeight();
  Invalidate(x - 25, h - 52, x + 26, h - 24);
}

void TPlayerBar::InvalidatePlayerBar(int32_t part) {
  const PlayerBarLayout l = Layout();
  const int32_t w = host_.ClientWidth(), top = Top(), bottom = host_.ClientHeight();
  switch (part) {
    case -1:
      Invalidate(0, top, w, bottom);
      break;
    case 0:
      UpdateProgress();
      break;
    case 1:
      Invalidate(0, top, l.C, bottom);
      break;
    case 2:
      Invalidate(l.E, top, l.F, bottom);
      break;
    case 3:
      Invalidate(l.F, top, w, bottom);
      break;
    case 4:
      InvalidateTip(knob);
      // Five columns centred on the white line that DrawPlayerBar puts at the knob.
      Invalidate(l.C + static_cast<int32_t>(knob) + 11, top, l.C + static_cast<int32_t>(knob) + 16, bottom);
      break;
    default:
      break;
  }
}

void TPlayerBar::UpdateProgress() {
  TObj* root = host_.Root();
  if (root == nullptr) return;
  const double pos = std::max(0.0, root->anim.animPos);
  const auto i = static_cast<int64_t>(std::trunc(pos));
  // A position past the table means it is out of date, so it is rebuilt. Should it still be too
  // short, end() falls back to the last entry.
  if (i >= static_cast<int64_t>(endTimes.size())) RebuildEndTimes();
  const auto end = [&](int64_t k) {
    if (k < 0 || endTimes.empty()) return int64_t{0};
    return endTimes[static_cast<size_t>(std::min<int64_t>(k, static_cast<int64_t>(endTimes.size()) - 1))];
  };
  // The reverse of SeekPositionAt: with ends {1000, 3000}, position 1.25 gives 0.75 * 1000 + 0.25
  // * 3000 = 1500 ms, which puts the knob at 200 on a track of 400.
  const int64_t prev = pos >= 1 ? end(i - 1) : 0, cur = end(i);
  const double f = pos - static_cast<double>(i);
  const auto now =
      static_cast<int64_t>(std::trunc((1 - f) * static_cast<double>(prev) + f * static_cast<double>(cur)));
  const PlayerBarLayout l = Layout();
  const int64_t newKnob = l.trackWidth * now / totalTime;
  const int32_t top = Top(), bottom = host_.ClientHeight();
  // Rounds as the time text does, so the time is repainted only when its displayed second changes.
  // Between those changes played keeps its older value.
  if ((played + 500) / 1000 != (now + 500) / 1000) {
    played = now;
    if (shown) {
      Invalidate(l.D, top, l.E, bottom);
      if (tooltipActive) {
        InvalidateTip(knob);
        InvalidateTip(newKnob);
      }
    }
  }
  if (newKnob != knob) {
    const int64_t old = knob;
    knob = newKnob;
    if (shown) {
      // Reaches two columns beyond the old and the new knob, so the marker line is both erased and
      // redrawn. knob is already updated, as the repaint may happen at once.
      const int32_t x0 = l.C + 13 + static_cast<int32_t>(std::min(old, newKnob)) - 2;
      const int32_t x1 = l.C + 13 + static_cast<int32_t>(std::max(old, newKnob)) + 3;
      Invalidate(x0, top, x1, bottom);
      if (tooltipActive) {
        InvalidateTip(old);
        InvalidateTip(newKnob);
      }
    }
  }
}

// Paints back to front, so the ramp must come first and the marker line last. It does not look at
// shown; that is left to the caller.
void TPlayerBar::DrawPlayerBar(TImg& image) {
  if (!image.HasPixels()) return;
  BarCanvas canvas(image);
  const PlayerBarLayout l = Layout();
  const int32_t top = Top();
  const TRect& place = canvas.place();
  if (place.bottom <= top || place.top >= top + kPlayerBarHeight) return;
  // Kept for TPlayerProgram::ReevaluateControlBar, which compares it with the current state.
  displayStopped = DisplayStopped();
  TObj* root = host_.Root();
  const auto lit = [&](int32_t z) { return zone == z; };
  // Background: the ramp, black separators, the lighter ramp on a hovered button.
  for (int32_t r = 0; r < kPlayerBarHeight; ++r) {
    const int32_t y = top + r;
    if (y < place.top || y >= place.bottom) continue;
    canvas.Span(place.left, place.right - 1, y, RowColour(r, false));
    for (int32_t x : {l.A, l.B, l.C, l.D, l.E, l.F}) canvas.Put(x, y, kBlack);
    const uint32_t light = RowColour(r, true);
    if (lit(pzPlay)) canvas.Span(place.left, l.A - 1, y, light);
    if (lit(pzRepeat)) canvas.Span(l.A + 1, l.B - 1, y, light);
    if (lit(pzSave)) canvas.Span(l.B + 1, l.C - 1, y, light);
    if (lit(pzFullScreen)) canvas.Span(l.F + 1, place.right - 1, y, light);
  }
  // The track: outline, gap, inner track, elapsed part.
  const int32_t t0 = l.C + 10, t1 = l.D - 11;
  if (t1 >= t0 && canvas.MeetsColumns(t0, t1)) {
    // The outline is one pixel shorter at each end in rows 4 and 19, which rounds its corners.
    // Rows 5 and 18 set only the end pixels, so the ramp shows through as the gap.
    canvas.Span(t0 + 1, t1 - 1, top + 4, kTrackDark);
    canvas.Span(t0 + 1, t1 - 1, top + 19, kTrackDark);
    for (int32_t r : {5, 18}) {
      canvas.Put(t0, top + r, kTrackDark);
      canvas.Put(t1, top + r, kTrackDark);
    }
    for (int32_t r = 6; r <= 17; ++r) {
      canvas.Span(t0, t1, top + r, kTrackDark);
      canvas.Put(l.C + 11, top + r, RowColour(r, false));
      canvas.Put(l.D - 12, top + r, RowColour(r, false));
    }
    // The elapsed part is knob pixels long; at its largest, knob equals trackWidth and the part
    // ends at D - 15.
    if (knob > 0)
      for (int32_t r = 7; r <= 16; ++r)
        canvas.Span(l.C + 13, l.C + 13 + static_cast<int32_t>(knob) - 1, top + r, kElapsed);
  }
  if (place.left < l.A) {
    if (displayStopped) {
      // Row 12 runs from 16 to 28, and each row away from it loses two columns, down to one pixel
      // in rows 6 and 18. In rows 4, 5 and 19 the end falls left of 16 and nothing is drawn.
      for (int32_t r = 4; r <= 19; ++r) canvas.Span(16, 28 - 2 * std::abs(r - 12), top + r, kLight);
    } else {
      for (int32_t r = 6; r <= 17; ++r) {
        canvas.Span(17, 20, top + r, kLight);
        canvas.Span(24, 27, top + r, kLight);
      }
    }
  }
  if (canvas.MeetsColumns(l.A, l.C)) {
    DrawMask(canvas, kRepeatMask, l.A + 7, top,
             root != nullptr && root->anim.loopCount == 0 ? kLight : kDark);
    DrawMask(canvas, kSaveMask, l.B + 7, top, kLight);
  }
  if (canvas.MeetsColumns(l.D, l.E)) {
    const std::string text = PlayerTimeText(played, totalTime);
    const int32_t width = 2 * std::max(0, l.E - l.D);
    if (width > 0) {
      // The shadow goes first, one pixel up and left, so that the text covers it.
      canvas.Text(text, width, l.D + 10, top + 5, kShadow);
      canvas.Text(text, width, l.D + 11, top + 6, kTimeText);
    }
  }
  if (canvas.MeetsColumns(l.E, l.F)) {
    const int32_t volume = host_.Volume();
    // A fixed volume of -1 also gives a dark speaker, and no lit bars below because -1 / 10 is 0.
    const uint32_t speaker = volume < 10 ? kDark : kLight;
    for (int32_t r = 9; r <= 15; ++r) canvas.Span(l.E + 8, l.E + 10, top + r, speaker);
    // The cone widens to the right: column E + 12 covers rows 8 to 16, column E + 15 rows 5 to 19.
    for (int32_t r = 5; r <= 19; ++r)
      for (int32_t x = l.E + 12; x <= l.E + 15; ++x)
        if (x - l.E - 8 >= std::abs(r - 12)) canvas.Put(x, top + r, speaker);
    for (int32_t k = 0; k < 10; ++k) {
      // Whole tens count: a volume of 45 lights four bars.
      const uint32_t bar = k < volume / 10 ? kLight : kDark;
      for (int32_t r = 5; r <= 19; ++r) canvas.Span(l.E + 20 + 4 * k, l.E + 21 + 4 * k, top + r, bar);
    }
  }
  if (canvas.MeetsColumns(l.F, place.right)) {
    const int32_t F = l.F;
    for (int32_t r = 9; r <= 15; ++r) canvas.Span(F + 12, F + 19, top + r, kLight);
    for (int32_t r : {5, 6, 18, 19}) {
      canvas.Span(F + 8, F + 12, top + r, kLight);
      canvas.Span(F + 19, F + 23, top + r, kLight);
    }
    for (int32_t r = 5; r <= 19; ++r) {
      // Leaving out rows 10 to 15 breaks the uprights, so they form four corner brackets around
      // the block.
      if (r > 9 && r < 16) continue;
      for (int32_t x : {F + 8, F + 9, F + 22, F + 23}) canvas.Put(x, top + r, kLight);
    }
  }
  // This column is also the left one of the two pixels at the tip's point, so the line continues
  // the pointer.
  if (tooltipActive)
    for (int32_t r = 0; r <= 22; ++r) canvas.Put(l.C + static_cast<int32_t>(knob) + 13, top + r, kWhite);
}

// Also ends the tip: PlayerBarMouseMove turns tooltipActive on and repaints this region when the
// pointer leaves the track, and the flag is cleared here once zone is no longer pzTrack.
void TPlayerBar::DrawSeekTip(TImg& image) {
  if (!tooltipActive) return;
  if (zone != pzTrack) {
    tooltipActive = false;
    return;
  }
  if (!image.HasPixels()) return;
  const PlayerBarLayout l = Layout();
  const int32_t left = l.C + static_cast<int32_t>(knob) - 12, top = host_.ClientHeight() - 52;
  const TRect& place = image.placeRect();
  if (left + 50 <= place.left || left >= place.right || top + 28 <= place.top || top >= place.bottom) return;
  BarCanvas canvas(image);
  const auto span = [&](int32_t x0, int32_t x1, int32_t r, uint32_t rgb) {
    canvas.Span(left + x0, left + x1, top + r, rgb);
  };
  const auto dot = [&](int32_t x, int32_t r, uint32_t rgb) { canvas.Put(left + x, top + r, rgb); };
  span(2, 47, 0, kWhite);
  for (int32_t r : {1, 21}) {
    dot(1, r, kWhite);
    dot(48, r, kWhite);
    span(2, 47, r, kBlack);
  }
  for (int32_t r = 2; r <= 20; ++r) {
    dot(0, r, kWhite);
    dot(49, r, kWhite);
    span(1, 48, r, kBlack);
  }
  span(2, 20, 22, kWhite);
  // The black gap in the lower edge opens into the pointer, which narrows by one column on each
  // side per row until it ends in the two pixels of row 27.
  span(21, 30, 22, kBlack);
  span(31, 47, 22, kWhite);
  for (int32_t r = 23; r <= 26; ++r) {
    dot(r - 2, r, kWhite);
    dot(53 - r, r, kWhite);
    span(r - 1, 52 - r, r, kBlack);
  }
  dot(25, 27, kWhite);
  dot(26, 27, kWhite);
  canvas.Text(PlayerTipText(played), 100, left + 7, top + 5, kWhite);
}

}  // namespace quillory

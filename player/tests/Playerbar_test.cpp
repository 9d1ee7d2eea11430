/*
 * Checks the player's control bar without a real window: its layout, seek and text functions
 * directly, and the bar itself through a fake host that logs what the bar asks for. Pointer tests
 * set the host's button and play state, send move, press and release in that order, then compare
 * the log, the root's position and the bar's fields. Seek and progress tests first have the bar
 * build its end times from the root's page durations. Drawing tests put the bar into a state, draw
 * it into an image in client coordinates and sample pixels, or hand those pixels to a shared check
 * for parts that do not show whole. The expected numbers lean on the fake host's defaults, a
 * height of 600 and three pages of 1, 2 and 3 seconds, so changing those shifts many results.
 */
#include "player/Playerbar.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "player/tests/Playerbarlayout.h"
#include "shell/Services.h"

namespace quillory::playerbar_test {
namespace {

using Log = std::vector<std::string>;

// The board window, run engine and root as the bar sees them, recording what the bar does.
class FakeBarHost final : public PlayerBarHost {
 public:
  // The new root already has page 0, so only the further pages are inserted. Page i lasts 1000 *
  // (i + 1) ms: three pages give 1000, 2000 and 3000 ms, hence the end times 1000, 3000 and 6000
  // that the seek tests count on.
  explicit FakeBarHost(int32_t pages = 3) : root(TObj::CreateRoot("Rec", kindControl)) {
    for (int32_t i = 1; i < pages; ++i) root->InsertPage(i, "p" + std::to_string(i), -1);
    for (int32_t i = 0; i < pages; ++i) root->SetPageDuration(i, 1000 * (i + 1));
  }
  TObj* Root() override { return root.get(); }
  int32_t ClientWidth() override { return width; }
  int32_t ClientHeight() override { return height; }
  bool FullScreen() override { return fullScreen; }
  bool PointerPresent() override { return present; }
  int32_t HeldButtons() override { return held; }
  bool RunPaused() override { return paused; }
  // Logs the state after the flip, so a test reads "pause" when a running host was halted and
  // "resume" when a paused one went on.
  void ToggleRunPause() override {
    paused = !paused;
    log.push_back(paused ? "pause" : "resume");
  }
  // Marks the root as playing, as a real start would, so that what the bar does next sees a
  // running root. Neither `paused` nor the root's loop count is touched here.
  void StartPlay(int32_t loops, int32_t wait) override {
    root->anim.playing = 1;
    log.push_back("start " + std::to_string(loops) + " " + std::to_string(wait));
  }
  // Only logs. The root's `pageIndex` and `animPos`, which the seek tests read afterwards, are
  // therefore written by the bar itself and not by the host.
  void SeekRoot(int32_t page, int32_t ms, bool feedSound) override {
    log.push_back("seek " + std::to_string(page) + " " + std::to_string(ms) +
                  (feedSound ? " sound" : " silent"));
  }
  void ToggleFullScreen() override { log.push_back("full screen"); }
  void SaveVideo() override { log.push_back("save video"); }
  void UpdateCaption() override { ++captions; }
  int32_t Volume() override { return volume; }
  void SetVolume(int32_t v) override { volume = v; }
  void RepaintRectNow(const TRect& rect) override { repaints.push_back(rect); }
  void SetCursor(int32_t c) override { cursor = c; }

  std::unique_ptr<TObj> root;
  int32_t width = 1024, height = 600;
  bool fullScreen = false, present = true, paused = false;
  int32_t held = 0, volume = 100, captions = 0, cursor = -1;
  Log log;
  std::vector<TRect> repaints;
};

// The middle row of the bar, which fills the last 24 rows (576 to 599) of the fake window's
// default height of 600.
constexpr int32_t kBarRow = 600 - 12;

// --- Layout and zones ---

TEST(PlayerBarLayout, BoundariesFollowTheWidthAndTheTrackKeepsOnePixel) {
  struct Case {
    int32_t width, D, E, F, track;
  };
  // D, E and F keep 192, 92 and 28 pixels from the right edge while A, B and C stay fixed on the
  // left. The track gets D - 127 pixels: 832 - 127 = 705 at width 1024. At 320 that is exactly 1;
  // below it the result would reach zero or less and is held at 1, so dividing by the track width
  // stays possible.
  for (const Case& c :
       {Case{1024, 832, 932, 996, 705}, Case{3840, 3648, 3748, 3812, 3521}, Case{320, 128, 228, 292, 1},
        Case{319, 127, 227, 291, 1}, Case{200, 8, 108, 172, 1}, Case{0, -192, -92, -28, 1}}) {
    const PlayerBarLayout l = LayoutPlayerBar(c.width);
    EXPECT_EQ(l.A, 46);
    EXPECT_EQ(l.B, 73);
    EXPECT_EQ(l.C, 100);
    EXPECT_EQ(l.D, c.D) << c.width;
    EXPECT_EQ(l.E, c.E) << c.width;
    EXPECT_EQ(l.F, c.F) << c.width;
    EXPECT_EQ(l.trackWidth, c.track) << c.width;
  }
}

TEST(PlayerBarLayout, EveryZoneStartsAtItsBoundary) {
  const PlayerBarLayout l = LayoutPlayerBar(1024);
  struct Case {
    int32_t x, zone;
  };
  // Most pairs are the last pixel of one zone and the first of the next, which pins each boundary
  // to the zone on its right. The change from speaker to gauge at 950 is E + 18 and has no field
  // of its own in the layout.
  for (const Case& c :
       {Case{0, pzPlay}, Case{45, pzPlay}, Case{46, pzRepeat}, Case{72, pzRepeat}, Case{73, pzSave},
        Case{99, pzSave}, Case{100, pzTrack}, Case{831, pzTrack}, Case{832, pzTime}, Case{931, pzTime},
        Case{932, pzMute}, Case{949, pzMute}, Case{950, pzVolume}, Case{995, pzVolume},
        Case{996, pzFullScreen}, Case{1023, pzFullScreen}})
    EXPECT_EQ(PlayerBarZoneAt(l, c.x), c.zone) << c.x;
}

// --- Seek search ---

double LinearSeek(const std::vector<int64_t>& ends, int32_t pages, int64_t a, int64_t track, int64_t total) {
  // Offsets at or before the track's start give 0, and those at or past its end give a value just
  // under the page count, so that its whole part is still the last page's index.
  if (a <= 0) return 0;
  if (a >= track) return pages - 1e-10;
  // Integer division drops the fraction of a millisecond. The searched function must truncate the
  // same way, or positions next to a page boundary would land on different pages.
  const int64_t t = a * total / track;
  for (size_t i = 0; i < ends.size(); ++i) {
    const int64_t from = i == 0 ? 0 : ends[i - 1], to = ends[i];
    // The range is half open, so a page of zero length has `from` equal to `to` and never matches;
    // this also keeps the division below from dividing by zero. An offset on a boundary belongs to
    // the next page that has a length.
    if (from <= t && t < to)
      return static_cast<double>(i) + static_cast<double>(t - from) / static_cast<double>(to - from);
  }
  // Reached when no page contains `t`: with end times {0, 0} the total counts as 1, `t` is 0 for
  // offsets inside the track, and no page matches.
  return pages - 1e-10;
}

TEST(PlayerBarSeek, TheSearchFindsWhatALinearScanFinds) {
  // The fixed seed makes each run use the same lists, so the list number and offset in a failure
  // message are enough to find the case again.
  std::mt19937 random(75);
  for (int list = 0; list < 300; ++list) {
    const int32_t pages = 1 + static_cast<int32_t>(random() % 40);
    std::vector<int64_t> ends;
    int64_t sum = 0;
    for (int32_t i = 0; i < pages; ++i) {
      // Zero-length pages and long ones side by side.
      const uint32_t kind = random() % 4;
      // About a quarter of the pages have no length, a quarter last under 50 ms and the rest up to
      // about 4000 s. Runs of equal end times are where a binary search could settle on the wrong
      // page.
      sum += kind == 0 ? 0 : kind == 1 ? random() % 50 : static_cast<int64_t>(random() % 4000000);
      ends.push_back(sum);
    }
    const int64_t total = TotalTime(ends);
    const int64_t track = 1 + static_cast<int64_t>(random() % 4000);
    for (int probe = 0; probe < 50; ++probe) {
      // Offsets run from -10 to track + 9, so both clamped ends are probed as well as the inside
      // of the track.
      const int64_t a = static_cast<int64_t>(random() % (track + 20)) - 10;
      // ASSERT rather than EXPECT ends the test at the first mismatch instead of reporting up to
      // 15000 of them.
      ASSERT_DOUBLE_EQ(SeekPositionAt(ends, pages, a, track, total), LinearSeek(ends, pages, a, track, total))
          << "list " << list << " a " << a;
    }
  }
}

TEST(PlayerBarSeek, LongRecordingsKeepTheirSeekPositionsInSixtyFourBits) {
  // Two pages of 1 h: the product of offset and total passes 2^31 early on the track.
  const std::vector<int64_t> ends{3600000, 7200000};
  // 3000 * 7200000 is 21.6 billion, and 32 bits would already overflow from offset 299 on. The
  // time is about 6134620 ms, which is 2534620 ms into the second page, or position 1.704.
  const double position = SeekPositionAt(ends, 2, 3000, 3521, 7200000);
  // The expected value keeps the fraction of a millisecond that the search drops. One millisecond
  // of a 1 h page is about 2.8e-7 of a position, so a tolerance of 1e-6 covers it.
  EXPECT_NEAR(position, 1.0 + (3000.0 * 7200000 / 3521 - 3600000) / 3600000, 1e-6);
  EXPECT_DOUBLE_EQ(SeekPositionAt(ends, 2, 3521, 3521, 7200000), 2 - 1e-10);
  EXPECT_DOUBLE_EQ(SeekPositionAt(ends, 2, 0, 3521, 7200000), 0);
}

TEST(PlayerBarSeek, NegativeDurationsCountAsNothingInTheEndTimes) {
  FakeBarHost host(3);
  host.root->SetPageDuration(1, -500);
  // Page 1 ends where page 0 does, so the list never decreases, which the seek search needs: 1000,
  // 1000 + 0, 1000 + 3000.
  EXPECT_EQ(PageEndTimes(*host.root), (std::vector<int64_t>{1000, 1000, 4000}));
  // An empty or zero-length recording has a total of 1, not 0, because the total is used as a
  // divisor.
  EXPECT_EQ(TotalTime({}), 1);
  EXPECT_EQ(TotalTime({0, 0}), 1);
}

// --- Volume and texts ---

TEST(PlayerBarVolume, TheGaugeSetsWholeStepsAndZeroLeftOfItsFirstBar) {
  const int32_t E = 932;
  struct Case {
    int32_t x, volume;
  };
  // From E + 20 on, each four pixels add 10: offset 20 gives 10, offset 24 gives 20 and offset 56
  // gives 100. Beyond either end the value stays at 0 or 100, which a drag outside the gauge
  // relies on.
  for (const Case& c :
       {Case{E + 18, 0}, Case{E + 19, 0}, Case{E + 20, 10}, Case{E + 23, 10}, Case{E + 24, 20},
        Case{E + 56, 100}, Case{E + 63, 100}, Case{E + 200, 100}, Case{E - 50, 0}})
    EXPECT_EQ(VolumeAt(c.x, E), c.volume) << c.x - E;
}

TEST(PlayerBarText, TimesShowMinutesAndSecondsWithThreeDigitsPastNinetyNineMinutes) {
  struct Case {
    int64_t played, total;
    const char* text;
  };
  // Times round to the nearest second: 499 ms is still 0 and 500 ms is 1, so 61500 ms shows as
  // 01:02. The total decides the digits on both sides: 5999500 ms rounds to 6000 s, or 100:00, and
  // the played time widens to 000:00 with it.
  for (const Case& c :
       {Case{0, 1, "00:00/00:00"}, Case{499, 60499, "00:00/01:00"}, Case{500, 61500, "00:01/01:02"},
        Case{3599500, 5999499, "60:00/99:59"}, Case{0, 5999500, "000:00/100:00"}})
    EXPECT_EQ(PlayerTimeText(c.played, c.total), c.text);
  EXPECT_EQ(PlayerTipText(5999499), "99:59");
  EXPECT_EQ(PlayerTipText(5999500), "100:00");
}

// --- Pointer: hover, press and release ---

class PlayerBarPointer : public ::testing::Test {
 protected:
  // A press and release of the left button at x in the bar, the release at `releaseX` (same when -1).
  void Click(int32_t x, int32_t releaseX = -1) {
    bar.PlayerBarMouseMove(x, kBarRow);
    // The host reports the button as it is at each event: down for the press and the drag, up
    // again before the release arrives.
    host.held = 1;
    EXPECT_TRUE(bar.PlayerBarMouseDown(x, kBarRow));
    // The drag goes to row 100, far above the bar, so a press stays with the bar even when the
    // pointer leaves its rows. Without `releaseX` no move comes between press and release.
    if (releaseX >= 0) bar.PlayerBarMouseMove(releaseX, 100);
    host.held = 0;
    EXPECT_TRUE(bar.PlayerBarMouseUp(releaseX >= 0 ? releaseX : x, kBarRow));
  }
  FakeBarHost host;
  // Must stay declared after `host`: the bar is built with a reference to it and has to be
  // destroyed first.
  TPlayerBar bar{host};
};

TEST_F(PlayerBarPointer, TheBoardAboveTheBarIsNotTaken) {
  // Row 575 is the last one above the bar, which begins at 576.
  EXPECT_FALSE(bar.PlayerBarMouseMove(300, 575));
  EXPECT_FALSE(bar.PlayerBarMouseDown(300, 575));
  EXPECT_FALSE(bar.PlayerBarMouseUp(300, 575));
  host.present = false;
  EXPECT_FALSE(bar.PlayerBarMouseMove(300, kBarRow)) << "a synthetic move is no pointer over the bar";
  EXPECT_TRUE(host.log.empty());
}

TEST_F(PlayerBarPointer, ButtonsActOnReleaseWhereverThePointerIsThen) {
  struct Case {
    const char* name;
    int32_t x;
    bool playing, paused;
    int32_t loopCount;
    Log expected;
    int32_t loopAfter;
  };
  // A loop count of 0 repeats endlessly and 1 plays once; the repeat button switches between them.
  // A stopped root is started with its own loop count, while a paused one is only resumed. Turning
  // repeat on also starts a stopped root, but turning it off does not.
  const std::vector<Case> cases{
      {"play on a stopped root", 20, false, false, 1, {"start 1 0"}, 1},
      {"play on a stopped continuous root", 20, false, false, 0, {"start 0 0"}, 0},
      {"play on a paused root", 20, true, true, 1, {"resume"}, 1},
      {"pause a playing root", 20, true, false, 1, {"pause"}, 1},
      {"repeat on while stopped starts", 60, false, false, 1, {"start 0 0"}, 0},
      {"repeat on while playing", 60, true, false, 1, {}, 0},
      {"repeat off", 60, false, false, 0, {}, 1},
      {"save video pauses first", 85, true, false, 1, {"pause", "save video"}, 1},
      {"full screen", 1000, true, false, 1, {"full screen"}, 1},
  };
  for (const Case& c : cases) {
    // The cases share one bar and host, so the play state, loop count, pause state and log are all
    // set again here.
    host.root->anim.playing = c.playing ? 1 : 0;
    host.root->anim.loopCount = static_cast<uint8_t>(c.loopCount);
    host.paused = c.paused;
    host.log.clear();
    // The release at 400 lies over the track, yet the button that was pressed acts and no seek is
    // logged.
    Click(c.x, 400);
    EXPECT_EQ(host.log, c.expected) << c.name;
    EXPECT_EQ(host.root->anim.loopCount, c.loopAfter) << c.name;
    // Takes the pointer off the bar, so the next case begins with nothing hovered.
    bar.PlayerBarMouseMove(400, 300);
  }
}

TEST_F(PlayerBarPointer, MuteSavesTheVolumeAndGivesItBack) {
  const int32_t speaker = LayoutPlayerBar(1024).E + 5;
  host.volume = 70;
  Click(speaker);
  EXPECT_EQ(host.volume, 0);
  Click(speaker);
  EXPECT_EQ(host.volume, 70);
  // Dragged to 0, mute gives back what the last mute saved.
  host.volume = 0;
  // A new bar has saved no volume yet, so unmuting from 0 falls back to 100; the first bar would
  // still hold the 70 from above.
  TPlayerBar fresh{host};
  fresh.PlayerBarMouseMove(speaker, kBarRow);
  fresh.PlayerBarMouseDown(speaker, kBarRow);
  fresh.PlayerBarMouseUp(speaker, kBarRow);
  EXPECT_EQ(host.volume, 100);
  // A fixed volume stays fixed.
  host.volume = -1;
  Click(speaker);
  EXPECT_EQ(host.volume, -1);
}

TEST_F(PlayerBarPointer, TheGaugeFollowsADragButNotAPlainPress) {
  const int32_t E = LayoutPlayerBar(1024).E;
  host.volume = 50;
  bar.PlayerBarMouseMove(E + 40, kBarRow);
  host.held = 1;
  bar.PlayerBarMouseDown(E + 40, kBarRow);
  // The press alone leaves 50. The move that follows, though at the same point, sets the volume:
  // offset 40 is the sixth bar, so 60.
  EXPECT_EQ(host.volume, 50);
  bar.PlayerBarMouseMove(E + 40, kBarRow);
  EXPECT_EQ(host.volume, 60);
  // E - 30 lies over the time text. Were the zone looked up again during the drag, the volume
  // would stay at 60 instead of going to 0.
  bar.PlayerBarMouseMove(E - 30, kBarRow);
  EXPECT_EQ(host.volume, 0) << "the zone stays the gauge while the button is held";
  host.held = 0;
  bar.PlayerBarMouseUp(E - 30, kBarRow);
}

TEST_F(PlayerBarPointer, ASeekDragPausesRequestsAndSeeksWithSoundAtRelease) {
  bar.RebuildEndTimes();
  host.root->anim.playing = 1;
  const PlayerBarLayout l = LayoutPlayerBar(1024);
  // The track's first pixel is C + 13, so this is offset 10 on the track.
  bar.PlayerBarMouseMove(l.C + 13 + 10, kBarRow);
  host.held = 1;
  bar.PlayerBarMouseDown(l.C + 13 + 10, kBarRow);
  EXPECT_EQ(host.log, (Log{"pause"}));
  // Remembers that the root was running before the press paused it; only then does the release
  // resume it.
  EXPECT_TRUE(bar.resumeAfterSeek);
  bar.PlayerBarMouseMove(l.C + 13 + l.trackWidth + 50, kBarRow);
  // 50 pixels past the end is held just below 3, since converting 3 itself to a page index would
  // name a page that does not exist.
  EXPECT_DOUBLE_EQ(bar.seekRequest, 3 - 1e-10) << "never the page count itself";
  // The timer carries a request out without sound: half of page 1's 2 s.
  bar.seekRequest = 1.5;
  // Position 1.5 is page 1 at half of its 2000 ms, hence "seek 1 1000 silent" in the log.
  // Afterwards -1 means that no request is waiting.
  bar.ApplySeekRequest();
  EXPECT_EQ(host.root->pageIndex, 1);
  EXPECT_DOUBLE_EQ(host.root->anim.animPos, 1.5);
  EXPECT_EQ(bar.seekRequest, -1);
  host.held = 0;
  // No move precedes this release, and its own x would mean 591 ms into page 1. The log shows 1000
  // ms again: the release repeats the position already reached, this time with sound, and then
  // resumes.
  bar.PlayerBarMouseUp(l.C + 200, kBarRow);
  EXPECT_EQ(host.log, (Log{"pause", "seek 1 1000 silent", "seek 1 1000 sound", "resume"}));
  EXPECT_FALSE(bar.resumeAfterSeek);
}

TEST_F(PlayerBarPointer, ASeekPressOnAStoppedRootStartsItPaused) {
  bar.RebuildEndTimes();
  const PlayerBarLayout l = LayoutPlayerBar(1024);
  bar.PlayerBarMouseMove(l.C + 50, kBarRow);
  host.held = 1;
  bar.PlayerBarMouseDown(l.C + 50, kBarRow);
  // The pause comes before the start, so the root never runs between the two. The start passes -1
  // for both loops and wait, unlike the play button, which passes a loop count and 0.
  EXPECT_EQ(host.log, (Log{"pause", "start -1 -1"}));
  // The root was stopped before the press, so the release must not set it running.
  EXPECT_FALSE(bar.resumeAfterSeek);
  EXPECT_TRUE(bar.tooltipActive);
}

TEST_F(PlayerBarPointer, AClickOnTheTrackWithoutADragJumpsThere) {
  bar.RebuildEndTimes();  // 1000, 3000, 6000
  host.root->anim.playing = 1;
  const PlayerBarLayout l = LayoutPlayerBar(1024);
  // Half the track: 3000 ms, the start of page 2.
  const int32_t x = l.C + 13 + l.trackWidth / 2;
  // No timer call falls between press and release, so the log holds the one seek with sound and no
  // silent one.
  Click(x);
  // 705 / 2 is 352, and 352 * 6000 / 705 truncates to 2995 ms, which is 1995 ms into page 1, or
  // about 1.9975.
  const double expected = SeekPositionAt(bar.endTimes, 3, l.trackWidth / 2, l.trackWidth, 6000);
  EXPECT_EQ(host.root->pageIndex, static_cast<int32_t>(expected));
  EXPECT_DOUBLE_EQ(host.root->anim.animPos, expected);
  EXPECT_EQ(bar.seekRequest, -1);
  const auto page = static_cast<int32_t>(expected);
  // The milliseconds are worked out from the position with the same truncation, because converting
  // through a double may lose the last one. 1000 * (page + 1) is the page duration the fake host
  // sets.
  const std::string seek = "seek " + std::to_string(page) + " " +
                           std::to_string(static_cast<int32_t>((expected - page) * (1000 * (page + 1)))) +
                           " sound";
  EXPECT_EQ(host.log, (Log{"pause", seek, "resume"}));
}

TEST_F(PlayerBarPointer, FullScreenShowsTheBarOnlyWhileThePointerIsInItsRows) {
  host.fullScreen = true;
  bar.PlayerBarMouseMove(500, 300);
  EXPECT_FALSE(bar.shown);
  bar.PlayerBarMouseMove(500, kBarRow);
  EXPECT_TRUE(bar.shown);
  // The same move to row 300 hid the bar when no button was down, so only the held button makes
  // the difference; a drag that leaves the bar must not lose it.
  host.held = 1;
  bar.PlayerBarMouseMove(500, 300);
  EXPECT_TRUE(bar.shown) << "a held button keeps it";
  host.held = 0;
  bar.PlayerBarMouseMove(500, 300);
  EXPECT_FALSE(bar.shown);
}

TEST_F(PlayerBarPointer, ProgressFollowsThePlayPositionThroughThePageTimes) {
  bar.RebuildEndTimes();  // 1000, 3000, 6000
  host.root->anim.animPos = 1.5;
  bar.InvalidatePlayerBar(0);
  // Position 1.5 is the 1000 ms of page 0 plus half of page 1's 2000 ms. The knob then stands at
  // 705 * 2000 / 6000 = 235 pixels along the track.
  EXPECT_EQ(bar.played, 2000);
  EXPECT_EQ(bar.knob, 705 * 2000 / 6000);
  host.repaints.clear();
  host.root->anim.animPos = 1.5001;
  bar.InvalidatePlayerBar(0);
  EXPECT_EQ(bar.played, 2000) << "the shown second did not change";
  // Pages added while playing: the end times are built again.
  host.root->InsertPage(3, "p3", -1);
  host.root->SetPageDuration(3, 4000);
  host.root->anim.animPos = 3.5;
  // The test does not call `RebuildEndTimes` here, so the progress update has to notice the new
  // page itself. The end times become 1000, 3000, 6000 and 10000, and 3.5 is 6000 + 2000.
  bar.InvalidatePlayerBar(0);
  EXPECT_EQ(bar.totalTime, 10000);
  EXPECT_EQ(bar.played, 8000);
}

// --- Pixels ---

uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

class PlayerBarPixels : public ::testing::TestWithParam<int32_t> {
 protected:
  std::unique_ptr<TImg> Draw() {
    // The width must be set before drawing, since the bar takes its layout from the host. The
    // image holds just the bar's rows, 576 to 599.
    host.width = GetParam();
    auto image = TImg::CreateInRect(0, 576, host.width, 600);
    bar.DrawPlayerBar(*image);
    return image;
  }
  // Bar row r of column x (the image is placed in client coordinates).
  uint32_t At(const TImg& image, int32_t x, int32_t r) { return image.GetPixel(x, 576 + r); }
  FakeBarHost host;
  TPlayerBar bar{host};
};

TEST_P(PlayerBarPixels, RowsSeparatorsButtonsTrackAndGauge) {
  host.volume = 30;
  host.root->anim.loopCount = 0;
  // A knob of 40 lights track offsets 0 to 39, so offset 39 is checked as elapsed and offset 40 as
  // not.
  bar.knob = 40;
  const auto image = Draw();
  const PlayerBarLayout l = LayoutPlayerBar(GetParam());
  // The ramp beside the separators, and the separators.
  EXPECT_EQ(At(*image, l.C + 5, 0), Opaque(0x909085));
  EXPECT_EQ(At(*image, l.C + 5, 23), Opaque(0x202020));
  EXPECT_EQ(At(*image, l.C + 5, 1), Opaque(0x808080));
  EXPECT_EQ(At(*image, l.C + 5, 22), Opaque(0x434343));
  for (int32_t x : {l.A, l.B, l.C, l.D, l.E, l.F}) EXPECT_EQ(At(*image, x, 12), Opaque(0)) << x;
  // Stopped: the play triangle.
  EXPECT_EQ(At(*image, 28, 12), Opaque(0xDADADA));
  EXPECT_EQ(At(*image, 26, 11), Opaque(0xDADADA));
  // The triangle narrows to its tip on row 12: that row still has a lit pixel at 28, while row 11
  // has already ended at 27.
  EXPECT_NE(At(*image, 27, 11), Opaque(0xDADADA));
  // Repeat on: the light glyph; the save glyph's corner.
  EXPECT_EQ(At(*image, l.A + 7 + 5, 6), Opaque(0xDADADA));
  EXPECT_EQ(At(*image, l.B + 7 + 1, 6), Opaque(0xDADADA));
  EXPECT_NE(At(*image, l.B + 7, 6), Opaque(0xDADADA));
  // The track: outline, gap, elapsed part of 40 pixels.
  EXPECT_EQ(At(*image, l.C + 11, 4), Opaque(0x2F2F2F));
  EXPECT_NE(At(*image, l.C + 10, 4), Opaque(0x2F2F2F));
  EXPECT_EQ(At(*image, l.C + 11, 12), Opaque(0x606060));
  EXPECT_EQ(At(*image, l.C + 13, 7), Opaque(0xBBBBBB));
  EXPECT_EQ(At(*image, l.C + 13 + 39, 16), Opaque(0xBBBBBB));
  EXPECT_EQ(At(*image, l.C + 13 + 40, 16), Opaque(0x2F2F2F));
  // Volume 30: three light bars, then dark ones.
  EXPECT_EQ(At(*image, l.E + 20 + 8, 10), Opaque(0xDADADA));
  EXPECT_EQ(At(*image, l.E + 20 + 12, 10), Opaque(0x202020));
  EXPECT_EQ(At(*image, l.E + 9, 12), Opaque(0xDADADA));
  // The full-screen button: block and brackets, open in the middle of each edge.
  EXPECT_EQ(At(*image, l.F + 15, 12), Opaque(0xDADADA));
  EXPECT_EQ(At(*image, l.F + 8, 5), Opaque(0xDADADA));
  EXPECT_NE(At(*image, l.F + 15, 5), Opaque(0xDADADA));
  // The time text lies between D and E in its colours' range: some pixels are lighter than the ramp.
  int lighter = 0;
  // Outside the hovered button the ramp is no lighter than 0x80 on rows 1 to 22, so a value above
  // 0xA0 can only be text. Counting such pixels avoids tying the test to exact glyph shapes.
  for (int32_t x = l.D + 1; x < l.E; ++x)
    for (int32_t r = 1; r < 23; ++r) lighter += (At(*image, x, r) & 0xFF) > 0xA0;
  EXPECT_GT(lighter, 10);
}

// The time text stays in its own part: the separator at E and the space up to the speaker keep the ramp.
TEST_P(PlayerBarPixels, TheTimeTextEndsBeforeItsSeparator) {
  const PlayerBarLayout l = LayoutPlayerBar(GetParam());
  // A short time, the last one below an hour and the first with three minute digits, so the text
  // is tried at both of its lengths.
  for (const int64_t total : {int64_t{5000}, int64_t{59 * 60000 + 59000}, int64_t{100 * 60000}}) {
    SCOPED_TRACE(PlayerTimeText(total, total));
    bar.played = bar.totalTime = total;
    const auto image = Draw();
    for (int32_t r = 1; r < 23; ++r) {
      EXPECT_EQ(At(*image, l.E, r), Opaque(0)) << r;
      // Column C + 5 is plain ramp between a separator and the track, so each pixel round E must
      // equal it on the same row. A single text pixel spilling over would differ.
      for (int32_t x = l.E - 1; x < l.E + 8; ++x)
        if (x != l.E) EXPECT_EQ(At(*image, x, r), At(*image, l.C + 5, r)) << x - l.E << "," << r;
    }
  }
}

TEST_P(PlayerBarPixels, PlayingRepeatOffHoverQuietAndTheTipLine) {
  host.root->anim.playing = 1;
  host.root->anim.loopCount = 1;
  host.volume = 5;
  bar.zone = pzPlay;
  bar.tooltipActive = true;
  // Puts the tip's line at C + 13 + 40, the column C + 53 checked at the end.
  bar.knob = 40;
  const auto image = Draw();
  const PlayerBarLayout l = LayoutPlayerBar(GetParam());
  // Hovered play button: the lighter ramp, no separator at its edge; the pause bars.
  EXPECT_EQ(At(*image, 5, 1), Opaque(0xA0A0A0));
  EXPECT_EQ(At(*image, 5, 12), Opaque(0x808080));
  EXPECT_EQ(At(*image, 17, 6), Opaque(0xDADADA));
  EXPECT_EQ(At(*image, 27, 17), Opaque(0xDADADA));
  EXPECT_NE(At(*image, 22, 12), Opaque(0xDADADA));
  EXPECT_NE(At(*image, 28, 12), Opaque(0xDADADA)) << "no play triangle";
  // Repeat off: the dark glyph; the repeat button itself is not hovered.
  EXPECT_EQ(At(*image, l.A + 7 + 5, 6), Opaque(0x202020));
  EXPECT_EQ(At(*image, l.A + 3, 12), Opaque(0x606060));
  // Below 10 % the speaker is dark and every gauge bar too.
  EXPECT_EQ(At(*image, l.E + 9, 12), Opaque(0x202020));
  EXPECT_EQ(At(*image, l.E + 20, 12), Opaque(0x202020));
  // The tip's line over the knob, on every row but the last.
  EXPECT_EQ(At(*image, l.C + 53, 0), Opaque(0xFFFFFF));
  EXPECT_EQ(At(*image, l.C + 53, 22), Opaque(0xFFFFFF));
  EXPECT_NE(At(*image, l.C + 53, 23), Opaque(0xFFFFFF));
}

TEST_P(PlayerBarPixels, TheSeekTipPointsAtTheKnob) {
  host.width = GetParam();
  bar.knob = 200;
  bar.tooltipActive = true;
  bar.zone = pzTrack;
  // The tip starts 12 pixels left of C + knob and 28 rows above the bar, 52 above the window's
  // bottom. For a knob of 200 that is column 288, row 548.
  const int32_t left = 100 + 200 - 12, top = 600 - 52;
  auto frame = TImg::CreateFilledInRect({0, 500, host.width, 576}, 0xFF123456u);
  bar.DrawSeekTip(*frame);
  struct Case {
    int32_t x, r;
    uint32_t pixel;
  };
  // The box is 50 pixels wide with cut corners, white edges and a black inside. From row 22 the
  // pointer loses one pixel on each side per row: its edges are 20 and 31 there, 21 and 30 on row
  // 23, and meet at 25 and 26 on row 27.
  for (const Case& c :
       {Case{2, 0, 0xFFFFFFFF}, Case{1, 0, 0xFF123456}, Case{47, 0, 0xFFFFFFFF}, Case{1, 1, 0xFFFFFFFF},
        Case{2, 1, 0xFF000000}, Case{0, 2, 0xFFFFFFFF}, Case{1, 20, 0xFF000000}, Case{49, 20, 0xFFFFFFFF},
        Case{20, 22, 0xFFFFFFFF}, Case{21, 22, 0xFF000000}, Case{31, 22, 0xFFFFFFFF},
        Case{21, 23, 0xFFFFFFFF}, Case{22, 23, 0xFF000000}, Case{30, 23, 0xFFFFFFFF},
        Case{25, 27, 0xFFFFFFFF}, Case{26, 27, 0xFFFFFFFF}, Case{24, 27, 0xFF123456}, Case{0, 0, 0xFF123456}})
    EXPECT_EQ(frame->GetPixel(left + c.x, top + c.r), c.pixel) << c.x << "," << c.r;
  EXPECT_EQ(left + 25, 100 + 200 + 13) << "the pointer's tip is the knob's line";
  // The played time is written white inside the box.
  int white = 0;
  for (int32_t x = left + 2; x < left + 48; ++x)
    for (int32_t r = 2; r < 21; ++r) white += frame->GetPixel(x, top + r) == 0xFFFFFFFF;
  EXPECT_GT(white, 5);
  // Off the track the tip goes and draws nothing.
  bar.zone = pzTime;
  auto clean = TImg::CreateFilledInRect({0, 500, host.width, 576}, 0xFF123456u);
  bar.DrawSeekTip(*clean);
  EXPECT_FALSE(bar.tooltipActive);
  EXPECT_EQ(clean->GetPixel(left + 2, top), 0xFF123456u);
}

// The narrowest width has a track of 640 - 192 - 127 = 321 pixels, so the knobs at 40 and 200 lie
// on it. A narrower width added here would need a track longer than 200.
INSTANTIATE_TEST_SUITE_P(Widths, PlayerBarPixels, ::testing::Values(640, 1024, 3840));

// --- Readable as drawn ---

// The faults of the bar drawn from `host`'s state at its width.
std::vector<std::string> DrawnBarFaults(FakeBarHost& host, TPlayerBar& bar,
                                        const std::vector<std::string>& intended = {}) {
  const auto image = TImg::CreateInRect(0, host.height - kPlayerBarHeight, host.width, host.height);
  bar.DrawPlayerBar(*image);
  // Gives the check bar rows counted from 0 and colours without their alpha byte.
  const auto pixel = [&](int32_t x, int32_t r) {
    return image->GetPixel(x, host.height - kPlayerBarHeight + r) & 0xFFFFFFu;
  };
  return testing::PlayerBarFaults(pixel, host.width, bar, intended);
}

// One named state of the bar; `set` changes a newly made host and bar, so it states only what
// differs from their defaults.
struct BarState {
  const char* name;
  std::function<void(FakeBarHost&, TPlayerBar&)> set;
};

// The states a user meets the bar in, with its longest times.
const std::vector<BarState>& BarStates() {
  static const std::vector<BarState> states = {
      {"stopped, repeat on", [](FakeBarHost& host, TPlayerBar&) { host.root->anim.loopCount = 0; }},
      {"playing, play hovered",
       [](FakeBarHost& host, TPlayerBar& bar) {
         host.root->anim.playing = 1;
         bar.zone = pzPlay;
       }},
      {"paused, repeat hovered, muted",
       [](FakeBarHost& host, TPlayerBar& bar) {
         host.root->anim.playing = 1;
         host.paused = true;
         bar.zone = pzRepeat;
         host.volume = 0;
       }},
      {"save pressed, volume fixed",
       [](FakeBarHost& host, TPlayerBar& bar) {
         // A negative zone stands for the button being held down, against the positive one for
         // hovering.
         bar.zone = -pzSave;
         host.volume = -1;
       }},
      {"full screen hovered", [](FakeBarHost&, TPlayerBar& bar) { bar.zone = pzFullScreen; }},
      {"seeking at the track's end, 99:59 of 99:59",
       [](FakeBarHost& host, TPlayerBar& bar) {
         bar.zone = pzTrack;
         bar.tooltipActive = true;
         bar.knob = LayoutPlayerBar(host.width).trackWidth;
         // 5999499 ms is the largest value that still rounds down to 99:59; one more millisecond
         // would show 100:00 and take the wider text.
         bar.played = bar.totalTime = 5999499;
       }},
      {"seeking at the track's start, 999:59 of 999:59",
       [](FakeBarHost&, TPlayerBar& bar) {
         bar.zone = pzTrack;
         bar.tooltipActive = true;
         // Rounds to 59999 s, or 999:59, the longest text with three minute digits. The knob keeps
         // its default, which puts the tip at the track's start.
         bar.played = bar.totalTime = 59999499;
       }},
  };
  return states;
}

// At the widths of the player window on 1280 x 1024 and 1024 x 768 screens: full screen, and bordered
// round a 1024 x 768, an 800 x 600 and a 640 x 480 board.
class PlayerBarReadable : public ::testing::TestWithParam<int32_t> {};

TEST_P(PlayerBarReadable, EveryPartShowsWholeInItsPlace) {
  for (const BarState& state : BarStates()) {
    SCOPED_TRACE(state.name);
    // A new host and bar for each state keeps one state's zone, volume or tip from reaching the
    // next.
    FakeBarHost host;
    host.width = GetParam();
    TPlayerBar bar{host};
    // Must follow the setting of the width, because the state at the track's end works out its
    // knob from `host.width`.
    state.set(host, bar);
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // faults that were found.
    EXPECT_EQ(DrawnBarFaults(host, bar), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(WindowWidths, PlayerBarReadable, ::testing::Values(640, 800, 1024, 1280));

// The least width the window keeps while the bar is in use leaves the track 8 pixels between its
// separators, too few for it to show: the layout keeps every other part whole rather than squeeze them.
TEST(PlayerBarLeastWidth, EveryPartButTheTrackShowsWhole) {
  for (const BarState& state : BarStates()) {
    SCOPED_TRACE(state.name);
    FakeBarHost host;
    // At 300 the separators stand at C = 100 and D = 300 - 192 = 108, which gives the 8 pixels
    // named in the accepted fault. Any other fault still fails the test.
    host.width = 300;
    TPlayerBar bar{host};
    state.set(host, bar);
    EXPECT_EQ(DrawnBarFaults(host, bar, {"the track does not show in its 8 pixels"}),
              std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace quillory::playerbar_test

// The capture loop against a scripted desktop whose clock moves only when the loop waits or grabs.
#include "media/Screenrecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillory::screenrecorder_test {
namespace {

// Desktop that keeps its own clock in `now` and a time-ordered script in `events`. Wait and Grab
// both go through Advance, so a scripted action runs in the middle of the loop's own calls and
// shows in the loop's next query.
class ScriptedDesktop : public ScreenRecorderHost {
 public:
  uint32_t NowMs() override { return now; }
  void Wait(int32_t ms) override {
    ++waits;
    Advance(static_cast<uint32_t>(ms));
  }
  // The picture is one flat colour that `look` gives for the time the grab starts, and it fills
  // `into` at its own size whatever the area is. The cost is added afterwards, so an action that
  // falls due during a slow grab cannot change the picture already stored.
  bool Grab(const platform::Rect& area, CaptureBitmap& into) override {
    grabs.push_back(now);
    into.Store(std::vector<uint32_t>(static_cast<size_t>(into.width()) * into.height(), look(now)));
    Advance(grabCostMs);
    (void)area;
    return true;
  }
  std::optional<uint64_t> CursorSerial() override { return serial; }
  // The hot spot carries the serial, so a test can tell which shape was copied. The serial is read
  // without a check, so call this only while it holds a value.
  std::optional<platform::CursorPicture> CursorCopy() override {
    platform::CursorPicture p;
    p.width = p.height = 32;
    p.hotX = static_cast<int32_t>(*serial);
    p.argb.assign(32 * 32, 0xFF000000);
    return p;
  }
  platform::Point Pointer() override { return pointer; }
  uint32_t ButtonsDown() override { return down; }
  // Hands over and clears only the bits asked for. With left and Escape pending, asking for left
  // returns left and keeps Escape for a later call.
  uint32_t TakePresses(uint32_t which) override {
    const uint32_t taken = presses & which;
    presses &= ~which;
    return taken;
  }
  bool TaskbarActivated() override { return taskbar; }
  void SetTaskbarActivated(bool on) override { taskbar = on; }
  void SetRecordingTitle() override { log.push_back("title"); }
  void DropSound() override { log.push_back("drop"); }
  void DrainSound() override { log.push_back("drain"); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void RestoreApplication() override { log.push_back("restore"); }

  // Runs `action` once the clock reaches `at`.
  void At(uint32_t at, std::function<void()> action) { events.emplace(at, std::move(action)); }

  uint32_t now = 5000;
  uint32_t grabCostMs = 0;
  std::function<uint32_t(uint32_t)> look = [](uint32_t) { return 0xFF808080u; };
  std::optional<uint64_t> serial = 7;
  platform::Point pointer{10, 10};
  uint32_t down = 0, presses = 0;
  bool taskbar = false;
  int32_t waits = 0;
  std::vector<uint32_t> grabs;
  std::vector<std::string> log, messages;
  std::multimap<uint32_t, std::function<void()>> events;

 private:
  // Runs the due actions in time order, those of equal time in the order they were added.
  // Advancing by 50 from 5050 with an action at 5060 runs it with `now` at 5060 and then ends at
  // 5100.
  void Advance(uint32_t ms) {
    const uint32_t until = now + ms;
    while (!events.empty() && events.begin()->first <= until) {
      // The event leaves the map before it runs, so its action may call At; a new event due by
      // `until` still runs in this loop.
      auto event = events.extract(events.begin());
      now = std::max(now, event.key());
      event.mapped()();
    }
    now = until;
  }
};

struct Recorded {
  std::vector<ScreenRecord> records;
  std::vector<std::optional<platform::CursorPicture>> cursors;
  int32_t frames = 0;
};

class CaptureLoop : public ::testing::Test {
 protected:
  // Makes one whole recording in memory and reads it back into records. Script a stop before
  // calling this, or the recording runs on until one of the recorder's own limits ends it.
  Recorded Record(int32_t w = 8, int32_t h = 4) {
    CaptureBitmap bitmap(w, h, 32);
    std::vector<uint8_t> stream;
    ScreenRecordWriter writer(h, bitmap.stride(), [&stream](const uint8_t* d, size_t n) {
      stream.insert(stream.end(), d, d + n);
    });
    settings.area = {0, 0, w, h};
    ScreenRecorder recorder(desktop, settings);
    recorder.RecordScreen(bitmap, writer);
    Recorded out;
    out.cursors = recorder.cursorCopies();
    out.frames = recorder.frameCount();
    ScreenRecordReader reader(stream.data(), stream.size(), h, bitmap.stride(), 100);
    for (;;) {
      // The end record is kept as well, so `records` is never empty and its last entry can be read
      // without a check.
      out.records.push_back(reader.Next());
      if (out.records.back().code() == kScreenRecordEnd) break;
    }
    return out;
  }
  static std::vector<int32_t> TimesOf(const Recorded& r, int32_t code) {
    std::vector<int32_t> out;
    for (const ScreenRecord& record : r.records)
      if (record.code() == code) out.push_back(record.time());
    return out;
  }

  ScriptedDesktop desktop;
  // Replacing the desktop does not reset these settings, so a test that changes one and then
  // records again under other conditions has to set it back itself.
  ScreenRecordingSettings settings{{}, 0, RecordingStop::Escape, false, 0, 2147483647u};
};

TEST_F(CaptureLoop, FramesFollowTheRateAndAStillScreenWritesOnce) {
  const int32_t intervals[] = {50, 67, 100, 200, 250, 333, 500, 1000};
  for (int32_t k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    desktop = ScriptedDesktop();
    settings.rateIndex = k;
    // Five milliseconds after the fifth slot is before the sixth at every rate, the shortest
    // interval being 50. The press therefore has to end the recording after exactly five grabs.
    desktop.At(5000 + 4 * intervals[k] + 5, [this] { desktop.presses |= platform::kPressEscape; });
    const Recorded r = Record();
    ASSERT_EQ(desktop.grabs.size(), 5u);
    for (size_t i = 0; i < desktop.grabs.size(); ++i)
      EXPECT_EQ(desktop.grabs[i], 5000 + i * intervals[k]);
    // Only the first grey frame differs from the zero frame the writer starts with, so the four
    // later grabs add no rows.
    EXPECT_EQ(TimesOf(r, kScreenRecordRows), (std::vector<int32_t>{5000}));
    EXPECT_EQ(r.records.back().time(), r.records[r.records.size() - 2].time());
  }
}

TEST_F(CaptureLoop, ASlowFrameSkipsTheSlotsItMissed) {
  // The colour holds the clock value, so no two grabs look alike and every frame taken leaves a
  // rows record.
  desktop.look = [](uint32_t t) { return 0xFF000000u | t; };
  desktop.grabCostMs = 120;  // two and a half slots at 20 frames a second
  // The second grab runs from 5130 to 5250, so the fourth cannot start before 5370 or finish
  // before 5490. The press at 5400 thus arrives before a fifth could begin.
  desktop.At(5400, [this] { desktop.presses |= platform::kPressEscape; });
  const Recorded r = Record();
  // The late frame keeps its own slot's time (5050, grabbed at 5130); the slot at 5100 is never taken.
  EXPECT_EQ(TimesOf(r, kScreenRecordRows), (std::vector<int32_t>{5000, 5050, 5150, 5300}));
  EXPECT_EQ(desktop.grabs[1], 5130u);
}

TEST_F(CaptureLoop, EveryStopCondition) {
  struct Case {
    const char* name;
    RecordingStop stop;
    bool printScreen;
    uint32_t press;  // pressed at 5500; 0 none
    bool taskbar;
    // Exclusive bound. With slots 50 ms apart, 5551 admits a last grab at 5500 or 5550.
    uint32_t lastGrabBefore;  // the recording ends with a grab before this time
    uint32_t lastGrabFrom;
  };
  const Case cases[] = {
      {"now", RecordingStop::Now, false, 0, false, 5001, 5000},
      {"escape", RecordingStop::Escape, false, platform::kPressEscape, false, 5551, 5500},
      {"escape ignores numlock", RecordingStop::Escape, false, platform::kPressNumLock, true, 6551, 6500},
      {"numlock", RecordingStop::NumLock, false, platform::kPressNumLock, false, 5551, 5500},
      {"numlock ignores escape", RecordingStop::NumLock, false, platform::kPressEscape, true, 6551, 6500},
      {"print screen", RecordingStop::Escape, true, platform::kPressPrintScreen, false, 5551, 5500},
      {"print screen unticked", RecordingStop::Escape, false, platform::kPressPrintScreen, true, 6551, 6500},
      {"a minute", RecordingStop::EscapeOrMinute, false, 0, false, 65051, 65000},
      {"no stop choice ignores escape", RecordingStop::None, false, platform::kPressEscape, true, 6551, 6500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop = ScriptedDesktop();
    settings.stop = c.stop;
    settings.stopOnPrintScreen = c.printScreen;
    if (c.press) desktop.At(5500, [this, &c] { desktop.presses |= c.press; });
    // The task bar ends what the key did not.
    if (c.taskbar) desktop.At(6500, [this] { desktop.taskbar = true; });
    Record();
    ASSERT_FALSE(desktop.grabs.empty());
    EXPECT_GE(desktop.grabs.back(), c.lastGrabFrom);
    EXPECT_LT(desktop.grabs.back(), c.lastGrabBefore);
    // The minute takes about 1200 slots of 50 ms, below the 2400-frame limit, so even the longest
    // case must end without a message.
    EXPECT_TRUE(desktop.messages.empty());
  }
}

TEST_F(CaptureLoop, LimitsEndTheRecordingWithTheirMessage) {
  // No room on the disk: one frame.
  settings.diskLimit = FreeSpaceLimit(1e6);
  Recorded r = Record();
  EXPECT_EQ(r.frames, 1);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_NE(desktop.messages[0].find("ハードディスクの空き容量"), std::string::npos);
  // No action is scripted here, so the recorder itself has set the flag. The next part needs a
  // fresh desktop, since a flag left on would end its recording too.
  EXPECT_TRUE(desktop.taskbar);
  // The frame count.
  desktop = ScriptedDesktop();
  settings.diskLimit = 2147483647u;
  r = Record();
  // No stop is scripted, so the frame count has to end this one, after 2400 slots of 50 ms or two
  // minutes of scripted time.
  EXPECT_EQ(r.frames, 2400);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_NE(desktop.messages[0].find("2400ページ"), std::string::npos);
  // The scratch size: a changing 1000 x 250 frame writes 1 MB a slot.
  desktop = ScriptedDesktop();
  desktop.look = [](uint32_t t) { return 0xFF000000u | t; };
  CaptureBitmap bitmap(1000, 250, 32);
  uint64_t written = 0;
  // The sink only counts, because the stream passes 1000000000 bytes. At 1000 x 250 x 4 bytes a
  // frame that takes about 1000 frames, so the 2400-frame limit is not reached first.
  ScreenRecordWriter writer(250, bitmap.stride(), [&written](const uint8_t*, size_t n) { written += n; });
  ScreenRecorder recorder(desktop, settings);
  recorder.RecordScreen(bitmap, writer);
  EXPECT_GT(written, 1000000000u);
  EXPECT_LT(written, 1002000000u + 64);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_NE(desktop.messages[0].find("規定サイズ（1000000000バイト)"), std::string::npos);
}

TEST_F(CaptureLoop, CursorAndButtonRecords) {
  settings.mouseChoice = 1;
  // A click between the slots at 5050 and 5100, the pointer moving at 5120, another cursor at 5160.
  desktop.At(5060, [this] { desktop.presses |= platform::kPressLeft; });
  desktop.At(5120, [this] { desktop.pointer = {30, 40}; });
  desktop.At(5160, [this] { desktop.serial = std::nullopt; });
  desktop.At(5230, [this] { desktop.presses |= platform::kPressEscape; });
  const Recorded r = Record();
  std::vector<std::vector<int32_t>> cursors;
  for (const ScreenRecord& record : r.records)
    if (record.code() == kScreenRecordCursor)
      cursors.push_back({record.time(), record.words[2], record.words[3], record.words[4], record.words[5]});
  // Columns are time, shape index, x, y and buttons. The click at 5060 belongs to the slot at 5050
  // that it fell in, while the move at 5120 and the cursor change at 5160 first show in the next
  // slots, 5150 and 5200.
  EXPECT_EQ(cursors, (std::vector<std::vector<int32_t>>{{5000, 0, 10, 10, 0},
                                                         {5050, 0, 10, 10, 1},
                                                         {5100, 0, 10, 10, 0},
                                                         {5150, 0, 30, 40, 0},
                                                         {5200, 1, 30, 40, 0}}));
  ASSERT_EQ(r.cursors.size(), 2u);
  ASSERT_TRUE(r.cursors[0]);
  EXPECT_EQ(r.cursors[0]->hotX, 7);
  EXPECT_FALSE(r.cursors[1]);
  // Without a mouse part no button is recorded.
  desktop = ScriptedDesktop();
  settings.mouseChoice = 0;
  desktop.At(5060, [this] { desktop.presses |= platform::kPressLeft; });
  desktop.At(5230, [this] { desktop.presses |= platform::kPressEscape; });
  // Binding to a member of the returned temporary keeps the whole Recorded alive for the loop.
  for (const ScreenRecord& record : Record().records)
    if (record.code() == kScreenRecordCursor) EXPECT_EQ(record.words[5], 0);
}

TEST_F(CaptureLoop, SoundOfTheStartWaitIsDroppedAndEachFrameDrains) {
  settings.stop = RecordingStop::Now;
  Record();
  // Stopping at once leaves a single frame, hence the single drain. The drop has to come before
  // it, or sound from the wait would reach the recording.
  EXPECT_EQ(desktop.log, (std::vector<std::string>{"title", "drop", "drain", "restore"}));
}

}  // namespace
}  // namespace quillory::screenrecorder_test

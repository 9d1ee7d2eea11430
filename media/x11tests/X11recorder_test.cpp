// The capture loop on a real X server: real grabs of another program's window, the real cursor, pointer
// and buttons moved by xdotool, and the stop key pressed by xdotool. Only time is stepped: the loop's
// clock moves when it waits, and the input is made at chosen times on that clock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "media/Screenrecorder.h"
#include "media/x11tests/X11session.h"
#include "platform/Uihost.h"

namespace quillory::x11test {
namespace {

using platform::Ui;

constexpr uint32_t kWatched = platform::kPressLeft | platform::kPressRight | platform::kPressMiddle |
                              platform::kPressEscape | platform::kPressNumLock | platform::kPressPrintScreen;

// The recorder's outside world as the desktop gives it, on a stepped clock with input made on time.
class SteppedDesktop final : public ScreenRecorderHost {
 public:
  uint32_t NowMs() override { return now_; }
  void Wait(int32_t ms) override {
    const uint32_t until = now_ + static_cast<uint32_t>(ms);
    while (!actions_.empty() && actions_.begin()->first <= until) {
      auto action = actions_.extract(actions_.begin());
      now_ = std::max(now_, action.key());
      action.mapped()();
    }
    now_ = until;
    QCoreApplication::processEvents();
    latched_ |= Ui().TakeDesktopPresses(kWatched);
  }
  bool Grab(const platform::Rect& area, CaptureBitmap& into) override {
    platform::ScreenGrab grab;
    if (!Ui().GrabScreen(area, grab) || grab.width != into.width() || grab.height != into.height())
      return false;
    for (uint32_t& p : grab.pixels) p |= 0xFF000000u;
    into.Store(grab.pixels);
    return true;
  }
  std::optional<uint64_t> CursorSerial() override {
    platform::DesktopCursorShape shape;
    return Ui().DesktopCursor(shape) ? std::optional<uint64_t>(shape.serial) : std::nullopt;
  }
  std::optional<platform::CursorPicture> CursorCopy() override {
    platform::DesktopCursorShape shape;
    return Ui().DesktopCursor(shape) ? std::optional<platform::CursorPicture>(shape.picture) : std::nullopt;
  }
  platform::Point Pointer() override { return Ui().PointerPos(); }
  uint32_t ButtonsDown() override { return Ui().DesktopButtonsDown(); }
  uint32_t TakePresses(uint32_t which) override {
    const uint32_t taken = latched_ & which;
    latched_ &= ~which;
    return taken;
  }
  bool TaskbarActivated() override { return taskbar_; }
  void SetTaskbarActivated(bool on) override { taskbar_ = on; }
  void SetRecordingTitle() override {}
  void DropSound() override {}
  void DrainSound() override {}
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void RestoreApplication() override {}

  // At `at` on the loop's clock, runs xdotool; a press it makes is waited for until the desktop told it.
  void Input(uint32_t at, QStringList xdotool, uint32_t press = 0) {
    actions_.emplace(start + at, [this, xdotool, press] {
      ok = Xdotool(xdotool) && ok;
      if (press != 0)
        ok = PumpUntil([&] { return ((latched_ |= Ui().TakeDesktopPresses(kWatched)) & press) != 0; }) && ok;
    });
  }
  void Do(uint32_t at, std::function<void()> action) { actions_.emplace(start + at, std::move(action)); }

  const uint32_t start = 100000;
  bool ok = true;
  std::vector<std::string> messages;

 private:
  uint32_t now_ = start;
  uint32_t latched_ = 0;
  bool taskbar_ = false;
  std::multimap<uint32_t, std::function<void()>> actions_;
};

using Records = std::vector<std::vector<int32_t>>;

// The records as (code, ms since the start, cursor, x, y, buttons) and (code, ms, first row, last row).
Records ReadBack(const std::vector<uint8_t>& stream, const CaptureBitmap& bitmap, int32_t cursors,
                 uint32_t start) {
  Records out;
  ScreenRecordReader reader(stream.data(), stream.size(), bitmap.height(), bitmap.stride(), cursors);
  for (ScreenRecord r = reader.Next(); r.code() != kScreenRecordEnd; r = reader.Next()) {
    const int32_t ms = ScreenRecordElapsed(static_cast<int32_t>(start), r.time());
    if (r.code() == kScreenRecordRows)
      out.push_back({r.code(), ms, r.words[2], r.words[3]});
    else
      out.push_back({r.code(), ms, r.words[2], r.words[3], r.words[4], r.words[5]});
  }
  return out;
}

constexpr int32_t C = kScreenRecordCursor, R = kScreenRecordRows;

struct RecorderCase {
  const char* name;
  int32_t rateIndex;
  RecordingStop stop;
  bool stopOnPrintScreen;
  QStringList stopKey;
  uint32_t stopPress;
  int32_t frames;
  Records expected;
};

// The same input each time: the window repainted at 250 ms, the pointer moved into it at 450, the left
// button pressed at 650 and released at 700, the stop key at 900.
TEST(X11Recorder, RecordsTheWindowsChangesThePointerAndAClickUntilTheStopKey) {
  if (PrivateDisplay().empty()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  const RecorderCase cases[] = {
      {"5 a second, Escape",
       3,
       RecordingStop::Escape,
       false,
       {"key", "Escape"},
       platform::kPressEscape,
       6,
       {{C, 0, 0, 600, 500, 0},
        {R, 0, 0, 89},    // the first frame, whole
        {R, 400, 0, 89},  // the first slot after the repaint
        {C, 600, 1, 150, 130, 0},
        {C, 600, 1, 150, 130, 1},    // the press, written at once with its slot's time
        {C, 800, 1, 150, 130, 0}}},  // released: shown up to the next slot
      {"3 a second, NumLock",
       5,
       RecordingStop::NumLock,
       false,
       {"key", "Num_Lock"},
       platform::kPressNumLock,
       4,
       {{C, 0, 0, 600, 500, 0},
        {R, 0, 0, 89},
        {R, 333, 0, 89},
        {C, 333, 1, 150, 130, 1},
        {C, 666, 1, 150, 130, 0},
        {C, 666, 1, 150, 130, 1},  // still held after the slot: written again
        {C, 999, 1, 150, 130, 0}}},
      {"1 a second, PrintScreen alone",
       7,
       RecordingStop::None,
       true,
       {"key", "Print"},
       platform::kPressPrintScreen,
       2,
       {{C, 0, 0, 600, 500, 0},
        {R, 0, 0, 89},
        {C, 0, 1, 150, 130, 1},
        {C, 1000, 1, 150, 130, 0},
        {R, 1000, 0, 89}}},
  };
  for (const RecorderCase& c : cases) {
    HelperWindows helper({"100,100,120,90,3366cc,recorded,c"});
    ASSERT_TRUE(helper.ready()) << c.name;
    ASSERT_TRUE(Xdotool({"mousemove", "600", "500"})) << c.name;
    ASSERT_TRUE(DropEarlierPresses()) << c.name;

    SteppedDesktop desktop;
    desktop.Do(250, [&] { desktop.ok = helper.Recolour(0, 0xaa2211) && desktop.ok; });
    desktop.Input(450, {"mousemove", "150", "130"});
    desktop.Input(650, {"mousedown", "1"}, platform::kPressLeft);
    desktop.Input(700, {"mouseup", "1"});
    desktop.Input(900, c.stopKey, c.stopPress);

    ScreenRecordingSettings settings;
    settings.area = {100, 100, 220, 190};
    settings.rateIndex = c.rateIndex;
    settings.stop = c.stop;
    settings.stopOnPrintScreen = c.stopOnPrintScreen;
    settings.mouseChoice = 1;
    settings.diskLimit = 1u << 30;
    CaptureBitmap bitmap(120, 90, 32);
    std::vector<uint8_t> stream;
    ScreenRecordWriter writer(bitmap.height(), bitmap.stride(),
                              [&](const uint8_t* d, size_t n) { stream.insert(stream.end(), d, d + n); });
    ScreenRecorder recorder(desktop, settings);
    recorder.RecordScreen(bitmap, writer);
    ASSERT_TRUE(desktop.ok) << c.name << ": the helper and xdotool did as told";
    EXPECT_TRUE(desktop.messages.empty()) << c.name;

    EXPECT_EQ(recorder.frameCount(), c.frames) << c.name << ": the stop key ends it after the next slot";
    const auto& copies = recorder.cursorCopies();
    ASSERT_EQ(copies.size(), 2u) << c.name << ": the desktop's cursor, then the helper window's";
    ASSERT_TRUE(copies[1].has_value()) << c.name;
    EXPECT_EQ(copies[1]->hotX, 3) << c.name;
    EXPECT_EQ(copies[1]->hotY, 5) << c.name;
    EXPECT_EQ(ReadBack(stream, bitmap, static_cast<int32_t>(copies.size()), desktop.start), c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace quillory::x11test

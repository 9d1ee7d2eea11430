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
    if (!Ui().GrabScreen(area, grab) || grab.width != into.width() || grab.height != into.height()) return false;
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

struct Rec {
  int32_t code, time;
  int32_t words[4];
};

std::vector<Rec> ReadBack(const std::vector<uint8_t>& stream, const CaptureBitmap& bitmap, int32_t cursors,
                          uint32_t start) {
  std::vector<Rec> out;
  ScreenRecordReader reader(stream.data(), stream.size(), bitmap.height(), bitmap.stride(), cursors);
  for (ScreenRecord r = reader.Next(); r.code() != kScreenRecordEnd; r = reader.Next())
    out.push_back({r.code(), ScreenRecordElapsed(static_cast<int32_t>(start), r.time()),
                   {r.words[2], r.words[3], r.words[4], r.words[5]}});
  return out;
}

TEST(X11Recorder, RecordsTheWindowsChangesThePointerAndAClickUntilEscape) {
  if (PrivateDisplay().empty()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  HelperWindows helper({"100,100,120,90,3366cc,recorded,c"});
  ASSERT_TRUE(helper.ready());
  ASSERT_TRUE(Xdotool({"mousemove", "600", "500"}));
  ASSERT_TRUE(DropEarlierPresses());

  SteppedDesktop desktop;
  desktop.Do(250, [&] { desktop.ok = helper.Recolour(0, 0xaa2211) && desktop.ok; });
  desktop.Input(450, {"mousemove", "150", "130"});
  desktop.Input(650, {"mousedown", "1"}, platform::kPressLeft);
  desktop.Input(700, {"mouseup", "1"});
  desktop.Input(900, {"key", "Escape"}, platform::kPressEscape);

  ScreenRecordingSettings settings;
  settings.area = {100, 100, 220, 190};
  settings.rateIndex = 3;  // 5 frames a second
  settings.stop = RecordingStop::Escape;
  settings.mouseChoice = 1;
  settings.diskLimit = 1u << 30;
  CaptureBitmap bitmap(120, 90, 32);
  std::vector<uint8_t> stream;
  ScreenRecordWriter writer(bitmap.height(), bitmap.stride(),
                            [&](const uint8_t* d, size_t n) { stream.insert(stream.end(), d, d + n); });
  ScreenRecorder recorder(desktop, settings);
  recorder.RecordScreen(bitmap, writer);
  ASSERT_TRUE(desktop.ok) << "the helper and xdotool did as told";
  EXPECT_TRUE(desktop.messages.empty());

  EXPECT_EQ(recorder.frameCount(), 6) << "slots 0 to 1000 ms, Escape at 900 stops after the next";
  const auto& copies = recorder.cursorCopies();
  ASSERT_EQ(copies.size(), 2u) << "the desktop's cursor, then the helper window's";
  ASSERT_TRUE(copies[1].has_value());
  EXPECT_EQ(copies[1]->hotX, 3);
  EXPECT_EQ(copies[1]->hotY, 5);

  const std::vector<Rec> records = ReadBack(stream, bitmap, static_cast<int32_t>(copies.size()), desktop.start);
  std::vector<std::vector<int32_t>> seen;
  for (const Rec& r : records) {
    if (r.code == kScreenRecordRows)
      seen.push_back({r.code, r.time, r.words[0], r.words[1]});
    else
      seen.push_back({r.code, r.time, r.words[0], r.words[1], r.words[2], r.words[3]});
  }
  const std::vector<std::vector<int32_t>> expected = {
      {kScreenRecordCursor, 0, 0, 600, 500, 0},
      {kScreenRecordRows, 0, 0, 89},    // the first frame, whole
      {kScreenRecordRows, 400, 0, 89},  // the first slot after the repaint at 250
      {kScreenRecordCursor, 600, 1, 150, 130, 0},
      {kScreenRecordCursor, 600, 1, 150, 130, 1},  // the press at 650, written at once with its slot's time
      {kScreenRecordCursor, 800, 1, 150, 130, 0},  // released at 700: shown up to the next slot
  };
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace quillory::x11test

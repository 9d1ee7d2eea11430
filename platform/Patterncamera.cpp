/*
 * Paints numbered frames and hands them to a callback, from a thread of its own every 100 ms or,
 * in manual mode, on the thread that calls DeliverPatternFrame. SetFormat must succeed before
 * Start, because it sets the size and the buffer that Deliver fills. A global pointer, guarded by
 * its own mutex, leads to the started manual camera; a second mutex guards the flag that ends the
 * capture thread. The frame buffer itself has no lock, so the format may change only while the
 * camera is stopped.
 */
#include "platform/Patterncamera.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace quillory::platform {
namespace {

constexpr auto kPatternFrameTime = std::chrono::milliseconds(100);

class PatternCameraDevice;

// The one started manual pattern camera, for DeliverPatternFrame.
std::mutex& ManualCameraMutex() {
  static std::mutex m;
  return m;
}
PatternCameraDevice*& ManualCamera() {
  static PatternCameraDevice* camera = nullptr;
  return camera;
}

const char* PatternSetting() { return std::getenv("QUILLORY_PATTERN_CAMERA"); }

class PatternCameraDevice final : public CameraDevice {
 public:
  explicit PatternCameraDevice(const PatternCameraSetup& setup) : setup_(setup) {
    // An empty setting, or a picture that does not load, leaves picture_ null, and Paint then
    // draws the moving pattern. RGB32 lets Paint read the rows as QRgb.
    const char* setting = PatternSetting();
    if (setting && *setting) picture_ = QImage(QString::fromUtf8(setting)).convertToFormat(QImage::Format_RGB32);
  }
  ~PatternCameraDevice() override { Stop(); }

  std::vector<CameraCapability> Capabilities() override { return setup_.capabilities; }

  bool SetFormat(int32_t width, int32_t height) override {
    if (setup_.failFormat || width <= 0 || height <= 0) return false;
    width_ = width;
    height_ = height;
    frame_.assign(static_cast<size_t>(width) * height * 3, 0);
    if (!picture_.isNull()) scaled_ = picture_.scaled(width, height);
    return true;
  }
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }

  bool Start(FrameCallback callback) override {
    Stop();
    if (setup_.failStart || width_ <= 0) return false;
    callback_ = std::move(callback);
    if (setup_.manual) {
      std::lock_guard<std::mutex> lock(ManualCameraMutex());
      ManualCamera() = this;
      return true;
    }
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  void Stop() override {
    {
      // Waits for a DeliverPatternFrame in progress, which holds this mutex through the callback.
      // The callback must therefore not call Stop or Start itself; in threaded mode Stop would
      // also join its own thread.
      std::lock_guard<std::mutex> lock(ManualCameraMutex());
      if (ManualCamera() == this) ManualCamera() = nullptr;
    }
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(stopMutex_);
      stopping_ = true;
    }
    stopWake_.notify_all();
    thread_.join();
  }

  void Deliver() {
    ++counter_;
    // With blackFrames at 2, frames 1 and 2 are all zero and frame 3 is the first painted one,
    // carrying the counter 3.
    if (counter_ > static_cast<uint32_t>(std::max(setup_.blackFrames, 0)))
      Paint();
    else
      std::fill(frame_.begin(), frame_.end(), uint8_t{0});
    const size_t shortBy = std::min<size_t>(std::max(setup_.frameBytesShort, 0), frame_.size());
    callback_(frame_.data(), frame_.size() - shortBy);
  }

 private:
  void Run() {
    auto due = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(stopMutex_);
    while (!stopping_) {
      // Released during the callback so that Stop can set stopping_ meanwhile.
      lock.unlock();
      Deliver();
      lock.lock();
      // Counted from the last due time and not from now, so the time a delivery takes does not
      // lower the frame rate.
      due += kPatternFrameTime;
      stopWake_.wait_until(lock, due, [this] { return stopping_; });
    }
  }

  // Rows are written bottom row first, as the frames go out.
  void Paint() {
    for (int32_t y = 0; y < height_; ++y) {
      // Rows are packed without padding: at 160 x 120 the top row starts at byte 119 * 480 =
      // 57120.
      uint8_t* row = frame_.data() + static_cast<size_t>(height_ - 1 - y) * width_ * 3;
      const QRgb* source = scaled_.isNull() ? nullptr : reinterpret_cast<const QRgb*>(scaled_.constScanLine(y));
      for (int32_t x = 0; x < width_; ++x) {
        uint8_t* p = row + static_cast<size_t>(x) * 3;
        if (source) {
          p[0] = static_cast<uint8_t>(qBlue(source[x]));
          p[1] = static_cast<uint8_t>(qGreen(source[x]));
          p[2] = static_cast<uint8_t>(qRed(source[x]));
        } else if (y < height_ / 4) {
          p[0] = 0, p[1] = 0, p[2] = 255;
        } else {
          p[0] = static_cast<uint8_t>(x + 8 * counter_);
          p[1] = static_cast<uint8_t>(y);
          p[2] = 0;
        }
      }
    }
    // Stamped after the rows, so that the counter and clock replace picture and pattern pixels
    // alike.
    uint8_t* first = frame_.data() + static_cast<size_t>(height_ - 1) * width_ * 3;
    first[0] = static_cast<uint8_t>(counter_);
    first[1] = static_cast<uint8_t>(counter_ >> 8);
    first[2] = static_cast<uint8_t>(counter_ >> 16);
    if (width_ < 2) return;
    const uint32_t now = PatternClockMs();
    first[3] = static_cast<uint8_t>(now);
    first[4] = static_cast<uint8_t>(now >> 8);
    first[5] = static_cast<uint8_t>(now >> 16);
  }

  PatternCameraSetup setup_;
  QImage picture_, scaled_;
  int32_t width_ = 0, height_ = 0;
  std::vector<uint8_t> frame_;
  // Start does not reset this, so the black frames do not come again after a restart.
  uint32_t counter_ = 0;
  FrameCallback callback_;
  std::thread thread_;
  std::mutex stopMutex_;
  std::condition_variable stopWake_;
  bool stopping_ = false;
};

}  // namespace

PatternCameraSetup& PatternCamera() {
  static PatternCameraSetup setup;
  return setup;
}

uint32_t PatternClockMs() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  // Wraps after 2^24 ms, about 4.7 hours, so a difference of two stamps must be masked to 24 bits
  // as well.
  return static_cast<uint32_t>(ms.count()) & 0xFFFFFF;
}

bool PatternCameraEnabled() { return PatternSetting() != nullptr; }

bool DeliverPatternFrame() {
  std::lock_guard<std::mutex> lock(ManualCameraMutex());
  if (!ManualCamera()) return false;
  ManualCamera()->Deliver();
  return true;
}

// The device keeps a copy of the setup; later changes reach only cameras opened after them.
std::unique_ptr<CameraDevice> OpenPatternCamera() { return std::make_unique<PatternCameraDevice>(PatternCamera()); }

uint32_t PatternFrameCounter(const uint8_t* frame, int32_t width, int32_t height) {
  if (!frame || width <= 0 || height <= 0) return 0;
  const uint8_t* first = frame + static_cast<size_t>(height - 1) * width * 3;
  return first[0] | uint32_t{first[1]} << 8 | uint32_t{first[2]} << 16;
}

}  // namespace quillory::platform

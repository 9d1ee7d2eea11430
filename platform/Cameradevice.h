// Video capture devices: the V4L2 capture nodes through libv4l2 and, only while QUILLORY_PATTERN_CAMERA
// is set in the environment, our own pattern camera listed after them. Frames come as BGR24, bottom row
// first, on a capture thread of the device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillory::platform {

// One format the device offers: any size from min to max (equal for a fixed size) at `bits` per pixel.
struct CameraCapability {
  int32_t minWidth = 0, minHeight = 0;
  int32_t maxWidth = 0, maxHeight = 0;
  int32_t bits = 24;
};

// A delivered frame: `bytes` bytes of BGR24 rows, bottom row first, valid only during the call.
using FrameCallback = std::function<void(const uint8_t* data, size_t bytes)>;

class CameraDevice {
 public:
  virtual ~CameraDevice() = default;
  // The device's formats in its own order; empty when it offers none.
  virtual std::vector<CameraCapability> Capabilities() = 0;
  // Asks for w x h BGR24 frames at 10 per second; false (device left stopped) when the device refuses.
  // The size the device then delivers is `Width()` x `Height()`.
  virtual bool SetFormat(int32_t width, int32_t height) = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // Starts delivering frames to `callback` on the capture thread; false when the capture cannot start.
  virtual bool Start(FrameCallback callback) = 0;
  // Stops delivering and joins the capture thread; no callback runs after it returns.
  virtual void Stop() = 0;
};

// How the frames of a device's format lie in what it reads out: `width` x `height` pixels of BGR24, rows
// `stride` bytes apart, top row first.
struct CameraFrameLayout {
  int32_t width = 0, height = 0;
  size_t stride = 0;
};
// The most bytes a device's read-out, or the frame turned from it, may take: 256 MiB.
inline constexpr size_t kMaxCameraFrameBytes = size_t{1} << 28;
// The layout of the format a device reports after taking it (`bytesPerLine` below a packed row means
// packed rows); none for an empty size or one whose read-out or frame would pass kMaxCameraFrameBytes.
std::optional<CameraFrameLayout> CameraFrameLayoutOf(uint32_t width, uint32_t height, uint32_t bytesPerLine);
// Turns a read-out of `n` bytes into `frame` (resized to width x height x 3, rows bottom first); true when
// the read-out held every row, and only then does the frame go out.
bool TurnCameraFrame(const CameraFrameLayout& layout, const uint8_t* raw, size_t n, std::vector<uint8_t>& frame);

// The video input devices in enumeration order (the capture nodes /dev/video<n> in number order, then
// the pattern camera when enabled), at most 256: their names, empty when a device has none.
std::vector<std::string> ListCameraDevices();
// Opens device `index` of that list; none when it is missing or cannot be opened.
std::unique_ptr<CameraDevice> OpenCameraDevice(int32_t index);

}  // namespace quillory::platform

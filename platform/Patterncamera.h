// Our own pattern camera, the camera that stands in where no camera may be used (tests, trying the
// program). It is listed only while QUILLORY_PATTERN_CAMERA is set: to a picture file's path it shows
// that picture, to anything else a moving pattern. The pattern's top quarter is red, the rest a gradient
// that moves one step per frame; the first pixel of the top row holds the frame counter (blue, green,
// red = bits 0-7, 8-15, 16-23), counted from 1, the second the low 24 bits of the monotonic clock in ms
// when the frame was captured.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Cameradevice.h"

namespace quillory::platform {

// What the next opened pattern camera offers and does; tests change it before opening.
struct PatternCameraSetup {
  std::vector<CameraCapability> capabilities{{160, 120, 1600, 1200, 24}};
  int32_t blackFrames = 0;   // so many all-zero frames come first
  bool failFormat = false;   // the format is refused
  bool failStart = false;    // the capture does not start
  bool manual = false;       // no capture thread: frames come only from DeliverPatternFrame
  int32_t frameBytesShort = 0;  // frames come this many bytes shorter than the format asks
};
PatternCameraSetup& PatternCamera();

// The pattern camera is listed: QUILLORY_PATTERN_CAMERA is set.
bool PatternCameraEnabled();
// Its device name.
inline constexpr const char* kPatternCameraName = "Quillory pattern camera";

// The opened pattern camera, started and in manual mode, delivers its next frame on the calling thread;
// false when there is none.
bool DeliverPatternFrame();

// Opens a pattern camera with the current setup.
std::unique_ptr<CameraDevice> OpenPatternCamera();

// The frame counter that the pattern wrote into a frame of w x h (bottom row first); 0 when too small.
uint32_t PatternFrameCounter(const uint8_t* frame, int32_t width, int32_t height);
// The low 24 bits of the monotonic clock in ms, as the pattern stamps its frames.
uint32_t PatternClockMs();

}  // namespace quillory::platform

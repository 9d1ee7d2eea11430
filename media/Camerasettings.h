// The camera settings without their form: what the camera settings dialog shows, loaded from a camera
// part or from `CameraDefaults` and stored back; the camera parts (with their record and pause buttons)
// and the page-background camera made with the default settings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace quillory {

class TObj;

// The items of the display-size and record-size lists (item 7 of the display sizes, another size, is
// made when needed; so is item 14 of the capture sizes).
inline constexpr std::array<const char*, 7> kDisplaySizeItems{"160x120", "320x240", "640x480", "全画面",
                                                              "160x90",  "320x180", "640x360"};
inline constexpr std::array<const char*, 7> kRecordSizeItems{"160x120",  "320x240",  "640x480",  "800x600",
                                                             "1024x768", "1280x960", "1600x1200"};
inline constexpr int32_t kOtherDisplayItem = 7;
inline constexpr int32_t kOtherCaptureItem = 14;

// What the dialog shows.
struct CameraSettings {
  int32_t device = 0;       // item of the device list
  int32_t displayItem = 2;  // 0..6, or kOtherDisplayItem with otherDisplay
  int32_t captureItem = 5;  // 0..13, or kOtherCaptureItem with otherCapture
  std::pair<int32_t, int32_t> otherDisplay{0, 0};
  std::pair<int32_t, int32_t> otherCapture{0, 0};
  bool transparent = false;
  bool flipH = false;
  bool flipV = false;
  bool fitting = true;
  std::string interval = "0.2";  // seconds per recorded page, as typed
  int32_t recordSizeItem = 1;
  uint32_t colour = 0xFFFFFF;  // the transparent colour, 0x00RRGGBB
};

// `LoadSettings`: the settings of `part`, or the defaults when there is none or `useDefaults`;
// `deviceCount` cameras are listed.
CameraSettings LoadCameraSettings(const TObj* part, bool useDefaults, int32_t deviceCount);
// `OKBtnClick` without a part: the settings become `CameraDefaults`.
void StoreCameraDefaults(const CameraSettings& settings);
// `OKBtnClick` with a part: its camera word, size, scales and text; a changed device moves it to that
// camera; its size is asked of the camera again.
void StoreCameraSettings(const CameraSettings& settings, TObj& part);

// `TCaptureImageF::AddCameraPart`: a live camera part with the default settings, its record and pause
// buttons, under `parent` on its current page, taken up by the run and made the active part.
TObj* AddCameraPart(TObj& parent);
// `TCaptureImageF::StartBackgroundCamera`: the board window's page-background camera, made once with
// the default settings; made live.
void StartBackgroundCamera();
// The page-background camera takes the default settings.
void ApplyCameraDefaultsToBackground();

// The flag the dialog sets when it stores the defaults while a page-background camera exists.
bool& CameraDefaultsChanged();

}  // namespace quillory

// TCaptureImageF: the camera client of a board process. It attaches parts to camera servers (one
// server process per device, found by its name on the link or started as this program with "/*2..."),
// asks them for a frame size, maps their shared memory read-only at the first frame notice and copies
// the newest frame into the parts that show the camera on each run-engine tick. It also holds the live
// or held state of the page-background camera. Everything runs on the user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/Cameralink.h"
#include "platform/Sharedmemory.h"

namespace quillory {

class TObj;
class TImg;

// The default capture sizes by index.
inline constexpr std::array<std::pair<int32_t, int32_t>, 14> CameraCaptureSizes{{
    {160, 120}, {320, 240}, {640, 480}, {800, 600}, {1024, 768}, {1280, 960}, {1600, 1200},
    {160, 90}, {320, 180}, {640, 360}, {800, 450}, {1024, 576}, {1280, 720}, {1600, 900}}};
// The flags word that stands for a stored 0: display 640x480, capture 1280x960, fitting on.
inline constexpr int32_t kBuiltinCameraFlags = 0x502;

// `CameraDefaults`: flags, record interval, device and record size, transparent colour; the board
// settings' words (a process-wide set while no whiteboard engine exists).
std::array<int32_t, 4>& CameraDefaults();

// Options of a camera part's `CameraWord` (its kind options): the low byte is the device.
inline constexpr int32_t kCameraTransparent = 0x100;
inline constexpr int32_t kCameraFlipH = 0x1000;
inline constexpr int32_t kCameraFlipV = 0x2000;
inline constexpr int32_t kCameraNoFitting = 0x4000;

// The "TrColor=" colour of a part's text as 0x00RRGGBB, white when missing or 0.
uint32_t PartKeyColour(const std::string& text);
// The camera device of a part: the low byte of its `CameraWord`.
int32_t CameraDeviceOf(const TObj& part);
// The items of a camera list: each camera's index, ":" and name, or the one item that says there is none.
std::vector<std::string> CameraListItems(const std::vector<std::string>& devices);

// One attached part.
struct CameraSlot {
  TObj* part = nullptr;  // none: a free slot
  int32_t serverProcess = 0;
  platform::WindowId serverWindow = 0;
  int32_t device = 0;
  std::shared_ptr<platform::SharedMemory> view;  // shared by the slots of one device
  bool newFrame = false;
};

class TCaptureImageF {
 public:
  // Starts a server process from an argument vector and gives its process id; 0 when it started.
  using ServerStarter = std::function<int(const std::vector<std::string>&, int32_t&)>;

  explicit TCaptureImageF(CameraLink& link);
  // `FormDestroy`: the page-background camera is detached (posted) and freed; other slots are left.
  ~TCaptureImageF();
  TCaptureImageF(const TCaptureImageF&) = delete;
  TCaptureImageF& operator=(const TCaptureImageF&) = delete;

  // Code 1 attaches `part`, 4 attaches it when its page position is not 0, 5 resends the frame size,
  // 8 detaches it (posted); other codes do nothing.
  void CameraPartEvent(int32_t code, TObj& part);
  void AttachPart(TObj& part);
  // With `post` the disconnect is not waited for.
  void DetachPart(TObj& part, bool post);
  void SendSizeRequest(TObj& part);
  // The client's side of the camera message: the message result, none when it is left untouched.
  std::optional<int32_t> HandleLinkMessage(const CameraLinkMessage& message);
  // Copies the new frames into the shown, live parts that got a notice since the last call.
  void CopyNewFrames();
  void CopyFrameToPart(TObj& part);
  // The part takes the frame's aspect inside its requested size, about its centre; its children on its
  // current page move outward by half the change. Nothing for a size of 0.
  static void FitPartToFrame(TObj& part, int32_t frameWidth, int32_t frameHeight);
  // The frame pixels in the part's shared memory with the header's size; none without a view or when
  // the header does not fit the mapping.
  const uint8_t* GetFrame(TObj& part, int32_t& width, int32_t& height);
  // A camera part's size overridden by its "ReqSize"; for any other part the default capture size.
  static std::pair<int32_t, int32_t> GetRequestedSize(const TObj* part);
  static std::vector<std::string> ListDevices();
  bool IsServerStarting() const { return !starting_.empty(); }
  // The part's server is gone: no start pending and its device's first slot has no live server or view.
  bool IsServerLost(TObj& part);
  // With a page-background camera: a lost server is attached again; then live sets the live flag,
  // false toggles it.
  void HoldBackgroundCamera(bool live);

  bool backgroundLive = false;
  bool backgroundDrawn = false;
  // How servers are started; tests replace it.
  ServerStarter StartServer;

  const std::vector<CameraSlot>& slots() const { return slots_; }

 private:
  CameraSlot* SlotOf(const TObj& part);
  CameraSlot* FirstSlotOfDevice(int32_t device);
  std::pair<int32_t, int32_t> LargestRequest(int32_t device) const;
  void PostSizeRequest(platform::WindowId server, int32_t device);
  void StartServerFor(CameraSlot& slot, int32_t device);
  void MapFrames(int32_t device, platform::WindowId server);
  bool IsBackgroundCamera(const TObj& part) const;
  void FillPicture(TImg& picture, const uint8_t* frame, int32_t W, int32_t H, int32_t flip);
  void MarkCopied(TObj& part, bool background);

  CameraLink& link_;
  std::vector<CameraSlot> slots_;
  std::vector<int32_t> devicesInUse_;
  std::vector<int32_t> starting_;
  bool frameArrived_ = false;
  int32_t lastFound_ = -1;
};

// The client of this process: the first one made, until it goes; none before.
TCaptureImageF*& CaptureImageF();
// The programs' client, made when missing over the installed link; none without a link.
TCaptureImageF* CameraClient();

}  // namespace quillory

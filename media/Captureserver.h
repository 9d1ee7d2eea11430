// TCaptureServerF: the camera capture server of a "/*2" process. It opens one camera, copies each frame
// into the camera's shared memory (`CameraFrameHeader`), tells every registered client window that a
// frame is ready, negotiates one capture size for all its clients and ends its process when the last
// client is gone. Everything but the frame copy (`SampleCB`, on the device's capture thread) runs on the
// user-interface thread.
#pragma once

#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/Cameralink.h"
#include "platform/Cameradevice.h"
#include "platform/Sharedmemory.h"

namespace quillory {

// The shared memory of camera N: a header, then the frame.
//
// | offset | size             | field                                                       |
// |--------|------------------|-------------------------------------------------------------|
// |      0 | 4                | width of the frames now delivered (int32)                   |
// |      4 | 4                | height (int32)                                              |
// |      8 | 4                | device number (int32)                                       |
// |     12 | 4                | reserved, 0                                                 |
// |     16 | width*height*3   | the frame: rows of width*3 bytes, bottom row first, B G R   |
struct CameraFrameHeader {
  int32_t width = 0;
  int32_t height = 0;
  int32_t device = 0;
  int32_t reserved = 0;
};
static_assert(sizeof(CameraFrameHeader) == 16);
inline constexpr size_t kFrameHeaderBytes = sizeof(CameraFrameHeader);

// The shared memory's name for camera `device` (the product tag is added by the platform).
std::string CameraMemoryName(int32_t device);
// The frame bytes `header` announces when they lie inside a mapping of `mappingBytes`; 0 otherwise.
size_t FrameBytesInMapping(const CameraFrameHeader& header, size_t mappingBytes);

// What a server asks of the window it turns into.
class CaptureServerWindow {
 public:
  virtual ~CaptureServerWindow() = default;
  // The board window becomes the hidden server window of camera `device` with its log memo.
  virtual void BecomeServerWindow(int32_t device, const std::string& caption) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetApplicationTitle(const std::string& title) = 0;
  virtual bool IsApplicationActive() = 0;
  // The memo shows `lines` now.
  virtual void ShowMemo(const std::vector<std::string>& lines) = 0;
  // Closes the board window, which ends the server process.
  virtual void CloseWindow() = 0;
};

// One client of the server.
struct CaptureClient {
  platform::WindowId window = 0;
  int32_t width = 0, height = 0, rate = 0;
};

// One entry of the capability table: the usable size at the last full opening (0 x 0 without a format,
// -10000 x -10000 when unusable), the bits per pixel and the range of sizes the format takes.
struct CaptureCapability {
  int32_t width = 0, height = 0, bits = 0;
  int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  bool usable() const { return width > 0 && height > 0; }
};

// The parsed "/*2" text: client window, device, size, rate; exactly five fields or the bad form.
struct CaptureStartRequest {
  int64_t client = 0;
  int32_t device = -1;
  int32_t width = 0, height = 0, rate = 0;
};
CaptureStartRequest ParseStartRequest(const std::string& text);

class TCaptureServerF {
 public:
  TCaptureServerF(CameraLink& link, CaptureServerWindow& window);
  // `FormDestroy`: stops the camera fully and removes the shared memory.
  ~TCaptureServerF();
  TCaptureServerF(const TCaptureServerF&) = delete;
  TCaptureServerF& operator=(const TCaptureServerF&) = delete;

  // Registers the starting client of the "/*2" text and opens the camera.
  void StartRequest(const std::string& text);
  // Index -1: a full opening (capabilities read, shared memory made); else a reconfiguration to
  // capability `index` at width x height.
  void OpenCamera(int32_t index, int32_t device, int32_t width, int32_t height);
  // Chooses the capture size for all clients and reconfigures the camera.
  void Renegotiate();
  // Stops the capture; without `keep` the device is closed too.
  void StopCamera(bool keep);
  // The server's side of the camera message; answers FrameReadyCode.
  int32_t HandleLinkMessage(const CameraLinkMessage& message);
  // The notification cycle (every 5 ms while a capture runs).
  void CaptureServerTimerTimer();
  // The grabber callback: copies one frame into the shared memory when the last one was handed on.
  void SampleCB(const uint8_t* data, size_t bytes);

  void Log(const std::string& text);
  void LogError(const std::string& text);

  // --- State, as tests and the window see it ---
  int32_t openDevice() const { return openDevice_; }
  const std::vector<CaptureClient>& clients() const { return clients_; }
  const std::vector<CaptureCapability>& capabilities() const { return capabilities_; }
  const std::vector<std::string>& CaptureMemo() const { return memo_; }
  int32_t frameWidth() const { return frameWidth_.load(std::memory_order_acquire); }
  int32_t frameHeight() const { return frameHeight_.load(std::memory_order_acquire); }
  int32_t FrameState() const { return frameState_.load(std::memory_order_acquire); }
  bool TimerRunning() const { return timer_.isActive(); }
  int64_t cycles() const { return cycles_; }
  const platform::SharedMemory* memory() const { return memory_.get(); }

 private:
  struct Choice {
    int32_t index = -1;
    int32_t width = 0, height = 0;
  };
  bool OpenDevice(int32_t device);
  Choice ReadCapabilities(int32_t width, int32_t height, int32_t& maxW, int32_t& maxH);
  void SetFormat(Choice& choice);
  bool PrepareMemory(int32_t device, int32_t maxW, int32_t maxH, bool full);
  void ReportOpening(int32_t device);
  void NotifyAll(int32_t code, int32_t device);
  CaptureClient* FindClient(platform::WindowId window);
  void RemoveClient(platform::WindowId window);
  void ClientGone();
  // The table's sizes for a wish of width x height: each usable format's size clamped into its range.
  std::vector<CaptureCapability> Candidates(int32_t width, int32_t height) const;
  static int32_t FindExact24(const std::vector<CaptureCapability>& table, int32_t width, int32_t height);

  CameraLink& link_;
  CaptureServerWindow& window_;
  int32_t openDevice_ = -1;
  int32_t requestDevice_ = 0;
  int32_t maxWidth_ = 0, maxHeight_ = 0;
  std::vector<CaptureClient> clients_;
  std::vector<CaptureCapability> capabilities_;
  int32_t lastDevice_ = 0, lastWidth_ = 640, lastHeight_ = 480;
  int64_t startTick_ = 0;
  int64_t cycles_ = 0;
  bool becameWindow_ = false;
  std::vector<std::string> memo_;
  std::unique_ptr<platform::CameraDevice> device_;
  std::unique_ptr<platform::SharedMemory> memory_;
  QTimer timer_;
  // Shared with the capture thread.
  std::atomic<int32_t> frameState_{0};  // 0 free, 1 copying, 2 ready, 3 notifying
  std::atomic<int32_t> frameWidth_{0}, frameHeight_{0};
  std::atomic<uint8_t*> frameArea_{nullptr};
  std::atomic<size_t> frameAreaBytes_{0};
  std::atomic<int32_t> blank_{-1};  // -1 none seen, 0 all zero so far, 1 a picture seen
  std::atomic<bool> reopen_{false};
};

// The server of this process, or none.
TCaptureServerF*& CaptureServerF();

}  // namespace quillory

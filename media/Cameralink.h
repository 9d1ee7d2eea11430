// The camera message between board windows: camera servers and their clients speak it in both
// directions as (wParam, lParam) pairs.
//
// | direction       | how        | wParam                       | lParam                 | meaning          |
// |-----------------|------------|------------------------------|------------------------|------------------|
// | client → server | post       | client window                | -1                     | disconnect (also |
// |                 |            |                              |                        | sent and waited) |
// | client → server | post       | client window                | -2                     | connect          |
// | client → server | post       | client window                | width << 16 | height  | size request     |
// | server → client | send       | device << 16 | FrameReadyCode | server window         | a new frame      |
// | server → client | send       | device << 16 | ServerClosedCode | server window       | camera failed    |
//
// A party that handles a message answers FrameReadyCode. Both ends trust only windows of their own user.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Locallink.h"
#include "platform/Uihost.h"

namespace quillory {

namespace platform {
class LinkListener;
}

inline constexpr int32_t FrameReadyCode = 0x4652;    // "FR"
inline constexpr int32_t ServerClosedCode = 0x5343;  // "SC"
inline constexpr int64_t kCameraDisconnect = -1;
inline constexpr int64_t kCameraConnect = -2;
// The link's registered name of the camera message.
inline constexpr const char* kCameraMessageName = "Lumetrixa_CaptureImage_Msg";

struct CameraLinkMessage {
  int64_t wParam = 0;
  int64_t lParam = 0;
};

// How the two ends reach other board windows.
class CameraLink {
 public:
  virtual ~CameraLink() = default;
  // This process's board window.
  virtual platform::WindowId OwnWindow() = 0;
  // Hands `message` to window `to` without waiting for its result.
  virtual void Post(platform::WindowId to, const CameraLinkMessage& message) = 0;
  // Hands `message` to window `to` and waits at most 2 s for its result; none when unanswered.
  virtual std::optional<int32_t> Send(platform::WindowId to, const CameraLinkMessage& message) = 0;
  // The window of the server of `device`; with a process id only the one of that process. 0: none.
  virtual platform::WindowId FindServerWindow(int32_t device, int32_t processId) = 0;
  // The process that serves `device`; 0 when none does.
  virtual int32_t ServerProcess(int32_t device) = 0;
  // The window `window` exists and is one of this user's board windows.
  virtual bool WindowExists(platform::WindowId window) = 0;
  // This process serves `device`: it answers under the server's name too.
  virtual void ListenAsServer(int32_t device) = 0;
};

// The link the programs use; none until one is installed.
CameraLink* TheCameraLink();
void SetCameraLink(CameraLink* link);

// Codes of the camera message's link requests: a message (first text wParam, second lParam, both
// decimal), or the question for the answering window's id.
inline constexpr uint32_t kCameraLinkMessageCode = 0;
inline constexpr uint32_t kCameraLinkWhoCode = 1;
// A camera message read from the link request's texts; none when they are not two decimal numbers.
std::optional<CameraLinkMessage> CameraMessageFromTexts(const std::string& wParam, const std::string& lParam);

// The camera message over the link between board windows: board window `w` is the endpoint named by
// the decimal `w`, a server also listens as "camera<N>". Requests that reach this process go to
// `receive` (the message, or the window question answered with `OwnWindow`).
class LocalCameraLink final : public CameraLink {
 public:
  using Receiver = std::function<std::optional<int32_t>(const CameraLinkMessage&)>;
  // `ownWindow` 0: the board window's id, asked each time.
  explicit LocalCameraLink(Receiver receive, platform::WindowId ownWindow = 0);
  ~LocalCameraLink() override;
  platform::WindowId OwnWindow() override;
  void Post(platform::WindowId to, const CameraLinkMessage& message) override;
  std::optional<int32_t> Send(platform::WindowId to, const CameraLinkMessage& message) override;
  platform::WindowId FindServerWindow(int32_t device, int32_t processId) override;
  int32_t ServerProcess(int32_t device) override;
  bool WindowExists(platform::WindowId window) override;
  void ListenAsServer(int32_t device) override;
  // A request on this process's endpoints: the answer, none for one that is no camera message.
  std::optional<uint32_t> Serve(const platform::LinkRequest& request);

 private:
  Receiver receive_;
  platform::WindowId ownWindow_;
  std::unique_ptr<platform::LinkListener> serverListener_;
};

// The message's width and height packed for a size request, each clamped to 1..4096.
int64_t PackFrameSize(int32_t width, int32_t height);

}  // namespace quillory

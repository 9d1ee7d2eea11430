#include "media/Cameralink.h"

#include <algorithm>
#include <charconv>

#include "platform/qt/Linklistener.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr int32_t kLargestRequest = 4096;
// A sent camera message waits at most this long for its result (ms).
constexpr int kCameraAnswerMs = 2000;

std::string WindowEndpoint(platform::WindowId window) { return std::to_string(window); }
std::string ServerEndpoint(int32_t device) { return "camera" + std::to_string(device); }

bool ParseDecimal(const std::string& text, int64_t& value) {
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value);
  return !text.empty() && error == std::errc() && end == last;
}

platform::LinkRequest MessageRequest(const CameraLinkMessage& message) {
  return {kCameraMessageName, kCameraLinkMessageCode, std::to_string(message.wParam),
          std::to_string(message.lParam)};
}

CameraLink*& InstalledCameraLink() {
  static CameraLink* link = nullptr;
  return link;
}

}  // namespace

CameraLink* TheCameraLink() { return InstalledCameraLink(); }
void SetCameraLink(CameraLink* link) { InstalledCameraLink() = link; }

int64_t PackFrameSize(int32_t width, int32_t height) {
  return int64_t{std::clamp(width, 1, kLargestRequest)} << 16 | std::clamp(height, 1, kLargestRequest);
}

std::optional<CameraLinkMessage> CameraMessageFromTexts(const std::string& wParam,
                                                        const std::string& lParam) {
  CameraLinkMessage message;
  if (!ParseDecimal(wParam, message.wParam) || !ParseDecimal(lParam, message.lParam)) return std::nullopt;
  return message;
}

LocalCameraLink::LocalCameraLink(Receiver receive, platform::WindowId ownWindow)
    : receive_(std::move(receive)), ownWindow_(ownWindow) {}
LocalCameraLink::~LocalCameraLink() = default;

// The camera server answers the board window at its link id.
platform::WindowId LocalCameraLink::OwnWindow() {
  return ownWindow_ ? ownWindow_ : ShellService().ClipWindowId();
}

// Not waited for: the request is in the peer's socket when this returns.
void LocalCameraLink::Post(platform::WindowId to, const CameraLinkMessage& message) {
  platform::SendLinkRequest(WindowEndpoint(to), MessageRequest(message), 0);
}

std::optional<int32_t> LocalCameraLink::Send(platform::WindowId to, const CameraLinkMessage& message) {
  const std::optional<uint32_t> answer =
      platform::SendLinkRequest(WindowEndpoint(to), MessageRequest(message), kCameraAnswerMs);
  if (!answer) return std::nullopt;
  return static_cast<int32_t>(*answer);
}

// A server is asked for its window under the server's name; one this process started must be that
// process.
platform::WindowId LocalCameraLink::FindServerWindow(int32_t device, int32_t processId) {
  if (processId != 0 && ServerProcess(device) != processId) return 0;
  const std::optional<uint32_t> window = platform::SendLinkRequest(
      ServerEndpoint(device), {kCameraMessageName, kCameraLinkWhoCode, {}, {}}, kCameraAnswerMs);
  return window.value_or(0);
}

// Asked while the window may itself wait for this process (its connect), so nothing is sent to it.
int32_t LocalCameraLink::ServerProcess(int32_t device) {
  return platform::LinkEndpointProcess(ServerEndpoint(device)).value_or(0);
}

bool LocalCameraLink::WindowExists(platform::WindowId window) {
  return window != 0 && platform::IsLinkEndpointLive(WindowEndpoint(window));
}

void LocalCameraLink::ListenAsServer(int32_t device) {
  serverListener_ = platform::LinkListener::Listen(
      ServerEndpoint(device), [this](const platform::LinkRequest& r) { return Serve(r); });
}

std::optional<uint32_t> LocalCameraLink::Serve(const platform::LinkRequest& request) {
  if (request.message != kCameraMessageName) return std::nullopt;
  if (request.code == kCameraLinkWhoCode) return static_cast<uint32_t>(OwnWindow());
  if (request.code != kCameraLinkMessageCode) return std::nullopt;
  const std::optional<CameraLinkMessage> message = CameraMessageFromTexts(request.first, request.second);
  if (!message) return std::nullopt;
  const std::optional<int32_t> result = receive_(*message);
  if (!result) return std::nullopt;
  return static_cast<uint32_t>(*result);
}

}  // namespace quillory

// Fuzzes camera messages read from the link at both ends: the bytes of a link request become a camera
// message (or the window question) that a client with attached parts and a server without a camera
// both handle.
#include <cstdint>
#include <optional>
#include <span>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "media/Cameralink.h"
#include "media/Captureimage.h"
#include "media/Captureserver.h"
#include "platform/Locallink.h"

namespace {

// Windows 1 to 3 exist; nothing is delivered.
class SilentLink final : public quillory::CameraLink {
 public:
  quillory::platform::WindowId OwnWindow() override { return 1; }
  void Post(quillory::platform::WindowId, const quillory::CameraLinkMessage&) override {}
  std::optional<int32_t> Send(quillory::platform::WindowId w, const quillory::CameraLinkMessage&) override {
    // An empty result means no answer, an outcome that a link answering every window would never
    // produce.
    if (w > 3) return std::nullopt;
    return quillory::FrameReadyCode;
  }
  quillory::platform::WindowId FindServerWindow(int32_t, int32_t) override { return 2; }
  int32_t ServerProcess(int32_t) override { return 0; }
  bool WindowExists(quillory::platform::WindowId w) override { return w >= 1 && w <= 3; }
  void ListenAsServer(int32_t) override {}
};

// Drops every request the server makes of its window. CloseWindow does nothing either, so the
// server object stays usable for the message that follows even if it has asked to close.
class HiddenWindow final : public quillory::CaptureServerWindow {
 public:
  void BecomeServerWindow(int32_t, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void SetApplicationTitle(const std::string&) override {}
  bool IsApplicationActive() override { return false; }
  void ShowMemo(const std::vector<std::string>&) override {}
  void CloseWindow() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace quillory;
  if (size > 65536) return 0;
  const auto request = platform::ParseLinkRequest(std::span<const uint8_t>(bytes, size));
  // The request is tested before it is dereferenced, and only one with the camera's message name
  // and code goes on; other input ends here.
  if (!request || request->message != kCameraMessageName || request->code != kCameraLinkMessageCode) return 0;
  const std::optional<CameraLinkMessage> message = CameraMessageFromTexts(request->first, request->second);
  if (!message) return 0;
  SilentLink link;
  TCaptureImageF client(link);
  client.StartServer = [](const std::vector<std::string>&, int32_t&) { return 1; };
  const std::unique_ptr<TObj> a = TObj::CreateRoot("A", kindControl);
  const std::unique_ptr<TObj> b = TObj::CreateRoot("B", kindControl);
  // The bits of wParam from 16 up carry the device, so b takes its options from the message
  // itself: 0x00FA in those bits gives b device 250. Part a keeps the options it was created with.
  b->kindOptions = static_cast<uint16_t>(message->wParam >> 16);
  client.AttachPart(*a);
  client.AttachPart(*b);
  client.HandleLinkMessage(*message);
  // Both parts are destroyed before the client, being declared later, so they are detached first.
  client.DetachPart(*a, true);
  client.DetachPart(*b, true);
  HiddenWindow window;
  TCaptureServerF server(link, window);
  // The fixed start request comes first, so the message reaches a server that has already been
  // given its settings. It is the same message the client handled, over the same link.
  server.StartRequest("3,-1,320,240,10");
  server.HandleLinkMessage(*message);
  return 0;
}

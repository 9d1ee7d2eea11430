// Cameras in one process: a link that hands camera messages between the servers and clients of the
// test (posted ones when the test pumps), a server window that records what the server does to it, and
// the pattern camera listed in manual mode.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "media/Captureimage.h"
#include "media/Captureserver.h"
#include "platform/Patterncamera.h"

namespace quillory::testing {

class CameraNet;

class NetCameraLink final : public CameraLink {
 public:
  NetCameraLink(CameraNet& net, platform::WindowId window) : net_(net), window_(window) {}
  platform::WindowId OwnWindow() override { return window_; }
  void Post(platform::WindowId to, const CameraLinkMessage& message) override;
  std::optional<int32_t> Send(platform::WindowId to, const CameraLinkMessage& message) override;
  platform::WindowId FindServerWindow(int32_t device, int32_t processId) override;
  int32_t ServerProcess(int32_t device) override;
  bool WindowExists(platform::WindowId window) override;
  void ListenAsServer(int32_t device) override;

 private:
  CameraNet& net_;
  platform::WindowId window_;
};

// The windows of the test: each answers camera messages through its handler.
class CameraNet {
 public:
  using Handler = std::function<std::optional<int32_t>(const CameraLinkMessage&)>;
  struct Delivery {
    platform::WindowId to;
    CameraLinkMessage message;
    bool sent;  // sent and waited for, else posted
  };

  void Listen(platform::WindowId window, Handler handler) { handlers[window] = std::move(handler); }
  // The window goes, as a killed process's would: messages to it are unanswered.
  void Vanish(platform::WindowId window) {
    handlers.erase(window);
    std::erase_if(servers, [&](const auto& s) { return s.second == window; });
  }
  std::optional<int32_t> Deliver(platform::WindowId to, const CameraLinkMessage& message) {
    const auto it = handlers.find(to);
    if (it == handlers.end()) return std::nullopt;
    return it->second(message);
  }
  // Hands every posted message on, in order, also those posted meanwhile.
  void Pump() {
    while (!queue.empty()) {
      const Delivery d = queue.front();
      queue.pop_front();
      Deliver(d.to, d.message);
    }
  }

  std::map<platform::WindowId, Handler> handlers;
  std::map<int32_t, platform::WindowId> servers;  // device -> server window
  std::map<platform::WindowId, int32_t> processes;  // server window -> process id
  std::deque<Delivery> queue;
  std::vector<Delivery> log;  // every message, as it was handed in
};

inline void NetCameraLink::Post(platform::WindowId to, const CameraLinkMessage& message) {
  net_.log.push_back({to, message, false});
  net_.queue.push_back({to, message, false});
}
inline std::optional<int32_t> NetCameraLink::Send(platform::WindowId to, const CameraLinkMessage& message) {
  net_.log.push_back({to, message, true});
  return net_.Deliver(to, message);
}
inline platform::WindowId NetCameraLink::FindServerWindow(int32_t device, int32_t processId) {
  const auto it = net_.servers.find(device);
  if (it == net_.servers.end()) return 0;
  if (processId != 0 && net_.processes[it->second] != processId) return 0;
  return it->second;
}
inline int32_t NetCameraLink::ServerProcess(int32_t device) {
  const auto it = net_.servers.find(device);
  return it == net_.servers.end() ? 0 : net_.processes[it->second];
}
inline bool NetCameraLink::WindowExists(platform::WindowId window) { return net_.handlers.count(window) != 0; }
inline void NetCameraLink::ListenAsServer(int32_t device) { net_.servers[device] = window_; }

class RecordingServerWindow final : public CaptureServerWindow {
 public:
  void BecomeServerWindow(int32_t device, const std::string& caption) override {
    became.push_back(device);
    this->caption = caption;
  }
  void SetCaption(const std::string& text) override { caption = text; }
  void SetApplicationTitle(const std::string& title) override { titles.push_back(title); }
  bool IsApplicationActive() override { return active; }
  void ShowMemo(const std::vector<std::string>& lines) override { shownLines = lines.size(); }
  void CloseWindow() override { ++closed; }

  std::vector<int32_t> became;
  std::string caption;
  std::vector<std::string> titles;
  bool active = true;
  size_t shownLines = 0;
  int closed = 0;
};

// The pattern camera listed (after any real camera) and stepped by the test.
class PatternCameraScope {
 public:
  PatternCameraScope() {
    const char* old = getenv("QUILLORY_PATTERN_CAMERA");
    if (old) old_ = old;
    setenv("QUILLORY_PATTERN_CAMERA", "1", 1);
    platform::PatternCamera() = {};
    platform::PatternCamera().manual = true;
  }
  ~PatternCameraScope() {
    platform::PatternCamera() = {};
    if (old_)
      setenv("QUILLORY_PATTERN_CAMERA", old_->c_str(), 1);
    else
      unsetenv("QUILLORY_PATTERN_CAMERA");
  }
  // The pattern camera's device number.
  static int32_t Device() { return static_cast<int32_t>(platform::ListCameraDevices().size()) - 1; }

 private:
  std::optional<std::string> old_;
};

}  // namespace quillory::testing

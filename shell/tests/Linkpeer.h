// A peer board window for link tests: holds a window mutex under its id and serves the link on a thread
// of its own, recording each request and answering it by a rule the test gives. And the requests a peer
// process sends to a board window.
#pragma once

#include <poll.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Procutil.h"
#include "platform/Locallink.h"
#include "shell/Siblinglink.h"

namespace quillory::testing {

class LinkPeer {
 public:
  using Rule = std::function<std::optional<uint32_t>(const platform::LinkRequest&)>;
  // False from Ok() when the id's mutex or endpoint is taken.
  LinkPeer(uint32_t id, Rule rule) : mutex_(CreateWindowMutex(id)) {
    server_ = platform::LinkServer::Listen(std::to_string(id), [this, rule](const platform::LinkRequest& r) {
      std::lock_guard<std::mutex> lock(seenMutex_);
      seen_.push_back(r);
      return rule(r);
    });
    if (server_) thread_ = std::thread([this] { Serve(); });
  }
  ~LinkPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool Ok() const { return mutex_ != nullptr && server_ != nullptr; }
  std::vector<platform::LinkRequest> Seen() {
    std::lock_guard<std::mutex> lock(seenMutex_);
    return seen_;
  }

 private:
  void Serve() {
    std::vector<int> peers;
    while (!stop_) {
      std::vector<pollfd> watched{{server_->fd(), POLLIN, 0}};
      for (const int fd : peers) watched.push_back({fd, POLLIN, 0});
      if (::poll(watched.data(), watched.size(), 10) <= 0) continue;
      for (const int fd : server_->AcceptPeers()) peers.push_back(fd);
      for (const pollfd& p : watched)
        if (p.fd != server_->fd() && (p.revents & (POLLIN | POLLHUP)) && server_->ServePeer(p.fd))
          std::erase(peers, p.fd);
    }
  }

  std::unique_ptr<WindowMutex> mutex_;
  std::unique_ptr<platform::LinkServer> server_;
  std::mutex seenMutex_;
  std::vector<platform::LinkRequest> seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// SendToBoardWindow's request, waiting for the answer as long as a loaded machine may need rather than a
// board window's own few seconds.
inline std::optional<uint32_t> AskBoardWindow(uint32_t window, const char* message, uint32_t code,
                                              const std::string& text) {
  auto [first, second] = PackLinkText(text);
  return platform::SendLinkRequest(std::to_string(window),
                                   {message, code, std::move(first), std::move(second)}, 120000);
}

}  // namespace quillory::testing

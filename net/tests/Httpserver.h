// A loopback HTTP server for the download tests: it answers each path with the raw bytes a test scripts
// (status line, headers and body, true or lying), optionally holding the connection open afterwards, and
// keeps the request heads it received. Answers go by path, whatever query follows it. One connection at a time, on its own thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillory::testing {

class HttpServer {
 public:
  struct Answer {
    std::string bytes;   // sent as they are
    bool stall = false;  // keep the connection open after them until the server stops
  };

  HttpServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 8);
    socklen_t n = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HttpServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }

  void On(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  std::vector<std::string> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // A whole answer with a true Content-Length.
  static std::string Ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }
  static std::string Redirect(const std::string& location) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }

  int32_t port = 0;

 private:
  bool WaitReadable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) == 1) return true;
    }
    return false;
  }

  void Serve() {
    while (WaitReadable(listener_)) {
      const int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      Handle(c);
      close(c);
    }
  }

  void Handle(int c) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && WaitReadable(c)) {
      const ssize_t n = recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      head.append(buffer, static_cast<size_t>(n));
    }
    const size_t start = head.find(' ') + 1;
    std::string path = head.substr(start, head.find(' ', start) - start);
    path = path.substr(0, path.find('?'));  // answers go by path; the query is the client's business
    Answer answer{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", false};
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(head);
      if (auto it = answers_.find(path); it != answers_.end()) answer = it->second;
    }
    send(c, answer.bytes.data(), answer.bytes.size(), MSG_NOSIGNAL);
    if (answer.stall) {
      while (WaitReadable(c)) {
        if (recv(c, buffer, sizeof buffer, 0) <= 0) break;
      }
    }
  }

  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requests_;
};

}  // namespace quillory::testing

// A private Xvfb for the X11 tests and benchmarks: started with a descriptor it writes the display it
// chose to (never a fixed display), stopped by its own pid. Nothing starts where Xvfb or xdotool is not
// on PATH; display() is empty then.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quillory::x11test {

inline bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  const std::string folders = path;
  for (size_t from = 0; from <= folders.size();) {
    const size_t to = std::min(folders.find(':', from), folders.size());
    const std::filesystem::path candidate = std::filesystem::path(folders.substr(from, to - from)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

class PrivateXServer {
 public:
  // `screen` as Xvfb takes it, e.g. "1280x1024x24". The root is black.
  explicit PrivateXServer(const char* screen) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) return;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipeFds[0]);
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
      const std::string fd = std::to_string(pipeFds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-br",
               "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (pid_ > 0) display_ = ReadDisplay(pipeFds[0]);
    ::close(pipeFds[0]);
  }
  ~PrivateXServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  const std::string& display() const { return display_; }

  // Points this process's Qt at the server (or at no screen without one); before the application exists.
  void UseForQt() const {
    if (display_.empty()) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      return;
    }
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
  }

 private:
  static std::string ReadDisplay(int fd) {
    std::string digits;
    pollfd wait{fd, POLLIN, 0};
    while (::poll(&wait, 1, 60000) > 0) {
      char c;
      if (::read(fd, &c, 1) != 1 || c == '\n') break;
      digits += c;
    }
    return digits.empty() ? std::string() : ":" + digits;
  }

  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace quillory::x11test

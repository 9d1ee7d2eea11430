// The X11 test program: starts its own Xvfb (the display it chose is read from -displayfd), points Qt at
// it and runs the tests; without Xvfb or xdotool they skip.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "media/x11tests/X11session.h"
#include "platform/qt/Qtuihost.h"

namespace quillory::x11test {
namespace {

std::string& DisplayName() {
  static std::string name;
  return name;
}

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string folders = path;
  size_t from = 0;
  while (from <= folders.size()) {
    const size_t to = std::min(folders.find(':', from), folders.size());
    const std::filesystem::path candidate = std::filesystem::path(folders.substr(from, to - from)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

// The private server: started with a descriptor it writes its display number to, stopped by its pid.
class PrivateServer {
 public:
  PrivateServer() {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) return;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipeFds[0]);
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
      const std::string fd = std::to_string(pipeFds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-br", "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (pid_ > 0) DisplayName() = ReadDisplay(pipeFds[0]);
    ::close(pipeFds[0]);
  }
  ~PrivateServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  static std::string ReadDisplay(int fd) {
    std::string digits;
    pollfd wait{fd, POLLIN, 0};
    while (::poll(&wait, 1, 10000) > 0) {
      char c;
      if (::read(fd, &c, 1) != 1 || c == '\n') break;
      digits += c;
    }
    return digits.empty() ? std::string() : ":" + digits;
  }
  pid_t pid_ = -1;
};

}  // namespace

const std::string& PrivateDisplay() { return DisplayName(); }

}  // namespace quillory::x11test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  quillory::x11test::PrivateServer server;
  const std::string& display = quillory::x11test::PrivateDisplay();
  if (display.empty()) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  } else {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
  }
  int result = 0;
  {
    QApplication app(argc, argv);
    quillory::platform::QtUiHost host;
    quillory::platform::UiHost* previous = quillory::platform::UiHostSlot::Install(&host);
    result = RUN_ALL_TESTS();
    quillory::platform::UiHostSlot::Install(previous);
  }
  return result;
}

// Small programs for tests of starting and opening: shell scripts in a folder of their own that write
// the arguments they get into a FIFO the test reads, with no sleeping on either side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace quillory::testing {

// A fresh folder under the system's temporary folder, removed with its contents.
class ProgramFolder {
 public:
  ProgramFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/qprogXXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  // A program a test started may still be writing here; what it leaves is not worth an abort.
  ~ProgramFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes `body` after a "#!/bin/sh" line into `path` and makes it executable.
inline void WriteScript(const std::string& path, const std::string& body) {
  {
    std::ofstream out(path);
    out << "#!/bin/sh\n" << body;
  }
  ::chmod(path.c_str(), 0700);
}

// The script body that writes each argument followed by a zero byte into the FIFO `fifo`, then exits
// with `exitCode`.
inline std::string RecorderBody(const std::string& fifo, int exitCode = 0) {
  return "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + fifo + "'\nexit " +
         std::to_string(exitCode) + "\n";
}

// A FIFO opened for reading before any writer comes, so that nothing a program writes is lost.
class ArgumentFifo {
 public:
  explicit ArgumentFifo(const std::string& path) : path_(path) {
    ::mkfifo(path.c_str(), 0600);
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~ArgumentFifo() {
    if (fd_ >= 0) ::close(fd_);
  }
  ArgumentFifo(const ArgumentFifo&) = delete;
  ArgumentFifo& operator=(const ArgumentFifo&) = delete;
  const std::string& path() const { return path_; }

  // The words one writer wrote, up to its close; none when no writer finished within a minute.
  std::optional<std::vector<std::string>> Words() {
    std::string bytes;
    bool wrote = false;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return std::nullopt;
      char buffer[4096];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, static_cast<size_t>(n));
        wrote = true;
      } else if (n == 0 && (wrote || (p.revents & POLLHUP))) {
        break;
      }
    }
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t zero; (zero = bytes.find('\0', start)) != std::string::npos; start = zero + 1)
      words.push_back(bytes.substr(start, zero - start));
    return words;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace quillory::testing

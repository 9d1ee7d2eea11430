// A child process for the tests that kill a program at work: it runs a piece of work, says when it is
// ready to be killed, and is then killed at a chosen moment or waited for.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace quillory::testing {

struct ChildOutcome {
  bool killed;                     // ended by the signal
  std::chrono::microseconds took;  // from ready to its end
};

// Forks a child that runs `work`, which writes a byte to the descriptor it is given when it is ready to
// be killed (and may wait there with pause()). The child is killed with SIGKILL `killAfter` after it is
// ready, or waited for when that is negative.
inline ChildOutcome RunChild(const std::function<bool(int ready)>& work,
                             std::chrono::microseconds killAfter) {
  int ready[2], done[2];
  if (::pipe(ready) != 0 || ::pipe(done) != 0) return {false, {}};
  const pid_t pid = ::fork();
  if (pid < 0) {
    // Without a child there is nothing to kill: kill(-1) would reach every process of the user.
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
    return {false, {}};
  }
  if (pid == 0) {
    const bool ok = work(ready[1]);
    (void)!::write(done[1], "d", 1);
    ::_exit(ok ? 0 : 1);
  }
  ::close(ready[1]);
  ::close(done[1]);
  char c;
  (void)!::read(ready[0], &c, 1);
  const auto start = std::chrono::steady_clock::now();
  if (killAfter.count() >= 0) {
    std::this_thread::sleep_for(killAfter);  // the moment of the kill, not a wait for the child
    ::kill(pid, SIGKILL);
  } else {
    (void)!::read(done[0], &c, 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const auto took =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  ::close(ready[0]);
  ::close(done[0]);
  return {WIFSIGNALED(status), took};
}

// The argument words of process `pid` as /proc shows them, each ended by a NUL; empty once the process has
// ended. A process may end between the open and the read, which then fails (ESRCH): that is an answer too.
inline std::string ProcessCommandLine(long pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return n < 0 ? std::string() : bytes;
}

}  // namespace quillory::testing

// Pinning a benchmark to one CPU, so that both sides of a ratio do their work on one core.
#pragma once

#include <sched.h>

#include <filesystem>
#include <string>

namespace quillory {

// Pins every thread of the process to the CPU the caller runs on for the life of the object (threads
// started meanwhile inherit that), then gives every thread the CPUs the caller had; does nothing when
// `active` is false.
class OneCpu {
 public:
  explicit OneCpu(bool active) : active_(active) {
    if (!active_) return;
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    PinAll(one);
  }
  ~OneCpu() {
    if (active_) PinAll(saved_);
  }
  OneCpu(const OneCpu&) = delete;
  OneCpu& operator=(const OneCpu&) = delete;

 private:
  static void PinAll(const cpu_set_t& set) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
      sched_setaffinity(std::stoi(task.path().filename().string()), sizeof set, &set);
  }

  bool active_;
  cpu_set_t saved_{};
};

}  // namespace quillory

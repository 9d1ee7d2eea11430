// A run engine for tests: records each shell-open call in order and answers from a table (success
// when a command has no entry). A test can hold the calls until it releases them, to see that only one
// runs at a time.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "run/Services.h"

namespace quillory::testing {

class RecordingRunServices final : public NullRunServices {
 public:
  // Installs itself for the life of the object.
  RecordingRunServices() : previous_(RunSlot::Install(this)) {}
  ~RecordingRunServices() override {
    Release();
    RunSlot::Install(previous_);
  }

  std::string ShellOpen(const std::string& command, const std::string& argument) override {
    std::unique_lock<std::mutex> lock(mutex_);
    opened_.push_back(command + "|" + argument);
    ++running_;
    maxRunning_ = std::max(maxRunning_, running_);
    released_.wait(lock, [this] { return !holding_; });
    --running_;
    const auto it = failures.find(command);
    return it == failures.end() ? std::string() : it->second;
  }

  // Calls wait until Release().
  void Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = false;
    released_.notify_all();
  }
  std::vector<std::string> opened() {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
  }
  int maxRunning() {
    std::lock_guard<std::mutex> lock(mutex_);
    return maxRunning_;
  }

  std::map<std::string, std::string> failures;  // command -> failure text; set before queuing

 private:
  RunServices* previous_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool holding_ = false;
  std::vector<std::string> opened_;
  int running_ = 0;
  int maxRunning_ = 0;
};

}  // namespace quillory::testing

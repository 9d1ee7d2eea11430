/*
 * Runs one task on the calling thread and on a pool of waiting threads that grows on demand. Run
 * publishes the task and a new round number under mutex_, wakes the workers, does its own share
 * and waits until running_ is 0. Each worker remembers the last round it saw, so it joins a round
 * at most once.
 */
#include "core/Rowworkers.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <system_error>

namespace quillory {

int32_t UsableCpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

RowWorkers& RowWorkers::Get() {
  static RowWorkers* const workers = new RowWorkers;  // never destroyed: its threads wait until the end
  return *workers;
}

RowWorkers::RowWorkers() : owner_(getpid()) {}

void RowWorkers::Run(int32_t helpers, const std::function<void()>& task) {
  std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
  if (!busy.owns_lock() || getpid() != owner_) return task();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (static_cast<int32_t>(threads_.size()) < helpers) {
      try {
        threads_.emplace_back(&RowWorkers::Work, this, static_cast<int32_t>(threads_.size()));
      } catch (const std::system_error&) {
        break;
      } catch (const std::bad_alloc&) {
        break;
      }
    }
    task_ = &task;
    wanted_ = running_ = std::min(helpers, static_cast<int32_t>(threads_.size()));
    ++round_;
  }
  wake_.notify_all();
  task();
  std::unique_lock<std::mutex> lock(mutex_);
  // task_ points at the caller's object, so Run must not return while a worker may still be
  // calling it.
  done_.wait(lock, [&] { return running_ == 0; });
  task_ = nullptr;
}

void RowWorkers::Work(int32_t index) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return round_ != seen; });
    seen = round_;
    // With five threads and wanted_ at 3, workers 0 to 2 run; 3 and 4 wait again, uncounted in
    // running_.
    if (index >= wanted_) continue;
    const std::function<void()>& task = *task_;
    lock.unlock();
    task();
    lock.lock();
    if (--running_ == 0) done_.notify_one();
  }
}

}  // namespace quillory

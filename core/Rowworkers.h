// Worker threads that share a piece of work split into chunks (the rows of a draw, the byte pieces of a
// gathered stream read) with the calling thread.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillory {

// The CPUs this process may run on.
int32_t UsableCpus();

// Worker threads started by the first large piece of work that wants them and kept for the life of the
// process. A run calls its task on some of them and on its own thread and returns when every call has
// returned. One run uses them at a time; a run that finds them busy works alone, and so does one in a
// child process made by fork, where they do not exist.
class RowWorkers {
 public:
  static RowWorkers& Get();

  // Calls task() on the calling thread and on up to `helpers` workers (fewer when threads cannot be
  // started); returns when all calls have returned.
  void Run(int32_t helpers, const std::function<void()>& task);

 private:
  RowWorkers();
  void Work(int32_t index);

  const pid_t owner_;
  std::mutex busy_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void()>* task_ = nullptr;
  uint64_t round_ = 0;
  int32_t wanted_ = 0, running_ = 0;
};

// Calls `chunk(i)` once for every i in [0, chunks), each on one of up to `threads` threads (the caller's
// among them; no more than the CPUs the process may use). Threads take the next chunk as they finish one,
// so uneven chunks even out.
template <class Chunk>
void RunChunks(int32_t chunks, int64_t threads, const Chunk& chunk) {
  threads = std::min<int64_t>(threads, chunks);
  if (threads > 1) threads = std::min<int64_t>(threads, UsableCpus());
  std::atomic<int32_t> next{0};
  const auto task = [&] {
    for (int32_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) chunk(i);
  };
  if (threads > 1)
    RowWorkers::Get().Run(static_cast<int32_t>(threads - 1), std::ref(task));
  else
    task();
}

// Runs `rows(y0, y1)` on [top, bottom) in chunks of `chunkRows` rows. An area above 2^19 pixels is shared
// among threads, one per 2^18 pixels up to the CPUs the process may use, each chunk written by one of
// them; a smaller one is worth no more than the calling thread.
template <class Rows>
void RunRowChunks(int32_t top, int32_t bottom, int64_t area, int32_t chunkRows, const Rows& rows) {
  constexpr int64_t kAreaPerThread = 1 << 18;
  if (bottom <= top) return;
  const int32_t chunks = static_cast<int32_t>((int64_t{bottom} - top + chunkRows - 1) / chunkRows);
  RunChunks(chunks, area / kAreaPerThread, [&](int32_t chunk) {
    const int64_t y0 = top + int64_t{chunk} * chunkRows;
    rows(static_cast<int32_t>(y0), static_cast<int32_t>(std::min<int64_t>(bottom, y0 + chunkRows)));
  });
}

}  // namespace quillory

// Waiting for files that other processes write: the folder is watched, so that a wait ends at the change
// that makes its state true, and fails once its bound has passed.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "platform/Sysfile.h"

namespace quillory::testing {

// Waits until `done()` holds, asking again after each file change in `folder` (a file made, written,
// closed or moved in); false when `timeoutMs` passes first.
inline bool WaitForFolderState(const std::string& folder, const std::function<bool()>& done,
                               int timeoutMs = 120000) {
  const platform::UniqueFd watch(::inotify_init1(IN_CLOEXEC));
  constexpr uint32_t kChanges = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO;
  if (!watch.valid() || ::inotify_add_watch(watch.get(), folder.c_str(), kChanges) < 0) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    pollfd changed{watch.get(), POLLIN, 0};
    if (left <= 0 || ::poll(&changed, 1, static_cast<int>(left)) <= 0) return false;
    char events[4096];
    if (::read(watch.get(), events, sizeof events) <= 0) return false;
  }
  return true;
}

// The lines in `path` once it holds `count` of them (fewer when two minutes pass first), in any order.
inline std::multiset<std::string> LinesOnceWritten(const std::string& path, size_t count) {
  std::multiset<std::string> lines;
  WaitForFolderState(std::filesystem::path(path).parent_path().string(), [&] {
    lines.clear();
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines.size() >= count;
  });
  return lines;
}

}  // namespace quillory::testing

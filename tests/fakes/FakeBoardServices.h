// A part tree for tests of the layers below it: parts are opaque handles with a path each; records the
// calls the container makes, in order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "board/Services.h"

namespace quillory::testing {

class FakeBoardServices final : public BoardServices {
 public:
  // Installs itself for the life of the object.
  FakeBoardServices() : previous_(BoardSlot::Install(this)) {}
  ~FakeBoardServices() override { BoardSlot::Install(previous_); }

  // A handle standing for a part with `path` (never dereferenced).
  TObj* Part(const std::string& path) {
    auto& slot = parts_[path];
    if (!slot) slot = reinterpret_cast<TObj*>(static_cast<uintptr_t>(0x1000 + 16 * parts_.size()));
    paths_[slot] = path;
    return slot;
  }

  std::string GetFullPath(TObj* part) override { return paths_[part]; }
  void StopSounds(TObj* part) override { calls.push_back("StopSounds:" + paths_[part]); }
  void ReopenStreams(TObj* part) override { calls.push_back("ReopenStreams:" + paths_[part]); }
  void FlushImageStreams(TObj* part) override { calls.push_back("FlushImageStreams:" + paths_[part]); }
  int PageCount(TObj*) override { return pageCount; }

  std::vector<std::string> calls;
  int pageCount = 3;

 private:
  BoardServices* previous_;
  std::map<std::string, TObj*> parts_;
  std::map<TObj*, std::string> paths_;
};

}  // namespace quillory::testing

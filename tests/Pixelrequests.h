// Records the largest pixel store asked for while it lives and refuses any above 64 MiB, as a machine
// without that memory would: a test of a part whose record claims a huge size sees what drawing it asks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "core/Img.h"

namespace quillory::testing {

class PixelRequests {
 public:
  PixelRequests() : previous_(SetPixelAllocator(Allocate)) { Largest() = 0; }
  ~PixelRequests() { SetPixelAllocator(previous_); }
  PixelRequests(const PixelRequests&) = delete;
  PixelRequests& operator=(const PixelRequests&) = delete;
  // The largest request since the start, or since a test set it back to 0.
  static size_t& Largest() {
    static size_t largest = 0;
    return largest;
  }

 private:
  static void* Allocate(size_t bytes, bool clear) {
    Largest() = std::max(Largest(), bytes);
    if (bytes > (size_t{64} << 20)) return nullptr;
    return clear ? std::calloc(bytes, 1) : std::malloc(bytes);
  }
  PixelAllocator previous_;
};

}  // namespace quillory::testing

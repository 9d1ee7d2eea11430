#include "core/Random.h"

#include <chrono>

namespace quillory {
namespace {
uint32_t state = 0;
uint32_t state15 = 1;
}  // namespace

void SeedRandom(uint32_t seed) { state = seed; }

void SeedRandomFromCounter() {
  SeedRandom(static_cast<uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

uint32_t NextRandom() {
  state = state * 134775813u + 1u;
  return state;
}

// The high bits of the state are the well mixed ones, so the range scales them rather than taking a
// remainder of the low bits.
uint32_t RandomBelow(uint32_t range) {
  return static_cast<uint32_t>((static_cast<uint64_t>(NextRandom()) * range) >> 32);
}

void SeedRand15(uint32_t seed) { state15 = seed; }

int32_t Rand15() {
  state15 = state15 * 214013u + 2531011u;
  return static_cast<int32_t>((state15 >> 16) & 0x7fffu);
}

}  // namespace quillory

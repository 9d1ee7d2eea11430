#include "core/Clock.h"

#include <chrono>

namespace quillory {

uint64_t SteadyClock::NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int64_t SteadyClock::WallSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

std::tm LocalNow() {
  const std::time_t now = static_cast<std::time_t>(TheClock().WallSeconds());
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace quillory

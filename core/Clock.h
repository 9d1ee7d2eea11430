// The program's clock: milliseconds from a monotonic source. Everything that times something (the
// progress window's delay, the idle pump, the run loop, journals) reads the installed clock, so tests
// can drive time by hand (tests/fakes/ManualClock.h).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/Serviceslot.h"

namespace quillory {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; never goes backwards.
  virtual uint64_t NowMs() = 0;
  // Seconds since 1970 by the wall clock.
  virtual int64_t WallSeconds() = 0;
};

// The operating system's monotonic clock.
class SteadyClock final : public Clock {
 public:
  uint64_t NowMs() override;
  int64_t WallSeconds() override;
};

using ClockSlot = platform::ServiceSlot<Clock, SteadyClock>;

inline Clock& TheClock() { return ClockSlot::Get(); }

// The tick count in milliseconds, kept in 32 bits (wraps after about 49.7 days; compare by difference).
inline uint32_t TickCount() { return static_cast<uint32_t>(TheClock().NowMs()); }

// The installed clock's wall time as local time (localtime_r).
std::tm LocalNow();

// `seconds` since 1970 as local time.
std::tm LocalTime(int64_t seconds);

// The date of `day`, "2024年05月03日".
std::string DayDateText(const std::tm& day);

// The dated folder a day's boards and recordings go into, "2024年05月03日(金)".
std::string DayFolderName(const std::tm& day);

}  // namespace quillory

// A clock the test moves by hand; installs itself for the life of the object.
#pragma once

#include "core/Clock.h"

namespace quillory::testing {

class ManualClock final : public Clock {
 public:
  explicit ManualClock(uint64_t startMs = 100000) : now(startMs), previous_(ClockSlot::Install(this)) {}
  ~ManualClock() override { ClockSlot::Install(previous_); }
  uint64_t NowMs() override { return now; }
  int64_t WallSeconds() override { return wallSeconds; }
  void Advance(uint64_t ms) { now += ms; }

  uint64_t now;
  int64_t wallSeconds = 1700000000;  // 2023-11-14 22:13:20 UTC

 private:
  Clock* previous_;
};

}  // namespace quillory::testing

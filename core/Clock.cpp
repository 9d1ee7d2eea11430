/*
 * Reads the system's monotonic and wall clocks, and turns wall seconds into local time and
 * Japanese date texts.
 */
#include "core/Clock.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace quillory {

uint64_t SteadyClock::NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int64_t SteadyClock::WallSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

std::tm LocalNow() { return LocalTime(TheClock().WallSeconds()); }

std::tm LocalTime(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

std::string DayDateText(const std::tm& day) {
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 print as 2024年05月.
  std::snprintf(text, sizeof text, "%04d年%02d月%02d日", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  return text;
}

std::string DayFolderName(const std::tm& day) {
  static constexpr std::array<const char*, 7> kWeekdays{"日", "月", "火", "水", "木", "金", "土"};
  // Sunday is 0; the remainder keeps any weekday number inside the seven-entry table.
  return DayDateText(day) + "(" + kWeekdays[static_cast<size_t>(day.tm_wday) % kWeekdays.size()] + ")";
}

}  // namespace quillory

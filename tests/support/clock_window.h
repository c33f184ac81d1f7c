// SPDX-License-Identifier: MIT
// Checks of a clock export against readings of the same clock taken just before and just after
// the call: the result must be what one of the moments in between gives.
#pragma once

#include <time.h>

#include <cstdint>

namespace tevrak::test {

// Milliseconds of CLOCK_REALTIME or CLOCK_BOOTTIME.
inline std::int64_t Milliseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

struct LocalDateTime {
  std::int32_t date;  // YYYYMMDD
  std::int32_t time;  // HHMMSS
};

// The date and time of day `offsetSeconds` east of UTC at `seconds` since the epoch.
inline LocalDateTime DateTimeAt(std::int64_t seconds, std::int64_t offsetSeconds) {
  const time_t at = static_cast<time_t>(seconds + offsetSeconds);
  tm parts{};
  gmtime_r(&at, &parts);
  return {(parts.tm_year + 1900) * 10000 + (parts.tm_mon + 1) * 100 + parts.tm_mday,
          parts.tm_hour * 10000 + parts.tm_min * 100 + parts.tm_sec};
}

// The offset of this process's own zone (TZ, daylight saving included) at `seconds`.
inline std::int64_t OwnZoneOffset(std::int64_t seconds) {
  const time_t at = static_cast<time_t>(seconds);
  tm parts{};
  localtime_r(&at, &parts);
  return parts.tm_gmtoff;
}

// Whether `value` is the date (or time) of some second from beforeMs to afterMs, in the zone
// whose offset at a given second `offsetAt` gives.
template <class OffsetAt>
bool LocalWithin(std::int32_t value, std::int32_t LocalDateTime::*field, std::int64_t beforeMs, std::int64_t afterMs,
                 OffsetAt offsetAt) {
  for (std::int64_t second = beforeMs / 1000; second <= afterMs / 1000; ++second) {
    if (DateTimeAt(second, offsetAt(second)).*field == value) return true;
  }
  return false;
}

// Whether a tick result is the low 32 bits of some millisecond count from beforeMs to afterMs.
inline bool TickWithin(std::int32_t tick, std::int64_t beforeMs, std::int64_t afterMs) {
  const std::uint32_t sinceBefore = static_cast<std::uint32_t>(tick) - static_cast<std::uint32_t>(beforeMs);
  return afterMs >= beforeMs && sinceBefore <= static_cast<std::uint64_t>(afterMs - beforeMs);
}

}  // namespace tevrak::test

// SPDX-License-Identifier: MIT
// The clocks: the local wall clock, as the server's time zone and daylight saving give it, and
// the milliseconds since the system started.
#pragma once

#include <cstdint>

namespace tevrak::platform {

struct WallClock {
  std::int32_t year;
  std::int32_t month;   // 1..12
  std::int32_t day;     // 1..31
  std::int32_t hour;    // 0..23
  std::int32_t minute;  // 0..59
  std::int32_t second;  // 0..59: a leap second reads as 59
  std::int32_t millisecond;
};

// One reading of the local wall clock.
WallClock ReadLocalClock() noexcept;

// Milliseconds since the system started, wrapping at 2^32.
std::uint32_t ReadTickCount() noexcept;

}  // namespace tevrak::platform

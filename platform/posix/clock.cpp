// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <time.h>

namespace tevrak::platform {

WallClock ReadLocalClock() noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1; a leap second,
  // 60, is given as 59.
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec > 59 ? 59 : local.tm_sec,
          static_cast<std::int32_t>(now.tv_nsec / 1000000)};
}

std::uint32_t ReadTickCount() noexcept {
  timespec sinceBoot{};
  clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
  const auto milliseconds =
      static_cast<std::uint64_t>(sinceBoot.tv_sec) * 1000u + static_cast<std::uint64_t>(sinceBoot.tv_nsec) / 1000000u;
  // Keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days.
  return static_cast<std::uint32_t>(milliseconds);
}

}  // namespace tevrak::platform

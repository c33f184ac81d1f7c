// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <windows.h>

namespace tevrak::platform {

// Reads local time, lowering a second above 59 to 59, and the tick count.
WallClock ReadLocalClock() noexcept {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return {local.wYear,        local.wMonth,  local.wDay,
          local.wHour,        local.wMinute, local.wSecond > 59 ? 59 : local.wSecond,
          local.wMilliseconds};
}

// Wraps to zero after about 49.7 days.
std::uint32_t ReadTickCount() noexcept { return GetTickCount(); }

}  // namespace tevrak::platform

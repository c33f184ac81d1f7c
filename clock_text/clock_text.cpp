// SPDX-License-Identifier: MIT
#include "clock_text/clock_text.h"

#include <cstring>

namespace tevrak {

char* CopyToHostBlock(std::string_view text, HostAllocator allocate) noexcept {
  auto* block = static_cast<char*>(allocate(static_cast<long>(text.size() + 1)));
  if (!block) return nullptr;
  std::memcpy(block, text.data(), text.size());
  // The view carries no terminator of its own, so the NUL goes in here, at the last of the size()
  // + 1 bytes: for "abc" that is block[3] of four.
  block[text.size()] = '\0';
  return block;
}

std::int32_t LocalTimeNow() noexcept { return PackLocalTime(platform::ReadLocalClock()); }

std::int32_t LocalDateNow() noexcept { return PackLocalDate(platform::ReadLocalClock()); }

std::int32_t TickNow() noexcept { return TickAsInteger(platform::ReadTickCount()); }

}  // namespace tevrak

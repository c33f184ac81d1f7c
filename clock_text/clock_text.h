// SPDX-License-Identifier: MIT
// The clock and text results. The pure functions take a reading of the platform's clocks or
// their arguments; the three readings below are the only code here that reads a clock. Nothing
// allocates on its own or keeps state. Both modules call these same functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/clock.h"

namespace tevrak {

// The digits of the pattern yyyymmdd read as one integer: 20240131 on 31 January 2024. A
// reading whose digits do not fit a signed 32-bit integer reads as 0, as such text would.
constexpr std::int32_t PackLocalDate(const platform::WallClock& clock) noexcept {
  const std::int64_t packed = std::int64_t{clock.year} * 10000 + clock.month * 100 + clock.day;
  return packed >= INT32_MIN && packed <= INT32_MAX ? static_cast<std::int32_t>(packed) : 0;
}

// The digits of hhnnss on the 24-hour clock read as one integer, so leading zeros drop:
// 09:30:15.999 is 93015, midnight is 0. Milliseconds are cut, never rounded up.
constexpr std::int32_t PackLocalTime(const platform::WallClock& clock) noexcept {
  return clock.hour * 10000 + clock.minute * 100 + clock.second;
}

// The 32 bits of the tick count unchanged, read as signed: from 2^31 ms on it is negative.
constexpr std::int32_t TickAsInteger(std::uint32_t ticks) noexcept { return static_cast<std::int32_t>(ticks); }

// At most 10 bytes: three pieces of at most 4, 2 and 2 characters and two hyphens.
struct DashedText {
  std::array<char, 10> bytes{};
  std::size_t length = 0;

  constexpr std::string_view View() const noexcept { return {bytes.data(), length}; }
};

// The decimal text of `value` (minus sign included) cut at characters 1-4, 5-6 and 7-8 and
// joined by hyphens; the ninth character on is dropped. Purely textual: 2024131 gives
// "2024-13-1", 7 gives "7--".
constexpr DashedText DashedDate(std::int32_t value) noexcept {
  std::array<char, 11> decimal{};  // "-2147483648" is the longest
  std::size_t count = 0;
  std::int64_t magnitude = value;
  if (magnitude < 0) {
    decimal[count++] = '-';
    magnitude = -magnitude;
  }
  const std::size_t firstDigit = count;
  do {
    decimal[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  for (std::size_t low = firstDigit, high = count - 1; low < high; ++low, --high) {
    const char swapped = decimal[low];
    decimal[low] = decimal[high];
    decimal[high] = swapped;
  }

  DashedText text;
  const auto appendPiece = [&](std::size_t first, std::size_t length) {
    for (std::size_t i = first; i < first + length && i < count; ++i) text.bytes[text.length++] = decimal[i];
  };
  appendPiece(0, 4);
  text.bytes[text.length++] = '-';
  appendPiece(4, 2);
  text.bytes[text.length++] = '-';
  appendPiece(6, 2);
  return text;
}

// The clocks read afresh on each call, for NowTime, NowDate and GetTick.
std::int32_t LocalTimeNow() noexcept;
std::int32_t LocalDateNow() noexcept;
std::int32_t TickNow() noexcept;

// The first `count` bytes of `text`, none when count is 0 or less: bytes, not characters, so a
// cut may fall inside a UTF8 character and keep its first bytes.
constexpr std::string_view LeftBytes(std::string_view text, std::int32_t count) noexcept {
  return text.substr(0, count > 0 ? static_cast<std::size_t>(count) : 0);
}

// The server's allocator: a block of at least the given size that the server frees.
using HostAllocator = void* (*)(long size);

// `text` and a NUL in one block of exactly text.size() + 1 bytes from `allocate`, which is
// called once. When it gives no block the result is null (SQL NULL) and nothing is written.
char* CopyToHostBlock(std::string_view text, HostAllocator allocate) noexcept;

}  // namespace tevrak

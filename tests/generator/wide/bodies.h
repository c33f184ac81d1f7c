// The bodies of wide/exports.table.
#pragma once

#include <cstdint>
#include <string_view>

namespace tevrak::test {

// Plain integer sums and a choice between two texts, with no state and no allocation; signed
// additions must stay within 32 bits.
constexpr std::int32_t Sum3(std::int32_t a, std::int32_t b, std::int32_t c) noexcept { return a + b + c; }

constexpr std::int32_t Sum15(std::int32_t a1, std::int32_t a2, std::int32_t a3, std::int32_t a4, std::int32_t a5,
                             std::int32_t a6, std::int32_t a7, std::int32_t a8, std::int32_t a9, std::int32_t a10,
                             std::int32_t a11, std::int32_t a12, std::int32_t a13, std::int32_t a14,
                             std::int32_t a15) noexcept {
  // Arguments 1 to 15 give 120.
  return a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11 + a12 + a13 + a14 + a15;
}

// The result borrows the chosen argument's bytes, so they must outlive it.
constexpr std::string_view Pick3(std::string_view first, const char* second, std::int32_t which) noexcept {
  // Any value but 1 picks `second`, which must then be non-null and NUL-terminated.
  return which == 1 ? first : std::string_view(second);
}

}  // namespace tevrak::test

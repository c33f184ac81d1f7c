// SPDX-License-Identifier: MIT
// The cheapest legacy functions there can be, for measuring what the server's call itself costs.
#include <cstdint>

extern "C" {
[[gnu::visibility("default")]] std::int32_t Identity0() noexcept { return 1; }
[[gnu::visibility("default")]] std::int32_t Identity1(const std::int32_t* a) noexcept { return *a; }
[[gnu::visibility("default")]] std::int32_t Identity2(const std::int32_t* a, const std::int32_t* b) noexcept {
  return *a + *b - *b;
}
}

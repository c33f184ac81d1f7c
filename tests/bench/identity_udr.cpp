// SPDX-License-Identifier: MIT
// The cheapest UDR functions there can be, one of each shape the module's functions have (the
// same generic routines, so the same messages and the same NULL handling), for measuring what
// the engine's call itself costs.
#include <cstdint>
#include <string_view>

#include "boundary/udr/routine.h"

namespace {
constexpr std::int32_t Zero() noexcept { return 0; }
constexpr std::int32_t Same(std::int32_t value) noexcept { return value; }
constexpr std::int32_t First(std::int32_t first, std::int32_t) noexcept { return first; }
constexpr std::string_view Digits(std::int32_t) noexcept { return "0000-00-00"; }
constexpr std::string_view Source(std::string_view source, std::int32_t) noexcept { return source; }
constexpr std::int32_t Length(std::string_view first, std::string_view) noexcept {
  return static_cast<std::int32_t>(first.size());
}
}  // namespace

FB_UDR_IMPLEMENT_ENTRY_POINT

TEVRAK_UDR_FUNCTION(Identity0, Zero, 0, "")
TEVRAK_UDR_FUNCTION(Identity1, Same, 0, "")
TEVRAK_UDR_FUNCTION(Identity2, First, 0, "")
// The shape of IntToDateStr: ten fixed bytes out.
TEVRAK_UDR_FUNCTION(IdentityDigits, Digits, 10, "")
// The shape of LeftStr: the source back, whole.
TEVRAK_UDR_FUNCTION(IdentityText, Source, 0, "(VARCHAR, INTEGER)")
// The shape of SaveLog and SendData: two texts in, an integer out.
TEVRAK_UDR_FUNCTION(IdentityTexts, Length, 0, "(VARCHAR, VARCHAR)")

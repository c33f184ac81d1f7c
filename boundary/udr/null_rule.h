// SPDX-License-Identifier: MIT
// How a UDR routine treats SQL NULL, chosen by its declaration's external name:
//   'tevrak_udr!IncDay'               any NULL argument gives NULL, and the body does not run
//   'tevrak_udr!IncDay!legacy_nulls'  the legacy module's rule: a NULL integer reads as 0, a NULL
//                                     text as the empty text, and the result is never NULL
// The engine finds the routine by the part between the first two '!' and passes the whole name
// on to it, so the same body serves both declarations.
#pragma once

#include <optional>
#include <string_view>

namespace tevrak::udr {

enum class NullRule { kSql, kLegacy };

inline constexpr std::string_view kLegacyNullsMark = "legacy_nulls";

// The rule an external name asks for; none when its third part names no rule, so that a
// misspelt mark is refused rather than taken for SQL NULLs.
constexpr std::optional<NullRule> NullRuleOf(std::string_view externalName) noexcept {
  const std::size_t routine = externalName.find('!');
  const std::size_t mark = routine == std::string_view::npos ? routine : externalName.find('!', routine + 1);
  if (mark == std::string_view::npos) return NullRule::kSql;
  const std::string_view rest = externalName.substr(mark + 1);
  if (rest == kLegacyNullsMark) return NullRule::kLegacy;
  return std::nullopt;
}

}  // namespace tevrak::udr

// SPDX-License-Identifier: MIT
// What every function should answer, computed in this process: the functions of integers by
// the same bodies the modules call (calendar/cal.h, held to the step-by-step walks of
// tests/unit/calendar_oracle.h by the unit tests), the texts by their rules written out plainly
// here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "boundary/functions.h"

namespace tevrak::test {

// A function of one or two integer arguments and an integer result, from the export table.
struct CalendarFunction {
  const char* name;
  int arity;  // 1 or 2 integer arguments
  std::int32_t (*expected)(std::int32_t, std::int32_t);
};

template <auto Body, int Arity>
std::int32_t ExpectedOf(std::int32_t a, [[maybe_unused]] std::int32_t b) {
  static_assert(Arity == 1 || Arity == 2, "a function of integers takes one or two here");
  if constexpr (Arity == 1) {
    return Body(a);
  } else {
    return Body(a, b);
  }
}

#define TEVRAK_INTEGER_FUNCTION(name, body, arity) {#name, arity, ExpectedOf<body, arity>},
inline constexpr CalendarFunction kCalendarFunctions[] = {
#include "integer_functions.inc"
};
#undef TEVRAK_INTEGER_FUNCTION

// The call as SQL text, with integers as literals.
inline std::string CalendarCall(const CalendarFunction& f, std::int32_t a, std::int32_t b) {
  std::string call = std::string(f.name) + "(" + std::to_string(a);
  if (f.arity == 2) call += ", " + std::to_string(b);
  return call + ")";
}

// The decimal digits cut at character positions 1-4, 5-6 and 7-8, joined by hyphens.
inline std::string ExpectedDateText(std::int32_t value) {
  const std::string digits = std::to_string(value);
  const auto piece = [&](std::size_t from, std::size_t count) {
    return from < digits.size() ? digits.substr(from, count) : std::string();
  };
  return piece(0, 4) + "-" + piece(4, 2) + "-" + piece(6, 2);
}

// The bytes of the source before its first NUL, at most `count` of them.
inline std::string ExpectedPrefix(std::string_view source, std::int32_t count) {
  source = source.substr(0, source.find('\0'));
  if (count <= 0) return "";
  return std::string(source.substr(0, static_cast<std::size_t>(count)));
}

}  // namespace tevrak::test

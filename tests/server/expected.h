// What every function should answer, computed in this process: the calendar by calendar/cal.h
// (held to the step-by-step walks of tests/unit/calendar_oracle.h by the unit tests), the texts
// by their rules written out plainly here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "calendar/cal.h"

namespace tevrak::test {

struct CalendarFunction {
  const char* name;
  int arity;  // 1 or 2 integer arguments
  std::int32_t (*expected)(std::int32_t, std::int32_t);
};

inline constexpr CalendarFunction kCalendarFunctions[] = {
    {"IncMonth", 2, [](std::int32_t d, std::int32_t k) { return Cal::AddMonths(d, k); }},
    {"DecMonth", 2, [](std::int32_t d, std::int32_t k) { return Cal::SubtractMonths(d, k); }},
    {"IncDay", 2, [](std::int32_t d, std::int32_t k) { return Cal::AddDays(d, k); }},
    {"DecDay", 2, [](std::int32_t d, std::int32_t k) { return Cal::SubtractDays(d, k); }},
    {"WeekOfyear", 1, [](std::int32_t d, std::int32_t) { return Cal::WeekOfYear(d); }},
    {"DayOfTwo", 2, [](std::int32_t a, std::int32_t b) { return Cal::DaysBetween(a, b); }},
};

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

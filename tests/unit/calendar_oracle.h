// SPDX-License-Identifier: MIT
// The calendar rules as plain step-by-step walks: a year at a time, a month at a time. Slow by
// design, and written to be read against the rules, not for speed; the fast closed forms of
// calendar/cal.h are held to these by the differential tests.
//
// Two rules sit on top of the walks, as in the library: a negative count moves the other way,
// and a day count between years of either order is the exact signed difference. Fields are
// held in 64 bits during one operation and wrapped to 32 bits when stored, as in the library.
#pragma once

#include <cstdint>

#include "calendar/cal.h"

namespace oracle {

struct Date {
  std::int64_t Year, Month, Day;
};

inline Date Widen(const Cal::DateParts& d) { return {d.Year, d.Month, d.Day}; }
inline Cal::DateParts Narrow(const Date& d) {
  return {static_cast<std::int32_t>(d.Year), static_cast<std::int32_t>(d.Month), static_cast<std::int32_t>(d.Day)};
}

inline std::int64_t YearLength(std::int64_t year) { return year % 4 == 0 ? 366 : 365; }

inline std::int64_t MonthLength(const Date& d) {
  switch (d.Month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
      return 31;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return YearLength(d.Year) == 365 ? 28 : 29;
    default:
      return 0;
  }
}

inline std::int64_t LengthOfMonth(std::int64_t year, std::int64_t month) { return MonthLength({year, month, 0}); }

inline std::int32_t DayOffset(const Date& from, const Date& to) {
  std::int64_t s = 0;
  for (std::int64_t y = from.Year; y < to.Year; ++y) s += YearLength(y);
  for (std::int64_t y = to.Year; y < from.Year; ++y) s -= YearLength(y);  // an earlier year: exact
  for (std::int64_t m = 1; m < from.Month; ++m) s -= LengthOfMonth(from.Year, m);
  s -= from.Day;
  for (std::int64_t m = 1; m < to.Month; ++m) s += LengthOfMonth(to.Year, m);
  s += to.Day;
  return static_cast<std::int32_t>(s);
}

inline std::uint8_t WeekDayIndex(const Date& d) {
  std::int64_t s = 0;
  for (std::int64_t y = 0; y < d.Year; ++y) s += YearLength(y);
  for (std::int64_t m = 1; m < d.Month; ++m) s += LengthOfMonth(d.Year, m);
  const auto t = static_cast<std::int32_t>(d.Day + s - 3);
  return static_cast<std::uint8_t>(t % 7);
}

void ShiftMonthsBack(Date& d, std::int64_t count);

inline void ShiftMonthsForward(Date& d, std::int64_t count) {
  if (count < 0) return ShiftMonthsBack(d, -count);
  d.Month = d.Month + count;
  d.Year = d.Year + (d.Month - 1) / 12;
  d.Month = (d.Month - 1) % 12 + 1;
}

inline void ShiftMonthsBack(Date& d, std::int64_t count) {
  if (count < 0) return ShiftMonthsForward(d, -count);
  d.Month = d.Month - count;
  while (d.Month <= 0) {
    d.Month = d.Month + 12;
    d.Year = d.Year - 1;
  }
}

void ShiftDaysBack(Date& d, std::int64_t count);

inline void ShiftDaysForward(Date& d, std::int64_t count) {
  if (count < 0) return ShiftDaysBack(d, -count);
  while (count > MonthLength(d)) {
    count = count - MonthLength(d);
    ShiftMonthsForward(d, 1);
  }
  d.Day = d.Day + count;
  while (d.Day > MonthLength(d)) {
    d.Day = d.Day - MonthLength(d);
    ShiftMonthsForward(d, 1);
  }
}

inline void ShiftDaysBack(Date& d, std::int64_t count) {
  if (count < 0) return ShiftDaysForward(d, -count);
  if (count < d.Day) {
    d.Day = d.Day - count;
    return;
  }
  count = count - d.Day;
  ShiftMonthsBack(d, 1);
  while (count >= MonthLength(d)) {
    count = count - MonthLength(d);
    ShiftMonthsBack(d, 1);
  }
  d.Day = MonthLength(d) - count;
}

inline std::int32_t WeekOfYear(std::int32_t date) {
  const Date d = Widen(Cal::UnpackDate(date));
  const Date january1{d.Year, 1, 1};
  const std::int64_t offset = DayOffset(january1, d);
  const std::int64_t first = WeekDayIndex(january1);
  return static_cast<std::int32_t>((offset + first) / 7 + 1);
}

// The four shifts on a packed date, as the exports apply them.
enum class Shift { MonthsForward, MonthsBack, DaysForward, DaysBack };

inline std::int32_t Apply(Shift shift, std::int32_t date, std::int32_t count) {
  Date d = Widen(Cal::UnpackDate(date));
  switch (shift) {
    case Shift::MonthsForward:
      ShiftMonthsForward(d, count);
      break;
    case Shift::MonthsBack:
      ShiftMonthsBack(d, count);
      break;
    case Shift::DaysForward:
      ShiftDaysForward(d, count);
      break;
    case Shift::DaysBack:
      ShiftDaysBack(d, count);
      break;
  }
  return Cal::PackDate(Narrow(d));
}

}  // namespace oracle

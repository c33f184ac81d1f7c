// SPDX-License-Identifier: MIT
// Cal: the library's calendar, on dates packed into one integer as YYYYMMDD.
//
// The calendar. Every year divisible by 4 has 366 days, century years included: 1900 and 2100
// are leap years here. Year 0 and negative years follow the same rule. Weekdays run over this
// calendar alone, so they agree with the Gregorian ones from 1900-03-01 to 2100-02-28.
//
// Fields outside the calendar (month 0 or 13..99, day 0 or past the month's end, negative
// fields) are carried, never rejected; months outside 1..12 have no days. Division and
// remainder truncate toward zero, as in C++.
//
// Range. Every operation is a constexpr function whose work is bounded whatever its input (a
// day shift walks at most two months, then jumps), so each takes nanoseconds for any argument. Intermediate values are held in 64 bits, where no
// argument can overflow them; a field that leaves 32 bits on the way out (a year past
// +-2147483647, or a packed value past the int32 range) is stored modulo 2^32, exactly as
// 32-bit two's-complement arithmetic would have wrapped it.
//
// A negative count moves a date the other way: ShiftMonthsForward(d, -k) is
// ShiftMonthsBack(d, k), and likewise for days, with k taken in 64 bits so that INT32_MIN
// works too. A zero count runs the forward or backward rules as they stand, which settle
// fields outside the calendar in their own direction (see each shift).
#pragma once

#include <cstdint>

namespace Cal {

// year * 10000 + month * 100 + day; any 32-bit value is a PackedDate.
using PackedDate = std::int32_t;

struct DateParts {
  std::int32_t Year;
  std::int32_t Month;  // 1 = January .. 12 = December; other values are carried
  std::int32_t Day;    // 1 = the first day of the month; other values are carried

  friend constexpr bool operator==(const DateParts&, const DateParts&) = default;
};

namespace detail {

// A date record with room for every intermediate value of one operation.
struct WideDate {
  std::int64_t Year;
  std::int64_t Month;
  std::int64_t Day;
};

// Since C++20 the conversion is defined: the value modulo 2^32.
constexpr std::int32_t Wrap32(std::int64_t value) { return static_cast<std::int32_t>(value); }

constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Wrapping a year modulo 2^32 keeps it modulo 4, so the leap rule may look at either.
constexpr bool IsLeapYear(std::int64_t year) { return year % 4 == 0; }

constexpr bool IsCalendarMonth(std::int64_t month) { return month >= 1 && month <= 12; }

constexpr std::int64_t LengthOfMonth(std::int64_t year, std::int64_t month) {
  constexpr std::int8_t kLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (!IsCalendarMonth(month)) return 0;
  return kLengths[month] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// Days of the months before `month` in `year`: none for month 1 or below, the whole year for
// month 13 or above (those months have no days).
constexpr std::int64_t DaysBeforeMonth(std::int64_t year, std::int64_t month) {
  constexpr std::int16_t kBefore[14] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  const std::int64_t index = month < 1 ? 1 : (month > 13 ? 13 : month);
  return kBefore[index] + (index > 2 && IsLeapYear(year) ? 1 : 0);
}

// Days of the years 0 .. year-1, or minus the days of year .. -1 for a negative year:
// 365 a year and one more for each multiple of 4 among them.
constexpr std::int64_t DaysBeforeYear(std::int64_t year) { return 365 * year + FloorDiv(year + 3, 4); }

// The day number of a record: 1 January of year 0 is day 1, and each field counts as it stands.
constexpr std::int64_t DayNumber(std::int64_t year, std::int64_t month, std::int64_t day) {
  return DaysBeforeYear(year) + DaysBeforeMonth(year, month) + day;
}

// The calendar date of a day number; the inverse of DayNumber on calendar dates.
constexpr WideDate DateOfDayNumber(std::int64_t number) {
  const std::int64_t days = number - 1;                // days since 0000-01-01
  const std::int64_t cycle = FloorDiv(days, 1461);     // four years, the first of them leap
  const std::int64_t inCycle = days - cycle * 1461;    // 0 .. 1460
  const std::int64_t yearInCycle = (inCycle - 1) / 365;  // truncation makes day 0 year 0
  const std::int64_t dayOfYear = inCycle - 365 * yearInCycle - (yearInCycle > 0 ? 1 : 0);
  const std::int64_t year = 4 * cycle + yearInCycle;
  // Months have 28 to 31 days, so dayOfYear / 31 is the month's index or the one before it.
  std::int64_t month = dayOfYear / 31 + 1;
  if (month < 12 && dayOfYear >= DaysBeforeMonth(year, month + 1)) ++month;
  return {year, month, dayOfYear - DaysBeforeMonth(year, month) + 1};
}

constexpr WideDate Widen(const DateParts& d) { return {d.Year, d.Month, d.Day}; }
constexpr DateParts Narrow(const WideDate& d) { return {Wrap32(d.Year), Wrap32(d.Month), Wrap32(d.Day)}; }

constexpr void MonthsBack(WideDate& d, std::int64_t count);

// Month + count, carried into the year by truncating division: a month sum of 0 or less is
// not borrowed from the year, and a month above 12 folds into the following years.
constexpr void MonthsForward(WideDate& d, std::int64_t count) {
  if (count < 0) return MonthsBack(d, -count);
  const std::int64_t month = d.Month + count;
  d.Year += (month - 1) / 12;
  d.Month = (month - 1) % 12 + 1;
}

// Month - count, with a year borrowed for every 12 months the result lies at or below 0;
// a month above 12 is never reduced.
constexpr void MonthsBack(WideDate& d, std::int64_t count) {
  if (count < 0) return MonthsForward(d, -count);
  std::int64_t month = d.Month - count;
  if (month <= 0) {
    const std::int64_t borrowed = -month / 12 + 1;
    month += 12 * borrowed;
    d.Year -= borrowed;
  }
  d.Month = month;
}

// Steps forward one month at a time out of a month that has no days, as the day walk does
// while it still has days to place: month 13 goes to February of the next year, month 0 to
// January, a negative month up to January (borrowing a year at each -12).
constexpr void EnterCalendarForward(WideDate& d) {
  if (d.Month > 12) {
    d.Year += d.Month / 12;
    d.Month = d.Month % 12 + 1;
  } else if (d.Month < 1) {
    d.Year += d.Month / 12;
    d.Month = 1;
  }
}

constexpr void DaysBack(WideDate& d, std::int64_t count);

// Short moves walk month by month, as the rules are written and as fast as anything for a
// month or two; after this many steps the closed form takes over from wherever the walk stands.
inline constexpr int kWalkedMonths = 2;

// Whole months are walked while the count exceeds the length of the month the date stands in,
// then the count joins the day, and a day past its month's end is carried into the next
// months. A day at or below 0 is left as it is.
constexpr void DaysForward(WideDate& d, std::int64_t count) {
  if (count < 0) return DaysBack(d, -count);
  std::int64_t day = d.Day;
  for (int walked = 0; count > LengthOfMonth(d.Year, d.Month); ++walked) {
    if (walked == kWalkedMonths) {
      // The walk would stop in the month that holds the count-th day after this month's start.
      EnterCalendarForward(d);
      const WideDate stop = DateOfDayNumber(DayNumber(d.Year, d.Month, 0) + count);
      d.Year = stop.Year;
      d.Month = stop.Month;
      count = stop.Day;
      break;
    }
    count -= LengthOfMonth(d.Year, d.Month);
    MonthsForward(d, 1);
  }
  day += count;
  for (int walked = 0; day > LengthOfMonth(d.Year, d.Month); ++walked) {
    if (walked == kWalkedMonths) {
      EnterCalendarForward(d);
      d = DateOfDayNumber(DayNumber(d.Year, d.Month, day));
      return;
    }
    day -= LengthOfMonth(d.Year, d.Month);
    MonthsForward(d, 1);
  }
  d.Day = day;
}

// A count below the day lowers the day and nothing else. Otherwise the date goes to the end of
// the month before and walks back whole months; the result is always a calendar date.
constexpr void DaysBack(WideDate& d, std::int64_t count) {
  if (count < 0) return DaysForward(d, -count);
  if (count < d.Day) {
    d.Day -= count;
    return;
  }
  count -= d.Day;
  MonthsBack(d, 1);
  if (d.Month > 12) d.Month = 12;  // months past December have no days to walk through
  for (int walked = 0; count >= LengthOfMonth(d.Year, d.Month); ++walked) {
    if (walked == kWalkedMonths) {
      d = DateOfDayNumber(DayNumber(d.Year, d.Month, LengthOfMonth(d.Year, d.Month)) - count);
      return;
    }
    count -= LengthOfMonth(d.Year, d.Month);
    MonthsBack(d, 1);
  }
  d.Day = LengthOfMonth(d.Year, d.Month) - count;
}

}  // namespace detail

// value div 10000, then the remainder's div 100 and mod 100: -20240101 gives (-2024, -1, -1).
constexpr DateParts UnpackDate(PackedDate value) {
  const std::int32_t year = value / 10000;
  const std::int32_t rest = value % 10000;
  return {year, rest / 100, rest % 100};
}

// Year * 10000 + Month * 100 + Day, unvalidated: (2024, 1, -5) gives 20240095. A record whose
// packed value leaves the int32 range gives that value modulo 2^32.
constexpr PackedDate PackDate(const DateParts& d) {
  return detail::Wrap32(std::int64_t{d.Year} * 10000 + std::int64_t{d.Month} * 100 + d.Day);
}

// 366 when the year is divisible by 4 (1900, 2000, 0, -4), else 365.
constexpr std::int32_t YearLength(std::int32_t year) { return detail::IsLeapYear(year) ? 366 : 365; }

// 28 to 31 for months 1..12, 0 for any other month; only Year and Month are read.
constexpr std::int32_t MonthLength(const DateParts& d) {
  return static_cast<std::int32_t>(detail::LengthOfMonth(d.Year, d.Month));
}

// The signed number of days from `from` to `to`, fields counted as they stand: (2024, 13, 1)
// lies 0 days before (2025, 1, 1). DayOffset(a, b) == -DayOffset(b, a) for any two records.
constexpr std::int32_t DayOffset(const DateParts& from, const DateParts& to) {
  return detail::Wrap32(detail::DayNumber(to.Year, to.Month, to.Day) -
                        detail::DayNumber(from.Year, from.Month, from.Day));
}

// 0 = Sunday .. 6 = Saturday: (day number - 3) mod 7, counting 1 January of year 0 as day 1.
// Years at or below 0 count no preceding years, and the truncated remainders -1..-6 of their
// earliest days are read as the bytes 255..250: 0000-01-01 gives 254, (-2024, -1, -1) 252.
constexpr std::uint8_t WeekDayIndex(const DateParts& d) {
  const std::int64_t yearsBefore = d.Year > 0 ? detail::DaysBeforeYear(d.Year) : 0;
  const std::int32_t t = detail::Wrap32(d.Day + yearsBefore + detail::DaysBeforeMonth(d.Year, d.Month) - 3);
  return static_cast<std::uint8_t>(t % 7);
}

// Month + count; Day untouched (2024-01-31 plus one month is 20240231). A month sum at or
// below 0 is not borrowed (a month -1 plus 0 stays -1), a month above 12 folds into the
// following years (20241315 plus 0 is 20250115).
constexpr void ShiftMonthsForward(DateParts& d, std::int32_t count) {
  detail::WideDate w = detail::Widen(d);
  detail::MonthsForward(w, count);
  d = detail::Narrow(w);
}

// Month - count, borrowing years while the month is at or below 0 (20240015 minus 0 is
// 20231215); Day untouched, a month above 12 is kept.
constexpr void ShiftMonthsBack(DateParts& d, std::int32_t count) {
  detail::WideDate w = detail::Widen(d);
  detail::MonthsBack(w, count);
  d = detail::Narrow(w);
}

// Moves the date forward by count days: from a calendar date the exact later date. A month
// outside 1..12 is left forward first when there are days to place (20240015 plus 0 is
// 20240115); a day past the month's end is carried (20240230 plus 0 is 20240301); a day at or
// below 0 with no count stays (20240100 plus 0 is 20240100).
constexpr void ShiftDaysForward(DateParts& d, std::int32_t count) {
  detail::WideDate w = detail::Widen(d);
  detail::DaysForward(w, count);
  d = detail::Narrow(w);
}

// Moves the date back by count days: from a calendar date the exact earlier date. A count
// below the day only lowers the day (20240231 minus 1 is 20240230); otherwise the result is a
// calendar date (20240100 minus 0 is 20231231, 20241315 minus 20 is 20241226).
constexpr void ShiftDaysBack(DateParts& d, std::int32_t count) {
  detail::WideDate w = detail::Widen(d);
  detail::DaysBack(w, count);
  d = detail::Narrow(w);
}

// The week of the year, weeks running Sunday to Saturday and week 1 holding 1 January:
// (days since 1 January + weekday of 1 January) div 7 + 1. 2000-12-31 is in week 54.
constexpr std::int32_t WeekOfYear(PackedDate date) {
  const DateParts d = UnpackDate(date);
  const DateParts january1{d.Year, 1, 1};
  const std::int64_t offset = DayOffset(january1, d);
  return detail::Wrap32((offset + WeekDayIndex(january1)) / 7 + 1);
}

constexpr std::int32_t DaysBetween(PackedDate first, PackedDate second) {
  return DayOffset(UnpackDate(first), UnpackDate(second));
}

constexpr PackedDate AddMonths(PackedDate date, std::int32_t months) {
  DateParts d = UnpackDate(date);
  ShiftMonthsForward(d, months);
  return PackDate(d);
}

constexpr PackedDate SubtractMonths(PackedDate date, std::int32_t months) {
  DateParts d = UnpackDate(date);
  ShiftMonthsBack(d, months);
  return PackDate(d);
}

constexpr PackedDate AddDays(PackedDate date, std::int32_t days) {
  DateParts d = UnpackDate(date);
  ShiftDaysForward(d, days);
  return PackDate(d);
}

constexpr PackedDate SubtractDays(PackedDate date, std::int32_t days) {
  DateParts d = UnpackDate(date);
  ShiftDaysBack(d, days);
  return PackDate(d);
}

}  // namespace Cal

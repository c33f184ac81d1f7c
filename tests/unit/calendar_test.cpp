// SPDX-License-Identifier: MIT
// The calendar: documented examples, the fast closed forms against the step-by-step walks over
// the whole 32-bit input space, and a walk over every day of the years 1 to 9999.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "calendar/cal.h"
#include "calendar_oracle.h"

namespace {

using Cal::DateParts;
using oracle::Shift;

// The two ends of int32. kMin has no positive counterpart in 32 bits, so the tests pass it as a
// count directly and never form -kMin.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Runs the library's side of a comparison; oracle::Apply takes the same Shift and arguments for
// the walk's side. The switch has no default, so a compiler that warns about unhandled enumerators
// can point out a new Shift. The final return is reached only by a value that names no enumerator.
std::int32_t Fast(Shift shift, std::int32_t date, std::int32_t count) {
  switch (shift) {
    case Shift::MonthsForward:
      return Cal::AddMonths(date, count);
    case Shift::MonthsBack:
      return Cal::SubtractMonths(date, count);
    case Shift::DaysForward:
      return Cal::AddDays(date, count);
    case Shift::DaysBack:
      return Cal::SubtractDays(date, count);
  }
  return 0;
}

// Gives the shift's label for failure messages only; no expectation depends on it.
const char* Name(Shift shift) {
  switch (shift) {
    case Shift::MonthsForward:
      return "IncMonth";
    case Shift::MonthsBack:
      return "DecMonth";
    case Shift::DaysForward:
      return "IncDay";
    case Shift::DaysBack:
      return "DecDay";
  }
  return "?";
}

// Unpacking and packing are exact inverses over all of int32.
static_assert(Cal::UnpackDate(-20240101) == DateParts{-2024, -1, -1});
// Division truncates toward zero: 2147483647 is 214748 * 10000 with 3647 left, hence month 36 and
// day 47. A negative packed date therefore carries its sign into all three fields, as the lines
// for -20240101 and kMin show.
static_assert(Cal::UnpackDate(2147483647) == DateParts{214748, 36, 47});
static_assert(Cal::UnpackDate(kMin) == DateParts{-214748, -36, -48});
// Packing is plain arithmetic, 20240000 + 100 - 5 = 20240095, and that value unpacks to {2024, 0,
// 95}. So a packed value survives unpacking and packing, but a record with fields of mixed sign
// need not come back as it was.
static_assert(Cal::PackDate({2024, 1, -5}) == 20240095);
static_assert(Cal::PackDate(Cal::UnpackDate(kMin)) == kMin && Cal::PackDate(Cal::UnpackDate(kMax)) == kMax);

TEST(CalendarRules, UnpackAndPack) {
  struct Case {
    std::int32_t packed;
    DateParts parts;
  };
  // Fields are not validated or normalized here: month 13, day 99 and 30 February must come back
  // digit for digit, because the shifts and day counts give such dates a meaning of their own.
  const Case cases[] = {{20240131, {2024, 1, 31}}, {20241399, {2024, 13, 99}}, {5, {0, 0, 5}}, {0, {0, 0, 0}},
                        {20240230, {2024, 2, 30}}, {20240095, {2024, 0, 95}}};
  for (const Case& c : cases) {
    EXPECT_EQ(Cal::UnpackDate(c.packed), c.parts) << c.packed;
    EXPECT_EQ(Cal::PackDate(c.parts), c.packed) << c.packed;
  }
  // A record whose packed value leaves int32 wraps modulo 2^32 instead of overflowing.
  EXPECT_EQ(Cal::PackDate({214749, 1, 1}), static_cast<std::int32_t>(2147490101LL - (1LL << 32)));
}

TEST(CalendarRules, YearAndMonthLengths) {
  // Every fourth year is a leap year with no exception for centuries, so 1900 and 2100 have 366
  // days here, unlike in the Gregorian calendar. Year 0 and negative multiples of four follow the
  // same rule.
  for (std::int32_t leap : {2024, 2000, 1900, 2100, 0, -4, -400}) EXPECT_EQ(Cal::YearLength(leap), 366) << leap;
  for (std::int32_t common : {2023, -1, 2101}) EXPECT_EQ(Cal::YearLength(common), 365) << common;

  struct Case {
    std::int32_t year, month, length;
  };
  // A month outside 1 to 12 has length 0, so a day shift that starts in one passes through it
  // without using up any of its count. The extreme years check the leap test at the ends of int32:
  // kMin is a multiple of 4 and kMax is not.
  const Case cases[] = {{2023, 2, 28},  {2024, 2, 29}, {1900, 2, 29}, {2100, 2, 29}, {2023, 4, 30},
                        {2023, 12, 31}, {2023, 1, 31}, {2023, 0, 0},  {2023, -1, 0}, {2023, 13, 0},
                        {2023, 99, 0},  {-3, 2, 28},   {kMin, 2, 29}, {kMax, 2, 28}};
  for (const Case& c : cases) EXPECT_EQ(Cal::MonthLength({c.year, c.month, 1}), c.length) << c.year << "-" << c.month;
}

TEST(CalendarRules, DayCounts) {
  struct Case {
    std::int32_t from, to, days;
  };
  // Fields outside the calendar still count. 20241301 to 20250101 is 0 because the twelve full
  // months before month 13 take back the 366 days of 2024. In the last row the years -214748 to
  // 214747 hold 156873414 days; the 366 days of the months before month 36, then 47 and 48 for the
  // days, bring it to 156873875, negative because the target is earlier.
  const Case cases[] = {
      {20240101, 20240102, 1},
      {20240102, 20240101, -1},
      {20240101, 20240101, 0},
      {20240201, 20240101, -31},
      {20230101, 20240101, 365},
      {20240101, 20250101, 366},
      {20231231, 20241231, 366},
      {20240131, 20240301, 30},
      {20000229, 20000301, 1},
      {21000228, 21000301, 2},
      {19700101, 20240101, 19723},
      {19000101, 20000101, 36525},
      {20241301, 20250101, 0},
      {0, 20240101, 739267},
      {20240100, 20240101, 1},
      {20240230, 20240301, 0},
      // An earlier year is the exact negative difference.
      {20240101, 20230101, -365},
      {20241231, 20231231, -366},
      {20240315, 20230101, -439},
      {20000101, 19000101, -36525},
      {kMax, kMin, -156873875},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cal::DaysBetween(c.from, c.to), c.days) << c.from << " to " << c.to;
    // Each row is also checked in reverse, so a new row needs only one direction.
    EXPECT_EQ(Cal::DaysBetween(c.to, c.from), -c.days) << c.to << " to " << c.from;
  }
}

TEST(CalendarRules, WeekDays) {
  struct Case {
    DateParts date;
    int index;
  };
  // Index 0 is Sunday for present-day dates (1 January 2023). Before 1 March 1900 the index
  // departs from the real weekday, since 29 February 1900 is counted as a day. Dates before 3
  // January of year 0 give a negative remainder stored in an unsigned byte: {0, 1, 1} is 1 - 3 =
  // -2, which reads as 254.
  const Case cases[] = {
      {{2024, 1, 1}, 1},  {{2023, 1, 1}, 0},  {{2000, 1, 1}, 6},      {{1970, 1, 1}, 4},   {{2024, 12, 31}, 2},
      {{1900, 1, 1}, 0},  {{1900, 2, 28}, 2}, {{1900, 2, 29}, 3},     {{1900, 3, 1}, 4},   {{2100, 2, 28}, 0},
      {{2100, 2, 29}, 1}, {{2100, 3, 1}, 2},  {{2024, 13, 1}, 3},     {{2024, 0, 5}, 5},   {{0, 1, 1}, 254},
      {{0, 1, 2}, 255},   {{0, 1, 3}, 0},     {{-2024, -1, -1}, 252}, {{2026, 12, 22}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cal::WeekDayIndex(c.date), c.index) << c.date.Year << "-" << c.date.Month << "-" << c.date.Day;
  }
}

TEST(CalendarExports, WeekNumbers) {
  struct Case {
    std::int32_t date, week;
  };
  // The week is (days since 1 January + weekday index of 1 January) / 7 + 1, so a new week starts
  // at index 0. For 20001231 that is (365 + 6) / 7 + 1 = 54. For 101 the index of 1 January is the
  // wrapped 254, and 254 / 7 + 1 = 37.
  const Case cases[] = {
      {20240101, 1}, {20240106, 1},  {20240107, 2},  {20240229, 9},  {20241231, 53}, {20230101, 1},  {20230107, 1},
      {20230108, 2}, {20231231, 53}, {20220101, 1},  {20221231, 53}, {20000101, 1},  {20001230, 53}, {20001231, 54},
      {19000101, 1}, {21001231, 53}, {20241301, 53}, {20230100, 1},  {20240100, 1},  {101, 37},      {-20240101, 37},
  };
  for (const Case& c : cases) EXPECT_EQ(Cal::WeekOfYear(c.date), c.week) << c.date;
}

// The documented rows of the four shifts. Negative counts move the other way.
TEST(CalendarExports, Shifts) {
  struct Case {
    Shift shift;
    std::int32_t date, count, result;
  };
  // Month shifts leave the day alone, so 20240131 plus one month is 20240231. A count of 0 can
  // still normalize: 20240230 forward by 0 days is 20240301, and 20240100 back by 0 days is
  // 20231231. Month 13 moves on to February of the next year, not January: 20241315 plus 20 days
  // makes day 35 of February 2025, which is 7 March.
  const Case cases[] = {
      {Shift::MonthsForward, 20240115, 1, 20240215},   {Shift::MonthsForward, 20241215, 1, 20250115},
      {Shift::MonthsForward, 20240131, 1, 20240231},   {Shift::MonthsForward, 20240229, 12, 20250229},
      {Shift::MonthsForward, 20240115, 25, 20260215},  {Shift::MonthsForward, 20240115, 0, 20240115},
      {Shift::MonthsForward, 20241315, 0, 20250115},   {Shift::MonthsForward, 20240015, 0, 20240015},
      {Shift::MonthsForward, 20240315, -1, 20240215},  {Shift::MonthsForward, 20240115, -1, 20231215},
      {Shift::MonthsForward, 20240115, -12, 20230115}, {Shift::MonthsForward, 20240115, -13, 20221215},
      {Shift::MonthsBack, 20240115, 1, 20231215},      {Shift::MonthsBack, 20240331, 1, 20240231},
      {Shift::MonthsBack, 20240115, 13, 20221215},     {Shift::MonthsBack, 20240115, 24, 20220115},
      {Shift::MonthsBack, 20240115, 0, 20240115},      {Shift::MonthsBack, 20240015, 0, 20231215},
      {Shift::MonthsBack, 20240115, -1, 20240215},     {Shift::MonthsBack, 20241215, -1, 20250115},
      {Shift::DaysForward, 20240228, 1, 20240229},     {Shift::DaysForward, 20230228, 1, 20230301},
      {Shift::DaysForward, 19000228, 1, 19000229},     {Shift::DaysForward, 21000228, 1, 21000229},
      {Shift::DaysForward, 20241231, 1, 20250101},     {Shift::DaysForward, 20240101, 366, 20250101},
      {Shift::DaysForward, 20231231, 60, 20240229},    {Shift::DaysForward, 20240131, 28, 20240228},
      {Shift::DaysForward, 20240131, 29, 20240229},    {Shift::DaysForward, 20240131, 30, 20240301},
      {Shift::DaysForward, 20240131, 31, 20240302},    {Shift::DaysForward, 20240131, 60, 20240331},
      {Shift::DaysForward, 20240131, 395, 20250301},   {Shift::DaysForward, 20240331, 30, 20240430},
      {Shift::DaysForward, 20240115, 1000, 20261011},  {Shift::DaysForward, 20240115, 0, 20240115},
      {Shift::DaysForward, 20240230, 0, 20240301},     {Shift::DaysForward, 20240100, 0, 20240100},
      {Shift::DaysForward, 20240100, 1, 20240101},     {Shift::DaysForward, 20241315, 20, 20250307},
      {Shift::DaysForward, 20240015, 20, 20240204},    {Shift::DaysForward, 20240115, -20, 20231226},
      {Shift::DaysBack, 20240101, 1, 20231231},        {Shift::DaysBack, 20240301, 1, 20240229},
      {Shift::DaysBack, 20230301, 1, 20230228},        {Shift::DaysBack, 19000301, 1, 19000229},
      {Shift::DaysBack, 20240115, 14, 20240101},       {Shift::DaysBack, 20240115, 15, 20231231},
      {Shift::DaysBack, 20240131, 31, 20231231},       {Shift::DaysBack, 20240110, 41, 20231130},
      {Shift::DaysBack, 20240315, 15, 20240229},       {Shift::DaysBack, 20240215, 45, 20240101},
      {Shift::DaysBack, 20240215, 46, 20231231},       {Shift::DaysBack, 20240301, 61, 20231231},
      {Shift::DaysBack, 20250101, 366, 20240101},      {Shift::DaysBack, 20240215, 1000, 20210521},
      {Shift::DaysBack, 20240115, 0, 20240115},        {Shift::DaysBack, 20240101, 0, 20240101},
      {Shift::DaysBack, 20240100, 0, 20231231},        {Shift::DaysBack, 20240231, 1, 20240230},
      {Shift::DaysBack, 20241315, 20, 20241226},       {Shift::DaysBack, 20240115, -20, 20240204},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fast(c.shift, c.date, c.count), c.result) << Name(c.shift) << "(" << c.date << ", " << c.count << ")";
    // The walk is held to the same rows as the library, so the differential tests below compare
    // against a reference that has itself been checked.
    EXPECT_EQ(oracle::Apply(c.shift, c.date, c.count), c.result)
        << "walk " << Name(c.shift) << "(" << c.date << ", " << c.count << ")";
  }
}

// A negative count is the opposite shift, INT32_MIN included (its magnitude needs 64 bits).
TEST(CalendarExports, NegativeCountsMoveTheOtherWay) {
  // The dates mix ordinary days, fields outside the calendar, negative fields and both ends of
  // int32, where results wrap. Both sides come from the library, so counts as large as kMax cost
  // no walk.
  for (std::int32_t date : {20240115, 20240229, 20241315, 20240100, 101, -20240101, kMax, kMin}) {
    for (std::int32_t k : {1, 20, 366, 1000000, kMax}) {
      EXPECT_EQ(Cal::AddMonths(date, -k), Cal::SubtractMonths(date, k)) << date << " " << k;
      EXPECT_EQ(Cal::SubtractMonths(date, -k), Cal::AddMonths(date, k)) << date << " " << k;
      EXPECT_EQ(Cal::AddDays(date, -k), Cal::SubtractDays(date, k)) << date << " " << k;
      EXPECT_EQ(Cal::SubtractDays(date, -k), Cal::AddDays(date, k)) << date << " " << k;
    }
  }
  // 2^31 days back is 2^31 - 1 days back and one more, from a calendar date (on records: the
  // years that far away no longer fit a packed date).
  DateParts back{2024, 1, 1}, backInSteps{2024, 1, 1};
  Cal::ShiftDaysForward(back, kMin);
  Cal::ShiftDaysBack(backInSteps, kMax);
  Cal::ShiftDaysBack(backInSteps, 1);
  EXPECT_EQ(back, backInSteps);
  DateParts ahead{2024, 1, 1}, aheadInSteps{2024, 1, 1};
  Cal::ShiftDaysBack(ahead, kMin);
  Cal::ShiftDaysForward(aheadInSteps, kMax);
  Cal::ShiftDaysForward(aheadInSteps, 1);
  EXPECT_EQ(ahead, aheadInSteps);
  // The true distance is 2^31 days, one more than int32 holds, so the count comes back as kMin.
  EXPECT_EQ(Cal::DayOffset({2024, 1, 1}, ahead), kMin) << "2^31 wraps to INT32_MIN";
  // Whole years of months are whole years: 2^31 - 1 months is 178956970 years and 7 months.
  EXPECT_EQ(Cal::UnpackDate(Cal::AddMonths(101, kMax)), Cal::UnpackDate(Cal::PackDate({178956970, 8, 1})));
}

// Every shift, week number and day count equals the walk of the rules, for dates anywhere in
// int32 (so fields of every kind, negative ones included) and counts the walk can finish.
class CalendarDifferential : public ::testing::Test {
 protected:
  // The fixed seed makes a failure repeatable, and since GoogleTest builds a new fixture for each
  // test, every test starts from the same state whatever ran before it. Values drawn through
  // Between may still differ between standard libraries, whose distributions are not specified
  // exactly.
  std::mt19937_64 random{20240131};

  std::int32_t AnyInt32() { return static_cast<std::int32_t>(random()); }
  std::int32_t Between(std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(random);
  }
  // Fields from the edges that the rules treat apart: outside months, days around the ends.
  std::int32_t EdgyDate() {
    const std::int32_t months[] = {0, 1, 2, 3, 11, 12, 13, 14, 24, 25, 99};
    const std::int32_t days[] = {0, 1, 2, 27, 28, 29, 30, 31, 32, 59, 60, 61, 99};
    // 214747 is the last year that fits with any month and day from the tables: 2147479999 is
    // below kMax, while year 214748 with month 99 and day 99 would be 2147489999.
    const std::int32_t year = Between(0, 214747);
    const std::int32_t packed =
        year * 10000 + months[random() % std::size(months)] * 100 + days[random() % std::size(days)];
    // About one date in four is negated, which makes all its nonzero fields negative at once.
    return random() % 4 == 0 ? -packed : packed;
  }
  std::int32_t Count(std::int32_t magnitude) { return Between(-magnitude, magnitude); }

  // ASSERT_EQ returns from this helper only, so a mismatch skips the remaining shifts of that date
  // while the caller's loop goes on.
  void ExpectShiftsAgree(std::int32_t date, std::int32_t count) {
    for (Shift shift : {Shift::MonthsForward, Shift::MonthsBack, Shift::DaysForward, Shift::DaysBack}) {
      ASSERT_EQ(Fast(shift, date, count), oracle::Apply(shift, date, count))
          << Name(shift) << "(" << date << ", " << count << ")";
    }
  }
};

TEST_F(CalendarDifferential, ShiftsOfAnyDate) {
  // Rounds fall as counts grow because the walk's cost follows the count: 30000000 months back is
  // 2.5 million turns of its year loop, and as many days is close to a million month steps.
  for (int i = 0; i < 200000; ++i) ExpectShiftsAgree(AnyInt32(), Count(400));
  for (int i = 0; i < 20000; ++i) ExpectShiftsAgree(AnyInt32(), Count(100000));
  for (int i = 0; i < 300; ++i) ExpectShiftsAgree(AnyInt32(), Count(30000000));
}

TEST_F(CalendarDifferential, ShiftsOfFieldsOutsideTheCalendar) {
  for (int i = 0; i < 200000; ++i) ExpectShiftsAgree(EdgyDate(), Count(100));
  for (int i = 0; i < 20000; ++i) ExpectShiftsAgree(EdgyDate(), Count(5000));
  for (std::int32_t date : {20240015, 20241315, 20249999, 20240100, 20240000, -20240000, 0, 5, -5}) {
    // 800 days is more than two years, so every count in a row takes each odd date across all
    // month ends and a February in both directions.
    for (std::int32_t count = -800; count <= 800; ++count) ExpectShiftsAgree(date, count);
  }
}

// The operations on records take any 32-bit fields, not only those a packed date can hold.
TEST_F(CalendarDifferential, ShiftsOfAnyRecord) {
  using ShiftFn = void (*)(DateParts&, std::int32_t);
  using WalkFn = void (*)(oracle::Date&, std::int64_t);
  const std::pair<ShiftFn, WalkFn> pairs[] = {{Cal::ShiftMonthsForward, oracle::ShiftMonthsForward},
                                              {Cal::ShiftMonthsBack, oracle::ShiftMonthsBack},
                                              {Cal::ShiftDaysForward, oracle::ShiftDaysForward},
                                              {Cal::ShiftDaysBack, oracle::ShiftDaysBack}};
  for (int i = 0; i < 100000; ++i) {
    // The year may be any int32, but month and day stay small because the walk corrects a month
    // twelve at a time: -2000 takes about 167 turns, the lowest int32 about 179 million. A year
    // that leaves 32 bits still agrees after Narrow, since 2^32 is a multiple of 4 and wrapping
    // does not change which years are leap.
    const DateParts start{AnyInt32(), Between(-2000, 2000), Between(-20000, 20000)};
    const std::int32_t count = Count(i % 2 ? 100 : 100000);
    for (auto [fast, walk] : pairs) {
      // The shifts change the record in place, so each pair starts from its own copy.
      DateParts d = start;
      fast(d, count);
      oracle::Date w = oracle::Widen(start);
      walk(w, count);
      ASSERT_EQ(d, oracle::Narrow(w)) << start.Year << "/" << start.Month << "/" << start.Day << " by " << count;
    }
  }
}

TEST_F(CalendarDifferential, WeekNumbersAndDayCounts) {
  // Far fewer rounds than for the shifts, since the walk adds up years one by one: up to about
  // 214748 for a weekday and twice that for a day count.
  for (int i = 0; i < 3000; ++i) {
    const std::int32_t date = i % 2 ? AnyInt32() : EdgyDate();
    ASSERT_EQ(Cal::WeekOfYear(date), oracle::WeekOfYear(date)) << date;
    const DateParts d = Cal::UnpackDate(date);
    ASSERT_EQ(Cal::WeekDayIndex(d), oracle::WeekDayIndex(oracle::Widen(d))) << date;
    const std::int32_t other = i % 3 ? AnyInt32() : date + Count(100000);
    ASSERT_EQ(Cal::DaysBetween(date, other), oracle::DayOffset(oracle::Widen(d), oracle::Widen(Cal::UnpackDate(other))))
        << date << " to " << other;
  }
}

// Every day of the years 1 to 9999, in order: one day forward is the next calendar day, one day
// back returns, the day count and the weekday advance by one.
TEST(CalendarWalk, EveryDayOfTheYears1To9999) {
  // The walk starts in year 1 because the first two days of year 0 have wrapped weekday indexes
  // (254 and 255), for which the step (weekday + 1) % 7 would not hold.
  DateParts day{1, 1, 1};
  std::int32_t packed = Cal::PackDate(day);
  std::int32_t weekday = Cal::WeekDayIndex(day);
  std::int32_t counted = 0;
  const std::int32_t first = packed;
  while (packed != 99991231) {
    DateParts next{day.Year, day.Month, day.Day + 1};
    // The expected next day is built from MonthLength alone, without the shifts under test. The
    // order matters: 31 December first becomes month 13, day 1, and the next line turns that into
    // 1 January.
    if (next.Day > Cal::MonthLength(day)) next = {day.Year, day.Month + 1, 1};
    if (next.Month > 12) next = {day.Year + 1, 1, 1};
    const std::int32_t nextPacked = Cal::PackDate(next);

    ASSERT_EQ(Cal::AddDays(packed, 1), nextPacked) << packed;
    ASSERT_EQ(Cal::SubtractDays(nextPacked, 1), packed) << packed;
    ASSERT_EQ(Cal::DaysBetween(packed, nextPacked), 1) << packed;
    ASSERT_EQ(Cal::WeekDayIndex(next), (weekday + 1) % 7) << packed;
    ++counted;
    // On the first of each month the count over the whole distance is compared with the steps
    // taken so far, which catches an error that single-day differences would not show.
    if (next.Day == 1) {
      ASSERT_EQ(Cal::DaysBetween(first, nextPacked), counted) << nextPacked;
    }

    day = next;
    packed = nextPacked;
    weekday = Cal::WeekDayIndex(day);
  }
  // 9999 years of 365 days plus 2499 leap days make 3652134 days; the walk takes one step fewer,
  // 3652133, because it counts the moves between them.
  EXPECT_EQ(counted, 9999 * 365 + 9999 / 4 - 1);
}

}  // namespace

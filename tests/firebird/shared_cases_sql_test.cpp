// SPDX-License-Identifier: MIT
// The case tables that both modules answer alike, run against each module's own declarations:
// the legacy module by sql/tevrak.sql, the UDR module by sql/tevrak_udr.sql.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "calendar_cases.h"
#include "clock_window.h"
#include "database_suite.h"
#include "text_cases.h"

namespace tevrak::test {
namespace {

// Runs one set of test bodies against the legacy and the UDR module, so an answer that differs
// between the two fails under the module that gave it. The typed suites take a database fixture as
// their parameter, and each body reaches that fixture's session through TypeParam::Sql().
// Table-driven tests pass the session to one helper that compares results as text. The clock tests
// instead bracket a query between readings of the same system clocks, as the exact value can't be
// known beforehand.
template <class Suite>
class BothModules : public Suite {};
using Modules = ::testing::Types<DatabaseSuite<kLegacyDatabase>, DatabaseSuite<kUdrDatabase>>;
TYPED_TEST_SUITE(BothModules, Modules);

// Kept apart from BothModules because the multi-byte cases run against the UTF-8 databases only.
template <class Suite>
class BothModulesInUtf8 : public Suite {};
using Utf8Modules = ::testing::Types<DatabaseSuite<kLegacyUtf8Database>, DatabaseSuite<kUdrUtf8Database>>;
TYPED_TEST_SUITE(BothModulesInUtf8, Utf8Modules);

TYPED_TEST(BothModules, CalendarCases) { ExpectCases(TypeParam::Sql(), kCalendarCases); }

TYPED_TEST(BothModules, TextCases) { ExpectCases(TypeParam::Sql(), kTextCases); }

TYPED_TEST(BothModulesInUtf8, MultiByteTextCases) { ExpectCases(TypeParam::Sql(), kMultiByteTextCases); }

// The functions over a table: many rows, one call each, in one statement.
TYPED_TEST(BothModules, CalendarOverRows) {
  // n runs from 0 to 999, which stays under Firebird's limit of 1024 recursion levels. Row i
  // contributes i days to either sum, one going forward and one back, so each is 999 * 1000 / 2 =
  // 499500.
  const auto rows = TypeParam::Sql().Query(
      "with recursive n(i) as (select 0 from rdb$database union all select i + 1 from n where i < 999) "
      "select count(*), sum(DayOfTwo(20240101, IncDay(20240101, i))), sum(DayOfTwo(DecDay(20240101, i), 20240101)) "
      "from n");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "1000");
  EXPECT_EQ(rows[0][1], "499500");
  EXPECT_EQ(rows[0][2], "499500");
}

TYPED_TEST(BothModules, ClockReadsTheServersClocks) {
  const std::int64_t wallBefore = Milliseconds(CLOCK_REALTIME);
  const std::int64_t bootBefore = Milliseconds(CLOCK_BOOTTIME);
  // All three clocks are read in one statement, between the readings before and after it, so a
  // slow query widens the window rather than failing the test.
  const auto rows = TypeParam::Sql().Query("select NowDate(), NowTime(), GetTick() from rdb$database");
  const std::int64_t bootAfter = Milliseconds(CLOCK_BOOTTIME);
  const std::int64_t wallAfter = Milliseconds(CLOCK_REALTIME);
  ASSERT_EQ(rows.size(), 1u);
  const std::int32_t date = std::stoi(rows[0][0].value());
  const std::int32_t time = std::stoi(rows[0][1].value());
  const std::int32_t tick = std::stoi(rows[0][2].value());
  EXPECT_TRUE(LocalWithin(date, &LocalDateTime::date, wallBefore, wallAfter, OwnZoneOffset)) << date;
  EXPECT_TRUE(LocalWithin(time, &LocalDateTime::time, wallBefore, wallAfter, OwnZoneOffset)) << time;
  EXPECT_TRUE(TickWithin(tick, bootBefore, bootAfter)) << tick;
}

// A session's SET TIME ZONE (Firebird 4 and later) moves LOCALTIME, not the clock functions: they
// read the server process's clock in the process's own zone (TZ), whatever the session says.
TYPED_TEST(BothModules, ClockIgnoresTheSessionTimeZone) {
  SqlSession& sql = TypeParam::Sql();
  const std::string version = sql.Value("rdb$get_context('SYSTEM', 'ENGINE_VERSION')").value();
  // stoi stops at the first dot, so "3.0.10" compares as 3.
  if (std::stoi(version) < 4) GTEST_SKIP() << "Firebird " << version << " has no session time zone";
  // A zone twelve hours from the process's own, so that no reading can fall in both.
  const std::int64_t own = OwnZoneOffset(Milliseconds(CLOCK_REALTIME) / 1000);
  // Going towards zero keeps the offset within what SET TIME ZONE accepts: +01:00 gives 3600 -
  // 43200 = -39600 s, 660 minutes, written "-11:00".
  const std::int64_t session = own >= 0 ? own - 12 * 3600 : own + 12 * 3600;
  const int minutes = static_cast<int>((session < 0 ? -session : session) / 60);
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", session < 0 ? '-' : '+', minutes / 60, minutes % 60);
  sql.Execute(std::string("set time zone '") + zone + "'");
  const std::int64_t before = Milliseconds(CLOCK_REALTIME);
  const auto rows = sql.Query(
      "select NowDate(), NowTime(), extract(hour from localtime), rdb$get_context('SYSTEM', 'SESSION_TIMEZONE') "
      "from rdb$database");
  const std::int64_t after = Milliseconds(CLOCK_REALTIME);
  // Comes before the assertions, since a failed ASSERT returns at once and would leave the changed
  // zone in the session.
  sql.Execute("set time zone local");
  ASSERT_EQ(rows.size(), 1u);
  // The engine reports the zone as text, so the two-digit padding above matters to this
  // comparison.
  ASSERT_EQ(rows[0][3], zone);
  const int sessionHour = std::stoi(rows[0][2].value());
  bool sessionHourSeen = false;
  // The hour can turn while the query runs, so each second of the window is tried; a time of
  // 143005 / 10000 is hour 14.
  for (std::int64_t second = before / 1000; second <= after / 1000; ++second) {
    sessionHourSeen = sessionHourSeen || DateTimeAt(second, session).time / 10000 == sessionHour;
  }
  EXPECT_TRUE(sessionHourSeen) << "LOCALTIME's hour " << sessionHour << " does not follow " << zone;
  const std::int32_t date = std::stoi(rows[0][0].value());
  const std::int32_t time = std::stoi(rows[0][1].value());
  const auto inSession = [session](std::int64_t) { return session; };
  EXPECT_TRUE(LocalWithin(date, &LocalDateTime::date, before, after, OwnZoneOffset)) << date;
  EXPECT_TRUE(LocalWithin(time, &LocalDateTime::time, before, after, OwnZoneOffset)) << time;
  // Only the time is checked here, because two zones twelve hours apart can share a date.
  EXPECT_FALSE(LocalWithin(time, &LocalDateTime::time, before, after, inSession)) << time << " follows " << zone;
}

}  // namespace
}  // namespace tevrak::test

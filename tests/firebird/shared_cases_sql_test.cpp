// The case tables that both modules answer alike, run against each module's own declarations:
// the legacy module by sql/tevrak.sql, the UDR module by sql/tevrak_udr.sql.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "calendar_cases.h"
#include "clock_window.h"
#include "database_suite.h"
#include "text_cases.h"

namespace tevrak::test {
namespace {

template <class Suite>
class BothModules : public Suite {};
using Modules = ::testing::Types<DatabaseSuite<kLegacyDatabase>, DatabaseSuite<kUdrDatabase>>;
TYPED_TEST_SUITE(BothModules, Modules);

template <class Suite>
class BothModulesInUtf8 : public Suite {};
using Utf8Modules = ::testing::Types<DatabaseSuite<kLegacyUtf8Database>, DatabaseSuite<kUdrUtf8Database>>;
TYPED_TEST_SUITE(BothModulesInUtf8, Utf8Modules);

void ExpectCases(SqlSession& sql, const auto& cases) {
  for (const SqlCase& c : cases) EXPECT_EQ(sql.Value(c.expression), std::string(c.result)) << c.expression;
}

TYPED_TEST(BothModules, CalendarCases) { ExpectCases(TypeParam::Sql(), kCalendarCases); }

TYPED_TEST(BothModules, TextCases) { ExpectCases(TypeParam::Sql(), kTextCases); }

TYPED_TEST(BothModulesInUtf8, MultiByteTextCases) { ExpectCases(TypeParam::Sql(), kMultiByteTextCases); }

// The functions over a table: many rows, one call each, in one statement.
TYPED_TEST(BothModules, CalendarOverRows) {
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

}  // namespace
}  // namespace tevrak::test

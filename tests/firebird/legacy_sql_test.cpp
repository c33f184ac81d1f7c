// The legacy module through SQL in embedded Firebird, declared by sql/tevrak.sql itself.
#include <gtest/gtest.h>

#include "calendar_cases.h"
#include "database_suite.h"

namespace tevrak::test {
namespace {

using LegacySql = DatabaseSuite<kLegacyDatabase>;

TEST_F(LegacySql, CalendarCases) {
  for (const SqlCase& c : kCalendarCases) {
    EXPECT_EQ(Sql().Value(c.expression), std::string(c.result)) << c.expression;
  }
}

// The functions over a table: many rows, one call each, in one statement.
TEST_F(LegacySql, CalendarOverRows) {
  const auto rows = Sql().Query(
      "with recursive n(i) as (select 0 from rdb$database union all select i + 1 from n where i < 999) "
      "select count(*), sum(DayOfTwo(20240101, IncDay(20240101, i))), sum(DayOfTwo(DecDay(20240101, i), 20240101)) "
      "from n");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "1000");
  EXPECT_EQ(rows[0][1], "499500");
  EXPECT_EQ(rows[0][2], "499500");
}

// Declared without the NULL keyword, SQL NULL arrives as the address of a zero.
TEST_F(LegacySql, NullArrivesAsZero) {
  EXPECT_EQ(Sql().Value("IncDay(20240115, cast(null as integer))"), "20240115");
  EXPECT_EQ(Sql().Value("DayOfTwo(cast(null as integer), 20240101)"), "739267");
}

}  // namespace
}  // namespace tevrak::test

// The legacy module through SQL in embedded Firebird, declared by sql/tevrak.sql itself.
#include <gtest/gtest.h>

#include "database_suite.h"

namespace tevrak::test {
namespace {

using LegacySql = DatabaseSuite<kLegacyDatabase>;

// Declared without the NULL keyword, SQL NULL arrives as the address of a zero.
TEST_F(LegacySql, NullArrivesAsZero) {
  EXPECT_EQ(Sql().Value("IncDay(20240115, cast(null as integer))"), "20240115");
  EXPECT_EQ(Sql().Value("DayOfTwo(cast(null as integer), 20240101)"), "739267");
}

}  // namespace
}  // namespace tevrak::test

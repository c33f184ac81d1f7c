// SPDX-License-Identifier: MIT
// The clock and text functions through SQL in embedded Firebird, declared by sql/tevrak.sql.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "database_suite.h"

namespace tevrak::test {
namespace {

using ClockTextSql = DatabaseSuite<kLegacyDatabase>;
using Utf8TextSql = DatabaseSuite<kLegacyUtf8Database>;

// Declared without the NULL keyword, SQL NULL arrives as an empty string or a zero.
TEST_F(ClockTextSql, NullArgumentsReadAsEmptyAndZero) {
  EXPECT_EQ(Sql().Value("IntToDateStr(cast(null as integer))"), "0--");
  EXPECT_EQ(Sql().Value("LeftStr(cast(null as varchar(10)), 3)"), "");
  EXPECT_EQ(Sql().Value("LeftStr('abc', cast(null as integer))"), "");
}

// The result buffer is the server's, reused from row to row without being cleared: each
// shorter result must end where it should.
TEST_F(ClockTextSql, LeftStrOverRowsOfShrinkingResults) {
  const auto rows = Sql().Query(
      "with recursive n(i) as (select 0 from rdb$database union all select i + 1 from n where i < 8) "
      "select i, LeftStr('abcdefgh', 8 - i) from n order by i");
  ASSERT_EQ(rows.size(), 9u);
  const std::string source = "abcdefgh";
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][1], source.substr(0, 8 - i)) << i;
}

// A source longer than the declared buffer is refused by the server before the call, so no
// valid call can overrun the buffer.
TEST_F(ClockTextSql, LeftStrRefusesASourceLongerThanItsBuffer) {
  EXPECT_THROW(Sql().Value("LeftStr(rpad('', 32001, 'x'), 5)"), SqlError);
}

std::int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// `calls` calls of `function` on distinct integers in one statement; none may give NULL.
void CallMany(SqlSession& sql, const std::string& function, int calls) {
  const int rowsOfThousand = calls / 1000;
  const auto rows = sql.Query(
      "with recursive n(i) as (select 0 from rdb$database union all select i + 1 from n where i < 999) "
      "select count(" +
      function + "(a.i * 1000 + b.i)) from n a cross join n b where a.i < " + std::to_string(rowsOfThousand));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], std::to_string(rowsOfThousand * 1000));
}

// The embedded engine lives in this process, so its resident memory shows whether the FREE_IT
// blocks come back. The same entry point declared without FREE_IT, whose blocks the server
// keeps, shows that the measure sees a leak of this size.
TEST_F(ClockTextSql, FreeItBlocksAreFreed) {
  constexpr int kCalls = 100000;
  Sql().Execute(
      "declare external function IntToDateStrKept integer returns cstring(11) "
      "entry_point 'IntToDateStr' module_name 'tevrak'");
  CallMany(Sql(), "IntToDateStr", kCalls);  // warms the server's caches and pools
  const std::int64_t start = ResidentBytes();
  CallMany(Sql(), "IntToDateStr", kCalls);
  CallMany(Sql(), "IntToDateStr", kCalls);
  const std::int64_t freed = ResidentBytes() - start;
  CallMany(Sql(), "IntToDateStrKept", kCalls);
  const std::int64_t kept = ResidentBytes() - start - freed;
  std::printf("resident growth: %lld bytes over %d FREE_IT calls, %lld over %d calls kept\n",
              static_cast<long long>(freed), 2 * kCalls, static_cast<long long>(kept), kCalls);
  EXPECT_GT(kept, std::int64_t{kCalls} * 4) << "the measure no longer sees a leak";
  EXPECT_LT(freed, std::int64_t{kCalls}) << "FREE_IT results are not given back";
}

// Text stored in UTF8 columns, cut by bytes, read back by a UTF8 client without complaint.
TEST_F(Utf8TextSql, CutsStoredText) {
  Sql().Execute("create table words (word varchar(20))");
  Sql().Execute("insert into words values ('straße')");
  Sql().Execute("insert into words values ('日本語')");
  const auto rows = Sql().Query("select LeftStr(word, 5), LeftStr(word, 4) from words order by word");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "stra\xC3");
  EXPECT_EQ(rows[0][1], "stra");
  EXPECT_EQ(rows[1][0], "日\xE6\x9C");
  EXPECT_EQ(rows[1][1], "日\xE6");
}

}  // namespace
}  // namespace tevrak::test

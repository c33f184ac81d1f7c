// SPDX-License-Identifier: MIT
// Calendar calls and their results as SQL sees them, shared by every module that declares the
// functions (each SQL test runs the whole table against its own declarations).
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <string_view>

namespace tevrak::test {

struct SqlCase {
  std::string_view expression;
  std::string_view result;
};

inline constexpr SqlCase kCalendarCases[] = {
    {"IncMonth(20240115, 1)", "20240215"},
    {"IncMonth(20241215, 1)", "20250115"},
    {"IncMonth(20240131, 1)", "20240231"},
    {"IncMonth(20240229, 12)", "20250229"},
    {"IncMonth(20241315, 0)", "20250115"},
    {"IncMonth(20240015, 0)", "20240015"},
    {"IncMonth(20240115, -1)", "20231215"},
    {"IncMonth(20240115, -13)", "20221215"},
    {"DecMonth(20240115, 13)", "20221215"},
    {"DecMonth(20240015, 0)", "20231215"},
    {"DecMonth(20241215, -1)", "20250115"},
    {"IncDay(20240131, 30)", "20240301"},
    {"IncDay(20240131, 31)", "20240302"},
    {"IncDay(21000228, 1)", "21000229"},
    {"IncDay(20240115, 1000)", "20261011"},
    {"IncDay(20240230, 0)", "20240301"},
    {"IncDay(20240100, 0)", "20240100"},
    {"IncDay(20241315, 20)", "20250307"},
    {"IncDay(20240115, -20)", "20231226"},
    {"DecDay(20240101, 1)", "20231231"},
    {"DecDay(19000301, 1)", "19000229"},
    {"DecDay(20240215, 1000)", "20210521"},
    {"DecDay(20240100, 0)", "20231231"},
    {"DecDay(20240231, 1)", "20240230"},
    {"DecDay(20241315, 20)", "20241226"},
    {"DecDay(20240115, -20)", "20240204"},
    {"WeekOfyear(20240107)", "2"},
    {"WeekOfyear(20001231)", "54"},
    {"WeekOfyear(20241301)", "53"},
    {"WeekOfyear(-20240101)", "37"},
    {"DayOfTwo(20240131, 20240301)", "30"},
    {"DayOfTwo(19000101, 20000101)", "36525"},
    {"DayOfTwo(20240101, 20230101)", "-365"},
    {"DayOfTwo(0, 20240101)", "739267"},
    // The largest counts answer at once and wrap instead of failing.
    {"IncDay(20240101, 2147483647)", "-1314411127"},
    {"DecMonth(20240101, 2147483647)", "1451893033"},
    {"DayOfTwo(2147483647, -2147483648)", "-156873875"},
    {"WeekOfyear(2147483647)", "60"},
};

// Each case of a table through `sql`, whose Value evaluates an expression as `select <expression>
// from rdb$database` does; a case that raises fails with its message, and the rest still run.
template <class Session>
void ExpectCases(Session& sql, const auto& cases) {
  for (const SqlCase& c : cases) {
    try {
      EXPECT_EQ(sql.Value(c.expression), std::string(c.result)) << c.expression;
    } catch (const std::exception& error) {
      ADD_FAILURE() << c.expression << ": " << error.what();
    }
  }
}

}  // namespace tevrak::test

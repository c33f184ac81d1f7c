// SPDX-License-Identifier: MIT
// The legacy module through SQL in embedded Firebird, declared by sql/tevrak.sql itself.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "database_suite.h"
#include "expected.h"
#include "export_table.h"

namespace tevrak::test {
namespace {

using LegacySql = DatabaseSuite<kLegacyDatabase>;

std::string CallOf(const std::string& function, const std::vector<std::string>& arguments) {
  std::string call = function + "(";
  for (std::size_t i = 0; i < arguments.size(); ++i) call += (i ? ", " : "") + arguments[i];
  return call + ")";
}

// The one place for the legacy module's rule on SQL NULL: it reads as 0 or as the empty text.
// Declared with the NULL keyword (the <name>_N declarations) it arrives as a null address,
// without it as the address of a 0 or of an empty string. Each function of the table with
// arguments, each argument NULL in turn and all at once, answers as with 0 or ''. SaveLog and
// SendData, which write a file or reach a receiver, have their NULL cases in the output tables.
TEST_F(LegacySql, NullReadsAsZeroOrEmpty) {
  Sql().ExecuteScript(NullKeywordDeclarations());
  const auto value = [](const std::string& expression) { return Sql().Value(expression).value_or("<null>"); };
  for (const ExportEntry& entry : kExportTable) {
    const std::string name = entry.name;
    if (entry.sqlArguments.empty() || name == "SaveLog" || name == "SendData") continue;
    std::vector<std::string> given, zeros, nulls, typedNulls;
    for (std::string_view type : entry.sqlArguments) {
      const bool integer = type == "INTEGER";
      given.push_back(integer ? (given.empty() ? "20240115" : "5") : "'abcdef'");
      zeros.push_back(integer ? "0" : "''");
      nulls.push_back("null");
      typedNulls.push_back(integer ? "cast(null as integer)" : "cast(null as varchar(10))");
    }
    for (std::size_t i = 0; i < given.size(); ++i) {
      std::vector<std::string> zero = given, null = given, typedNull = given;
      zero[i] = zeros[i];
      null[i] = nulls[i];
      typedNull[i] = typedNulls[i];
      const std::string expected = value(CallOf(name, zero));
      EXPECT_EQ(value(CallOf(name + "_N", null)), expected) << CallOf(name + "_N", null);
      EXPECT_EQ(value(CallOf(name, typedNull)), expected) << CallOf(name, typedNull);
    }
    EXPECT_EQ(value(CallOf(name + "_N", nulls)), value(CallOf(name, zeros))) << name;
  }

  // The values themselves, against the calendar computed here and the text rules.
  for (const CalendarFunction& f : kCalendarFunctions) {
    const std::string name = f.name;
    const std::string n = name + "_N";
    const std::string null = "cast(null as integer)";
    if (f.arity == 1) {
      EXPECT_EQ(value(n + "(null)"), std::to_string(f.expected(0, 0))) << n;
      EXPECT_EQ(value(name + "(" + null + ")"), std::to_string(f.expected(0, 0))) << name;
      continue;
    }
    EXPECT_EQ(value(n + "(null, 5)"), std::to_string(f.expected(0, 5))) << n;
    EXPECT_EQ(value(n + "(20240115, null)"), std::to_string(f.expected(20240115, 0))) << n;
    EXPECT_EQ(value(n + "(null, null)"), std::to_string(f.expected(0, 0))) << n;
    EXPECT_EQ(value(name + "(" + null + ", 5)"), std::to_string(f.expected(0, 5))) << name;
    EXPECT_EQ(value(name + "(20240115, " + null + ")"), std::to_string(f.expected(20240115, 0))) << name;
  }
  EXPECT_EQ(value("IncDay_N(20240115, null)"), "20240115");
  EXPECT_EQ(value("IncMonth_N(null, null)"), "0");
  EXPECT_EQ(value("DecDay_N(null, null)"), "-8870");  // 0 days back from (0, 0, 0): 30 November of year -1
  EXPECT_EQ(value("WeekOfyear_N(null)"), "37");
  EXPECT_EQ(value("DayOfTwo_N(null, 20240115)"), "739281");
  EXPECT_EQ(value("IncDay(20240115, cast(null as integer))"), "20240115");
  EXPECT_EQ(value("DayOfTwo(cast(null as integer), 20240101)"), "739267");
  EXPECT_EQ(value("IntToDateStr_N(null)"), "0--");
  EXPECT_EQ(value("IntToDateStr(cast(null as integer))"), "0--");
  EXPECT_EQ(value("LeftStr_N(null, 3)"), "");
  EXPECT_EQ(value("LeftStr_N('abc', null)"), "");
  EXPECT_EQ(value("LeftStr(cast(null as varchar(10)), 3)"), "");
  // No class name finds no receiver, whatever the data.
  EXPECT_EQ(value("SendData_N(null, 'x')"), "0");
  EXPECT_EQ(value("SendData_N('tevrak-no-such-class', null)"), "0");
}

// A statement that fails leaves no transaction behind in the test's session, so that the session
// detaches at its end rather than stay connected until the program exits.
TEST_F(LegacySql, AFailedStatementLeavesNoTransactionOpen) {
  EXPECT_THROW(Sql().Value("IncDay(20240101, 1) / 0"), SqlError);
  EXPECT_THROW(Sql().Execute("insert into no_such_table values (1)"), SqlError);
  EXPECT_EQ(Sql().Value("(select count(*) from mon$transactions where mon$attachment_id = current_connection)"), "1")
      << "only the transaction of this statement";
}

}  // namespace
}  // namespace tevrak::test

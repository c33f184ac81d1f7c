// SPDX-License-Identifier: MIT
// Each function but SaveLog and SendData over a million rows in embedded Firebird, beside the identity function
// with as many arguments, in one run: what a call costs the server, and how close to the cheapest
// possible call each function comes.
//   tevrak_sql_bench [rows, a square; default 1000000]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "embedded_database.h"
#include "sql_timing.h"

using tevrak::test::Seconds;
using tevrak::test::SqlSession;

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  const long side = std::lround(std::sqrt(static_cast<double>(rows)));
  try {
    auto database = tevrak::test::CreateEmbeddedDatabase("tevrak.sql");
    SqlSession& sql = database.session;
    sql.Execute(
        "declare external function Identity0 returns integer by value "
        "entry_point 'Identity0' module_name 'tevrak_identity'");
    sql.Execute(
        "declare external function Identity1 integer returns integer by value "
        "entry_point 'Identity1' module_name 'tevrak_identity'");
    sql.Execute(
        "declare external function Identity2 integer, integer returns integer by value "
        "entry_point 'Identity2' module_name 'tevrak_identity'");
    tevrak::test::AddSideTable(sql, side);

    const std::string from = " from side a, side b";
    struct Row {
      std::string name;
      std::string expression;
      std::string identity;
    };
    std::vector<Row> functions = {
        {"IncDay", "IncDay(20240101, a.i + b.i)", "Identity2(20240101, a.i + b.i)"},
        {"DecDay", "DecDay(20240101, a.i + b.i)", "Identity2(20240101, a.i + b.i)"},
        {"IncMonth", "IncMonth(20240101, a.i + b.i)", "Identity2(20240101, a.i + b.i)"},
        {"DecMonth", "DecMonth(20240101, a.i + b.i)", "Identity2(20240101, a.i + b.i)"},
        {"WeekOfyear", "WeekOfyear(20240101 + a.i + b.i)", "Identity1(20240101 + a.i + b.i)"},
        {"DayOfTwo", "DayOfTwo(20240101, 20240101 + a.i + b.i)", "Identity2(20240101, 20240101 + a.i + b.i)"},
        {"NowDate", "NowDate()", "Identity0()"},
        {"NowTime", "NowTime()", "Identity0()"},
        {"GetTick", "GetTick()", "Identity0()"},
        // The text results are counted by their length, so the identity gets the same char_length.
        {"IntToDateStr", "char_length(IntToDateStr(20240101 + a.i + b.i))",
         "char_length(cast(Identity1(20240101 + a.i + b.i) as varchar(11)))"},
        {"LeftStr", "char_length(LeftStr('abcdefghij', a.i + b.i))",
         "char_length(cast(Identity1(a.i + b.i) as varchar(11)))"},
    };
    std::vector<std::string> listed = {"SaveLog", "SendData"};  // timed beside the UDR module's
    for (const Row& f : functions) listed.push_back(f.name);
    for (const auto& call : tevrak::test::UnlistedCalls(listed, "a.i + b.i")) {
      functions.push_back({call.name, call.call, call.identity});
    }
    Seconds(sql, "select sum(Identity2(a.i, b.i))" + from);  // warm the engine and the module
    const double bare = Seconds(sql, "select sum(a.i + b.i)" + from);
    std::printf("%ld rows; the query without any function: %.3f s\n\n", side * side, bare);
    std::printf("%-13s %10s %12s %11s %16s\n", "function", "seconds", "identity s", "ratio", "us per call");
    for (const Row& f : functions) {
      const double identity = Seconds(sql, "select sum(" + f.identity + ")" + from);
      const double function = Seconds(sql, "select sum(" + f.expression + ")" + from);
      std::printf("%-13s %10.3f %12.3f %10.3fx %16.3f\n", f.name.c_str(), function, identity, function / identity,
                  (function - bare) * 1e6 / static_cast<double>(side * side));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tevrak_sql_bench: %s\n", e.what());
    return 1;
  }
}

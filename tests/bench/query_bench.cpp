// SPDX-License-Identifier: MIT
// What a user's query costs when its condition calls a function with constant arguments: over a
// table of a million dates in embedded Firebird, the UDR module's IncDay in the where clause as
// written, declared DETERMINISTIC, and inside an invariant subquery, each beside the literal it
// gives. Prints each query's time and its ratio to the literal's; fails only when the four
// queries do not count the same rows, which would make the times meaningless.
//   tevrak_query_bench [rows; default 1000000]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "embedded_database.h"
#include "sql_timing.h"

using tevrak::test::Seconds;
using tevrak::test::SqlSession;

namespace {

struct Form {
  const char* what;
  const char* bound;  // what the query compares d with
};

// The fastest of a few runs, so that a busy moment of the machine does not count.
double BestSeconds(SqlSession& sql, const std::string& query) {
  double best = Seconds(sql, query);
  for (int run = 1; run < 3; ++run) best = std::min(best, Seconds(sql, query));
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  try {
    auto database = tevrak::test::CreateEmbeddedDatabase("tevrak_udr.sql");
    SqlSession& sql = database.session;
    sql.Execute(
        "create function IncDayDeterministic (date_value integer, days integer) returns integer deterministic "
        "external name 'tevrak_udr!IncDay' engine udr");
    // The dates of January 2024, each about as often: d > 20240104 holds for 24 rows in 28.
    sql.Execute("create table dates (d integer)");
    sql.Execute("execute block as declare n integer = 0; begin while (n < " + std::to_string(rows) +
                ") do begin insert into dates values (20240101 + mod(:n, 28)); n = n + 1; end end");

    const std::vector<Form> forms = {
        {"the call", "IncDay(20240101, 3)"},
        {"declared DETERMINISTIC", "IncDayDeterministic(20240101, 3)"},
        {"in a subquery", "(select IncDay(20240101, 3) from rdb$database)"},
        {"the literal", "20240104"},
    };
    const auto query = [](const Form& form) {
      return std::string("select count(*) from dates where d > ") + form.bound;
    };
    const auto counted = [&](const Form& form) { return sql.Query(query(form)).at(0).at(0).value_or("null"); };
    const std::string expected = counted(forms.back());  // also reads the table into the cache
    for (const Form& form : forms) {
      const std::string count = counted(form);
      if (count == expected) continue;
      std::fprintf(stderr, "tevrak_query_bench: where d > %s counts %s rows, the literal %s\n", form.bound,
                   count.c_str(), expected.c_str());
      return 1;
    }

    std::vector<double> seconds;
    for (const Form& form : forms) seconds.push_back(BestSeconds(sql, query(form)));
    const std::string version = sql.Value("rdb$get_context('SYSTEM', 'ENGINE_VERSION')").value_or("?");
    std::printf("Firebird %s: select count(*) from dates where d > ..., over %ld rows (%s counted);\n", version.c_str(),
                rows, expected.c_str());
    std::printf("the fastest of 3 runs, and its ratio to the literal's\n\n");
    std::printf("%-24s %-48s %8s %11s\n", "form", "where d > ...", "seconds", "to literal");
    for (std::size_t i = 0; i < forms.size(); ++i) {
      std::printf("%-24s %-48s %8.3f %10.2fx\n", forms[i].what, forms[i].bound, seconds[i],
                  seconds[i] / seconds.back());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tevrak_query_bench: %s\n", e.what());
    return 1;
  }
}

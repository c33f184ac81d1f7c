// SPDX-License-Identifier: MIT
// What the SQL benchmarks share: a table of `side` rows whose cross join with itself gives
// side * side rows, the wall time of one query read to its end, and the functions of the export
// table that a benchmark's own rows leave out.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "export_table.h"
#include "sql_session.h"

namespace tevrak::test {

inline void AddSideTable(SqlSession& sql, long side) {
  sql.Execute("create table side (i integer)");
  sql.Execute("execute block as declare n integer = 0; begin while (n < " + std::to_string(side) +
              ") do begin insert into side values (:n); n = n + 1; end end");
}

inline double Seconds(SqlSession& sql, const std::string& query) {
  const auto start = std::chrono::steady_clock::now();
  sql.Query(query);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A function of the table that `listed` leaves out, called as the identity of as many integer
// arguments is: the first argument 20240101, any other `argument`. A function with a text
// argument or result is named on standard error instead, to be given a row of its own.
struct TableCall {
  std::string name, call, identity;
};

inline std::vector<TableCall> UnlistedCalls(const std::vector<std::string>& listed, const std::string& argument) {
  std::vector<TableCall> calls;
  for (const ExportEntry& entry : kExportTable) {
    if (std::find(listed.begin(), listed.end(), entry.name) != listed.end()) continue;
    const bool integers = std::string_view(entry.sqlResult) == "INTEGER" &&
                          std::all_of(entry.sqlArguments.begin(), entry.sqlArguments.end(),
                                      [](std::string_view type) { return type == "INTEGER"; });
    if (!integers || entry.sqlArguments.size() > 2) {
      std::fprintf(stderr, "%s has no row in this benchmark\n", entry.name);
      continue;
    }
    std::string arguments;
    for (std::size_t i = 0; i < entry.sqlArguments.size(); ++i) arguments += i ? ", " + argument : "20240101";
    calls.push_back({entry.name, std::string(entry.name) + "(" + arguments + ")",
                     "Identity" + std::to_string(entry.sqlArguments.size()) + "(" + arguments + ")"});
  }
  return calls;
}

}  // namespace tevrak::test

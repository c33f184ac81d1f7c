// What the SQL benchmarks share: a table of `side` rows whose cross join with itself gives
// side * side rows, and the wall time of one query read to its end.
#pragma once

#include <chrono>
#include <string>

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

}  // namespace tevrak::test

// SaveLog and SendData as SQL calls them, shared by every module that declares the functions
// (each SQL test runs these tables against its own declarations).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sql_session.h"

namespace tevrak::test {

// One SaveLog call, run in order: `file` is a name inside the test's own folder (empty: the
// folder itself), `line` an SQL expression; `fileAfter` is the whole file after the call, none
// when no file may exist.
struct LogCase {
  std::string_view file;
  std::string_view line;
  std::string_view result;
  std::optional<std::string_view> fileAfter;
};

inline constexpr LogCase kLogCases[] = {
    {"a.log", "'xyz'", "0", "xyz\r\n"},
    {"a.log", "'de'", "0", "xyz\r\nde\r\n"},
    {"b.log", "''", "0", "\r\n"},
    {"b.log", "cast(null as varchar(8))", "0", "\r\n\r\n"},
    {"c.log", "'a' || ascii_char(10) || 'b'", "0", "a\nb\r\n"},
    {"d.log", "ascii_char(233) || ascii_char(255)", "0", "\xe9\xff\r\n"},
    {"missing/e.log", "'x'", "-1", std::nullopt},
    {"", "'x'", "-1", std::nullopt},
};

// The SaveLog call of a case in `folder`: the file it names and the SQL of the call.
struct LogCall {
  std::filesystem::path path;
  std::string sql;
};

inline LogCall SaveLogCall(const std::filesystem::path& folder, const LogCase& c) {
  const std::filesystem::path path = c.file.empty() ? folder : folder / c.file;
  return {path, "SaveLog(" + Quoted(path.string()) + ", " + std::string(c.line) + ")"};
}

// The result of a case's call and the file it leaves.
inline void ExpectLogCase(SqlSession& sql, const LogCall& call, const LogCase& c) {
  EXPECT_EQ(sql.Value(call.sql), std::string(c.result)) << call.sql;
  if (c.fileAfter) {
    EXPECT_EQ(ReadFile(call.path.string()), std::string(*c.fileAfter)) << call.sql;
  } else if (!c.file.empty()) {
    EXPECT_FALSE(std::filesystem::exists(call.path)) << call.sql;
  }
}

// One SendData call to a running tevrak-receive: `data` is an SQL expression, `printed` the
// line the receiver prints for it.
struct SendCase {
  std::string_view data;
  std::string_view printed;
};

inline constexpr SendCase kSendCases[] = {
    {"'hello from SQL'", "hello from SQL"},
    {"''", ""},
    {"cast(null as varchar(8))", ""},
    {"'tab' || ascii_char(9) || 'bed'", "tab\tbed"},
    {"ascii_char(233) || ascii_char(255)", "\xe9\xff"},
};

// SendData calls that reach no receiver: each answers 0.
inline constexpr std::string_view kUnreachedSends[] = {
    "SendData('', 'x')",
    "SendData(cast(null as varchar(8)), 'x')",
    "SendData('tevrak-nobody-holds-this-class', 'x')",
};

}  // namespace tevrak::test

// SPDX-License-Identifier: MIT
// SQL NULL in each argument in turn: one call of each function of the table that takes
// arguments, held to the UDR module's rule (NULL for any NULL argument, without running) or to
// the legacy module's (a NULL reads as 0 or the empty text, and no result is NULL).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "export_table.h"
#include "sql_text.h"

namespace tevrak::test {

// A call with valid arguments, written as its function name and argument list.
struct Call {
  std::string function;
  std::vector<std::string> arguments;
  std::vector<std::string> types;  // INTEGER or VARCHAR(n) ..., as declared
};

inline std::string Render(const Call& call, std::size_t nullArgument) {
  std::string text = call.function + "(";
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    if (i) text += ", ";
    text += i == nullArgument ? "null" : call.arguments[i];
  }
  return text + ")";
}

// Every function of the table with arguments, each given valid ones by its declared types,
// SaveLog and SendData ones of their own; SaveLog's writes the file `log`.
inline std::vector<Call> NullCalls(const std::string& log) {
  std::vector<Call> calls;
  for (const ExportEntry& entry : kExportTable) {
    Call call{entry.name, {}, {}};
    for (std::string_view type : entry.sqlArguments) {
      call.arguments.push_back(type == "INTEGER" ? (call.arguments.empty() ? "20240101" : "1") : "'abc'");
      call.types.emplace_back(type);
    }
    if (call.function == "SaveLog") call.arguments = {Quoted(log), "'line'"};
    if (call.function == "SendData") call.arguments = {"'tevrak-udr-null-test'", "'data'"};
    if (!call.arguments.empty()) calls.push_back(call);
  }
  return calls;
}

// Every call with a NULL argument gives NULL, and SaveLog then writes no file in `folder`;
// without one each gives a value, and SaveLog writes its line.
template <class Session>
void ExpectNullInAnyArgumentGivesNull(Session& sql, const std::filesystem::path& folder) {
  const std::string log = (folder / "null.log").string();
  const std::vector<Call> calls = NullCalls(log);
  for (const Call& call : calls) {
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
      EXPECT_EQ(sql.Value(Render(call, i)), std::nullopt) << Render(call, i);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(log));
  for (const Call& call : calls) {
    EXPECT_NE(sql.Value(Render(call, call.arguments.size())), std::nullopt) << Render(call, call.arguments.size());
  }
  EXPECT_EQ(ReadFile(log), "line\r\n");
}

inline bool IsInteger(std::string_view type) { return type == "INTEGER"; }

// The call with the arguments at `replaced` (all of them past the last) given by `value`.
inline std::string RenderReplaced(const Call& call, std::size_t replaced, std::string (*value)(std::string_view type)) {
  std::string text = call.function + "(";
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    if (i) text += ", ";
    text += i == replaced || replaced == call.arguments.size() ? value(call.types[i]) : call.arguments[i];
  }
  return text + ")";
}

// A NULL of the argument's type, as a caller's column gives it, and what the legacy module reads
// in its place.
inline std::string TypedNull(std::string_view type) {
  return IsInteger(type) ? "cast(null as integer)" : "cast(null as varchar(8))";
}
inline std::string LegacyReading(std::string_view type) { return IsInteger(type) ? "0" : "''"; }

// The end of the SQL argument that starts at `from` in `sql`: the next ',' or ')' outside quotes
// and parentheses.
inline std::size_t ArgumentEnd(std::string_view sql, std::size_t from) {
  int depth = 0;
  bool quoted = false;
  for (std::size_t at = from; at < sql.size(); ++at) {
    const char c = sql[at];
    if (c == '\'') quoted = !quoted;  // a doubled quote toggles twice
    if (quoted) continue;
    if ((c == ',' || c == ')') && depth == 0) return at;
    if (c == '(') ++depth;
    if (c == ')') --depth;
  }
  return sql.size();
}

// `expression` once for each argument of each call of a function of the table in it, that
// argument replaced by a NULL of its declared type: "IncDay(20240131, 30)" gives
// "IncDay(cast(null as integer), 30)" and "IncDay(20240131, cast(null as integer))".
inline std::vector<std::string> WithEachArgumentNull(std::string_view expression) {
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::vector<std::string> variants;
  bool quoted = false;
  for (std::size_t at = 0; at < expression.size(); ++at) {
    if (expression[at] == '\'') quoted = !quoted;
    if (quoted || (at > 0 && word(expression[at - 1]))) continue;
    for (const ExportEntry& entry : kExportTable) {
      const std::string_view name = entry.name;
      if (expression.substr(at, name.size() + 1) != std::string(name) + "(") continue;
      std::size_t start = at + name.size() + 1;
      for (std::string_view type : entry.sqlArguments) {
        start = std::min(expression.find_first_not_of(' ', start), expression.size());
        const std::size_t end = ArgumentEnd(expression, start);
        variants.push_back(std::string(expression.substr(0, start)) + TypedNull(type) +
                           std::string(expression.substr(end)));
        start = end + 1;
      }
    }
  }
  return variants;
}

// Every call with NULL in one argument, or in all of them, gives what 0 or '' in their place
// gives, and that is never NULL. SaveLog given a NULL name writes to standard output, as the
// legacy module does.
template <class Session>
void ExpectNullReadsAsZeroOrEmpty(Session& sql, const std::filesystem::path& folder) {
  for (const Call& call : NullCalls((folder / "null.log").string())) {
    for (std::size_t i = 0; i <= call.arguments.size(); ++i) {
      const std::string withNull = RenderReplaced(call, i, TypedNull);
      const std::optional<std::string> expected = sql.Value(RenderReplaced(call, i, LegacyReading));
      EXPECT_NE(expected, std::nullopt) << RenderReplaced(call, i, LegacyReading);
      EXPECT_EQ(sql.Value(withNull), expected) << withNull;
    }
  }
}

}  // namespace tevrak::test

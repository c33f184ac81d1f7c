// SQL NULL in a module whose functions answer NULL for any NULL argument without running, as a
// UDR module does: one call of each function that takes arguments, each argument NULL in turn.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sql_text.h"

namespace tevrak::test {

// A call with valid arguments, written as its function name and argument list.
struct Call {
  std::string function;
  std::vector<std::string> arguments;
};

inline std::string Render(const Call& call, std::size_t nullArgument) {
  std::string text = call.function + "(";
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    if (i) text += ", ";
    text += i == nullArgument ? "null" : call.arguments[i];
  }
  return text + ")";
}

// One call of each function that takes arguments; SaveLog's writes the file `log`.
inline std::vector<Call> NullCalls(const std::string& log) {
  return {
      {"DayOfTwo", {"20240101", "20240201"}}, {"WeekOfyear", {"20240101"}},
      {"DecDay", {"20240101", "1"}},          {"IncDay", {"20240101", "1"}},
      {"DecMonth", {"20240101", "1"}},        {"IncMonth", {"20240101", "1"}},
      {"IntToDateStr", {"20240101"}},         {"LeftStr", {"'abc'", "2"}},
      {"SaveLog", {Quoted(log), "'line'"}},   {"SendData", {"'tevrak-udr-null-test'", "'data'"}},
  };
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

}  // namespace tevrak::test

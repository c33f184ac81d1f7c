// SQL NULL in a module whose functions answer NULL for any NULL argument without running, as a
// UDR module does: one call of each function of the table that takes arguments, each argument
// NULL in turn.
#pragma once

#include <gtest/gtest.h>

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
    Call call{entry.name, {}};
    for (std::string_view type : entry.sqlArguments) {
      call.arguments.push_back(type == "INTEGER" ? (call.arguments.empty() ? "20240101" : "1") : "'abc'");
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

}  // namespace tevrak::test

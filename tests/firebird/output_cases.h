// SPDX-License-Identifier: MIT
// SaveLog and SendData as SQL calls them, shared by every module that declares the functions
// (each SQL test runs these tables against its own declarations).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "receiver.h"
#include "sql_text.h"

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

// The result of a case's call and the file it leaves; `sql` evaluates an expression as
// SqlSession::Value does.
template <class Session>
void ExpectLogCase(Session& sql, const LogCall& call, const LogCase& c) {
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

// The shared tables write an SQL NULL argument as cast(null as ...): a legacy module reads it as
// 0 or an empty text, while a UDR module answers NULL without running the function.
inline bool PassesNull(std::string_view sql) { return sql.find("null") != std::string_view::npos; }

// The file's bytes, none when there is no such file.
inline std::optional<std::string> FileBytes(const std::filesystem::path& path) {
  return std::filesystem::is_regular_file(path) ? std::optional(ReadFile(path.string())) : std::nullopt;
}

// The log cases in order in `folder`, as a module with real NULLs answers them: a case that
// passes NULL gives NULL and leaves its file as it was.
template <class Session>
void ExpectLogCasesWithNulls(Session& sql, const std::filesystem::path& folder) {
  for (const LogCase& c : kLogCases) {
    const LogCall call = SaveLogCall(folder, c);
    if (PassesNull(c.line)) {
      const std::optional<std::string> before = FileBytes(call.path);
      EXPECT_EQ(sql.Value(call.sql), std::nullopt) << call.sql;
      EXPECT_EQ(FileBytes(call.path), before) << call.sql;
      continue;
    }
    ExpectLogCase(sql, call, c);
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// The send cases to a receiver that this process holds under `className`, as a module with real
// NULLs answers them: the receiver's handle, or NULL, sending nothing, for a case that passes NULL.
template <class Session>
void ExpectSendCasesWithNulls(Session& sql, const std::string& className) {
  std::vector<std::string> expected;
  for (const SendCase& c : kSendCases) {
    if (!PassesNull(c.data)) expected.push_back(std::string(c.printed) + '\0');
  }
  std::mutex mutex;
  std::vector<std::string> received;
  InProcessReceiver receiver(className, [&](const platform::CopyDataMessage& message) {
    std::lock_guard lock(mutex);
    received.emplace_back(message.bytes);
    return platform::Reply{1, received.size() < expected.size()};
  });
  const std::string handle = std::to_string(static_cast<std::int32_t>(receiver.Handle()));
  for (const SendCase& c : kSendCases) {
    const std::string call = "SendData(" + Quoted(className) + ", " + std::string(c.data) + ")";
    EXPECT_EQ(sql.Value(call), PassesNull(c.data) ? std::nullopt : std::optional(handle)) << call;
  }
  receiver.Stop();  // at once when every text arrived; otherwise the check below fails rather than waits
  EXPECT_EQ(received, expected);
  for (const std::string_view call : kUnreachedSends) {
    EXPECT_EQ(sql.Value(call), PassesNull(call) ? std::nullopt : std::optional<std::string>("0")) << call;
  }
}

}  // namespace tevrak::test

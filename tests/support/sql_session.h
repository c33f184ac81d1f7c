// SPDX-License-Identifier: MIT
// A connection to Firebird for tests: embedded (a database path) or through a server
// ("localhost/3051:/path"), with statements run and their values read back as text.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sql_text.h"

namespace tevrak::test {

// A statement the server refused, with the server's message.
struct SqlError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ConnectOptions {
  std::string user = "SYSDBA";
  std::string password = "masterkey";
  std::string charset = "NONE";  // the client's lc_ctype
};

class SqlSession {
 public:
  static SqlSession Create(const std::string& database, const ConnectOptions& options = {},
                           std::string_view createClause = "");
  static SqlSession Attach(const std::string& database, const ConnectOptions& options = {});
  SqlSession(SqlSession&&) noexcept;
  SqlSession& operator=(SqlSession&&) noexcept;
  ~SqlSession();

  // Runs one statement in its own transaction, committed on success.
  void Execute(std::string_view sql);
  // Runs every statement of a script (statements end with ';', comments are skipped).
  void ExecuteScript(std::string_view script);
  void ExecuteFile(const std::string& path);
  // The rows of a query, every column read as text; nullopt for SQL NULL.
  std::vector<std::vector<std::optional<std::string>>> Query(std::string_view sql);
  // Each column's type as the server describes it to a client: SQL type, length in bytes,
  // character set and scale, as in "448 11 0 0".
  std::vector<std::string> Describe(std::string_view sql);
  // The value of one expression, from `select <expression> from rdb$database`.
  std::optional<std::string> Value(std::string_view expression);

 private:
  struct State;
  explicit SqlSession(std::unique_ptr<State> state);
  static SqlSession Open(const std::string& database, const ConnectOptions& options, bool create);
  std::unique_ptr<State> state_;
};

}  // namespace tevrak::test

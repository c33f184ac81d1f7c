// SPDX-License-Identifier: MIT
// A stand-in for the server's UDR engine, for tests where no server can run (Windows under wine)
// and, on Linux, held to the real one. It plays the engine's side of the plugin interfaces with
// Firebird's own headers: it loads a UDR module, calls its entry point, takes the functions it
// registers, and calls them as the engine does (setup with the declared messages when a function
// is declared, newItem on its first call, execute), with messages laid out from SQL declarations
// the way the engine lays them out. It speaks bytes, as a database in character set NONE does; a
// UTF8 field holds its count of characters and well-formed UTF-8 only, as the engine holds it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tevrak::test::udr {

// A call the host or the module refused, with the message of the status it carried.
struct HostError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An SQL value: NULL, an integer of any width, or text as bytes.
using SqlValue = std::optional<std::variant<std::int64_t, std::string>>;

// A value that is not NULL as text: an integer in decimal, text as it stands.
std::string AsText(const std::variant<std::int64_t, std::string>& value);

// Calls a function by its SQL name with one value per parameter.
using FunctionCall = std::function<SqlValue(std::string_view name, const std::vector<SqlValue>& arguments)>;

// The value of an expression as text, nullopt for NULL, as `select <expression> from
// rdb$database` gives it: calls of functions (through `call`), integer and string literals, NULL,
// CAST(... AS type), ||, and the built-ins OCTET_LENGTH, RPAD and ASCII_CHAR.
std::optional<std::string> EvaluateExpression(std::string_view expression, const FunctionCall& call);

// The type of one message field, in the terms of IMessageMetadata.
struct FieldType {
  unsigned type = 0;     // SQL_SHORT, SQL_LONG, SQL_INT64, SQL_TEXT or SQL_VARYING
  unsigned length = 0;   // bytes of the value; for text, of the text alone
  unsigned charSet = 0;  // 0 is NONE
  int scale = 0;
};

// A CREATE FUNCTION ... ENGINE UDR statement.
struct Declaration {
  std::string name;  // matched without regard to case, as SQL names are
  std::vector<FieldType> inputs;
  FieldType result;
  std::string entryPoint;  // 'module!routine'
};

// The function declarations of a script; other statements are passed over.
std::vector<Declaration> ParseDeclarations(std::string_view script);

// A type as SQL writes it: INTEGER, SMALLINT, BIGINT, VARCHAR(n) or CHAR(n), with an optional
// CHARACTER SET NONE, OCTETS, ASCII or UTF8.
FieldType ParseType(std::string_view text);

class UdrHost {
 public:
  // Loads the module at `path` as the engine loads a module named `moduleName`, and calls its
  // entry point; throws HostError when either fails.
  UdrHost(const std::string& path, std::string moduleName);
  UdrHost(const UdrHost&) = delete;
  UdrHost& operator=(const UdrHost&) = delete;
  // Disposes the functions, tells the module it is being unloaded and unloads it.
  ~UdrHost();

  // The names the module registered, in the order it registered them.
  std::vector<std::string> Functions() const;
  std::size_t ProceduresAndTriggers() const;

  // Declares (or replaces) a function. As the engine does, it refuses an entry point that the
  // module did not register, and a declaration that the module's setup refuses.
  void Declare(const Declaration& declaration);
  void DeclareScript(std::string_view script);
  // The function declarations of one statement, as SqlSession::Execute runs them.
  void Execute(std::string_view statement) { DeclareScript(statement); }

  // Calls a declared function with one value per parameter; throws HostError for what the
  // engine would refuse (a conversion that overflows or truncates) and for the module's errors.
  SqlValue Call(std::string_view name, const std::vector<SqlValue>& arguments);

  // EvaluateExpression with the declared functions.
  std::optional<std::string> Value(std::string_view expression);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tevrak::test::udr

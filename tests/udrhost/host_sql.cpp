// SPDX-License-Identifier: MIT
// The SQL that the host reads: function declarations, and the expressions of the shared case
// tables, evaluated as `select <expression> from rdb$database` would evaluate them.
#include <ibase.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "sql_text.h"
#include "udr_host.h"

namespace tevrak::test::udr {
namespace {

// Evaluates small SQL expressions and reads function declarations without a database engine.
// Tokens cuts the text up, a Cursor walks over the tokens, and the parse functions either take
// what they recognise or throw HostError. Expressions are computed while they are parsed:
// Evaluator descends from Expression through Unary to Primary, which answers built-ins itself and
// hands other functions to the callback. NULL travels through all of this as an empty SqlValue and
// comes out of EvaluateExpression as nullopt.
struct Token {
  enum Kind { kWord, kNumber, kString, kSymbol, kEnd } kind;
  std::string text;  // a word in upper case, a string without its quotes
};

std::vector<Token> Tokens(std::string_view sql) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < sql.size();) {
    // The cctype functions need a value in the range of unsigned char; a plain char holding a byte
    // of UTF-8 text could be negative.
    const auto c = static_cast<unsigned char>(sql[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (std::isalpha(c) || c == '_' || c == '$') {
      std::string word;
      while (i < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' || sql[i] == '$')) {
        // Folding to upper case makes keywords and function names case-insensitive: LeftStr3
        // becomes LEFTSTR3 both where it is declared and where it is called.
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
      }
      tokens.push_back({Token::kWord, word});
    } else if (std::isdigit(c)) {
      const std::size_t start = i;
      while (i < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
      tokens.push_back({Token::kNumber, std::string(sql.substr(start, i - start))});
    } else if (c == '\'') {
      std::string text;
      for (++i;; ++i) {
        if (i >= sql.size()) throw HostError("unterminated string in: " + std::string(sql));
        if (sql[i] == '\'') {
          // A doubled quote is one quote of the text, so 'it''s' gives it's; a single one ends the
          // string.
          if (i + 1 < sql.size() && sql[i + 1] == '\'') {
            text += '\'';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        text += sql[i];
      }
      tokens.push_back({Token::kString, text});
    } else if (sql.substr(i, 2) == "||") {
      tokens.push_back({Token::kSymbol, "||"});
      i += 2;
    } else {
      tokens.push_back({Token::kSymbol, std::string(1, sql[i++])});
    }
  }
  // The closing token lets Peek look at the end of the text without a bounds check, and AtEnd
  // recognise it.
  tokens.push_back({Token::kEnd, ""});
  return tokens;
}

// Reads tokens front to back; each parse function takes what it recognises.
struct Cursor {
  std::vector<Token> tokens;
  std::size_t at = 0;

  const Token& Peek() const { return tokens[at]; }
  // A string literal never matches, so the text 'CREATE' or '||' in quotes is not taken for a
  // keyword or an operator.
  bool Is(std::string_view text) const { return Peek().kind != Token::kString && Peek().text == text; }
  bool Take(std::string_view text) {
    if (!Is(text)) return false;
    ++at;
    return true;
  }
  void Expect(std::string_view text) {
    if (!Take(text)) throw HostError("expected " + std::string(text) + " before '" + Peek().text + "'");
  }
  const Token& Next() { return tokens[at++]; }
  bool AtEnd() const { return Peek().kind == Token::kEnd; }
};

unsigned Number(Cursor& cursor) {
  const Token& token = cursor.Next();
  unsigned value = 0;
  // Also refuses a number too large for unsigned, which from_chars reports as an error.
  if (token.kind != Token::kNumber ||
      std::from_chars(token.text.data(), token.text.data() + token.text.size(), value).ec != std::errc{}) {
    throw HostError("expected a number, found '" + token.text + "'");
  }
  return value;
}

// The character sets the host knows, with their bytes per character.
struct CharSet {
  std::string_view name;
  unsigned id;
  unsigned bytes;
};
constexpr CharSet kCharSets[] = {{"NONE", 0, 1}, {"OCTETS", 1, 1}, {"ASCII", 2, 1}, {"UTF8", 4, 4}};

FieldType TypeAt(Cursor& cursor) {
  const std::string word = cursor.Next().text;
  if (word == "INTEGER" || word == "INT") return {SQL_LONG, 4, 0, 0};
  if (word == "SMALLINT") return {SQL_SHORT, 2, 0, 0};
  if (word == "BIGINT") return {SQL_INT64, 8, 0, 0};
  FieldType type;
  if (word == "VARCHAR") {
    type.type = SQL_VARYING;
  } else if (word == "CHAR" || word == "CHARACTER") {
    type.type = SQL_TEXT;
  } else {
    throw HostError("the test host has no type " + word);
  }
  // A text type without a length holds one character, as in CHAR.
  unsigned characters = 1;
  if (cursor.Take("(")) {
    characters = Number(cursor);
    cursor.Expect(")");
  }
  const CharSet* charSet = &kCharSets[0];
  if (cursor.Take("CHARACTER")) {
    cursor.Expect("SET");
    const std::string name = cursor.Next().text;
    charSet = nullptr;
    for (const CharSet& known : kCharSets) {
      if (known.name == name) charSet = &known;
    }
    if (!charSet) throw HostError("the test host has no character set " + name);
  }
  type.charSet = charSet->id;
  // The length is in bytes: varchar(8) character set utf8 gives 8 * 4 = 32.
  type.length = characters * charSet->bytes;
  return type;
}

// CREATE [OR ALTER] FUNCTION name [(parameter type, ...)] RETURNS type EXTERNAL NAME '...' ENGINE UDR
std::optional<Declaration> DeclarationAt(Cursor& cursor) {
  // nullopt marks a statement that declares no function, which ParseDeclarations passes over;
  // after the word FUNCTION, anything unexpected throws instead.
  if (!cursor.Take("CREATE")) return std::nullopt;
  if (cursor.Take("OR")) cursor.Expect("ALTER");
  if (!cursor.Take("FUNCTION")) return std::nullopt;
  Declaration declaration;
  declaration.name = cursor.Next().text;
  if (cursor.Take("(")) {
    do {
      // Not kept, as arguments are matched to parameters by position.
      cursor.Next();  // the parameter's name
      declaration.inputs.push_back(TypeAt(cursor));
    } while (cursor.Take(","));
    cursor.Expect(")");
  }
  cursor.Expect("RETURNS");
  declaration.result = TypeAt(cursor);
  cursor.Expect("EXTERNAL");
  cursor.Expect("NAME");
  if (cursor.Peek().kind != Token::kString) throw HostError("expected the entry point of " + declaration.name);
  // Comes from a string token, so it keeps its case, unlike the function's name.
  declaration.entryPoint = cursor.Next().text;
  cursor.Expect("ENGINE");
  cursor.Expect("UDR");
  return declaration;
}

// The value must not be NULL: it is dereferenced unchecked, so callers test for NULL first.
std::int64_t Integer(const SqlValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&*value)) return *number;
  throw HostError("expected an integer, found '" + std::get<std::string>(*value) + "'");
}

// The built-in functions the case tables use; any NULL argument gives NULL.
std::optional<SqlValue> BuiltIn(const std::string& name, const std::vector<SqlValue>& arguments) {
  // Runs before the NULL result is returned, so a wrong number of arguments is refused even when
  // one of them is NULL.
  const auto count = [&](std::size_t n) {
    if (arguments.size() != n) throw HostError(name + " takes " + std::to_string(n) + " arguments");
  };
  const bool null = std::any_of(arguments.begin(), arguments.end(), [](const SqlValue& v) { return !v; });
  if (name == "OCTET_LENGTH") {
    count(1);
    return null ? SqlValue{} : SqlValue{static_cast<std::int64_t>(AsText(*arguments[0]).size())};
  }
  if (name == "ASCII_CHAR") {
    count(1);
    return null ? SqlValue{} : SqlValue{std::string(1, static_cast<char>(Integer(arguments[0])))};
  }
  if (name == "RPAD") {
    count(3);
    if (null) return SqlValue{};
    std::string text = AsText(*arguments[0]);
    const std::string fill = AsText(*arguments[2]);
    const auto length = static_cast<std::size_t>(Integer(arguments[1]));
    while (text.size() < length && !fill.empty()) text += fill;
    // Whole copies of the fill may overshoot, and the excess is cut here: rpad('ab', 4, 'xyz')
    // grows to abxyz and ends as abxy. A text already longer than the length is cut too.
    text.resize(length);
    return SqlValue{text};
  }
  // The outer optional is empty only for a name that is not built in; a NULL result is a filled
  // optional holding an empty SqlValue.
  return std::nullopt;
}

// Holds the callback by reference, so the callback must outlive the evaluator.
struct Evaluator {
  const FunctionCall& call;
  Cursor cursor;

  SqlValue Expression() {
    SqlValue value = Unary();
    while (cursor.Take("||")) {
      // Evaluated even when the left side is already NULL, since its tokens must be consumed; NULL
      // on either side makes the result NULL.
      const SqlValue right = Unary();
      value = value && right ? SqlValue{AsText(*value) + AsText(*right)} : SqlValue{};
    }
    return value;
  }

  SqlValue Unary() {
    if (!cursor.Take("-")) return Primary();
    const SqlValue value = Unary();
    // Minus binds tighter than ||, and may be repeated: - -5 gives 5.
    return value ? SqlValue{-Integer(value)} : value;
  }

  SqlValue Primary() {
    const Token token = cursor.Next();
    if (token.kind == Token::kNumber) {
      std::int64_t number = 0;
      if (std::from_chars(token.text.data(), token.text.data() + token.text.size(), number).ec != std::errc{}) {
        throw HostError("number out of range: " + token.text);
      }
      return number;
    }
    if (token.kind == Token::kString) return token.text;
    if (token.kind == Token::kSymbol && token.text == "(") {
      const SqlValue value = Expression();
      cursor.Expect(")");
      return value;
    }
    if (token.kind != Token::kWord) throw HostError("unexpected '" + token.text + "'");
    if (token.text == "NULL") return std::nullopt;
    if (token.text == "CAST") {
      cursor.Expect("(");
      const SqlValue value = Expression();
      cursor.Expect("AS");
      const FieldType type = TypeAt(cursor);
      cursor.Expect(")");
      if (!value) return value;
      // Integer converts no text, so cast('5' as integer) throws, while cast(5 as varchar(3))
      // gives text.
      return IsTextType(type) ? SqlValue{AsText(*value)} : SqlValue{Integer(value)};
    }
    std::vector<SqlValue> arguments;
    // Every word but NULL and CAST must be a function with parentheses, even without arguments, as
    // in NowDateText(); a bare column name throws.
    cursor.Expect("(");
    if (!cursor.Take(")")) {
      do {
        arguments.push_back(Expression());
      } while (cursor.Take(","));
      cursor.Expect(")");
    }
    // Built-ins come first, so a declared function with one of their names is not reached from an
    // expression.
    if (std::optional<SqlValue> value = BuiltIn(token.text, arguments)) return *value;
    return call(token.text, arguments);
  }

  static bool IsTextType(const FieldType& type) { return type.type == SQL_VARYING || type.type == SQL_TEXT; }
};

}  // namespace

FieldType ParseType(std::string_view text) {
  Cursor cursor{Tokens(text)};
  const FieldType type = TypeAt(cursor);
  // TypeAt stops after the type it recognises, so leftover words are caught here.
  if (!cursor.AtEnd()) throw HostError("unexpected '" + cursor.Peek().text + "' in type " + std::string(text));
  return type;
}

std::vector<Declaration> ParseDeclarations(std::string_view script) {
  std::vector<Declaration> declarations;
  for (const std::string& statement : SplitScript(script)) {
    Cursor cursor{Tokens(statement)};
    if (std::optional<Declaration> declaration = DeclarationAt(cursor)) declarations.push_back(*declaration);
  }
  return declarations;
}

std::optional<std::string> EvaluateExpression(std::string_view expression, const FunctionCall& call) {
  Evaluator evaluator{call, Cursor{Tokens(expression)}};
  const SqlValue value = evaluator.Expression();
  // Checked after evaluation, so functions in the part already read have been called by the time
  // trailing text is refused.
  if (!evaluator.cursor.AtEnd())
    throw HostError("unexpected '" + evaluator.cursor.Peek().text + "' in " + std::string(expression));
  if (!value) return std::nullopt;
  return AsText(*value);
}

std::optional<std::string> UdrHost::Value(std::string_view expression) {
  return EvaluateExpression(expression, [this](std::string_view name, const std::vector<SqlValue>& arguments) {
    // The name arrives in upper case, as ParseDeclarations also stores it.
    return Call(name, arguments);
  });
}

}  // namespace tevrak::test::udr

// Declarations of the module's entry points other than those of sql/tevrak_udr.sql, each with a
// call and what it gives: the engine follows any declaration's layout and converts between the
// declared types and the types a routine asks for, and a routine that cannot work with a
// declaration refuses it with a message. Shared by the host's tests and by its comparison with
// the real engine.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tevrak::test {

// The declaration is run first, then the call; a failure of either is the case's failure.
struct DeclarationCase {
  std::string_view declaration;  // empty: the declarations made so far
  std::string_view call;
  std::optional<std::string_view> result;  // none: the call fails
  std::string_view error;                  // a line of the failure's message
};

#define TEVRAK_UDR_FUNCTION(name, signature, entry) \
  "create or alter function " name " " signature " external name 'tevrak_udr!" entry "' engine udr"

inline constexpr DeclarationCase kDeclarationCases[] = {
    // Other sizes move every field of the messages.
    {TEVRAK_UDR_FUNCTION(
         "LeftStr3", "(s varchar(3) character set none, n integer) returns varchar(1) character set none", "LeftStr"),
     "LeftStr3('abc', 1)", "a", ""},
    {"", "LeftStr3('abc', 0)", "", ""},
    // A text longer than its declaration: the result fails the call, an argument is refused
    // before the module runs.
    {TEVRAK_UDR_FUNCTION("LeftStrShort",
                         "(s varchar(8) character set none, n integer) returns varchar(2) character set none",
                         "LeftStr"),
     "LeftStrShort('abcdefgh', 2)", "ab", ""},
    {"", "LeftStrShort('abcdefgh', 3)", std::nullopt, "string right truncation"},
    {"", "LeftStr(rpad('', 32001, 'x'), 5)", std::nullopt, "string right truncation"},
    // Types the text and output routines cannot work with.
    {TEVRAK_UDR_FUNCTION("LeftStrChar",
                         "(s char(8) character set none, n integer) returns varchar(8) character set none", "LeftStr"),
     "LeftStrChar('abcdefgh', 5)", std::nullopt, "LeftStr must be declared (VARCHAR, INTEGER) RETURNS VARCHAR"},
    {"", "LeftStrChar('abcdefgh', 5)", std::nullopt, "LeftStr must be declared (VARCHAR, INTEGER) RETURNS VARCHAR"},
    {TEVRAK_UDR_FUNCTION("LeftStrSmall",
                         "(s varchar(8) character set none, n smallint) returns varchar(8) character set none",
                         "LeftStr"),
     "LeftStrSmall('abcdefgh', 5)", std::nullopt, "LeftStr must be declared (VARCHAR, INTEGER) RETURNS VARCHAR"},
    {TEVRAK_UDR_FUNCTION("SaveLogText",
                         "(f varchar(80) character set none, l varchar(80) character set none) returns varchar(8)",
                         "SaveLog"),
     "SaveLogText('x.log', 'x')", std::nullopt, "SaveLog must be declared (VARCHAR, VARCHAR) RETURNS INTEGER"},
    {TEVRAK_UDR_FUNCTION("SendDataOne", "(c varchar(80) character set none) returns integer", "SendData"),
     "SendDataOne('x')", std::nullopt, "SendData must be declared (VARCHAR, VARCHAR) RETURNS INTEGER"},
    {"", "LeftStr('abcdefgh', 5)", "abcde", ""},
    // The integer routines ask for INTEGER messages, so other integer types are converted, and a
    // value that does not fit is refused.
    {TEVRAK_UDR_FUNCTION("IncDayWide", "(d bigint, n smallint) returns bigint", "IncDay"), "IncDayWide(20240131, 30)",
     "20240301", ""},
    {"", "IncDayWide(2147483648, 1)", std::nullopt, "numeric value is out of range"},
    // Any other count of arguments, or an argument or result that is not of the row's kind, is
    // refused in the module's words: no argument goes unread (a NULL in it would be lost).
    {TEVRAK_UDR_FUNCTION("WeekBad", "(a integer, b integer) returns integer", "WeekOfyear"), "WeekBad(20240107, null)",
     std::nullopt, "WeekOfyear must be declared (INTEGER) RETURNS INTEGER"},
    {TEVRAK_UDR_FUNCTION("IncDayOne", "(d integer) returns integer", "IncDay"), "IncDayOne(20240131)", std::nullopt,
     "IncDay must be declared (INTEGER, INTEGER) RETURNS INTEGER"},
    {TEVRAK_UDR_FUNCTION("IncDayText", "(d varchar(8) character set none, n integer) returns integer", "IncDay"),
     "IncDayText('20240131', 1)", std::nullopt, "IncDay must be declared (INTEGER, INTEGER) RETURNS INTEGER"},
    {TEVRAK_UDR_FUNCTION("NowDateText", "returns varchar(8) character set none", "NowDate"), "NowDateText()",
     std::nullopt, "NowDate must be declared () RETURNS INTEGER"},
    {TEVRAK_UDR_FUNCTION("IntToDateStrNumber", "(d integer) returns integer", "IntToDateStr"),
     "IntToDateStrNumber(20240131)", std::nullopt, "IntToDateStr must be declared (INTEGER) RETURNS VARCHAR"},
    {TEVRAK_UDR_FUNCTION("IntToDateStrWide", "(d bigint) returns varchar(12) character set none", "IntToDateStr"),
     "IntToDateStrWide(20240131)", "2024-01-31", ""},
    // Entry points are case-sensitive: the declaration itself is refused.
    {TEVRAK_UDR_FUNCTION("WeekOfYearCapital", "(d integer) returns integer", "WeekOfYear"),
     "WeekOfYearCapital(20240101)", std::nullopt, "Entry point not found"},
};

// Declarations in UTF8, run where the client speaks UTF8: a field holds a count of characters,
// and the engine holds the module's text to it and to UTF-8 (a cut inside a character).
inline constexpr DeclarationCase kUtf8DeclarationCases[] = {
    {TEVRAK_UDR_FUNCTION("LeftStrUtf8",
                         "(s varchar(8) character set utf8, n integer) returns varchar(2) character set utf8",
                         "LeftStr"),
     "LeftStrUtf8('жёлтый', 4)", "жё", ""},
    {"", "LeftStrUtf8('жёлтый', 5)", std::nullopt, "Malformed string"},
    {"", "LeftStrUtf8('abcdef', 2)", "ab", ""},
    {"", "LeftStrUtf8('abcdef', 3)", std::nullopt, "string right truncation"},
    // Blanks past the count pass, and are kept: the engine checks the module's text, it converts nothing.
    {"", "LeftStrUtf8('ab  ', 4)", "ab  ", ""},
    {"", "LeftStrUtf8('жёлтыйжёлтый', 1)", std::nullopt, "string right truncation"},
    {TEVRAK_UDR_FUNCTION("LeftStrToUtf8",
                         "(s varchar(8) character set none, n integer) returns varchar(2) character set utf8",
                         "LeftStr"),
     "LeftStrToUtf8('abcdef', 3)", std::nullopt, "string right truncation"},
    {TEVRAK_UDR_FUNCTION("IntToDateStrShort", "(d integer) returns varchar(4) character set utf8", "IntToDateStr"),
     "IntToDateStrShort(20240131)", std::nullopt, "string right truncation"},
    {TEVRAK_UDR_FUNCTION("IntToDateStrUtf8", "(d integer) returns varchar(12) character set utf8", "IntToDateStr"),
     "IntToDateStrUtf8(20240131)", "2024-01-31", ""},
};

#undef TEVRAK_UDR_FUNCTION

// The case's value: its declaration run (unless empty), then its call.
template <class Session>
std::optional<std::string> DeclareAndCall(Session& sql, const DeclarationCase& c) {
  if (!c.declaration.empty()) sql.Execute(c.declaration);
  return sql.Value(c.call);
}

}  // namespace tevrak::test

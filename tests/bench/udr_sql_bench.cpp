// SPDX-License-Identifier: MIT
// Each function over a million rows in embedded Firebird, in one run: through the UDR module,
// beside the UDR identity function of the same shape, the same function through the legacy
// module and a built-in of similar work. What each call costs, and the ratios between them.
//   tevrak_udr_sql_bench [rows, a square; default 1000000]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "embedded_database.h"
#include "sql_timing.h"

using tevrak::test::AddSideTable;
using tevrak::test::EmbeddedDatabase;
using tevrak::test::Seconds;
using tevrak::test::SqlSession;

namespace {

void DeclareUdrIdentities(SqlSession& sql) {
  const char* declarations[] = {
      "Identity0 () returns integer",
      "Identity1 (a integer) returns integer",
      "Identity2 (a integer, b integer) returns integer",
      "IdentityDigits (a integer) returns varchar(10)",
      "IdentityText (s varchar(32000) character set none, n integer) returns varchar(32000) character set none",
      "IdentityText255 (s varchar(255) character set none, n integer) returns varchar(255) character set none",
      "IdentityTexts (a varchar(1024) character set none, b varchar(32000) character set none) returns integer",
  };
  for (const std::string declaration : declarations) {
    std::string name = declaration.substr(0, declaration.find(' '));
    if (name == "IdentityText255") name = "IdentityText";
    sql.Execute("create function " + declaration + " external name 'tevrak_identity_udr!" + name + "' engine udr");
  }
  // LeftStr as a declaration with the size its callers need would give it: the module follows it.
  sql.Execute(
      "create function LeftStr255 (s varchar(255) character set none, n integer) "
      "returns varchar(255) character set none external name 'tevrak_udr!LeftStr' engine udr");
}

// One function: the call in SQL (with ARG for the per-row argument), the UDR identity of its
// shape, a built-in of similar work (empty when there is none), and the legacy call when it is
// not the same text. Text results are measured through char_length so that every query sums
// integers.
struct Row {
  std::string name;
  std::string call;
  std::string identity;
  std::string builtin;
  std::string legacyCall = "";
};

std::string WithArgument(std::string text) {
  for (std::size_t at; (at = text.find("ARG")) != std::string::npos;) text.replace(at, 3, "(a.i + b.i)");
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  const long side = std::lround(std::sqrt(static_cast<double>(rows)));
  const double count = static_cast<double>(side * side);
  try {
    EmbeddedDatabase udr = tevrak::test::CreateEmbeddedDatabase("tevrak_udr.sql");
    EmbeddedDatabase legacy = tevrak::test::CreateEmbeddedDatabase("tevrak.sql");
    DeclareUdrIdentities(udr.session);
    AddSideTable(udr.session, side);
    AddSideTable(legacy.session, side);
    const std::string log = (udr.folder / "bench.log").string();

    std::vector<Row> functions = {
        {"IncDay", "IncDay(20240101, ARG)", "Identity2(20240101, ARG)",
         "extract(day from dateadd(ARG day to date '2024-01-01'))"},
        {"DecDay", "DecDay(20240101, ARG)", "Identity2(20240101, ARG)",
         "extract(day from dateadd(-ARG day to date '2024-01-01'))"},
        {"IncMonth", "IncMonth(20240101, ARG)", "Identity2(20240101, ARG)",
         "extract(day from dateadd(ARG month to date '2024-01-01'))"},
        {"DecMonth", "DecMonth(20240101, ARG)", "Identity2(20240101, ARG)",
         "extract(day from dateadd(-ARG month to date '2024-01-01'))"},
        {"WeekOfyear", "WeekOfyear(20240101 + ARG)", "Identity1(20240101 + ARG)",
         "extract(week from date '2024-01-01' + ARG)"},
        {"DayOfTwo", "DayOfTwo(20240101, 20240101 + ARG)", "Identity2(20240101, 20240101 + ARG)",
         "datediff(day from date '2024-01-01' to date '2024-01-01' + ARG)"},
        {"NowDate", "NowDate() + ARG", "Identity0() + ARG", "extract(day from current_date) + ARG"},
        {"NowTime", "NowTime() + ARG", "Identity0() + ARG", "extract(second from current_time) + ARG"},
        {"GetTick", "GetTick() + ARG", "Identity0() + ARG", "extract(millisecond from current_time) + ARG"},
        {"IntToDateStr", "char_length(IntToDateStr(20240101 + ARG))", "char_length(IdentityDigits(20240101 + ARG))",
         "char_length(cast(20240101 + ARG as varchar(10)))"},
        {"LeftStr", "char_length(LeftStr('abcdefghij', mod(ARG, 11)))",
         "char_length(IdentityText('abcdefghij', mod(ARG, 11)))", "char_length(left('abcdefghij', mod(ARG, 11)))"},
        {"LeftStr(255)", "char_length(LeftStr255('abcdefghij', mod(ARG, 11)))",
         "char_length(IdentityText255('abcdefghij', mod(ARG, 11)))", "char_length(left('abcdefghij', mod(ARG, 11)))",
         "char_length(LeftStr('abcdefghij', mod(ARG, 11)))"},
        {"SaveLog", "SaveLog('" + log + "', 'line') + ARG", "IdentityTexts('" + log + "', 'line') + ARG", ""},
        {"SendData", "SendData('tevrak-bench-nobody', 'data') + ARG",
         "IdentityTexts('tevrak-bench-nobody', 'data') + ARG", ""},
    };

    std::vector<std::string> listed;
    for (const Row& f : functions) listed.push_back(f.name);
    for (const auto& call : tevrak::test::UnlistedCalls(listed, "ARG")) {
      functions.push_back({call.name, call.call, call.identity, ""});
    }

    const std::string from = " from side a, side b";
    const auto time = [&](SqlSession& sql, const std::string& expression) {
      return Seconds(sql, "select sum(" + WithArgument(expression) + ")" + from);
    };
    // Warm both engines and every module once before timing anything.
    time(udr.session, "Identity2(a.i, b.i) + IncDay(20240101, 1)");
    time(legacy.session, "IncDay(20240101, ARG)");
    const double bare = time(udr.session, "ARG");
    const auto perCall = [&](double seconds) { return (seconds - bare) * 1e6 / count; };

    std::printf("%.0f rows; the query without any function: %.3f s. Times are microseconds per call,\n", count, bare);
    std::printf("the query's own cost taken off; ratios are of the whole query times.\n\n");
    std::printf("%-13s %8s %9s %12s %9s %13s %9s\n", "function", "UDR", "identity", "UDR/ident.", "legacy",
                "legacy/UDR", "built-in");
    for (const Row& f : functions) {
      const double identity = time(udr.session, f.identity);
      const double viaUdr = time(udr.session, f.call);
      std::filesystem::remove(log);
      const double viaLegacy = time(legacy.session, f.legacyCall.empty() ? f.call : f.legacyCall);
      std::filesystem::remove(log);
      std::printf("%-13s %8.3f %9.3f %11.3fx %9.3f %12.2fx ", f.name.c_str(), perCall(viaUdr), perCall(identity),
                  viaUdr / identity, perCall(viaLegacy), viaLegacy / viaUdr);
      if (f.builtin.empty()) {
        std::printf("%9s\n", "-");
      } else {
        std::printf("%9.3f\n", perCall(time(udr.session, f.builtin)));
      }
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tevrak_udr_sql_bench: %s\n", e.what());
    return 1;
  }
}

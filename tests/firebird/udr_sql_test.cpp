// SPDX-License-Identifier: MIT
// The UDR module through SQL in embedded Firebird, declared by sql/tevrak_udr.sql: the log and
// send tables it shares with the legacy module, real NULLs, and the conversion of a database that
// declared the legacy functions. The other shared tables run in shared_cases_sql_test.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "database_suite.h"
#include "export_table.h"
#include "null_cases.h"
#include "output_cases.h"
#include "receiver.h"

namespace tevrak::test {
namespace {

using UdrSql = DatabaseSuite<kUdrDatabase>;
using Utf8UdrSql = DatabaseSuite<kUdrUtf8Database>;

// Each export of the legacy table, and nothing else, is declared once under its own name, as the
// UDR entry point of the same name: the entry names are case-sensitive.
TEST_F(UdrSql, DeclaresTheExportTable) {
  std::vector<std::vector<std::optional<std::string>>> expected;
  for (const ExportEntry& entry : kExportTable) {
    std::string upper = entry.name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    expected.push_back({upper, "tevrak_udr!" + std::string(entry.name), "UDR"});
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Sql().Query("select trim(rdb$function_name), trim(rdb$entrypoint), trim(rdb$engine_name) "
                        "from rdb$functions where rdb$system_flag = 0 order by 1"),
            expected);
}

// A VARCHAR may hold a NUL, which the legacy functions' C strings cannot: the text ends there.
TEST_F(UdrSql, TextEndsAtItsFirstNul) { EXPECT_EQ(Sql().Value("LeftStr('ab' || ascii_char(0) || 'cd', 5)"), "ab"); }

// A file or class name that holds a NUL is refused, not taken for the part before it: such a
// name passes an SQL check on its end ("like '%.log'") while it names another file. A line
// still ends at its first NUL, as in the legacy module.
TEST_F(UdrSql, NamesHoldingANulAreRefused) {
  const std::filesystem::path folder = MakeTemporaryFolder("udr-nul");
  const std::string target = (folder / "target.fdb.keep").string();
  { std::ofstream(target, std::ios::binary) << "database\r\n"; }
  const std::string nulName = Quoted(target) + " || ascii_char(0) || '.log'";
  EXPECT_EQ(Sql().Value("SaveLog(" + nulName + ", 'written')"), "-1");
  EXPECT_EQ(Sql().Value("SaveLog(" + Quoted((folder / "new.log").string()) + " || ascii_char(0), 'x')"), "-1");
  EXPECT_EQ(ReadFile(target), "database\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "new.log"));
  const std::string line = (folder / "line.log").string();
  EXPECT_EQ(Sql().Value("SaveLog(" + Quoted(line) + ", 'ab' || ascii_char(0) || 'cd')"), "0");
  EXPECT_EQ(ReadFile(line), "ab\r\n");

  const std::string className = "tevrak-udr-nul-" + std::to_string(getpid());
  InProcessReceiver receiver(className, [](const platform::CopyDataMessage&) { return platform::Reply{1, true}; });
  EXPECT_EQ(Sql().Value("SendData(" + Quoted(className) + " || ascii_char(0) || 'x', 'text')"), "0");
  EXPECT_EQ(Sql().Value("SendData(" + Quoted(className) + ", 'text')"), std::to_string(getpid()));
  std::filesystem::remove_all(folder);
}

// The declared 32000 bytes come back whole; a longer source is refused by the engine before the call.
TEST_F(UdrSql, LeftStrTakesItsWholeDeclaredSize) {
  EXPECT_EQ(Sql().Value("octet_length(LeftStr(rpad('', 32000, 'x'), 32000))"), "32000");
  EXPECT_THROW(Sql().Value("LeftStr(rpad('', 32001, 'x'), 5)"), SqlError);
}

// A declaration of its own size works as it is; one of other types is refused with a message
// when it is made, and a call finds no such function.
TEST_F(UdrSql, LeftStrFollowsOtherDeclarations) {
  Sql().Execute(
      "create function LeftStr8 (s varchar(8) character set none, n integer) returns varchar(8) "
      "character set none external name 'tevrak_udr!LeftStr' engine udr");
  EXPECT_EQ(Sql().Value("LeftStr8('abcdefgh', 5)"), "abcde");
  Sql().Execute(
      "create function LeftStrShort (s varchar(8) character set none, n integer) returns varchar(2) "
      "character set none external name 'tevrak_udr!LeftStr' engine udr");
  EXPECT_EQ(Sql().Value("LeftStrShort('abcdefgh', 2)"), "ab");
  EXPECT_THROW(Sql().Value("LeftStrShort('abcdefgh', 3)"), SqlError) << "a result longer than declared";
  try {
    Sql().Execute(
        "create function LeftStrChar (s char(8) character set none, n integer) returns varchar(8) "
        "character set none external name 'tevrak_udr!LeftStr' engine udr");
    ADD_FAILURE() << "a CHAR source was taken";
  } catch (const SqlError& e) {
    EXPECT_NE(std::string(e.what()).find("LeftStr must be declared"), std::string::npos) << e.what();
  }
  EXPECT_THROW(Sql().Value("LeftStrChar('abcdefgh', 5)"), SqlError);
  EXPECT_EQ(Sql().Value("LeftStr('abcdefgh', 5)"), "abcde");
}

// The log cases in order; a case that passes NULL gives NULL and leaves its file as it was.
TEST_F(UdrSql, SaveLogCases) {
  const std::filesystem::path folder = MakeTemporaryFolder("udr-log");
  ExpectLogCasesWithNulls(Sql(), folder);
  std::filesystem::remove_all(folder);
}

// The send cases to a receiver in this process, whose handle is this process's id; a case that
// passes NULL gives NULL and sends nothing.
TEST_F(UdrSql, SendCases) { ExpectSendCasesWithNulls(Sql(), "tevrak-udr-" + std::to_string(getpid())); }

// Each argument NULL in turn gives NULL without running the function, where the legacy module
// would have read a zero or an empty text: SaveLog given a NULL line writes no file.
TEST_F(UdrSql, NullInAnyArgumentGivesNull) {
  const std::filesystem::path folder = MakeTemporaryFolder("udr-null");
  ExpectNullInAnyArgumentGivesNull(Sql(), folder);
  std::filesystem::remove_all(folder);
}

// A database that declared the legacy functions, with a view, a procedure and a trigger that
// use them, converted in place by the same script: nothing is dropped, every dependent object
// now calls the UDR module (NULL gives NULL), and no legacy declaration is left.
TEST(UdrConversion, ReplacesLegacyDeclarationsUnderDependentObjects) {
  EmbeddedDatabase database = CreateEmbeddedDatabase("tevrak.sql");
  SqlSession& sql = database.session;
  sql.Execute("create table dates (d integer, n integer, s varchar(20) character set none)");
  sql.Execute("insert into dates values (20240131, 30, 'abcdef')");
  sql.Execute("insert into dates values (20240131, null, null)");
  sql.Execute(
      "create view moved (d, n, later, cut, shown) as "
      "select d, n, IncDay(d, n), LeftStr(s, 3), IntToDateStr(IncDay(d, n)) from dates");
  sql.Execute("create procedure next_day (d integer) returns (r integer) as begin r = IncDay(d, 1); suspend; end");
  sql.Execute(
      "create procedure log_line (f varchar(300), l varchar(100)) returns (r integer) "
      "as begin r = SaveLog(f, l); suspend; end");
  sql.Execute("create table stamped (d integer)");
  sql.Execute("create trigger stamped_next for stamped before insert as begin new.d = IncDay(new.d, 1); end");
  const auto legacyRows = sql.Query("select later, cut, shown from moved order by n nulls last");
  ASSERT_EQ(legacyRows.size(), 2u);
  EXPECT_EQ(legacyRows[1][0], "20240131") << "the legacy module reads NULL as 0";

  sql.ExecuteFile(SqlFolder() + "/tevrak_udr.sql");
  SqlSession fresh = SqlSession::Attach(database.path);
  using Row = std::vector<std::optional<std::string>>;
  EXPECT_EQ(fresh.Query("select later, cut, shown from moved order by n nulls last"),
            (std::vector<Row>{{"20240301", "abc", "2024-03-01"}, {std::nullopt, std::nullopt, std::nullopt}}));
  EXPECT_EQ(fresh.Query("select r from next_day(20240131)"), std::vector<Row>{{"20240201"}});
  EXPECT_EQ(fresh.Query("select r from next_day(null)"), std::vector<Row>{{std::nullopt}});
  const std::string log = (database.folder / "converted.log").string();
  EXPECT_EQ(fresh.Query("select r from log_line(" + Quoted(log) + ", 'kept')"), std::vector<Row>{{"0"}});
  EXPECT_EQ(fresh.Query("select r from log_line(" + Quoted(log) + ", null)"), std::vector<Row>{{std::nullopt}});
  EXPECT_EQ(ReadFile(log), "kept\r\n");
  fresh.Execute("insert into stamped values (20241231)");
  fresh.Execute("insert into stamped values (null)");
  EXPECT_EQ(fresh.Query("select d from stamped order by d nulls last"),
            (std::vector<Row>{{"20250101"}, {std::nullopt}}));
  EXPECT_EQ(fresh.Query("select count(*) from rdb$functions where rdb$system_flag = 0 and rdb$legacy_flag = 1"),
            std::vector<Row>{{"0"}});
}

}  // namespace
}  // namespace tevrak::test

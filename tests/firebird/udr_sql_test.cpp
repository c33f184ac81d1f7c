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
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "database_suite.h"
#include "export_table.h"
#include "output_cases.h"
#include "platform/message_receive.h"

namespace tevrak::test {
namespace {

using UdrSql = DatabaseSuite<kUdrDatabase>;
using Utf8UdrSql = DatabaseSuite<kUdrUtf8Database>;

// The shared tables write an SQL NULL argument as cast(null as ...): the legacy module reads it
// as 0 or an empty text, while the UDR module answers NULL without running the function.
bool PassesNull(std::string_view sql) { return sql.find("null") != std::string_view::npos; }

// The file's bytes, none when there is no such file.
std::optional<std::string> FileBytes(const std::filesystem::path& path) {
  return std::filesystem::is_regular_file(path) ? std::optional(ReadFile(path.string())) : std::nullopt;
}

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

// The declared 32000 bytes come back whole; a longer source is refused by the engine before the call.
TEST_F(UdrSql, LeftStrTakesItsWholeDeclaredSize) {
  EXPECT_EQ(Sql().Value("octet_length(LeftStr(rpad('', 32000, 'x'), 32000))"), "32000");
  EXPECT_THROW(Sql().Value("LeftStr(rpad('', 32001, 'x'), 5)"), SqlError);
}

// A declaration of its own size works as it is; one of other types is refused with a message.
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
  Sql().Execute(
      "create function LeftStrChar (s char(8) character set none, n integer) returns varchar(8) "
      "character set none external name 'tevrak_udr!LeftStr' engine udr");
  try {
    Sql().Value("LeftStrChar('abcdefgh', 5)");
    ADD_FAILURE() << "a CHAR source was taken";
  } catch (const SqlError& e) {
    EXPECT_NE(std::string(e.what()).find("LeftStr must be declared"), std::string::npos) << e.what();
  }
}

// The log cases in order; a case that passes NULL gives NULL and leaves its file as it was.
TEST_F(UdrSql, SaveLogCases) {
  const std::filesystem::path folder = MakeTemporaryFolder("udr-log");
  for (const LogCase& c : kLogCases) {
    const LogCall call = SaveLogCall(folder, c);
    if (PassesNull(c.line)) {
      const std::optional<std::string> before = FileBytes(call.path);
      EXPECT_EQ(Sql().Value(call.sql), std::nullopt) << call.sql;
      EXPECT_EQ(FileBytes(call.path), before) << call.sql;
      continue;
    }
    ExpectLogCase(Sql(), call, c);
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  std::filesystem::remove_all(folder);
}

// The send cases to a receiver in this process, whose handle is this process's id; a case that
// passes NULL gives NULL and sends nothing.
TEST_F(UdrSql, SendCases) {
  const std::string className = "tevrak-udr-" + std::to_string(getpid());
  std::vector<std::string> expected;
  for (const SendCase& c : kSendCases) {
    if (!PassesNull(c.data)) expected.push_back(std::string(c.printed) + '\0');
  }
  platform::ReceiverBinding binding = platform::BindClass(className);
  std::mutex mutex;
  std::vector<std::string> received;
  std::thread server([&] {
    platform::Serve(binding, [&](const platform::CopyDataMessage& message) {
      std::lock_guard lock(mutex);
      received.emplace_back(message.bytes);
      return platform::Reply{1, received.size() < expected.size()};
    });
  });
  for (const SendCase& c : kSendCases) {
    const std::string call = "SendData(" + Quoted(className) + ", " + std::string(c.data) + ")";
    const std::optional<std::string> handle =
        PassesNull(c.data) ? std::nullopt : std::optional<std::string>(std::to_string(getpid()));
    EXPECT_EQ(Sql().Value(call), handle) << call;
  }
  server.join();
  EXPECT_EQ(received, expected);
  for (const std::string_view call : kUnreachedSends) {
    EXPECT_EQ(Sql().Value(call), PassesNull(call) ? std::nullopt : std::optional<std::string>("0")) << call;
  }
}

// A call with valid arguments, written as its function name and argument list.
struct Call {
  std::string function;
  std::vector<std::string> arguments;
};

std::string Render(const Call& call, std::size_t nullArgument) {
  std::string text = call.function + "(";
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    if (i) text += ", ";
    text += i == nullArgument ? "null" : call.arguments[i];
  }
  return text + ")";
}

// Each argument NULL in turn gives NULL without running the function, where the legacy module
// would have read a zero or an empty text: SaveLog given a NULL line writes no file.
TEST_F(UdrSql, NullInAnyArgumentGivesNull) {
  const std::filesystem::path folder = MakeTemporaryFolder("udr-null");
  const std::string log = (folder / "null.log").string();
  // Every function of the table with arguments, each given valid ones by its declared types,
  // SaveLog and SendData ones of their own.
  std::vector<Call> calls;
  for (const ExportEntry& entry : kExportTable) {
    Call call{entry.name, {}};
    for (std::string_view type : entry.sqlArguments) {
      call.arguments.push_back(type == "INTEGER" ? (call.arguments.empty() ? "20240101" : "1") : "'abc'");
    }
    if (call.function == "SaveLog") call.arguments = {"'" + log + "'", "'line'"};
    if (call.function == "SendData") call.arguments = {"'tevrak-udr-null-test'", "'data'"};
    if (!call.arguments.empty()) calls.push_back(call);
  }
  for (const Call& call : calls) {
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
      EXPECT_EQ(Sql().Value(Render(call, i)), std::nullopt) << Render(call, i);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(log));
  for (const Call& call : calls) {
    EXPECT_NE(Sql().Value(Render(call, call.arguments.size())), std::nullopt) << Render(call, call.arguments.size());
  }
  EXPECT_EQ(ReadFile(log), "line\r\n");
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

// The UDR module through SQL in embedded Firebird, declared by sql/tevrak_udr.sql: the same case
// tables as the legacy module, real NULLs, and the conversion of a database that declared the
// legacy functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "calendar_cases.h"
#include "embedded_database.h"

namespace tevrak::test {
namespace {

class UdrSql : public ::testing::Test {
 protected:
  // Made by the first test that runs, so that a failure to make it fails that test.
  void SetUp() override {
    if (!database) database = new EmbeddedDatabase(CreateEmbeddedDatabase("tevrak_udr.sql"));
  }
  static void TearDownTestSuite() {
    delete database;
    database = nullptr;
  }
  static SqlSession& Sql() { return database->session; }
  static inline EmbeddedDatabase* database = nullptr;
};

TEST_F(UdrSql, CalendarCases) {
  for (const SqlCase& c : kCalendarCases) {
    EXPECT_EQ(Sql().Value(c.expression), std::string(c.result)) << c.expression;
  }
}

TEST_F(UdrSql, CalendarOverRows) {
  const auto rows = Sql().Query(
      "with recursive n(i) as (select 0 from rdb$database union all select i + 1 from n where i < 999) "
      "select count(*), sum(DayOfTwo(20240101, IncDay(20240101, i))), sum(DayOfTwo(DecDay(20240101, i), 20240101)) "
      "from n");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "1000");
  EXPECT_EQ(rows[0][1], "499500");
  EXPECT_EQ(rows[0][2], "499500");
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
  const Call calls[] = {
      {"DayOfTwo", {"20240101", "20240201"}},
      {"WeekOfyear", {"20240101"}},
      {"DecDay", {"20240101", "1"}},
      {"IncDay", {"20240101", "1"}},
      {"DecMonth", {"20240101", "1"}},
      {"IncMonth", {"20240101", "1"}},
      {"IntToDateStr", {"20240101"}},
      {"LeftStr", {"'abc'", "2"}},
      {"SaveLog", {"'" + log + "'", "'line'"}},
      {"SendData", {"'tevrak-udr-null-test'", "'data'"}},
  };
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
  sql.Execute("create view moved (d, n, later, cut, shown) as "
              "select d, n, IncDay(d, n), LeftStr(s, 3), IntToDateStr(IncDay(d, n)) from dates");
  sql.Execute("create procedure next_day (d integer) returns (r integer) as begin r = IncDay(d, 1); suspend; end");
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
  fresh.Execute("insert into stamped values (20241231)");
  fresh.Execute("insert into stamped values (null)");
  EXPECT_EQ(fresh.Query("select d from stamped order by d nulls last"),
            (std::vector<Row>{{"20250101"}, {std::nullopt}}));
  EXPECT_EQ(fresh.Query("select count(*) from rdb$functions where rdb$system_flag = 0 and rdb$legacy_flag = 1"),
            std::vector<Row>{{"0"}});
}

}  // namespace
}  // namespace tevrak::test

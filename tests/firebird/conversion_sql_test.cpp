// SPDX-License-Identifier: MIT
// A database of the legacy module moved to the UDR module without one result changing: declared
// by sql/tevrak.sql, with a view, a procedure, a trigger and a computed column that call the
// functions, converted in place by sql/tevrak_udr_legacy_nulls.sql, it answers every case of the
// shared tables, NULL in each argument in turn, and every output of its objects byte for byte as
// before. Its backup restores on this server with the same outputs, and so does the backup that
// an older server left in the build folder (the Firebird 3 run's, for the Firebird 4 run).
// sql/tevrak_udr.sql run afterwards moves it to SQL NULLs, one function at a time if wanted.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calendar_cases.h"
#include "embedded_database.h"
#include "export_table.h"
#include "null_cases.h"
#include "output_cases.h"
#include "text_cases.h"

namespace tevrak::test {
namespace {

// Each output a caller sees, named by the SQL that gives it.
struct Output {
  std::string source;
  std::optional<std::string> value;
  bool operator==(const Output&) const = default;
};
using Outputs = std::vector<Output>;

// Each value of a query's rows, named by `name` (the query itself unless given).
void AddQuery(Outputs& outputs, SqlSession& sql, const std::string& query, std::string name = "") {
  if (name.empty()) name = query;
  const auto rows = sql.Query(query);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      outputs.push_back(
          {name + " [row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) + "]", rows[r][c]});
    }
  }
  outputs.push_back({name + " [rows]", std::to_string(rows.size())});
}

// The expression's value and the type a client sees, named by the expression with `folder`
// written as <folder>.
void AddValue(Outputs& outputs, SqlSession& sql, const std::string& expression,
              const std::filesystem::path& folder = {}) {
  std::string name = expression;
  const std::string path = folder.string();
  if (!path.empty()) {
    for (std::size_t at = name.find(path); at != std::string::npos; at = name.find(path, at)) {
      name.replace(at, path.size(), "<folder>");
    }
  }
  outputs.push_back({name, sql.Value(expression)});
  for (const std::string& type : sql.Describe("select " + expression + " from rdb$database")) {
    outputs.push_back({name + " [type]", type});
  }
}

// The database's own objects over the functions; each of their NULLs reaches a function.
constexpr std::string_view kObjects[] = {
    "create table orders (id integer not null primary key, start_date integer, extra_days integer, "
    "code varchar(20) character set none, due computed by (IncDay(start_date, extra_days)))",
    "insert into orders values (1, 20240131, 30, 'abcdef')",
    "insert into orders values (2, 20240131, null, 'abc')",
    "insert into orders values (3, null, 5, null)",
    "insert into orders values (4, null, null, null)",
    "create view order_view (id, due, shown, week, span, cut) as select id, due, IntToDateStr(due), "
    "WeekOfyear(start_date), DayOfTwo(start_date, due), LeftStr(code, extra_days) from orders",
    "create procedure month_steps (d integer, n integer) returns (later integer, earlier integer, back integer) "
    "as begin later = IncMonth(d, n); earlier = DecMonth(d, n); back = DecDay(d, n); suspend; end",
    "create table shipments (id integer not null, start_date integer, extra_days integer, "
    "due integer not null, label varchar(20) character set none)",
    "create trigger shipments_due for shipments before insert as begin "
    "new.due = IncDay(new.start_date, new.extra_days); new.label = LeftStr(new.label, 3); end",
};

void CreateObjects(SqlSession& sql) {
  for (std::string_view statement : kObjects) sql.Execute(statement);
}

// The objects' outputs; rows inserted through the trigger take ids from `firstId` on.
Outputs ObjectOutputs(SqlSession& sql, int firstId) {
  Outputs outputs;
  AddQuery(outputs, sql, "select id, due, shown, week, span, cut from order_view order by id");
  for (const char* arguments : {"20240131, 1", "null, 2", "20240115, null", "null, null"}) {
    AddQuery(outputs, sql, std::string("select later, earlier, back from month_steps(") + arguments + ")");
  }
  const char* rows[] = {"20241231, 1, 'abcdef'", "20241231, null, 'abc'", "null, 7, null", "null, null, null"};
  for (const char* row : rows) {
    sql.Execute("insert into shipments (id, start_date, extra_days, label) values (" + std::to_string(firstId++) +
                ", " + row + ")");
  }
  AddQuery(outputs, sql,
           "select due, label from shipments where id >= " + std::to_string(firstId - std::size(rows)) + " order by id",
           "the rows inserted through the trigger");
  return outputs;
}

// Every case of the shared tables (the multi-byte text cases in place of the others in a UTF8
// database, as the shared tests run them), as written and with NULL in each argument in turn, and
// each call of a function of the table (the outputs aside) with NULL in each argument in turn and
// in all of them.
Outputs CaseOutputs(SqlSession& sql, bool multiByte) {
  Outputs outputs;
  const auto addCase = [&](const SqlCase& c) {
    AddValue(outputs, sql, std::string(c.expression));
    for (const std::string& withNull : WithEachArgumentNull(c.expression)) AddValue(outputs, sql, withNull);
  };
  for (const SqlCase& c : kCalendarCases) addCase(c);
  for (const SqlCase& c :
       multiByte ? std::span<const SqlCase>(kMultiByteTextCases) : std::span<const SqlCase>(kTextCases)) {
    addCase(c);
  }
  for (const Call& call : NullCalls("")) {
    if (call.function == "SaveLog" || call.function == "SendData") continue;
    for (std::size_t i = 0; i <= call.arguments.size(); ++i) {
      AddValue(outputs, sql, RenderReplaced(call, i, TypedNull));
    }
  }
  return outputs;
}

// SaveLog and SendData: the log cases in `folder` (each file's bytes after its call included),
// calls with NULL in each argument, and the send cases to a receiver in this process.
Outputs OutputCaseOutputs(SqlSession& sql, const std::filesystem::path& folder) {
  Outputs outputs;
  std::filesystem::create_directories(folder);
  for (const LogCase& c : kLogCases) {
    const LogCall call = SaveLogCall(folder, c);
    AddValue(outputs, sql, call.sql, folder);
    outputs.push_back({"the file after " + std::string(c.file), FileBytes(call.path)});
  }
  for (const Call& call : NullCalls((folder / "null.log").string())) {
    if (call.function != "SaveLog" && call.function != "SendData") continue;
    for (std::size_t i = 0; i <= call.arguments.size(); ++i) {
      AddValue(outputs, sql, RenderReplaced(call, i, TypedNull), folder);
    }
  }
  outputs.push_back({"null.log", FileBytes(folder / "null.log")});

  std::mutex mutex;
  std::string received;
  InProcessReceiver receiver("tevrak-conversion-" + std::to_string(getpid()),
                             [&](const platform::CopyDataMessage& message) {
                               std::lock_guard lock(mutex);
                               received.append(message.bytes).push_back('\n');
                               return platform::Reply{1, true};
                             });
  for (const SendCase& c : kSendCases) {
    const std::string call = "SendData(" + Quoted(receiver.ClassName()) + ", " + std::string(c.data) + ")";
    const std::optional<std::string> handle = sql.Value(call);
    // The handle is this process's, the same on both sides; what matters is that there is one.
    outputs.push_back(
        {call, handle == std::to_string(receiver.Handle()) ? std::optional<std::string>("handle") : handle});
  }
  receiver.Stop();
  outputs.push_back({"the texts received", received});
  for (const std::string_view call : kUnreachedSends) AddValue(outputs, sql, std::string(call));
  return outputs;
}

void ExpectSameOutputs(const Outputs& after, const Outputs& before, std::string_view where) {
  ASSERT_EQ(after.size(), before.size()) << where;
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].source, before[i].source) << where;
    EXPECT_EQ(after[i].value, before[i].value) << where << ": " << before[i].source;
  }
}

using Row = std::vector<std::optional<std::string>>;

// The declarations a database has, as its administrator sees them.
std::vector<Row> Declarations(SqlSession& sql) {
  return sql.Query(
      "select trim(rdb$function_name), trim(coalesce(rdb$engine_name, '')), trim(rdb$entrypoint), "
      "trim(coalesce(rdb$module_name, '')) from rdb$functions where rdb$system_flag = 0 order by 1");
}

// What every declaration of the table is after `script`: 'legacy' (tevrak.sql), 'legacy_nulls'
// or 'sql' (the UDR scripts).
std::vector<Row> ExpectedDeclarations(std::string_view script) {
  std::vector<Row> rows;
  for (const ExportEntry& entry : kExportTable) {
    std::string upper = entry.name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::string name = entry.name;
    if (script == "legacy") {
      rows.push_back({upper, "", name, "tevrak"});
    } else {
      rows.push_back({upper, "UDR", "tevrak_udr!" + name + (script == "legacy_nulls" ? "!legacy_nulls" : ""), ""});
    }
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::string EngineVersion(SqlSession& sql) {
  const std::string version = sql.Value("rdb$get_context('SYSTEM', 'ENGINE_VERSION')").value();
  return version.substr(0, version.find('.', version.find('.') + 1));  // major.minor
}

// Runs a program of the Firebird installation in use with this process's settings; its exit status.
int RunTool(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) hex += {kDigits[b >> 4], kDigits[b & 15]};
  return hex;
}

std::string Unhex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

// Outputs as lines of the source and the value in hexadecimal ('-' for NULL), byte for byte.
void SaveOutputs(const Outputs& outputs, const std::filesystem::path& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (const Output& o : outputs) file << Hex(o.source) << ' ' << (o.value ? "v" + Hex(*o.value) : "-") << '\n';
}

Outputs LoadOutputs(const std::filesystem::path& path) {
  Outputs outputs;
  std::ifstream file(path, std::ios::binary);
  std::string source, value;
  while (file >> source >> value) {
    outputs.push_back({Unhex(source), value == "-" ? std::nullopt : std::optional(Unhex(value.substr(1)))});
  }
  return outputs;
}

// The outputs that a restored database gives anywhere: the cases and its objects'.
Outputs PortableOutputs(SqlSession& sql, int firstId) {
  Outputs outputs = CaseOutputs(sql, false);
  for (Output& o : ObjectOutputs(sql, firstId)) outputs.push_back(std::move(o));
  return outputs;
}

// Restores `backup` into `folder` and holds its outputs to `expected`.
void ExpectRestoredOutputs(const std::filesystem::path& backup, const std::filesystem::path& folder,
                           const Outputs& expected, int firstId) {
  const std::string restored = (folder / ("restored-" + backup.stem().string() + ".fdb")).string();
  ASSERT_EQ(RunTool({"gbak", "-c", "-user", "SYSDBA", backup.string(), restored}), 0) << "gbak -c " << backup;
  SqlSession sql = SqlSession::Attach(restored);
  EXPECT_EQ(Declarations(sql), ExpectedDeclarations("legacy_nulls")) << backup;
  ExpectSameOutputs(PortableOutputs(sql, firstId), expected, "restored from " + backup.string());
}

// Closes the session, so that a tool of the installation may open its database.
void Close(SqlSession& session) { SqlSession closed = std::move(session); }

TEST(Conversion, ChangesNoResult) {
  EmbeddedDatabase database = CreateEmbeddedDatabase("tevrak.sql");
  CreateObjects(database.session);
  ASSERT_EQ(Declarations(database.session), ExpectedDeclarations("legacy"));
  const Outputs before = PortableOutputs(database.session, 1);
  const Outputs outputsBefore = OutputCaseOutputs(database.session, database.folder / "before");
  database.session.ExecuteFile(SqlFolder() + "/tevrak_udr_legacy_nulls.sql");
  Close(database.session);

  // A new attachment, so that no statement compiled before the conversion is reused.
  SqlSession converted = SqlSession::Attach(database.path);
  EXPECT_EQ(Declarations(converted), ExpectedDeclarations("legacy_nulls"));
  EXPECT_EQ(converted.Query("select count(*) from rdb$functions where rdb$legacy_flag = 1"), std::vector<Row>{{"0"}});
  const Outputs after = PortableOutputs(converted, 11);
  ExpectSameOutputs(after, before, "converted in place");
  ExpectSameOutputs(OutputCaseOutputs(converted, database.folder / "after"), outputsBefore, "converted in place");
  const std::string version = EngineVersion(converted);
  Close(converted);

  // The backup, restored here, and the backups an older server left, restored here.
  const std::filesystem::path backups = TEVRAK_CONVERSION_DIR;
  std::filesystem::create_directories(backups);
  const std::filesystem::path backup = backups / ("firebird-" + version + ".fbk");
  std::filesystem::remove(backup);
  ASSERT_EQ(RunTool({"gbak", "-b", "-user", "SYSDBA", database.path, backup.string()}), 0) << "gbak -b";
  SaveOutputs(after, backups / ("firebird-" + version + ".outputs"));
  ExpectRestoredOutputs(backup, database.folder, LoadOutputs(backups / ("firebird-" + version + ".outputs")), 101);

  bool olderServer = false;
  for (const auto& entry : std::filesystem::directory_iterator(backups)) {
    const std::string made = entry.path().stem().string().substr(std::string_view("firebird-").size());
    if (entry.path().extension() != ".fbk" || std::stod(made) >= std::stod(version)) continue;
    olderServer = true;
    std::filesystem::path outputs = entry.path();
    ExpectRestoredOutputs(entry.path(), database.folder, LoadOutputs(outputs.replace_extension(".outputs")), 201);
  }
  // tools/test runs the SQL tests on Firebird 3 first, which leaves its backup for this run.
  if (std::stod(version) >= 4) {
    EXPECT_TRUE(olderServer) << "no backup of a Firebird 3 database in " << backups;
  }
  std::filesystem::remove_all(database.folder);
}

// A database of default character set UTF8, read by a UTF8 client: the multi-byte cases too.
TEST(Conversion, ChangesNoResultInUtf8) {
  ConnectOptions utf8;
  utf8.charset = "UTF8";
  EmbeddedDatabase database = CreateEmbeddedDatabase("tevrak.sql", utf8, "default character set utf8");
  CreateObjects(database.session);
  Outputs before = CaseOutputs(database.session, true);
  for (Output& o : ObjectOutputs(database.session, 1)) before.push_back(std::move(o));
  database.session.ExecuteFile(SqlFolder() + "/tevrak_udr_legacy_nulls.sql");
  Close(database.session);

  SqlSession converted = SqlSession::Attach(database.path, utf8);
  Outputs after = CaseOutputs(converted, true);
  for (Output& o : ObjectOutputs(converted, 11)) after.push_back(std::move(o));
  ExpectSameOutputs(after, before, "converted in place");
  Close(converted);
  std::filesystem::remove_all(database.folder);
}

// The second step, whenever the callers are ready for SQL NULLs: tevrak_udr.sql's CREATE OR ALTER
// of one function moves that one alone, and the whole script moves them all.
TEST(Conversion, SecondStepMovesToSqlNullsOneFunctionAtATime) {
  EmbeddedDatabase database = CreateEmbeddedDatabase("tevrak.sql");
  CreateObjects(database.session);
  database.session.ExecuteFile(SqlFolder() + "/tevrak_udr_legacy_nulls.sql");
  std::string incDay;
  for (const std::string& statement : SplitScript(ReadFile(SqlFolder() + "/tevrak_udr.sql"))) {
    if (statement.find("FUNCTION IncDay ") != std::string::npos) incDay = statement;
  }
  ASSERT_FALSE(incDay.empty());
  database.session.Execute(incDay);

  SqlSession sql = SqlSession::Attach(database.path);
  std::vector<Row> declarations = ExpectedDeclarations("legacy_nulls");
  for (Row& row : declarations) {
    if (row[0] == "INCDAY") row[2] = "tevrak_udr!IncDay";
  }
  EXPECT_EQ(Declarations(sql), declarations);
  EXPECT_EQ(sql.Value("IncDay(20240131, cast(null as integer))"), std::nullopt);
  EXPECT_EQ(sql.Value("DecDay(20240131, cast(null as integer))"), "20240131");
  EXPECT_EQ(sql.Query("select due from orders order by id"),
            (std::vector<Row>{{"20240301"}, {std::nullopt}, {std::nullopt}, {std::nullopt}}));
  // The trigger's NOT NULL column now refuses what it stored before.
  EXPECT_THROW(sql.Execute("insert into shipments (id, start_date, extra_days) values (1, 20240131, null)"), SqlError);

  sql.ExecuteFile(SqlFolder() + "/tevrak_udr.sql");
  SqlSession moved = SqlSession::Attach(database.path);
  EXPECT_EQ(Declarations(moved), ExpectedDeclarations("sql"));
  for (const Call& call : NullCalls((database.folder / "null.log").string())) {
    for (std::size_t i = 0; i <= call.arguments.size(); ++i) {
      EXPECT_EQ(moved.Value(RenderReplaced(call, i, TypedNull)), std::nullopt) << RenderReplaced(call, i, TypedNull);
    }
  }
  std::filesystem::remove_all(database.folder);
}

}  // namespace
}  // namespace tevrak::test

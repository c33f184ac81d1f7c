// The UDR test host held to the real engine: declared by the same script and calling the same
// libtevrak_udr.so, the host gives what embedded Firebird gives for every row of the shared case
// tables, for NULL in each argument, and for declarations of other types, their failures
// included. (The log and send tables hold both to the same files and receivers: the engine in
// udr_sql_test.cpp, the host in tests/udrhost.)
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "calendar_cases.h"
#include "database_suite.h"
#include "declaration_cases.h"
#include "null_cases.h"
#include "text_cases.h"
#include "udr_host.h"

namespace tevrak::test {
namespace {

using udr::UdrHost;

// A call's value, or the message it failed with.
struct Outcome {
  std::optional<std::string> value;
  std::optional<std::string> error;
};

template <class Fn>
Outcome Run(Fn&& call) {
  try {
    return {call(), std::nullopt};
  } catch (const std::exception& e) {
    return {std::nullopt, e.what()};
  }
}

// `call` run on each side gives the same value, or fails on both; the engine's message then holds
// the host's, which gives its first lines (the engine adds details such as the lengths of a
// truncated string).
void ExpectAgreement(SqlSession& engine, UdrHost& host, std::string_view expression, const auto& call) {
  const Outcome real = Run([&] { return call(engine); });
  const Outcome hosted = Run([&] { return call(host); });
  EXPECT_EQ(hosted.value, real.value) << expression;
  ASSERT_EQ(hosted.error.has_value(), real.error.has_value())
      << expression << "\nengine: " << real.error.value_or("-") << "\nhost: " << hosted.error.value_or("-");
  if (real.error) {
    EXPECT_NE(real.error->find(*hosted.error), std::string::npos)
        << expression << "\nengine: " << *real.error << "\nhost: " << *hosted.error;
  }
}

template <const SuiteDatabase& Made>
class Agreement : public DatabaseSuite<Made> {
 protected:
  void SetUp() override {
    DatabaseSuite<Made>::SetUp();
    if (host) return;
    host = std::make_unique<UdrHost>(TEVRAK_UDR_MODULE, "tevrak_udr");
    host->DeclareScript(ReadFile(SqlFolder() + "/tevrak_udr.sql"));
  }
  static void TearDownTestSuite() {
    host.reset();
    DatabaseSuite<Made>::TearDownTestSuite();
  }
  static void ExpectAgreement(std::string_view expression) {
    tevrak::test::ExpectAgreement(DatabaseSuite<Made>::Sql(), *host, expression,
                                  [&](auto& sql) { return sql.Value(expression); });
  }
  static void ExpectCases(const auto& cases) {
    for (const SqlCase& c : cases) ExpectAgreement(c.expression);
  }
  static inline std::unique_ptr<UdrHost> host;
};

using UdrAgreement = Agreement<kUdrDatabase>;
using Utf8UdrAgreement = Agreement<kUdrUtf8Database>;

TEST_F(UdrAgreement, CalendarCases) { ExpectCases(kCalendarCases); }

TEST_F(UdrAgreement, TextCases) { ExpectCases(kTextCases); }

TEST_F(Utf8UdrAgreement, MultiByteTextCases) { ExpectCases(kMultiByteTextCases); }

// Each argument NULL in turn, and no argument NULL: SaveLog writes to a file of the test's own.
TEST_F(UdrAgreement, NullInAnyArgument) {
  const std::filesystem::path folder = MakeTemporaryFolder("udr-agreement-null");
  for (const Call& call : NullCalls((folder / "null.log").string())) {
    for (std::size_t i = 0; i <= call.arguments.size(); ++i) ExpectAgreement(Render(call, i));
  }
  std::filesystem::remove_all(folder);
}

// The same declarations in both, each followed by its call.
TEST_F(UdrAgreement, DeclarationCases) {
  for (const DeclarationCase& c : kDeclarationCases) {
    tevrak::test::ExpectAgreement(Sql(), *host, c.call, [&](auto& sql) { return DeclareAndCall(sql, c); });
  }
}

}  // namespace
}  // namespace tevrak::test

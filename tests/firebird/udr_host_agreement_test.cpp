// The UDR test host held to the real engine: declared by the same script and calling the same
// libtevrak_udr.so, the host gives what embedded Firebird gives for every row of the shared case
// tables (the files SaveLog leaves and the texts SendData hands over included), for NULL in each
// argument, and for declarations of other types and in UTF8, their failures included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calendar_cases.h"
#include "database_suite.h"
#include "declaration_cases.h"
#include "null_cases.h"
#include "output_cases.h"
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
Outcome Attempt(Fn&& call) {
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
  const Outcome real = Attempt([&] { return call(engine); });
  const Outcome hosted = Attempt([&] { return call(host); });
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

// The log cases in order, each side writing in a folder of its own: the same results, and after
// each call the same file.
TEST_F(UdrAgreement, LogCases) {
  const std::filesystem::path engineFolder = MakeTemporaryFolder("udr-agreement-engine");
  const std::filesystem::path hostFolder = MakeTemporaryFolder("udr-agreement-host");
  for (const LogCase& c : kLogCases) {
    const LogCall engineCall = SaveLogCall(engineFolder, c);
    const LogCall hostCall = SaveLogCall(hostFolder, c);
    const Outcome real = Attempt([&] { return Sql().Value(engineCall.sql); });
    const Outcome hosted = Attempt([&] { return host->Value(hostCall.sql); });
    EXPECT_EQ(hosted.value, real.value) << hostCall.sql;
    EXPECT_EQ(hosted.error, real.error) << hostCall.sql;
    EXPECT_EQ(FileBytes(hostCall.path), FileBytes(engineCall.path)) << hostCall.sql;
  }
  std::filesystem::remove_all(engineFolder);
  std::filesystem::remove_all(hostFolder);
}

// The send cases to one receiver in this process, each sent by the engine and then by the host:
// the same results, and each text arrives twice, in order.
TEST_F(UdrAgreement, SendCases) {
  const std::string className = "tevrak-udr-agreement-" + std::to_string(getpid());
  std::vector<std::string> expected;
  for (const SendCase& c : kSendCases) {
    if (!PassesNull(c.data)) expected.insert(expected.end(), 2, std::string(c.printed) + '\0');
  }
  std::vector<std::string> received;
  InProcessReceiver receiver(className, [&](const platform::CopyDataMessage& message) {
    received.emplace_back(message.bytes);
    return platform::Reply{1, received.size() < expected.size()};
  });
  for (const SendCase& c : kSendCases) {
    ExpectAgreement("SendData(" + Quoted(className) + ", " + std::string(c.data) + ")");
  }
  receiver.Stop();  // at once when every text arrived; otherwise the check below fails rather than waits
  EXPECT_EQ(received, expected);
  for (const std::string_view call : kUnreachedSends) ExpectAgreement(call);
}

// The same declarations in both, each followed by its call.
TEST_F(UdrAgreement, DeclarationCases) {
  for (const DeclarationCase& c : kDeclarationCases) {
    tevrak::test::ExpectAgreement(Sql(), *host, c.call, [&](auto& sql) { return DeclareAndCall(sql, c); });
  }
}

TEST_F(Utf8UdrAgreement, Utf8DeclarationCases) {
  for (const DeclarationCase& c : kUtf8DeclarationCases) {
    tevrak::test::ExpectAgreement(Sql(), *host, c.call, [&](auto& sql) { return DeclareAndCall(sql, c); });
  }
}

}  // namespace
}  // namespace tevrak::test

// SPDX-License-Identifier: MIT
// The UDR module in the test host, declared by sql/tevrak_udr.sql: what it registers, the shared
// case tables, NULLs, SaveLog on real files, SendData to a receiver of the test's own, and the
// refusal of declarations of other types. The same program runs on Linux and, under wine, on both
// Windows builds.
#include "udr_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "calendar_cases.h"
#include "declaration_cases.h"
#include "export_table.h"
#include "null_cases.h"
#include "output_cases.h"
#include "platform/clock.h"
#include "scratch_folder.h"
#include "text_cases.h"

namespace tevrak::test {
namespace {

using udr::Declaration;
using udr::HostError;
using udr::UdrHost;

constexpr std::string_view kScript =
#include "tevrak_udr.inc"
    ;
constexpr std::string_view kLegacyNullsScript =
#include "tevrak_udr_legacy_nulls.inc"
    ;

// One host for the suite, with a script's declarations, made by the first test that runs so
// that a module that cannot load fails that test.
template <const std::string_view* Script>
class HostSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    if (host) return;
    host = new UdrHost(TEVRAK_UDR_MODULE, "tevrak_udr");
    host->DeclareScript(*Script);
  }
  static void TearDownTestSuite() {
    delete host;
    host = nullptr;
  }
  static UdrHost& Sql() { return *host; }
  static inline UdrHost* host = nullptr;
};
using UdrHostTest = HostSuite<&kScript>;
// The same module declared with the legacy NULL rule: each declaration names the routine of the
// same name.
using LegacyNullsHostTest = HostSuite<&kLegacyNullsScript>;

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The module registers each export of the table under its own name, and nothing else; the
// script declares each of them once, as the entry point of that name.
TEST_F(UdrHostTest, RegistersAndDeclaresTheExportTable) {
  std::vector<std::string> exports;
  for (const ExportEntry& entry : kExportTable) exports.emplace_back(entry.name);
  EXPECT_EQ(Sorted(Sql().Functions()), Sorted(exports));
  EXPECT_EQ(Sql().ProceduresAndTriggers(), 0u);
  std::vector<std::string> entryPoints;
  for (const Declaration& declaration : udr::ParseDeclarations(kScript)) entryPoints.push_back(declaration.entryPoint);
  for (std::string& name : exports) name = "tevrak_udr!" + name;
  EXPECT_EQ(Sorted(entryPoints), Sorted(exports));
}

TEST_F(UdrHostTest, CalendarCases) { ExpectCases(Sql(), kCalendarCases); }

TEST_F(UdrHostTest, TextCases) { ExpectCases(Sql(), kTextCases); }

// The host passes bytes as a database in character set NONE does; the text functions are
// declared CHARACTER SET NONE, so a UTF8 database gives the same bytes.
TEST_F(UdrHostTest, MultiByteTextCases) { ExpectCases(Sql(), kMultiByteTextCases); }

TEST_F(UdrHostTest, NullInAnyArgumentGivesNull) {
  const std::filesystem::path folder = MakeTemporaryFolder("udr-host-null");
  ExpectNullInAnyArgumentGivesNull(Sql(), folder);
  std::filesystem::remove_all(folder);
}

TEST_F(UdrHostTest, SaveLogCases) {
  const std::filesystem::path folder = MakeTemporaryFolder("udr-host-log");
  ExpectLogCasesWithNulls(Sql(), folder);
  std::filesystem::remove_all(folder);
}

TEST_F(UdrHostTest, SendCases) {
  ExpectSendCasesWithNulls(Sql(), "tevrak-udr-host-" + std::to_string(std::random_device{}()));
}

// Declarations other than the script's, in order: values where the engine gives them, and
// failures with the engine's message where it refuses them.
void ExpectDeclarationCases(UdrHost& sql, const auto& cases) {
  for (const DeclarationCase& c : cases) {
    try {
      const std::optional<std::string> value = DeclareAndCall(sql, c);
      if (c.result) {
        EXPECT_EQ(value, std::string(*c.result)) << c.call;
      } else {
        ADD_FAILURE() << c.call << " was taken";
      }
    } catch (const HostError& e) {
      EXPECT_FALSE(c.result) << c.call << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.call << ": " << e.what();
    }
  }
}

TEST_F(UdrHostTest, DeclarationCases) { ExpectDeclarationCases(Sql(), kDeclarationCases); }

TEST_F(UdrHostTest, Utf8DeclarationCases) { ExpectDeclarationCases(Sql(), kUtf8DeclarationCases); }

// The clock functions read the clocks at the call: each result is what a moment between two
// readings taken just before and just after it gives.
TEST_F(UdrHostTest, ClockFunctionsReadTheClocksAtTheCall) {
  const auto date = [](const platform::WallClock& c) { return c.year * 10000 + c.month * 100 + c.day; };
  const auto time = [](const platform::WallClock& c) { return c.hour * 10000 + c.minute * 100 + c.second; };
  const platform::WallClock wallBefore = platform::ReadLocalClock();
  const std::uint32_t tickBefore = platform::ReadTickCount();
  const int nowDate = std::stoi(Sql().Value("NowDate()").value());
  const int nowTime = std::stoi(Sql().Value("NowTime()").value());
  const auto tick = static_cast<std::uint32_t>(std::stoll(Sql().Value("GetTick()").value()));
  const std::uint32_t tickAfter = platform::ReadTickCount();
  const platform::WallClock wallAfter = platform::ReadLocalClock();
  EXPECT_TRUE(nowDate == date(wallBefore) || nowDate == date(wallAfter)) << nowDate;
  if (date(wallBefore) == date(wallAfter)) {
    EXPECT_GE(nowTime, time(wallBefore));
    EXPECT_LE(nowTime, time(wallAfter));
  }
  EXPECT_LE(tick - tickBefore, tickAfter - tickBefore) << "the count wraps as an unsigned one does";
}

// Under the legacy NULL rule: the shared tables alike, and a NULL argument read as 0 or the
// empty text.
TEST_F(LegacyNullsHostTest, DeclaresTheExportTable) {
  std::vector<std::string> expected, entryPoints;
  for (const ExportEntry& entry : kExportTable)
    expected.push_back("tevrak_udr!" + std::string(entry.name) + "!legacy_nulls");
  for (const Declaration& declaration : udr::ParseDeclarations(kLegacyNullsScript))
    entryPoints.push_back(declaration.entryPoint);
  EXPECT_EQ(Sorted(entryPoints), Sorted(expected));
}

TEST_F(LegacyNullsHostTest, SharedCases) {
  ExpectCases(Sql(), kCalendarCases);
  ExpectCases(Sql(), kTextCases);
  ExpectCases(Sql(), kMultiByteTextCases);
}

TEST_F(LegacyNullsHostTest, NullReadsAsZeroOrEmpty) {
  const std::filesystem::path folder = MakeTemporaryFolder("udr-host-legacy-nulls");
  ExpectNullReadsAsZeroOrEmpty(Sql(), folder);
  std::filesystem::remove_all(folder);
}

// SaveLog writes an empty line for a NULL line, and SendData hands over an empty text.
TEST_F(LegacyNullsHostTest, OutputCases) {
  const std::filesystem::path folder = MakeTemporaryFolder("udr-host-legacy-log");
  for (const LogCase& c : kLogCases) ExpectLogCase(Sql(), SaveLogCall(folder, c), c);
  std::filesystem::remove_all(folder);
  std::vector<std::string> received;
  InProcessReceiver receiver("tevrak-legacy-nulls-" + std::to_string(std::random_device{}()),
                             [&](const platform::CopyDataMessage& message) {
                               received.emplace_back(message.bytes);
                               return platform::Reply{1, received.size() < std::size(kSendCases)};
                             });
  const std::string handle = std::to_string(static_cast<std::int32_t>(receiver.Handle()));
  std::vector<std::string> expected;
  for (const SendCase& c : kSendCases) {
    const std::string call = "SendData(" + Quoted(receiver.ClassName()) + ", " + std::string(c.data) + ")";
    EXPECT_EQ(Sql().Value(call), handle) << call;
    expected.push_back(std::string(c.printed) + '\0');
  }
  receiver.Stop();
  EXPECT_EQ(received, expected);
  for (const std::string_view call : kUnreachedSends) EXPECT_EQ(Sql().Value(call), "0") << call;
}

// SaveLogAccess in a tevrak.conf beside the module reaches the UDR module too: a copy of the module
// in a folder of its own, beside a setting that allows one folder, writes there and nowhere else.
TEST(UdrHostSettings, SaveLogAccessBesideTheModule) {
  const std::filesystem::path folder = MakeTemporaryFolder("udr-host-conf");
  const std::filesystem::path logs = folder / "logs";
  std::filesystem::create_directory(logs);
  const std::filesystem::path module = folder / std::filesystem::path(TEVRAK_UDR_MODULE_FILE).filename();
  std::filesystem::copy_file(TEVRAK_UDR_MODULE_FILE, module);
  std::ofstream(folder / "tevrak.conf") << "SaveLogAccess = Restrict " << logs.string() << "\n";
  std::filesystem::permissions(folder / "tevrak.conf",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  {
    UdrHost host(module.string(), "tevrak_udr");
    host.DeclareScript(kScript);
    EXPECT_EQ(host.Value("SaveLog(" + Quoted((logs / "in.log").string()) + ", 'x')"), "0");
    EXPECT_EQ(host.Value("SaveLog(" + Quoted((folder / "out.log").string()) + ", 'x')"), "-1");
  }
  EXPECT_EQ(ReadFile((logs / "in.log").string()), "x\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "out.log"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tevrak::test

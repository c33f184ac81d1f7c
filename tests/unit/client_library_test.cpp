// SPDX-License-Identifier: MIT
// The client-library check over a scripted loader: which names it resolves and in what order,
// when it fails and how, what a version-5 client gets in place of the version-6 operations, and
// that a loaded library is released exactly once.
#include "boundary/load/client_library.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace tevrak {
namespace {

// What the scripted client library offers, and what the check asked of it.
struct Script {
  bool present = true;
  std::set<std::string> missing;
  std::vector<std::string> resolved;
  int opened = 0;
  int released = 0;
  std::string fileName;
};
Script script;
int library;  // the scripted handle
void Entry() {}

const LibraryLoader kLoader = {"client.lib",
                               [](const char* fileName) -> void* {
                                 ++script.opened;
                                 script.fileName = fileName;
                                 return script.present ? &library : nullptr;
                               },
                               [](void*, const char* name) -> EntryPoint {
                                 script.resolved.emplace_back(name);
                                 return script.missing.count(name) != 0 ? nullptr : &Entry;
                               },
                               [] { return std::uint32_t{127}; }, [](void*) { ++script.released; }};

class ClientCheck : public ::testing::Test {
 protected:
  void SetUp() override { script = Script{}; }
  ClientLibrary client;
};

std::vector<std::string> AllNamesInOrder() {
  std::vector<std::string> names(kRequiredClientNames.begin(), kRequiredClientNames.end());
  names.emplace_back(kVersionProbeName);
  names.insert(names.end(), kVersion6ClientNames.begin(), kVersion6ClientNames.end());
  return names;
}

TEST_F(ClientCheck, AVersion6LibraryHasEveryNameResolvedInOrder) {
  ClientLibraryCheck(client, kLoader);
  EXPECT_EQ(script.fileName, "client.lib");
  EXPECT_EQ(script.resolved, AllNamesInOrder());
  EXPECT_EQ(kRequiredClientNames.size(), 43u);
  EXPECT_EQ(kRequiredClientNames.front(), std::string("BLOB_get"));
  EXPECT_EQ(kRequiredClientNames.back(), std::string("isc_prepare_transaction2"));
  EXPECT_EQ(client.version, 6);
  EXPECT_EQ(client.version6.back(), &Entry);

  ClientLibraryCheck(client, kLoader);
  EXPECT_EQ(script.opened, 1) << "a loaded library passes at once";
  ReleaseClientLibrary(client, kLoader);
  ReleaseClientLibrary(client, kLoader);
  EXPECT_EQ(script.released, 1);
  ClientLibraryCheck(client, kLoader);
  EXPECT_EQ(script.opened, 2) << "after the release the next check loads again";
}

// Without the probe the library counts as version 5: the version-6 names are not asked for,
// and their operations raise EIBClientError naming themselves when called.
TEST_F(ClientCheck, AVersion5LibraryGetsSubstitutesThatRaiseWhenCalled) {
  script.missing = {kVersionProbeName};
  ClientLibraryCheck(client, kLoader);
  EXPECT_EQ(client.version, 5);
  EXPECT_EQ(script.resolved.size(), kRequiredClientNames.size() + 1);
  try {
    client.version6[0]();
    ADD_FAILURE() << "the substitute returned";
  } catch (const EIBClientError& error) {
    EXPECT_EQ(error.message,
              "isc_service_attach is an InterBase 6 function. Please upgrade to InterBase 6 to use this functonality");
  }
  EXPECT_THROW(client.probe(), EIBClientError);
  EXPECT_THROW(client.version6.back()(), EIBClientError);
}

struct MissingCase {
  const char* name;
  std::size_t resolvedBeforeFailing;
};

void PrintTo(const MissingCase& missing, std::ostream* out) { *out << missing.name; }

class MissingName : public ClientCheck, public ::testing::WithParamInterface<MissingCase> {};

// The first name that does not resolve ends the check with the platform's error code, and the
// library stays recorded so that the release that follows frees it.
TEST_P(MissingName, EndsTheCheckWithTheLookupsErrorAndLeavesTheLibraryToRelease) {
  script.missing = {GetParam().name};
  try {
    ClientLibraryCheck(client, kLoader);
    ADD_FAILURE() << "the check passed";
  } catch (const OSError& error) {
    EXPECT_EQ(error.code, 127u);
    EXPECT_NE(error.address, 0u);
  }
  EXPECT_EQ(script.resolved.size(), GetParam().resolvedBeforeFailing);
  EXPECT_EQ(script.resolved.back(), GetParam().name);
  EXPECT_NE(client.handle, nullptr);
  ReleaseClientLibrary(client, kLoader);
  EXPECT_EQ(script.released, 1);
  EXPECT_EQ(client.handle, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Names, MissingName,
                         ::testing::Values(MissingCase{"BLOB_get", 1}, MissingCase{"isc_free", 38},
                                           MissingCase{"isc_prepare_transaction2", 43},
                                           MissingCase{"isc_service_attach", 45},
                                           MissingCase{"isc_encode_timestamp", 54}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientCheck, NoLibraryIsAnEIBClientErrorWithItsMessage) {
  script.present = false;
  try {
    ClientLibraryCheck(client, kLoader);
    ADD_FAILURE() << "the check passed";
  } catch (const EIBClientError& error) {
    EXPECT_EQ(error.message,
              "InterBase library gds32.dll not found in the path. Please install InterBase to use this functionality");
  }
  EXPECT_TRUE(script.resolved.empty());
  ReleaseClientLibrary(client, kLoader);
  EXPECT_EQ(script.released, 0) << "nothing was loaded, so nothing is released";
}

TEST(RefusalNotice, IsRuntimeError217AndTheAddressInEightUpperCaseHexDigits) {
  EXPECT_EQ(RefusalNotice(0x0040A1B2u), "Runtime error 217 at 0040A1B2");
  EXPECT_EQ(RefusalNotice(0u), "Runtime error 217 at 00000000");
  EXPECT_EQ(RefusalNotice(0xFFFFFFFFu), "Runtime error 217 at FFFFFFFF");
  EXPECT_EQ(RefusalNotice(0xABCDEF12u).size(), 29u);
}

}  // namespace
}  // namespace tevrak
